/*
 * Calls script methods and sends scene notifications to objects once game time has passed their
 * due time. New entries are inserted into a pending list by due time; RunDueTicks moves the due
 * ones from its front to a second list and fires them from there. A callback can therefore add or
 * cancel entries during a pass. The pending list is also what gets saved, loaded and cut down to a
 * set of transferred objects.
 */
#include "script/TickScheduler.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "script/LuaObjects.h"
#include "script/LuaSystem.h"

CTickScheduler gTickScheduler;

namespace {

// The id is looked up on the first call, so no static initialiser here depends on gStringPool
// being constructed already.
CPooledStringId ScriptCallEvent() {
  static const CPooledStringId id = gStringPool.FindOrAdd("LUA-CALL");
  return id;
}

// Null and empty names, and a failed allocation, give null. The caller owns the copy and must
// release it with free.
char* CopyName(const char* name) {
  if (!name || !*name) return nullptr;
  const size_t size = std::strlen(name) + 1;
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, name, size);
  return copy;
}

}  // namespace

// The script-call id is set only when a name was stored; otherwise event keeps its default.
CTimedEvent::CTimedEvent(const char* methodName) : methodName_(CopyName(methodName)) {
  if (methodName_) event = ScriptCallEvent();
}

// The name is duplicated rather than shared, because each entry frees its own in the destructor.
CTimedEvent::CTimedEvent(const CTimedEvent& other)
    : owner(other.owner),
      due(other.due),
      event(other.event),
      eventParameter(other.eventParameter),
      source(other.source),
      target(other.target),
      repeat(other.repeat),
      interval(other.interval),
      methodName_(CopyName(other.methodName_)) {}

CTimedEvent& CTimedEvent::operator=(const CTimedEvent& other) {
  if (this == &other) return *this;
  owner = other.owner;
  due = other.due;
  event = other.event;
  eventParameter = other.eventParameter;
  source = other.source;
  target = other.target;
  repeat = other.repeat;
  interval = other.interval;
  SetMethodName(other.methodName_);
  return *this;
}

CTimedEvent::~CTimedEvent() {
  std::free(methodName_);
}

// Copies before freeing, so passing the entry's own current name works.
void CTimedEvent::SetMethodName(const char* name) {
  char* copy = CopyName(name);
  std::free(methodName_);
  methodName_ = copy;
}

// The parameter must be 0 too: the same id with another parameter is sent as a scene notification.
bool CTimedEvent::IsScriptCall() const {
  return event == ScriptCallEvent() && eventParameter == 0;
}

// A null object matches nothing, so entries without an owner, source or target are not caught by
// it.
bool CTimedEvent::RefersTo(const CBaseObject* object) const {
  return object && (owner.object == object || source.GetObject() == object || target.GetObject() == object);
}

// Two items share the tag "Para", so their order matters: repeat first, then interval.
void CTimedEvent::Serialize(ChunkSaver& saver) {
  saver.SaveObjectRefPair("SObj", owner);
  saver.SaveItem("Time", due);
  saver.SavePooledString("Evnt", event);
  saver.SaveItem("Evn2", eventParameter);
  saver.SaveString("Scri", methodName_);
  saver.SaveValue("Sour", source);
  saver.SaveValue("Obje", target);
  saver.SaveItem("Para", repeat);
  saver.SaveItem("Para", interval);
}

void CTickScheduler::Insert(std::unique_ptr<CTimedEvent> entry) {
  // Before the first entry due strictly later: equal times keep the order they were added in.
  auto at =
      std::upper_bound(pending_.begin(), pending_.end(), entry->due,
                       [](CGameTime due, const std::unique_ptr<CTimedEvent>& e) { return due < e->due; });
  // With entries due at 10, 20 and 20, a new one due at 20 goes last and one due at 15 goes
  // second.
  pending_.insert(at, std::move(entry));
}

void CTickScheduler::AddTimerCall(CBaseObject* owner, CGameTime due, const char* methodName, int32_t repeat,
                                  float interval) {
  if (!methodName) return;
  auto entry = std::make_unique<CTimedEvent>(methodName);
  entry->owner.object = owner;
  entry->due = due;
  entry->repeat = repeat;
  if (owner) {
    entry->source = MakeObjectValue(owner);
    entry->target = MakeObjectValue(owner);
  }
  // An interval of 0 is replaced by the time left until the call: one due 2 seconds ahead with
  // repeat 1 then recurs every 2 seconds.
  if (interval == 0) interval = static_cast<float>(due.TimeDifference(GameFrame().CurrentFrameTime));
  entry->interval = interval;
  Insert(std::move(entry));
}

// Unlike AddTimerCall, this stores the interval as given, and takes source and target from the
// caller instead of the owner.
void CTickScheduler::AddTimedEvent(CBaseObject* owner, CGameTime due, CPooledStringId event,
                                   int32_t parameter, const CValue& source, const CValue& target,
                                   int32_t repeat, float interval) {
  if (event == 0 && parameter == 0) return;
  auto entry = std::make_unique<CTimedEvent>();
  entry->owner.object = owner;
  entry->due = due;
  entry->event = event;
  entry->eventParameter = parameter;
  entry->source = source;
  entry->target = target;
  entry->repeat = repeat;
  entry->interval = interval;
  Insert(std::move(entry));
}

// Entries of a running pass are neutralised, not erased, because RunDueTicks walks due_ by index
// and holds a reference into it.
template <typename TMatch>
void CTickScheduler::Remove(TMatch match) {
  std::erase_if(pending_, [&](const std::unique_ptr<CTimedEvent>& e) { return match(*e); });
  for (auto& e : due_) {
    if (match(*e)) e->Neutralise();
  }
}

// A null method name cancels every script call of the owner; scene notifications stay.
void CTickScheduler::DeleteTimerCalls(const CBaseObject* object, const char* methodName) {
  Remove([&](const CTimedEvent& e) {
    if (!e.IsScriptCall() || e.owner.object != object) return false;
    return !methodName || (e.GetMethodName() && std::strcmp(e.GetMethodName(), methodName) == 0);
  });
}

// Event 0 removes every entry that refers to the object, script calls included and whatever the
// parameter; otherwise event and parameter must both match.
void CTickScheduler::RemoveTicksOfObject(const CBaseObject* object, CPooledStringId event,
                                         int32_t parameter) {
  Remove([&](const CTimedEvent& e) {
    if (!e.RefersTo(object)) return false;
    return event == 0 || (e.event == event && e.eventParameter == parameter);
  });
}

void CTickScheduler::RemoveAll() {
  pending_.clear();
}

void CTickScheduler::RemoveFirst(int count) {
  // Clamped at both ends: with 5 entries pending, a count of 8 removes 5 and -1 removes none.
  const size_t n = std::min(pending_.size(), static_cast<size_t>(std::max(count, 0)));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
}

bool CTickScheduler::BeginGame(bool keep) {
  if (!keep) RemoveAll();
  return true;
}

void CTickScheduler::AppendPending(std::vector<std::unique_ptr<CTimedEvent>> entries) {
  for (auto& entry : entries) pending_.push_back(std::move(entry));
}

void CTickScheduler::Serialize(ChunkSaver& saver) {
  saver.SaveItem("Slep", reserved_);
  int32_t count = static_cast<int32_t>(pending_.size());
  saver.BeginChunkWithInt("Tick", count);
  if (saver.IsReading()) {
    if (saver.IsGroupMissing()) {
      saver.EndChunk("Tick");
      return;
    }
    // Every entry takes at least one group header: a count the group cannot hold is damage.
    const int64_t room = (static_cast<int64_t>(saver.GetFoundSize()) - 4) / 8;
    // The 4 bytes of the count are taken off and 8 allowed per header: a group of 44 bytes has
    // room for 5 entries, so a count of 6 is rejected and nothing is added.
    if (count < 0 || count > room) {
      if (gConsole) gConsole->print(1, "Timed events: the savegame's count %d does not fit its group", count);
      saver.EndChunk("Tick");
      return;
    }
    const size_t first = pending_.size();
    for (int32_t i = 0; i < count; ++i) pending_.push_back(std::make_unique<CTimedEvent>());
    for (size_t i = first; i < pending_.size(); ++i) {
      saver.BeginChunk("elem");
      // A missing element leaves a default entry in its place.
      if (!saver.IsGroupMissing()) pending_[i]->Serialize(saver);
      saver.EndChunk("elem");
    }
  } else {
    for (auto& entry : pending_) {
      saver.BeginChunk("elem");
      entry->Serialize(saver);
      saver.EndChunk("elem");
    }
  }
  saver.EndChunk("Tick");
}

void CTickScheduler::RunDueTicks(CGameTime now) {
  if (running_) return;  // a pass does not nest: entries due meanwhile wait for the next frame
  // Counting stops at the first entry not yet due, so it relies on due order. With now at 100 and
  // entries at 90, 100 and 110 it takes one: an entry due exactly now waits.
  size_t count = 0;
  while (count < pending_.size() && pending_[count]->due < now) ++count;
  if (count == 0) return;
  running_ = true;
  // Moving leaves null pointers at the front of pending_, which must be erased before any call
  // runs, since Insert and Remove dereference every entry.
  for (size_t i = 0; i < count; ++i) due_.push_back(std::move(pending_[i]));
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  // The due list keeps its size during the pass: what a call cancels is only neutralised, and what it
  // schedules goes to the pending list.
  for (size_t i = 0; i < due_.size(); ++i) {
    CTimedEvent& entry = *due_[i];
    CBaseObject* owner = entry.owner.object;
    // Cancelled and ownerless entries are dropped here, before a repeat could be scheduled.
    if (entry.IsNone() || !owner) continue;
    // A repeat keeps its rhythm from the old due time and is scheduled before the call, so a call that
    // cancels its object's timed calls cancels the repeat too.
    const CGameTime next = entry.due + CGameTime(static_cast<int64_t>(entry.interval * gCounterFrequencyD));
    // For an entry due at 10 s with interval 2 that runs at 10.3 s, next is 12 s, not 12.3.
    if (entry.IsScriptCall()) {
      if (entry.repeat == 1) AddTimerCall(owner, next, entry.GetMethodName(), 1, entry.interval);
      gLua.CallObjectMethod(owner, entry.GetMethodName());
    } else {
      if (entry.repeat == 1)
        AddTimedEvent(owner, next, entry.event, entry.eventParameter, entry.source, entry.target, 1,
                      entry.interval);
      // Without scene hooks the notification is skipped, though its repeat has already been
      // scheduled.
      if (CScriptSceneHooks* scene = GetScriptSceneHooks())
        scene->NotifyObject(owner, entry.event, entry.eventParameter, entry.source, entry.target);
    }
  }
  due_.clear();
  running_ = false;
}

void CTickScheduler::RemoveNonSwitchingTicks(const std::vector<CBaseObject*>& transferList) {
  std::vector<CBaseObject*> transferred;
  if (CScriptSceneHooks* scene = GetScriptSceneHooks()) {
    for (CBaseObject* object : transferList) {
      if (object) scene->CollectDowntree(object, transferred, true);
    }
  }
  // Without scene hooks the transferred list is empty, so nothing counts as kept and every pending
  // entry goes.
  auto kept = [&](const CBaseObject* object) {
    return std::find(transferred.begin(), transferred.end(), object) != transferred.end();
  };
  std::erase_if(pending_, [&](const std::unique_ptr<CTimedEvent>& e) {
    const CBaseObject* source = e->source.GetObject();
    const CBaseObject* target = e->target.GetObject();
    // The owner must be transferred, so ownerless entries go as well; source and target are
    // checked only when set.
    return !kept(e->owner.object) || (source && !kept(source)) || (target && !kept(target));
  });
  if (!gConsole) return;
  gConsole->print("Removing non-switching ticks - %d left", static_cast<int>(pending_.size()));
  auto name = [](const CBaseObject* object) { return object ? ScriptObjectName(object) : "(-)"; };
  for (const auto& e : pending_) {
    gConsole->print("Tick left: %s:%d (%s, %s, %s)", gStringPool.GetText(e->event), e->eventParameter,
                    name(e->owner.object), name(e->target.GetObject()), name(e->source.GetObject()));
  }
}

// Notifies at once with parameter 0, bypassing the pending list; event 0, a null object or absent
// hooks make it do nothing.
void NotifyObjectEvent(CPooledStringId event, CBaseObject* object, const CValue& source,
                       const CValue& target) {
  CScriptSceneHooks* scene = GetScriptSceneHooks();
  if (event != 0 && object && scene) scene->NotifyObject(object, event, 0, source, target);
}
