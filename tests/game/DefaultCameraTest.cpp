// The game's default camera on a GL context of SDL's offscreen video: its creation at start-up, the
// game's frame bracket through it, and its chunks in the savegame.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "character/GameControl.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/GlobalFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "game/FrontendHost.h"
#include "game/Game.h"
#include "game/SaveGame.h"
#include "properties/PropertyRegistry.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/GameCamera.h"
#include "render/gl/CullingContext.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "scene/ObjectManager.h"
#include "scene/loader/SceneLoader.h"
#include "sound/SoundEngine.h"
#include "tests/render/gl/GLFixture.h"
#include "ui/UserInterfaceScreen.h"

namespace {

// An editing camera that tells when it is deleted.
class CTrackedCamera : public OrthoCamera {
 public:
  explicit CTrackedCamera(bool& deleted) : OrthoCamera(0, 0), deleted_(deleted) {}
  ~CTrackedCamera() override { deleted_ = true; }

 private:
  bool& deleted_;
};

class DefaultCamera : public test::GLFixture {
 protected:
  void SetUp() override {
    GLFixture::SetUp();
    if (HasFatalFailure()) return;
    RegisterSettingsPropertyLists();
    RegisterCameraPropertyLists();
    InitPropertyLists();
    gGame.glContext = CreateFirst();
    ASSERT_EQ(gGame.glContext, 0);
    gGame.displayWidth = 320;
    gGame.displayHeight = 240;
    gGlobalFeel = &globals_;
    gGameDebugFeel = &debug_;
    gSceneFeel = gActiveSceneFeel = &scene_;
  }
  void TearDown() override {
    // A loaded savegame made a scene of its own: the next test starts without one.
    delete gObjectManager;
    gSceneLoader.ForgetScene();
    gCurrentCamera.reset();
    gRenderingCamera = nullptr;
    gRenderingViewMatrix = nullptr;
    gGameCameraInputs = CGameCameraInputs();
    gGlobalFeel = nullptr;
    gGameDebugFeel = nullptr;
    gSceneFeel = gActiveSceneFeel = nullptr;
    gGame.glContext = -1;
    GLFixture::TearDown();
  }
  static std::vector<uint8_t> BackPixel(int x, int y) {
    std::vector<uint8_t> p(4);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  }

  CGlobalFeel globals_{FEEL_SCOPE_GLOBAL, nullptr};
  CGameDebugFeel debug_{FEEL_SCOPE_LOCAL, nullptr};
  CSceneMainFeel scene_{FEEL_SCOPE_SCENE, nullptr};
};

TEST_F(DefaultCamera, StartUpReplacesTheCameraRunsOneSmallFrameAndParksTheListener) {
  bool deleted = false;
  gCurrentCamera = std::make_unique<CTrackedCamera>(deleted);
  globals_.Isometric_camera_distance = 300;
  globals_.TPP_FOV = 45;

  glwfc.CreateDefaultCamera();

  EXPECT_TRUE(deleted);
  ASSERT_NE(gCurrentCamera, nullptr);
  EXPECT_STREQ(gCurrentCamera->GetClassName(), "TPPGameCamera");
  auto& camera = static_cast<TPPGameCamera&>(*gCurrentCamera);
  EXPECT_EQ(camera.cameraType, CCamera::CAMERA_TPP_GAME);
  EXPECT_EQ(camera.camZoom, 300.0f);
  EXPECT_NEAR(camera.camFOV, 45 * 0.017453292f, 1e-6f);
  EXPECT_EQ(camera.width, 10);
  EXPECT_EQ(camera.height, 10);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 10);
  EXPECT_EQ(viewport[3], 10);
  // One frame began and ended through it.
  EXPECT_EQ(camera.rollFlag, 1);
  EXPECT_EQ(gRenderingCamera, nullptr);
  EXPECT_EQ(gRenderingViewMatrix, &camera.viewMatrix);

  CSoundDevice& device = gSoundEngine.GetDevice();
  device.TakeListener();
  const float* position = device.GetListenerPosition();
  EXPECT_EQ(position[0], -1000.0f);
  EXPECT_EQ(position[1], -1000.0f);
  EXPECT_EQ(position[2], -1000.0f);
  const float* matrix = device.GetListenerMatrix();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
}

// While a game runs unpaused, every frame's camera step puts the sound listener at the camera (its
// orbit centre), so the scene's positional sounds are heard from the view; before the game starts it
// stays parked.
TEST_F(DefaultCamera, WhileAGameRunsEachFrameMovesTheListenerToTheCamera) {
  glwfc.CreateDefaultCamera();
  gCurrentCamera->camPosition = Vector(4040, 18, 4010, 1);
  CSoundDevice& device = gSoundEngine.GetDevice();
  const struct {
    bool started;
    float x, y, z;
  } frames[] = {{false, -1000, -1000, -1000}, {true, 4040, 18, 4010}};
  gGame.running = true;
  gGame.paused = 0;
  for (const auto& frame : frames) {
    gGame.gameStarted = frame.started;
    gGame.Update();
    gGame.gameStarted = false;
    device.TakeListener();
    const float* position = device.GetListenerPosition();
    EXPECT_EQ(position[0], frame.x) << frame.started;
    EXPECT_EQ(position[1], frame.y) << frame.started;
    EXPECT_EQ(position[2], frame.z) << frame.started;
  }
  gGame.paused = 1;
  gGame.running = false;
}

// The game camera clears to black while the current interface screen covers the whole view, else to
// its grey (no scene settings' background here).
TEST_F(DefaultCamera, AFullScreenInterfaceScreenMakesTheGameCameraClearToBlack) {
  glwfc.CreateDefaultCamera();
  gCurrentCamera->SetViewport(320, 240, 0, 0);
  CLEUserInterfaceScreen screen;
  gGame.AddInterfaceScreen(&screen, true);
  for (const bool full : {true, false}) {
    screen.SetFullScreen(full);
    gCurrentCamera->BeginFrame(nullptr);
    const std::vector<uint8_t> p = BackPixel(5, 5);
    gCurrentCamera->EndFrame();
    EXPECT_NEAR(p[0], full ? 0 : 102, 1) << full;
  }
  gGame.AddInterfaceScreen(nullptr, true);
}

// Every frame the game cameras take the field of view in force of the control's camera settings.
TEST_F(DefaultCamera, TheCamerasFollowTheControlsFieldOfView) {
  ASSERT_NE(gGame.Control, nullptr);
  const float saved = gGame.Control->CameraSettingsActual.CurrentFOV;
  gGame.Control->CameraSettingsActual.CurrentFOV = 40.0f;
  gGame.running = true;
  gGame.Update();
  EXPECT_FLOAT_EQ(gGameCameraInputs.fieldOfView, 40.0f);
  gGame.running = false;
  gGame.Control->CameraSettingsActual.CurrentFOV = saved;
}

TEST_F(DefaultCamera, GameFrameBeginsAndEndsThroughTheCurrentCamera) {
  glwfc.CreateDefaultCamera();
  gCurrentCamera->SetViewport(320, 240, 0, 0);
  glClearColor(1, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  gGame.Render(false);
  EXPECT_EQ(gRenderingCamera, gCurrentCamera.get());  // begun, not ended without the swap
  for (const auto& at : {std::pair{5, 5}, std::pair{319, 239}}) {
    const std::vector<uint8_t> p = BackPixel(at.first, at.second);
    EXPECT_NEAR(p[0], 102, 1);  // the camera's grey
    EXPECT_NEAR(p[1], 102, 1);
    EXPECT_NEAR(p[2], 102, 1);
  }
  gGame.Render(true);
  EXPECT_EQ(gRenderingCamera, nullptr);
}

TEST_F(DefaultCamera, TheGamesRenderDrawsWhatWasQueuedThroughTheCurrentCamera) {
  globals_.TPP_FOV = 60;
  glwfc.CreateDefaultCamera();
  gCurrentCamera->SetViewport(320, 240, 0, 0);
  // A large white square across the view: the camera looks from (4000, 18, 4000 - zoom) along +z.
  CVertexBuffer vertices(true);
  const CVector3 corners[4] = {
      {3000, -1000, 4000}, {5000, -1000, 4000}, {5000, 1000, 4000}, {3000, 1000, 4000}};
  vertices.SetArrays(4, corners, nullptr, nullptr, nullptr, nullptr, nullptr);
  CAGPIndexBufferRange range(nullptr, PRIM_QUADS);
  range.SetRange(0, 4);
  CRenderItem item(&range, &vertices, nullptr);
  item.flags |= RI_CULL_OFF;
  AddToRenderQueue(&item);
  gGame.Render(false);
  EXPECT_EQ(GetRenderQueueCount(), 0);
  const std::vector<uint8_t> centre = BackPixel(160, 120);
  EXPECT_EQ(centre[0], 255);
  EXPECT_EQ(centre[1], 255);
  EXPECT_EQ(centre[2], 255);
  gGame.Render(true);
}

// The chunks directly inside the payload [begin, end).
struct Entry {
  std::string tag;
  std::string payload;
  size_t at;
};
std::vector<Entry> Children(const std::string& bytes, size_t begin, size_t end) {
  std::vector<Entry> entries;
  while (begin + 8 <= end) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + begin + 4, 4);
    entries.push_back({bytes.substr(begin, 4), bytes.substr(begin + 8, size), begin});
    begin += 8 + size;
  }
  return entries;
}
const Entry* Find(const std::vector<Entry>& entries, const std::string& tag) {
  for (const Entry& e : entries) {
    if (e.tag == tag) return &e;
  }
  return nullptr;
}

TEST_F(DefaultCamera, SavegameHoldsTheCameraChunksBeforeTheSceneSettingsAndLoadsThemBack) {
  debug_.Use_uncompressed_savegame_format = 1;
  SetSavegameScenePath("scenes\\level\\one.scene");
  glwfc.CreateDefaultCamera();
  CGameTime time(5000);
  ASSERT_TRUE(SaveGame(0, &time, "camera"));
  const std::string path = (dir_.Path() / "current-save" / "camera.savegame").string();
  const std::string bytes = test::ReadFile(path);
  const std::vector<Entry> top = Children(bytes, 8, bytes.size());
  const Entry* adds = Find(top, "ADDS");
  ASSERT_NE(adds, nullptr);
  const std::vector<Entry> items = Children(bytes, adds->at + 8, adds->at + 8 + adds->payload.size());
  const std::vector<std::string> order = {"cTyp", "cKin", "cPos", "cRot", "cZom", "widt", "heig", "aspe",
                                          "reMo", "drMo", "mode", "grid", "cFOV", "useZ", "lReM", "lReP",
                                          "stZo", "zoDe", "rela", "goto", "cont", "simp", "foll", "sc_1"};
  ASSERT_GE(items.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(items[i].tag, order[i]) << i;
  EXPECT_EQ(items[0].payload, std::string("\x06\x00\x00\x00", 4));
  EXPECT_EQ(items[8].payload, std::string("\x0B\x00\x00\x00", 4));
  EXPECT_EQ(items[9].payload, std::string("\x23\xC0\x01\x00", 4));
  EXPECT_EQ(items[13].payload, std::string("\x01", 1));
  EXPECT_EQ(items[5].payload, std::string("\x0A\x00\x00\x00", 4));  // the 10 x 10 start-up viewport

  // A load puts the saved view back; saved again, the group is the same byte for byte.
  auto& camera = static_cast<TPPGameCamera&>(*gCurrentCamera);
  const Vector saved = camera.camPosition;
  camera.camPosition = Vector(1, 2, 3, 1);
  camera.AddYaw(45);
  camera.rollFlag = 0;
  camera.follow = 8;
  CGameTime loaded;
  ASSERT_TRUE(SaveGame(1, &loaded, "camera"));
  EXPECT_EQ(camera.camPosition.x, saved.x);
  EXPECT_EQ(camera.camRotation.y, 180.0f);
  EXPECT_EQ(camera.rollFlag, 1);
  EXPECT_EQ(camera.follow, 0);
  ASSERT_TRUE(SaveGame(0, &time, "again"));
  const std::string again = test::ReadFile(dir_.Path() / "current-save" / "again.savegame");
  const std::vector<Entry> topAgain = Children(again, 8, again.size());
  const Entry* addsAgain = Find(topAgain, "ADDS");
  ASSERT_NE(addsAgain, nullptr);
  EXPECT_EQ(addsAgain->payload, adds->payload);
}

}  // namespace
