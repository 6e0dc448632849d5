/*
 * Keeps a scene's ambient, fog, glow, terrain and sky settings, gives them defaults and moves them
 * to and from saved data. SaveLoad handles three fixed-layout records and then three shader
 * packages. Each record passes through VisitSaveRecord, which lists the fields once for both the
 * writer and the reader, so the two directions cannot drift apart. UpdateProperties afterwards
 * supplies sky effects where none is bound and tells the scene and renderer hooks to refresh.
 */
#include "core/settings/SceneMainFeel.h"

#include <cstring>

#include "core/log/Console.h"
#include "core/settings/SettingsSceneHooks.h"
#include "core/storage/ChunkSaver.h"
#include "properties/PropertyRegistry.h"

CSceneMainFeel* gSceneFeel = nullptr;
// Can point to a different object than gSceneFeel; when the active one is destroyed it falls back
// to gSceneFeel.
CSceneMainFeel* gActiveSceneFeel = nullptr;

namespace {

CSceneFeelHooks* gSceneFeelHooks = nullptr;

constexpr const char* kEaxDatabaseDefault = "eaxmanager.eal";

// Little-endian fields into a record buffer.
class CRecordWriter {
 public:
  // Does no bounds checking: WriteSaveRecord compares the capacity with the record size before it
  // creates a writer.
  explicit CRecordWriter(uint8_t* out) : at_(out) {}
  void Int(const int32_t& value) { Put(static_cast<uint32_t>(value)); }
  void Float(const float& value) {
    uint32_t bits;
    // Copies the bit pattern instead of converting the number, so 1.0f becomes 0x3F800000 and is
    // stored as 00 00 80 3F.
    std::memcpy(&bits, &value, sizeof bits);
    Put(bits);
  }
  void Vec(const Vector& v) {
    Float(v.x);
    Float(v.y);
    Float(v.z);
    Float(v.w);
  }
  void Bytes(const char* data, size_t size) {
    std::memcpy(at_, data, size);
    at_ += size;
  }

 private:
  void Put(uint32_t bits) {
    // Shifting makes the byte order independent of the machine: 200 is stored as C8 00 00 00.
    for (int i = 0; i < 4; ++i) *at_++ = static_cast<uint8_t>(bits >> (8 * i));
  }
  uint8_t* at_;
};

// Little-endian fields out of a record of the right size.
class CRecordReader {
 public:
  // Trusts its caller for the length; ReadSaveRecord accepts only the exact record size.
  explicit CRecordReader(const uint8_t* data) : at_(data) {}
  void Int(int32_t& value) { value = static_cast<int32_t>(Get()); }
  void Float(float& value) {
    const uint32_t bits = Get();
    std::memcpy(&value, &bits, sizeof value);
  }
  void Vec(Vector& v) {
    Float(v.x);
    Float(v.y);
    Float(v.z);
    Float(v.w);
  }
  void Bytes(char* data, size_t size) {
    std::memcpy(data, at_, size);
    at_ += size;
  }

 private:
  uint32_t Get() {
    uint32_t bits = 0;
    // The cast comes before the shift because a byte of 0x80 or more, promoted to int, would not
    // fit when shifted by 24.
    for (int i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(*at_++) << (8 * i);
    return bits;
  }
  const uint8_t* at_;
};

}  // namespace

CSceneFeelHooks* GetSceneFeelHooks() {
  return gSceneFeelHooks;
}
void SetSceneFeelHooks(CSceneFeelHooks* hooks) {
  gSceneFeelHooks = hooks;
}

CSceneMainFeel::CSceneMainFeel(int32_t scope, const char* name) : CFeel(scope, name) {
  // The SAVE_ members are set here and not in SetDefaults, so a later return to the defaults
  // leaves them alone.
  SAVE_visibleRolledView = 0;
  SAVE_left_docking_window_size = 200;
  SAVE_rolledViewsVisible = 1;
  SAVE_maximized_viewport = 0;
  SAVE_central_point_X = 0.0f;
  SAVE_central_point_Y = 0.0f;
  SetDefaults();
  owner_ = nullptr;
}

CSceneMainFeel::~CSceneMainFeel() {
  // This must come first: if both globals point to this object, the next line then copies null
  // instead of a pointer to a destroyed object.
  if (gSceneFeel == this) gSceneFeel = nullptr;
  if (gActiveSceneFeel == this) gActiveSceneFeel = gSceneFeel;
}

CPropertyList* CSceneMainFeel::GetPropertyList() const {
  return &GetClassPropertyList(PL_CSceneMainFeel);
}

void CSceneMainFeel::SetDefaults() {
  Scene_ambient_color = Vector{0.2f, 0.2f, 0.2f, 1.0f};
  Game_ambient_color = Vector{0.2f, 0.2f, 0.2f, 1.0f};
  No_lightmap_ambient_color = Vector{0.2f, 0.2f, 0.2f, 1.0f};
  Fog_mode = 0;
  Fog_color = Vector{0.0f, 0.0f, 0.0f, 1.0f};
  Linear_fog_start = 10.0f;
  Linear_fog_end = 500.0f;
  Visibility_end = 500.0f;
  Aiming_limit = 1000.0f;
  Exponential_fog_density = 0.0004f;
  Effect_color = Vector{0.5f, 0.5f, 0.5f, 0.5f};
  Glow_detection_factor = Vector{0.0f, 1.0f, 0.0f, 0.0f};
  Glow_filter_factor = 1.0f;
  Number_of_glow_passes = 2;
  Horizontal_filter_start_direction = Vector{1.0f, 0.0f, 0.0f, 0.0f};
  Horizontal_filter_delta = Vector{0.0f, 0.0f, 0.0f, 0.0f};
  Vertical_filter_start_direction = Vector{0.0f, 1.0f, 0.0f, 0.0f};
  Vertical_filter_delta = Vector{0.0f, 0.0f, 0.0f, 0.0f};
  Visible_terrain_size = 1;
  Terrain_degradation_factor = 1;
  Terrain_lightmap_size = 128;
  Shadow_color = Vector{0.0f, 0.0f, 0.0f, 0.5f};
  Background_color = Vector{0.4f, 0.4f, 0.4f, 0.0f};
  Alternative_background_color = Vector{0.0f, 0.0f, 0.0f, 1.0f};
  Render_sky = 0;
  Sky_cylinder_down_limit = 0.0f;
  Sky_cylinder_up_limit = 5.0f;
  Sky_cylinder_down_radius = 10.0f;
  Sky_cylinder_up_radius = 10.0f;
  Sky_cylinder_blend = 4;
  Sky_ceiling_level = 5.0f;
  Sky_ceiling_inner_radius = 7.0f;
  Sky_ceiling_outer_radius = 10.0f;
  Sky_ceiling_blend = 4;
  Lightmap_shadowing = 1;
  Lightmap_soft_shadowing = 0;
  Lightmap_terrain_shadowing = 0;
  Lightmap_dust = 1;
  Initial_X_position_on_Schematic_View = 0.0f;
  Initial_Y_position_on_Schematic_View = 0.0f;
  // The whole array goes into the second record, so the bytes after the name are cleared to keep
  // old text out of the saved data.
  std::memset(EAX_Manager_Database, 0, sizeof EAX_Manager_Database);
  std::memcpy(EAX_Manager_Database, kEaxDatabaseDefault, std::strlen(kEaxDatabaseDefault));
  // Leaves the packages unbound; the next update pass binds the built-in sky effect to the two sky
  // packages if hooks are installed.
  Full_screen_shader.Unbind();
  Sky_cylinder_basic_shader.Unbind();
  Sky_ceiling_basic_shader.Unbind();
}

void CSceneMainFeel::UpdateProperties() {
  CFeel::UpdateProperties();
  CSceneFeelHooks* hooks = gSceneFeelHooks;
  // Binds only when no effect is present, so one that was loaded or chosen earlier is kept.
  if (hooks && !Sky_cylinder_basic_shader.HasEffect())
    hooks->BindBuiltInEffect(Sky_cylinder_basic_shader, kSkyBuiltInEffect);
  if (hooks && !Sky_ceiling_basic_shader.HasEffect())
    hooks->BindBuiltInEffect(Sky_ceiling_basic_shader, kSkyBuiltInEffect);
  if (CSettingsSceneHooks* scene = GetSettingsSceneHooks()) scene->UpdateSceneRoot();
  if (hooks) hooks->CreateCompositeItem();
}

// Null for an index outside the three records, which ReadSaveRecord prints as "?".
const char* CSceneMainFeel::GetSaveRecordTag(int record) {
  static constexpr const char* kTags[kSaveRecordCount] = {"sc_1", "sc_2", "sc_3"};
  return record >= 0 && record < kSaveRecordCount ? kTags[record] : nullptr;
}

size_t CSceneMainFeel::GetSaveRecordSize(int record) {
  static constexpr size_t kSizes[kSaveRecordCount] = {kBlock1RecordSize, kBlock2RecordSize,
                                                      kBlock3RecordSize};
  // 0 stands for an unknown record, and both the write and the read refuse it.
  return record >= 0 && record < kSaveRecordCount ? kSizes[record] : 0;
}

// Self is const when writing and non-const when reading, so one field list serves both. The order
// and width of the calls are the saved layout: adding, removing or moving a field changes the
// data, and the matching record size constant must change with it.
template <typename Self, typename Io>
void CSceneMainFeel::VisitSaveRecord(Self& self, int record, Io& io) {
  switch (record) {
    case SAVE_RECORD_BLOCK1:
      // The block's begin member is saved too. With it, this record's fields add up to 196 bytes:
      // nine vectors of 16 and thirteen single values of 4.
      io.Int(self.s_scene_blk1_begin);
      io.Vec(self.Scene_ambient_color);
      io.Vec(self.Game_ambient_color);
      io.Vec(self.No_lightmap_ambient_color);
      io.Int(self.Fog_mode);
      io.Vec(self.Fog_color);
      io.Float(self.Linear_fog_start);
      io.Float(self.Linear_fog_end);
      io.Float(self.Visibility_end);
      io.Float(self.Aiming_limit);
      io.Float(self.Exponential_fog_density);
      io.Vec(self.Effect_color);
      io.Vec(self.Glow_detection_factor);
      io.Float(self.Glow_filter_factor);
      io.Int(self.Number_of_glow_passes);
      io.Vec(self.Horizontal_filter_start_direction);
      io.Vec(self.Horizontal_filter_delta);
      io.Vec(self.Vertical_filter_start_direction);
      io.Vec(self.Vertical_filter_delta);
      break;
    case SAVE_RECORD_BLOCK2:
      io.Int(self.s_scene_blk2_begin);
      io.Int(self.Visible_terrain_size);
      io.Int(self.Terrain_degradation_factor);
      io.Int(self.Terrain_lightmap_size);
      io.Vec(self.Shadow_color);
      // Stored at its full array size, not the text length, so the fields after it keep fixed
      // positions. The other fields of this record take 88 bytes.
      io.Bytes(self.EAX_Manager_Database, sizeof self.EAX_Manager_Database);
      io.Vec(self.Background_color);
      io.Vec(self.Alternative_background_color);
      io.Int(self.Render_sky);
      io.Float(self.Sky_cylinder_down_limit);
      io.Float(self.Sky_cylinder_up_limit);
      io.Float(self.Sky_cylinder_down_radius);
      io.Float(self.Sky_cylinder_up_radius);
      io.Int(self.Sky_cylinder_blend);
      break;
    case SAVE_RECORD_BLOCK3:
      // The shortest record: five values of 4 bytes, 20 in all.
      io.Int(self.s_scene_blk3_begin);
      io.Float(self.Sky_ceiling_level);
      io.Float(self.Sky_ceiling_inner_radius);
      io.Float(self.Sky_ceiling_outer_radius);
      io.Int(self.Sky_ceiling_blend);
      break;
    default:
      break;
  }
}

bool CSceneMainFeel::WriteSaveRecord(int record, uint8_t* out, size_t capacity) const {
  const size_t size = GetSaveRecordSize(record);
  // Checked before the first byte is written, so a refused call leaves the output untouched.
  if (size == 0 || !out || capacity < size) return false;
  CRecordWriter writer(out);
  VisitSaveRecord(*this, record, writer);
  return true;
}

bool CSceneMainFeel::ReadSaveRecord(int record, const uint8_t* data, size_t size) {
  const size_t expected = GetSaveRecordSize(record);
  // Only an exact match is read. A shorter or longer record is dropped whole, so the block keeps
  // its present values instead of being half filled.
  if (expected == 0 || !data || size != expected) {
    if (gConsole) {
      gConsole->print(1, "Scene settings record %s: %zu bytes instead of %zu, ignored",
                      GetSaveRecordTag(record) ? GetSaveRecordTag(record) : "?", size, expected);
    }
    return false;
  }
  CRecordReader reader(data);
  VisitSaveRecord(*this, record, reader);
  return true;
}

void CSceneMainFeel::SaveLoad(int mode) {
  // One buffer serves all three records, so the second record's size must stay the largest.
  uint8_t record[kBlock2RecordSize];
  for (int r = 0; r < kSaveRecordCount; ++r) {
    const size_t size = GetSaveRecordSize(r);
    if (mode == ChunkSaver::MODE_WRITE) {
      WriteSaveRecord(r, record, sizeof record);
      // Passes the size of this record, not of the buffer, so the unused tail is not saved.
      gChunkSaver.SaveItem(GetSaveRecordTag(r), record, static_cast<int32_t>(size));
      continue;
    }
    ChunkOp op;
    op.op = ChunkOp::OP_ITEM;
    op.tag = GetSaveRecordTag(r);
    op.data = record;
    op.size = static_cast<int32_t>(size);
    // The size found can differ from the size asked for; ReadSaveRecord then logs and ignores the
    // record. If Serialize returns false, the block is left as it was.
    if (gChunkSaver.Serialize(op)) ReadSaveRecord(r, record, static_cast<size_t>(gChunkSaver.GetFoundSize()));
  }
  // The three shader packages follow the records, each in a group chunk of its own; the renderer's
  // package access writes and reads their items.
  struct CPackageChunk {
    const char* tag;
    CHardwareShaderParamPackage* package;
  };
  // These tags identify the chunks in saved data, so keep them exactly, including the capital S in
  // two of them.
  const CPackageChunk chunks[] = {{"scfs", &Full_screen_shader},
                                  {"Scls", &Sky_cylinder_basic_shader},
                                  {"Scgs", &Sky_ceiling_basic_shader}};
  CShaderPackageAccess* access = GetShaderPackageAccess();
  for (const CPackageChunk& chunk : chunks) {
    gChunkSaver.BeginChunk(chunk.tag);
    // Without package access, or when the group is missing, only the contents are skipped.
    // BeginChunk and EndChunk still run as a pair, so the next chunk starts at the right level.
    if (access && !gChunkSaver.IsGroupMissing()) access->Serialize(chunk.package, gChunkSaver);
    gChunkSaver.EndChunk(chunk.tag);
  }
}
