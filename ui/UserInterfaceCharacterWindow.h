#pragma once
// CLEUserInterfaceCharacterWindow: draws a live mesh object (inventory and equipment screens show the
// player's character this way) inside the element's own viewport, through a camera of the object's mesh
// template turned by the window's rotation and fixed to the object, lit by the window's own directional
// light and ambient colour. A deleted object leaves every window at once. Main thread; drawing needs a
// current GL context.

#include <memory>

#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "mesh/MeshTemplate.h"
#include "ui/UserInterfaceElement.h"

class CLightSource;

class CLEUserInterfaceCharacterWindow : public CLEUserInterfaceElement {
 public:
  CLEUserInterfaceCharacterWindow();
  // Leaves the list of windows; the light leaves the scene light grid.
  ~CLEUserInterfaceCharacterWindow() override;

  // Forgets the shown object when it is this one.
  virtual void InvalidateObject(CBaseObject* object);
  // Keeps a mesh object; anything else (or null) leaves the window without object.
  virtual void SetCharacter(CBaseObject* object);
  // The named camera of the object's mesh template; fov in degrees (0: the settings' default), zoom 0
  // takes the camera's own framing size. No object or no such camera: no camera.
  virtual void SetAssociatedCamera(const char* name, float fieldOfView = 0, float zoom = 0);
  virtual void SetCameraRotation(float x, float y, float z);
  virtual void SetCameraRotation(const CVector3& rotation);
  virtual void SetAmbient(float r, float g, float b);
  virtual void SetLightColor(float r, float g, float b);
  virtual void SetLightDir(float x, float y, float z);
  virtual void UseGameSystemTime(bool on);

  void OnObjectDeleted(CBaseObject* object) override;
  // Nothing without object, screen or camera; else the object drawn through the window's camera.
  void RenderContent() override;

  // Every window forgets the object (a scene object is being destroyed).
  static void ForgetObjectEverywhere(CBaseObject* object);

  // Rx(x) . Ry(y) . Rz(z) of angles in degrees (row vectors), with the translation in the last row.
  static Matrix EulerMatrix(float x, float y, float z, const CVector3& translation);
  // A transform split into its position (last row) and angles in degrees, each in [0, 360).
  static void SplitMatrix(const Matrix& m, CVector3& position, CVector3& angles);
  // The camera's world matrix: the associated camera's local matrix (angles plus the window's
  // rotation) times the object's global matrix.
  Matrix CameraWorldMatrix() const;
  // The light's matrix: the direction's rotation times the object's matrix, its last row the Z axis
  // with w 0 (a directional light).
  Matrix LightMatrix() const;

  CBaseObject* GetObject() const { return object_; }
  bool HasCamera() const { return hasCamera_; }
  const CMeshTemplate::AssociatedCamera& GetCamera() const { return camera_; }
  float GetFieldOfView() const { return fieldOfView_; }
  float GetZoom() const { return zoom_; }
  const Vector& GetAmbient() const { return ambient_; }
  const CVector3& GetCameraRotation() const { return cameraRotation_; }
  const CVector3& GetLightDirection() const { return lightDirection_; }
  CLightSource& GetLight() const { return *light_; }
  bool UsesSystemTime() const { return useSystemTime_; }
  // The counter of the drawings that reached the object (tests see whether anything was drawn).
  int GetDrawCount() const { return drawCount_; }

 private:
  CBaseObject* object_ = nullptr;
  bool hasCamera_ = false;
  CMeshTemplate::AssociatedCamera camera_;
  std::unique_ptr<CLightSource> light_;
  Vector ambient_{0.3f, 0.3f, 0.3f, 1.0f};
  CVector3 lightDirection_{0, 0, 0};
  float fieldOfView_ = 0;
  float zoom_ = 0;
  CVector3 cameraRotation_{0, 0, 0};
  bool useSystemTime_ = false;
  int drawCount_ = 0;
};
