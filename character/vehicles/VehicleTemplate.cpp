// The vehicle template: defaults, the class by Vehicle_type, the factory and the axis records of
// procedural wheel and steering rotations.

#include "character/vehicles/VehicleTemplate.h"

#include "character/vehicles/RiddenVehicles.h"

#include <cmath>
#include <cstring>

#include "character/vehicles/VehicleObject.h"
#include "core/log/Console.h"
#include "mesh/MeshPose.h"
#include "mesh/animation/AnimSource.h"
#include "properties/PropertyRegistry.h"
#include "scene/ObjectTypes.h"

// Holds a vehicle's settings, creates the object class its type number selects, and turns pairs of
// mesh nodes procedurally. An axis is set up once: its two nodes are looked up, their rest poses
// recorded and two rotation sources created. Applying angles then changes those sources, binds
// them to the nodes and evaluates the nodes into the caller's pose. Sources and bindings belong to
// the template, not to one vehicle, so angles have to be set just before each evaluation. Axis
// records refer to sources by index, so the two are reset together.
CVehicleTemplate::CVehicleTemplate() {
  ResetAxes();
}

CVehicleTemplate::CVehicleTemplate(int32_t slotIndex, const char* name, const char* filePath)
    : CMeshTemplate(slotIndex, name, filePath) {
  ResetAxes();
}

// The body runs before sources_ is destroyed, so the nodes drop their pointers while the sources
// still exist. A node driven by some other source keeps it.
CVehicleTemplate::~CVehicleTemplate() {
  // The mesh's nodes may still point at the sources.
  for (CMeshNode& node : GetMesh().nodes)
    for (const auto& source : sources_)
      if (node.GetAnimationSource() == source.get()) node.ClearAnimationSource();
}

// Both go together because a record's indices mean nothing once the sources are gone. Mesh nodes
// are not unbound here, so this suits a template whose nodes hold none of these sources, as in the
// constructors.
void CVehicleTemplate::ResetAxes() {
  sources_.clear();
  for (CAxisRecord& record : axes_) record = CAxisRecord();
}

// An unknown type still gets a name here, whereas CreateObject refuses it: type 5 answers
// "CVehicleObject" but creates nothing.
const char* CVehicleTemplate::GetObjectClassName() const {
  switch (Vehicle_type) {
    case 0:
      return "CCarObject";
    case 1:
      return "CHelicopterObject";
    case 2:
      return "CScooterObject";
    case 3:
      return "CPontoonObject";
    case 4:
      return "CMotorcycleObject";
    default:
      return "CVehicleObject";
  }
}

// The list belongs to the class, so all vehicle templates share the one found under this id.
CPropertyList* CVehicleTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CVehicleTemplate);
}

// These values repeat the member initialisers in the class, so a changed default has to be changed
// in both places. Axis records and sources are not touched here.
void CVehicleTemplate::SetDefaults() {
  CMeshTemplate::SetDefaults();
  // Added with OR after the mesh defaults, so the type bits already set there stay.
  Type |= TYPE_VEHICLE;
  Vehicle_type = 0;
  Vehicle_forward_max = 50.0f;
  Vehicle_backward_max = 10.0f;
  Vehicle_CX = 0.3f;
  Vehicle_front_area = 1.8f;
  Min_audible_secondary_slip = 0.0f;
  Max_audible_secondary_slip = 1.0f;
  Min_audible_wheel_diff = 0.0f;
  Max_audible_wheel_diff = 1.0f;
  TCS_min_rot_diff = Hand_break_TCS_min_rot_diff = 100.0f;
  TCS_max_rot_diff = Hand_break_TCS_max_rot_diff = 1000.0f;
  Breaking_force = 200.0f;
  Full_break_time = 0.5f;
  Breaking_forward_ratio = 0.5f;
  Hand_break_available = 1;
  Hand_break_forward_ratio = 0.2f;
  Hand_break_force = 100.0f;
  Full_hand_break_time = 0.5f;
  Min_velocity_to_dir_breaking = 5.0f;
  Sterring_scale_at_max_speed = 1.0f;
  Sterring_max = 45.0f;
  Sterring_multiplier = 1.0f;
  Steering_wheel_max = 45.0f;
  Differential_sterring = 0.0f;
  Full_sterring_time = 0.5f;
  Sterring_auto_center_scale = 10.0f;
  Max_camera_yaw = Max_chassis_angular_velocity = 0.0f;
  View0_target = Vector(0.0f, 0.0f, 0.0f, 1.0f);
  View0_position = Vector(0.0f, 40.0f, -100.0f, 1.0f);
  Camera_Tgt_Spring_Const = Camera_Pos_Spring_Const = CameraSpeed_Pos_Spring_Const = 7.0f;
  Camera_Tgt_Damping_Const = Camera_Pos_Damping_Const = CameraSpeed_Pos_Damping_Const = 1.0f;
  Camera_Tgt_Spring_Length = Camera_Pos_Spring_Length = CameraSpeed_Pos_Spring_Length = 1.0f;
  Extra_gravity_0_speed = Extra_gravity_max_speed = Extra_dir_force_max_speed = 0.0f;
  Normal_fwd_primary = Hand_break_fwd_primary = Normal_bwd_primary = Hand_break_bwd_primary = 0.00005f;
  Normal_fwd_secondary = Hand_break_fwd_secondary = Normal_bwd_secondary = Hand_break_bwd_secondary = 0.0005f;
  Normal_fwd_secondary_ds = Hand_break_fwd_secondary_ds = 0.001f;
  Normal_bwd_secondary_ds = Hand_break_bwd_secondary_ds = 0.001f;
  Forward_ratio = 0.5f;
  Forward_wheel_radius = Backward_wheel_radius = 0.295f;
  Wheels_contact_processing = 0;
  Engine_rpm_acceleration = 2500;
  Engine_rpm_inertia = 5000;
  Min_RPM = 1000;
  RPM_with_max_torque = 4500;
  Max_RPM = 6000;
  AutomaticGear_min_RPM_forward2N = 1050;
  AutomaticGear_min_RPM_backward2N = 2000;
  AutomaticGear_min_RPM_from_N = 1050;
  AutomaticGear_min_RPM = 1000;
  AutomaticGear_max_RPM = 5500;
  AutomaticGear_rpm_barrier = 2500;
  AutomaticGear_reaction_time = 0.5f;
  Min_RPM_torque = 400.0f;
  Max_torque = 500.0f;
  Max_RPM_torque = 400.0f;
  Differential_ratio = 3.4f;
  Gears_number = 1;
  Gear_reverse = Gear_1 = Gear_2 = Gear_3 = Gear_4 = 1.0f;
}

CBaseObject* CVehicleTemplate::CreateObject() {
  // 1, 2 (the reference it takes is given back when no object comes of the type)
  if (!PrepareObjectCreation("Not initialised vehicle template used")) return nullptr;
  // 3
  CVehicleObject* object = nullptr;
  switch (Vehicle_type) {
    case 0:
      object = new CCarObject();
      break;
    case 1:
      object = new CHelicopterObject();
      break;
    case 2:
      object = new CScooterObject();
      break;
    case 3:
      object = new CPontoonObject();
      break;
    case 4:
      object = new CMotorcycleObject();
      break;
    default:
      // Preparation has already taken a reference. Without the release, each refused type would
      // leave one behind; on success it is kept.
      if (gConsole) gConsole->print(1, "CVehicleTemplate: bad vehicle type %d", Vehicle_type);
      ReleaseReference();
      return nullptr;
  }
  // 4
  object->SetTemplate(this);
  return object;
}

// ---- axes ------------------------------------------------------------------------------------------

const CVehicleTemplate::CAxisRecord* CVehicleTemplate::GetAxisRecord(int32_t axis) const {
  // A valid index gives a record even when the axis was never set up, so callers also test
  // IsSetUp. Indices -1 and 3 both give null.
  return axis >= 0 && axis < kAxisCount ? &axes_[axis] : nullptr;
}

// Rows 0 to 2 hold the rotation and row 3 the translation. The angles are those of a turn about X,
// then Y, then Z, with row vectors.
void CVehicleTemplate::DecomposeRest(const Matrix& local, CVector3& translation, CVector3& angles) {
  translation = CVector3(local.m[3][0], local.m[3][1], local.m[3][2]);
  CVector3 rows[3];
  for (int i = 0; i < 3; ++i) {
    rows[i] = CVector3(local.m[i][0], local.m[i][1], local.m[i][2]);
    const float length = rows[i].length();
    // Dividing by the length removes scale. A zero row has no direction, so it takes the matching
    // identity axis and avoids a division by zero.
    rows[i] = length > 0 ? rows[i] * (1.0f / length) : CVector3(i == 0, i == 1, i == 2);
  }
  // A mirrored matrix is no rotation, so one row is flipped. Rows (1,0,0), (0,1,0), (0,0,-1)
  // become the identity and give angles of 0.
  if (local.Det() < 0) rows[2] = rows[2] * -1.0f;
  const CVector3& r0 = rows[0];
  const CVector3& r1 = rows[1];
  const CVector3& r2 = rows[2];
  float x, y, z;
  // The general case: a 30 degree turn about Y has r0.z = -0.5, and asin(0.5) gives 30 back. The
  // limits also keep rounding from pushing asin outside its domain.
  if (r0.z < 0.999999f && r0.z > -0.999999f) {
    x = std::atan2(r1.z, r2.z);
    y = std::asin(-r0.z);
    z = std::atan2(r0.y, r0.x);
  } else if (r0.z <= -0.999999f) {
    // With Y at 90 degrees, X and Z turn about the same line and cannot be told apart. Z is fixed
    // at 0 and X takes the whole turn.
    x = std::atan2(r1.x, r2.x);
    y = 1.5707964f;
    z = 0;
  } else {
    x = std::atan2(-r1.x, -r2.x);
    // This is 270 degrees, the positive form of -90.
    y = 4.712389f;
    z = 0;
  }
  const auto degrees = [](float radians) {
    const float d = radians * 57.29578f;
    // Moves negative results up by a full turn: -30 becomes 330.
    return d < 0 ? d + 360.0f : d;
  };
  angles = CVector3(degrees(x), degrees(y), degrees(z));
}

bool CVehicleTemplate::SetupAxisProceduralAnimation(int32_t axis, const char* nodeA, const char* nodeB) {
  if (axis < 0 || axis >= kAxisCount) return false;
  CAxisRecord& record = axes_[axis];
  // 1
  if (record.IsSetUp()) return true;
  // 2
  CMeshData& mesh = GetMesh();
  const int32_t a = nodeA ? mesh.FindNode(nodeA) : -1;
  const int32_t b = nodeB ? mesh.FindNode(nodeB) : -1;
  // Both nodes are checked before anything is added, so a failed setup leaves no source behind and
  // can be tried again.
  if (a < 0 || b < 0) {
    if (gConsole)
      gConsole->print(1, "VehicleTemplate: can't setup proc anim, node not found [%s,%s]", nodeA ? nodeA : "",
                      nodeB ? nodeB : "");
    return false;
  }
  // 3, 4, 5
  CAxisRecord made;
  made.nodeA = a;
  made.nodeB = b;
  const auto addSource = [&](int32_t node, int32_t& index, CVector3& translation, CVector3& angles) {
    char name[kMaxSourceName + 1] = {};
    // At most 60 characters are copied into a zeroed buffer of 61, so a longer name is cut and
    // still terminated.
    std::strncpy(name, mesh.nodes[static_cast<size_t>(node)].GetName().c_str(), kMaxSourceName);
    DecomposeRest(mesh.nodes[static_cast<size_t>(node)].local, translation, angles);
    auto source = std::make_unique<CProcAnimRotation>(name, -1);
    source->SetOffset(translation);
    // Taken before the push, so it is the new source's own position: the first axis set up gets 0
    // and 1, the next 2 and 3.
    index = static_cast<int32_t>(sources_.size());
    // Nodes hold raw pointers to the sources. Each source is a separate allocation, so growing the
    // vector does not move it.
    sources_.push_back(std::move(source));
  };
  addSource(a, made.sourceA, made.restTranslationA, made.restAnglesA);
  addSource(b, made.sourceB, made.restTranslationB, made.restAnglesB);
  record = made;
  // 6
  return true;
}

bool CVehicleTemplate::ApplyAxisAnimation(CMeshPose& pose, int32_t axis, float angleA, float angleB) {
  const CAxisRecord* record = GetAxisRecord(axis);
  if (!record || !record->IsSetUp()) return false;
  // The angles stay in the shared sources, so a later ApplyDriverAnimations on this axis uses them
  // again, whichever pose it fills.
  sources_[static_cast<size_t>(record->sourceA)]->SetAngleX(angleA);
  sources_[static_cast<size_t>(record->sourceB)]->SetAngleX(angleB);
  ApplyDriverAnimations(pose, axis);
  return true;
}

void CVehicleTemplate::ApplyDriverAnimations(CMeshPose& pose, int32_t axis) {
  const CAxisRecord* record = GetAxisRecord(axis);
  if (!record || !record->IsSetUp()) return;
  CMeshData& mesh = GetMesh();
  const std::pair<int32_t, int32_t> bindings[2] = {{record->nodeA, record->sourceA},
                                                   {record->nodeB, record->sourceB}};
  for (const auto& [node, source] : bindings) {
    // The index dates from setup, so a node the mesh no longer has is skipped; the other one is
    // still applied.
    if (node >= mesh.GetNodeCount()) continue;
    // Bound on every call, because setup creates the sources without attaching them. This has to
    // come before the evaluation that uses them.
    mesh.nodes[static_cast<size_t>(node)].SetAnimationSource(sources_[static_cast<size_t>(source)].get());
    mesh.EvaluateNode(node, 0.0f, pose);
  }
}

// The template keeps ownership, and the pointer ends with the template. Changing the source
// affects the axis for every user of this template.
CProcAnimRotation* CVehicleTemplate::GetDriverAnimationRecord(int32_t axis, bool first) {
  const CAxisRecord* record = GetAxisRecord(axis);
  if (!record || !record->IsSetUp()) return nullptr;
  return sources_[static_cast<size_t>(first ? record->sourceA : record->sourceB)].get();
}

bool CVehicleTemplate::GetAxisRestPose(int32_t axis, bool first, CVector3& position, CVector3& angles) const {
  const CAxisRecord* record = GetAxisRecord(axis);
  // On failure both outputs keep the values the caller gave them.
  if (!record || !record->IsSetUp()) return false;
  position = first ? record->restTranslationA : record->restTranslationB;
  angles = record->restAnglesA;
  return true;
}
