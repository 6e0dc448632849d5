// The cutscene camera on a GL context of SDL's offscreen video: the 2:1 letterbox viewport and its bars
// read back at two window shapes, the screen fade, the projection, and the look-at poses.
#include <gtest/gtest.h>

#include <cmath>

#include "render/batcher/MeshDataPool.h"
#include "render/camera/CameraMatrices.h"
#include "render/camera/CutsceneCamera.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "tests/render/camera/CameraFixture.h"

namespace test {
namespace {

using namespace camera_math;

// Runs CutsceneCamera on the fixture's GL context and compares what the camera records with what
// GL reports or draws. SetViewport comes early in most tests, because the centred 2:1 rectangle it
// derives is what the bars, the fade and the projection are checked against. Pixel readbacks cover
// drawing, while viewport, matrix and clip plane queries cover state. The pose tests turn an eye
// and a target into orbit angles and a zoom, then demand the same eye back.
class Cutscene : public CameraFixture {};

// A window of another size for the letterbox.
class Letterbox : public CameraFixture, public ::testing::WithParamInterface<std::array<int, 2>> {
 protected:
  // The size is stored before the base SetUp runs, so it is already in place for whatever the
  // fixture sets up from it.
  void SetUp() override {
    windowWidth_ = GetParam()[0];
    windowHeight_ = GetParam()[1];
    CameraFixture::SetUp();
  }
};

// The inner rectangle is the largest 2:1 area centred in the window. 800 x 600 keeps its width,
// takes a height of 800 / 2 = 400 and leaves (600 - 400) / 2 = 100 rows on either side. 1280 x 600
// is wider than 2:1, so it keeps its height, takes a width of 1200 and leaves 40 columns on either
// side. 1000 x 500 fits exactly and has no bars.
TEST_F(Cutscene, SetViewportLetterboxesToTwoToOne) {
  struct Case {
    int w, h;
    int inner[4];
  };
  const Case cases[] = {{800, 600, {0, 100, 800, 400}},
                        {1280, 600, {40, 0, 1200, 600}},
                        {640, 480, {0, 80, 640, 320}},
                        {1000, 500, {0, 0, 1000, 500}}};
  for (const Case& c : cases) {
    CutsceneCamera camera(0, 0);
    camera.SetViewport(c.w, c.h, 0, 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(camera.GetInnerViewport()[i], c.inner[i]) << c.w << " x " << c.h;
    // The camera's own width and height follow the inner rectangle, not the window, so the aspect
    // stays 2 for each window shape.
    EXPECT_EQ(camera.width, c.inner[2]);
    EXPECT_EQ(camera.height, c.inner[3]);
    EXPECT_FLOAT_EQ(camera.aspect, 2.0f);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport[i], c.inner[i]);
    // A zero size leaves both records as they were.
    camera.SetViewport(0, 480, 0, 0);
    // Element 2 is the width: in the first case it must still read 800 after the call with a width
    // of 0.
    EXPECT_EQ(camera.GetFullViewport()[2], c.w);
  }
}

TEST_F(Cutscene, CreatedByTypeSevenWithItsKindAndPass) {
  std::unique_ptr<CCamera> camera = CreateCameraByType(CCamera::CAMERA_CUTSCENE);
  ASSERT_NE(dynamic_cast<CutsceneCamera*>(camera.get()), nullptr);
  EXPECT_EQ(camera->cameraType, 7);
  EXPECT_EQ(camera->cameraKind, 10);
  EXPECT_EQ(camera->renderMode, 11);
  camera->camZoom = 42;
  std::unique_ptr<CCamera> clone = camera->Clone();
  // Cloning goes through the base pointer, so the cast shows that the derived class survives, and
  // the zoom that the field is copied along.
  ASSERT_NE(dynamic_cast<CutsceneCamera*>(clone.get()), nullptr);
  EXPECT_EQ(clone->camZoom, 42);
}

TEST_P(Letterbox, TheBarsAreBlackAndTheSceneShowsBetweenThem) {
  CutsceneCamera camera(0, 0);
  const int w = GetParam()[0], h = GetParam()[1];
  camera.SetViewport(w, h, 0, 0);
  // No scene is drawn between these two calls, so the grey expected inside the bars is simply the
  // background of the frame.
  camera.BeginFrame(nullptr);
  camera.DrawScreenOverlay();
  const Rgba black = Bytes(0, 0, 0), grey = Bytes(0.4f, 0.4f, 0.4f);
  // The 800 x 600 window has bars above and below, the other one left and right. The sampled
  // pixels sit on both sides of each edge: row 99 is the last of a bar and row 100 the first of
  // the scene.
  if (w == 800) {
    // Rows 0-99 and 500-599 (from the top or the bottom alike).
    for (int y : {0, 99, 500, 599}) EXPECT_TRUE(Near(Pixel(400, y), black, 1)) << "row " << y;
    for (int y : {100, 300, 499}) EXPECT_TRUE(Near(Pixel(400, y), grey, 1)) << "row " << y;
  } else {
    // The scene covers columns 40 to 40 + 1200 - 1 = 1239, so 1240 starts the right bar.
    for (int x : {0, 39, 1240, 1279}) EXPECT_TRUE(Near(Pixel(x, 300), black, 1)) << "column " << x;
    for (int x : {40, 640, 1239}) EXPECT_TRUE(Near(Pixel(x, 300), grey, 1)) << "column " << x;
  }
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Bars lie outside the inner viewport, yet that viewport must be the current one again once they
  // are drawn.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(viewport[i], camera.GetInnerViewport()[i]);
  // EndFrame is not called here, so the global set by BeginFrame is cleared by hand; otherwise it
  // would point at a local camera that is gone.
  gRenderingCamera = nullptr;
}
INSTANTIATE_TEST_SUITE_P(Shapes, Letterbox,
                         ::testing::Values(std::array<int, 2>{800, 600}, std::array<int, 2>{1280, 600}));

TEST_F(Cutscene, AScreenFadeBlendsOverTheInnerOrTheFullViewport) {
  CutsceneCamera camera(0, 0);
  const float red[4] = {1, 0, 0, 0.5f};
  // Before the viewports are set nothing is drawn.
  Clear(1, 1, 1);
  // The second argument picks the area: true covers the full viewport, false only the inner one.
  camera.ScreenFade(red, true);
  EXPECT_TRUE(Near(Pixel(160, 120), Bytes(1, 1, 1), 0));

  camera.SetViewport(kWidth, kHeight, 0, 0);  // inner 320 x 160 at y = 40
  camera.ScreenFade(red, false);
  // Red at alpha 0.5 over white gives 0.5 + 0.5 = 1 in red and 0 + 0.5 in green and blue, about
  // 128 of 255.
  EXPECT_TRUE(Near(Pixel(160, 120), Rgba{255, 128, 128, 255}, 2));
  // Row 10 lies in the bar below y = 40, which a fade of the inner area must not touch.
  EXPECT_TRUE(Near(Pixel(160, 10), Bytes(1, 1, 1), 0));

  Clear(1, 1, 1);
  camera.ScreenFade(red, true);
  EXPECT_TRUE(Near(Pixel(160, 120), Rgba{255, 128, 128, 255}, 2));
  EXPECT_TRUE(Near(Pixel(160, 10), Rgba{255, 128, 128, 255}, 2));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // The fade over the full window must leave the inner viewport, 160 high at y = 40, current.
  EXPECT_EQ(viewport[1], 40);
  EXPECT_EQ(viewport[3], 160);

  Clear(1, 1, 1);
  const float faint[4] = {1, 0, 0, 0.0000005f};
  camera.ScreenFade(faint, true);
  EXPECT_TRUE(Near(Pixel(160, 120), Bytes(1, 1, 1), 0));
}

TEST_F(Cutscene, TheProjectionReachesZoomOverTanPlusAThousand) {
  CutsceneCamera camera(0, 0);
  camera.SetViewport(800, 600, 0, 0);
  camera.camZoom = 10;
  camera.camFOV = 90 * kRadiansPerDegree;
  glMatrixMode(GL_PROJECTION);
  camera.ApplyProjection();
  glMatrixMode(GL_MODELVIEW);
  // far = 10 / tan(45) + 1000 = 1010, near = 1.01, half height 1.01, half width 2.02.
  const Matrix expected = FrustumMatrix(-2.02f, 2.02f, -1.01f, 1.01f, 1.01f);
  // FrustumMatrix takes no far distance, so the far value is checked through the w of the second
  // clip plane instead.
  EXPECT_NEAR(GlGetClipPlanes()[1].w, 1010.0f, 1e-3f);
  EXPECT_TRUE(MatrixNear(GLMatrix(GL_PROJECTION_MATRIX), expected, 1e-4f));
  EXPECT_TRUE(MatrixNear(camera.GetProjectionMatrix(), expected, 1e-4f));
}

TEST_F(Cutscene, APoseFromEyeAndTargetPutsThePerspectiveEyeBack) {
  struct Case {
    CVector3 eye, target;
    float fovDegrees;
    float pitch, yaw, zoom;
  };
  // The zoom is half the view height at the target: distance times tan(fov / 2), so a distance of
  // 10 at 60 degrees gives about 5.77. Yaw 0 puts the eye on the +z side, hence 180 for an eye at
  // z = -10 and 90 for one on +x.
  const Case cases[] = {
      {{0, 0, -10}, {0, 0, 0}, 90, 0, 180, 10},
      {{0, 10, 0}, {0, 0, 0}, 60, -90, 180, 10 * std::tan(30 * kRadiansPerDegree)},
      {{5, 0, 0}, {0, 0, 0}, 90, 0, 90, 5},
  };
  for (const Case& c : cases) {
    CCameraPose pose;
    pose.fieldOfView = c.fovDegrees * kRadiansPerDegree;
    pose.eye = c.eye;
    pose.target = c.target;
    Vector position, rotation;
    float zoom = -1, fov = -1;
    CameraPoseFromLookAt(pose, position, rotation, zoom, fov);
    EXPECT_NEAR(rotation.x, c.pitch, 1e-3f);
    EXPECT_NEAR(rotation.y, c.yaw, 1e-3f);
    EXPECT_NEAR(zoom, c.zoom, 1e-4f);
    EXPECT_FLOAT_EQ(fov, pose.fieldOfView);

    CutsceneCamera camera(0, 0);
    // This has to undo the conversion: 5.77 / tan(30) is the distance 10 again. The eye point is
    // read without a separate view update.
    camera.SetFromLookAt(pose);
    EXPECT_NEAR(camera.eyePoint.x, c.eye.x, 1e-3f);
    EXPECT_NEAR(camera.eyePoint.y, c.eye.y, 1e-3f);
    EXPECT_NEAR(camera.eyePoint.z, c.eye.z, 1e-3f);
    const CCameraPose back = camera.ComputeEyePosition();
    EXPECT_NEAR(back.eye.x, c.eye.x, 1e-3f);
    EXPECT_NEAR(back.eye.y, c.eye.y, 1e-3f);
    EXPECT_NEAR(back.eye.z, c.eye.z, 1e-3f);
    EXPECT_NEAR(back.target.x, c.target.x, 1e-6f);
  }
  // With the eye on the target there is no direction to take angles from. The result must be zero
  // angles and a zoom of 0, with the position still filled in.
  CCameraPose onTarget;
  onTarget.fieldOfView = 1;
  onTarget.eye = onTarget.target = CVector3(3, 4, 5);
  Vector position, rotation;
  float zoom = -1, fov = 0;
  CameraPoseFromLookAt(onTarget, position, rotation, zoom, fov);
  EXPECT_EQ(zoom, 0);
  EXPECT_EQ(rotation.x, 0);
  EXPECT_EQ(rotation.y, 0);
  EXPECT_EQ(rotation.w, 1);
  EXPECT_EQ(position.x, 3);
}

TEST_F(Cutscene, CopyViewFromTurnsAGameCamerasDistanceIntoHalfTheHeight) {
  CutsceneCamera camera(0, 0);
  camera.SetViewport(800, 600, 0, 0);
  OrthoCamera ortho(0, 0);
  ortho.camPosition = Vector(1, 2, 3, 1);
  camera.CopyViewFrom(ortho);
  // The test sets neither zoom nor field of view on the ortho camera, only its position, which
  // must arrive in both camPosition and eyeAnchor.
  EXPECT_EQ(camera.camZoom, 100);
  EXPECT_NEAR(camera.camFOV, 60 * kRadiansPerDegree, 1e-6f);
  EXPECT_EQ(camera.camPosition.y, 2);
  EXPECT_EQ(camera.eyeAnchor.z, 3);

  TPPGameCamera game(0, 0);
  game.camZoom = 50;
  game.camFOV = 90 * kRadiansPerDegree;
  game.camRotation = Vector(10, 20, 0, 1);
  camera.CopyViewFrom(game);
  // A game camera's zoom is a distance, so it is scaled by tan(fov / 2): 50 x tan(45) = 50 here,
  // and 50 x tan(30), about 28.87, after the field of view narrows to 60 degrees.
  EXPECT_NEAR(camera.camZoom, 50, 1e-4f);
  EXPECT_EQ(camera.camRotation.y, 20);
  game.camFOV = 60 * kRadiansPerDegree;
  camera.CopyViewFrom(game);
  EXPECT_NEAR(camera.camZoom, 50 * std::tan(30 * kRadiansPerDegree), 1e-4f);
}

TEST_F(Cutscene, DrawFrustumQueuesAMagentaBoxOverTheViewVolume) {
  gMeshEffects.Allocate(4096, 8);
  PerspectiveCamera camera(0, 0);
  camera.SetViewport(kWidth, kHeight, 0, 0);
  camera.camZoom = 20;
  camera.UpdateViewMatrix();
  camera.DrawFrustum();
  ASSERT_EQ(GetRenderQueueCount(), 1);
  const CRenderItem* item = GetRenderQueueItem(0);
  EXPECT_EQ(item->ConstantColour()[0], 1);
  EXPECT_EQ(item->ConstantColour()[1], 0);
  EXPECT_EQ(item->ConstantColour()[2], 1);
  // Through the box's matrix, then the view and the projection, the cube's corners are where they were.
  const Matrix all = Multiply(Multiply(*item->matrix, camera.viewMatrix), camera.GetProjectionMatrix());
  // An identity product means the box's matrix is the inverse of view times projection, so it
  // carries the clip space cube out to the view volume in the world.
  EXPECT_TRUE(MatrixNear(all, Matrix::Identity(), 1e-3f));
  // The item is inspected before this flush. Flushing with drawing off, then restoring the flags
  // and releasing the pool, keeps this test's state from reaching the next one.
  gNRAFlags |= NRA_NODRAW;
  FlushRenderQueue(-1);
  gNRAFlags = kDefaultNRAFlags;
  gMeshEffects.Release();
}

}  // namespace
}  // namespace test
