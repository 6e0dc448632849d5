/*
 * Passes messages and periodic passes on to the active controller only while it is running; at
 * other times both are dropped without a reply.
 */
#include "world/farm/LocalAgentThread.h"

#include "world/farm/NetCalcController.h"
#include "world/farm/NetCalcProtocol.h"

CLocalAgentThread::CLocalAgentThread() : CMessageThread(GetNetCalcSettings().localAgentWaitMs, false) {
  SetName("Local_agent");
}

CLocalAgentThread::~CLocalAgentThread() {
  Stop();
}

void CLocalAgentThread::HandleMessage(int32_t code, CThreadMessage& message) {
  // Read once, so that the test and the call use the same pointer.
  CNetCalcController* controller = gNetCalcController;
  if (controller && controller->IsRunning()) controller->HandleMessage(code, message);
}

void CLocalAgentThread::Tick() {
  CNetCalcController* controller = gNetCalcController;
  if (controller && controller->IsRunning()) controller->Update();
}

CLocalAgentThread* GetLocalAgentThread() {
  static CLocalAgentThread agent;
  return &agent;
}
