#pragma once
// CSfxMeshElement ("mesh"): shows a mesh template at the element's anchor (a trail mesh, a muzzle shape,
// a copy of the attacker's or the target's own mesh). One template is taken at random from the names of
// the text (or the source's or the target's own), optionally one of its animation slots plays over time,
// and a fixed rotation turns it in the anchor's frame. The element draws the template's mesh with its
// world matrix and pose through a mesh object of the template that is on no scene list. Main thread only.

#include <cstdint>
#include <memory>

#include "effects/SfxElement.h"

class CMeshObject;
class CMeshPose;
class CMeshTemplate;

class CSfxMeshElement : public CSfxElement {
 public:
  static constexpr int kMaxNames = 16;
  static constexpr int kNameSize = 200;  // 199 characters and the terminator

  CSfxMeshElement();
  ~CSfxMeshElement() override;

  void Render() override;
  void Remove(CCombatEffect* instance) override;
  void GetLocalBoundingBox(CBoundingBox& out) override;

  // Reads the text, picks the template and attaches the element with the common element.
  void ReadDescription(CCombatEffect* instance, const char* text, CSfxCommonElement* common);
  // The animation's place 0..1 at the time: looped or held at its end.
  float AnimationPhase(CGameTime time) const;
  // The animation slot's pose at the time into the element's pose; false without an animation.
  bool EvaluatePose(CGameTime time);
  // Rotation, then anchor: stored in worldMatrix.
  void ComputeWorldMatrix();

  CMeshTemplate* meshTemplate = nullptr;
  float rotation[4] = {0, 0, 0, 1};
  float color[4] = {1, 1, 1, 1};
  int32_t animationSlot = -1;
  uint8_t loopAnimation = 0;
  std::unique_ptr<CMeshPose> pose;
  Matrix worldMatrix = Matrix::Identity();
  // What draws the mesh: made on the first drawing.
  std::unique_ptr<CMeshObject> shown;
};

// Loads every template a "mesh" text names.
void PreloadMeshDescription(const char* text);
