#pragma once
// CMessageThread: the engine's worker thread with a ring of 512 messages.
//
// Other threads post messages into the ring (or send them and wait until they are handled); the
// object's own thread takes them out in order and hands each to HandleMessage. An object made without
// a thread of its own makes one pass each time another thread calls Pump.
//
// Codes 18 to 24 belong to this class: 18 thread started, 19 quit, 20 attach input, 21 create timer,
// 22 delete timer, 23 thread priority, 24 priority boost. Codes 20 to 24 never reach HandleMessage.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/threads/ThreadMessage.h"
#include "platform/system/Event.h"

// A thread-timer procedure: the timer id and the millisecond tick count at which it fired.
using ThreadTimerProc = void (*)(uint32_t timerId, uint32_t tickMs);

// Where the worker threads write their log lines (type, text); the console log fills it in.
using ThreadLogFunction = void (*)(int type, const char* text);
void SetThreadLogFunction(ThreadLogFunction log);

class CMessageThread {
 public:
  static constexpr int32_t kRingSize = 512;
  static constexpr int32_t kMaxQueued = 509;

  enum : int32_t {
    MSG_THREAD_STARTED = 18,
    MSG_THREAD_QUIT = 19,
    MSG_ATTACH_INPUT = 20,
    MSG_CREATE_TIMER = 21,
    MSG_DELETE_TIMER = 22,
    MSG_SET_PRIORITY = 23,
    MSG_SET_PRIORITY_BOOST = 24,
  };

  // waitTimeMs: how long each pass waits for work (-1: until a message arrives).
  CMessageThread(int32_t waitTimeMs, bool ownThread);
  // Does not stop the thread: call Stop first.
  virtual ~CMessageThread();
  CMessageThread(const CMessageThread&) = delete;
  CMessageThread& operator=(const CMessageThread&) = delete;

  // Starts the thread (or binds to the calling thread); nothing when already running. Main thread.
  void Start(void* instance = nullptr);
  // Posts code 19 (unless the loop has already ended) and waits until the thread has ended, also when
  // another caller posted the quit. Called on the ring's own thread it only posts code 19.
  void Stop();

  // Copies the message into the ring, waiting while 509 messages are queued. Dropped when not running.
  void PostMessage(CThreadMessage& message);
  // Copies the message into the ring only while fewer than maxQueued messages wait there (at most
  // 509); false, nothing posted, otherwise or when not running. Never waits: a thread that the ring's
  // own thread may wait for posts this way.
  bool TryPostMessage(CThreadMessage& message, int32_t maxQueued);
  void PostCode(int32_t code);
  // Posts and waits until the message has been handled. Never call it on the ring's own thread.
  void SendMessage(CThreadMessage& message);
  void SendCode(int32_t code);

  // Waits until every message posted before the call has been handled (or the thread has ended).
  // Posts nothing; returns at once on the ring's own thread.
  void Flush();

  void AttachInput(uint32_t threadId);
  void CreateTimer(uint32_t timerId, uint32_t periodMs, ThreadTimerProc proc);
  void DeleteTimer(uint32_t timerId);
  void SetPriority(int32_t priority);
  void SetPriorityBoost(bool disable);

  // Asks the thread loop to end on its next pass, as a quit message in its window queue would. The
  // running flag stays set; later posts are dropped, since nothing would handle them.
  void PostQuit();

  bool HasMessages();
  // Takes the slot at the read cursor; ask HasMessages first.
  CThreadMessage* PopMessage();
  void Lock() { ringLock_.lock(); }
  void Unlock() { ringLock_.unlock(); }

  // Runs one pass on the calling thread for an object without its own thread.
  virtual void Pump();

  bool IsRunning() const { return running_.load(); }
  bool IsFinished() const { return finished_.load(); }
  bool HasOwnThread() const { return ownThread_; }
  int32_t GetWaitTime() const { return waitTime_; }
  uint32_t GetThreadId() const { return threadId_.load(); }
  void* GetInstance() const { return instance_; }
  const char* GetName() const { return name_; }
  uint32_t GetAttachedInputThread() const { return attachedInput_.load(); }
  bool IsPriorityBoostDisabled() const { return priorityBoostDisabled_.load(); }

 protected:
  // The thread loop: waits for work, runs due timers, drains the ring, then Tick.
  virtual void Run();
  // Drains the ring; handles codes 20 to 24 and hands the others to HandleMessage.
  virtual void ProcessMessages();
  // One message of the derived class; its read offset points behind the code.
  virtual void HandleMessage(int32_t code, CThreadMessage& message) {}
  // Idle hook run after each drain.
  virtual void Tick() {}
  // Runs on the starting thread just before the object's own thread begins: what the thread reads
  // from elsewhere is copied in here.
  virtual void PrepareStart() {}

  // Step 1 of a pass: waits for the wake event, a due timer or the wait time. A thread that also waits
  // for descriptors of its own (a network thread's sockets) overrides it, waking itself in OnPosted.
  virtual void WaitForWork();
  // Runs on the posting thread after every message that entered the ring, and after PostQuit.
  virtual void OnPosted() {}
  // Takes the wake signal that every post sets, without waiting: true when something was posted since
  // the last wait took it.
  bool TakeWakeSignal();
  // Step 2 of a pass: runs due timers; false when a quit was posted.
  bool DispatchThreadEvents();

  void SetName(const char* name);
  // Clears the running flag; posters waiting for room give up.
  void ClearRunning();

 private:
  struct Timer {
    uint32_t id;
    uint32_t periodMs;
    ThreadTimerProc proc;
    int64_t dueMs;
  };

  static void ThreadProc(CMessageThread* self);
  // True on the object's own thread.
  bool IsOwnThread() const;
  int32_t QueuedLocked() const { return ((writeCursor_ - readCursor_) % kRingSize + kRingSize) % kRingSize; }
  // Copies a message in; false when the thread does not take messages.
  bool Enqueue(CThreadMessage& message, platform::CEvent* reply, bool logDelay, int32_t noWaitLimit = 0);
  // The loop has ended: nothing will handle what is queued, so release every sender still waiting.
  void MarkFinished();
  void WakePosters();
  int32_t TimerWaitMs(int32_t waitMs) const;
  void HandleReserved(int32_t code, CThreadMessage& message);

  std::atomic<bool> running_{false};
  const bool ownThread_;
  const int32_t waitTime_;
  int32_t writeCursor_ = 0;
  int32_t readCursor_ = 0;
  std::thread thread_;
  std::atomic<uint32_t> threadId_{0};
  void* instance_ = nullptr;

 protected:
  char name_[260] = {};

 private:
  CThreadMessage ring_[kRingSize];
  std::mutex ringLock_;
  // Posters wait on space_ while the ring is full, the ring's thread on work_ while it has nothing to
  // do; each side is notified only when the other is known to wait (the counts below, under the lock).
  std::condition_variable space_;
  std::condition_variable work_;
  int32_t spaceWaiters_ = 0;
  bool workWaiting_ = false;
  bool wakePending_ = false;  // the auto-reset wake signal: set by every post, taken by WaitForWork
  std::atomic<bool> finished_{false};
  uint64_t postedCount_ = 0;  // guarded by the ring lock
  std::atomic<uint64_t> handledCount_{0};
  std::atomic<int> flushWaiters_{0};
  std::atomic<bool> quitPosted_{false};
  std::mutex finishedLock_;
  std::condition_variable finishedCond_;

  std::vector<Timer> timers_;
  std::atomic<uint32_t> attachedInput_{0};
  std::atomic<bool> priorityBoostDisabled_{false};
};
