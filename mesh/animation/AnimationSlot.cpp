/*
 * Reads and writes animation table entries as text properties and links reference slots to their
 * targets. A reference slot tries its own property names first and hands the rest to the plain
 * slot. Names of other slots are only stored while reading; ResolveSlotNames turns them into
 * pointers later, so a reference may stand before its target in the text. Those pointers are not
 * owned, so OnSlotRemoved has to run before a target goes away.
 */
#include "mesh/animation/AnimationSlot.h"

#include <cstring>

#include "core/settings/RenderingFeel.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "mesh/animation/AnimationManager.h"

namespace {

// Asked once, when a slot is constructed: a later change of the setting does not reach existing
// slots. 0.2 applies while there is no settings object.
float DefaultInterpolationTime() {
  return gRenderingFeel ? gRenderingFeel->Animation_interpolation_time : 0.2f;
}

// A name word of at most 59 characters (a longer word's rest is read and dropped).
bool ReadName(CInputFile& file, std::string& out) {
  // The width in the format has to follow kMaxName: 59 characters and the terminator fill the 60
  // bytes.
  char word[CAnimationSlot::kMaxName + 1] = {};
  if (file.Scanf("%59s", word) != 1) return false;
  out = word;
  return true;
}

bool ReadFloat(CInputFile& file, float& out) {
  return file.Scanf("%f", &out) == 1;
}

}  // namespace

CAnimationSlot::CAnimationSlot(int32_t index) : slotIndex(index), InterpTime(DefaultInterpolationTime()) {}

bool CAnimationSlot::ReadProperty(CAnimationSlotOwner* owner, int32_t index, CInputFile& file,
                                  const char* name) {
  if (std::strcmp(name, "File") == 0) {
    char fileName[256] = {};
    if (file.Scanf("%255s", fileName) != 1) return false;
    // The index is set before the load, so the slot already carries it when the owner is called.
    // True means that a file name was read, not that the animation loaded.
    slotIndex = index;
    if (owner) owner->LoadAnimation(index, fileName);
    return true;
  }
  if (std::strcmp(name, "Name") == 0) return ReadName(file, Name);
  if (std::strcmp(name, "Time") == 0) return ReadFloat(file, Time);
  if (std::strcmp(name, "Interp-time") == 0) return ReadFloat(file, InterpTime);
  if (std::strcmp(name, "Velocity") == 0) return ReadFloat(file, Velocity);
  if (std::strcmp(name, "Looped") == 0) return file.Scanf("%d", &Looped) == 1;
  if (std::strcmp(name, "Randomizer") == 0) return ReadFloat(file, Randomizer);
  if (std::strcmp(name, "Start") == 0) return ReadFloat(file, Start);
  if (std::strcmp(name, "End") == 0) return ReadFloat(file, End);
  return false;
}

void CAnimationSlot::WriteProperties(COutputFile& file) const {
  if (set_) file.Printf("    %s\t%s\n", "File", set_->sourceFile.c_str());
  file.Printf("    %s\t%s\n", "Name", Name.c_str());
  // Sixteen digits are more than a float needs to survive the round trip: 0.1f is written as
  // 0.1000000014901161 and reads back as the same float.
  file.Printf("    %s\t%.16g\n", "Time", static_cast<double>(Time));
  file.Printf("    %s\t%.16g\n", "Interp-time", static_cast<double>(InterpTime));
  file.Printf("    %s\t%.16g\n", "Randomizer", static_cast<double>(Randomizer));
  file.Printf("    %s\t%.16g\n", "Velocity", static_cast<double>(Velocity));
  file.Printf("    %s\t%d\n", "Looped", Looped != 0 ? 1 : 0);
  file.Printf("    %s\t%.16g\n", "Start", static_cast<double>(Start));
  file.Printf("    %s\t%.16g\n", "End", static_cast<double>(End));
}

void CAnimationSlot::GetRange(float& start, float& end) const {
  // Percent to fraction: Start 25 and End 75 give 0.25 and 0.75.
  start = Start * 0.01f;
  end = End * 0.01f;
}

void CAnimationSlot::GetLegsRange(float& start, float& end) const {
  GetRange(start, end);
}

// ---- reference slot

CAnimationSlotRef::CAnimationSlotRef(int32_t index) : CAnimationSlot(index), InterpTimeLegs(InterpTime) {
  kind = 1;
}

bool CAnimationSlotRef::ReadProperty(CAnimationSlotOwner* owner, int32_t index, CInputFile& file,
                                     const char* name) {
  if (std::strcmp(name, "Interp-time-legs") == 0) return ReadFloat(file, InterpTimeLegs);
  if (std::strcmp(name, "Start-legs") == 0) return ReadFloat(file, StartLegs);
  if (std::strcmp(name, "End-legs") == 0) return ReadFloat(file, EndLegs);
  if (std::strcmp(name, "Slot-name") == 0) return ReadName(file, pendingBodyName);
  if (std::strcmp(name, "Slot-name-legs") == 0) return ReadName(file, pendingLegsName);
  return CAnimationSlot::ReadProperty(owner, index, file, name);
}

void CAnimationSlotRef::WriteProperties(COutputFile& file) const {
  CAnimationSlot::WriteProperties(file);
  if (bodySlot) file.Printf("    %s\t%s\n", "Slot-name", bodySlot->Name.c_str());
  if (legsSlot) {
    file.Printf("    %s\t%s\n", "Slot-name-legs", legsSlot->Name.c_str());
    file.Printf("    %s\t%.16g\n", "Interp-time-legs", static_cast<double>(InterpTimeLegs));
    file.Printf("    %s\t%.16g\n", "Start-legs", static_cast<double>(StartLegs));
    file.Printf("    %s\t%.16g\n", "End-legs", static_cast<double>(EndLegs));
  }
}

// Hands out the target's own pointer, so an assignment through the result changes the target slot,
// not this one. A target that is itself a reference passes the call on.
CAnimationSet*& CAnimationSlotRef::GetAnimationSetRef() {
  return bodySlot ? bodySlot->GetAnimationSetRef() : set_;
}

CAnimationSet*& CAnimationSlotRef::GetLegsAnimationSetRef() {
  // The legs slot is asked for its body set, not for its legs set.
  return legsSlot ? legsSlot->GetAnimationSetRef() : set_;
}

void CAnimationSlotRef::GetLegsRange(float& start, float& end) const {
  if (!legsSlot) {
    GetRange(start, end);
    return;
  }
  start = StartLegs * 0.01f;
  end = EndLegs * 0.01f;
}

// Both pointers are tested because one slot may serve body and legs alike.
void CAnimationSlotRef::OnSlotRemoved(const CAnimationSlot* slot) {
  if (bodySlot == slot) {
    bodySlot = nullptr;
    pendingBodyName.clear();
  }
  if (legsSlot == slot) {
    legsSlot = nullptr;
    pendingLegsName.clear();
  }
}

// A pointer already set wins over a pending name. The names are cleared even when the lookup finds
// nothing, so each gets a single attempt.
void CAnimationSlotRef::ResolveSlotNames(CAnimationSlotOwner* owner) {
  if (!pendingBodyName.empty() && !bodySlot && owner)
    bodySlot = owner->FindAnimationSlot(pendingBodyName.c_str());
  if (!pendingLegsName.empty() && !legsSlot && owner)
    legsSlot = owner->FindAnimationSlot(pendingLegsName.c_str());
  pendingBodyName.clear();
  pendingLegsName.clear();
}
