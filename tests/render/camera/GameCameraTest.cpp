// The game cameras on a real GL context: the three view modes against gluLookAt, the projection's near
// and far distances, angle wrapping, the view direction, unprojection, the sound listener and the
// savegame chunks.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "render/gl/GLState.h"
#include "sound/SoundEngine.h"
#include "tests/render/camera/CameraFixture.h"
#include "tests/support/TempDir.h"

namespace {

// Checks the game cameras against results GL and GLU compute themselves, or against values worked
// out by hand. A test fills the camera's fields, calls the update or frame method that reads them,
// and then compares the stored matrices, the GL state and the eye point. Field of view, near
// distance and scene visibility come from globals, so several tests set those before the camera is
// used. The chunk tests at the end send a camera through the global gChunkSaver into a file in a
// temporary directory, and either parse the bytes or load them into a second camera.
constexpr float kDegree = 0.017453292f;

class GameCameras : public test::CameraFixture {};

// One row holds the camera's inputs and two separate expectations: the eye point, and the
// gluLookAt call whose matrix the view must equal.
struct ViewRow {
  const char* name;
  // These become lookAtFlag and rollFlag. With both off the camera uses the plain orbit, the only
  // mode in which the extra distance is added to the zoom.
  bool lookAt, roll;
  Vector position, rotation;  // pitch, yaw, roll
  float zoom, extra;
  CVector3 anchor;
  // How far beyond the position the camera aims, used by the look-at rows together with the offset
  // added to that aim.
  float lookAhead;
  Vector offset;
  CVector3 eye;  // the expected eye point
  // gluLookAt's arguments and the distance moved back after it.
  CVector3 gluEye, gluCenter, gluUp;
  // Only a look-at row with a zoom needs this: there the zoom moves the view back along its own
  // axis after the camera has been aimed.
  float back;
};

// Works out the orbit's eye point without the camera's code. Zero angles put the eye on +z, yaw 90
// moves it to +x, and a negative pitch raises it: pitch -30 at distance 10 adds 5 to y.
CVector3 Orbit(const Vector& p, float pitch, float yaw, float distance) {
  const float a = pitch * kDegree, b = yaw * kDegree;
  return CVector3(p.x + distance * std::cos(a) * std::sin(b), p.y - distance * std::sin(a),
                  p.z + distance * std::cos(a) * std::cos(b));
}

TEST_F(GameCameras, ViewModesMatchGluLookAt) {
  const Vector origin(0, 0, 0, 1);
  const Vector p3(1, 2, 3, 1);
  // The distance is 50 and not 70, as this row's extra 20 must be ignored. The eye comes out near
  // (34.2, -15.1, -30.2).
  const CVector3 orbit4 = Orbit(p3, 20, 135, 50);
  // Two expectations are easy to misread. A roll of 90 turns the up vector from +y to -x. In the
  // look-at row the anchor's height of 5 does not tilt the direction: from (10, 5, 0) it runs
  // along -x, so the aim is (-4, 0, 0) plus the offset's 2 in y.
  const ViewRow rows[] = {
      {"plain orbit",
       false,
       false,
       origin,
       {0, 0, 0, 1},
       100,
       20,
       {},
       0,
       {0, 0, 0, 1},
       {0, 0, 120},
       {0, 0, 120},
       {0, 0, 0},
       {0, 1, 0},
       0},
      {"plain orbit, yaw 90",
       false,
       false,
       origin,
       {0, 90, 0, 1},
       100,
       20,
       {},
       0,
       {0, 0, 0, 1},
       {120, 0, 0},
       {120, 0, 0},
       {0, 0, 0},
       {0, 1, 0},
       0},
      {"plain orbit, looking down",
       false,
       false,
       {5, 1, 2, 1},
       {-30, 0, 0, 1},
       10,
       0,
       {},
       0,
       {0, 0, 0, 1},
       {5, 6, 2 + 10 * std::cos(30 * kDegree)},
       {5, 6, 2 + 10 * std::cos(30 * kDegree)},
       {5, 1, 2},
       {0, 1, 0},
       0},
      // The extra distance only counts in the plain orbit.
      {"orbit with roll",
       false,
       true,
       p3,
       {20, 135, 0, 1},
       50,
       20,
       {},
       0,
       {0, 0, 0, 1},
       orbit4,
       orbit4,
       {1, 2, 3},
       {0, 1, 0},
       0},
      {"orbit rolled 90",
       false,
       true,
       origin,
       {0, 0, 90, 1},
       30,
       0,
       {},
       0,
       {0, 0, 0, 1},
       {0, 0, 30},
       {0, 0, 30},
       {0, 0, 0},
       {-1, 0, 0},
       0},
      // Aim: 4 beyond the position seen from the anchor, raised by the offset; then 7 back.
      {"look-at",
       true,
       true,
       origin,
       {0, 0, 0, 1},
       7,
       0,
       {10, 5, 0},
       4,
       {0, 2, 0, 1},
       {10, 5, 0},
       {10, 5, 0},
       {-4, 2, 0},
       {0, 1, 0},
       7},
      // The anchor above the position: the aim goes towards -x.
      {"look-at, anchor above",
       true,
       false,
       origin,
       {0, 0, 0, 1},
       0,
       0,
       {0, 9, 0},
       3,
       {0, 0, 0, 1},
       {0, 9, 0},
       {0, 9, 0},
       {-3, 0, 0},
       {0, 1, 0},
       0},
  };
  for (const ViewRow& row : rows) {
    SCOPED_TRACE(row.name);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // GL multiplies on the right, so this translation, issued before gluLookAt, acts last on a
    // point. It therefore shifts the scene along the view's own z axis and not along the world's.
    glTranslatef(0, 0, -row.back);
    gluLookAt(row.gluEye.x, row.gluEye.y, row.gluEye.z, row.gluCenter.x, row.gluCenter.y, row.gluCenter.z,
              row.gluUp.x, row.gluUp.y, row.gluUp.z);
    // Read back now, because UpdateViewMatrix below loads its own matrix into the modelview.
    const Matrix expected = GLMatrix(GL_MODELVIEW_MATRIX);

    TPPGameCamera camera(320, 240);
    camera.lookAtFlag = row.lookAt ? 1 : 0;
    camera.rollFlag = row.roll ? 1 : 0;
    camera.camPosition = row.position;
    camera.camRotation = row.rotation;
    camera.camZoom = row.zoom;
    camera.extraDistance = row.extra;
    camera.eyeAnchor = row.anchor;
    camera.lookAhead = row.lookAhead;
    camera.lookOffset = row.offset;
    camera.UpdateViewMatrix();
    EXPECT_TRUE(MatrixNear(camera.viewMatrix, expected, 2e-4f));
    // The tolerance is 0: the stored view must be exactly what GL holds, while the comparison with
    // GLU allows for rounding.
    EXPECT_TRUE(MatrixNear(GLMatrix(GL_MODELVIEW_MATRIX), camera.viewMatrix, 0));
    CVector3 eye;
    // In the look-at rows the eye point is the anchor itself; the 7 moved back afterwards is not
    // part of it.
    camera.GetEyePosition(eye);
    EXPECT_NEAR(eye.x, row.eye.x, 1e-4f);
    EXPECT_NEAR(eye.y, row.eye.y, 1e-4f);
    EXPECT_NEAR(eye.z, row.eye.z, 1e-4f);
  }
}

TEST_F(GameCameras, PlainOrbitTranslatesTheViewBackByZoomPlusExtra) {
  TPPGameCamera camera(320, 240);
  camera.camPosition = Vector(0, 0, 0, 1);
  camera.camRotation = Vector(0, 0, 0, 1);
  camera.camZoom = 100;
  camera.extraDistance = 20;
  camera.UpdateViewMatrix();
  // Row 3 of the matrix holds the translation, and with zero angles its z is just -(100 + 20).
  EXPECT_FLOAT_EQ(camera.viewMatrix.m[3][2], -120.0f);
  EXPECT_EQ(camera.eyePoint, CVector3(0, 0, 120));
}

// The near distance may be at most half the far one and never less than 0.05. An input of 10 with
// far 10 becomes 5, 400 with far 500 becomes 250, and 0 becomes 0.05.
TEST_F(GameCameras, NearIsClampedToTheFarDistanceOfTheScene) {
  struct Row {
    float nearInput, visibilityEnd, nearZ, farZ;
  } rows[] = {{10, 500, 10, 500}, {10, 10, 5, 10}, {0, 500, 0.05f, 500}, {400, 500, 250, 500}};
  CSceneMainFeel scene(FEEL_SCOPE_SCENE, nullptr);
  // Both globals point at a local object, so they must be cleared before the test ends. Clearing
  // them also sets up the last check, the far distance without a scene.
  gSceneFeel = gActiveSceneFeel = &scene;
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.nearInput << " " << row.visibilityEnd);
    gGameCameraInputs.nearDistance = row.nearInput;
    scene.Visibility_end = row.visibilityEnd;
    TPPGameCamera camera(320, 240);
    camera.ApplyProjection();
    const Vector* planes = GlGetClipPlanes();
    // The first clip plane stores the near distance negated, the second stores the far distance as
    // it is.
    EXPECT_NEAR(-planes[0].w, row.nearZ, 1e-5f);
    EXPECT_NEAR(planes[1].w, row.farZ, 1e-3f);
    // This entry is -2 x near only when the projection has no far limit. A finite far of 10 with
    // near 5 would give -20 in place of -10. The far distance therefore acts through the clip
    // plane alone.
    EXPECT_NEAR(GLMatrix(GL_PROJECTION_MATRIX).m[3][2], -2.0f * row.nearZ, 1e-4f);
  }
  gSceneFeel = gActiveSceneFeel = nullptr;
  TPPGameCamera camera(320, 240);
  camera.ApplyProjection();
  EXPECT_NEAR(GlGetClipPlanes()[1].w, 500.0f, 1e-3f);  // without scene settings, 500
}

TEST_F(GameCameras, FieldOfViewFollowsTheInputsAndTheFrustumShiftsOffCentre) {
  gGameCameraInputs.fieldOfView = 90;
  TPPGameCamera camera(320, 240);
  // The constructor already takes the field of view from the inputs. The change to 60 that follows
  // is picked up by ApplyProjection on the same camera.
  EXPECT_NEAR(camera.camFOV, 90 * kDegree, 1e-6f);
  gGameCameraInputs.fieldOfView = 60;
  camera.ApplyProjection();
  EXPECT_NEAR(camera.camFOV, 60 * kDegree, 1e-6f);
  Matrix projection = GLMatrix(GL_PROJECTION_MATRIX);
  EXPECT_NEAR(projection.m[1][1], 1.0f / std::tan(30 * kDegree), 1e-5f);
  // The horizontal scale is the vertical one divided by the aspect: 1.732 x 240 / 320 is about
  // 1.299.
  EXPECT_NEAR(projection.m[0][0], 1.0f / std::tan(30 * kDegree) * 240.0f / 320.0f, 1e-5f);
  EXPECT_NEAR(projection.m[2][0], 0.0f, 1e-6f);
  // Shifts are fractions of the half extents: the frustum's centre moves by exactly that much.
  camera.offCentreFlag = 1;
  camera.shiftX = 0.5f;
  camera.shiftY = -0.25f;
  camera.ApplyProjection();
  projection = GLMatrix(GL_PROJECTION_MATRIX);
  // The entry is (right + left) / (right - left). Shifting a half width of 1 by 0.5 gives left
  // -0.5 and right 1.5, so 1 / 2 = 0.5.
  EXPECT_NEAR(projection.m[2][0], 0.5f, 1e-5f);
  EXPECT_NEAR(projection.m[2][1], -0.25f, 1e-5f);
}

TEST_F(GameCameras, AnglesWrapIntoOneTurn) {
  // Results lie in [0, 360): 10 - 30 wraps up to 340, 725 drops two whole turns to 5, and exactly
  // 360 becomes 0.
  struct Row {
    int which;  // 0 pitch, 1 yaw, 2 roll
    Vector start;
    float add;
    Vector expected;
  } rows[] = {
      {0, {10, 0, 0, 1}, -30, {340, 0, 0, 1}},       {1, {0, 0, 0, 1}, 725, {0, 5, 0, 1}},
      {2, {0, 0, 0, 1}, -10, {0, 0, 350, 1}},        {0, {0, 0, 0, 1}, 360, {0, 0, 0, 1}},
      {1, {-10, 0, 0, 1}, 0, {350, 0, 0, 1}},  // every angle is wrapped, not only the one added to
      {0, {0, 0, 0, 1}, -720.5f, {359.5f, 0, 0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.which << " " << row.add);
    TPPGameCamera camera(0, 0);
    // The start angles are written straight into the field, so a value such as -10 stays unwrapped
    // until one of the Add calls below runs.
    camera.camRotation = row.start;
    if (row.which == 0) camera.AddPitch(row.add);
    if (row.which == 1) camera.AddYaw(row.add);
    if (row.which == 2) camera.AddRoll(row.add);
    EXPECT_FLOAT_EQ(camera.camRotation.x, row.expected.x);
    EXPECT_FLOAT_EQ(camera.camRotation.y, row.expected.y);
    EXPECT_FLOAT_EQ(camera.camRotation.z, row.expected.z);
  }
}

TEST_F(GameCameras, ViewDirectionIsTheViewsMinusZAxis) {
  // The camera looks from its orbit point back at the centre, so yaw 90, which puts the eye on +x,
  // looks along -x, and pitch -90 looks straight down.
  struct Row {
    float pitch, yaw;
    CVector3 direction;
  } rows[] = {{0, 0, {0, 0, -1}}, {0, 90, {-1, 0, 0}}, {-90, 0, {0, -1, 0}}, {90, 0, {0, 1, 0}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.pitch << " " << row.yaw);
    TPPGameCamera camera(0, 0);
    camera.camRotation = Vector(row.pitch, row.yaw, 25, 1);  // roll does not change it
    Vector d;
    // No view update comes first, so the direction has to follow from camRotation alone.
    camera.GetViewDirection(d);
    EXPECT_NEAR(d.x, row.direction.x, 1e-6f);
    EXPECT_NEAR(d.y, row.direction.y, 1e-6f);
    EXPECT_NEAR(d.z, row.direction.z, 1e-6f);
  }
}

TEST_F(GameCameras, ScreenCentreUnprojectsOntoTheViewAxis) {
  TPPGameCamera camera(0, 0);
  camera.SetViewport(kWidth, kHeight, 0, 0);
  camera.camPosition = Vector(10, 0, -5, 1);
  camera.camRotation = Vector(20, 30, 0, 1);
  camera.camZoom = 40;
  // A whole frame is run first, so that the eye point and the matrices read back from rendering
  // belong to the pose set above.
  camera.BeginFrame(nullptr);
  camera.EndFrame();
  Vector direction;
  camera.GetViewDirection(direction);
  const CVector3 axis(direction.x, direction.y, direction.z);
  // Starting at 0 makes the first pass demand a point in front of the eye; the second must then
  // lie deeper than the first.
  float previous = 0;
  for (const float depth : {0.0f, 0.9f}) {
    SCOPED_TRACE(depth);
    const CVector3 p = camera.UnprojectScreenPoint(0, 0, depth);
    const CVector3 fromEye = p - camera.eyePoint;
    const float along = fromEye.dot(axis);
    EXPECT_GT(along, previous);  // in front of the eye, deeper for the larger depth
    // The cross product's length over the vector's length is the sine of the angle to the axis, so
    // this allows about a thousandth of a radian. The check off the centre below wants more than
    // 0.1, nearly 6 degrees.
    EXPECT_LT(fromEye.cross(axis).length(), 1e-3f * fromEye.length());
    previous = along;
  }
  // A point off the centre is off the axis.
  const CVector3 side = camera.UnprojectScreenPoint(0.5f, 0, 0.9f) - camera.eyePoint;
  EXPECT_GT(side.cross(axis).length(), 0.1f * side.length());
}

TEST_F(GameCameras, BeginFrameReadsTheRenderedMatricesBackAndTurnsTheRollModeOn) {
  TPPGameCamera camera(0, 0);
  camera.SetViewport(kWidth, kHeight, 0, 0);
  camera.camPosition = Vector(0, 0, 0, 1);
  camera.camRotation = Vector(0, 0, 0, 1);
  camera.extraDistance = 30;
  EXPECT_EQ(camera.rollFlag, 0);
  camera.BeginFrame(nullptr);
  EXPECT_EQ(gRenderingCamera, &camera);
  EXPECT_EQ(gRenderingViewMatrix, &camera.viewMatrix);
  // BeginFrame builds the view with the flag still 0 and only then sets it. The order shows in the
  // distances: this frame includes the extra 30, the next update does not.
  EXPECT_EQ(camera.rollFlag, 1);
  EXPECT_TRUE(MatrixNear(camera.lastModelView, camera.viewMatrix, 0));
  EXPECT_TRUE(MatrixNear(camera.lastProjection, GLMatrix(GL_PROJECTION_MATRIX), 0));
  EXPECT_TRUE(Near(Pixel(10, 10), Bytes(0.4f, 0.4f, 0.4f, 0.0f), 1, true));
  // This frame still used the plain orbit with the extra distance.
  EXPECT_FLOAT_EQ(camera.viewMatrix.m[3][2], -(camera.camZoom + 30));
  camera.EndFrame();
  // EndFrame drops the global pointer, so no rendering camera is left once the frame is over.
  EXPECT_EQ(gRenderingCamera, nullptr);
  camera.UpdateViewMatrix();  // later frames orbit at the zoom
  EXPECT_FLOAT_EQ(camera.viewMatrix.m[3][2], -camera.camZoom);

  // The same camera refuses to render while this input is set and may again once it is cleared, so
  // CanRender reads it on each call.
  gGameCameraInputs.cameraSettingsFlag = 1;
  EXPECT_FALSE(camera.CanRender());
  gGameCameraInputs.cameraSettingsFlag = 0;
  EXPECT_TRUE(camera.CanRender());
}

TEST_F(GameCameras, SoundListenerStandsAtTheOrbitCentreWithTheCamerasRotation) {
  TPPGameCamera camera(0, 0);
  camera.camPosition = Vector(1, 2, 3, 1);
  camera.camRotation = Vector(10, 20, 30, 1);
  camera.camZoom = 50;
  camera.UpdateViewMatrix();
  // The zoom of 50 puts the eye far from the centre, so a listener placed at the eye would fail
  // the position checks below.
  camera.UpdateSoundListener();
  CSoundDevice& device = gSoundEngine.GetDevice();
  // The device is made to take the listener before its position and matrix are read.
  device.TakeListener();
  const float* position = device.GetListenerPosition();
  EXPECT_EQ(position[0], 1.0f);
  EXPECT_EQ(position[1], 2.0f);
  EXPECT_EQ(position[2], 3.0f);
  // R_Z(-roll) x R_Y(-yaw) x R_X(-pitch): roll applied first.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The last rotation issued is the first to act on a vector, so the calls run pitch, yaw, roll to
  // have the roll applied first. With three different non-zero angles another order would give
  // another matrix.
  glRotatef(-10, 1, 0, 0);
  glRotatef(-20, 0, 1, 0);
  glRotatef(-30, 0, 0, 1);
  const Matrix expected = GLMatrix(GL_MODELVIEW_MATRIX);
  Matrix listener;
  std::memcpy(&listener.m[0][0], device.GetListenerMatrix(), sizeof listener);
  EXPECT_TRUE(MatrixNear(listener, expected, 1e-6f));
}

TEST_F(GameCameras, LookAtMatrixFallsBackOnDegenerateAxes) {
  // Eye on the target: forward (0, 0, 1).
  Matrix m = BuildLookAtMatrix(Vector(1, 2, 3, 1), Vector(1, 2, 3, 1), CVector3(0, 1, 0));
  // The third column holds the negated forward vector, so a fallback forward of (0, 0, 1) shows up
  // as -1 in z.
  EXPECT_EQ(m.m[2][2], -1.0f);
  EXPECT_EQ(m.m[0][2], 0.0f);
  EXPECT_EQ(m.m[1][2], 0.0f);
  // Forward along up: side (1, 0, 0).
  m = BuildLookAtMatrix(Vector(0, 0, 0, 1), Vector(0, 5, 0, 1), CVector3(0, 1, 0));
  EXPECT_EQ(m.m[0][0], 1.0f);
  EXPECT_EQ(m.m[1][0], 0.0f);
  EXPECT_EQ(m.m[1][2], -1.0f);
  // With side (1, 0, 0) and forward (0, 1, 0) the up vector is worked out again as side x forward
  // = (0, 0, 1), replacing the one passed in, which is parallel to forward.
  EXPECT_EQ(m.m[2][1], 1.0f);
}

// ---- savegame chunks

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  // Writes the low byte first whatever the host's byte order: 320 becomes 40 01 00 00 in hex.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
// A chunk is a four-character tag, a 32-bit size and the payload. The size leaves out the 8 header
// bytes, so an empty chunk still takes 8 bytes.
std::string Chunk(const std::string& tag, const std::string& payload) {
  return tag + Le32(static_cast<uint32_t>(payload.size())) + payload;
}
std::string FloatBytes(float f) {
  uint32_t v;
  // Copies the float's bits rather than converting its value: 1.5f is 3FC00000 in hex, stored as
  // 00 00 C0 3F.
  std::memcpy(&v, &f, 4);
  return Le32(v);
}

struct ChunkEntry {
  std::string tag;
  std::string payload;
};

// The chunks directly inside the payload [begin, end).
std::vector<ChunkEntry> Children(const std::string& bytes, size_t begin, size_t end) {
  std::vector<ChunkEntry> entries;
  // A header needs 8 bytes, so a shorter remainder ends the walk.
  while (begin + 8 <= end) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + begin + 4, 4);
    // substr stops at the end of the string, so a size that runs past it yields a shorter payload
    // instead of a bad read.
    entries.push_back({bytes.substr(begin, 4), bytes.substr(begin + 8, size)});
    begin += 8 + size;
  }
  return entries;
}

// Save and Load wrap the camera's chunks in one outer "ADDS" group, and each closes gChunkSaver
// before returning, since the next call opens the same global object again.
class CameraChunks : public test::CameraFixture {
 protected:
  std::string PathOf(const char* name) const { return (dir_.Path() / name).string(); }
  void Save(GameCamera& camera, const char* name) {
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, PathOf(name).c_str()));
    gChunkSaver.BeginChunk("ADDS");
    camera.SaveChunks(ChunkSaver::MODE_WRITE);
    gChunkSaver.EndChunk("ADDS");
    ASSERT_TRUE(gChunkSaver.Close());
  }
  // Loads the camera from the file; whether the saver found damage.
  bool Load(GameCamera& camera, const char* name) {
    // A gtest ASSERT can only be used in a function returning void, so this helper, which returns
    // a value, uses EXPECT.
    EXPECT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, PathOf(name).c_str()));
    gChunkSaver.BeginChunk("ADDS");
    camera.SaveChunks(ChunkSaver::MODE_READ);
    gChunkSaver.EndChunk("ADDS");
    // The damage flag is read while the file is still open, before Close.
    const bool damaged = gChunkSaver.IsDamaged();
    gChunkSaver.Close();
    return damaged;
  }
  std::vector<ChunkEntry> Entries(const char* name) {
    const std::string bytes = test::ReadFile(dir_.Path() / name);
    EXPECT_GE(bytes.size(), 8u);
    // Starts at 8 to step over the header of the outer group and list the chunks inside it.
    return Children(bytes, 8, bytes.size());
  }
  // Builds the file by hand, which allows sizes and types that Save would not write.
  void WriteGroup(const char* name, const std::string& children) {
    test::WriteFile(dir_.Path() / name, Chunk("ADDS", children));
  }
};

TEST_F(CameraChunks, ThirdPersonCameraRoundTripsByteForByteInOrder) {
  TPPGameCamera camera(0, 0);
  camera.SetViewport(kWidth, kHeight, 0, 0);
  camera.cameraKind = 3;
  camera.camPosition = Vector(1.5f, -2.25f, 3, 1);
  camera.camRotation = Vector(10, 200, 5, 1);
  camera.camZoom = 75;
  // The frame fills the two read-back matrices saved as "lReM" and "lReP" and switches the roll
  // mode on, so these chunks hold more than a new camera's values.
  camera.BeginFrame(nullptr);
  camera.EndFrame();
  camera.grid = 0;
  camera.staticZoom = 0;
  camera.zoomDelta = -1.25f;
  camera.relative = Vector(4, 5, 6, 7);
  camera.gotoFlag = 1;
  camera.continueFlag = 1;
  camera.simpleFlag = 1;
  camera.follow = -9;
  Save(camera, "camera.chunks");

  const std::vector<ChunkEntry> entries = Entries("camera.chunks");
  // The order is part of the format being tested. Vectors take 16 bytes, matrices 64, flags a
  // single byte, and integers and floats 4.
  const std::vector<std::pair<std::string, size_t>> layout = {
      {"cTyp", 4},  {"cKin", 4}, {"cPos", 16}, {"cRot", 16}, {"cZom", 4},  {"widt", 4},
      {"heig", 4},  {"aspe", 4}, {"reMo", 4},  {"drMo", 4},  {"mode", 64}, {"grid", 1},
      {"cFOV", 4},  {"useZ", 1}, {"lReM", 64}, {"lReP", 64}, {"stZo", 1},  {"zoDe", 4},
      {"rela", 16}, {"goto", 1}, {"cont", 1},  {"simp", 1},  {"foll", 4}};
  // Stops the test on a wrong count, because the loop and the fixed indices up to 22 below rely on
  // all 23 entries being there.
  ASSERT_EQ(entries.size(), layout.size());
  for (size_t i = 0; i < layout.size(); ++i) {
    EXPECT_EQ(entries[i].tag, layout[i].first);
    EXPECT_EQ(entries[i].payload.size(), layout[i].second) << layout[i].first;
  }
  EXPECT_EQ(entries[0].payload, Le32(6));
  EXPECT_EQ(entries[1].payload, Le32(3));
  EXPECT_EQ(entries[2].payload, FloatBytes(1.5f) + FloatBytes(-2.25f) + FloatBytes(3) + FloatBytes(1));
  EXPECT_EQ(entries[5].payload, Le32(320));
  EXPECT_EQ(entries[13].payload, std::string(1, '\1'));  // the frame turned the roll mode on
  // A negative number is stored in two's complement, so -9 is compared through its unsigned form.
  EXPECT_EQ(entries[22].payload, Le32(static_cast<uint32_t>(-9)));

  // This camera gets no viewport and no frame, so its width, roll flag and last projection can
  // only come from the file.
  TPPGameCamera back(0, 0);
  EXPECT_FALSE(Load(back, "camera.chunks"));
  EXPECT_EQ(back.cameraKind, 3);
  EXPECT_EQ(back.camPosition.y, -2.25f);
  EXPECT_EQ(back.camRotation.y, 200.0f);
  EXPECT_EQ(back.width, kWidth);
  EXPECT_EQ(back.rollFlag, 1);
  EXPECT_EQ(back.grid, 0);
  EXPECT_EQ(back.zoomDelta, -1.25f);
  EXPECT_EQ(back.relative.w, 7.0f);
  EXPECT_EQ(back.follow, -9);
  EXPECT_EQ(std::memcmp(&back.lastProjection, &camera.lastProjection, sizeof(Matrix)), 0);
  // Saving the loaded camera again and comparing whole files also covers the fields that are not
  // checked one by one above.
  Save(back, "again.chunks");
  EXPECT_EQ(test::ReadFile(dir_.Path() / "again.chunks"), test::ReadFile(dir_.Path() / "camera.chunks"));
}

TEST_F(CameraChunks, ChunkOfTheWrongSizeIsSkippedAndTheFieldKept) {
  // Each field a chunk of another size than its own; "foll" and "cZom" right, which must still load.
  WriteGroup("sizes.chunks", Chunk("cKin", std::string(100, '\x7F')) +  // longer than any field
                                 Chunk("cPos", std::string(12, '\x11')) + Chunk("cZom", FloatBytes(33)) +
                                 Chunk("mode", std::string(60, '\x22')) + Chunk("grid", "") +
                                 Chunk("useZ", std::string(4, '\x01')) + Chunk("foll", Le32(12)));
  TPPGameCamera camera(0, 0);
  // An untouched camera supplies the values the skipped fields must still have.
  const TPPGameCamera before(0, 0);
  Load(camera, "sizes.chunks");
  EXPECT_EQ(camera.cameraKind, -1);
  EXPECT_EQ(camera.cameraType, CCamera::CAMERA_TPP_GAME);  // the neighbours of the long chunk's field
  EXPECT_EQ(std::memcmp(&camera.camPosition, &before.camPosition, sizeof(Vector)), 0);
  EXPECT_EQ(std::memcmp(&camera.viewMatrix, &before.viewMatrix, sizeof(Matrix)), 0);
  // An empty payload must not be read as 0: the flag keeps its 1. In the same way "useZ", with
  // four bytes for a one-byte flag, stays 0.
  EXPECT_EQ(camera.grid, 1);
  EXPECT_EQ(camera.rollFlag, 0);
  // These two correct chunks come after skipped ones, so they load only if the reader moves on by
  // each chunk's stated size, including the 100 bytes of the first.
  EXPECT_EQ(camera.camZoom, 33.0f);
  EXPECT_EQ(camera.follow, 12);
  for (const char* tag : {"'cKin' holds 100 bytes", "'cPos' holds 12 bytes", "'mode' holds 60 bytes",
                          "'grid' holds 0 bytes", "'useZ' holds 4 bytes"}) {
    // Each rejected chunk is reported exactly once, with its tag and the size found.
    EXPECT_EQ(CountContaining(std::string("Camera chunk ") + tag), 1) << tag;
  }
}

TEST_F(CameraChunks, LoadNeverChangesTheCamerasClass) {
  WriteGroup("type.chunks", Chunk("cTyp", Le32(5)) + Chunk("cKin", Le32(4)));
  TPPGameCamera camera(0, 0);
  Load(camera, "type.chunks");
  // The type in the file is compared with the camera's own and reported when it differs, but never
  // stored.
  EXPECT_EQ(camera.cameraType, CCamera::CAMERA_TPP_GAME);
  EXPECT_EQ(camera.cameraKind, 4);  // the rest still loads
  EXPECT_EQ(CountContaining("Camera chunk 'cTyp' holds type 5, not this camera's 6"), 1);
  // Chunks that are missing leave their fields alone.
  EXPECT_EQ(camera.camZoom, 250.0f);
  EXPECT_EQ(camera.staticZoom, 1);
}

}  // namespace
