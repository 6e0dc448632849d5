// A character's savegame groups: the bytes as a chunk file that a character of a template with an
// "Idle" slot reads through the savegame saver (its mesh object's groups, then the weapon and item
// references, the player flag, the override animation, the 391-byte block, the path, the combat
// effect and the current movement mode with its chunks), with the scene root and the character as the only
// objects references may name. After the load and the hierarchy repair the character is on the Characters
// list, a player one with all its modes and actions, its path no longer than a savegame may give, its name
// terminated; what was read is written out again. The scene has an empty AI map: a character whose
// path request waited joins its queue again, is answered "no path" by the frame's step (no tile holds
// its position) and leaves the queue; a deleted character never stays in it.
//
// The same bytes are then read by a weapon and by a magazine under the scene root (their item blocks,
// the weapon's times, magazine and spent-magazine template, the magazine's rounds): the weapon's
// magazine is none or a magazine, both names terminated; what was read is written out again.
//
// The character's template has a small face skeleton: its animation channels come back ordered by
// unique ids with masks of one bit per node and slot indices the template may hold, a motion-blur trail
// only with its ring of 16 and indices inside it.
//
// Seeds: CHARACTER_CHUNKS_WRITE_SEED=<file> fuzz_character_chunks writes a started player character in
// a running jump, with a path target, a path of three nodes, waiting for a new path, a changed block,
// a hierarchy channel playing with an end script and a base pose, mimicry and eyelid channels and a
// motion-blur trail with records, and exits; CHARACTER_CHUNKS_WRITE_LADDER_SEED writes a started player
// climbing a ladder (the ladder mode's block) with its shoot action current after the free one;
// CHARACTER_CHUNKS_WRITE_CARRY_SEED writes a started player in the carry mode, pulling (its block, the
// carried body's reference and the two joint groups);
// CHARACTER_CHUNKS_WRITE_ITEM_SEED
// writes a started weapon with its magazine loaded, then the magazine, into one file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "character/CharacterChannels.h"
#include "character/CharacterLayer.h"
#include "character/CharacterObject.h"
#include "character/CharacterTemplate.h"
#include "character/ItemObject.h"
#include "character/ItemTemplate.h"
#include "character/MotionBlurTrail.h"
#include "character/ai/PathRequests.h"
#include "core/data/CategoryLists.h"
#include "core/frame/GameFrame.h"
#include "core/storage/ChunkSaver.h"
#include "fuzz/ObjectChunks.h"
#include "fuzz/ScratchFile.h"
#include "mesh/MeshLayer.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/AnimationSlot.h"
#include "platform/window/MessageBox.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectManager.h"
#include "scene/templates/TemplateManager.h"
#include "world/aimap/AIMap.h"

namespace {

struct CWorld {
  CAnimationSet set;
  std::unique_ptr<CBaseCharacterTemplate> tmpl;
  std::unique_ptr<CObjectManager> objects;
  std::unique_ptr<CAIMap> map;
  CWeaponTemplate* gun = nullptr;
  CWeaponModuleTemplate* clip = nullptr;
};

// The property lists, the category lists, a template manager, an object manager with its root and a
// player template whose slot 0 "Idle" is listed for animation type 0.
CWorld& World() {
  static CWorld* world = [] {
    platform::SetMessageBoxHandler([](const char*, const char*, uint32_t) { return platform::IDOK; });
    RegisterScenePropertyLists();
    RegisterMeshLayer();
    RegisterCharacterLayer();
    InitPropertyLists();
    gCategoryLists->Load();
    (new CTemplateManager())->Init();
    auto* w = new CWorld();
    w->objects = std::make_unique<CObjectManager>();
    w->objects->CreateSceneRoot();
    w->map = std::make_unique<CAIMap>();
    w->objects->SetAIMap(w->map.get());
    w->tmpl = std::make_unique<CBaseCharacterTemplate>(21, "Hero", nullptr);
    w->tmpl->SetDefaults();
    w->tmpl->Player_character = 1;
    CMeshData& mesh = w->tmpl->GetMesh();
    mesh.boundingBox = CBoundingBox(CVector3(-5, 0, -5), CVector3(5, 20, 5));
    const char* bones[] = {"root", "szczdn", "WargaPrawa", "PowLUp", "PowLDn", "PowRUp", "PowRDn"};
    mesh.nodes.resize(std::size(bones));
    for (size_t i = 0; i < std::size(bones); ++i) mesh.nodes[i].SetName(bones[i]);
    mesh.nodes[0].childCount = static_cast<int32_t>(std::size(bones)) - 1;
    mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
    mesh.ResolveSpecialNodes();
    w->set.state = CAnimationSet::STATE_BINARY;
    w->set.duration = 1.0f;
    auto slot = std::make_unique<CAnimationSlot>(0);
    slot->Name = "Idle";
    slot->Time = 1.0f;
    slot->GetAnimationSetRef() = &w->set;
    w->tmpl->SetAnimationSlot(0, std::move(slot));
    w->tmpl->AnimationTypes.MakeCell(0, 0)->values = {0};
    auto gun = std::make_unique<CWeaponTemplate>(-1, "Pistol", nullptr);
    auto clip = std::make_unique<CWeaponModuleTemplate>(-1, "Clip", nullptr);
    for (CItemTemplate* item :
         {static_cast<CItemTemplate*>(gun.get()), static_cast<CItemTemplate*>(clip.get())}) {
      item->SetDefaults();
      item->SetLoaded(true);
    }
    std::snprintf(gun->Ammo_types, sizeof gun->Ammo_types, "%s", "A");
    std::snprintf(clip->Ammo_type, sizeof clip->Ammo_type, "%s", "A");
    clip->Size = 12;
    w->gun = gun.get();
    w->clip = clip.get();
    gTemplateManager->SetTemplateAt(std::move(gun), -1);
    gTemplateManager->SetTemplateAt(std::move(clip), -1);
    return w;
  }();
  return *world;
}

CBaseCharacterObject* MakeCharacter() {
  auto* character = new CBaseCharacterObject();
  character->SetTemplate(World().tmpl.get());
  World().objects->AddObject(character, nullptr);
  character->Rename("Hero");
  return character;
}

template <typename T>
T* MakeItem(CItemTemplate* tmpl) {
  return static_cast<T*>(World().objects->CreateObjectFromTemplateObject(tmpl, nullptr));
}

// The weapon and the magazine read the input as a savegame load does.
void ReadItems(const char* input, const char* output) {
  CWorld& world = World();
  auto* weapon = MakeItem<CWeaponObject>(world.gun);
  fuzz::ReadObjectChunks(*world.objects, *weapon, input);
  if (std::memchr(weapon->Name, 0, sizeof weapon->Name) == nullptr) __builtin_trap();
  if (weapon->CurrentAmmo && !(weapon->CurrentAmmo->GetType() & TYPE_WEAPON_MODULE)) __builtin_trap();
  fuzz::WriteObjectChunks(*weapon, output);
  fuzz::DeleteReadObject(*world.objects, weapon);
  auto* clip = MakeItem<CWeaponModuleObject>(world.clip);
  fuzz::ReadObjectChunks(*world.objects, *clip, input);
  if (std::memchr(clip->Name, 0, sizeof clip->Name) == nullptr) __builtin_trap();
  fuzz::WriteObjectChunks(*clip, output);
  fuzz::DeleteReadObject(*world.objects, clip);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("CHARACTER_CHUNKS_WRITE_ITEM_SEED")) {
    CBaseCharacterObject* character = MakeCharacter();
    auto* clip = static_cast<CWeaponModuleObject*>(
        World().objects->CreateObjectFromTemplateObject(World().clip, character));
    auto* weapon =
        static_cast<CWeaponObject*>(World().objects->CreateObjectFromTemplateObject(World().gun, character));
    for (CBaseObject* o : {static_cast<CBaseObject*>(character), static_cast<CBaseObject*>(clip),
                           static_cast<CBaseObject*>(weapon)})
      for (int phase = -3; phase <= 2; ++phase) o->GameStart(CGameTime::ZERO, phase, false);
    clip->CurrentBullets = 7;
    weapon->spentModuleTemplate = World().clip;
    if (!gChunkSaver.Open(ChunkSaver::MODE_WRITE, seed, nullptr, nullptr, true)) std::exit(1);
    gChunkSaver.SetIdLimit(1 << 30);
    weapon->SerializeSavegame(0);
    clip->SerializeSavegame(0);
    gChunkSaver.Close();
    std::exit(0);
  }
  if (const char* seed = std::getenv("CHARACTER_CHUNKS_WRITE_LADDER_SEED")) {
    CBaseCharacterObject* character = MakeCharacter();
    for (int phase = -3; phase <= 2; ++phase) character->GameStart(CGameTime::ZERO, phase, false);
    character->GetCurrentMovementMode()->ChangeMode(MM_WALK, true);
    CMovementMode* ladder = character->GetCurrentMovementMode()->ChangeMode(MM_CLIMB, true);
    if (!ladder) std::exit(1);
    ladder->Phase = 1;
    ladder->Direction = 1;
    character->GetCurrentAction()->ChangeAction(AM_ATTACK, false);
    fuzz::WriteObjectChunks(*character, seed);
    std::exit(0);
  }
  if (const char* seed = std::getenv("CHARACTER_CHUNKS_WRITE_CARRY_SEED")) {
    CBaseCharacterObject* character = MakeCharacter();
    for (int phase = -3; phase <= 2; ++phase) character->GameStart(CGameTime::ZERO, phase, false);
    character->GetCurrentMovementMode()->ChangeMode(MM_WALK, true);
    CMovementMode* carry = character->GetCurrentMovementMode()->ChangeMode(MM_CARRY, true);
    if (!carry) std::exit(1);
    carry->Phase = 1;
    carry->Direction = 2;
    fuzz::WriteObjectChunks(*character, seed);
    std::exit(0);
  }
  if (const char* seed = std::getenv("CHARACTER_CHUNKS_WRITE_SEED")) {
    CBaseCharacterObject* character = MakeCharacter();
    for (int phase = -3; phase <= 2; ++phase) character->GameStart(CGameTime::ZERO, phase, false);
    // In a running jump, airborne.
    character->GetCurrentMovementMode()->ChangeMode(MM_JUMP, true);
    character->GetCurrentMovementMode()->Phase = 2;
    character->pathTarget = CVector3(10, 0, 20);
    character->RequestPath(CVector3(10, 0, 20), 4);
    character->GetPathNodes() = {CVector3(1, 0, 2), CVector3(5, 0, 9), CVector3(10, 0, 20)};
    character->attackState = 2;
    character->AddHierarchyChannel(4, 1);
    character->AddBonesChildrenToHierarchyChannel(4, "root", false);
    character->SetupBasePoseInAnimationChannel(4, "Idle", 1);
    character->ActivateChannelAnimation(4, "Idle", 0, nullptr, "OnTalkEnd", 1.0f, 0.5f);
    character->SetupMimicry(0.8f, 2, false);
    character->SetupEyesLids(1.0f, 7, 8);
    CMotionBlurTrail& trail = character->EnsureMotionBlurTrail();
    trail.Start(0.4f);
    for (int i = 1; i <= 3; ++i) {
      GameFrame().CurrentFrameTime = CGameTime::FromSeconds(0.1 * i);
      trail.RecordPose(character->renderMatrix, nullptr, 0);
    }
    fuzz::WriteObjectChunks(*character, seed);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string input = fuzz::TemporaryFile("/tmp/fuzz-character-XXXXXX");
  static const std::string output = fuzz::TemporaryFile("/tmp/fuzz-character-out-XXXXXX");
  fuzz::WriteInput(input, data, size);
  CWorld& world = World();
  CBaseCharacterObject* character = MakeCharacter();
  CBaseObject* root = world.objects->GetRoot();
  fuzz::ReadObjectChunks(*world.objects, *character, input.c_str());
  if (std::memchr(character->Name, 0, sizeof character->Name) == nullptr) __builtin_trap();
  if (!world.objects->GetCharactersList().Contains(character)) __builtin_trap();
  if (character->IsPlayerCharacter() &&
      (!character->GetCurrentMovementMode() || character->GetActions().size() != 8 ||
       character->FindAction(character->GetCurrentAction() ? character->GetCurrentAction()->GetKind() : -1) !=
           character->GetCurrentAction()))
    __builtin_trap();
  // The current action's previous action is one of its own, or none.
  if (const CCharacterAction* action = character->GetCurrentAction()) {
    if (action->Previous && character->FindAction(action->Previous->GetKind()) != action->Previous) __builtin_trap();
  }
  if (character->belongsTo != root) __builtin_trap();
  if (character->GetPathLength() > 100000) __builtin_trap();
  const auto& channels = character->GetChannels();
  for (size_t i = 0; i < channels.size(); ++i) {
    if (i > 0 && channels[i - 1]->GetId() >= channels[i]->GetId()) __builtin_trap();
    if (channels[i]->GetBones().GetBitCount() != world.tmpl->GetMesh().GetNodeCount()) __builtin_trap();
    if (channels[i]->track.slotIndex >= 600 || channels[i]->track.playedSlot >= 600) __builtin_trap();
  }
  if (const CMotionBlurTrail* trail = character->GetMotionBlurTrail()) {
    if (trail->GetCapacity() != CMotionBlurTrail::kCapacity) __builtin_trap();
    if (trail->GetOldest() < 0 || trail->GetOldest() >= 16 || trail->GetNext() < 0 || trail->GetNext() >= 16)
      __builtin_trap();
  }
  character->UpdateChannels(CGameTime::FromSeconds(1.0), 0.1f, 1);
  character->ApplyChannels();
  CPathRequestQueue* queue = CPathRequestQueue::Of(world.map.get());
  if (!queue || (character->IsPathQueued() && queue->GetQueueHead() != character)) __builtin_trap();
  fuzz::WriteObjectChunks(*character, output.c_str());
  queue->ProcessPathRequests(5.0f);
  if (character->IsPathQueued() || queue->GetQueueHead()) __builtin_trap();
  character->RequestPath(CVector3(1, 2, 3), 0);
  fuzz::DeleteReadObject(*world.objects, character);
  if (queue->GetQueueHead()) __builtin_trap();
  ReadItems(input.c_str(), output.c_str());
  return 0;
}
