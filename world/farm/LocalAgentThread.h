#pragma once
// CLocalAgentThread: the farm's "Local_agent", a message ring without a thread of its own. The farm's
// computing and network threads post their replies into it; the main thread pumps it (every frame, at
// least every 50 ms), and each pass hands every message to the active controller and then calls the
// controller's periodic update, so that the controllers run on the main thread only.

#include "core/threads/MessageThread.h"

class CLocalAgentThread : public CMessageThread {
 public:
  CLocalAgentThread();
  ~CLocalAgentThread() override;

 protected:
  void HandleMessage(int32_t code, CThreadMessage& message) override;
  void Tick() override;
};

// The one local agent thread of the process (made on first use). Start it on the main thread before a
// controller starts, and pump it from there.
CLocalAgentThread* GetLocalAgentThread();
