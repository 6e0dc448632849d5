#pragma once
// The single-instance message: a running program listens on an abstract Unix socket named after the
// message and answers every connection with a 32-bit value (four bytes, least significant first); a
// second program connects to the same name to learn that the first one runs.

#include <atomic>
#include <cstdint>
#include <thread>

namespace platform {

constexpr char kSingleInstanceMessage[] = "<Tavikmoor_game_only_one_instance_allowed>";
constexpr uint32_t kSingleInstanceAnswer = 0x424D5144;

class CSingleInstance {
 public:
  // The socket's name (at most 107 bytes) and the answer it gives.
  explicit CSingleInstance(const char* name = kSingleInstanceMessage,
                           uint32_t answer = kSingleInstanceAnswer);
  ~CSingleInstance();  // stops listening
  CSingleInstance(const CSingleInstance&) = delete;
  CSingleInstance& operator=(const CSingleInstance&) = delete;

  // Takes the name and answers every connection on a thread of its own until Stop. False when the name
  // is taken (another program listens: GetError() is EADDRINUSE) or the socket cannot be made.
  bool Listen();
  // Stops answering and frees the name. Any thread but the answering one.
  void Stop();
  bool IsListening() const { return listenSocket_ >= 0; }
  // The errno of the last failure of Listen.
  int GetError() const { return error_; }
  // Connections answered so far (each counted before its answer is sent).
  int GetAnsweredCount() const { return answered_.load(); }

 private:
  void Serve();

  char name_[108] = {};
  uint32_t answer_;
  int listenSocket_ = -1;
  int wakeFd_ = -1;
  int error_ = 0;
  std::atomic<int> answered_{0};
  std::thread thread_;
};

// Connects to the socket of that name and reads its 32-bit answer, waiting at most timeoutMs; false when
// nobody listens there, the listener belongs to another user (a program of this user's session answers,
// as a window message reaches only the session's own windows) or no full answer came.
bool QuerySingleInstance(const char* name, uint32_t& answer, int timeoutMs = 1000);
// True when a program listening on that name answers kSingleInstanceAnswer.
bool IsAnotherInstanceRunning(const char* name = kSingleInstanceMessage, int timeoutMs = 1000);

// An exclusive lock on a file, held from Acquire until the object is destroyed (or the process ends):
// the program holds one in its folder, so two programs never work on one folder.
class CInstanceLock {
 public:
  CInstanceLock() = default;
  ~CInstanceLock();
  CInstanceLock(const CInstanceLock&) = delete;
  CInstanceLock& operator=(const CInstanceLock&) = delete;

  // Creates the file when missing and locks it without waiting. False when another holds the lock
  // (IsHeldElsewhere) or the file cannot be made or locked (GetError gives the errno).
  bool Acquire(const char* path);
  bool IsHeld() const { return fd_ >= 0; }
  bool IsHeldElsewhere() const { return heldElsewhere_; }
  int GetError() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  bool heldElsewhere_ = false;
};

}  // namespace platform
