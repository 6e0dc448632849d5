// The property lists of the settings groups built here: the base, Directories and Engine.

#include "core/settings/EngineFeel.h"
#include "core/settings/Feel.h"
#include "core/settings/MainFeel.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"

namespace {

// Fills the list of the base class. The flag is set on what the macro call returns, so it concerns
// Name alone.
void BuildFeelList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_FIXED_STRING(b, CFeel, Name).SetFlags(CPropertyDesc::FLAG_INTERNAL);
}

// Fills the list of the Directories group in the order of the calls. Main_data_directory is added
// before the first Group call, so it stands outside both named groups.
void BuildMainFeelList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_FIXED_STRING(b, CMainFeel, Main_data_directory);
  b.Group("Data_directories");
  PROPERTY_FIXED_STRING(b, CMainFeel, Templates_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Animations_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Scenes_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Textures_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Compressed_textures_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Terrain_textures_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Compressed_terrain_textures_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Sounds_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Movies_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Lightmap_source_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Deleted_templates_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Deleted_textures_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Deleted_terrain_textures_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Softimage_bin_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Globals_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Import_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Dialogs_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Screenshots_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Backup_directory);
  PROPERTY_FIXED_STRING(b, CMainFeel, Project_name);
  // A group has no closing call: it runs until the next Group call. Project_name is therefore the
  // last entry under Data_directories, and the two switches below come under Options.
  b.Group("Options");
  PROPERTY_BOOL(b, CMainFeel, Import_from_current_dir);
  PROPERTY_BOOL(b, CMainFeel, Scenes_from_current_dir);
}

// Fills the list of the Engine group. The six entries ahead of the first Group call belong to no
// named group, so where a new line is inserted decides which group its member joins.
void BuildEngineFeelList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_BOOL(b, CEngineFeel, Use_SSE_extension);
  PROPERTY_BOOL(b, CEngineFeel, Skeletal_normals_animation);
  PROPERTY_BOOL(b, CEngineFeel, Save_bin_animations);
  PROPERTY_BOOL(b, CEngineFeel, Enable_AGP_buffer_mapping);
  PROPERTY_INT(b, CEngineFeel, LUA_gc_call_interval);
  PROPERTY_BOOL(b, CEngineFeel, Break_on_assert);
  b.Group("Console");
  PROPERTY_BOOL(b, CEngineFeel, Show_console_automatically);
  PROPERTY_BOOL(b, CEngineFeel, Save_console_to_file);
  PROPERTY_BOOL(b, CEngineFeel, Unsafe_but_fast_console_saving);
  PROPERTY_BOOL(b, CEngineFeel, Save_each_console_in_a_separate_file);
  PROPERTY_BOOL(b, CEngineFeel, Show_red_errors_in_annoying_message_boxes);
  b.Group("Textures");
  PROPERTY_BOOL(b, CEngineFeel, Disable_textures);
  PROPERTY_INT(b, CEngineFeel, Textures_memory_buffer_in_MB);
  // No Group call separates these six entries from Textures, so they continue that run although
  // they concern other things. Each one carries FLAG_INTERNAL through its own SetFlags call; a
  // member added below does not inherit it.
  PROPERTY_FLOAT(b, CEngineFeel, Console_X_coordinate).SetFlags(CPropertyDesc::FLAG_INTERNAL);
  PROPERTY_FLOAT(b, CEngineFeel, Console_Y_coordinate).SetFlags(CPropertyDesc::FLAG_INTERNAL);
  PROPERTY_FLOAT(b, CEngineFeel, Console_width).SetFlags(CPropertyDesc::FLAG_INTERNAL);
  PROPERTY_FLOAT(b, CEngineFeel, Console_height).SetFlags(CPropertyDesc::FLAG_INTERNAL);
  PROPERTY_BOOL(b, CEngineFeel, Optimize_FSM).SetFlags(CPropertyDesc::FLAG_INTERNAL);
  PROPERTY_BOOL(b, CEngineFeel, AI_Map_Generation).SetFlags(CPropertyDesc::FLAG_INTERNAL);
}

}  // namespace

// Ties each class's list identifier to the function that fills its list. A group later asks for
// the list by the same identifier, as CUserInterfaceFeel::GetPropertyList does with
// PL_CUserInterfaceFeel, so a class needs its registration before that request. The last two calls
// hand over to the registration functions for further groups.
void RegisterSettingsPropertyLists() {
  RegisterPropertyListBuilder(PL_CFeel, BuildFeelList);
  RegisterPropertyListBuilder(PL_CMainFeel, BuildMainFeelList);
  RegisterPropertyListBuilder(PL_CEngineFeel, BuildEngineFeelList);
  RegisterGroupPropertyListsA();
  RegisterGroupPropertyListsB();
}
