/*
 * Runs a worker loop that takes messages from a fixed ring, fires timers and calls the derived
 * class's hooks. Any poster copies its message in under the ring lock; the loop takes it out under
 * the same lock but handles it unlocked, then releases a waiting sender and counts it for Flush.
 * Timers belong to the loop alone, so changes to them travel as messages too. Code 19 ends the
 * loop after the messages ahead of it, while PostQuit ends it before the next drain. However the
 * loop ends, senders still queued are released.
 */
#include "core/threads/MessageThread.h"

#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/system/Thread.h"

namespace {

std::atomic<ThreadLogFunction> gThreadLog{nullptr};

void ThreadLog(int type, const char* format, auto... args) {
  // Loaded once, so a change of the function between the test and the call cannot leave a null
  // here.
  ThreadLogFunction log = gThreadLog.load();
  if (!log) return;
  char text[512];
  std::snprintf(text, sizeof text, format, args...);
  log(type, text);
}

int64_t NowMs() {
  using namespace std::chrono;
  // The steady clock keeps timers unaffected when the system time is changed.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

void SetThreadLogFunction(ThreadLogFunction log) {
  gThreadLog.store(log);
}

CMessageThread::CMessageThread(int32_t waitTimeMs, bool ownThread)
    : ownThread_(ownThread), waitTime_(waitTimeMs) {}

// Destroying a std::thread that is still joinable terminates the program, so each path below
// leaves it joined or detached.
CMessageThread::~CMessageThread() {
  // A derived class stops its thread in its own destructor, while its handler still exists; this
  // only makes sure no thread outlives the object.
  if (!thread_.joinable()) return;
  if (IsOwnThread()) {
    thread_.detach();  // deleted by its own handler: nothing is left to join
    return;
  }
  Stop();
}

void CMessageThread::SetName(const char* name) {
  // Cut to 259 characters. The new thread reads the name once as it begins, so set it before
  // Start.
  std::snprintf(name_, sizeof name_, "%s", name ? name : "");
}

void CMessageThread::Start(void* instance) {
  if (running_.load()) return;
  if (thread_.joinable()) thread_.join();  // a loop that was ended by code 19 from elsewhere
  finished_.store(false);
  quitPosted_.store(false);
  instance_ = instance;
  if (!ownThread_) {
    threadId_.store(platform::CurrentThreadId());
    running_.store(true);
    return;
  }
  PrepareStart();
  // Must precede the post: Enqueue refuses messages while the flag is clear.
  running_.store(true);
  PostCode(MSG_THREAD_STARTED);
  platform::CEvent started;
  try {
    thread_ = std::thread([this, &started] {
      threadId_.store(platform::CurrentThreadId());
      platform::SetCurrentThreadName(name_);
      started.Set();
      ThreadProc(this);
    });
  } catch (const std::system_error&) {
    std::lock_guard lock(ringLock_);
    // Adding kRingSize first keeps the step from going negative: cursor 0 goes back to 511.
    writeCursor_ = (writeCursor_ + kRingSize - 1) % kRingSize;  // take the start message back
    running_.store(false);
    return;
  }
  // The thread uses this local event by reference, so Start may not return before it is set. The
  // wait also guarantees that the thread id is recorded.
  started.Wait();
}

void CMessageThread::ThreadProc(CMessageThread* self) {
  self->Run();
  self->MarkFinished();
}

void CMessageThread::MarkFinished() {
  {
    std::lock_guard lock(ringLock_);
    // Set under the ring lock, which Enqueue also holds for its test: a message either got in
    // earlier and is released below, or is refused. A sender cannot tell release from handling.
    finished_.store(true);
    for (int32_t i = readCursor_; i != writeCursor_; i = (i + 1) % kRingSize) {
      if (platform::CEvent* reply = ring_[i].replyEvent) {
        ring_[i].replyEvent = nullptr;
        reply->Set();
      }
    }
  }
  space_.notify_all();
  { std::lock_guard lock(finishedLock_); }
  // Passing through the lock above means that a Flush caller has either seen the finished flag or
  // is already waiting, so this notification cannot fall between its test and its wait.
  finishedCond_.notify_all();
}

void CMessageThread::Stop() {
  if (!ownThread_) {
    if (!running_.load()) return;
    // There is no loop to end, so waiting senders are released right here, without a quit message.
    MarkFinished();
    running_.store(false);
    return;
  }
  if (IsOwnThread()) {
    // The thread cannot wait for itself: it ends after this pass, and the next Start or the
    // destructor joins it.
    PostCode(MSG_THREAD_QUIT);
    return;
  }
  // Also after a quit code from another caller: the loop may still be in its last pass (Tick), so
  // the thread is always joined before Stop returns.
  if (running_.load()) PostCode(MSG_THREAD_QUIT);
  if (thread_.joinable()) thread_.join();
  running_.store(false);
}

bool CMessageThread::IsOwnThread() const {
  return ownThread_ && platform::CurrentThreadId() == threadId_.load();
}

bool CMessageThread::Enqueue(CThreadMessage& message, platform::CEvent* reply, bool logDelay,
                             int32_t noWaitLimit) {
  std::unique_lock lock(ringLock_);
  for (;;) {
    if (!running_.load() || finished_.load()) return false;
    if (noWaitLimit > 0) {
      // The limit never exceeds the ring's own: 600 acts as 509, while 20 refuses the message once
      // 20 are queued.
      if (QueuedLocked() >= (noWaitLimit < kMaxQueued ? noWaitLimit : kMaxQueued)) return false;
      break;
    }
    if (QueuedLocked() < kMaxQueued) break;
    // The ring's own thread would wait for itself: what it posts into its full ring is dropped.
    if (platform::CurrentThreadId() == threadId_.load()) return false;
    if (logDelay) {
      lock.unlock();
      ThreadLog(1, "Message queue on %s thread causes delay.", name_);
      lock.lock();
      // The lock was open while logging, so the thread may have stopped or made room meanwhile;
      // waiting without this test could miss that notification.
      if (!running_.load() || finished_.load()) return false;
      if (QueuedLocked() < kMaxQueued) break;
    }
    // Woken when the ring's thread takes a message out, or when it stops taking them.
    ++spaceWaiters_;
    space_.wait(lock);
    --spaceWaiters_;
  }
  message.replyEvent = reply;
  CThreadMessage& slot = ring_[writeCursor_];
  const int32_t length =
      message.length < 0
          ? 0
          : (message.length > CThreadMessage::kPayloadSize ? CThreadMessage::kPayloadSize : message.length);
  std::memcpy(slot.payload, message.payload, static_cast<size_t>(length));
  slot.length = length;
  slot.readOffset = 0;
  // The slot is reused, so this also overwrites the reply pointer of an earlier message.
  slot.replyEvent = reply;
  slot.extra = message.extra;
  writeCursor_ = (writeCursor_ + 1) % kRingSize;
  ++postedCount_;
  wakePending_ = true;
  const bool wake = workWaiting_;
  lock.unlock();
  // A busy thread finds the message when its drain reads the cursors again: no call is needed.
  if (wake) work_.notify_one();
  OnPosted();
  return true;
}

void CMessageThread::PostMessage(CThreadMessage& message) {
  Enqueue(message, nullptr, false);
}

bool CMessageThread::TryPostMessage(CThreadMessage& message, int32_t maxQueued) {
  // Zero would select the waiting path in Enqueue, so limits below 1 become 1.
  return Enqueue(message, nullptr, false, maxQueued > 0 ? maxQueued : 1);
}

void CMessageThread::PostCode(int32_t code) {
  CThreadMessage message(code);
  Enqueue(message, nullptr, false);
}

void CMessageThread::SendMessage(CThreadMessage& message) {
  platform::CEvent reply;
  if (Enqueue(message, &reply, true)) reply.Wait();
  // The event is local to this call, so the caller's message must not keep a pointer to it.
  message.replyEvent = nullptr;
}

void CMessageThread::SendCode(int32_t code) {
  CThreadMessage message(code);
  SendMessage(message);
}

void CMessageThread::AttachInput(uint32_t threadId) {
  CThreadMessage message(MSG_ATTACH_INPUT);
  message.AddUInt(threadId);
  // Sent rather than posted: once an accepted message returns, the new id can be read.
  SendMessage(message);
}

void CMessageThread::CreateTimer(uint32_t timerId, uint32_t periodMs, ThreadTimerProc proc) {
  CThreadMessage message(MSG_CREATE_TIMER);
  // HandleReserved reads the arguments in this same order.
  message.AddUInt(timerId);
  message.AddUInt(periodMs);
  message.AddPointer(reinterpret_cast<const void*>(proc));
  PostMessage(message);
}

void CMessageThread::DeleteTimer(uint32_t timerId) {
  CThreadMessage message(MSG_DELETE_TIMER);
  message.AddUInt(timerId);
  PostMessage(message);
}

void CMessageThread::SetPriority(int32_t priority) {
  CThreadMessage message(MSG_SET_PRIORITY);
  message.AddInt(priority);
  PostMessage(message);
}

void CMessageThread::SetPriorityBoost(bool disable) {
  CThreadMessage message(MSG_SET_PRIORITY_BOOST);
  message.AddByte(disable ? 1 : 0);
  PostMessage(message);
}

void CMessageThread::Flush() {
  if (platform::CurrentThreadId() == threadId_.load()) return;  // it would wait for itself
  uint64_t target;
  {
    std::lock_guard lock(ringLock_);
    if (!running_.load() || finished_.load()) return;
    target = postedCount_;
  }
  // Announced before the count is tested, while the loop raises the count before it looks for
  // waiters. One side therefore sees the other, and the loop can skip the lock when nobody
  // flushes.
  ++flushWaiters_;
  {
    std::unique_lock lock(finishedLock_);
    // With 7 posted and 5 handled, this waits for two more; messages posted later do not prolong
    // it.
    finishedCond_.wait(lock, [&] { return handledCount_.load() >= target || finished_.load(); });
  }
  --flushWaiters_;
}

void CMessageThread::PostQuit() {
  quitPosted_.store(true);
  {
    std::lock_guard lock(ringLock_);
    wakePending_ = true;
    work_.notify_all();
  }
  OnPosted();
}

bool CMessageThread::TakeWakeSignal() {
  std::lock_guard lock(ringLock_);
  const bool pending = wakePending_;
  wakePending_ = false;
  return pending;
}

void CMessageThread::ClearRunning() {
  // Cleared before the lock is taken: a poster has then either seen the cleared flag or is already
  // waiting and gets notified.
  running_.store(false);
  WakePosters();
}

void CMessageThread::WakePosters() {
  // Posters waiting for room test the running flag again and give up.
  std::lock_guard lock(ringLock_);
  if (spaceWaiters_ > 0) space_.notify_all();
}

bool CMessageThread::HasMessages() {
  if (!running_.load()) return false;
  std::lock_guard lock(ringLock_);
  return QueuedLocked() != 0;
}

CThreadMessage* CMessageThread::PopMessage() {
  std::unique_lock lock(ringLock_);
  // Taking from an empty ring would push the read cursor past the write cursor, and the queue
  // would then count as 511 messages.
  CThreadMessage* slot = &ring_[readCursor_];
  readCursor_ = (readCursor_ + 1) % kRingSize;
  const bool wake = spaceWaiters_ > 0;
  lock.unlock();
  if (wake) space_.notify_one();
  return slot;
}

void CMessageThread::Pump() {
  if (!ownThread_) Run();
}

int32_t CMessageThread::TimerWaitMs(int32_t waitMs) const {
  if (timers_.empty()) return waitMs;
  const int64_t now = NowMs();
  // An endless wait becomes a very long one, so that the nearest timer can shorten it. With a wait
  // of -1 and a timer due in 40 ms the result is 40; an overdue timer gives 0.
  int64_t wait = waitMs < 0 ? INT32_MAX : waitMs;
  for (const Timer& timer : timers_) {
    const int64_t left = timer.dueMs - now;
    if (left < wait) wait = left < 0 ? 0 : left;
  }
  return static_cast<int32_t>(wait);
}

void CMessageThread::WaitForWork() {
  std::unique_lock lock(ringLock_);
  // Posts made during a busy pass set this flag without notifying, so it must be tested before
  // sleeping. It may stem from a message already drained, which costs one empty pass.
  if (!wakePending_) {
    const int32_t waitMs = TimerWaitMs(waitTime_);
    const auto woken = [this] { return wakePending_; };
    workWaiting_ = true;
    if (waitMs < 0) {
      work_.wait(lock, woken);
    } else {
      work_.wait_for(lock, std::chrono::milliseconds(waitMs), woken);
    }
    workWaiting_ = false;
  }
  wakePending_ = false;
}

bool CMessageThread::DispatchThreadEvents() {
  if (ownThread_ && quitPosted_.load()) return false;
  const int64_t now = NowMs();
  for (size_t i = 0; i < timers_.size(); ++i) {
    if (timers_[i].dueMs > now) continue;
    // Counted from now, not from the missed time, so a late pass fires once: period 100, due at
    // 1000 and run at 1350, gives 1450.
    timers_[i].dueMs = now + timers_[i].periodMs;
    timers_[i].proc(timers_[i].id, static_cast<uint32_t>(now));
  }
  return true;
}

void CMessageThread::Run() {
  do {
    WaitForWork();
    // A posted quit leaves here, without a drain or a Tick; code 19 still gets its last Tick.
    if (!DispatchThreadEvents()) return;
    ProcessMessages();
    Tick();
  } while (running_.load() && ownThread_);
}

void CMessageThread::HandleReserved(int32_t code, CThreadMessage& message) {
  switch (code) {
    case MSG_ATTACH_INPUT:
      attachedInput_.store(message.GetUInt());
      break;
    case MSG_CREATE_TIMER: {
      const uint32_t id = message.GetUInt();
      const uint32_t period = message.GetUInt();
      auto proc = reinterpret_cast<ThreadTimerProc>(message.GetPointer());
      ThreadLog(2, "Creating timer %d", static_cast<int>(id));
      // A null procedure changes nothing, so a timer already using this id keeps running.
      if (!proc) break;
      // A repeated id replaces the old timer and starts its period afresh.
      std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
      timers_.push_back({id, period, proc, NowMs() + period});
      break;
    }
    case MSG_DELETE_TIMER: {
      const uint32_t id = message.GetUInt();
      ThreadLog(2, "Deleting timer %d", static_cast<int>(id));
      std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
      break;
    }
    case MSG_SET_PRIORITY:
      // Handled on the ring's thread (or the pumping thread), which is the thread to change.
      platform::SetThreadPriority(platform::CurrentThreadId(), message.GetInt());
      break;
    case MSG_SET_PRIORITY_BOOST:
      priorityBoostDisabled_.store(message.GetByte() != 0);
      break;
  }
}

void CMessageThread::ProcessMessages() {
  while (running_.load()) {
    CThreadMessage* slot;
    bool wakePoster;
    {
      std::lock_guard lock(ringLock_);
      if (QueuedLocked() == 0) return;
      slot = &ring_[readCursor_];
      // The slot is free from here on but is still being read. The limit of 509 protects it: after
      // slot 0 is taken, the queue can reach only slots 1 to 509.
      readCursor_ = (readCursor_ + 1) % kRingSize;
      wakePoster = spaceWaiters_ > 0;
    }
    if (wakePoster) space_.notify_one();
    slot->readOffset = 0;
    const int32_t code = slot->GetInt();
    // Codes 18 and 19 lie outside this range, so the derived class sees the start and the quit.
    if (code >= MSG_ATTACH_INPUT && code <= MSG_SET_PRIORITY_BOOST) {
      HandleReserved(code, *slot);
    } else {
      HandleMessage(code, *slot);
    }
    // A sender of the quit code finds the thread no longer running when its wait ends.
    if (code == MSG_THREAD_QUIT) ClearRunning();
    if (platform::CEvent* reply = slot->replyEvent) {
      // Cleared before Set, since the event is on the sender's stack and may be gone once the
      // sender wakes.
      slot->replyEvent = nullptr;
      reply->Set();
    }
    handledCount_.fetch_add(1);
    if (flushWaiters_.load() > 0) {
      std::lock_guard flushLock(finishedLock_);
      finishedCond_.notify_all();
    }
    if (code == MSG_THREAD_QUIT) return;
  }
}
