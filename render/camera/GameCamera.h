#pragma once
// The game cameras: GameCamera, the perspective camera the game renders through, and TPPGameCamera,
// the third-person camera made current at start-up. The player and camera control writes position,
// angles, zoom, extra distance, off-centre values and mode flags every frame; the camera turns them into
// the view (look-at, orbit with roll, plain orbit), the projection (field of view and near distance from
// CGameCameraInputs, far distance from the scene settings' Visibility_end), the clear colour and the
// sound listener. For game cameras the zoom is the distance from the position (the orbit centre) to the
// eye. Game-camera angles live in [0, 360) after AddPitch, AddYaw and AddRoll.
//
// Main (render) thread only.

#include <cstdint>

#include "render/camera/Camera.h"

// What the game cameras read of the player and camera control. Start-up fills it from the Globals
// settings (FillGameCameraInputsFromSettings); every frame the game copies the control's field of view
// in force into it.
struct CGameCameraInputs {
  float cameraDistance = 250.0f;   // the new game camera's zoom (Isometric_camera_distance)
  float nearDistance = 10.0f;      // TPP_near_clip_plane
  float fieldOfView = 60.0f;       // degrees (TPP_FOV)
  uint8_t cameraSettingsFlag = 0;  // set: the game cameras do not render (CanRender false)
};
extern CGameCameraInputs gGameCameraInputs;
// Takes the camera distance, near distance and field of view from the Globals settings group; nothing
// without it.
void FillGameCameraInputsFromSettings();

// Whether the current user-interface screen covers the whole game view; the game camera then clears
// to black. The game installs the question (the interface lives above the renderer); false without it.
bool IsCurrentUIScreenFullScreen();
void SetFullScreenUIQuery(bool (*query)());

// The matrix gluLookAt makes: T(-eye) x R with R's rows (s.x, u.x, -f.x), (s.y, u.y, -f.y),
// (s.z, u.z, -f.z) for f = target - eye, s = f x up, u = s x f (each normalised; f = (0, 0, 1) when eye
// and target meet, s and u (1, 0, 0) when degenerate).
Matrix BuildLookAtMatrix(const Vector& eye, const Vector& target, const CVector3& up);

// A camera pose as eye, target and field of view (radians, the full vertical angle).
struct CCameraPose {
  float fieldOfView = 0.0f;
  CVector3 eye{0.0f, 0.0f, 0.0f};
  CVector3 target{0.0f, 0.0f, 0.0f};
};
// The perspective camera's position (the target, w 1), rotation (pitch, yaw, roll 0, w 0), zoom (the
// distance times tan(fov / 2)) and field of view that put its eye at the pose's eye looking at the
// target. An eye on the target gives zoom 0 and the rotation (0, 0, 0, 1).
void CameraPoseFromLookAt(const CCameraPose& pose, Vector& position, Vector& rotation, float& zoom,
                          float& fieldOfView);

class GameCamera : public PerspectiveCamera {
 public:
  // Type 5, render pass 11, zoom the inputs' camera distance, position (4000, 18, 4000), yaw 180; the
  // view is computed once.
  GameCamera(int width, int height);
  // The rotated position scripts may hold is released with the camera.
  ~GameCamera() override;
  const char* GetClassName() const override { return "GameCamera"; }
  CPropertyList* GetPropertyList() const override;
  bool IsGameCamera() const override { return true; }
  std::unique_ptr<CCamera> Clone() const override;
  void FitToBox(const CBoundingBox& box) override {}
  // Near from the inputs clamped to [0.0001, 0.5] x far, far the scene's Visibility_end.
  void ApplyProjection() override;
  // Look-at mode when the look-at flag is set, else orbit with roll when the roll flag is set, else
  // plain orbit at zoom + extra distance. The eye point follows.
  void UpdateViewMatrix() override;
  // False while the control's camera settings ask for no rendering.
  bool CanRender() override;
  // View and projection, the rendering camera, the GL matrices read back into the last rendered ones,
  // the roll flag set, the clear colour (black under a full-screen interface, else the scene's
  // background through CCameraSceneHooks, grey without a scene; alpha 0), the scene's fog with
  // kDrawSceneFog (else fog off), the frame cleared. The argument is not read.
  void BeginFrame(const float* colour) override;
  // The buffers swapped, no rendering camera (no axes).
  void EndFrame() override;

  // Stores the zoom and recomputes the view.
  virtual void SetZoom(float zoom);
  // Hands R_Z(-roll) x R_Y(-yaw) x R_X(-pitch) and the position (the orbit centre, not the eye) to the
  // sound engine's listener.
  virtual void UpdateSoundListener();
  // R_Y(-yaw): the heading without pitch and roll.
  virtual void GetHeadingMatrix(Matrix& out) const;
  virtual void AddPitch(float degrees);
  virtual void AddYaw(float degrees);
  virtual void AddRoll(float degrees);
  // Takes the field of view from the inputs and loads the (possibly off-centre) frustum.
  virtual void SetProjectionFromFov(float nearZ, float farZ);
  // The unit world direction of the view axis from pitch and yaw ((1, 0, 0) when degenerate).
  virtual void GetViewDirection(Vector& out) const;
  // The pose's position, rotation, zoom and field of view; the eye anchor at the position; then the
  // view and the projection.
  void SetFromLookAt(const CCameraPose& pose);
  // The camera's field of view, its eye (position + zoom / tan(fov / 2) along the orbit axis) and
  // its position as the target.
  CCameraPose ComputeEyePosition() const;
  // Takes the source's position and rotation (eye anchor at the position), and for a perspective
  // source its zoom (a game camera's eye distance turned into half the visible height, tan(fov / 2) x
  // zoom) and field of view, else zoom 100 and the Globals TPP_FOV; then the view and the projection.
  void CopyViewFrom(const CCamera& source);
  // The projection of the last BeginFrame.
  Matrix GetProjectionMatrix() const override { return lastProjection; }
  // The camera chunks through the savegame saver in its direction (the argument is not read). On
  // reading, a chunk whose size is not its field's is skipped with a logged error, and a type other than
  // the camera's own is not taken: a load cannot change the class.
  virtual void SaveChunks(int direction);
  virtual int GetObjectSize() const { return static_cast<int>(sizeof(GameCamera)); }

  void SetLookAtMode(bool on) { lookAtFlag = on ? 1 : 0; }
  // The world point under normalised device coordinates (x, y in -1..1, z the depth coordinate),
  // through the inverse of the view and the last rendered projection.
  CVector3 UnprojectScreenPoint(float x, float y, float z) const;
  // Eye anchor minus position (w 1); the horizontal form with y = 0.
  Vector GetLookDirection() const;
  Vector GetHorizontalLookDirection() const;

  Vector upVector{0.0f, 1.0f, 0.0f, 1.0f};
  // Where the camera stands for the controls that orbit it (the vehicle and spring cameras' eye, the
  // screenshot camera's point ahead); GetRotatedCameraPosition.
  Vector rotatedPosition{0.0f, 0.0f, 0.0f, 1.0f};
  // Set while an applied camera eases between two poses.
  uint8_t interpolating = 0;
  float lookAhead = 0.0f;
  Vector lookOffset{0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t lookAtFlag = 0;
  uint8_t rollFlag = 0;  // saved as "useZ"; set by every BeginFrame
  uint8_t offCentreFlag = 0;
  float shiftX = 0.0f;  // fractions of the frustum's half-width and half-height
  float shiftY = 0.0f;
  float extraDistance = 0.0f;
  // The camera effects the control writes each frame: the back shock's extra distance (the third-person
  // camera adds it), the quake's flag and its offsets along the view's x and y axes.
  float backShock = 0.0f;
  uint8_t quakeActive = 0;
  float quakeOffsetA = 0.0f;
  float quakeOffsetB = 0.0f;
  Matrix lastModelView = Matrix::Identity();
  Matrix lastProjection = Matrix::Identity();

 protected:
  // Every angle wrapped into [0, 360).
  void WrapAngles();
};

class TPPGameCamera : public GameCamera {
 public:
  // Type 6, the field of view of the inputs, the follow state at its defaults.
  TPPGameCamera(int width, int height);
  const char* GetClassName() const override { return "TPPGameCamera"; }
  CPropertyList* GetPropertyList() const override;
  std::unique_ptr<CCamera> Clone() const override;
  // zoom x (1 - 0.001 delta) with no lower bound.
  void ZoomByMouse(float delta) override;
  // The game camera's chunks, then the seven of the follow state.
  void SaveChunks(int direction) override;
  int GetObjectSize() const override { return static_cast<int>(sizeof(TPPGameCamera)); }
  // Relative vector (0, 0, 0, 1) and the three flags cleared.
  void ResetFollowState();

  uint8_t staticZoom = 1;                   // "stZo"
  float zoomDelta = 0.0f;                   // "zoDe"
  Vector relative{0.0f, 0.0f, 0.0f, 1.0f};  // "rela"
  uint8_t gotoFlag = 0;                     // "goto"
  uint8_t continueFlag = 0;                 // "cont"
  uint8_t simpleFlag = 0;                   // "simp"
  int32_t follow = 0;                       // "foll"
};
