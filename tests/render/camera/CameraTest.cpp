// The camera classes on a real GL context: the factory, projections, the editing operations, the frame
// bracket, the camera variables as text and the snapped drag conversions.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "core/settings/EditFeel.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "math/BoundingBox.h"
#include "render/gl/GLState.h"
#include "tests/render/camera/CameraFixture.h"
#include "tests/support/TempDir.h"

namespace {

class Cameras : public test::CameraFixture {};

// The expected defaults of one camera type. Rows with a null class name leave out the remaining
// fields; these become zero and are never compared, because the loop moves on first.
struct FactoryRow {
  int type;
  const char* className;  // null: no camera
  int32_t renderMode;
  int32_t drawMode;
  Vector rotation;
  Vector position;
};

// Reads each camera straight from the factory, before any SetViewport, which is why width and
// height are 0 and the aspect is a neutral 1.
TEST_F(Cameras, FactoryMakesEachClassWithItsDefaultsAndRefusesTheOthers) {
  const FactoryRow rows[] = {
      {1, "OrthoCamera", 4, 0x0C023, {-17.19f, 0, 0, 1}, {4000, 0, 4000, 1}},
      {2, "AlignedCamera", 4, 0x0C023, {0, 0, 0, 1}, {4000, 0, 4000, 1}},
      {3, "SchematicCamera", 10, 0x0C023, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {4, "PerspectiveCamera", 4, 0x1C023, {-40, 0, 0, 1}, {4000, 0, 4000, 1}},
      {5, "GameCamera", 11, 0x1C023, {0, 180, 0, 1}, {4000, 18, 4000, 1}},
      // The third-person camera is only built directly; 7, the cutscene camera, has a test of its own.
      {6, nullptr},
      {0, nullptr},
      {8, nullptr},
      {-1, nullptr},
  };
  for (const FactoryRow& row : rows) {
    SCOPED_TRACE(row.type);
    const std::unique_ptr<CCamera> camera = CreateCameraByType(row.type);
    if (!row.className) {
      EXPECT_EQ(camera, nullptr);
      continue;
    }
    ASSERT_NE(camera, nullptr);
    EXPECT_STREQ(camera->GetClassName(), row.className);
    EXPECT_EQ(camera->cameraType, row.type);
    EXPECT_EQ(camera->cameraKind, -1);
    EXPECT_EQ(camera->renderMode, row.renderMode);
    EXPECT_EQ(camera->drawMode, row.drawMode);
    EXPECT_EQ(camera->width, 0);
    EXPECT_EQ(camera->height, 0);
    EXPECT_EQ(camera->aspect, 1.0f);
    EXPECT_EQ(camera->camRotation.x, row.rotation.x);
    EXPECT_EQ(camera->camRotation.y, row.rotation.y);
    EXPECT_EQ(camera->camPosition.y, row.position.y);
    EXPECT_EQ(camera->camPosition.x, row.position.x);
    // Types 1 to 5 get this far, so the comparison picks out PerspectiveCamera and GameCamera.
    EXPECT_EQ(camera->IsPerspective(), row.type >= 4);
    EXPECT_EQ(camera->IsGameCamera(), row.type == 5);
    // A clone is a camera of the same class.
    const std::unique_ptr<CCamera> clone = camera->Clone();
    // Clone is called through the base class pointer, so the class name shows whether the derived
    // class made the copy.
    ASSERT_NE(clone, nullptr);
    EXPECT_STREQ(clone->GetClassName(), row.className);
  }
  EXPECT_EQ(CreateCameraByType(5)->camZoom, 250.0f);  // the inputs' camera distance
}

// The expected values fit far = 1000 + viewing distance and near = far / 1000. At 90 degrees the
// tangent of half the angle is 1, so zoom 100 puts the eye 100 away: far is 1100 and near 1.1. At
// zoom 0 the distance is 0 for both angles.
TEST_F(Cameras, PerspectiveNearAndFarGrowWithTheViewingDistance) {
  struct Row {
    float fovDegrees, zoom, nearZ, farZ;
  } rows[] = {
      {30, 0, 1.0f, 1000.0f},  // zoom 0: far 1000, near 1, whatever the field of view
      {90, 0, 1.0f, 1000.0f},
      {90, 100, 1.1f, 1100.0f},  // the eye 100 away: far 1100
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fovDegrees);
    PerspectiveCamera camera(320, 240);
    // camFOV is in radians, while the rows give degrees.
    camera.camFOV = row.fovDegrees * 0.017453292f;
    camera.camZoom = row.zoom;
    camera.ApplyProjection();
    const Vector* planes = GlGetClipPlanes();
    // The near and far planes face each other, so their distance terms have opposite signs and one
    // has to be negated.
    EXPECT_NEAR(-planes[0].w, row.nearZ, 1e-4f);
    EXPECT_NEAR(planes[1].w, row.farZ, 1e-2f);
    const Matrix projection = GLMatrix(GL_PROJECTION_MATRIX);
    // This is the value for a far plane at infinity. A finite one at 1000 times the near distance
    // would give about -2.002 x near, outside the tolerance. The far distance checked above thus
    // comes from the clip planes, not from this matrix.
    EXPECT_NEAR(projection.m[3][2], -2.0f * row.nearZ, 1e-4f);
    // The frustum's half-height at the near plane is tan(fov / 2) x near.
    EXPECT_NEAR(projection.m[1][1], 1.0f / std::tan(camera.camFOV * 0.5f), 1e-4f);
  }
}

// camZoom is half the extent of the shorter side, and the longer side grows by the ratio of the
// two. With zoom 10, a 100 x 200 view spans 10 to each side and 20 up and down.
TEST_F(Cameras, OrthographicExtentsFollowTheLongerSide) {
  struct Row {
    int width, height;
    float halfX, halfY;
  } rows[] = {{100, 200, 10, 20}, {200, 100, 20, 10}, {100, 100, 10, 10}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.width);
    OrthoCamera camera(row.width, row.height);
    camera.camZoom = 10;
    camera.ApplyProjection();
    const Matrix projection = GLMatrix(GL_PROJECTION_MATRIX);
    // An orthographic matrix holds the reciprocals of the half extents on its diagonal, so
    // half-width 20 appears as 0.05.
    EXPECT_NEAR(projection.m[0][0], 1.0f / row.halfX, 1e-6f);
    EXPECT_NEAR(projection.m[1][1], 1.0f / row.halfY, 1e-6f);
    EXPECT_NEAR(projection.m[2][2], -2.0f / 20000.0f, 1e-9f);  // depth -10000..10000
  }
}

// Zoom adds half its argument: 10 with 2 gives 11, while 5 with -20 would give -5 and stops at
// 0.01. From 4, a mouse step of 500 takes off 2, one of 1000 takes off 4 and one of 1500 takes off
// 6. The perspective camera stops at 0.001 where the third-person camera passes through 0 to -2.
TEST_F(Cameras, ZoomStepsAndTheirFloors) {
  struct Row {
    const char* what;
    // Each row builds its own camera, since the classes differ and the operation changes the
    // object.
    std::function<std::unique_ptr<CCamera>()> make;
    std::function<void(CCamera&)> op;
    float start, expected;
  } rows[] = {
      {"perspective Zoom(-20)", [] { return std::make_unique<PerspectiveCamera>(0, 0); },
       [](CCamera& c) { c.Zoom(-20); }, 5, 0.01f},
      {"ortho Zoom(2)", [] { return std::make_unique<OrthoCamera>(0, 0); }, [](CCamera& c) { c.Zoom(2); }, 10,
       11},
      {"perspective ZoomByMouse(1000)", [] { return std::make_unique<PerspectiveCamera>(0, 0); },
       [](CCamera& c) { c.ZoomByMouse(1000); }, 4, 0.001f},
      {"perspective ZoomByMouse(500)", [] { return std::make_unique<PerspectiveCamera>(0, 0); },
       [](CCamera& c) { c.ZoomByMouse(500); }, 4, 2},
      // The third-person camera's mouse zoom has no floor: the eye can pass the orbit centre.
      {"third-person ZoomByMouse(1000)", [] { return std::make_unique<TPPGameCamera>(0, 0); },
       [](CCamera& c) { c.ZoomByMouse(1000); }, 4, 0},
      {"third-person ZoomByMouse(1500)", [] { return std::make_unique<TPPGameCamera>(0, 0); },
       [](CCamera& c) { c.ZoomByMouse(1500); }, 4, -2},
      {"ortho ZoomByMouse does nothing", [] { return std::make_unique<OrthoCamera>(0, 0); },
       [](CCamera& c) { c.ZoomByMouse(500); }, 4, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<CCamera> camera = row.make();
    // Set after construction so that the row's value replaces the class's default zoom.
    camera->camZoom = row.start;
    row.op(*camera);
    EXPECT_FLOAT_EQ(camera->camZoom, row.expected);
  }
}

// Horizontal movement changes the pitch and vertical movement the yaw, both with the sign
// reversed. The shorter side counts as 180 degrees: at 200 x 100, dx 10 gives -18 and dx 100 gives
// -180, which is cut to -90. Kinds 9 and 10 keep the full value, so dx -150 gives 270.
TEST_F(Cameras, RotateTurnsHalfATurnPerScreenHeightAndClampsPitchUnlessKindNineOrTen) {
  struct Row {
    int kind, width, height;
    float dx, dy, pitch, yaw;
    bool aligned;
  } rows[] = {
      {-1, 200, 100, 100, 0, -90, 0, false},   // -180 clamped
      {9, 200, 100, 100, 0, -180, 0, false},   // no clamp
      {10, 200, 100, -150, 0, 270, 0, false},  // no clamp
      {-1, 200, 100, 0, 50, 0, -90, false},    // yaw is never clamped
      {-1, 100, 200, 50, 0, -90, 0, false},    // portrait: one width is 180 degrees
      {-1, 200, 100, 10, 0, -18, 0, false},
      {-1, 200, 100, 100, 100, 0, 0, true},  // an aligned camera keeps its rotation
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.kind << " " << row.dx << " " << row.dy);
    std::unique_ptr<CCamera> camera;
    if (row.aligned) {
      camera = std::make_unique<AlignedCamera>(row.width, row.height, 0.0f, 0.0f, 0.0f, 1.0f);
    } else {
      camera = std::make_unique<PerspectiveCamera>(row.width, row.height);
    }
    // The kind decides whether the pitch is clamped, so it has to be in place before Rotate.
    camera->cameraKind = row.kind;
    camera->camRotation = Vector(0, 0, 0, 1);
    camera->Rotate(row.dx, row.dy);
    EXPECT_FLOAT_EQ(camera->camRotation.x, row.pitch);
    EXPECT_FLOAT_EQ(camera->camRotation.y, row.yaw);
  }
}

// A drag of 25 on a view 100 high moves the position by 2 x 25 / 100 = 0.5 at zoom 1, to the left
// for a drag to the right, as if the scene were being pulled along. With yaw 90 the view's right
// is world -Z, so the same drag moves the position by +0.5 along Z.
TEST_F(Cameras, PanMovesThePositionAgainstTheDragInWorldOrientation) {
  struct Row {
    bool perspective;
    float yaw, dx, dy;
    Vector expected;
  } rows[] = {
      {false, 0, 25, 0, {-0.5f, 0, 0, 1}},  // 2 x 25 / 100 x zoom 1
      {false, 0, 0, 25, {0, 0.5f, 0, 1}},   // screen y grows downwards
      {true, 90, 25, 0, {0, 0, 0.5f, 1}},   // turned a quarter about Y
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.perspective << " " << row.yaw);
    std::unique_ptr<CCamera> camera;
    if (row.perspective) {
      camera = std::make_unique<PerspectiveCamera>(100, 100);
    } else {
      camera = std::make_unique<OrthoCamera>(100, 100);
    }
    camera->camRotation = Vector(0, row.yaw, 0, 1);
    // Starting at the origin makes the expected vector the movement itself.
    camera->camPosition = Vector(0, 0, 0, 1);
    camera->camZoom = 1;
    camera->Pan(row.dx, row.dy);
    EXPECT_NEAR(camera->camPosition.x, row.expected.x, 1e-6f);
    EXPECT_NEAR(camera->camPosition.y, row.expected.y, 1e-6f);
    EXPECT_NEAR(camera->camPosition.z, row.expected.z, 1e-6f);
  }
}

TEST_F(Cameras, FitToBoxCentresOnTheBoxAndZoomsToHalfItsDiagonal) {
  PerspectiveCamera camera(320, 240);
  // The centre of this box is (1, 2, 2). Its diagonal is the root of 4 + 16 + 16, which is 6, so
  // the zoom becomes 3.
  camera.FitToBox(CBoundingBox(CVector3(0, 0, 0), CVector3(2, 4, 4)));
  EXPECT_EQ(camera.camPosition.x, 1.0f);
  EXPECT_EQ(camera.camPosition.y, 2.0f);
  EXPECT_EQ(camera.camPosition.z, 2.0f);
  EXPECT_FLOAT_EQ(camera.camZoom, 3.0f);
  // The view and projection follow at once: the eye now orbits the box's centre.
  EXPECT_TRUE(MatrixNear(GLMatrix(GL_MODELVIEW_MATRIX), camera.viewMatrix, 1e-5f));
  GameCamera game(320, 240);
  const Vector before = game.camPosition;
  game.FitToBox(CBoundingBox(CVector3(0, 0, 0), CVector3(2, 4, 4)));
  EXPECT_EQ(game.camPosition.x, before.x);  // the game camera ignores it
}

TEST_F(Cameras, SetViewportWithAZeroSideKeepsAspectAndTheGLViewport) {
  PerspectiveCamera camera(0, 0);
  camera.SetViewport(200, 100, 10, 20);
  EXPECT_EQ(camera.aspect, 2.0f);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 10);
  EXPECT_EQ(viewport[1], 20);
  EXPECT_EQ(viewport[2], 200);
  EXPECT_EQ(viewport[3], 100);
  // A width of 0 would turn the aspect into 0. The sides are stored as given, but the aspect of 2
  // and GL's 200 x 100 viewport remain from the first call.
  camera.SetViewport(0, 50, 0, 0);
  EXPECT_EQ(camera.width, 0);
  EXPECT_EQ(camera.height, 50);
  EXPECT_EQ(camera.aspect, 2.0f);
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 200);
}

// BeginFrame publishes the camera and its view matrix, and EndFrame withdraws the camera but not
// the matrix. Code that runs between frames can therefore still find the last view.
TEST_F(Cameras, FrameBracketClearsGreyWithFogOffAndPublishesTheCamera) {
  PerspectiveCamera camera(0, 0);
  camera.SetViewport(kWidth, kHeight, 0, 0);
  camera.camPosition = Vector(0, 0, 0, 1);
  camera.camZoom = 10;
  // Turned on beforehand, so that the check below proves BeginFrame switches it off.
  glEnable(GL_FOG);
  // A null colour selects the default grey, 0.4 in each colour channel with alpha 0.
  camera.BeginFrame(nullptr);
  EXPECT_EQ(gRenderingCamera, &camera);
  EXPECT_EQ(gRenderingViewMatrix, &camera.viewMatrix);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  EXPECT_TRUE(Near(Pixel(5, 5), Bytes(0.4f, 0.4f, 0.4f, 0.0f), 1, true));
  // The opposite corner of the window, to show that the clear covers the whole viewport.
  EXPECT_TRUE(Near(Pixel(kWidth - 1, kHeight - 1), Bytes(0.4f, 0.4f, 0.4f, 0.0f), 1, true));
  EXPECT_TRUE(MatrixNear(GLMatrix(GL_MODELVIEW_MATRIX), camera.viewMatrix, 1e-5f));
  camera.EndFrame();
  EXPECT_EQ(gRenderingCamera, nullptr);
  EXPECT_EQ(gRenderingViewMatrix, &camera.viewMatrix);  // stays until another camera begins

  const float red[4] = {1, 0, 0, 1};
  camera.BeginFrame(red);
  EXPECT_TRUE(Near(Pixel(5, 5), Bytes(1, 0, 0, 0), 1, true));  // alpha is always 0
  camera.EndFrame();

  // The schematic view leaves the view matrix pointer alone and turns depth testing on.
  gRenderingViewMatrix = nullptr;
  SchematicCamera schematic(0, 0);
  schematic.SetViewport(kWidth, kHeight, 0, 0);
  schematic.camZoom = 10;
  // Turned off beforehand, so the enabled state seen below must come from BeginFrame.
  glDisable(GL_DEPTH_TEST);
  schematic.BeginFrame(red);
  EXPECT_EQ(gRenderingCamera, &schematic);
  EXPECT_EQ(gRenderingViewMatrix, nullptr);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(Near(Pixel(5, 5), Bytes(0.4f, 0.4f, 0.4f, 0.0f), 1, true));  // its argument is not read
  schematic.EndFrame();
  EXPECT_EQ(gRenderingCamera, nullptr);
}

// The published pointers refer to a camera and to a matrix inside it. The destructor must withdraw
// them if they are its own, or they would dangle; pointers that belong to another camera must
// stay.
TEST_F(Cameras, ACameraThatGoesAwayLeavesNoViewOrCameraOfItsOwnPublished) {
  PerspectiveCamera other(kWidth, kHeight);
  {
    PerspectiveCamera camera(kWidth, kHeight);
    camera.BeginFrame(nullptr);
    camera.EndFrame();
    EXPECT_EQ(gRenderingViewMatrix, &camera.viewMatrix);
    // Begun again without an EndFrame, so the camera is destroyed while both pointers still refer
    // to it.
    camera.BeginFrame(nullptr);
    EXPECT_EQ(gRenderingCamera, &camera);
  }
  EXPECT_EQ(gRenderingViewMatrix, nullptr);
  EXPECT_EQ(gRenderingCamera, nullptr);
  // Another camera's view stays when one that did not publish goes.
  other.BeginFrame(nullptr);
  { PerspectiveCamera idle(kWidth, kHeight); }
  EXPECT_EQ(gRenderingViewMatrix, &other.viewMatrix);
  EXPECT_EQ(gRenderingCamera, &other);
  other.EndFrame();
}

class CameraText : public test::CameraFixture {
 protected:
  std::string PathOf(const char* name) const { return (dir_.Path() / name).string(); }
  // Returns void because the ASSERT macros can only leave a void function. A failure ends this
  // helper and is recorded, but the calling test goes on.
  void Write(CCamera& camera, const char* name) {
    COutputFile out(PathOf(name).c_str(), 0);
    ASSERT_TRUE(out.IsOpen());
    camera.WriteVariables(out);
    // Closed before the test reads the file, and checked so that a failed write shows here and not
    // as a puzzling text difference.
    ASSERT_TRUE(out.Close());
  }
  // Returns the result of ReadVariables, so it has to use EXPECT instead of ASSERT for the open
  // check.
  bool Read(CCamera& camera, const char* name) {
    CInputFile in(PathOf(name).c_str(), 0);
    EXPECT_TRUE(in.IsOpen());
    return camera.ReadVariables(in);
  }
};

// The numbers set here, such as 1.5, 12.25, 150.5 and 0.75, are exact in binary, so they survive
// the trip through text and can be compared for equality. The aspect 640 / 480 is not exact and
// gets a tolerance.
TEST_F(CameraText, PerspectiveVariablesAreTheTenCameraLinesThenTheFieldOfView) {
  PerspectiveCamera camera(640, 480);
  camera.cameraKind = 7;
  camera.camPosition = Vector(1.5f, -2, 3, 1);
  camera.camRotation = Vector(-40, 12.25f, 0, 1);
  camera.camZoom = 150.5f;
  camera.renderMode = 21;
  camera.drawMode = 0x1C003;
  camera.camFOV = 0.75f;
  Write(camera, "perspective.txt");
  // This pins the format: vectors are written without trailing zeros, single floats with six
  // decimals and the flags in decimal, so 0x1C003 appears as 114691. A change to names, order or
  // spacing fails here.
  EXPECT_EQ(test::ReadFile(dir_.Path() / "perspective.txt"),
            "    cameraType 4\n"
            "    cameraKind 7\n"
            "    camPosition 1.5 -2 3 1\n"
            "    camRotation -40 12.25 0 1\n"
            "    camZoom 150.500000\n"
            "    width 640\n"
            "    height 480\n"
            "    aspect 1.333333\n"
            "    renderMode 21\n"
            "    drawMode 114691\n"
            "    camFOV 0.750000\n"
            "end-variables\n");

  // Built with size 0 and default values, so what is compared below must have come from the file.
  PerspectiveCamera back(0, 0);
  EXPECT_TRUE(Read(back, "perspective.txt"));
  EXPECT_EQ(back.cameraType, 4);
  EXPECT_EQ(back.cameraKind, 7);
  EXPECT_EQ(back.camPosition.x, 1.5f);
  EXPECT_EQ(back.camPosition.y, -2.0f);
  EXPECT_EQ(back.camPosition.z, 3.0f);
  EXPECT_EQ(back.camRotation.y, 12.25f);
  EXPECT_EQ(back.camZoom, 150.5f);
  EXPECT_EQ(back.width, 640);
  EXPECT_EQ(back.height, 480);
  EXPECT_NEAR(back.aspect, 640.0f / 480.0f, 1e-6f);
  EXPECT_EQ(back.renderMode, 21);
  EXPECT_EQ(back.drawMode, 0x1C003);
  EXPECT_EQ(back.camFOV, 0.75f);
  // Written again, the text is the same.
  Write(back, "again.txt");
  EXPECT_EQ(test::ReadFile(dir_.Path() / "again.txt"), test::ReadFile(dir_.Path() / "perspective.txt"));

  // An orthographic camera writes the ten lines only.
  OrthoCamera ortho(0, 0);
  Write(ortho, "ortho.txt");
  const std::string text = test::ReadFile(dir_.Path() / "ortho.txt");
  // Searching backwards from position 0 can match only at the very start, so this tests that the
  // text begins with the line.
  EXPECT_EQ(text.rfind("    cameraType 1\n", 0), 0u);
  EXPECT_EQ(text.find("camFOV"), std::string::npos);
  // 49187 is 0x0C023, the default draw mode that the factory test expects for this class. Being
  // followed directly by the end line shows that nothing comes after the ten common lines.
  EXPECT_TRUE(text.ends_with("    drawMode 49187\nend-variables\n")) << text;
}

TEST_F(CameraText, TextCutBeforeTheEndKeepsWhatWasReadAndReportsIt) {
  test::WriteFile(dir_ / "cut.txt",
                  "    cameraKind 9\n"
                  "    lensFlare 1 2\n"  // unknown names are dropped
                  "    camZoom 2.5\n"
                  "    camFOV 0.25\n");
  PerspectiveCamera camera(0, 0);
  // The text has no end-variables line, so the result is false although the values before the cut
  // were applied. A caller that gets false holds a partly changed camera, not an untouched one.
  EXPECT_FALSE(Read(camera, "cut.txt"));
  EXPECT_EQ(camera.cameraKind, 9);
  EXPECT_EQ(camera.camZoom, 2.5f);
  EXPECT_EQ(camera.camFOV, 0.25f);
  EXPECT_EQ(camera.cameraType, 4);  // not in the text: unchanged
}

// Sets up the ScreenToWorld conversions, which remember state between calls: (0, 0) starts a drag,
// and each later call takes the pointer's total offset and returns the movement since the previous
// call. Tests must therefore make their calls in order and begin each new drag with (0, 0).
class DragConversions : public test::CameraFixture {
 protected:
  // An unrotated orthographic camera, 100 pixels high, zoom 1: 50 pixels are one unit.
  void SetUp() override {
    CameraFixture::SetUp();
    camera_.camRotation = Vector(0, 0, 0, 1);
    camera_.camZoom = 1;
  }
  void TearDown() override {
    // The tests point these globals at settings objects on their own stack, which are gone by now,
    // so they must not stay set for the next test.
    gRenderingFeel = nullptr;
    gEditFeel = nullptr;
    CameraFixture::TearDown();
  }
  OrthoCamera camera_{100, 100};
};

// Without Editor settings the grid step is 5. Snapping applies to the total drag and not to each
// call, so small movements are not lost: 30 pixels are 0.6 and give 0, while 450 pixels are 9 and
// give 10.
TEST_F(DragConversions, EditorGridSnapsTheDragToWholeSteps) {
  Vector step = camera_.ScreenToWorldB(0, 0);
  EXPECT_EQ(step.x, 0.0f);
  EXPECT_EQ(step.y, 0.0f);
  EXPECT_EQ(step.z, 0.0f);
  EXPECT_EQ(step.w, 0.0f);
  step = camera_.ScreenToWorldB(30, 0);  // 0.6 snaps to 0
  EXPECT_EQ(step.x, 0.0f);
  step = camera_.ScreenToWorldB(450, 0);  // 9 snaps to 10
  EXPECT_EQ(step.x, 10.0f);
  step = camera_.ScreenToWorldB(450, 0);  // no further movement
  EXPECT_EQ(step.x, 0.0f);
  // The snapped total is now 15, and 10 was already handed out, so x returns 5. Screen y grows
  // downwards, so -200 pixels are +4 and snap to 5.
  step = camera_.ScreenToWorldB(650, -200);  // 13 snaps to 15, y 4 snaps to 5
  EXPECT_EQ(step.x, 5.0f);
  EXPECT_EQ(step.y, 5.0f);

  // The Editor's chosen grid.
  CEditFeel edit(FEEL_SCOPE_LOCAL, nullptr);
  // Picks the second grid, whose step is 2, in place of the default 5.
  edit.Active_snap_grid = 2;
  edit.Grid_size2 = Vector(2, 2, 2, 1);
  gEditFeel = &edit;
  // Starts a new drag; otherwise the offset left by the calls above would be taken off the next
  // result.
  camera_.ScreenToWorldB(0, 0);
  EXPECT_EQ(camera_.ScreenToWorldB(160, 0).x, 4.0f);  // 3.2 snaps to 4
  // Conversion C: the sector-box grid.
  camera_.ScreenToWorldC(0, 0);
  EXPECT_EQ(camera_.ScreenToWorldC(70, 0).x, 1.5f);  // 1.4 snaps to 1.5
}

TEST_F(DragConversions, RenderingGridSnapsOnlyWhenAskedAndEachConversionKeepsItsOwnStart) {
  CRenderingFeel rendering(FEEL_SCOPE_LOCAL, nullptr);
  // With snapping off, conversion A returns the raw movement.
  rendering.Snap_to_grid = 0;
  gRenderingFeel = &rendering;
  camera_.ScreenToWorldA(0, 0);
  camera_.ScreenToWorldB(0, 0);
  EXPECT_FLOAT_EQ(camera_.ScreenToWorldA(30, 0).x, 0.6f);
  // The total is 40 / 50 = 0.8, and 0.6 was returned before, so 0.2 is left.
  EXPECT_FLOAT_EQ(camera_.ScreenToWorldA(40, 0).x, 0.2f);
  rendering.Snap_to_grid = 1;
  // Restarts conversion A alone. B keeps the start it was given above, which the last check on
  // this drag relies on.
  camera_.ScreenToWorldA(0, 0);
  EXPECT_EQ(camera_.ScreenToWorldA(130, 0).x, 5.0f);   // 2.6 snaps to 5
  // A's calls in between have not moved B's start, so the full 9 units count and snap to 10.
  EXPECT_EQ(camera_.ScreenToWorldB(450, 0).x, 10.0f);  // B started at 0 above
  // The view-plane vector is turned by the camera's pitch and yaw before snapping.
  camera_.camRotation = Vector(0, 90, 0, 1);
  camera_.ScreenToWorldB(0, 0);
  // With yaw 90 the view's right is world -Z, so the 9 units of drag lie along -Z and snap to -10
  // there, while x stays 0. Turning first and snapping second keeps the result on the world grid.
  const Vector step = camera_.ScreenToWorldB(450, 0);
  EXPECT_EQ(step.x, 0.0f);
  EXPECT_EQ(step.z, -10.0f);
}

}  // namespace
