/*
 * Carries the settings of a live Karma constraint into plain blocks, moves those blocks to or from
 * tagged savegame items, and sets them on a constraint again. Capture, Serialize and Apply each
 * handle the part common to joints first and then the part of the joint's kind. To save, Capture
 * must come before Serialize with mode 0; to load, Serialize with mode 1 must come before Apply.
 * Writing and reading share each block's Visit, so the order of its calls is the layout of the
 * item. The factory at the end chooses the state class for a joint kind.
 */
#include "physics/JointState.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/log/Console.h"
#include "core/storage/ChunkSaver.h"
#include "platform/karma/KarmaJoints.h"
#include "scene/SavegameRecord.h"

using scene_savegame::CRecord;

namespace {

// True when no value is a NaN or an infinity; an empty range passes.
bool AllFinite(const float* values, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!std::isfinite(values[i])) return false;
  return true;
}
// The array forms take the count from the declared type, so a field whose size changes is still
// checked whole.
template <size_t N>
bool AllFinite(const float (&values)[N]) {
  return AllFinite(values, N);
}
template <size_t N, size_t M>
bool AllFinite(const float (&values)[N][M]) {
  // Walks the rows as one run of N * M floats.
  return AllFinite(&values[0][0], N * M);
}

void Vector3(CRecord& r, float* v) {
  r.Field(v[0]);
  r.Field(v[1]);
  r.Field(v[2]);
}

// Writes the block, or reads it into a copy that replaces the block only when it is whole and finite.
template <typename TBlock>
void SerializeBlock(const char* tag, TBlock& block) {
  // The copy starts with the block's present values, and Visit works on it in both directions, so
  // the block itself is not touched until the last line.
  TBlock copy = block;
  const bool read = scene_savegame::RawRecord<TBlock::kSize>(
      tag,
      [&](CRecord& r) {
        copy.Visit(r);
        // Checks that the fields and padding Visit went through add up to the size the block
        // declares. A field added to Visit without changing kSize shows up here as a console
        // message.
        if (r.Size() != static_cast<size_t>(TBlock::kSize) && gConsole)
          gConsole->print(1, "Joint state item %s is laid out as %d bytes instead of %d", tag,
                          static_cast<int>(r.Size()), static_cast<int>(TBlock::kSize));
      },
      "a joint state");
  // Without a successful read the block keeps what it held before the call.
  if (!read) return;
  // One bad number drops the whole item, not just its field, so a block never mixes loaded values
  // with earlier ones.
  if (!copy.IsFinite()) {
    if (gConsole)
      gConsole->print(1, "Savegame item %s of a joint state holds a number that is not finite; ignored", tag);
    return;
  }
  block = copy;
}

// A 4-byte mode word as a block of its own.
struct CWord {
  static constexpr int32_t kSize = 4;
  int32_t value = 0;
  void Visit(CRecord& r) { r.Field(value); }
  // Any bit pattern of an integer is a number, so there is nothing to reject.
  bool IsFinite() const { return true; }
};

// One mode word; reading keeps the field when the item is missing or of another size.
void SerializeWord(const char* tag, int32_t& value) {
  CWord word{.value = value};
  SerializeBlock(tag, word);
  value = word.value;
}

}  // namespace

// ---- blocks ----

void CJointInfo::Visit(CRecord& r) {
  // The calls below fix the layout: fifteen vectors of three floats, then the enabled switch.
  // Swapping two of them would keep the size, so the size check would stay silent while older
  // savegames loaded into the wrong fields.
  r.Padding(4);
  Vector3(r, attachment[0]);
  Vector3(r, attachment[1]);
  Vector3(r, axisPrimary);
  Vector3(r, axisOrthogonal);
  Vector3(r, bodyPrimary[0]);
  Vector3(r, bodyPrimary[1]);
  Vector3(r, bodyOrthogonal[0]);
  Vector3(r, bodyOrthogonal[1]);
  Vector3(r, constraintVectors[0][0]);
  Vector3(r, constraintVectors[0][1]);
  Vector3(r, constraintVectors[1][0]);
  Vector3(r, constraintVectors[1][1]);
  Vector3(r, vectorValues[0]);
  Vector3(r, vectorValues[1]);
  Vector3(r, reference);
  r.Field(enabled);
}
bool CJointInfo::IsFinite() const {
  // The constraint vectors are 2 by 2 by 3, which the array forms do not cover, so they are passed
  // as a run of 12 floats. The enabled switch is not a float and is left out.
  return AllFinite(attachment) && AllFinite(axisPrimary) && AllFinite(axisOrthogonal) &&
         AllFinite(bodyPrimary) && AllFinite(bodyOrthogonal) && AllFinite(&constraintVectors[0][0][0], 12) &&
         AllFinite(vectorValues) && AllFinite(reference);
}

void CJointLimitBlock::Visit(CRecord& r) {
  r.Padding(1);
  r.Field(holdsLimit);
  r.Field(hasLower);
  r.Padding(1);
  for (CStop* stop : {&lower, &upper}) {
    // Both stops store the same four floats, but the flag of the lower one is written before the
    // loop, while that of the upper one stands between the two stops. Hence the test inside the
    // loop.
    if (stop == &upper) {
      r.Field(hasUpper);
      r.Padding(3);
    }
    r.Field(stop->stiffness);
    r.Field(stop->damping);
    r.Field(stop->restitution);
    r.Field(stop->position);
  }
  r.Field(position);
  r.Field(driven);
  r.Field(limited);
  r.Padding(2);
  r.Field(driveVelocity);
  r.Field(driveForce);
  r.Field(forceMixing);
  r.Field(softStops);
  r.Field(bounce);
}
bool CJointLimitBlock::IsFinite() const {
  // The floats are listed by hand, so a float added to the block must be added here too, or a NaN
  // in it would be accepted. The flags are not tested.
  const float values[] = {lower.stiffness, lower.damping, lower.restitution, lower.position,
                          upper.stiffness, upper.damping, upper.restitution, upper.position,
                          position,        driveVelocity, driveForce,        forceMixing};
  return AllFinite(values);
}

void CSkeletalBlock::Visit(CRecord& r) {
  r.Padding(4);
  for (float& v : drive) r.Field(v);
  r.Field(coneAngle);
  r.Field(coneSecondaryAngle);
  r.Field(twistAngle);
  for (float& v : cone) r.Field(v);
  // The two pairs are interleaved in the item: first element of each, then second of each. Looping
  // over one array after the other would swap the middle two values.
  r.Field(coneSecondary[0]);
  r.Field(twist[0]);
  r.Field(coneSecondary[1]);
  r.Field(twist[1]);
  for (float& v : axisForceMixing) r.Field(v);
  for (float& v : axisFudge) r.Field(v);
  for (float& v : axisAngle) r.Field(v);
  for (float(&v)[3] : vectors) Vector3(r, v);
  r.Padding(4);
}
bool CSkeletalBlock::IsFinite() const {
  return AllFinite(drive) && std::isfinite(coneAngle) && std::isfinite(coneSecondaryAngle) &&
         std::isfinite(twistAngle) && AllFinite(cone) && AllFinite(coneSecondary) && AllFinite(twist) &&
         AllFinite(axisForceMixing) && AllFinite(axisFudge) && AllFinite(axisAngle) && AllFinite(vectors);
}

void CCarWheelBlock::Visit(CRecord& r) {
  r.Padding(4);
  Vector3(r, steeringAxis);
  Vector3(r, hingeAxis);
  r.Field(steeringAngle);
  // CaptureKind fills these with the steering rate, the hinge angle and the hinge rate, in that
  // order.
  for (float& v : values) r.Field(v);
  for (float& v : steeringDrive) r.Field(v);
  r.Field(steeringLocked);
  r.Padding(3);
  for (float& v : hingeDrive) r.Field(v);
  for (float& v : suspension) r.Field(v);
  // The suspension position, then its rate.
  for (float& v : travel) r.Field(v);
}
bool CCarWheelBlock::IsFinite() const {
  return AllFinite(steeringAxis) && AllFinite(hingeAxis) && std::isfinite(steeringAngle) &&
         AllFinite(values) && AllFinite(steeringDrive) && AllFinite(hingeDrive) && AllFinite(suspension) &&
         AllFinite(travel);
}

void CAngular3Block::Visit(CRecord& r) {
  r.Padding(1);
  r.Field(rotationEnabled);
  r.Padding(2);
  r.Field(stiffness);
  r.Field(damping);
}
bool CAngular3Block::IsFinite() const {
  return std::isfinite(stiffness) && std::isfinite(damping);
}

void CSpring6Block::Visit(CRecord& r) {
  r.Padding(4);
  // Six vectors of 12 bytes, 72 bytes of floats after the padding. The order of this list is part
  // of the layout.
  for (float* v : {linearStiffness, linearDamping, angularStiffness, angularDamping, linearRest, angularRest})
    Vector3(r, v);
}
bool CSpring6Block::IsFinite() const {
  return AllFinite(linearStiffness) && AllFinite(linearDamping) && AllFinite(angularStiffness) &&
         AllFinite(angularDamping) && AllFinite(linearRest) && AllFinite(angularRest);
}

void CConeLimitBlock::Visit(CRecord& r) {
  r.Padding(4);
  r.Field(halfAngle);
  r.Field(stiffness);
  r.Field(damping);
}
bool CConeLimitBlock::IsFinite() const {
  return std::isfinite(halfAngle) && std::isfinite(stiffness) && std::isfinite(damping);
}

// ---- the base record ----

bool CJointState::ModeMatches(int32_t mode) {
  // Mode 0 goes with an open savegame being written, mode 1 with one being read; any other value
  // never matches. The mode is not passed on to SerializeBlock, so this test is what ties the
  // direction the caller asked for to the one the chunk saver is in.
  const bool matches = (mode == 0 && gChunkSaver.IsWriting()) || (mode == 1 && gChunkSaver.IsReading());
  if (!matches && gConsole)
    gConsole->print(1, "Joint state: savegame mode %d does not match the open savegame; nothing done", mode);
  return matches;
}

void CJointState::Capture() {
  MdtConstraint* c = constraint_;
  // Without a constraint the blocks keep their present contents, so a state that was loaded can
  // still be written again.
  if (!c) return;
  CaptureBase(c);
  CaptureKind(c);
}

void CJointState::CaptureBase(MdtConstraint* c) {
  MdtConstraintGetPosition(c, info_.reference);
  info_.enabled = MdtConstraintIsEnabled(c) ? 1 : 0;
  // The bodies are noted in the state only: the INFO item holds info_ without them, and ApplyBase
  // does not attach them.
  firstBody_ = MdtConstraintGetBody(c, 0);
  secondBody_ = MdtConstraintGetBody(c, 1);
  MdtConstraintBodyGetPosition(c, 0, info_.attachment[0]);
  MdtConstraintBodyGetPosition(c, 1, info_.attachment[1]);
  // The shared axes are those of the second body, index 1. The loop below reads the same pair
  // again, so after a capture axisPrimary equals bodyPrimary[1].
  MdtConstraintBodyGetAxes(c, 1, info_.axisPrimary, info_.axisOrthogonal);
  for (int i = 0; i < 2; ++i) MdtConstraintBodyGetAxes(c, i, info_.bodyPrimary[i], info_.bodyOrthogonal[i]);
  // This kit keeps no per-body constraint vectors nor vector values: their slots stay 0.
}

void CJointState::Apply() {
  MdtConstraint* c = constraint_;
  if (!c) return;
  ApplyBase(c);
  ApplyKind(c);
  // The enabled switch goes last, after the kind's block.
  const bool enabled = MdtConstraintIsEnabled(c);
  if (info_.enabled && !enabled) MdtConstraintEnable(c);
  if (!info_.enabled && enabled) MdtConstraintDisable(c);
}

void CJointState::ApplyBase(MdtConstraint* c) {
  // The joint's own position and axes go before those of the bodies. Should a joint-wide setter
  // also move the bodies' frames, the saved values for each body still have the last word.
  MdtConstraintSetPosition(c, info_.reference);
  MdtConstraintBodySetPosition(c, 0, info_.attachment[0]);
  MdtConstraintBodySetPosition(c, 1, info_.attachment[1]);
  MdtConstraintSetAxes(c, info_.axisPrimary, info_.axisOrthogonal);
  for (int i = 0; i < 2; ++i) MdtConstraintBodySetAxes(c, i, info_.bodyPrimary[i], info_.bodyOrthogonal[i]);
}

void CJointState::Serialize(int32_t mode) {
  // On a mismatch no item is written or read and the blocks stay as they are.
  if (!ModeMatches(mode)) return;
  // The common item comes first and the items of the kind follow, in the same order for writing
  // and reading.
  SerializeBlock("INFO", info_);
  SerializeKind();
}

// ---- hinge and prismatic ----

void CLimitedJointState::CaptureKind(MdtConstraint* c) {
  MdtLimitParams l;
  // When the constraint gives no limit, limit_ is left alone, including holdsLimit.
  if (!MdtConstraintGetLimit(c, &l)) return;
  // Marks that a limit was captured. ApplyKind does not consult it; it asks the constraint itself
  // whether there is a limit to set.
  limit_.holdsLimit = 1;
  limit_.position = l.position;
  limit_.limited = l.limited;
  limit_.softStops = l.softStops;
  limit_.forceMixing = l.forceMixing;
  limit_.driven = l.driven;
  limit_.driveVelocity = l.driveVelocity;
  limit_.driveForce = l.driveForce;
  limit_.bounce = l.bounce;
  limit_.hasLower = l.hasLower;
  limit_.lower = {l.lower.stiffness, l.lower.damping, l.lower.restitution, l.lower.position};
  limit_.hasUpper = l.hasUpper;
  limit_.upper = {l.upper.stiffness, l.upper.damping, l.upper.restitution, l.upper.position};
}

void CLimitedJointState::ApplyKind(MdtConstraint* c) {
  MdtLimitParams l;
  // Starts from the constraint's current limit and overwrites it field by field, so whatever the
  // record does not supply survives the final set.
  if (MdtConstraintGetLimit(c, &l)) {
    l.position = limit_.position;
    // Flags come back from the savegame as numbers; comparing with 0 makes any other value count
    // as on.
    l.limited = limit_.limited != 0;
    l.softStops = limit_.softStops != 0;
    l.forceMixing = limit_.forceMixing;
    l.driven = limit_.driven != 0;
    l.driveVelocity = limit_.driveVelocity;
    l.driveForce = limit_.driveForce;
    l.bounce = limit_.bounce != 0;
    // A stop the record does not hold leaves the constraint's as it is.
    if (limit_.hasLower) {
      l.hasLower = true;
      l.lower = {limit_.lower.stiffness, limit_.lower.damping, limit_.lower.restitution,
                 limit_.lower.position};
    }
    // With hasLower 0 and hasUpper 1 in the record, a constraint that has both stops keeps its own
    // lower stop and takes the saved upper one.
    if (limit_.hasUpper) {
      l.hasUpper = true;
      l.upper = {limit_.upper.stiffness, limit_.upper.damping, limit_.upper.restitution,
                 limit_.upper.position};
    }
    MdtConstraintSetLimit(c, l);
  }
}

void CLimitedJointState::SerializeKind() {
  // Hinge and prismatic joints share this item; nothing in it tells them apart, so the kind must
  // be known before loading.
  SerializeBlock("JLI1", limit_);
}

// ---- skeletal ----

void CSkeletalJointState::CaptureKind(MdtConstraint* c) {
  MdtSkeletalParams p;
  if (!MdtSkeletalGetParams(c, &p)) return;
  // The index of each mode is used in three places that must agree: here, in ApplyKind and in the
  // tag list of SerializeKind. Index 2, for example, is the twist limit mode and is stored under
  // "SoLi".
  modes[0] = p.hardLimitMode;
  modes[1] = p.coneLimitMode;
  modes[2] = p.twistLimitMode;
  modes[3] = p.angularDrive;
  modes[4] = p.linearDrive;
  CSkeletalBlock& s = skeletal_;
  std::memcpy(s.drive, p.drive, sizeof s.drive);
  s.coneAngle = p.coneAngle;
  s.coneSecondaryAngle = p.coneSecondaryAngle;
  s.twistAngle = p.twistAngle;
  std::memcpy(s.cone, p.cone, sizeof s.cone);
  std::memcpy(s.coneSecondary, p.coneSecondary, sizeof s.coneSecondary);
  std::memcpy(s.twist, p.twist, sizeof s.twist);
  std::memcpy(s.axisForceMixing, p.axisForceMixing, sizeof s.axisForceMixing);
  std::memcpy(s.axisFudge, p.axisFudge, sizeof s.axisFudge);
  std::memcpy(s.axisAngle, p.axisAngle, sizeof s.axisAngle);
  // The axes fill the rows from 0 on and the angular velocity goes into row 3. Sizes are taken
  // from the source, since vectors is larger than either of them.
  std::memcpy(s.vectors, p.axes, sizeof p.axes);
  std::memcpy(s.vectors[3], p.angularVelocity, sizeof p.angularVelocity);
}

void CSkeletalJointState::ApplyKind(MdtConstraint* c) {
  MdtSkeletalParams p;
  // The current parameters are read first because not everything is put back: the axis angles and
  // the vectors are captured and saved, but p keeps the constraint's own values for them.
  if (MdtSkeletalGetParams(c, &p)) {
    p.hardLimitMode = modes[0];
    p.coneLimitMode = modes[1];
    p.twistLimitMode = modes[2];
    p.angularDrive = modes[3];
    p.linearDrive = modes[4];
    const CSkeletalBlock& s = skeletal_;
    std::memcpy(p.drive, s.drive, sizeof p.drive);
    p.coneAngle = s.coneAngle;
    p.coneSecondaryAngle = s.coneSecondaryAngle;
    p.twistAngle = s.twistAngle;
    std::memcpy(p.cone, s.cone, sizeof p.cone);
    std::memcpy(p.coneSecondary, s.coneSecondary, sizeof p.coneSecondary);
    std::memcpy(p.twist, s.twist, sizeof p.twist);
    std::memcpy(p.axisForceMixing, s.axisForceMixing, sizeof p.axisForceMixing);
    std::memcpy(p.axisFudge, s.axisFudge, sizeof p.axisFudge);
    MdtSkeletalSetParams(c, p);
  }
}

void CSkeletalJointState::SerializeKind() {
  SerializeBlock("Skel", skeletal_);
  const char* const tags[5] = {"HdLi", "CoLi", "SoLi", "DrAn", "DrLi"};
  // Each mode is an item of its own, so one that is missing from a savegame leaves only that mode
  // as it was.
  for (int i = 0; i < 5; ++i) SerializeWord(tags[i], modes[i]);
}

// ---- car wheel ----

void CCarWheelJointState::CaptureKind(MdtConstraint* c) {
  MdtCarWheelParams p;
  // On failure the wheel block keeps its earlier values.
  if (!MdtCarWheelGetParams(c, &p)) return;
  CCarWheelBlock& w = wheel_;
  std::memcpy(w.steeringAxis, p.steeringAxis, sizeof w.steeringAxis);
  std::memcpy(w.hingeAxis, p.hingeAxis, sizeof w.hingeAxis);
  w.steeringAngle = p.steeringAngle;
  // These three slots are known only by index; the order must stay the same for savegames to keep
  // their meaning.
  w.values[0] = p.steeringRate;
  w.values[1] = p.hingeAngle;
  w.values[2] = p.hingeRate;
  std::memcpy(w.steeringDrive, p.steeringDrive, sizeof w.steeringDrive);
  w.steeringLocked = p.steeringLocked ? 1 : 0;
  std::memcpy(w.hingeDrive, p.hingeDrive, sizeof w.hingeDrive);
  std::memcpy(w.suspension, p.suspension, sizeof w.suspension);
  w.travel[0] = p.suspensionPosition;
  w.travel[1] = p.suspensionRate;
}

void CCarWheelJointState::ApplyKind(MdtConstraint* c) {
  // The wheel reads the steering angle it was saved with where the base part set it up.
  MdtCarWheelSetSteeringAngle(c, wheel_.steeringAngle);
  // The drives, the lock and the suspension are settings and are put back. The two axes, the
  // rates, the hinge angle and the suspension travel are in the item too, but no call here sets
  // them.
  MdtCarWheelSetSteeringDrive(c, wheel_.steeringDrive[0], wheel_.steeringDrive[1]);
  MdtCarWheelSetSteeringLock(c, wheel_.steeringLocked != 0);
  MdtCarWheelSetHingeDrive(c, wheel_.hingeDrive[0], wheel_.hingeDrive[1]);
  MdtCarWheelSetSuspension(c, wheel_.suspension);
}

void CCarWheelJointState::SerializeKind() {
  SerializeBlock("CarW", wheel_);
}

// ---- angular3 ----

void CAngular3JointState::CaptureKind(MdtConstraint* c) {
  // This kind is read value by value, with no call that can report failure, so a capture replaces
  // all three fields.
  angular_.rotationEnabled = MdtAngular3IsRotationEnabled(c) ? 1 : 0;
  angular_.stiffness = MdtAngular3GetStiffness(c);
  angular_.damping = MdtAngular3GetDamping(c);
}

void CAngular3JointState::ApplyKind(MdtConstraint* c) {
  // The switch and the two numbers are set separately; a saved stiffness is handed over even when
  // rotation is disabled.
  MdtAngular3SetRotationEnabled(c, angular_.rotationEnabled != 0);
  MdtAngular3SetStiffness(c, angular_.stiffness);
  MdtAngular3SetDamping(c, angular_.damping);
}

void CAngular3JointState::SerializeKind() {
  SerializeBlock("Ang3", angular_);
}

// ---- spring6 ----

void CSpring6JointState::CaptureKind(MdtConstraint* c) {
  MdtSpring6Params p;
  if (!MdtSpring6GetParams(c, &p)) return;
  // Each copy is sized by the kit's array, so the block's arrays must be at least that large.
  std::memcpy(spring_.linearStiffness, p.linearStiffness, sizeof p.linearStiffness);
  std::memcpy(spring_.linearDamping, p.linearDamping, sizeof p.linearDamping);
  std::memcpy(spring_.angularStiffness, p.angularStiffness, sizeof p.angularStiffness);
  std::memcpy(spring_.angularDamping, p.angularDamping, sizeof p.angularDamping);
  std::memcpy(spring_.linearRest, p.linearRest, sizeof p.linearRest);
  std::memcpy(spring_.angularRest, p.angularRest, sizeof p.angularRest);
}

void CSpring6JointState::ApplyKind(MdtConstraint* c) {
  // Unlike the limit and skeletal kinds, the parameters are built from the block alone, without
  // reading the constraint first. A parameter added to the structure would need a value here
  // before the set.
  MdtSpring6Params p;
  std::memcpy(p.linearStiffness, spring_.linearStiffness, sizeof p.linearStiffness);
  std::memcpy(p.linearDamping, spring_.linearDamping, sizeof p.linearDamping);
  std::memcpy(p.angularStiffness, spring_.angularStiffness, sizeof p.angularStiffness);
  std::memcpy(p.angularDamping, spring_.angularDamping, sizeof p.angularDamping);
  std::memcpy(p.linearRest, spring_.linearRest, sizeof p.linearRest);
  std::memcpy(p.angularRest, spring_.angularRest, sizeof p.angularRest);
  MdtSpring6SetParams(c, p);
}

void CSpring6JointState::SerializeKind() {
  SerializeBlock("Ang3", spring_);
}

// ---- cone limit ----

void CConeLimitJointState::CaptureKind(MdtConstraint* c) {
  // The angle is taken over as the kit gives it and handed back the same way, with no conversion
  // in between.
  cone_.halfAngle = MdtConeLimitGetAngle(c);
  cone_.stiffness = MdtConeLimitGetStiffness(c);
  cone_.damping = MdtConeLimitGetDamping(c);
}

void CConeLimitJointState::ApplyKind(MdtConstraint* c) {
  MdtConeLimitSetAngle(c, cone_.halfAngle);
  MdtConeLimitSetStiffness(c, cone_.stiffness);
  MdtConeLimitSetDamping(c, cone_.damping);
}

void CConeLimitJointState::SerializeKind() {
  SerializeBlock("CLIn", cone_);
}

// ---- the factory ----

std::unique_ptr<CJointState> CJointState::Create(KaJointKind kind) {
  // The new state is returned without a constraint being given to it here; Capture and Apply do
  // nothing until constraint_ is set.
  switch (kind) {
    case KA_JOINT_BALL_AND_SOCKET:
      // The common record is enough for this kind, so the base class itself is used.
      return std::make_unique<CJointState>();
    case KA_JOINT_HINGE:
    case KA_JOINT_PRISMATIC:
      // One class serves both kinds, since both are described by the same limit block; the kind is
      // passed along to tell them apart.
      return std::make_unique<CLimitedJointState>(kind);
    case KA_JOINT_SKELETAL:
      return std::make_unique<CSkeletalJointState>();
    case KA_JOINT_CAR_WHEEL:
      return std::make_unique<CCarWheelJointState>();
    case KA_JOINT_ANGULAR3:
      return std::make_unique<CAngular3JointState>();
    case KA_JOINT_SPRING6:
      return std::make_unique<CSpring6JointState>();
    case KA_JOINT_CONE_LIMIT:
      return std::make_unique<CConeLimitJointState>();
    case KA_JOINT_FIXED_PATH:
      if (gConsole)
        gConsole->print(2,
                        "Joint state: a fixed-path joint keeps no state; saved by its bodies and kind only");
      // A null result is an expected answer here, so callers must test for it before using the
      // state. Unknown kinds give null as well, but without a message.
      return nullptr;
    default:
      return nullptr;
  }
}
