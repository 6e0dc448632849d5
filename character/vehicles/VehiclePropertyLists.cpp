// The property lists of the vehicle family: CVehicleTemplate (after the mesh template's) with its six
// groups, and the vehicle classes, which reflect nothing of their own; and the template kind.

#include "character/vehicles/VehicleObject.h"
#include "character/vehicles/VehicleTemplate.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "properties/ValueLists.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/TemplateManager.h"

namespace {

// Describes the vehicle template's fields to the property system and registers the vehicle family.
// The template's fields go through a builder into the list it is given, in groups and in the order
// the class declares them, while the object classes get a builder that adds nothing. Registration
// ties each builder to its list id, and the template's type code to the function that constructs
// the template. It has to run before a vehicle property list or template is asked for, since the
// template's own GetPropertyList looks its list up by the same id.
void BuildVehicleTemplateList(CPropertyList& list) {
  using T = CVehicleTemplate;
  CPropertyListBuilder b(list);
  b.Group("Vehicle_template_properties");
  // The integer is tied to a value list. Its numbers have to agree with the cases in
  // GetObjectClassName and CreateObject, where 0 to 4 pick a class, so a new type touches all
  // three places.
  PROPERTY_ENUM(b, T, Vehicle_type, gVehicleTypeValues);
  PROPERTY_FLOAT(b, T, Vehicle_forward_max);
  PROPERTY_FLOAT(b, T, Vehicle_backward_max);
  PROPERTY_FLOAT(b, T, Vehicle_CX);
  PROPERTY_FLOAT(b, T, Vehicle_front_area);
  PROPERTY_FLOAT(b, T, Min_audible_secondary_slip);
  PROPERTY_FLOAT(b, T, Max_audible_secondary_slip);
  PROPERTY_FLOAT(b, T, Min_audible_wheel_diff);
  PROPERTY_FLOAT(b, T, Max_audible_wheel_diff);
  PROPERTY_FLOAT(b, T, TCS_min_rot_diff);
  PROPERTY_FLOAT(b, T, TCS_max_rot_diff);
  PROPERTY_FLOAT(b, T, Hand_break_TCS_min_rot_diff);
  PROPERTY_FLOAT(b, T, Hand_break_TCS_max_rot_diff);
  PROPERTY_FLOAT(b, T, Breaking_force);
  PROPERTY_FLOAT(b, T, Full_break_time);
  PROPERTY_FLOAT(b, T, Breaking_forward_ratio);
  // Reflected as a bool, although the template stores it in an int32_t that defaults to 1;
  // Wheels_contact_processing is handled the same way.
  PROPERTY_BOOL(b, T, Hand_break_available);
  PROPERTY_FLOAT(b, T, Hand_break_forward_ratio);
  PROPERTY_FLOAT(b, T, Hand_break_force);
  PROPERTY_FLOAT(b, T, Full_hand_break_time);
  PROPERTY_FLOAT(b, T, Min_velocity_to_dir_breaking);
  PROPERTY_FLOAT(b, T, Sterring_scale_at_max_speed);
  // The macros are given the member's own spelling, so a field renamed in the class has to be
  // renamed here as well.
  PROPERTY_FLOAT(b, T, Sterring_max);
  PROPERTY_FLOAT(b, T, Sterring_multiplier);
  PROPERTY_FLOAT(b, T, Steering_wheel_max);
  PROPERTY_FLOAT(b, T, Differential_sterring);
  PROPERTY_FLOAT(b, T, Full_sterring_time);
  PROPERTY_FLOAT(b, T, Sterring_auto_center_scale);
  b.Group("Camera");
  PROPERTY_FLOAT(b, T, Max_camera_yaw);
  PROPERTY_FLOAT(b, T, Max_chassis_angular_velocity);
  // A four-component vector, unlike the floats around it; both view vectors default to a fourth
  // component of 1.
  PROPERTY_VECTOR(b, T, View0_target);
  PROPERTY_VECTOR(b, T, View0_position);
  PROPERTY_FLOAT(b, T, Camera_Tgt_Spring_Const);
  PROPERTY_FLOAT(b, T, Camera_Tgt_Damping_Const);
  PROPERTY_FLOAT(b, T, Camera_Tgt_Spring_Length);
  PROPERTY_FLOAT(b, T, Camera_Pos_Spring_Const);
  PROPERTY_FLOAT(b, T, Camera_Pos_Damping_Const);
  PROPERTY_FLOAT(b, T, Camera_Pos_Spring_Length);
  PROPERTY_FLOAT(b, T, CameraSpeed_Pos_Spring_Const);
  PROPERTY_FLOAT(b, T, CameraSpeed_Pos_Damping_Const);
  PROPERTY_FLOAT(b, T, CameraSpeed_Pos_Spring_Length);
  b.Group("Devil_forces");
  PROPERTY_FLOAT(b, T, Extra_gravity_0_speed);
  PROPERTY_FLOAT(b, T, Extra_gravity_max_speed);
  PROPERTY_FLOAT(b, T, Extra_dir_force_max_speed);
  b.Group("Vehicle_forward_wheels_slip");
  PROPERTY_FLOAT(b, T, Normal_fwd_primary);
  PROPERTY_FLOAT(b, T, Normal_fwd_secondary);
  PROPERTY_FLOAT(b, T, Normal_fwd_secondary_ds);
  PROPERTY_FLOAT(b, T, Hand_break_fwd_primary);
  PROPERTY_FLOAT(b, T, Hand_break_fwd_secondary);
  PROPERTY_FLOAT(b, T, Hand_break_fwd_secondary_ds);
  b.Group("Vehicle_backward_wheels_slip");
  PROPERTY_FLOAT(b, T, Normal_bwd_primary);
  PROPERTY_FLOAT(b, T, Normal_bwd_secondary);
  PROPERTY_FLOAT(b, T, Normal_bwd_secondary_ds);
  PROPERTY_FLOAT(b, T, Hand_break_bwd_primary);
  PROPERTY_FLOAT(b, T, Hand_break_bwd_secondary);
  PROPERTY_FLOAT(b, T, Hand_break_bwd_secondary_ds);
  b.Group("Vehicle_drive_properties");
  PROPERTY_FLOAT(b, T, Forward_ratio);
  PROPERTY_FLOAT(b, T, Forward_wheel_radius);
  PROPERTY_FLOAT(b, T, Backward_wheel_radius);
  PROPERTY_BOOL(b, T, Wheels_contact_processing);
  // The engine speeds are integers, while the reaction time, torques and ratios further down are
  // floats. The macro has to follow the member's type.
  PROPERTY_INT(b, T, Engine_rpm_acceleration);
  PROPERTY_INT(b, T, Engine_rpm_inertia);
  PROPERTY_INT(b, T, Min_RPM);
  PROPERTY_INT(b, T, RPM_with_max_torque);
  PROPERTY_INT(b, T, Max_RPM);
  PROPERTY_INT(b, T, AutomaticGear_min_RPM_forward2N);
  PROPERTY_INT(b, T, AutomaticGear_min_RPM_backward2N);
  PROPERTY_INT(b, T, AutomaticGear_min_RPM_from_N);
  PROPERTY_INT(b, T, AutomaticGear_min_RPM);
  PROPERTY_INT(b, T, AutomaticGear_max_RPM);
  PROPERTY_INT(b, T, AutomaticGear_rpm_barrier);
  PROPERTY_FLOAT(b, T, AutomaticGear_reaction_time);
  PROPERTY_FLOAT(b, T, Min_RPM_torque);
  PROPERTY_FLOAT(b, T, Max_torque);
  PROPERTY_FLOAT(b, T, Max_RPM_torque);
  PROPERTY_FLOAT(b, T, Differential_ratio);
  // An integer count that defaults to 1, although four forward ratios are listed after it; the
  // list itself does not tie the count to them.
  PROPERTY_INT(b, T, Gears_number);
  PROPERTY_FLOAT(b, T, Gear_reverse);
  PROPERTY_FLOAT(b, T, Gear_1);
  PROPERTY_FLOAT(b, T, Gear_2);
  PROPERTY_FLOAT(b, T, Gear_3);
  PROPERTY_FLOAT(b, T, Gear_4);
}

// The vehicle classes add no reflected property of their own.
void BuildEmptyList(CPropertyList&) {}

}  // namespace

// Binds the property list ids first and the template kind last. The template's key is 262144 for
// the vehicle bit plus 8 for the mesh bit, which gives the type code 262152.
void RegisterVehicleKinds() {
  RegisterPropertyListBuilder(PL_CVehicleTemplate, BuildVehicleTemplateList);
  // These classes reflect nothing of their own but still get a builder, so each id has an entry.
  // The ids travel through the loop as int32_t and are cast back to the enum for the call.
  for (int32_t id : {PL_CVehicleObject, PL_CVehicleWithDriverObject, PL_CCarObject, PL_CHelicopterObject,
                     PL_CScooterObject, PL_CPontoonObject, PL_CMotorcycleObject})
    RegisterPropertyListBuilder(static_cast<EPropertyListId>(id), BuildEmptyList);
  CTemplateManager::RegisterTemplateBuilder(TYPE_VEHICLE | TYPE_MESH,
                                            &CTemplateManager::Build<CVehicleTemplate>);
}
