/*
 * Fills a character template with its defaults, ties it to its mesh and reads and writes its
 * animations block. SetDefaults lets the mesh template go first and puts the character values over
 * it, with an empty grid and unknown aiming bones; UpdateProperties and ReadData then fill in what
 * needs the mesh and its animations. ReadAnimations works in two passes: it stores the slots
 * through ReadAnimationEntry, then resolves the references, which may point forward in the file.
 * Entries that fail are logged and removed, and reading goes on.
 */
#include "character/CharacterTemplate.h"

#include <cstdlib>
#include <memory>
#include <string>

#include "character/CharacterObject.h"
#include "core/data/CategoryLists.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "math/Random.h"
#include "mesh/animation/AnimSource.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectTypes.h"
#include "sound/SoundMaterial.h"

namespace {

constexpr const char* kDialogSlot = "dialog-bones";

// The six numbers of a box line, from the rest of the line; false when fewer stand on it.
bool ReadBoxLine(CInputFile& file, float (&values)[6]) {
  // Taking the whole line first keeps a short box from borrowing numbers from the line below: "0 0
  // 0 1 1" fails at the sixth value instead of reading on. The line is used up either way.
  char line[512] = {};
  if (!file.ReadLine(line, sizeof line)) return false;
  const char* at = line;
  for (float& value : values) {
    char* end = nullptr;
    value = std::strtof(at, &end);
    if (end == at) return false;
    at = end;
  }
  return true;
}

void WriteBox(COutputFile& file, const char* keyword, const CBoundingBox& box) {
  file.Printf("    %s %.8f %.8f %.8f %.8f %.8f %.8f\n", keyword, static_cast<double>(box.min.x),
              static_cast<double>(box.min.y), static_cast<double>(box.min.z), static_cast<double>(box.max.x),
              static_cast<double>(box.max.y), static_cast<double>(box.max.z));
}

}  // namespace

CBaseCharacterTemplate::CBaseCharacterTemplate() {
  // Identity poses make GetDialogPose usable before, or without, a dialog animation:
  // ReadDialogPoses overwrites just the poses it finds.
  dialogPoses_.fill(IdentityPose());
}

CBaseCharacterTemplate::CBaseCharacterTemplate(int32_t slotIndex, const char* name, const char* filePath)
    : CMeshTemplate(slotIndex, name, filePath) {
  dialogPoses_.fill(IdentityPose());
}

CPropertyList* CBaseCharacterTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CBaseCharacterTemplate);
}

void CBaseCharacterTemplate::SetDefaults() {
  // The base call has to come first: it would otherwise be free to overwrite the values set here,
  // and the type bit is added to the ones it leaves in Type.
  CMeshTemplate::SetDefaults();
  Type |= TYPE_BASE_CHARACTER;
  Dynamic_shadow = 1;
  Receive_dynamic_shadow = 0;
  Never_blend_automatically = 1;
  Collision_Type = 4;
  Is_tile = 0;
  ResetCharacterMembers();
}

void CBaseCharacterTemplate::ResetCharacterMembers() {
  // Everything not named below is 0 or empty.
  Natural_armor = 0.0f;
  std::snprintf(Sensitive_to_attack_types, sizeof Sensitive_to_attack_types, "%s", "A");
  Special_attack_type = 0;
  Special_attack_damage_modifier = 0.0f;
  Damage_modifier = 0.0f;
  Speech_3D_positioning = 1;
  Player_character = 0;
  Carried_items.Set(nullptr);
  Player_priority = RandomIntScaled(3, 256);
  Killed_when_health_reaches_0 = 1;
  Flying = 0;
  XZ_tiles = 3.0f;
  Y_tiles = 4.0f;
  Crouch_Y_tiles = 3.0f;
  Crouch_XZ_tiles = 2.0f;
  Eyes_height = 0.75f;
  Target_height = 0.75f;
  Use_global_eyes_rotate_angle = 1.0f;
  Eyes_horizontal_rotate_angle = 50.0f;
  Eyes_vertical_rotate_angle = 40.0f;
  Damage_effects.Set(nullptr);
  Dialog_mesh_imported = 0;
  Auto_hide_weapon_after_attack = 1;
  Movement_activity_breaks_hit_action = 0;
  Flip_Hand_YZ_Axis = 0;
  Extra_scale = 1.0f;
  Visibility_range = 0.0f;
  Front_quarter_angle = 120.0f;
  Front_quarter_angle_at_zero = 160.0f;
  Visibility_angle_exponent = 0.0f;
  Action_range_0 = 0.0f;
  Action_range_1 = 0.0f;
  Attention_time = 10.0f;
  Visibility_check_interval = 1.0f;
  Throw_speed = 10.0f;
  Throw_angle_mult = 0.5f;
  Throw_min_force_mult = 0.25f;
  Throw_max_force_time = 3.0f;
  for (Vector* scale : {&Body1_rotation_scale, &Body2_rotation_scale, &Head_rotation_scale,
                        &Left_arm_rotation_scale, &Right_arm_rotation_scale})
    *scale = Vector(1.0f, 1.0f, 1.0f, 1.0f);
  Walk_noise_range = Run_noise_range = Crouch_noise_range = Jump_noise_range = Death_noise_range = 0.0f;
  Doll_Collides_With_Doll = 1;
  can_jump = 1;
  can_roll = 1;
  Roll_Distance_To_Object = 1.0f;
  Tunnel_Time_Scale = 2.0f;
  Tunnel_F_speed = 75.0f;
  Tunnel_LR_speed = Tunnel_B_speed = 35.0f;
  Sneak_F_speed = 20.0f;
  Sneak_LR_speed = Sneak_B_speed = 10.0f;
  Walk_F_speed = 20.0f;
  Walk_LR_speed = Walk_B_speed = 10.0f;
  Run_F_speed = 75.0f;
  Run_LR_speed = Run_B_speed = 35.0f;
  Roll_F_speed = Roll_LR_speed = Roll_FLR_speed = Roll_B_speed = Ladder_speed = 20.0f;
  Turn_speed = Run_turn_speed = 360.0f;
  Croach_F_speed = Croach_LR_speed = Croach_B_speed = 20.0f;
  Croach_turn_speed = 70.0f;
  Jump_UP_speed = Jump_run_UP_speed = 0.5f;
  Jump_F_speed = Jump_B_speed = Jump_LR_speed = 10.0f;
  Jump_run_F_speed = Jump_run_B_speed = Jump_run_LR_speed = 10.0f;
  Jump_Up_velocity = Jump_F_velocity = Jump_LR_velocity = Jump_B_velocity = Jump_run_B_velocity = 7.0f;
  Jump_run_F_velocity = Jump_run_LR_velocity = 10.0f;
  Jump_Up_start_angle = Jump_F_start_angle = Jump_LR_start_angle = 45.0f;
  Jump_run_F_start_angle = Jump_run_LR_start_angle = 45.0f;
  Jump_B_start_angle = Jump_run_B_start_angle = -45.0f;
  Jump_Up_gravity = Jump_F_gravity = Jump_LR_gravity = Jump_B_gravity = 9.8f;
  Jump_run_F_gravity = Jump_run_LR_gravity = Jump_run_B_gravity = 9.8f;
  Wall_Idle_Targeting_Time = 1.0f;

  // The grid: a row per weapon type, a column per standard animation, every cell empty.
  const int rows = gCategoryLists ? gCategoryLists->GetList(CATEGORY_WEAPON_TYPES).GetCount() : 0;
  const int columns = gCategoryLists ? gCategoryLists->GetList(CATEGORY_STANDARD_ANIMATIONS).GetCount() : 0;
  // With no category lists both counts are 0 and the grid has no cells, so the lists must be
  // loaded before SetDefaults for the template to have room for its weapon and animation pairs.
  AnimationTypes.Resize(rows, columns);
  AnimationTypes.reservedA = 0;
  AnimationTypes.reservedB = 4;
  aimingBones_.fill(-1);
}

void CBaseCharacterTemplate::UpdateProperties() {
  CMeshTemplate::UpdateProperties();
  for (int i = 0; i < kAimingBoneCount; ++i)
    aimingBones_[static_cast<size_t>(i)] = GetMesh().FindNode(kAimingBones[i]);
}

void CBaseCharacterTemplate::ReadData() {
  // Taken before the base call, which may load the template: the poses are read on the call that
  // finds it unloaded, and a repeated ReadData leaves them alone.
  const bool wasLoaded = IsLoaded();
  CMeshTemplate::ReadData();
  if (!wasLoaded) ReadDialogPoses();
}

void CBaseCharacterTemplate::ReadDialogPoses() {
  const int32_t index = FindAnimationSlotIndex(kDialogSlot);
  CAnimationSlot* slot = index >= 0 ? GetAnimationSlot(index) : nullptr;
  CAnimationSet* set = slot ? slot->GetAnimationSetRef() : nullptr;
  if (!set || set->state == CAnimationSet::STATE_NOT_LOADED) return;
  for (int bone = 0; bone < kDialogBoneCount; ++bone) {
    const CAnimSource* channel = set->FindChannel(kDialogBones[bone]);
    if (!channel || channel->GetKind() != CAnimSource::KIND_KEYED) continue;
    const auto* keyed = static_cast<const CKeyedAnimSource*>(channel);
    // Two poses lie side by side for each bone: eye_r is bone 2, so its keys 0 and 1 go to entries
    // 4 and 5. GetDialogPose uses the same formula.
    for (int key = 0; key < 2; ++key)
      keyed->GetKeyPose(dialogPoses_[static_cast<size_t>(2 * bone + key)], key);
  }
}

CBaseObject* CBaseCharacterTemplate::CreateObject() {
  if (!PrepareObjectCreation("Not initialised base-character template used")) return nullptr;
  auto* object = new CBaseCharacterObject();
  object->SetTemplate(this);
  return object;
}

// ---- the animations block ---------------------------------------------------------------------------

void CBaseCharacterTemplate::ReadAnimations(CInputFile& file) {
  // Where each reference entry began, for its message should it name no slot.
  std::array<int32_t, kMaxAnimationSlots> referenceAt{};
  std::string token;
  bool ended = false;
  while (file.ReadWord(token)) {
    if (token == "end-animations") {
      ended = true;
      break;
    }
    // Unknown words are passed over one at a time, so after an entry without an index its
    // remaining words are skipped until the next slot keyword or the end of the block.
    if (token != "slot" && token != "vslot") continue;
    const int32_t at = file.Tell();
    int32_t index = -1;
    if (file.Scanf("%d", &index) != 1) {
      LogBadInput(file, "a slot without its index");
      continue;
    }
    if (ReadAnimationEntry(file, index, token == "vslot") && token == "vslot")
      referenceAt[static_cast<size_t>(index)] = at;
  }
  if (!ended) LogBadInput(file, "the animations block has no end-animations");

  // Every slot is known now: a reference may name one that came after it.
  for (int32_t i = 0; i < kMaxAnimationSlots; ++i) {
    CAnimationSlot* slot = SlotEntry(i).get();
    if (!slot || !slot->IsReference()) continue;
    auto* reference = static_cast<CAnimationSlotRef*>(slot);
    // Noted before ResolveSlotNames, which may use the pending names up: afterwards an unset slot
    // could not be told from one that was never named.
    const bool namesBody = !reference->pendingBodyName.empty();
    const bool namesLegs = !reference->pendingLegsName.empty();
    reference->ResolveSlotNames(this);
    // A reference naming just a body or just a legs slot is fine; it fails when a name was given
    // and no slot came of it.
    if ((namesBody && !reference->bodySlot) || (namesLegs && !reference->legsSlot)) {
      // The log takes its line from the file position, so the file is moved back to the entry for
      // the message and then returned to where reading stopped.
      const int32_t here = file.Tell();
      file.Seek(referenceAt[static_cast<size_t>(i)], 0);
      LogBadInput(file, "a reference slot names no slot of the template (the slot is not stored)");
      file.Seek(here, 0);
      RemoveAnimationSlot(i);
    }
  }
}

// Reads one entry up to end-slot, even one with a bad index: its lines go into a throwaway slot,
// so the block's next keyword is found in the right place. For a valid index the new slot goes
// into the table at once and is taken out again when the entry proves cut short or damaged.
bool CBaseCharacterTemplate::ReadAnimationEntry(CInputFile& file, int32_t index, bool reference) {
  const bool valid = index >= 0 && index < kMaxAnimationSlots;
  if (!valid) LogBadInput(file, "an animation slot index outside 0..599 (the slot is skipped)");
  std::unique_ptr<CAnimationSlot> made;
  if (reference)
    made = std::make_unique<CAnimationSlotRef>(valid ? index : 0);
  else
    made = std::make_unique<CAnimationSlot>(valid ? index : 0);
  // The slot is stored while it is read, so that its "File" line finds it.
  if (valid) {
    // A second entry with the same index replaces the first, and the first is gone even when the
    // second turns out damaged.
    RemoveAnimationSlot(index);
    SlotEntry(index) = std::move(made);
  }
  CAnimationSlot* slot = valid ? SlotEntry(index).get() : made.get();
  std::unique_ptr<CSoundMaterialBlockList> sounds;
  std::string token;
  bool complete = false;
  bool damaged = false;
  while (file.ReadWord(token)) {
    if (token == "end-slot") {
      complete = true;
      break;
    }
    if (token == "Sounds") {
      // Created at the first Sounds word, so an entry without one ends with a null list and
      // WriteAnimations writes no Sounds for it; a repeated one reads into the same list.
      if (!sounds) sounds = std::make_unique<CSoundMaterialBlockList>();
      sounds->Read(file);
    } else if (token == "bb" || token == "relativeBBox") {
      CBoundingBox& box = token == "bb" ? slot->boxA : slot->boxB;
      box = CBoundingBox();
      float v[6];
      const int32_t at = file.Tell();
      if (!ReadBoxLine(file, v)) {
        const int32_t here = file.Tell();
        file.Seek(at, 0);
        LogBadInput(file, "a slot box without its six values (the slot is not stored)");
        file.Seek(here, 0);
        // The entry is condemned but read on to its end-slot; stopping here would leave its other
        // lines to be taken for the block's own words.
        damaged = true;
        continue;
      }
      box.min = Vector(v[0], v[1], v[2], 1.0f);
      box.max = Vector(v[3], v[4], v[5], 1.0f);
    } else {
      slot->ReadProperty(this, valid ? index : -1, file, token.c_str());
    }
  }
  if (!valid) return false;
  if (!complete) LogBadInput(file, "an animation slot ends early (the slot is not stored)");
  if (!complete || damaged) {
    RemoveAnimationSlot(index);
    return false;
  }
  KeyBlockEntry(index) = std::move(sounds);
  return true;
}

void CBaseCharacterTemplate::WriteAnimations(COutputFile& file) const {
  file.Printf("animations\n");
  for (int32_t i = 0; i < kMaxAnimationSlots; ++i) {
    const CAnimationSlot* slot = SlotEntry(i);
    if (!slot) continue;
    file.Printf("  %s\t%d\n", slot->IsReference() ? "vslot" : "slot", i);
    slot->WriteProperties(file);
    if (const CSoundMaterialBlockList* sounds = KeyBlockEntry(i)) {
      file.Printf("    %s\n", "Sounds");
      sounds->Write(file);
    }
    // Boxes are written for every stored slot, though reading does without them: an entry lacking
    // a box line keeps the box its new slot was made with.
    WriteBox(file, "bb", slot->boxA);
    WriteBox(file, "relativeBBox", slot->boxB);
    file.Printf("  %s\n", "end-slot");
  }
  file.Printf("end-animations\n");
}
