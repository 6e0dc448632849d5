// The vehicles' savegame chunks, one routine per class for both directions, after the mesh object's
// chunks. Items are read back in the order they were written, so a tag used twice ("blk1", "blk2",
// "SWBo") takes its own item. Values that cannot be right (a controller or AI mode out of range, blocks
// of another size, more weld joints than the group holds) are logged with the vehicle's name and leave
// the current values.

#include <cmath>
#include <cstring>

#include "character/ChunkTransfer.h"
#include "character/vehicles/RiddenVehicles.h"
#include "character/vehicles/VehicleObject.h"
#include "character/vehicles/VehicleWithDriver.h"
#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "physics/PhysicsDetail.h"
#include "platform/karma/Karma.h"
#include "scene/ObjectTransform.h"

using character_chunks::Transfer;
using character_chunks::TransferExact;

namespace {

constexpr const char* kVehicle = "Vehicle";

// Whether a saved state block can be taken: every float finite, the driven-axle count one of the
// three axles, the break state a flag.
bool BlockInRange(const CByteImage<CVehicleObject::kBlockSize>& block) {
  for (int32_t at = 0; at < CVehicleObject::kBlockSize; at += 4) {
    // The spare words, the camera view index and the two below are no floats.
    if (at == 0 || at == 8 || at == CVehicleObject::BLOCK_CAMERA_VIEW ||
        at == CVehicleObject::BLOCK_DRIVEN_AXLES || at == CVehicleObject::BLOCK_BREAK_STATE)
      continue;
    if (!std::isfinite(block.Get<float>(at))) return false;
  }
  const int32_t driven = block.Get<int32_t>(CVehicleObject::BLOCK_DRIVEN_AXLES);
  return driven >= 1 && driven <= CVehicleObject::kAxleCount &&
         block.bytes[CVehicleObject::BLOCK_BREAK_STATE] <= 1;
}

// A plain item of the field's size; true when it was read.
template <typename T>
bool Item(ChunkSaver& saver, const char* tag, T& field, const char* name) {
  return Transfer(saver, tag, field, name, kVehicle);
}

// The three points (or numbers) of one camera channel in a group.
template <typename T>
void CameraGroup(ChunkSaver& saver, const char* group, T (&values)[3], const char* name) {
  saver.BeginChunk(group);
  if (!saver.IsGroupMissing()) {
    Item(saver, "cd1p", values[0], name);
    Item(saver, "cd1c", values[1], name);
    Item(saver, "cd1u", values[2], name);
  }
  saver.EndChunk(group);
}

}  // namespace

void CVehicleObject::SerializeSavegame(int32_t pass) {
  CMeshObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  if (!saver.IsWriting() && !saver.IsReading()) return;
  SerializeVehicleChunks(saver.IsReading() ? 1 : 0);
}

void CVehicleObject::SerializeVehicleChunks(int32_t mode) {
  ChunkSaver& saver = gChunkSaver;
  const bool reading = mode == 1;
  // 1 to 4
  Item(saver, "AnIn", analogInput_, Name);
  Item(saver, "PCTp", permitted_, Name);
  float steering = appliedSteering_;
  if (Item(saver, "CuSt", steering, Name) && reading) {
    if (std::isfinite(steering)) {
      appliedSteering_ = steering;
    } else if (gConsole) {
      gConsole->print(1, "Vehicle %s: applied steering %g is refused", Name, steering);
    }
  }
  CByteImage<kBlockSize> block = block_;
  if (TransferExact(saver, "blk1", block.bytes.data(), kBlockSize, Name, kVehicle)) {
    if (BlockInRange(block)) {
      block_ = block;
    } else if (gConsole) {
      gConsole->print(1, "Vehicle %s: its state block holds a value out of range; ignored", Name);
    }
  }
  // 5: assigned as it stands, no permission check and no change to freezing.
  int32_t controller = controller_;
  if (Item(saver, "vehC", controller, Name)) {
    if (controller < CONTROLLER_NONE || controller > CONTROLLER_AI) {
      if (gConsole) gConsole->print(1, "Vehicle %s: controller kind %d is refused", Name, controller);
    } else {
      controller_ = controller;
    }
  }
  // 6, 7
  Item(saver, "vehT", vehicleType_, Name);
  saver.SaveBodyRef("Chas", chassis_);
  saver.SaveBodyRef("SWBo", steeringWheelBody_);
  saver.SaveSubobjectRef("SWJo", steeringWheelMotor_);
  // 8
  for (CAxle& axle : axles_) {
    int32_t hasLeft = axle.left ? 1 : 0;
    int32_t hasRight = axle.right ? 1 : 0;
    Item(saver, "LVhe", hasLeft, Name);
    Item(saver, "RVhe", hasRight, Name);
    if (hasLeft == 1) saver.SaveNamedRagDollElementRef("$DlL", axle.left);
    if (hasRight == 1) saver.SaveNamedRagDollElementRef("$DlR", axle.right);
    saver.SaveSubobjectRef("LeSt", axle.leftSteering);
    saver.SaveSubobjectRef("RiSt", axle.rightSteering);
    saver.SaveSubobjectRef("LeMo", axle.leftSpin);
    saver.SaveSubobjectRef("RiMo", axle.rightSpin);
    Item(saver, "Axi1", axle.configured, Name);
    Item(saver, "Axi2", axle.steering, Name);
    Item(saver, "Axi3", axle.spinDifference, Name);
    Item(saver, "Axi4", axle.meanSpin, Name);
    if (reading && !(std::isfinite(axle.spinDifference) && std::isfinite(axle.meanSpin))) {
      if (gConsole) gConsole->print(1, "Vehicle %s: an axle's saved spin is not finite; taken as 0", Name);
      axle.spinDifference = axle.meanSpin = 0.0f;
    }
    Item(saver, "Axi5", axle.contact, Name);
    // A configured axle needs all its parts: one that did not come back is free again.
    if (reading && axle.configured &&
        (!axle.left || !axle.right || !axle.leftSpin || !axle.rightSpin ||
         (axle.steering && (!axle.leftSteering || !axle.rightSteering)))) {
      if (gConsole) gConsole->print(1, "Vehicle %s: an axle lost its wheels in the savegame", Name);
      axle = CAxle();
    }
  }
  // 9 to 11
  TransferExact(saver, "blk1", ai_.block.bytes.data(), CVehicleAIControl::kBlockSize, Name, kVehicle);
  saver.SaveObjectRef("$Veh", ai_.OwnerRef());
  int32_t mode2 = ai_.GetVehicleAIMode();
  if (Item(saver, "AIMo", mode2, Name)) {
    if (mode2 < CVehicleAIControl::VEHICLE_AI_NOP || mode2 > CVehicleAIControl::VEHICLE_AI_NO_PHYSICS) {
      if (gConsole) gConsole->print(1, "Vehicle %s: AI mode %d is refused", Name, mode2);
    } else {
      ai_.SetVehicleAIMode(mode2);
    }
  }
  // 12, 13
  uint8_t hasDrive = drive_ ? 1 : 0;
  if (Item(saver, "bDrv", hasDrive, Name) && hasDrive == 1 && !drive_) CreateVehicleDrive(true);
  if (drive_) drive_->Serialize(mode);
  // 14
  if (controller_ == CONTROLLER_PLAYER) {
    CameraGroup(saver, "cmPs", sPlayerCamera.position, Name);
    CameraGroup(saver, "cmTg", sPlayerCamera.target, Name);
    CameraGroup(saver, "cmYw", sPlayerCamera.yaw, Name);
  }
  // 15: the drive input in force (steering, side, throttle, handbrake). The physics step of the frame
  // after a save uses the input of the frame before it, so a loaded game's first step needs it too, or the
  // car saved while driving would coast through it and take another path.
  float input[4] = {input_.steering, input_.side, input_.throttle, input_.handbrake};
  if (TransferExact(saver, "DrIn", input, sizeof input, Name, kVehicle)) {
    constexpr float kLargestInput = 1000.0f;
    bool inRange = true;
    for (float v : input) inRange = inRange && std::isfinite(v) && std::fabs(v) <= kLargestInput;
    if (inRange) {
      input_ = {input[0], input[1], input[2], input[3]};
    } else if (gConsole) {
      gConsole->print(1, "Vehicle %s: the saved drive input is out of range; ignored", Name);
    }
  }
}

void CCarObject::SerializeSavegame(int32_t pass) {
  CVehicleObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  if (!saver.IsWriting() && !saver.IsReading()) return;
  saver.BeginChunk("_CFS");
  if (!saver.IsGroupMissing()) {
    if (saver.IsReading()) {
      shadow_ = GetShadowObject();
      saver.SaveObjectRef("CFSo", shadow_);
      shadowId_ = kPendingId;
    } else {
      CBaseObject* shadow = GetShadowObject();
      saver.SaveObjectRef("CFSo", shadow);
    }
    Item(saver, "CFSb", baseOffset_, Name);
    Item(saver, "CFSl", liftOffset_, Name);
    Item(saver, "CFSs", lastContactStep_, Name);
    Item(saver, "CFSn", lastContactNormal_, Name);
    Item(saver, "CFSv", shadowState_, Name);
    if (saver.IsReading()) {
      // The step of the last contact is counted from; the offsets place the shadow.
      CPhysicsDetail::KeepSavedStep(lastContactStep_, Name, "shadow contact");
      for (CVector3* v : {&baseOffset_, &liftOffset_, &lastContactNormal_}) {
        if (IsFinite(v->x, v->y, v->z) && std::fabs(v->x) <= kKaWorldExtent * 10.0f &&
            std::fabs(v->y) <= kKaWorldExtent * 10.0f && std::fabs(v->z) <= kKaWorldExtent * 10.0f)
          continue;
        if (gConsole) gConsole->print(1, "Vehicle %s: a shadow offset out of range is taken as 0", Name);
        *v = CVector3(0.0f, 0.0f, 0.0f);
      }
    }
  }
  saver.EndChunk("_CFS");
}

// ---- with a driver ---------------------------------------------------------------------------------

void CVehicleWithDriverObject::SerializeSavegame(int32_t pass) {
  CMeshObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  if (!saver.IsWriting() && !saver.IsReading()) return;
  SerializeWithDriverChunks(saver.IsReading() ? 1 : 0);
}

void CVehicleWithDriverObject::SerializeWithDriverChunks(int32_t mode) {
  SerializeVehicleChunks(mode);
  ChunkSaver& saver = gChunkSaver;
  const bool reading = mode == 1;
  // Reading adds a fix-up for the field itself, patched once every object exists; the pose is set
  // up again by the scripts.
  if (reading) {
    pose_.SetCharacter(nullptr);
    driver_ = GetDriver();  // never a deleted one, should the item be missing
    saver.SaveObjectRef("$bas", driver_);
    driverId_ = kPendingId;
  } else {
    CBaseCharacterObject* driver = GetDriver();
    saver.SaveObjectRef("$bas", driver);
  }
  int32_t count = GetWeldJointCount();
  const bool counted = Item(saver, "oiCn", count, Name);
  if (!reading) {
    for (MdtConstraint*& joint : welds_) {
      saver.BeginChunk("Join");
      saver.SaveJoint(joint);
      saver.EndChunk("Join");
    }
  } else if (counted) {
    const int32_t stored = saver.CountChildren("Join");
    if (count < 0 || count > stored) {
      if (gConsole)
        gConsole->print(1, "Vehicle %s: %d weld joints are refused (the savegame holds %d)", Name, count,
                        stored);
    } else {
      welds_.clear();
      for (int32_t i = 0; i < count; ++i) {
        MdtConstraint* joint = nullptr;
        saver.SkipToNextChild("Join");
        saver.BeginChunk("Join");
        saver.SaveJoint(joint);
        saver.EndChunk("Join");
        // A joint of a kind that cannot be made again keeps its slot, empty.
        welds_.push_back(joint);
      }
    }
  }
  uint8_t block[8] = {};
  std::memcpy(block + 4, &maxWeldForce_, sizeof(float));
  if (TransferExact(saver, "blk2", block, sizeof block, Name, kVehicle))
    std::memcpy(&maxWeldForce_, block + 4, sizeof(float));
}

// ---- scooter and pontoon ---------------------------------------------------------------------------

void CScooterObject::SerializeSavegame(int32_t pass) {
  CMeshObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  if (!saver.IsWriting() && !saver.IsReading()) return;
  SerializeWithDriverChunks(saver.IsReading() ? 1 : 0);
  MdtBody* body = saver.IsWriting() ? GetSideForceBody() : sideBody_;
  saver.SaveBodyRef("SWBo", body);
  sideBody_ = body;
  uint8_t block[12] = {};
  std::memcpy(block, &spare_, 4);
  std::memcpy(block + 4, &sideForceRest_, 4);
  std::memcpy(block + 8, &sideForceFull_, 4);
  if (TransferExact(saver, "blk2", block, sizeof block, Name, kVehicle)) {
    std::memcpy(&spare_, block, 4);
    std::memcpy(&sideForceRest_, block + 4, 4);
    std::memcpy(&sideForceFull_, block + 8, 4);
  }
}

void CPontoonObject::WriteBlock(uint8_t out[kBlockSize]) const {
  std::memset(out, 0, kBlockSize);
  out[0] = spare0_;
  out[1] = driveSet_;
  out[2] = spare1_;
  std::memcpy(out + 3, &thrustPoint_, 12);
  std::memcpy(out + 15, &thrustFactor_, 4);
  std::memcpy(out + 19, &torqueFactor_, 4);
  std::memcpy(out + 23, &propellerFactor_, 4);
  std::memcpy(out + 27, &idleFactor_, 4);
  std::memcpy(out + 31, &propellerAngle_, 4);
  std::memcpy(out + 35, &steeringJoint_, 4);
  std::memcpy(out + 39, &steeringAtLeft_, 12);
  std::memcpy(out + 51, &steeringAtRight_, 12);
}

void CPontoonObject::ReadBlock(const uint8_t in[kBlockSize]) {
  spare0_ = in[0];
  driveSet_ = in[1];
  spare1_ = in[2];
  std::memcpy(&thrustPoint_, in + 3, 12);
  std::memcpy(&thrustFactor_, in + 15, 4);
  std::memcpy(&torqueFactor_, in + 19, 4);
  std::memcpy(&propellerFactor_, in + 23, 4);
  std::memcpy(&idleFactor_, in + 27, 4);
  std::memcpy(&propellerAngle_, in + 31, 4);
  std::memcpy(&steeringJoint_, in + 35, 4);
  std::memcpy(&steeringAtLeft_, in + 39, 12);
  std::memcpy(&steeringAtRight_, in + 51, 12);
}

void CPontoonObject::SerializeSavegame(int32_t pass) {
  CMeshObject::SerializeSavegame(pass);
  ChunkSaver& saver = gChunkSaver;
  if (!saver.IsWriting() && !saver.IsReading()) return;
  SerializeWithDriverChunks(saver.IsReading() ? 1 : 0);
  uint8_t block[kBlockSize];
  WriteBlock(block);
  if (TransferExact(saver, "SOb2", block, kBlockSize, Name, kVehicle)) ReadBlock(block);
}
