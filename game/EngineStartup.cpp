#include "game/EngineStartup.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "character/CharacterLayer.h"
#include "core/data/CategoryLists.h"
#include "core/data/EnvironmentMaterialManager.h"
#include "core/log/Console.h"
#include "core/log/ProcessInfo.h"
#include "core/log/ProgressScheme.h"
#include "core/settings/EngineFeel.h"
#include "core/settings/FeelManager.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GameFeel.h"
#include "core/settings/MainFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/settings/SettingsGroups.h"
#include "core/storage/DirectoryDrive.h"
#include "core/storage/DiskFileUtils.h"
#include "core/storage/FileSystem.h"
#include "core/storage/ReplaceFile.h"
#include "core/threads/MainThreadBeat.h"
#include "core/time/GlobalTimer.h"
#include "cutscene/CutsceneProperties.h"
#include "effects/EffectsLayer.h"
#include "effects/vis/VisEffectLibrary.h"
#include "game/Game.h"
#include "game/QuitWatchdog.h"
#include "math/MathHooks.h"
#include "math/Random.h"
#include "math/RuntimeRandom.h"
#include "mesh/MeshLayer.h"
#include "platform/system/Thread.h"
#include "platform/window/Display.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/AnimationBuffer.h"
#include "render/camera/Camera.h"
#include "render/fonts/FontManager.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderQueue.h"
#include "render/gl/RendererHooks.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/SceneHooks.h"
#include "scene/loader/SceneLoader.h"
#include "scene/templates/TemplateManager.h"
#include "sound/SoundEngine.h"
#include "world/WorldLayer.h"
#include "world/farm/LocalAgentThread.h"
#include "world/farm/NetCalcController.h"

int gSSESupport = 0;

namespace {

// When the program started: its static objects are made before main runs.
const std::chrono::steady_clock::time_point gProgramStart = std::chrono::steady_clock::now();
bool gFirstPictureNoted = false;
bool gLevelFrameNoted = false;

// The animation buffer's vertices (its second size, 2048, has no use in the buffer).
constexpr int kAnimationBufferVertices = 65536;

// The data mounts in mounting order, and their release order.
const char* const kDataMounts[] = {"globals",    "scenes",    "textures", "compressed textures",
                                   "animations", "templates", "sounds"};
const char* const kReleaseOrder[] = {"sounds",  "templates", "animations", "textures", "compressed textures",
                                     "globals", "scenes"};

}  // namespace

std::string ProgramFolder() {
  if (const char* folder = std::getenv("GAME_PROGRAM_DIR"); folder && *folder) return folder;
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "./";
  std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "./" : exe.substr(0, slash + 1);
}

namespace {

bool IsFolder(const std::string& path) {
  std::string native = path;
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return DiskFileExists((native + "/.").c_str());
}

// Game mode mounts the data archives; a data tree kept as folders (the demo data) is mounted as folders
// where the archive of that name does not exist.
void MountDataArchives() {
  const char* extension = gGameFeel && gGameFeel->Zip_compatible_packfiles ? "zip" : "zap";
  for (const char* mount : kDataMounts) {
    char archive[600];
    std::snprintf(archive, sizeof archive, "%s\\%s.%s", gMainFeel->Main_data_directory, mount, extension);
    std::string native = archive;
    for (char& c : native) {
      if (c == '\\') c = '/';
    }
    const std::string folder = std::string(gMainFeel->Main_data_directory) + "\\" + mount;
    if (!DiskFileExists(native.c_str()) && IsFolder(folder)) {
      gFileSystem->MountDirectory(mount, folder.c_str());
    } else {
      gFileSystem->MountArchive(mount, archive);
    }
  }
}

void MountDataFolders() {
  gFileSystem->MountDirectory("backup", gMainFeel->GetBackupDirectory());
  gFileSystem->MountDirectory("globals", gMainFeel->GetGlobalsDirectory());
  gFileSystem->MountDirectory("scenes", gMainFeel->GetScenesDirectory());
  gFileSystem->MountDirectory("textures", gMainFeel->GetTexturesDirectory());
  gFileSystem->MountDirectory("compressed textures", gMainFeel->GetCompressedTexturesDirectory());
  gFileSystem->MountDirectory("animations", gMainFeel->GetAnimationsDirectory());
  gFileSystem->MountDirectory("templates", gMainFeel->GetTemplatesDirectory());
  gFileSystem->MountDirectory("sounds", gMainFeel->GetSoundsDirectory());
}

bool ProgressReportsEnabled() {
  return gGameDebugFeel && gGameDebugFeel->Report_progress_scheme_blocks_and_comments != 0;
}

// The caches the engine makes again from their sources: compressed textures, mesh caches and the
// binary animations of dotXSI files. A data folder that refuses them costs time, not files.
const std::vector<std::string> kCacheFileSuffixes = {".texture", ".xbn", ".xsi.bin"};

// A killed write leaves its temporary file beside its target: in the program folder (settings, key
// bindings, savegame slots) and in the data folders the caches go to. Each folder tree is searched once,
// also when one lies inside another.
void RemoveLeftoversOfKilledWrites() {
  std::vector<std::string> roots = {GetProgramDirectory().empty() ? "." : GetProgramDirectory()};
  for (const auto& [name, mount] : gFileSystem->GetMountPoints())
    if (mount.folderDrive) roots.push_back(mount.folderDrive->GetNativeRoot());
  std::vector<std::string> folders;
  for (const std::string& root : roots) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(root, error);
    if (!error && std::filesystem::is_directory(folder, error)) folders.push_back(folder.string());
  }
  const auto inside = [](const std::string& folder, const std::string& other) {
    return folder != other && folder.compare(0, other.size(), other) == 0 &&
           (other.back() == '/' || folder[other.size()] == '/');
  };
  for (size_t i = 0; i < folders.size(); ++i) {
    bool covered = false;
    for (size_t j = 0; j < folders.size() && !covered; ++j)
      covered = inside(folders[i], folders[j]) || (j < i && folders[i] == folders[j]);
    if (!covered) RemoveTemporaryLeftovers(folders[i]);
  }
}

void Phase0(int engineMode) {
  gEngineMode = engineMode;
  gSSESupport = ProbeSSE();
  SetSSESupportWord(gSSESupport);
  // Every generator starts where a new process starts it, so that a game started again in one process
  // plays as the first did.
  ResetRandomStreams();
  RuntimeSrand(1);
  SetProgramDirectory(ProgramFolder());
  platform::SetThreadPriority(platform::CurrentThreadId(), platform::THREAD_PRIORITY_NORMAL);

  gConsole = new CConsole();
  CProgressSchemeHooks progressHooks;
  progressHooks.reportsEnabled = ProgressReportsEnabled;
  progressHooks.redrawLoadingScreen = [] { gGame.RenderLoadingScreen(); };
  CProgressScheme::SetHooks(progressHooks);

  RegisterSettingsPropertyLists();
  RegisterScenePropertyLists();
  RegisterMeshLayer();
  RegisterWorldLayer();
  RegisterEffectsLayer();
  RegisterCharacterLayer();
  RegisterCutscenePropertyLists();
  RegisterCameraPropertyLists();
  InitPropertyLists();

  gFileSystem->MountDirectory("locals", GetProgramDirectory().c_str());

  gFeelManager = new CFeelManager();
  CreateSettingsGroups();

  SetCacheFileSuffixes(kCacheFileSuffixes);
  const std::string currentSave = GetCurrentSaveDirectory();
  const bool hadCurrentSave = DiskFileExists(currentSave.c_str());
  const bool emptied = RemoveDirectoryTree(currentSave.c_str()) == 0 || !hadCurrentSave;
  // The copies a killed savegame load left beside the working folder go with it.
  for (const char* beside : {".new", ".old"}) {
    const std::string leftover = currentSave + beside;
    if (IsFolder(leftover)) RemoveDirectoryTree(leftover.c_str());
  }
  RemoveDirectoryTree("autosave.scene");
  MakeDirectoryPath((currentSave + "/").c_str());  // the trailing separator makes the last component a folder
  // Savegames of this run cannot be kept without it; the game still starts, and the exit code tells.
  const bool currentSaveReady = emptied && IsFolder(currentSave);
  if (!currentSaveReady) NoteFailedWrite(currentSave);

  std::snprintf(gSettingsProfile, sizeof gSettingsProfile, "%s",
                engineMode == ENGINE_LOCAL_GAME ? "standard_game" : "standard");
  gFeelManager->Load(gSettingsProfile, false);

  gConsole->Start();
  if (!currentSaveReady)
    gConsole->print(1, "Cannot make a fresh current-save folder %s", currentSave.c_str());

  gConsole->print("Mounting file system\n");
  if (engineMode == ENGINE_LOCAL_GAME) {
    MountDataArchives();
  } else {
    MountDataFolders();
  }
  RemoveLeftoversOfKilledWrites();
}

void Phase1() {
  gFeelManager->Load(gMainFeel->Project_name, true);
  int width = 0, height = 0;
  platform::GetScreenSize(width, height);
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  gConsole->SetWindowGeometry(
      static_cast<int>(w * gEngineFeel->Console_X_coordinate),
      static_cast<int>(h * gEngineFeel->Console_Y_coordinate),
      gEngineFeel->Console_width > 0 ? static_cast<int>(w * gEngineFeel->Console_width) : width / 2,
      gEngineFeel->Console_height > 0 ? static_cast<int>(h * gEngineFeel->Console_height) : height / 2);
  if (gCategoryLists) gCategoryLists->Load();

  // The template manager first: the scene root takes its built-in template "Null". Both publish
  // themselves.
  gTemplateManager = new CTemplateManager();
  gObjectManager = new CObjectManager();
  gTemplateManager->Init();
  gObjectManager->CreateSceneRoot();

  if (gMaterialManager) gMaterialManager->Load();
}

void Phase3() {
  FinishSoundStart();
  gTemplateManager->ScanTemplates("Templates", false);
}

void Phase2(SDL_Window* window) {
  gTextureManager = new CTextureManager();
  CTextureManager::SetRuntimeQuery(IsRuntimeTextureRegistration);
  gTextureManager->LoadSystemTextures();
  BeginSoundEngineStart(window);
}

void FontStatistics(int32_t& pages, int64_t& bytes) {
  pages = 0;
  bytes = 0;
  if (gFontManager) gFontManager->GetStatistics(pages, bytes);
}

// The farm's controller by the engine mode: the editor's server waits for a task selection, the
// agent starts at once, the game has none. The local agent thread that drives it starts here, on the
// main thread.
void CreateNetCalcController() {
  if (gEngineMode == ENGINE_LOCAL_EDITOR) {
    GetLocalAgentThread()->Start();
    gNetCalcController.store(new CNetCalcServer());
  } else if (gEngineMode == ENGINE_LOCAL_AGENT) {
    GetLocalAgentThread()->Start();
    auto* agent = new CNetCalcAgent();
    gNetCalcController.store(agent);
    agent->Start();
  }
}

void ReleaseNetCalcController() {
  // Its threads read the active controller until the shutdown has stopped them.
  CNetCalcController* controller = gNetCalcController.load();
  if (!controller) return;
  if (controller->IsRunning()) controller->Shutdown();
  gNetCalcController.store(nullptr);
  delete controller;
  CLocalAgentThread* agent = GetLocalAgentThread();
  while (agent->HasMessages()) agent->Pump();
  agent->Stop();
}

void Phase4() {
  CreateNetCalcController();
  if (gEngineMode != ENGINE_LOCAL_AGENT && gTextureManager) gTextureManager->BindSystemTextures();
  if (gEngineMode != ENGINE_LOCAL_AGENT) {
    gFontManager = new CFontManager();
    gTextureStatisticsSources.fonts = FontStatistics;
  }
  gAnimationBuffer = new CAnimationBuffer(kAnimationBufferVertices);
  gBufferCounters.uploadTime = gGame.Counter(CGame::COUNTER_AGP_TIME).counter.get();
  gBufferCounters.animationBufferUse = &gGame.Counter(CGame::COUNTER_ANIM_BUF).value;

  AllocateMeshDataPools();
  InstallRendererHooks();
  InstallSceneHooks();
  CRenderQueueCounters& counters = gRenderQueueCounters;
  counters.flush = gGame.Counter(CGame::COUNTER_FLUSH).counter.get();
  counters.draw = gGame.Counter(CGame::COUNTER_DRAW).counter.get();
  counters.effects = gGame.Counter(CGame::COUNTER_EFFECTS).counter.get();
  counters.objectCount = &gGame.Counter(CGame::COUNTER_OBJ_COUNT).value;
  counters.visibleCount = &gGame.Counter(CGame::COUNTER_VIS_COUNT).value;
  counters.shaders = &gGame.Counter(CGame::COUNTER_SHADERS).value;
  counters.agpMemory = &gGame.Counter(CGame::COUNTER_AGP_MEM).value;
  counters.agpCopy = &gGame.Counter(CGame::COUNTER_AGP_COPY).value;
  counters.shadowTriangles = &gGame.Counter(CGame::COUNTER_SHADOW_TRIANGLES).value;
}

void UnmountAll() {
  if (!gFileSystem) return;
  if (gEngineMode == ENGINE_LOCAL_GAME) {
    for (const char* mount : kReleaseOrder) {
      gFileSystem->UnmountArchive(mount);
      gFileSystem->UnmountDirectory(mount);
    }
  } else {
    gFileSystem->UnmountDirectory("backup");
    for (const char* mount : kReleaseOrder) gFileSystem->UnmountDirectory(mount);
  }
  gFileSystem->UnmountDirectory("locals");
}

}  // namespace

int ProbeSSE() {
#if defined(__x86_64__) || defined(__SSE__)
  return 2;
#else
  return 0;
#endif
}

void FinishSoundStart() {
  FinishSoundEngineStart();
}

double SecondsSinceProgramStart() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - gProgramStart).count();
}

void NoteFirstPicture(const char* what) {
  if (gFirstPictureNoted) return;
  gFirstPictureNoted = true;
  if (gConsole) gConsole->print("First picture (%s) at %.3f s", what, SecondsSinceProgramStart());
}

void NoteLevelFrame() {
  if (gLevelFrameNoted) return;
  gLevelFrameNoted = true;
  NoteFirstPicture("the level");
  if (gConsole) gConsole->print("First frame of the level at %.3f s", SecondsSinceProgramStart());
}

void ForgetStartupNotes() {
  gFirstPictureNoted = gLevelFrameNoted = false;
}

void EngineStartup(int engineMode, int phase, SDL_Window* window) {
  const auto start = std::chrono::steady_clock::now();
  switch (phase) {
    case 0:
      gConsoleReleased.store(false);
      Phase0(engineMode);
      break;
    case 1:
      Phase1();
      break;
    case 2:
      Phase2(window);
      break;
    case 3:
      Phase3();
      break;
    case 4:
      Phase4();
      break;
    default:
      return;
  }
  if (gConsole) {
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Where the program's clock starts, on the system's monotonic clock, once: a launcher that read the
    // same clock at the launch can count the loading of the program itself.
    if (phase == 0)
      gConsole->print("Program start at %.6f s of the monotonic clock",
                      std::chrono::duration<double>(gProgramStart.time_since_epoch()).count());
    gConsole->print("Start-up phase %d: %.3f s, at %.3f s", phase, took, SecondsSinceProgramStart());
  }
}

void EngineRelease() {
  // The farm first: its shutdown builds the scene's lightmap pack.
  ReleaseNetCalcController();
  gVisEffectLibrary.Clear();
  RemoveRendererHooks();
  RemoveSceneHooks();
  gRenderQueueCounters = CRenderQueueCounters();
  ReleaseMeshDataPools();
  gBufferCounters = CBufferCounters();
  delete gAnimationBuffer;
  gAnimationBuffer = nullptr;

  if (gFeelManager) gFeelManager->Save(gSettingsProfile, FEEL_SCOPE_LOCAL);
  gProgressScheme.StartScheme(PS_FINISH_GAME);
  gGame.SetState(GAME_STATE_STOPPING);

  BeatMainThread();
  ReleaseSoundEngine();

  if (gFeelManager && gSceneFeel) {
    gFeelManager->Remove(gSceneFeel);
    delete gSceneFeel;
  }
  gSceneFeel = gActiveSceneFeel = nullptr;

  BeatMainThread();
  if (gObjectManager) {
    gObjectManager->DeleteAll();
    delete gObjectManager;
  }
  // The loader outlives the release: the next start begins with no scene, as a new process does.
  gSceneLoader.ForgetScene();
  BeatMainThread();
  delete gTemplateManager;
  gTemplateManager = nullptr;
  gTextureStatisticsSources.fonts = nullptr;
  delete gFontManager;
  gFontManager = nullptr;
  if (gTextureManager) {
    gTextureManager->Release();
    delete gTextureManager;
    gTextureManager = nullptr;
  }
  CTextureManager::SetRuntimeQuery(nullptr);

  BeatMainThread();
  ShutdownRenderer();

  ClearSettingsGroupPointers();
  if (gFeelManager) {
    // The console thread reads the Engine group's options: let it finish what was posted first.
    if (gConsole) gConsole->Flush();
    gFeelManager->DeleteAll();
    delete gFeelManager;
    gFeelManager = nullptr;
  }

  BeatMainThread();
  UnmountAll();

  if (gConsole) {
    // A watchdog no longer writes to the log from here on.
    gConsoleReleased.store(true);
    gConsole->Stop();
    delete gConsole;
    gConsole = nullptr;
  }
}

bool IsRuntimeTextureRegistration() {
  return gGame.running && gGame.GetState() != GAME_STATE_LOADING;
}
