#pragma once
// The tick scheduler (gTickScheduler): timed script calls (a script method raised on an object after a
// delay, once or repeatedly) and timed notify events (an event delivered to an object's OnNotify after a
// delay), in game time. The object manager runs the due entries once per frame; the pending entries go
// into the savegame and are filtered at a level switch. Main thread only.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "core/storage/StringPool.h"
#include "core/time/GameTime.h"
#include "core/value/Value.h"

class CBaseObject;

// One scheduled entry.
class CTimedEvent {
 public:
  // No owner, due at zero, event "NONE", unset values, no repeat, no method.
  CTimedEvent() = default;
  // A timed script call: event "LUA-CALL" with a method name, "NONE" without one (an empty name is none).
  explicit CTimedEvent(const char* methodName);
  CTimedEvent(const CTimedEvent& other);
  CTimedEvent& operator=(const CTimedEvent& other);
  ~CTimedEvent();

  // A timed script call (event "LUA-CALL" with parameter 0).
  bool IsScriptCall() const;
  // Cancelled or empty (event "NONE" with parameter 0).
  bool IsNone() const { return event == 0 && eventParameter == 0; }
  void Neutralise() {
    event = 0;
    eventParameter = 0;
  }
  // Whether the owner, the source or the target refers to the object.
  bool RefersTo(const CBaseObject* object) const;
  void SetMethodName(const char* name);
  const char* GetMethodName() const { return methodName_; }

  // Savegame items "SObj", "Time", "Evnt", "Evn2", "Scri", "Sour", "Obje", "Para", "Para".
  void Serialize(ChunkSaver& saver);

  CObjectRefPair owner;  // the object the entry runs on; the word is 0 for script calls
  CGameTime due;
  CPooledStringId event = 0;
  int32_t eventParameter = 0;
  CValue source;
  CValue target;
  int32_t repeat = 0;
  float interval = 0;

 private:
  char* methodName_ = nullptr;  // malloc'd
};

class CTickScheduler {
 public:
  CTickScheduler() = default;
  CTickScheduler(const CTickScheduler&) = delete;
  CTickScheduler& operator=(const CTickScheduler&) = delete;

  // Schedules a timed script call; nothing for a null name. An interval of 0 becomes the due time minus
  // the frame's game time, in seconds.
  void AddTimerCall(CBaseObject* owner, CGameTime due, const char* methodName, int32_t repeat,
                    float interval);
  // Schedules a notify event; nothing for "NONE" with parameter 0.
  void AddTimedEvent(CBaseObject* owner, CGameTime due, CPooledStringId event, int32_t parameter,
                     const CValue& source, const CValue& target, int32_t repeat, float interval);
  // Cancels the object's timed script calls, all or those of that method name (exact comparison);
  // entries of a running pass are neutralised so that the pass skips them.
  void DeleteTimerCalls(const CBaseObject* object, const char* methodName);
  // Removes what refers to an object that goes away (owner, source or target), of the event (parameter)
  // or of every event when `event` is "NONE".
  void RemoveTicksOfObject(const CBaseObject* object, CPooledStringId event = 0, int32_t parameter = 0);
  // Keeps only the pending entries whose owner, and whose source and target objects, move to the next
  // level: the objects of `transferList` with their descendants. Logs "Removing non-switching ticks - %d
  // left" and one "Tick left: %s:%d (%s, %s, %s)" line per kept entry (event, parameter, owner, target,
  // source; "(-)" for a value without an object).
  void RemoveNonSwitchingTicks(const std::vector<CBaseObject*>& transferList);
  void RemoveAll();
  // Deletes the first `count` pending entries.
  void RemoveFirst(int count);
  // At game begin: deletes every pending entry unless keep. True.
  bool BeginGame(bool keep);
  // Runs the entries due strictly before now, in due order: a timed script call raises its method on the
  // owner (a name with '(' or '=' runs as a statement), a notify event goes to the owner's OnNotify. A
  // repeating entry is first scheduled again at its due time plus its interval. Entries added during the
  // pass wait for the next one; entries cancelled during it are skipped.
  void RunDueTicks(CGameTime now);
  // The savegame section: "Slep", then "Tick" with the count and one "elem" per pending entry. A
  // missing "Tick" leaves the pending list as it is.
  void Serialize(ChunkSaver& saver);

  // Hands over every pending entry (a level switch keeps them aside while the scenes change).
  std::vector<std::unique_ptr<CTimedEvent>> TakePending() {
    std::vector<std::unique_ptr<CTimedEvent>> taken = std::move(pending_);
    pending_.clear();
    return taken;
  }
  // Appends entries kept aside (a level switch) after the pending ones.
  void AppendPending(std::vector<std::unique_ptr<CTimedEvent>> entries);
  const std::vector<std::unique_ptr<CTimedEvent>>& GetPending() const { return pending_; }

 private:
  void Insert(std::unique_ptr<CTimedEvent> entry);
  // Deletes pending matches and neutralises due ones.
  template <typename TMatch>
  void Remove(TMatch match);

  std::vector<std::unique_ptr<CTimedEvent>> pending_;  // by due time; equal times in the order added
  std::vector<std::unique_ptr<CTimedEvent>> due_;      // the running pass
  int32_t reserved_ = 0;                               // "Slep"
  bool running_ = false;                               // a pass is running
};

extern CTickScheduler gTickScheduler;

// Delivers an event to the object's OnNotify at once, unless the event is "NONE".
void NotifyObjectEvent(CPooledStringId event, CBaseObject* object, const CValue& source,
                       const CValue& target);
