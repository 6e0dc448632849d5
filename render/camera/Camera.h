#pragma once
// The camera classes: CCamera, the reflected root that owns a viewport, a projection and a view matrix
// and brackets every frame (BeginFrame computes view and projection, becomes the rendering camera and
// clears the frame; EndFrame presents it), and the editing views' cameras OrthoCamera, AlignedCamera,
// SchematicCamera and PerspectiveCamera with their pan, zoom, rotate, fit and screen-to-world
// operations. The game cameras are in GameCamera.h.
//
// Matrices follow the engine's row-vector convention (row 3 the translation, the 16 floats as
// glLoadMatrixf reads them); angles are degrees: pitch about X, yaw about Y, roll about Z.
//
// Main (render) thread only; the operations that reach GL need a current context.

#include <cstdint>
#include <memory>

#include "core/reflection/Item.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"

class CBoundingBox;
class CInputFile;
class COutputFile;

class CCamera : public CItem {
 public:
  // The type ids: the cameraType variable and the "cTyp" savegame chunk.
  enum ECameraType : int32_t {
    CAMERA_BASE = 0,
    CAMERA_ORTHO = 1,
    CAMERA_ALIGNED = 2,
    CAMERA_SCHEMATIC = 3,
    CAMERA_PERSPECTIVE = 4,
    CAMERA_GAME = 5,
    CAMERA_TPP_GAME = 6,
    CAMERA_CUTSCENE = 7,
  };
  // The draw-flag bit that lets the scene set the fog in BeginFrame.
  static constexpr int32_t kDrawSceneFog = 0x10000;

  // Aspect is width / height (1 when height is 0); position (4000, 0, 4000, 1), no rotation.
  CCamera(int width, int height);
  // Scripts may hold the position and rotation (the game control hands them out): they are released,
  // so that a held one raises "invalid 'self'" instead of reading a freed camera.
  ~CCamera() override;
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  const char* GetClassName() const override { return "CCamera"; }
  CPropertyList* GetPropertyList() const override;

  // Stores width and height; when both are non-zero, aspect = width / height and the GL viewport is set.
  virtual void SetViewport(int width, int height, int x, int y);
  // The eye's world position: the position itself for the base and orthographic cameras.
  virtual void GetEyePosition(CVector3& out) const;
  virtual Vector* GetPosition() { return &camPosition; }
  virtual void GetRotation(Vector& out) const { out = camRotation; }
  virtual bool IsPerspective() const { return false; }
  virtual bool IsGameCamera() const { return false; }
  // A camera of the same class and size with position, rotation, type, render pass, kind and zoom
  // copied (null for the base class). The caller owns it.
  virtual std::unique_ptr<CCamera> Clone() const { return nullptr; }
  // Moves the position so that the content under the cursor follows a drag of (dx, dy) pixels.
  virtual void Pan(float dx, float dy) {}
  // zoom x (1 + 0.05 step), at least 0.01.
  virtual void Zoom(float step) {}
  virtual void ZoomByMouse(float delta) {}
  // Centres on the box, zoom half its diagonal.
  virtual void FitToBox(const CBoundingBox& box);
  // Turns by a screen drag: one screen height (or width on a portrait viewport) is 180 degrees; pitch
  // is clamped to [-90, 90] unless the kind is 9 or 10.
  virtual void Rotate(float dx, float dy);
  // Loads the projection into GL.
  virtual void ApplyProjection() {}
  // Computes the view matrix, stores it and loads it into GL.
  virtual void UpdateViewMatrix() {}
  // Drag conversions: the snapped world movement since the previous call for a cursor offset (x, y)
  // from the drag start; (0, 0) starts a drag and gives (0, 0, 0, 0). A snaps to the Rendering grid
  // when Snap_to_grid is set, B always to the Editor grid that Active_snap_grid chooses, C always to
  // the Editor SectorBox_grid_size. Each keeps its own previous point, shared by all cameras.
  virtual Vector ScreenToWorldA(float x, float y);
  virtual Vector ScreenToWorldB(float x, float y);
  virtual Vector ScreenToWorldC(float x, float y);
  // The camera variables as property text, then "end-variables\n".
  virtual void WriteVariables(COutputFile& file);
  // Property text up to "end-variables" (unknown names dropped), then the update pass. False when the
  // text ended first; what was read is kept.
  virtual bool ReadVariables(CInputFile& file);
  virtual bool CanRender() { return true; }
  // Begins a frame: view and projection, the rendering camera, the clear colour (the given one; else the
  // scene's background, through CCameraSceneHooks, in the game's pass and the cutscene views; else grey
  // 0.4; alpha 0), the scene's fog with kDrawSceneFog (else fog off), the frame cleared,
  // gRenderingViewMatrix this camera's view.
  virtual void BeginFrame(const float* colour);
  // The axes gizmo, the buffers swapped, no rendering camera.
  virtual void EndFrame();
  virtual void DrawScreenOverlay() {}
  // The view-plane vector of a screen delta: (dx / d, -dy / d, 0, 1) with d the height (the width when
  // aspect < 1); the orthographic and perspective cameras scale all four components by the zoom.
  virtual Vector ScreenToView(float dx, float dy);

  // ---- the camera variables (property names) and fields, in order
  int32_t cameraType = CAMERA_BASE;
  int32_t cameraKind = -1;  // 9 and 10 lift the pitch clamp of Rotate
  Vector camPosition{4000.0f, 0.0f, 4000.0f, 1.0f};
  Vector camRotation{0.0f, 0.0f, 0.0f, 1.0f};  // pitch, yaw, roll, w
  float camZoom = 0.0f;
  int32_t width = 0;
  int32_t height = 0;
  float aspect = 1.0f;
  int32_t renderMode = 4;                  // the scene pass drawn through this camera
  int32_t drawMode = 0x1C023;              // draw flags of the editing views
  Matrix viewMatrix = Matrix::Identity();  // the last view (model-view) matrix loaded into GL
  uint8_t grid = 1;                        // saved, read by no camera operation

 protected:
  // The pitch and yaw rotation R_X(pitch) x R_Y(yaw) turning a view-plane vector into the world.
  Vector ViewToWorld(const Vector& v) const;
};

// Orthographic view, pan, zoom and rotate.
class OrthoCamera : public CCamera {
 public:
  OrthoCamera(int width, int height);
  const char* GetClassName() const override { return "OrthoCamera"; }
  CPropertyList* GetPropertyList() const override;
  std::unique_ptr<CCamera> Clone() const override;
  void Pan(float dx, float dy) override;
  void Zoom(float step) override;
  // glOrtho over +-zoom vertically (horizontally on a portrait viewport), depth -10000..10000.
  void ApplyProjection() override;
  // T(-position) x R_Y(-yaw) x R_X(-pitch); roll is not used.
  void UpdateViewMatrix() override;
  Vector ScreenToView(float dx, float dy) override;
};

// Orthographic view with a fixed rotation: Rotate does nothing.
class AlignedCamera : public OrthoCamera {
 public:
  AlignedCamera(int width, int height, float pitch, float yaw, float roll, float w);
  const char* GetClassName() const override { return "AlignedCamera"; }
  CPropertyList* GetPropertyList() const override;
  std::unique_ptr<CCamera> Clone() const override;
  void Rotate(float dx, float dy) override {}
};

// The schematic editor's flat translated view: no rotation, render pass 10, and a frame bracket that
// leaves gRenderingViewMatrix alone.
class SchematicCamera : public AlignedCamera {
 public:
  SchematicCamera(int width, int height);
  const char* GetClassName() const override { return "SchematicCamera"; }
  CPropertyList* GetPropertyList() const override;
  std::unique_ptr<CCamera> Clone() const override;
  // The identity translated by -position; the view matrix field is not written.
  void UpdateViewMatrix() override;
  void BeginFrame(const float* colour) override;
  void EndFrame() override;
};

// Perspective view orbiting the position: the eye stands zoom / tan(fov / 2) away.
class PerspectiveCamera : public CCamera {
 public:
  PerspectiveCamera(int width, int height);
  const char* GetClassName() const override { return "PerspectiveCamera"; }
  CPropertyList* GetPropertyList() const override;
  void GetEyePosition(CVector3& out) const override { out = eyePoint; }
  bool IsPerspective() const override { return true; }
  std::unique_ptr<CCamera> Clone() const override;
  void Pan(float dx, float dy) override;
  void Zoom(float step) override;
  // zoom x (1 - 0.001 delta), at least 0.001.
  void ZoomByMouse(float delta) override;
  // far = zoom / tan(fov / 2) + 1000, near = far / 1000.
  void ApplyProjection() override;
  // T(-position) x R_Y(-yaw) x R_X(-pitch) x T(0, 0, -zoom / tan(fov / 2)); the eye point follows.
  void UpdateViewMatrix() override;
  Vector ScreenToView(float dx, float dy) override;
  // The projection this camera loads (the perspective rule above), computed without touching GL.
  virtual Matrix GetProjectionMatrix() const;
  // Queues the view frustum as a magenta wire box in the effects batcher: the cube (-1, -1, -1) to
  // (1, 1, 1) through the inverse of view x projection.
  void DrawFrustum();

  float camFOV = 0.5235988f;  // full vertical angle, radians
  CVector3 eyePoint{4000.0f, 0.0f, 4000.0f};
  CVector3 eyeAnchor{4000.0f, 0.0f, 4000.0f};  // where the game cameras' look-at mode puts the eye
};

// A new camera of the type id with width and height 0: 1 to 5 and 7 (the cutscene camera).
// Null for 0, 6 (the third-person camera is only built directly) and every other id. The caller owns it.
std::unique_ptr<CCamera> CreateCameraByType(int type);

// Registers the camera property lists (the CCamera variables and PerspectiveCamera's camFOV); the
// other camera classes' lists add nothing to their parents'.
void RegisterCameraPropertyLists();

// ---- the camera globals

// The camera the game renders through; replacing it deletes the old one.
extern std::unique_ptr<CCamera> gCurrentCamera;
// The camera between its BeginFrame and EndFrame; null otherwise. Not owned.
extern CCamera* gRenderingCamera;
// The scene loader's cameras of the editing views (4 rows of 5), all null in the game.
inline constexpr int kCameraTableRows = 4;
inline constexpr int kCameraTableColumns = 5;
extern std::unique_ptr<CCamera> gCameraTable[kCameraTableRows][kCameraTableColumns];
