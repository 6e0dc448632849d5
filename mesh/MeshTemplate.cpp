/*
 * Reads, edits and writes a mesh template: its properties, animation slots, main and LOD meshes,
 * material parameters and associated cameras. ReadData takes the blocks in the order WriteData
 * puts them out, and that order counts: material blocks are matched to meshes already loaded, and
 * slot boxes need both the slots and the mesh nodes. Animation sets come from gAnimationManager,
 * and a slot of kind 0 gives its set back when it is removed. CopyFiles, SetMeshFromModel and
 * SetMeshSourcePath work between BeginMeshChange and EndMeshChange, which switch rendering off and
 * on and share the release and reload around a changed mesh.
 */
#include "mesh/MeshTemplate.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/reflection/PropertyList.h"
#include "core/storage/DiskFileUtils.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "mesh/MeshException.h"
#include "mesh/MeshObject.h"
#include "mesh/MeshPose.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/xsi/XSIScene.h"
#include "platform/window/MessageBox.h"
#include "properties/HardwareShaderParamPackage.h"
#include "properties/PropertyRegistry.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderItem.h"
#include "render/materials/Material.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/CriticalErrorException.h"
#include "scene/templates/TemplateManager.h"
#include "sound/SoundMaterial.h"

namespace {

// LoadAnimation gives a new slot a sound block of this name, and ReadAnimationSlot adds one to a
// slot whose text has none.
constexpr const char* kDefaultBlock = "_default_";
// Slot 0 of a "meshes" block is the main mesh and slots 1 to 4 are the LOD meshes, kept at number
// - 1. ReadMeshes checks only this bound before it indexes lodMeshes_, so it has to stay in step
// with kMaxLodMeshes.
constexpr int kMaxMeshSlot = 4;
// Bounds the count taken from the text before ReadCameras loops on it; 10000 itself is still
// accepted.
constexpr int kMaxCameraCount = 10000;

// The folder part of a path, with its separator; empty when there is none.
std::string FolderOf(const std::string& path) {
  // Either separator counts, whichever comes last: "a/b\c.mesh" gives "a/b\".
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The extension of the last path component with its dot; empty when there is none.
std::string ExtensionOf(const std::string& path) {
  // Looking only at the last component keeps a dot in a folder name out of it: "lib.v2/rock" has
  // no extension.
  const std::string name = FileNameOf(path);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string BaseNameOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  // Only the last dot cuts: "door.1.mesh" gives "door.1".
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// A camera name is one word of at most 59 characters (the file's lines are white-space separated).
bool IsWritableCameraName(const char* name) {
  // An empty name would print as nothing, and the reader would then take the first coordinate for
  // the name.
  if (!name[0]) return false;
  for (const char* c = name; *c; ++c) {
    // std::isspace is defined only for unsigned char values and EOF, so a char that may be
    // negative is cast first.
    if (std::isspace(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

// What an empty effect name finds in the registry (its default effect): written in its place, since an
// empty value would make the reader take the next keyword for the name.
constexpr const char* kUnnamedEffect = "#Texture&ConstantColor";

// A mesh batch's material as the text block gives it, and back.
CMaterialBlock BlockOf(const CMeshMaterial& material) {
  CMaterialBlock block;
  // The name of the bound effect wins over the stored shaderName; kUnnamedEffect is the last
  // resort, when neither gives a name.
  if (material.effect && material.effect->GetName() && material.effect->GetName()[0]) {
    block.effectName = material.effect->GetName();
  } else {
    block.effectName = material.shaderName.empty() ? kUnnamedEffect : material.shaderName;
  }
  if (material.advancedEffect && material.advancedEffect->GetName()) {
    block.advancedEffectName = material.advancedEffect->GetName();
  } else {
    block.advancedEffectName = material.advancedShaderName;
  }
  block.twoSided = material.twoSided;
  block.blendMode = material.blendMode;
  block.shaderBlendMode = material.shaderBlendMode;
  block.colorWrite = material.colorWrite;
  block.zWrite = material.zWrite;
  block.alphaWrite = material.alphaWrite;
  block.alphaTest = material.alphaTest;
  block.shaderAlphaTest = material.shaderAlphaTest;
  block.obstacle = material.obstacle;
  block.enabledMode = material.enabledMode;
  block.forcedSortMode = material.forcedSortMode;
  // The mesh keeps this as an unsigned byte and the block as a signed one. The "no material" value
  // 255 of GetGroundMaterial becomes -1 here, and TakeBlock's cast turns -1 back into 255.
  block.environmentMaterial = static_cast<int8_t>(material.environmentMaterial);
  block.lightmapShadow = material.lightmapShadow;
  return block;
}

// A block without an effect name draws with the effect of a new material ("#Texture&Light").
void TakeBlock(CMeshMaterial& material, const CMaterialBlock& block) {
  material.shaderName = block.effectName.empty() ? CMeshMaterial::kNewMaterialEffect : block.effectName;
  material.advancedShaderName = block.advancedEffectName;
  material.twoSided = block.twoSided;
  material.blendMode = block.blendMode;
  material.shaderBlendMode = block.shaderBlendMode;
  material.colorWrite = block.colorWrite;
  material.zWrite = block.zWrite;
  material.alphaWrite = block.alphaWrite;
  material.alphaTest = block.alphaTest;
  material.shaderAlphaTest = block.shaderAlphaTest;
  material.obstacle = block.obstacle;
  material.enabledMode = block.enabledMode;
  material.forcedSortMode = block.forcedSortMode;
  material.environmentMaterial = static_cast<uint8_t>(block.environmentMaterial);
  material.lightmapShadow = block.lightmapShadow;
  // The kept variable texts belong to the effects the material had before. They go before the new
  // effects are bound, and a following variables block fills them again if it has to.
  material.unboundVariables.clear();
  material.unboundAdvancedVariables.clear();
  // Comes last, once both effect names are in place.
  material.BindEffects();
}

// The lines of a variables block up to "end-variables", each as "    <its words>\n"; false when the file
// ends first.
bool ReadVariableLines(CInputFile& file, std::string& out) {
  out.clear();
  char line[4096];
  while (file.ReadLine(line, sizeof line)) {
    const char* start = line;
    while (*start == ' ' || *start == '\t' || *start == '\r') ++start;
    std::string text(start);
    // With both ends trimmed, the indentation and trailing carriage returns of the file affect
    // neither the end-word test nor the text that is kept.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
      text.pop_back();
    if (text.empty()) continue;
    // The end word has to stand as a whole word: it may be followed by a blank and more text, but
    // a longer word that merely begins with it is kept as an ordinary line.
    if (text.compare(0, std::strlen(CPropertyList::kEndWord), CPropertyList::kEndWord) == 0 &&
        (text.size() == std::strlen(CPropertyList::kEndWord) ||
         std::isspace(static_cast<unsigned char>(text[std::strlen(CPropertyList::kEndWord)]))))
      return true;
    // The indentation is made anew for each line, so text that is read and written many times does
    // not creep to the right.
    out += "    " + text + "\n";
  }
  return false;
}

// Reads a variables block into the package through its effect's parameter list and loads its textures;
// without a list the lines are kept as text. False when the file ends first.
bool ReadVariables(CInputFile& file, CHardwareShaderParamPackage* package, std::string& unbound) {
  // A package can be absent, or present without a parameter list; both cases fall back to keeping
  // the lines as text, so a material whose effect is not bound does not lose its variables on the
  // next save.
  CPropertyList* list = package ? package->GetShaderFlags() : nullptr;
  if (!list) return ReadVariableLines(file, unbound);
  // Values now live in the package; older text must not stay beside them.
  unbound.clear();
  // The result is held back until the textures are loaded, so the lines read before a cut still
  // get theirs.
  const bool complete = list->Read(package, file);
  package->LoadTextures();
  return complete;
}

// Makes the same choice as ReadVariables: values go out through the list if there is one,
// otherwise the kept text goes out as it was read. The closing end word is left to the caller.
void WriteVariables(COutputFile& file, const CHardwareShaderParamPackage* package,
                    const std::string& unbound) {
  CPropertyList* list = package ? package->GetShaderFlags() : nullptr;
  if (list) {
    list->Write(package, file);
  } else {
    // Printed through "%s" because the kept text comes from a file and may hold percent signs.
    file.Printf("%s", unbound.c_str());
  }
}

// The six values of a slot box, each a whole word: an empty box is written with the float limits in
// full ("%.8f" of 3.4028235e38 is 48 characters), wider than a scanned number field.
bool ReadBoxValues(CInputFile& file, float (&values)[6]) {
  std::string word;
  for (float& value : values) {
    if (!file.ReadWord(word)) return false;
    char* end = nullptr;
    value = std::strtof(word.c_str(), &end);
    // The word has to be a number to its last character: "1.5x" fails, and so does a keyword met
    // too early. Values read before the failure are already stored, so on false the array may be
    // partly filled.
    if (end == word.c_str() || *end != '\0') return false;
  }
  return true;
}

// The file in the folder, joined with the separator the folder uses ("\\" when it shows none).
std::string JoinFolder(const char* folder, const std::string& file) {
  // "a/b" with "c.xsi" gives "a/b/c.xsi", and "meshes" with "c.xsi" gives "meshes\c.xsi". A folder
  // that holds both separators is joined with a backslash. A null or empty folder gives the file
  // alone, with no separator in front.
  std::string path = folder ? folder : "";
  if (!path.empty() && path.back() != '\\' && path.back() != '/')
    path += path.find('\\') == std::string::npos && path.find('/') != std::string::npos ? '/' : '\\';
  return path + file;
}

// A path made of its parts: the folder gets a trailing separator and the extension a leading dot when
// they lack one.
std::string MakeFilePath(const char* drive, const char* folder, const char* name, const char* extension) {
  // Null parts count as empty. The drive goes in front without a separator of its own: "c:",
  // "\lib", "rock" and "xsi" give "c:\lib\rock.xsi".
  std::string path = drive ? drive : "";
  std::string file = name ? name : "";
  if (extension && extension[0]) file += std::string(extension[0] == '.' ? "" : ".") + extension;
  return path + JoinFolder(folder, file);
}

// A scratch file of a unique name made with the prefix in the program folder (created empty, so no other
// process takes the name); removed when it goes out of scope.
class ScratchFile {
 public:
  explicit ScratchFile(const char* prefix) {
    std::string pattern = GetProgramDirectory() + prefix + "XXXXXX";
    // mkstemp writes the chosen name over the six X characters, so it needs the string's own
    // writable buffer.
    const int fd = mkstemp(pattern.data());
    if (fd == -1) {
      if (gConsole)
        gConsole->print(1, "Unable to create a temporary file %s: %s\n", pattern.c_str(),
                        std::strerror(errno));
      return;
    }
    // The descriptor served only to create the file; users open it again by its path.
    close(fd);
    // Set only after success. An empty path_ therefore means that nothing was created, and the
    // destructor has nothing to remove.
    path_ = pattern;
  }
  ~ScratchFile() {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  // With two copies, the first to go would remove the file while the other still names it.
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  bool IsCreated() const { return !path_.empty(); }
  const char* Path() const { return path_.c_str(); }

 private:
  std::string path_;
};

}  // namespace

// The name is copied into displayName_ so that the returned pointer outlives the call; the next
// call overwrites the text it points to.
const char* CMeshTemplate::MeshOwner::GetTemplateName() const {
  displayName_ = owner_.CBaseTemplate::GetTemplateName();
  return displayName_.c_str();
}

CMeshTemplate::CMeshTemplate() {
  // LOD meshes are given the same owner when they are made, in ReadMeshes and LoadLodMesh.
  mesh_.SetTemplate(&meshOwner_);
}

CMeshTemplate::CMeshTemplate(int32_t slotIndex, const char* name, const char* filePath)
    : CBaseTemplate(slotIndex, name, filePath) {
  mesh_.SetTemplate(&meshOwner_);
}

// Loaded data is released first, while the slots and LOD meshes still exist. The slots are then
// cleared through ClearAnimationSlots, so that their sets go back to the animation manager.
CMeshTemplate::~CMeshTemplate() {
  ReleaseData();
  cameras_.clear();
  ClearAnimationSlots();
  for (auto& lod : lodMeshes_) lod.reset();
}

CPropertyList* CMeshTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CMeshTemplate);
}

void CMeshTemplate::SetDefaults() {
  CBaseTemplate::SetDefaults();
  // Added to the bits already in Type, not put in their place.
  Type |= TYPE_MESH;
  ResetMembers();
}

// Puts the properties back to their defaults and empties slots, LOD meshes, mesh path and cameras.
// hasAnimations_ is cleared directly, not through UpdateHasAnimations, so emptying the slots does
// not start a Reload. mesh_ itself is left alone.
void CMeshTemplate::ResetMembers() {
  Is_tile = 1;
  DC_affects_player_only = 0;
  DC_affects_characters_of_class.Set(nullptr);
  Has_geometry = 1;
  Collision_Type = 1;
  DC_material = 0;
  Collision_with_LOS_only = 0;
  Disable_collision_with_static_geometry = 0;
  Player_can_push = 1;
  Freeze_on_init = 1;
  Freeze_rotation = 0;
  Is_Band = 0;
  Bouyancy_type = 0;
  Bouyancy_multiplier = 1.0f;
  Water_normal_scale = 1.0f;
  Mass = 10.0f;
  Mass_offset = Vector(0.0f, 0.0f, 0.0f, 1.0f);
  Override_collision_bbox = 0;
  Collision_bbox_min = Vector(0.0f, 0.0f, 0.0f, 1.0f);
  Collision_bbox_max = Vector(0.0f, 0.0f, 0.0f, 1.0f);
  AngularVelocityDamping = 0.02f;
  LinearVelocityDamping = 0.01f;
  Static_collision_velocity_lose = 0.0f;
  Dynamic_collision_velocity_steal = 0.0f;
  Explosion_wave_multiplier = 1.0f;
  Impulse_multiplier = 1.0f;
  Critical_hit_impulse_multiplier = 2.0f;
  Critical_hit_extra_vertical_impulse = 0.0f;
  Karma_asset_database.Set(nullptr);
  Karma_asset_name.Set(nullptr);
  Asset_mass = 50.0f;
  Asset_angular_velocity_damping = 0.02f;
  Asset_linear_velocity_damping = 0.01f;
  Asset_impulse_multiplier = 1.0f;
  Use_asset_immediatelly = 0;
  Acceleration = 3.0f;
  VelocityLinear = 5.0f;
  VelocityRotation = 5.0f;
  AliveTime = 0.7f;
  Min_hit_impulse = 0.0f;
  Enable_hit_callback = 0;
  Body_mass_clamp = 0.0f;
  Body_inertia_clamp = 0.0f;
  Walkable = 0;
  Bridge_restriction = 0;
  Is_Ladder = 0;
  Is_Wall = 0;
  Corner_DistanceXmin = Corner_DistanceXmax = Corner_DistanceZmin = Corner_DistanceZmax = 5.0f;
  Near_Distance = 1.5f;
  Disable_Camera_Collision = Override_Rough_Camera_Collision = BoundingBox_Camera_Collision = 0;
  Lightmap_resolution_x = Lightmap_resolution_y = 0;
  Cast_lightmap_shadow = 1;
  Lightmap_shadow_alpha_usage = 0;
  Lightmap_shadow_alpha_multiplicator = 1.0f;
  Lightmap_shadow_alpha_offset = 0.0f;
  Receive_lightmap_shadow = 1;
  Dynamic_shadow = 0;
  Shadow_plane_displacement = 0.0f;
  Shadow_gradient_factor = 1.0f;
  Receive_dynamic_shadow = 1;
  Dynamic_ambient_multiplicator = Dynamic_light_multiplicator = 1.0f;
  Ignore_uv_mapping = 0;
  Optimizable_hierarchy = 1;
  Random_destruction_shader = 0;
  ImportedFromFile.Set(nullptr);
  Scale = 1.0f;
  PivotPosition = Vector(0.0f, 0.0f, 0.0f, 1.0f);
  Distance_blend_start = Distance_blend_end = 0.0f;
  Use_Z_fill_for_blending = 1;
  Allow_hit_marks = 1;
  Collision_geometry_may_be_animated = 1;

  ClearAnimationSlots();
  for (auto& lod : lodMeshes_) lod.reset();
  // One distance per LOD level, from level 1 to level 4. They stand here even while a level has no
  // mesh, in which case GetLodDistance reports 0.
  lodDistances_ = {50.0f, 150.0f, 250.0f, 350.0f};
  meshPath_.clear();
  hasAnimations_ = false;
  cameras_.clear();
}

// ---- animation slots --------------------------------------------------------------------------------

void CMeshTemplate::ClearAnimationSlots() {
  for (int i = 0; i < kMaxAnimationSlots; ++i) {
    CAnimationSlot* slot = slots_[static_cast<size_t>(i)].get();
    // Only slots of kind 0 give a set back; reference slots are just destroyed. Without a manager
    // there is nobody to give it to, and the slot goes as it is.
    if (slot && slot->kind == 0 && slot->GetAnimationSetRef() && gAnimationManager) {
      gAnimationManager->ReleaseAnimation(slot->GetAnimationSetRef());
      // GetAnimationSetRef returns a reference, so this clears the slot's own pointer before the
      // slot is destroyed.
      slot->GetAnimationSetRef() = nullptr;
    }
    slots_[static_cast<size_t>(i)].reset();
    // keyBlocks_ runs parallel to slots_, with the same index for the same slot, so both entries
    // go together. hasAnimations_ is left to the caller.
    keyBlocks_[static_cast<size_t>(i)].reset();
  }
}

CAnimationSlot* CMeshTemplate::GetAnimationSlot(int32_t index) const {
  // Null stands for both a bad index and an empty slot. The template keeps ownership, so the
  // pointer is good only until the slot is removed or replaced.
  if (index < 0 || index >= kMaxAnimationSlots) return nullptr;
  return slots_[static_cast<size_t>(index)].get();
}

CSoundMaterialBlockList* CMeshTemplate::GetKeyBlockList(int32_t index) const {
  if (index < 0 || index >= kMaxAnimationSlots) return nullptr;
  return keyBlocks_[static_cast<size_t>(index)].get();
}

const char* CMeshTemplate::GetAnimationSlotName(int32_t index) const {
  const CAnimationSlot* slot = GetAnimationSlot(index);
  return slot ? slot->Name.c_str() : nullptr;
}

// Compares without regard to case. If two slots share a name, the lower index wins. A null or
// unknown name gives -1, which GetAnimationSlot turns into a null pointer, and FindAnimationSlot
// relies on that.
int32_t CMeshTemplate::FindAnimationSlotIndex(const char* name) const {
  if (!name) return -1;
  for (int32_t i = 0; i < kMaxAnimationSlots; ++i) {
    const CAnimationSlot* slot = slots_[static_cast<size_t>(i)].get();
    if (slot && strcasecmp(slot->Name.c_str(), name) == 0) return i;
  }
  return -1;
}

CAnimationSlot* CMeshTemplate::FindAnimationSlot(const char* name) {
  return GetAnimationSlot(FindAnimationSlotIndex(name));
}

// Takes ownership of the slot, which must not be null. With a bad index nothing is stored and the
// passed slot is destroyed on return.
bool CMeshTemplate::SetAnimationSlot(int32_t index, std::unique_ptr<CAnimationSlot> slot) {
  if (index < 0 || index >= kMaxAnimationSlots) return false;
  // The old slot goes through RemoveAnimationSlot and is not simply overwritten, so its set is
  // released and the other slots are told that it is going.
  if (slots_[static_cast<size_t>(index)]) RemoveAnimationSlot(index);
  slot->slotIndex = index;
  slots_[static_cast<size_t>(index)] = std::move(slot);
  keyBlocks_[static_cast<size_t>(index)] = std::make_unique<CSoundMaterialBlockList>();
  UpdateHasAnimations();
  return true;
}

void CMeshTemplate::ComputeSlotBoundingBoxes(bool force) {
  // One pose, sized to the nodes of the present mesh, serves as working space for every slot.
  CMeshPose pose(mesh_.GetNodeCount(), mesh_.upperBodyNode, mesh_.lowerBodyNode, 0);
  for (auto& slot : slots_) {
    if (!slot || slot->kind != 0) continue;
    CAnimationSet* set = slot->GetAnimationSetRef();
    if (!set) continue;
    // Valid boxes, such as those read from the template text, spare the costly walk through the
    // animation; the set is still bound to the mesh nodes. A changed mesh passes force, since its
    // old boxes no longer fit.
    if (!force && slot->boxA.IsValid() && slot->boxB.IsValid()) {
      set->BindToMeshNodes(mesh_);
      continue;
    }
    // Boxes of an earlier mesh say nothing about this one: they are grown afresh.
    slot->boxA.Reset();
    slot->boxB.Reset();
    set->ComputeAnimatedBounds(mesh_, slot->boxA, slot->boxB, pose);
  }
}

bool CMeshTemplate::RemoveAnimationSlot(int32_t index) {
  CAnimationSlot* slot = GetAnimationSlot(index);
  if (!slot) return false;
  if (slot->kind == 0 && slot->GetAnimationSetRef()) {
    if (gAnimationManager) gAnimationManager->ReleaseAnimation(slot->GetAnimationSetRef());
    slot->GetAnimationSetRef() = nullptr;
  }
  // The others are told while the slot is still alive, because they are handed its address. The
  // slot itself is still in the array and gets the call too.
  for (auto& other : slots_) {
    if (other) other->OnSlotRemoved(slot);
  }
  slots_[static_cast<size_t>(index)].reset();
  keyBlocks_[static_cast<size_t>(index)].reset();
  UpdateHasAnimations();
  return true;
}

void CMeshTemplate::UpdateHasAnimations() {
  // Only a change between "no slots" and "some slots" matters: on a loaded template the first slot
  // added or the last one removed causes a Reload, while a second slot does not.
  const bool had = hasAnimations_;
  hasAnimations_ =
      std::any_of(slots_.begin(), slots_.end(), [](const auto& slot) { return slot != nullptr; });
  if (had != hasAnimations_ && IsLoaded()) Reload(true);
}

void CMeshTemplate::LoadAnimation(int32_t slotIndex, const char* fileName) {
  // Binds a set to a slot that must already exist. The call is quiet, so hasAnimations_ is not
  // brought up to date and no Reload follows; failure is not reported back.
  LoadAnimation(fileName, slotIndex, false, true, nullptr);
}

int32_t CMeshTemplate::LoadAnimation(const char* path, int32_t index, bool forceReload, bool quiet,
                                     const char* name) {
  if (!path || !gAnimationManager) return -1;
  // -1 asks for the first free slot; any other index has to lie inside the array.
  if (index != -1 && (index < 0 || index >= kMaxAnimationSlots)) return -1;
  CAnimationSet* set = nullptr;
  // From here on the set is held, and each way out that does not put it into a slot has to release
  // it.
  if (!gAnimationManager->AcquireAnimation(path, set, forceReload) || !set) return -1;
  if (index == -1) {
    // One past the last index marks "no free slot" until the search finds one.
    index = kMaxAnimationSlots;
    for (int32_t i = 0; i < kMaxAnimationSlots; ++i) {
      if (!slots_[static_cast<size_t>(i)]) {
        index = i;
        break;
      }
    }
    if (index == kMaxAnimationSlots) {
      gAnimationManager->ReleaseAnimation(set);
      return -1;
    }
    auto slot = std::make_unique<CAnimationSlot>(index);
    // Without a given name the file lends its own: "anims/walk.anm" becomes "walk".
    slot->Name = name ? name : BaseNameOf(path);
    slot->Start = 0.0f;
    // Start and End are percentages of the whole animation, so a new slot plays all of it;
    // GetAnimationKeyTime turns them into fractions.
    slot->End = 100.0f;
    slot->Time = set->ComputeDuration();
    slot->Looped = 0;
    slot->Randomizer = 0.0f;
    slot->Velocity = 0.0f;
    slot->GetAnimationSetRef() = set;
    slots_[static_cast<size_t>(index)] = std::move(slot);
    keyBlocks_[static_cast<size_t>(index)] = std::make_unique<CSoundMaterialBlockList>();
    keyBlocks_[static_cast<size_t>(index)]->AddBlock(kDefaultBlock);
  } else {
    CAnimationSlot* slot = slots_[static_cast<size_t>(index)].get();
    if (!slot) {
      gAnimationManager->ReleaseAnimation(set);
      return -1;
    }
    // A reference into the slot, so the assignment below rebinds the slot itself. Its name, range
    // and Time stay as they were; only the set changes.
    CAnimationSet*& bound = slot->GetAnimationSetRef();
    if (bound && bound != set) gAnimationManager->ReleaseAnimation(bound);
    bound = set;
    if (!keyBlocks_[static_cast<size_t>(index)])
      keyBlocks_[static_cast<size_t>(index)] = std::make_unique<CSoundMaterialBlockList>();
  }
  if (!quiet) UpdateHasAnimations();
  return index;
}

// Gives the moment at which a named key falls within the played range, in the units of the slot's
// Time. An unknown slot or key also gives 0, so 0 does not prove that the key exists.
float CMeshTemplate::GetAnimationKeyTime(int32_t slotIndex, const char* keyName) const {
  const CAnimationSlot* asked = GetAnimationSlot(slotIndex);
  if (!asked || !keyName) return 0.0f;
  float start = asked->Start * 0.01f;
  float end = asked->End * 0.01f;
  int32_t keyed = slotIndex;
  // A reference slot has no keys of its own here: key list and range are taken from its legs slot,
  // while the length stays that of the slot asked for.
  if (asked->IsReference()) {
    keyed = asked->GetLegsSlotIndex();
    if (keyed == -1) return 0.0f;
    asked->GetLegsRange(start, end);
  }
  const CSoundMaterialBlockList* list = GetKeyBlockList(keyed);
  if (!list || list->GetBlockCount() == 0) return 0.0f;
  // Only the first block is searched, whatever its name.
  const CSoundKey* key = list->GetBlock(0)->FindKey(keyName);
  if (!key) return 0.0f;
  // An empty range would divide by zero: the key then counts as at the very end or at the very
  // start.
  if (end == start) return key->time >= end ? asked->Time : 0.0f;
  // With Start 20, End 60, Time 2 and a key at 0.4, this is (0.4 - 0.2) / 0.4 = 0.5, so the result
  // is 1. Keys outside the range are held to its nearer end.
  const float c = std::clamp((key->time - start) / (end - start), 0.0f, 1.0f);
  return asked->Time * c;
}

// ---- meshes -----------------------------------------------------------------------------------------

void CMeshTemplate::RebuildMeshMatrix() {
  // Translate by the pivot, then scale uniformly (row vectors: translation in row 3).
  meshMatrix_ = Matrix::Identity();
  meshMatrix_.m[3][0] = PivotPosition.x;
  meshMatrix_.m[3][1] = PivotPosition.y;
  meshMatrix_.m[3][2] = PivotPosition.z;
  // Row 3 is scaled too, so the pivot counts in unscaled units: with pivot x 2 and Scale 3, a
  // point at x 1 lands at (1 + 2) * 3 = 9. Column 3 is left out to keep w as it is.
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 3; ++column) meshMatrix_.m[row][column] *= Scale;
  }
}

bool CMeshTemplate::HasLodMesh(int32_t level) const {
  return GetLodMesh(level) != nullptr;
}

CMeshData* CMeshTemplate::GetLodMesh(int32_t level) const {
  // Levels count from 1, so level 0, the main mesh, gives null here. DeleteLodMesh and LoadLodMesh
  // take an index counted from 0 instead.
  if (level < 1 || level > kMaxLodMeshes) return nullptr;
  return lodMeshes_[static_cast<size_t>(level - 1)].get();
}

void CMeshTemplate::SetLodDistance(int32_t level, float distance) {
  // Ignored for a level without a mesh, so the mesh has to be there before its distance is set.
  if (HasLodMesh(level)) lodDistances_[static_cast<size_t>(level - 1)] = distance;
}

float CMeshTemplate::GetLodDistance(int32_t level) const {
  return HasLodMesh(level) ? lodDistances_[static_cast<size_t>(level - 1)] : 0.0f;
}

bool CMeshTemplate::IsDynamicCollision() const {
  return Collision_Type == 0 || Collision_Type == 8 || Collision_Type == 9;
}

const CMeshTemplate::AssociatedCamera* CMeshTemplate::FindAssociatedCamera(const char* name) const {
  if (!name) return nullptr;
  // The result points into cameras_ and is void as soon as that vector grows or is cleared. Of two
  // cameras with the same name the earlier one is found.
  for (const AssociatedCamera& camera : cameras_) {
    if (strcasecmp(camera.name, name) == 0) return &camera;
  }
  return nullptr;
}

const CMeshTemplate::AssociatedCamera* CMeshTemplate::FindAssociatedCameraById(int32_t id) const {
  for (const AssociatedCamera& camera : cameras_) {
    if (camera.id == id) return &camera;
  }
  return nullptr;
}

std::string CMeshTemplate::RebaseMeshPath(const std::string& path) const {
  // Such a path names a model inside a scene file, as SetMeshFromModel builds it
  // ("barn.xsi.MSH-door"), and is kept whole.
  if (path.find(".xsi.") != std::string::npos || path.find(".xs.") != std::string::npos) return path;
  // Other meshes are looked for beside the template, whatever folder the text gives: for a
  // template in "lib/", "old/door.mesh" becomes "lib/door.mesh".
  return FolderOf(filePath_) + FileNameOf(path);
}

// ---- reading ----------------------------------------------------------------------------------------

void CMeshTemplate::LogBadInput(const CInputFile& file, const char* what) const {
  // The line is counted from the start of the file up to the reader's position.
  auto& in = const_cast<CInputFile&>(file);
  const int32_t position = in.Tell();
  int line = 1;
  if (in.Seek(0, 0)) {
    char c = 0;
    for (int32_t i = 0; i < position && in.Read(&c, 1); ++i) {
      if (c == '\n') ++line;
    }
    // Puts the reader back where it was, so the caller can log a problem and go on reading.
    in.Seek(position, 0);
  }
  if (gConsole) gConsole->print(2, "Template file %s, line %d: %s", filePath_, line, what);
}

void CMeshTemplate::ReadData() {
  if (IsLoaded()) return;
  ClearAnimationSlots();
  hasAnimations_ = false;
  if (gFileSystem) gFileSystem->CollectFile(filePath_, true, nullptr, nullptr);
  CInputFile file(filePath_, 0);
  if (!file.IsOpen()) return;
  // Cleared first, so that a text which does not state its version is taken for an old one.
  Format_version = 0;
  if (!GetPropertyList()->Read(this, file)) LogBadInput(file, "the variables block ends early");
  // Texts below version 2 number their types differently; 3, 4 and 6 are translated and other
  // values stay. WriteData stamps version 6, so a saved template does not pass through here again.
  if (Format_version < 2) {
    if (Type == 3)
      Type = 8;
    else if (Type == 4)
      Type = 24;
    else if (Type == 6)
      Type = 72;
  }
  std::string token;
  // One word of look-ahead drives the rest: each optional block is entered only if its keyword is
  // at hand, and the word after the block is then fetched for the next test.
  file.ReadWord(token);
  if (token == "begin-grouping-template") {
    LoadGroupTemplate(file);
    file.ReadWord(token);
  }
  if (token == "animations") {
    ReadAnimations(file);
    file.ReadWord(token);
  }
  // Needs Scale and PivotPosition from the property block, and is ready before ReadMeshes loads
  // anything.
  RebuildMeshMatrix();
  if (token == "meshes") {
    if (!ReadMeshes(file)) LogBadInput(file, "the meshes block ends early");
    // Runs after the meshes, whose nodes the sets are bound to; boxes that came with the text are
    // kept if valid.
    ComputeSlotBoundingBoxes(false);
    token.clear();
    file.ReadWord(token);
    while (token == "material-params" || token == "material-params-lod") ReadMaterialParams(file, token);
    if (token == "num-of-associated-cameras") ReadCameras(file);
    // Set only for a text with a "meshes" block, even one that is cut short. Without the block the
    // template stays unloaded and PrepareObjectCreation gives up on it.
    SetLoaded(true);
    UpdateProperties();
  }
  // Runs after SetLoaded, so if the slots just read turn hasAnimations_ on here, the template is
  // reloaded with animations in mind.
  UpdateHasAnimations();
  UpdateFileTimeStamp();
  file.Close();
}

void CMeshTemplate::ReadAnimations(CInputFile& file) {
  std::string token;
  while (file.ReadWord(token)) {
    if (token == "end-animations") {
      // Reference slots name their body and legs slots; every slot is known now.
      for (auto& slot : slots_) {
        if (slot && slot->IsReference()) static_cast<CAnimationSlotRef*>(slot.get())->ResolveSlotNames(this);
      }
      return;
    }
    // Unknown words are passed over until the next slot or the end of the block.
    if (token != "slot" && token != "vslot") continue;
    int32_t index = -1;
    if (file.Scanf("%d", &index) != 1) {
      LogBadInput(file, "a slot without its index");
      continue;
    }
    ReadAnimationSlot(file, index, token == "vslot");
  }
  LogBadInput(file, "the animations block ends early");
  // The slots read before the cut are kept, so their references are resolved as on the normal way
  // out.
  for (auto& slot : slots_) {
    if (slot && slot->IsReference()) static_cast<CAnimationSlotRef*>(slot.get())->ResolveSlotNames(this);
  }
}

void CMeshTemplate::ReadAnimationSlot(CInputFile& file, int32_t index, bool reference) {
  // A slot with a bad index is still read to its "end-slot" and then thrown away, so that its
  // words are not taken for those of the block around it.
  const bool valid = index >= 0 && index < kMaxAnimationSlots;
  if (!valid) LogBadInput(file, "an animation slot index outside 0..599 (the slot is skipped)");
  std::unique_ptr<CAnimationSlot> slot;
  if (reference)
    slot = std::make_unique<CAnimationSlotRef>(valid ? index : 0);
  else
    slot = std::make_unique<CAnimationSlot>(valid ? index : 0);
  auto blocks = std::make_unique<CSoundMaterialBlockList>();
  // The slot is stored while it is read, so that "File" finds it; a cut slot is taken out again.
  if (valid) {
    // If an index appears twice, the later slot wins; removing the earlier one first releases its
    // set.
    if (slots_[static_cast<size_t>(index)]) RemoveAnimationSlot(index);
    slots_[static_cast<size_t>(index)] = std::move(slot);
  }
  // When the index is valid the slot has been moved into slots_ and the local pointer is empty, so
  // the rest works through this one.
  CAnimationSlot* current = valid ? slots_[static_cast<size_t>(index)].get() : slot.get();
  std::string token;
  bool complete = false;
  while (file.ReadWord(token)) {
    if (token == "end-slot") {
      complete = true;
      break;
    }
    if (token == "Sounds") {
      blocks->Read(file);
    } else if (token == "bbox02" || token == "relativeBBox") {
      CBoundingBox& box = token == "bbox02" ? current->boxA : current->boxB;
      box = CBoundingBox();
      float v[6];
      if (!ReadBoxValues(file, v)) {
        LogBadInput(file, "a slot box without its six values");
        continue;
      }
      box.min = Vector(v[0], v[1], v[2], 1.0f);
      box.max = Vector(v[3], v[4], v[5], 1.0f);
    } else {
      current->ReadProperty(this, valid ? index : -1, file, token.c_str());
    }
  }
  if (!valid) return;
  if (!complete) {
    LogBadInput(file, "an animation slot ends early (the slot is not stored)");
    // The removal also releases a set that the slot may have taken on while it was being read.
    RemoveAnimationSlot(index);
    return;
  }
  bool hasDefault = false;
  for (const auto& block : blocks->blocks) hasDefault |= block->name == kDefaultBlock;
  if (!hasDefault) blocks->AddBlock(kDefaultBlock);
  // Replaces the list LoadAnimation may have put there while the slot's properties were read.
  keyBlocks_[static_cast<size_t>(index)] = std::move(blocks);
}

// True only if "meshes-end" was reached. Slots completed before a cut stay loaded; the cut one is
// not stored.
bool CMeshTemplate::ReadMeshes(CInputFile& file) {
  std::string token;
  while (file.ReadWord(token)) {
    if (token == "meshes-end") return true;
    if (token != "slot") continue;
    int32_t number = -1;
    if (file.Scanf("%d", &number) != 1) {
      LogBadInput(file, "a mesh slot without its number");
      continue;
    }
    std::string path;
    float distance = 0.0f;
    bool complete = false;
    while (file.ReadWord(token)) {
      if (token == "end-slot") {
        complete = true;
        break;
      }
      if (token == "file") {
        file.ReadWord(path);
      } else if (token == "dist") {
        if (file.Scanf("%f", &distance) != 1) distance = 0.0f;
      }
    }
    if (!complete) return false;
    // Checked only after the slot has been read to its end, so the next word belongs to the next
    // slot.
    if (number < 0 || number > kMaxMeshSlot) {
      LogBadInput(file, "a mesh slot outside 0..4 (the slot is skipped)");
      continue;
    }
    if (path.empty()) {
      LogBadInput(file, "a mesh slot without a file (the slot is skipped)");
      continue;
    }
    path = RebaseMeshPath(path);
    if (number == 0) {
      // The path is kept even if Has_geometry is off and nothing is loaded, since saving and
      // renaming need it.
      meshPath_ = path;
      if (Has_geometry) mesh_.Load(meshPath_.c_str());
    } else {
      auto lod = std::make_unique<CMeshData>();
      lod->SetTemplate(&meshOwner_);
      lod->Load(path.c_str());
      // Slot 3 is stored at index 2, and its distance goes to the same index.
      lodMeshes_[static_cast<size_t>(number - 1)] = std::move(lod);
      lodDistances_[static_cast<size_t>(number - 1)] = distance;
    }
  }
  return false;
}

void CMeshTemplate::ReadMaterialParams(CInputFile& file, std::string& token, bool logSurplus) {
  // The block walks the materials of the main mesh, or of the LOD mesh it names, in list order.
  CMeshData* mesh = &mesh_;
  if (token == "material-params-lod") {
    int32_t lod = -1;
    // This index counts from 0 while the "meshes" block counts its LOD slots from 1:
    // "material-params-lod 2" belongs to "slot 3".
    if (file.Scanf("%d", &lod) != 1 || lod < 0 || lod >= kMaxLodMeshes) {
      LogBadInput(file, "a material-params-lod index outside 0..3 (its block is skipped)");
      mesh = nullptr;
    } else {
      // Null if that LOD mesh was not loaded; the block is then read through and dropped without a
      // message.
      mesh = lodMeshes_[static_cast<size_t>(lod)].get();
    }
  }
  CMeshMaterial* current = nullptr;
  int32_t next = 0;
  bool surplus = false;
  bool complete = false;
  std::string skipped;
  while (file.ReadWord(token)) {
    if (token == "end-material-params") {
      complete = true;
      break;
    }
    if (token == "material") {
      current =
          mesh && next < mesh->GetMaterialCount() ? &mesh->materials[static_cast<size_t>(next)] : nullptr;
      ++next;
      CMaterialBlock block;
      // Read starts from the material's present values instead of those of a blank block.
      if (current) block = BlockOf(*current);
      // Also read when there is no material to take it, to move past its lines.
      block.Read(file);
      if (current) {
        TakeBlock(*current, block);
      } else if (mesh && !surplus && logSurplus) {
        // One message per block, however many materials are left over.
        surplus = true;
        LogBadInput(file,
                    "a material-params block names more materials than the mesh has (the rest is skipped)");
      }
    } else if (token == "shader-variables" || token == "advanced-shader-variables") {
      const bool advanced = token == "advanced-shader-variables";
      bool read = true;
      if (!current) {
        read = ReadVariableLines(file, skipped);
      } else if (advanced) {
        read = ReadVariables(file, current->advancedPackage.get(), current->unboundAdvancedVariables);
      } else {
        read = ReadVariables(file, current->package.get(), current->unboundVariables);
      }
      if (!read) break;
    }
  }
  if (!complete) LogBadInput(file, "a material-params block ends early");
  // Emptied first, so that at the end of the file the old keyword cannot be matched again; the
  // callers loop for as long as the token names a material block.
  token.clear();
  file.ReadWord(token);
}

void CMeshTemplate::ReadCameras(CInputFile& file) {
  int32_t count = 0;
  if (file.Scanf("%d", &count) != 1 || count < 0 || count > kMaxCameraCount) {
    LogBadInput(file, "an impossible camera count");
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    std::string keyword;
    // The word in front of each camera, "associated_camera" when written by WriteData, is consumed
    // without being checked.
    if (!file.ReadWord(keyword)) {
      LogBadInput(file, "the camera lines end early");
      return;
    }
    AssociatedCamera camera;
    char name[kCameraNameSize] = {};
    // "%59s" leaves room for the terminator in a 60-byte name. The return value counts the fields
    // read: 9 is a full line, and from 1 to 8 the camera is stored with what was read and the loop
    // ends.
    const int read = file.Scanf("%59s %f %f %f %f %f %f %f %d", name, &camera.position.x, &camera.position.y,
                                &camera.position.z, &camera.target.x, &camera.target.y, &camera.target.z,
                                &camera.framingSize, &camera.id);
    if (read < 1) {
      LogBadInput(file, "a camera line without its name");
      return;
    }
    std::memcpy(camera.name, name, sizeof name);
    cameras_.push_back(camera);
    if (read < 9) {
      LogBadInput(file, "a camera line ends early");
      return;
    }
  }
}

// ---- writing ----------------------------------------------------------------------------------------

void CMeshTemplate::WriteData() {
  if (!gFileSystem) return;
  // The old file goes to the "backup" mount under the same name before it is overwritten.
  if (gFileSystem->FileExists(filePath_, nullptr, nullptr)) {
    gFileSystem->CopyFile(filePath_, nullptr, nullptr, filePath_, nullptr, "backup", false, false);
  }
  COutputFile file(filePath_, 0);
  if (!file.IsOpen()) {
    char text[512];
    std::snprintf(text, sizeof text, "Unable to save template: %s", filePath_);
    platform::ShowMessageBox(text, "This is realy no good, man", platform::MB_OK);
    if (gConsole) gConsole->print(1, "Unable to save template: %s\n", filePath_);
    return;
  }
  // Set before the properties go out, since ReadData looks at the version right after reading
  // them.
  Format_version = 6;
  file.Printf("template\n");
  GetPropertyList()->Write(this, file);
  file.Printf("  %s\n", CPropertyList::kEndWord);
  SaveGroupTemplate(file);
  WriteAnimations(file);
  WriteMeshes(file);
  WriteMaterialParams(file);
  // The text mesh and its cache; a kind read from a scene file, or a mesh never loaded, is not rewritten.
  if (mesh_.kind != CMeshData::KIND_NONE && mesh_.kind != CMeshData::KIND_HIERARCHICAL &&
      mesh_.kind != CMeshData::KIND_XSI && mesh_.kind != CMeshData::KIND_XSI_SUBSCENE) {
    // Comes after WriteMeshes, which makes up a mesh path if there was none.
    mesh_.Save(meshPath_.c_str());
  }
  file.Printf("\n");
  // ReadCameras reads exactly as many cameras as the count says, so cameras that will be left out
  // must not be counted.
  int32_t writable = 0;
  for (const AssociatedCamera& camera : cameras_) {
    if (IsWritableCameraName(camera.name)) {
      ++writable;
    } else if (gConsole) {
      gConsole->print(2, "Template %s: a camera whose name is empty or holds blanks is not written", Name);
    }
  }
  if (writable > 0) {
    file.Printf("%s %d\n", "num-of-associated-cameras", writable);
    for (const AssociatedCamera& camera : cameras_) {
      if (!IsWritableCameraName(camera.name)) continue;
      file.Printf("  associated_camera %s %.16g %.16g %.16g %.16g %.16g %.16g %.16g %d\n", camera.name,
                  static_cast<double>(camera.position.x), static_cast<double>(camera.position.y),
                  static_cast<double>(camera.position.z), static_cast<double>(camera.target.x),
                  static_cast<double>(camera.target.y), static_cast<double>(camera.target.z),
                  static_cast<double>(camera.framingSize), camera.id);
    }
  }
  UpdateFileTimeStamp();
  file.Close();
}

void CMeshTemplate::WriteAnimations(COutputFile& file) const {
  file.Printf("animations\n");
  for (int32_t i = 0; i < kMaxAnimationSlots; ++i) {
    const CAnimationSlot* slot = slots_[static_cast<size_t>(i)].get();
    if (!slot) continue;
    // The index is written because empty slots are skipped: slots 0 and 7 come back as 0 and 7,
    // not as 0 and 1.
    file.Printf("  %s\t%d\n", slot->IsReference() ? "vslot" : "slot", i);
    slot->WriteProperties(file);
    file.Printf("    %s\n", "Sounds");
    if (const CSoundMaterialBlockList* blocks = keyBlocks_[static_cast<size_t>(i)].get()) {
      blocks->Write(file);
    } else {
      // A slot without a list still needs the end mark, because the reader hands everything after
      // "Sounds" to the list's Read.
      file.Printf("*end\n");
    }
    const CBoundingBox& a = slot->boxA;
    const CBoundingBox& b = slot->boxB;
    file.Printf("    bbox02 %.8f %.8f %.8f %.8f %.8f %.8f\n", static_cast<double>(a.min.x),
                static_cast<double>(a.min.y), static_cast<double>(a.min.z), static_cast<double>(a.max.x),
                static_cast<double>(a.max.y), static_cast<double>(a.max.z));
    file.Printf("    relativeBBox %.8f %.8f %.8f %.8f %.8f %.8f\n", static_cast<double>(b.min.x),
                static_cast<double>(b.min.y), static_cast<double>(b.min.z), static_cast<double>(b.max.x),
                static_cast<double>(b.max.y), static_cast<double>(b.max.z));
    file.Printf("  %s\n", "end-slot");
  }
  file.Printf("end-animations\n");
}

void CMeshTemplate::WriteMeshes(COutputFile& file) {
  if (meshPath_.empty()) {
    std::string path = filePath_;
    const size_t dot = path.find_last_of('.');
    // The dot is cut only if no separator follows it, so "lib.v2/door" becomes "lib.v2/door.mesh"
    // and the folder is not cut.
    if (dot != std::string::npos && path.find_first_of("/\\", dot) == std::string::npos) path.resize(dot);
    meshPath_ = path + (mesh_.kind == CMeshData::KIND_XSI ? ".xsi" : ".mesh");
  }
  const bool scenePath = mesh_.kind == CMeshData::KIND_XSI_SUBSCENE;
  file.Printf("\nmeshes\n");
  file.Printf("  slot 0\n");
  // The bare name is enough because RebaseMeshPath adds the template's folder on reading; a scene
  // model keeps its whole path.
  file.Printf("    file %s\n", scenePath ? meshPath_.c_str() : FileNameOf(meshPath_).c_str());
  file.Printf("    dist 0\n");
  file.Printf("  end-slot\n");
  const std::string base = BaseNameOf(meshPath_);
  const std::string extension = ExtensionOf(meshPath_);
  for (int32_t level = 1; level <= kMaxLodMeshes; ++level) {
    const CMeshData* lod = GetLodMesh(level);
    if (!lod) continue;
    char name[300];
    // LOD files are named after the main mesh with a number counted from 0: level 1 of "door.mesh"
    // is "door.0.mesh".
    std::snprintf(name, sizeof name, "%s.%d%s", base.c_str(), level - 1, extension.c_str());
    file.Printf("  slot %d\n", level);
    file.Printf("    file %s\n", name);
    // Written as a whole number with the fraction cut off: 62.7 goes out as 62.
    file.Printf("    dist %d\n", static_cast<int>(lodDistances_[static_cast<size_t>(level - 1)]));
    file.Printf("  end-slot\n");
    if (mesh_.kind != CMeshData::KIND_XSI && !scenePath && lod->kind != CMeshData::KIND_NONE) {
      lod->Save((FolderOf(meshPath_) + name).c_str());
    }
  }
  file.Printf("meshes-end\n");
}

void CMeshTemplate::WriteMaterialParams(COutputFile& file) const {
  // Materials are written in list order without a name or index, and ReadMaterialParams matches
  // them by position alone.
  auto writeMaterials = [&file](const CMeshData& mesh) {
    for (const CMeshMaterial& material : mesh.materials) {
      file.Printf("  %s\n", "material");
      BlockOf(material).Write(file);
      file.Printf("  %s\n", "end-material");
      file.Printf("  shader-variables\n");
      WriteVariables(file, material.package.get(), material.unboundVariables);
      file.Printf("  %s\n", CPropertyList::kEndWord);
      // The second block appears only if the material has an advanced effect, bound or merely
      // named.
      if (material.advancedEffect || !material.advancedShaderName.empty()) {
        file.Printf("  advanced-shader-variables\n");
        WriteVariables(file, material.advancedPackage.get(), material.unboundAdvancedVariables);
        file.Printf("  %s\n", CPropertyList::kEndWord);
      }
    }
    file.Printf("%s\n", "end-material-params");
  };
  file.Printf("\n%s\n", "material-params");
  writeMaterials(mesh_);
  for (int32_t i = 0; i < kMaxLodMeshes; ++i) {
    const CMeshData* lod = lodMeshes_[static_cast<size_t>(i)].get();
    if (!lod) continue;
    file.Printf("\n%s %d\n", "material-params-lod", i);
    writeMaterials(*lod);
  }
}

bool CMeshTemplate::PostWrite() {
  if (gFileSystem) gFileSystem->CollectFile(filePath_, true, nullptr, nullptr);
  return true;
}

// ---- objects ----------------------------------------------------------------------------------------

bool CMeshTemplate::RenameFile(const char* newPath) {
  // The data has to be in memory before the rename: the mesh path is needed below, and WriteData
  // writes out what the template holds.
  if (!IsLoaded()) ReadData();
  if (!CBaseTemplate::RenameFile(newPath)) return false;
  if (meshPath_.empty() || !gFileSystem) return true;
  // The cache path is derived from the mesh path, so the cache has to go while the old path is
  // still known.
  gFileSystem->KillFile(CMeshData::CachePath(meshPath_.c_str()).c_str(), nullptr, nullptr, false);
  // With a new path "lib/gate.tpl" and the mesh "lib/door.mesh" this is "lib/gate.mesh".
  const std::string target = FolderOf(newPath) + BaseNameOf(newPath) + ExtensionOf(meshPath_);
  if (target != meshPath_) {
    if (gFileSystem->CopyFile(meshPath_.c_str(), nullptr, nullptr, target.c_str(), nullptr, nullptr, false,
                              false)) {
      // The old mesh is deleted only once the copy exists; after a failed copy, file and path both
      // stay.
      gFileSystem->KillFile(meshPath_.c_str(), nullptr, nullptr, false);
      meshPath_ = target;
    } else if (gConsole) {
      gConsole->print(1, "Template %s: the mesh %s could not be copied to %s; the mesh stays where it is",
                      Name, meshPath_.c_str(), target.c_str());
    }
  }
  WriteData();
  return true;
}

int32_t CMeshTemplate::ImportXsiInto(CMeshData& mesh, const char* path) {
  try {
    return mesh.ImportXsiFile(path);
  } catch (const MeshException& error) {
    // A MeshException ends here as -1, the value the callers test for; other exceptions pass
    // through.
    if (gConsole) gConsole->print(1, "%s\n", error.GetText());
    return -1;
  }
}

void CMeshTemplate::BeginMeshChange() {
  if (gFileSystem && !meshPath_.empty())
    gFileSystem->KillFile(CMeshData::CachePath(meshPath_.c_str()).c_str(), nullptr, nullptr, false);
  ReleaseData();
  // Rendering stays off until EndMeshChange. A caller that gives up in between has to switch it on
  // again itself, as CopyFiles and SetMeshFromModel do.
  if (gObjectManager) gObjectManager->SetRenderEnableFlag(false);
  RebuildMeshMatrix();
}

void CMeshTemplate::EndMeshChange(bool slotBoxes) {
  // Lets PrepareObjectCreation accept a template that got its mesh by import and not from a file.
  initialised_ = true;
  SetLoaded(true);
  Reload(true);
  // Forced, because boxes computed for the former mesh may still look valid.
  if (slotBoxes) ComputeSlotBoundingBoxes(true);
  if (gObjectManager) gObjectManager->SetRenderEnableFlag(true);
}

int32_t CMeshTemplate::CopyFiles(const char* sourcePath, const char* folder, bool keepMaterials) {
  const std::string source = sourcePath ? sourcePath : "";
  ImportedFromFile.Set(source.c_str());
  mesh_.SetTemplate(&meshOwner_);
  BeginMeshChange();

  // The material parameters outlive the import in a scratch file, removed on every way out.
  std::unique_ptr<ScratchFile> saved;
  if (keepMaterials) {
    saved = std::make_unique<ScratchFile>("chksav");
    if (saved->IsCreated()) {
      COutputFile out(saved->Path(), 0);
      if (out.IsOpen()) {
        // Has to happen before the import replaces the materials of mesh_.
        WriteMaterialParams(out);
        out.Close();
      }
    }
  }

  int32_t result = ImportXsiInto(mesh_, source.c_str());
  // The imported materials draw with the plain textured effect, lightmapped when the mesh has the
  // coordinates.
  for (CMeshMaterial& material : mesh_.materials) {
    CRenderEffect* builtIn = gHardwareShaderManager.GetBuiltInEffect(mesh_.hasLightmapUVs ? 1 : 0);
    if (builtIn && builtIn->GetName()) material.shaderName = builtIn->GetName();
    // The effect was fetched only for its name, so it is released at once; BindEffects then works
    // from that name.
    gHardwareShaderManager.ReleaseEffect(builtIn);
    material.BindEffects();
  }
  if (saved && saved->IsCreated()) {
    // Read after the default effects are set, so the saved parameters win wherever old and new
    // materials share a position.
    CInputFile in(saved->Path(), 0);
    if (in.IsOpen()) {
      std::string token;
      in.ReadWord(token);
      // The new mesh may have fewer materials than the old one: the rest are dropped quietly.
      while (token == "material-params" || token == "material-params-lod")
        ReadMaterialParams(in, token, false);
    }
  }
  saved.reset();
  const std::string base = BaseNameOf(source);
  mesh_.name = base;
  if (result == -1) {
    if (gObjectManager) gObjectManager->SetRenderEnableFlag(true);
    return -1;
  }
  // A template without a file path gets a name made from the source's base name. This comes before
  // the copy, whose target is built from GetTemplateName.
  if ((!filePath_[0] || std::strcmp(filePath_, "(null)") == 0) && gTemplateManager)
    gTemplateManager->MakeUniqueTemplateName(this, base.c_str(), nullptr);

  const std::string extension = ExtensionOf(source);
  if (strcasecmp(extension.c_str(), ".xsi") == 0 && gFileSystem) {
    const std::string target = JoinFolder(folder, GetTemplateName() + extension);
    // A cache left by an earlier mesh at the target path would not belong to the new copy.
    gFileSystem->KillFile(CMeshData::CachePath(target.c_str()).c_str(), nullptr, nullptr, false);
    if (gFileSystem->CopyFile(source.c_str(), nullptr, nullptr, target.c_str(), nullptr, nullptr, false,
                              false)) {
      meshPath_ = target;
    } else {
      // The mesh path stays the old one: the copy is not there to be loaded.
      char text[1200];
      std::snprintf(text, sizeof text, "Unable to copy: %s to %s\n", source.c_str(), target.c_str());
      platform::ShowMessageBox(text, "This is realy no good, man", platform::MB_OK);
      // The change is still completed below with the imported mesh, so -1 from here does not mean
      // that the template is unchanged.
      result = -1;
    }
  }
  EndMeshChange(true);
  return result;
}

bool CMeshTemplate::SetMeshFromModel(const CXSIModel& model, const CXSIScene& scene, const char* drive,
                                     const char* folder, const char* name, const char* extension) {
  BeginMeshChange();
  mesh_.SetTemplate(&meshOwner_);
  if (!mesh_.ImportSubscene(model, scene, drive ? drive : "", folder ? folder : "")) {
    if (gObjectManager) gObjectManager->SetRenderEnableFlag(true);
    return false;
  }
  const char* modelName = model.name.c_str();
  if (std::strncmp(modelName, "MSH-", 4) == 0) modelName += 4;
  // The prefix is dropped for the name only: file "barn" with model "MSH-door" gives the name
  // "barn#door" and the path "barn.xsi.MSH-door".
  std::snprintf(Name, sizeof Name, "%s#%s", name ? name : "", modelName);
  meshPath_ = MakeFilePath(drive, folder, name, extension) + "." + model.name;
  ImportedFromFile.Set(name);
  EndMeshChange(true);
  return true;
}

bool CMeshTemplate::SetMeshSourcePath(const char* path, const char* folder) {
  BeginMeshChange();
  const std::string source = path ? path : "";
  if ((!filePath_[0] || std::strcmp(filePath_, "(null)") == 0) && gTemplateManager)
    gTemplateManager->MakeUniqueTemplateName(this, BaseNameOf(source).c_str(), nullptr);
  bool copied = true;
  const std::string extension = ExtensionOf(source);
  if (strcasecmp(extension.c_str(), ".xsi") == 0) {
    const std::string target = JoinFolder(folder, GetTemplateName() + extension);
    // CopyDiskFile reports success with 0.
    if (CopyDiskFile(source.c_str(), target.c_str()) == 0) {
      meshPath_ = target;
    } else {
      // The mesh path stays the old one: the copy is not there to be loaded.
      copied = false;
      if (gConsole) gConsole->print(1, "Unable to copy: %s to %s\n", source.c_str(), target.c_str());
    }
  }
  // No mesh is imported here: the path is noted, ReadMeshes will not load geometry for it, and the
  // slot boxes are left as they are.
  Has_geometry = 0;
  EndMeshChange(false);
  return copied;
}

bool CMeshTemplate::DeleteLodMesh(int32_t index) {
  if (index < 0 || index >= kMaxLodMeshes || !lodMeshes_[static_cast<size_t>(index)]) return false;
  // Loaded data is released before the LOD mesh goes away.
  ReleaseData();
  lodMeshes_[static_cast<size_t>(index)].reset();
  if (IsLoaded()) Reload(true);
  return true;
}

int32_t CMeshTemplate::LoadLodMesh(int32_t index, const char* path) {
  if (index < 0 || index >= kMaxLodMeshes) return -1;
  if (gFileSystem && !meshPath_.empty())
    gFileSystem->KillFile(CMeshData::CachePath(meshPath_.c_str()).c_str(), nullptr, nullptr, false);
  ReleaseData();
  RebuildMeshMatrix();
  // Imported into an object of its own, so a failed import leaves the LOD mesh already at this
  // index in place.
  auto lod = std::make_unique<CMeshData>();
  lod->SetTemplate(&meshOwner_);
  const int32_t result = ImportXsiInto(*lod, path);
  if (result != -1) {
    lodMeshes_[static_cast<size_t>(index)] = std::move(lod);
    Reload(true);
  }
  return result;
}

bool CMeshTemplate::PrepareObjectCreation(const char* uninitialisedText) {
  // A template given its mesh by CopyFiles is initialised too.
  if (!IsInitialised() && !initialised_) RaiseCriticalError(uninitialisedText);
  // Templates are loaded on first use. The reference is taken only after loading has worked, so a
  // false return leaves no reference behind.
  if (!IsLoaded()) ReadData();
  if (!IsLoaded()) return false;
  AddReference();
  return true;
}

CBaseObject* CMeshTemplate::CreateObject() {
  if (!PrepareObjectCreation("Not initialised mesh template used")) return nullptr;
  auto* object = new CMeshObject();
  object->SetTemplate(this);
  return object;
}

uint8_t CMeshTemplate::GetGroundMaterial() const {
  // The first material in list order that has one decides; 255 means none.
  for (const CMeshMaterial& material : mesh_.materials)
    if (material.environmentMaterial != 255) return material.environmentMaterial;
  return 255;
}
