#pragma once
// The script events the character layer raises on characters, each call under the script-call counter
// of the frame's profiler. Main thread.

#include "core/frame/GameFrame.h"
#include "script/ScriptEvents.h"

template <EScriptEvent E, typename... TArgs>
void RaiseCharacterEvent(CBaseObject* receiver, const TArgs&... args) {
  GameFrame().BeginCounter(CGameFrame::COUNTER_LUA);
  RaiseObjectEvent<E>(receiver, args...);
  GameFrame().EndCounter(CGameFrame::COUNTER_LUA);
}
