// One producer posts full messages (512 payload bytes, 528 bytes with the record's fields) through a
// worker thread's ring to a worker that reads and sums them; the baseline does the same through a
// bounded queue of the same capacity made of std::mutex, std::condition_variable and std::deque.
// Rounds alternate between the two; the last line is the median of the rounds' ratios (ring time over
// queue time).
//   bench_message_ring [count per round] [rounds]   (default one million, 5 rounds)

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "core/threads/MessageThread.h"

namespace {

constexpr int32_t kValueCode = 30;
constexpr int32_t kEndCode = 31;
// Code plus 127 values: the whole payload is in use.
constexpr int kValuesPerMessage = (CThreadMessage::kPayloadSize - 4) / 4;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The message the producer posts in both runs: a code and 127 values.
void FillMessage(CThreadMessage& message, int32_t code, int32_t first) {
  message.length = 0;
  message.AddInt(code);
  for (int i = 0; i < kValuesPerMessage; ++i) message.AddInt(first + i);
}

class CSummer final : public CMessageThread {
 public:
  CSummer() : CMessageThread(-1, true) { SetName("Summer"); }
  ~CSummer() override { Stop(); }
  long count = 0;  // the ring's thread only, read after a send has returned
  int64_t sum = 0;

 protected:
  void HandleMessage(int32_t code, CThreadMessage& message) override {
    if (code != kValueCode) return;
    sum += message.GetInt();
    sum += message.GetInt();
    ++count;
  }
};

double RunRing(long total, int64_t& sum) {
  CSummer worker;
  worker.Start();
  worker.SendCode(kEndCode);  // the thread is up and idle
  CThreadMessage message;
  FillMessage(message, kValueCode, 1);
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < total; ++i) worker.PostMessage(message);
  worker.SendCode(kEndCode);  // returns once everything before it was handled
  const double seconds = Seconds(start);
  sum = worker.count == total ? worker.sum : -1;
  return seconds;
}

// The record the baseline queues: the 32-bit layout of a ring slot.
struct CRecord {
  uint8_t payload[CThreadMessage::kPayloadSize];
  int32_t length;
  int32_t readOffset;
  uint32_t replyEvent;
  uint32_t extra;
};
static_assert(sizeof(CRecord) == 528);

class CBoundedQueue {
 public:
  explicit CBoundedQueue(size_t capacity) : capacity_(capacity) {}

  void Push(const CRecord& record) {
    std::unique_lock lock(mutex_);
    notFull_.wait(lock, [this] { return queue_.size() < capacity_; });
    queue_.push_back(record);
    lock.unlock();
    notEmpty_.notify_one();
  }

  CRecord Pop() {
    std::unique_lock lock(mutex_);
    notEmpty_.wait(lock, [this] { return !queue_.empty(); });
    CRecord record = queue_.front();
    queue_.pop_front();
    lock.unlock();
    notFull_.notify_one();
    return record;
  }

 private:
  const size_t capacity_;
  std::mutex mutex_;
  std::condition_variable notEmpty_, notFull_;
  std::deque<CRecord> queue_;
};

int32_t ReadInt(const CRecord& record, int32_t& offset) {
  int32_t value = 0;
  if (offset + 4 <= record.length) std::memcpy(&value, record.payload + offset, 4);
  offset += 4;
  return value;
}

double RunQueue(long total, int64_t& sum) {
  CBoundedQueue queue(CMessageThread::kMaxQueued);
  long count = 0;
  int64_t localSum = 0;
  std::thread consumer([&] {
    for (;;) {
      const CRecord record = queue.Pop();
      int32_t offset = 0;
      const int32_t code = ReadInt(record, offset);
      if (code == kEndCode) return;
      if (code != kValueCode) continue;
      localSum += ReadInt(record, offset);
      localSum += ReadInt(record, offset);
      ++count;
    }
  });
  CThreadMessage message;
  FillMessage(message, kValueCode, 1);
  CRecord record{};
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < total; ++i) {
    // The copy a post makes: the used payload bytes and the fields.
    std::memcpy(record.payload, message.payload, static_cast<size_t>(message.length));
    record.length = message.length;
    record.readOffset = 0;
    record.extra = message.extra;
    queue.Push(record);
  }
  CThreadMessage end(kEndCode);
  std::memcpy(record.payload, end.payload, 4);
  record.length = 4;
  queue.Push(record);
  consumer.join();
  const double seconds = Seconds(start);
  sum = count == total ? localSum : -1;
  return seconds;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const long total = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const int64_t expected = static_cast<int64_t>(total) * 3;  // 1 + 2 per message
  std::vector<double> ring, queue, ratios;
  bool ok = true;
  for (int round = 0; round < rounds; ++round) {
    int64_t ringSum = 0, queueSum = 0;
    ring.push_back(RunRing(total, ringSum));
    queue.push_back(RunQueue(total, queueSum));
    ok = ok && ringSum == expected && queueSum == expected;
    ratios.push_back(ring.back() / queue.back());
    std::printf("round %d: ring %.3f s (%.0f posts/s), mutex queue %.3f s (%.0f posts/s), ratio %.2f\n",
                round + 1, ring.back(), static_cast<double>(total) / ring.back(), queue.back(),
                static_cast<double>(total) / queue.back(), ratios.back());
  }
  if (!ok) std::printf("a run lost or changed messages\n");
  std::printf("ring / mutex queue, %ld posts of 528 bytes, median of %d paired rounds: %.2fx\n", total,
              rounds, Median(ratios));
  return ok ? 0 : 1;
}
