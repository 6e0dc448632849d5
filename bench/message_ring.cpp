// Posts messages through a worker thread's ring to a worker that counts them, and prints the rate.
//   bench_message_ring [count]   (default one million)

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/threads/MessageThread.h"

namespace {

class CCounter final : public CMessageThread {
 public:
  CCounter() : CMessageThread(-1, true) { SetName("Counter"); }
  ~CCounter() override { Stop(); }
  std::atomic<long> count{0};
  long sum = 0;

 protected:
  void HandleMessage(int32_t code, CThreadMessage& message) override {
    if (code != 30) return;
    sum += message.GetInt();
    count.fetch_add(1, std::memory_order_relaxed);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const long total = argc > 1 ? std::atol(argv[1]) : 1'000'000;
  CCounter worker;
  worker.Start();
  const auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < total; ++i) {
    CThreadMessage message(30);
    message.AddInt(1);
    worker.PostMessage(message);
  }
  worker.SendCode(31);  // returns once everything before it was handled
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%ld messages in %.3f s: %.0f messages per second (handled %ld)\n", total, seconds,
              static_cast<double>(total) / seconds, worker.count.load());
  return worker.count.load() == total ? 0 : 1;
}
