/*
 * Plays the character side of a cutscene: spoken lines with subtitles, weapon changes and facial
 * animations, plus eyelid settings that are only kept. Loading and property edits derive the
 * length of a sound or animation first; a begin step then finds the character by name and starts
 * the effect. Speech holds its character until it finishes, while mimicry looks it up afresh in
 * each call. The pending subtitle lives in statics of CCutscene, so it outlasts its line and a
 * separate timed call clears it. A mimicry choice is an index into the shared
 * CutsceneAnimationNames table, but files keep the name.
 */
#include "cutscene/CutsceneCharacterActions.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ItemObject.h"
#include "core/data/GameStrings.h"
#include "core/settings/GlobalFeel.h"
#include "core/storage/ChunkSaver.h"
#include "core/storage/FileSystem.h"
#include "cutscene/Cutscene.h"
#include "cutscene/CutsceneMeshActions.h"
#include "cutscene/CutsceneProperties.h"
#include "mesh/MeshTemplate.h"
#include "mesh/animation/AnimationSlot.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "sound/OggDecoder.h"
#include "sound/SoundEngine.h"
#include "sound/SoundStub.h"

namespace {

// The property update both stores and compares this many leading characters, so a longer file name
// still matches its own remembered cut.
constexpr int kRememberedName = 59;

// No file gives 0, and a negative result of the measurement is raised to 0, so lengths derived
// from it do not run backwards.
float SampleLength(const char* file) {
  if (!file || !*file) return 0.0f;
  return std::max(GetOggSoundLength(file), 0.0f);
}

// The size test keeps the pointer from starting before the string. Case is ignored: "a.OGG"
// passes, "ogg" is too short.
bool EndsWithOgg(const std::string& name) {
  return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".ogg") == 0;
}

// Null for a null pointer as well as for an object that is no character, so callers need a single
// test.
CBaseCharacterObject* AsCharacter(CBaseObject* object) {
  return dynamic_cast<CBaseCharacterObject*>(object);
}

}  // namespace

// ---- speech ----

CPropertyList* CCutsceneActionSpeech::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionSpeech);
}

void CCutsceneActionSpeech::UpdateProperties() {
  // The game has no editor companion: the action itself remembers the file it measured last.
  if (speechFile_.empty()) {
    // Forgetting the old name makes the same file count as changed, and be measured again, when it
    // is entered after an empty one.
    measured_.clear();
    SetFixedLength(0.0f);
  } else if (speechFile_.compare(0, kRememberedName, measured_) != 0) {
    measured_ = speechFile_.substr(0, kRememberedName);
    // Another extension gives length 0, and ResolveTarget then reports the action as unresolved.
    SetFixedLength(EndsWithOgg(speechFile_) ? SampleLength(speechFile_.c_str()) : 0.0f);
  }
  Volume = std::clamp(Volume, 0.0f, 1.0f);
  // NaN passes through the clamp because its comparisons are false; only NaN differs from itself,
  // and it becomes full volume.
  if (!(Volume == Volume)) Volume = 1.0f;
  CCutsceneAction::UpdateProperties();
}

// The text lives in a member buffer: the next call overwrites it, and it is cut at 159 characters.
const char* CCutsceneActionSpeech::GetDescription() const {
  std::snprintf(description_, sizeof description_, "Speech [%s] @ %s",
                speechFile_.empty() ? "?" : speechFile_.c_str(), CharacterName);
  return description_;
}

bool CCutsceneActionSpeech::ResolveTarget() {
  Resolved = FindTarget() && length_ > 0.0f ? 1 : 0;
  return Resolved != 0;
}

void CCutsceneActionSpeech::SetText(const char16_t* text) {
  text_ = text ? text : u"";
}

// The flags are reset before the early return, so a begin that starts no sound leaves Update and
// Finish with nothing to do. That covers a step already past the end, an empty file name and an
// inactive cutscene.
void CCutsceneActionSpeech::Begin(bool alreadyOver) {
  playing_ = 0;
  skipFadeStarted_ = 0;
  target_ = AsCharacter(FindTarget());
  const CCutscene* cutscene = CCutscene::CurrentCutscene;
  if (!target_ || alreadyOver || speechFile_.empty() || !cutscene || !cutscene->Active) return;
  CSoundStub* stub = target_->GetSoundStub();
  stub->SetSpeaking(1);
  gSoundEngine.PlaySpeech(speechFile_.c_str(), stub->GetSpeakingFlag(), stub, Sound3D != 0,
                          CutsceneChannelVolume(Volume));
  // Set whether or not a subtitle appears, since Finish has to stop the sound in both cases.
  playing_ = 1;
  ShowSubtitle();
}

bool CCutsceneActionSpeech::ShowSubtitle() {
  CCutsceneHooks* hooks = GetCutsceneHooks();
  if (!DisplaySubtitles || text_.empty() || !target_ || !hooks) return false;
  // The speaker's name is cut to what the subtitle's name buffer holds.
  char16_t name[kSpeakerNameSize];
  AnsiToWide(target_->Name, name, sizeof name);
  if (!hooks->ShowSubtitle(target_, name, text_.c_str())) return false;
  // Marked only after the hooks accepted the subtitle, so a refused one leaves an earlier pending
  // subtitle and its time as they were.
  CCutscene::SubtitleClearPending = 1;
  const float delay = gGlobalFeel ? gGlobalFeel->Cutscene_speech_subtitle_hide_delay : 2.0f;
  // An absolute cutscene time: a line starting at 10 with length 3 and a delay of 2 is due at 15.
  // A later line overwrites it, which keeps its own subtitle from being cleared at the earlier
  // line's time.
  CCutscene::SubtitleClearTime = startTime_ + length_ + delay;
  return true;
}

// The pending mark drops only when the hooks report success; without hooks or after a refusal it
// stays, and the next due call tries again.
void CCutsceneActionSpeech::HideSubtitleIfDue(float t, bool forced) {
  CCutsceneHooks* hooks = GetCutsceneHooks();
  if (!CCutscene::SubtitleClearPending || !(forced || t >= CCutscene::SubtitleClearTime)) return;
  if (hooks && hooks->ClearSubtitle()) CCutscene::SubtitleClearPending = 0;
}

// Drops the bookkeeping only; a subtitle on screen is not cleared by this.
void CCutsceneActionSpeech::ResetSubtitleState() {
  CCutscene::SubtitleClearPending = 0;
  CCutscene::SubtitleClearTime = 0.0f;
}

// Acts once per begin, at the first step with a skip factor above 0. Without a cutscene the factor
// is 0, so the return comes before the pointer is used.
void CCutsceneActionSpeech::Update(float t) {
  if (!target_ || !playing_ || skipFadeStarted_) return;
  const CCutscene* cutscene = CCutscene::CurrentCutscene;
  const float skip = cutscene ? cutscene->GetSkipFactor() : 0.0f;
  if (!(skip > 0.0f)) return;
  // The fade takes what is left of the skip or of the line, whichever is shorter. With factor
  // 0.25, SkipDuration 2, start 10, length 3 and t 12 it is min(1.5, 1) = 1 second. Past the
  // line's end the difference is negative, and the next line raises it to 0.
  const float fade = std::min((1.0f - skip) * cutscene->SkipDuration, startTime_ + length_ - t);
  gSoundEngine.SetSpeechVolume(0, std::max(fade, 0.0f), target_->GetSoundStub());
  skipFadeStarted_ = 1;
}

// Only a line that this action started is stopped; dropping the pointer makes a second call do
// nothing.
void CCutsceneActionSpeech::Finish() {
  if (target_ && playing_) gSoundEngine.StopSpeech(target_->GetSoundStub());
  target_ = nullptr;
  playing_ = 0;
}

// Looks the character up by name because Finish has already cleared target_.
void CCutsceneActionSpeech::ResetTarget() {
  if (CBaseCharacterObject* character = AsCharacter(FindTarget()))
    gSoundEngine.StopSpeech(character->GetSoundStub());
}

const char* CCutsceneActionSpeech::Serialize(ChunkSaver& saver) {
  CCutsceneObjectAction::Serialize(saver);
  saver.SaveString("SPsf", speechFile_);
  // When writing, the pointer borrows the buffer of text_ and must not be freed. When reading, it
  // receives an allocated string that this function owns: SetText copies it, then it is freed.
  // Null works in both calls and leaves the text empty.
  char16_t* text = nullptr;
  if (saver.IsWriting() && !text_.empty()) text = const_cast<char16_t*>(text_.c_str());
  saver.SaveWideString("SPtm", text);
  if (saver.IsReading()) {
    SetText(text);
    std::free(text);
  }
  saver.SaveItem("SPst", DisplaySubtitles);
  saver.SaveItem("SP3d", Sound3D);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "SPvo", Volume);
  return nullptr;
}

// The file name is not remembered in measured_ here, so the first property update of a fresh
// action measures the file once more.
void CCutsceneActionSpeech::OnLoaded() {
  SetFixedLength(SampleLength(speechFile_.c_str()));
}

void CCutsceneActionSpeech::RegisterUsedFiles() {
  if (!speechFile_.empty() && gFileSystem)
    gFileSystem->CollectFile(speechFile_.c_str(), true, nullptr, "sounds");
}

// Clearing playing_ too keeps Update and Finish away from the sound stub of the destroyed
// character.
void CCutsceneActionSpeech::ForgetObject(CBaseObject* object) {
  if (target_ && object == target_) {
    target_ = nullptr;
    playing_ = 0;
  }
}

// The file has to be stored before the length is measured from it.
void CCutsceneActionSpeech::SetSpeech(const char* character, const char16_t* text, const char* file) {
  SetTargetName(character);
  SetText(text);
  SetSpeechFile(file);
  SetFixedLength(SampleLength(speechFile_.c_str()));
}

// ---- change weapon ----

CCutsceneActionChangeWeapon::~CCutsceneActionChangeWeapon() {
  DeleteCreatedWeapon();
}

CPropertyList* CCutsceneActionChangeWeapon::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionChangeWeapon);
}

// The position in the table is the category number: 4 gives "Axe". A negative number converted to
// unsigned is large and ends up as "Unknown".
const char* CCutsceneActionChangeWeapon::GetCategoryName(uint32_t category) {
  static const char* const kNames[16] = {"Unarmed",   "Knife",  "LSword",  "HSword", "Axe",  "Bow",
                                         "XBow",      "Pistol", "Shotgun", "Sniper", "MGun", "RL",
                                         "Throwable", "Sp1",    "Sp2",     "Sp3"};
  return category < 16 ? kNames[category] : "Unknown";
}

const char* CCutsceneActionChangeWeapon::GetDescription() const {
  std::snprintf(description_, sizeof description_, "Change weapon [%s]@ %s", GetCategoryName(Weapon_category),
                CharacterName);
  return description_;
}

// The buffer is zeroed first and at most 59 bytes are copied, so a terminator remains. The
// argument must not point into Weapon_template itself, which is wiped before the copy.
void CCutsceneActionChangeWeapon::SetWeaponTemplate(const char* name) {
  std::memset(Weapon_template, 0, sizeof Weapon_template);
  if (name) std::memcpy(Weapon_template, name, strnlen(name, kTemplateNameSize - 1));
}

// The member is cleared before the deletion, so a ForgetObject call arriving during it finds no
// weapon left to forget. Repeated calls do nothing.
void CCutsceneActionChangeWeapon::DeleteCreatedWeapon() {
  if (!createdWeapon_) return;
  CBaseObject* weapon = createdWeapon_;
  createdWeapon_ = nullptr;
  if (gObjectManager) gObjectManager->DeleteObject(weapon);
}

// The flag is ignored: the weapon change is a lasting state, so it has to happen even when the
// step jumps past the action's end.
void CCutsceneActionChangeWeapon::Begin(bool) {
  target_ = AsCharacter(FindTarget());
  if (!target_) return;
  // A carried weapon of the category wins; the template is used only when there is none.
  CBaseObject* weapon = target_->FindChildWeaponByCategory(Weapon_category);
  if (!weapon && Weapon_template[0] && gObjectManager) {
    DeleteCreatedWeapon();  // one made by an earlier begin
    weapon = gObjectManager->CreateObject(Weapon_template, target_, CVector3(0.0f, 0.0f, 0.0f), nullptr);
    // The object's destruction may already have cleared the target (a script deleting the character).
    createdWeapon_ = weapon;
    if (!target_) return;
  }
  // A null weapon is passed on deliberately: it empties the hand.
  target_->SetCurrentWeapon(weapon, false);
}

// The hand is emptied before the made weapon is deleted, so the character does not keep holding a
// destroyed object. If the character is gone, the weapon is left to Cleanup or the destructor.
void CCutsceneActionChangeWeapon::ResetTarget() {
  CBaseCharacterObject* character = AsCharacter(FindTarget());
  if (!character) return;
  character->SetCurrentWeapon(nullptr, false);
  DeleteCreatedWeapon();
}

void CCutsceneActionChangeWeapon::Cleanup() {
  DeleteCreatedWeapon();
}

const char* CCutsceneActionChangeWeapon::Serialize(ChunkSaver& saver) {
  CCutsceneObjectAction::Serialize(saver);
  saver.SaveStringInPlace("CWch", CharacterName);
  saver.SaveItem("CWcg", Weapon_category);
  saver.SaveStringInPlace("CWtm", Weapon_template);
  return nullptr;
}

// The base call changes the name, so the pointer is looked up again to match it.
const char* CCutsceneActionChangeWeapon::SetTargetFromSelection() {
  if (const char* error = CCutsceneObjectAction::SetTargetFromSelection()) return error;
  target_ = AsCharacter(FindTarget());
  return nullptr;
}

// Both pointers are tested separately, since the object may be the character or the made weapon.
void CCutsceneActionChangeWeapon::ForgetObject(CBaseObject* object) {
  if (object == target_) target_ = nullptr;
  // A weapon a script deleted is not deleted again at the cleanup.
  if (object == createdWeapon_) createdWeapon_ = nullptr;
}

// ---- mimicry ----

CCutsceneActionMimicry::CCutsceneActionMimicry() {
  // Assigned in the body because the field is inherited and cannot stand in this class's
  // initializer list.
  ChannelIndex = 0;
}

CPropertyList* CCutsceneActionMimicry::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionMimicry);
}

const char* CCutsceneActionMimicry::GetDescription() const {
  std::snprintf(description_, sizeof description_, "Mimicry @ %s", CharacterName);
  return description_;
}

void CCutsceneActionMimicry::SetMimicryName(const char* name) {
  std::memset(mimicryName_, 0, sizeof mimicryName_);
  if (name) std::memcpy(mimicryName_, name, strnlen(name, kNameSize - 1));
}

// The length is 0 without a character or a name, and a NaN result also becomes 0.
void CCutsceneActionMimicry::MeasureAnimation() {
  CBaseCharacterObject* character = AsCharacter(FindTarget());
  animationLength_ = character && mimicryName_[0] ? character->GetAnimationTime(mimicryName_) : 0.0f;
  if (!(animationLength_ == animationLength_)) animationLength_ = 0.0f;
}

// Has to follow each change that was already handled; otherwise the next property update would
// take it for a new edit.
void CCutsceneActionMimicry::CaptureState() {
  cachedMimicry_ = Mimicry;
  cachedSpeech_ = Speech_mimicry;
  cachedLoop_ = Mimicry_animation_loop;
}

// "Mimicry_smile_a" with "_pose1" gives "Mimicry_smile_pose1". The kept part and the suffix may
// have 59 characters together; the last copy takes the terminator along. On failure out is an
// empty string.
bool CCutsceneActionMimicry::MakePoseName(const char* name, const char* suffix, char (&out)[kNameSize]) {
  out[0] = '\0';
  if (!name) return false;
  const char* underscore = std::strrchr(name, '_');
  if (!underscore) return false;
  const size_t keep = static_cast<size_t>(underscore - name);
  const size_t add = std::strlen(suffix);
  // A name whose pose name would not fit installs no pose.
  if (keep + add + 1 > sizeof out) return false;
  std::memcpy(out, name, keep);
  std::memcpy(out + keep, suffix, add + 1);
  return true;
}

// The table holds pointers to the slots' own name strings, not copies, so its entries are usable
// only while those strings live. The table is shared, so a list built for another character
// replaces this one.
const char* CCutsceneActionMimicry::BuildMimicryList() {
  int count = 0;
  const CBaseCharacterObject* character = AsCharacter(FindTarget());
  const CMeshTemplate* tmpl = character ? character->GetMeshTemplate() : nullptr;
  for (int i = 0; tmpl && i < CMeshTemplate::kMaxAnimationSlots && count < kCutsceneAnimationNameCount; ++i) {
    const CAnimationSlot* slot = tmpl->GetAnimationSlot(i);
    if (!slot) continue;
    const char* name = slot->Name.c_str();
    if (std::strncmp(name, "Mimicry_", 8) != 0) continue;
    const size_t length = std::strlen(name);
    // Matches "_pose" plus one final character, so "Mimicry_a_pose1" (15 characters) is left out.
    // The length test demands at least one character between the 8 of the prefix and the 6 of the
    // ending.
    if (Speech_mimicry && length > 14 && std::strncmp(name + length - 6, "_pose", 5) == 0) continue;
    CutsceneAnimationNames[count++] = name;
  }
  // Old entries of a longer list are nulled, which lets UpdateProperties recognise an index past
  // the end.
  std::fill(CutsceneAnimationNames + count, std::end(CutsceneAnimationNames), nullptr);
  // Must come before the search below, because Mimicry is a position in the sorted table.
  std::sort(CutsceneAnimationNames, CutsceneAnimationNames + count,
            [](const char* a, const char* b) { return strcasecmp(a, b) < 0; });
  if (count == 0) {
    CCutscene::SetError("%s:: Character %s doesn't have mimicry animations", GetTypeCaption(), CharacterName);
    return CCutscene::ErrorText;
  }
  Mimicry = 0;
  if (!mimicryName_[0]) {
    SetMimicryName(CutsceneAnimationNames[0]);
    return nullptr;
  }
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(CutsceneAnimationNames[i], mimicryName_) == 0) {
      Mimicry = i;
      return nullptr;
    }
  }
  // The message is formatted before the missing name is overwritten with the first one. The list
  // stays usable although an error is returned.
  CCutscene::SetError("%s: Character %s doesn't have mimicry %s", GetTypeCaption(), CharacterName,
                      mimicryName_);
  SetMimicryName(CutsceneAnimationNames[0]);
  return CCutscene::ErrorText;
}

// The list comes first because it may choose the name that is then measured; the capture comes
// last so these results do not count as edits.
const char* CCutsceneActionMimicry::CheckTarget() {
  CCutscene::ErrorText[0] = '\0';
  if (!FindTarget()) {
    CCutscene::SetError("%s:: Unknown %s: %s", GetTypeCaption(), "Character", CharacterName);
    return CCutscene::ErrorText;
  }
  if (const char* error = BuildMimicryList()) return error;
  MeasureAnimation();
  CaptureState();
  return nullptr;
}

void CCutsceneActionMimicry::UpdateProperties() {
  if (Mimicry != cachedMimicry_) {
    // A bad index or an empty entry keeps the present name.
    if (Mimicry >= 0 && Mimicry < kCutsceneAnimationNameCount && CutsceneAnimationNames[Mimicry])
      SetMimicryName(CutsceneAnimationNames[Mimicry]);
    MeasureAnimation();
    // A single run lasts as long as its animation; a looped one keeps the length it was given.
    if (!Mimicry_animation_loop) {
      length_ = std::max(animationLength_, 0.0f);
      FitEnvelopeToLength();
    }
  }
  // The flag decides whether pose animations are listed, so the positions shift and Mimicry is set
  // again from the name.
  if (Speech_mimicry != cachedSpeech_) BuildMimicryList();
  // Switching the loop off returns to the animation's own length even when the choice did not
  // change.
  if (!Mimicry_animation_loop && cachedLoop_) {
    length_ = std::max(animationLength_, 0.0f);
    FitEnvelopeToLength();
  }
  // Taken after the rebuild, so a position it moved is not mistaken for a new choice next time.
  CaptureState();
  CCutsceneAction::UpdateProperties();
}

void CCutsceneActionMimicry::Begin(bool) {
  CBaseCharacterObject* character = AsCharacter(FindTarget());
  if (!character) return;
  character->SetupMimicry(Speech_jaw_scale, ChannelIndex, true);
  if (!mimicryName_[0]) return;
  int32_t flags = 0;
  if (Mimicry_animation_loop) flags |= CBaseCharacterObject::ACTANIM_LOOP;
  if (!Mimicry_animation_blend_with_prev) flags |= CBaseCharacterObject::ACTANIM_NOINTERP;
  // Passing the full length means that an animation falling after the current time in the closing
  // step is dated as if it had already run through.
  const CGameTime start = CutsceneTimeToGameTime(startTime_, length_);
  const CMeshTemplate* tmpl = character->GetMeshTemplate();
  // Without a mesh template the slot is -1, the value ResetTarget uses to clear the channel.
  const int32_t slot = tmpl ? tmpl->FindAnimationSlotIndex(mimicryName_) : -1;
  character->ActivateChannelAnimationBySlot(ChannelIndex, slot, flags, &start, nullptr, 1.0f, 0.0f,
                                            Mimicry_animation_blend_time);
  if (Speech_mimicry) {
    char pose[kNameSize];
    if (MakePoseName(mimicryName_, "_pose1", pose))
      character->SetupBasePoseInAnimationChannel(ChannelIndex, pose, 0);
    if (MakePoseName(mimicryName_, "_pose2", pose))
      character->SetupBasePoseInAnimationChannel(ChannelIndex, pose, 1);
  } else {
    // Clears the mouth poses that an earlier speech mimicry may have left in this channel.
    character->SetupBasePoseInAnimationChannelBySlot(ChannelIndex, -1, 0);
    character->SetupBasePoseInAnimationChannelBySlot(ChannelIndex, -1, 1);
  }
}

// Slot -1 clears the animation and both poses; the setup made by SetupMimicry is not touched.
void CCutsceneActionMimicry::ResetTarget() {
  CBaseCharacterObject* character = AsCharacter(FindTarget());
  if (!character) return;
  character->ActivateChannelAnimationBySlot(ChannelIndex, -1, 0, nullptr, nullptr, 1.0f, 0.0f, -1.0f);
  character->SetupBasePoseInAnimationChannelBySlot(ChannelIndex, -1, 0);
  character->SetupBasePoseInAnimationChannelBySlot(ChannelIndex, -1, 1);
}

const char* CCutsceneActionMimicry::Serialize(ChunkSaver& saver) {
  CCutsceneObjectAction::Serialize(saver);
  saver.SaveItem("Acci", ChannelIndex);
  saver.SaveStringInPlace("MYcn", CharacterName);
  saver.SaveItem("MYsm", Speech_mimicry);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "MYsj", Speech_jaw_scale);
  saver.SaveItem("MYal", Mimicry_animation_loop);
  saver.SaveItem("MYab", Mimicry_animation_blend_with_prev);
  // The name is stored rather than the index, because the index depends on which animations the
  // character has and on their sorting.
  saver.SaveStringInPlace("MYmn", mimicryName_);
  SaveCutsceneNumbers(saver, GetTypeCaption(), "MYbt", Mimicry_animation_blend_time);
  return nullptr;
}

// Capturing the loaded flags keeps the first property update from treating them as edits and
// replacing the loaded length. The index is matched to the name only when the list is built.
void CCutsceneActionMimicry::OnLoaded() {
  MeasureAnimation();
  CaptureState();
}

// ---- eyelids ----

CPropertyList* CCutsceneActionEyesLids::GetPropertyList() const {
  return &GetClassPropertyList(PL_CCutsceneActionEyesLids);
}

const char* CCutsceneActionEyesLids::GetDescription() const {
  std::snprintf(description_, sizeof description_, "Eyes lids @ %s", CharacterName);
  return description_;
}

// The wink and lid settings are not stored, so a freshly loaded action has their class defaults.
const char* CCutsceneActionEyesLids::Serialize(ChunkSaver& saver) {
  CCutsceneObjectAction::Serialize(saver);
  saver.SaveItem("Acci", ChannelIndex);
  return nullptr;
}

// ---- property lists ----

void CCutsceneActionSpeech::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_FIXED_STRING(b, "CharacterName", CCutsceneActionSpeech, CharacterName);
  CUTSCENE_TEXT(b, "speech_file", CCutsceneActionSpeech, speechFile_);
  CUTSCENE_FLOAT(b, "Volume", CCutsceneActionSpeech, Volume);
  CUTSCENE_BOOL(b, "DisplaySubtitles", CCutsceneActionSpeech, DisplaySubtitles);
  CUTSCENE_BOOL(b, "Sound3D", CCutsceneActionSpeech, Sound3D);
}

void CCutsceneActionChangeWeapon::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_FIXED_STRING(b, "CharacterName", CCutsceneActionChangeWeapon, CharacterName);
  CUTSCENE_UNSIGNED(b, "Weapon_category", CCutsceneActionChangeWeapon, Weapon_category);
  CUTSCENE_FIXED_STRING(b, "Weapon_template", CCutsceneActionChangeWeapon, Weapon_template);
}

// The mimicry name is edited only through the index, which UpdateProperties turns back into a
// name.
void CCutsceneActionMimicry::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_FIXED_STRING(b, "CharacterName", CCutsceneActionMimicry, CharacterName);
  // The animation action's table, refilled with the character's mimicry names.
  CUTSCENE_ENUM(b, "Mimicry", CCutsceneActionMimicry, Mimicry, CutsceneAnimationNames);
  CUTSCENE_BOOL(b, "Speech_mimicry", CCutsceneActionMimicry, Speech_mimicry);
  CUTSCENE_FLOAT(b, "Speech_jaw_scale", CCutsceneActionMimicry, Speech_jaw_scale);
  CUTSCENE_BOOL(b, "Mimicry_animation_loop", CCutsceneActionMimicry, Mimicry_animation_loop);
  CUTSCENE_BOOL(b, "Mimicry_animation_blend_with_prev", CCutsceneActionMimicry,
                Mimicry_animation_blend_with_prev);
  CUTSCENE_FLOAT(b, "Mimicry_animation_blend_time", CCutsceneActionMimicry, Mimicry_animation_blend_time);
}

void CCutsceneActionEyesLids::BuildPropertyList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  CUTSCENE_FIXED_STRING(b, "CharacterName", CCutsceneActionEyesLids, CharacterName);
  CUTSCENE_BOOL(b, "Enable_eyes_lids_winks", CCutsceneActionEyesLids, Enable_eyes_lids_winks);
  CUTSCENE_FLOAT(b, "Wink_time", CCutsceneActionEyesLids, Wink_time);
  CUTSCENE_FLOAT(b, "Wink_min_interval", CCutsceneActionEyesLids, Wink_min_interval);
  CUTSCENE_FLOAT(b, "Wink_max_interval", CCutsceneActionEyesLids, Wink_max_interval);
  CUTSCENE_FLOAT(b, "Upper_eye_lid_scale", CCutsceneActionEyesLids, Upper_eye_lid_scale);
  CUTSCENE_FLOAT(b, "Lower_eye_lid_scale", CCutsceneActionEyesLids, Lower_eye_lid_scale);
}
