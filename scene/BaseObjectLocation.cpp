// The object's location: the location update that keeps the four matrices, the children and the
// terrain grid in step with Position, Rotation, Scale and the parent; the setters and the teleports.

#include <cmath>
#include <cstring>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/ObjectTransform.h"
#include "scene/ScenePhysicsHooks.h"
#include "script/LuaSystem.h"
#include "sound/SoundStub.h"

namespace {

constexpr float kFlagTurn = 90.0f;
// The profiler row "Callback" that times the location callback of scripts.
constexpr int kCallbackCounter = 60;

// How deep the running location updates nest (main thread only).
int gLocationUpdateDepth = 0;

bool SameBits(const Vector& a, const Vector& b) {
  return std::memcmp(&a, &b, sizeof(Vector)) == 0;
}

// The refusal of a value from outside that is not a finite number.
bool Refused(const CBaseObject* object, const char* what) {
  if (gConsole) gConsole->print(1, "%s: %s is not a finite number, kept the old value", object->Name, what);
  return true;
}

}  // namespace

void CBaseObject::UpdateLocation(bool rebuildLocal, bool updateChildren) {
  // The counter times the whole update from its outermost call: the children's updates run inside it.
  const bool outermost = gLocationUpdateDepth == 0;
  if (outermost) GameFrame().BeginCounter(CGameFrame::COUNTER_UPDATE_LOCATION);
  ++gLocationUpdateDepth;
  // The local matrices are functions of Position, Rotation and Scale alone: unchanged values (as for
  // every child below an object that moved) leave them as they were built.
  const bool unchanged = (localBuilt & LOCAL_BUILT_INVERSE) && SameBits(Position, builtPosition) &&
                         SameBits(Rotation, builtRotation) && SameBits(Scale, builtScale);
  const bool buildMatrix = rebuildLocal && !(unchanged && (localBuilt & LOCAL_BUILT_MATRIX));
  if (!unchanged || buildMatrix) {
    const CRotationTerms terms = RotationTerms(Rotation);
    if (buildMatrix) locationMatrix = BuildLocalMatrix(Position, terms, Scale);
    if (!unchanged) {
      inverseLocationMatrix = BuildInverseLocalMatrix(Position, terms, Scale);
      builtPosition = Position;
      builtRotation = Rotation;
      builtScale = Scale;
      localBuilt = LOCAL_BUILT_INVERSE;
    }
    if (rebuildLocal) localBuilt |= LOCAL_BUILT_MATRIX;
  }
  if (!belongsTo || (belongsTo->typeBits & TYPE_SCENE)) {
    renderMatrix = locationMatrix;
    inverseRenderMatrix = inverseLocationMatrix;
  } else {
    renderMatrix = MultiplyTransforms(locationMatrix, belongsTo->renderMatrix);
    inverseRenderMatrix = MultiplyTransforms(belongsTo->inverseRenderMatrix, inverseLocationMatrix);
  }
  // Written only when it changes: the flags' line stays clean.
  const uint8_t flags = TransformDeterminant(renderMatrix) < 0.0f
                            ? static_cast<uint8_t>(stateFlags | STATE_MIRRORED)
                            : static_cast<uint8_t>(stateFlags & ~STATE_MIRRORED);
  if (flags != stateFlags) stateFlags = flags;
  if (updateChildren) {
    for (CBaseObject* child = objfirst; child; child = child->next) child->UpdateLocation(true, true);
  }
  ComputeGlobalBB();
  // Only an object that is in the grid is moved between its cells.
  if (cellRange[0] != -1 && gObjectManager) {
    CBoundingBox box;
    GetGlobalBB(box);
    gObjectManager->GetTerrain().MovePlacedObject(this, box);
  }
  if (soundStub) soundStub->UpdatePositionFromOwner(this);
  if (stateFlags & STATE_LOCATION_CALLBACK) {
    GameFrame().BeginCounter(kCallbackCounter);
    gLua.CallObjectMethod(this, "LocationUpdateCallback");
    GameFrame().EndCounter(kCallbackCounter);
  }
  --gLocationUpdateDepth;
  if (outermost) GameFrame().EndCounter(CGameFrame::COUNTER_UPDATE_LOCATION);
}

void CBaseObject::UpdateSectorPlacement() {
  if (!gObjectManager) return;
  CBoundingBox box;
  GetGlobalBB(box);
  gObjectManager->GetTerrain().UpdateObjectCells(this, box, true);
}

void CBaseObject::SetPosition(float x, float y, float z) {
  if (!IsFinite(x, y, z) && Refused(this, "position")) return;
  Position = Vector(x, y, z, 1.0f);
  UpdateLocation(true, true);
}

void CBaseObject::SetPosition(const CVector3& position) {
  if (position.x == Position.x && position.y == Position.y && position.z == Position.z) return;
  SetPosition(position.x, position.y, position.z);
}

void CBaseObject::SetRotation(const CVector3& angles) {
  if (angles.x == Rotation.x && angles.y == Rotation.y && angles.z == Rotation.z) return;
  if (!IsFinite(angles.x, angles.y, angles.z) && Refused(this, "rotation")) return;
  Rotation = Vector(NormalizeAngle(angles.x), NormalizeAngle(angles.y), NormalizeAngle(angles.z), 1.0f);
  UpdateLocation(true, true);
}

void CBaseObject::SetScale(float x, float y, float z) {
  SetScale(CVector3(x, y, z));
}

void CBaseObject::SetScale(const CVector3& scale) {
  if (scale.x == Scale.x && scale.y == Scale.y && scale.z == Scale.z) return;
  if (!IsFinite(scale.x, scale.y, scale.z) && Refused(this, "scale")) return;
  Scale = Vector(scale.x, scale.y, scale.z, 1.0f);
  UpdateLocation(true, true);
}

void CBaseObject::SetLocationMatrix(const Matrix& matrix) {
  if (!IsFinite(matrix) && Refused(this, "location matrix")) return;
  DecomposeTransform(matrix, Position, Scale, Rotation);
  UpdateLocation(true, true);
}

void CBaseObject::SetGlobalLocation(const Matrix& matrix) {
  if (!IsFinite(matrix) && Refused(this, "global matrix")) return;
  locationMatrix = belongsTo ? MultiplyTransforms(matrix, belongsTo->inverseRenderMatrix) : matrix;
  localBuilt &= static_cast<uint8_t>(~LOCAL_BUILT_MATRIX);
  DecomposeTransform(locationMatrix, Position, Scale, Rotation);
  UpdateLocation(false, true);
}

void CBaseObject::SetGlobalLocationMatrix(const Matrix& matrix) {
  if (!IsFinite(matrix) && Refused(this, "global matrix")) return;
  locationMatrix = belongsTo ? MultiplyTransforms(matrix, belongsTo->inverseRenderMatrix) : matrix;
  localBuilt &= static_cast<uint8_t>(~LOCAL_BUILT_MATRIX);
  Vector axisLengths;
  DecomposeTransform(locationMatrix, Position, axisLengths, Rotation);
  UpdateLocation(false, true);
}

void CBaseObject::Teleport(const CVector3& position, const CVector3& angles) {
  Teleport3(position, angles, 0);
}

void CBaseObject::Teleport3(const CVector3& position, const CVector3& angles, int32_t physicsFlag) {
  // A teleport is refused whole, before anything moves: a place or a turn that is no number, or a place
  // the object's physics cannot take, leaves the object and its body where they are.
  if (!IsFinite(position.x, position.y, position.z) && Refused(this, "teleport position")) return;
  if (!IsFinite(angles.x, angles.y, angles.z) && Refused(this, "teleport rotation")) return;
  CScenePhysicsHooks* hooks = physicsInst ? GetScenePhysicsHooks() : nullptr;
  if (hooks && !hooks->AcceptsPlace(this, position)) return;
  SetPosition(position);
  SetRotation(angles);
  // The body follows the object.
  if (hooks) hooks->Teleport(this, position, angles, physicsFlag);
}

void CBaseObject::Teleport(CBaseObject* destination) {
  if (!destination) {
    if (gConsole) gConsole->print(1, "%s: attempt to teleport to a NULL destination", Name);
    return;
  }
  const CVector3 extra(0.0f, (destination->typeBits & TYPE_FLAG) ? kFlagTurn : 0.0f, 0.0f);
  TeleportToMatrix(destination->renderMatrix, extra);
}

void CBaseObject::TeleportToMatrix(const Matrix& matrix, const CVector3& extraAngles) {
  if (!IsFinite(matrix) && Refused(this, "teleport matrix")) return;
  if (!IsFinite(extraAngles.x, extraAngles.y, extraAngles.z) && Refused(this, "rotation")) return;
  Vector position, scale, angles;
  DecomposeTransform(matrix, position, scale, angles);
  float x = angles.x, y = angles.y, z = angles.z;
  // Within half a degree of 180 about z: the equivalent triple, which turns z near 0 instead.
  if (std::floor(z + 0.5f) == 180.0f) {
    x = std::fmod(x + 180.0f, 360.0f);
    y = std::fmod(180.0f - y, 360.0f);
    if (y < 0.0f) y += 360.0f;
    z = std::fmod(z + 180.0f, 360.0f);
  }
  x = NormalizeAngle(x) + extraAngles.x;
  y = NormalizeAngle(y) + extraAngles.y;
  z = NormalizeAngle(z) + extraAngles.z;
  Teleport(CVector3(position.x, position.y, position.z), CVector3(x, y, z));
}
