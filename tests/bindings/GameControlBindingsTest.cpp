// The game control, its targetter and the camera settings records through scripts on a real Lua 5.1
// state: the records' fields and vectors, the hand-over of a record, the camera effects and modes, the
// vehicle toggle, the targetter's mode changes and selection, and the camera pose references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "character/CameraSettings.h"
#include "character/GameControl.h"
#include "core/frame/GameFrame.h"
#include "game/Game.h"
#include "render/camera/Camera.h"
#include "render/camera/GameCamera.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

// Fixture that runs scripts against the game control gGame points at and a third-person camera
// made for the test. Tests drive the control through Lua and check the C++ fields through control_
// and camera_, or set the fields in C++ and read them back with Eval. The control and
// gCurrentCamera are engine globals, so SetUp resets the one and replaces the other, and TearDown
// undoes both while the base fixture's scene and script state are still up.
class GameControlBindings : public test::SceneScriptFixture {
 protected:
  void SetUp() override {
    SceneScriptFixture::SetUp();
    ASSERT_NE(gGame.Control, nullptr);
    control_ = gGame.Control;
    control_->Reset();
    // The camera in force is moved aside, not dropped, so that TearDown can put the same object
    // back.
    savedCamera_ = std::move(gCurrentCamera);
    gCurrentCamera = std::make_unique<TPPGameCamera>(0, 0);
    // A non-owning view: gCurrentCamera keeps the ownership, so a test that deletes the camera has
    // to clear camera_ as well.
    camera_ = static_cast<GameCamera*>(gCurrentCamera.get());
  }
  void TearDown() override {
    // The tests leave plain pointers to scene objects in the targetter, so the resets come before
    // the base fixture's teardown.
    control_->Targetter.Reset();
    control_->Reset();
    // The move assignment also deletes the test's camera, unless the test has already done so.
    gCurrentCamera = std::move(savedCamera_);
    SceneScriptFixture::TearDown();
  }
  // The chunk's results as text, or "error: <message>".
  std::string Eval(const std::string& chunk) { return test::EvalChunk(L(), chunk); }
  bool Fails(const std::string& chunk, const std::string& part) {
    return test::EvalFailsWith(L(), chunk, part);
  }
  // Searches what NewTexts() returns for a line containing the text. A test calls NewTexts() once
  // and drops the result before the step it checks, so that older lines cannot answer for it.
  bool Logged(const std::string& text) {
    for (const std::string& line : NewTexts())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Every saved field of the control, as its savegame images hold them.
  std::vector<uint8_t> State() {
    // Both images go into one buffer, the second at offset kFirstImageSize, so two states compare
    // with a single ==. The buffer starts as zeros, so bytes that an image leaves unwritten
    // compare equal too.
    std::vector<uint8_t> bytes(CGameControl::kFirstImageSize + CGameControl::kSecondImageSize, 0);
    control_->FirstImage(bytes.data(), true);
    control_->SecondImage(bytes.data() + CGameControl::kFirstImageSize, true);
    return bytes;
  }
  // The record held by the global.
  CCameraSettings* Record(const char* global) {
    // Looks the global up on the Lua stack and pops it again. The returned pointer is the script's
    // own record, not a copy, and stays valid as long as something in Lua still refers to that
    // record.
    lua_getglobal(L(), global);
    // There is no type check here: the caller must name a global that holds a CCameraSettings.
    auto* record = static_cast<CCameraSettings*>(tolua_getusertype(L(), -1, nullptr));
    lua_pop(L(), 1);
    return record;
  }

  CGameControl* control_ = nullptr;
  GameCamera* camera_ = nullptr;
  std::unique_ptr<CCamera> savedCamera_;
};

// Every field of the record, in registration order, with its kind: n number, b boolean, v vector.
constexpr const char* kSettingFields =
    "{ {'ID','n'}, {'InterpolationType','n'}, {'Collision','b'}, {'AllowYRotation','b'}, "
    "{'AllowXRotation','b'},"
    " {'IsometricCameraXRotation','n'}, {'IsometricCameraMinXRotation','n'}, "
    "{'IsometricCameraYRotation','n'},"
    " {'IsometricCameraMinYRotation','n'}, {'IsometricCameraDistance','n'}, "
    "{'IsometricCameraMinDistance','n'},"
    " {'IsometricCameraDefaultRotation','b'}, {'IsometricCameraDefaultXRotation','n'},"
    " {'IsometricCameraDefaultYRotation','n'}, {'MouseWheelZoomSensitivity','n'}, "
    "{'ZoomControlsXRotation','b'},"
    " {'XRotationControlsZoom','b'}, {'CurrentFOV','n'}, {'OldFOV','n'}, {'NearClipPlane','n'}, "
    "{'TPPHeight','n'},"
    " {'DisableCharactersCollidingWithCamera','b'}, {'CameraCollisionsDistance','n'}, "
    "{'MaxBlendDistance','n'},"
    " {'MinBlendDistance','n'}, {'CameraFwTranslation','n'}, {'CameraLeftTranslation','n'},"
    " {'CameraZRotation','n'}, {'CameraCrouchYTranslation','n'}, {'EnableCameraCollisions','b'},"
    " {'MinCollisionDistance','n'}, {'BlendObjectsCollidingWithCamera','b'}, {'BlendingTime','n'},"
    " {'BlendingValue','n'}, {'TargetingSystem','n'}, {'MouseControlsFOV','b'}, {'MinFOV','n'}, "
    "{'MaxFOV','n'},"
    " {'XRotationTranslation','v'}, {'CameraSpeed','n'}, {'CameraSpringSpeedZoom','n'},"
    " {'CameraSpringSpeedUnZoom','n'}, {'BackToDefaultSpeed','n'}, {'ToPlayerDistance','n'},"
    " {'forwardDistance','n'}, {'backDistance','n'}, {'DownLimit','n'}, {'UpLimit','n'}, "
    "{'CameraDistance','n'},"
    " {'CameraSpringDistance','n'}, {'LookAtPoint','v'}, {'UpDown_Jump_Distance','n'}, "
    "{'UpDown_Jump_Time','n'},"
    " {'ChangeCameraTime','n'}, {'YRotationRange','n'}, {'DownToHeadMult','n'}, {'DontUseSectorBox','b'} }";

// The script gathers the names of failing fields in bad, so the expected "57 " is the number of
// entries in kSettingFields, a blank and an empty list; a new entry in that table needs the count
// raised. The index i serves as the test value because small whole numbers survive an integer and
// a float field alike. A flag reads back as 1 when set and as nil when clear, never as a Lua
// boolean, which is why the checks compare with those two.
TEST_F(GameControlBindings, ARecordFromInstanceIsZeroedAndConvertsWhatItIsGiven) {
  // Every field reads zero, nil or a zero vector; each takes a value of its kind and gives it back.
  EXPECT_EQ(
      Eval(
          std::string("local fields = ") + kSettingFields +
          "\nlocal s = CCameraSettings:instance() local bad = {}\n"
          "for i, f in ipairs(fields) do\n"
          "  local name, kind = f[1], f[2] local v = s[name]\n"
          "  if kind == 'n' and v ~= 0 then table.insert(bad, name) end\n"
          "  if kind == 'b' and v ~= nil then table.insert(bad, name) end\n"
          "  if kind == 'v' and (v.x ~= 0 or v.y ~= 0 or v.z ~= 0) then table.insert(bad, name) end\n"
          "  if kind == 'n' then s[name] = i if s[name] ~= i then table.insert(bad, name .. '=') end end\n"
          "  if kind == 'b' then s[name] = true if s[name] ~= 1 then table.insert(bad, name .. '=') end end\n"
          "end\n"
          "return #fields, table.concat(bad, ',')"),
      "57 ");
  // Integer fields drop the fraction towards zero: 2.9 is stored as 2, and -1.5 as -1, not -2. The
  // last statement writes through the vector that the record returns, so it must reach the record
  // itself. The results stay in globals for the checks that follow.
  Run("rec = CCameraSettings:instance() rec.InterpolationType = 2.9 rec.TargetingSystem = -1.5\n"
      "rec.CameraSpeed = 0.1 rec.LookAtPoint = CVector3:instance(1, 2, 3)\n"
      "rec.Collision = true rec.Collision = false\n"
      "speed = rec.CameraSpeed look = rec.LookAtPoint lookText = look.x .. ' ' .. look.y .. ' ' .. look.z\n"
      "rec.XRotationTranslation.x = 7");
  // The field holds single precision. 0.1 comes back widened to 0.10000000149011612, so it differs
  // from Lua's double 0.1 and equals the longer number.
  EXPECT_EQ(Eval("return rec.CameraSpeed == 0.1, rec.CameraSpeed == 0.10000000149011612"), "false true");
  EXPECT_EQ(Global("lookText"), "1 2 3");
  CCameraSettings* record = Record("rec");
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->InterpolationType, 2);
  EXPECT_EQ(record->TargetingSystem, -1);
  // The flag was set to true first, so the 0 comes from the second assignment and not from the
  // zeroed start.
  EXPECT_EQ(record->Collision, 0);
  // The script's vector has three components and the record's has four, so the assignment must
  // supply the last one itself.
  EXPECT_EQ(record->LookAtPoint[3], 1.0f) << "the look-at point's w is 1 after an assignment";
  EXPECT_EQ(record->XRotationTranslation.x, 7.0f) << "the vector read from the record is the record's own";
  // The vector keeps the record it came from alive.
  Run("local v = CCameraSettings:instance().LookAtPoint collectgarbage() collectgarbage() v.y = 4 kept = "
      "v.y");
  // No Lua variable names the record, so the two collections could free it unless v holds on to
  // it. Without that link the write to v.y would go to freed memory.
  EXPECT_EQ(Global("kept"), "4");
}

// Runs one chunk for each kind of refusal: a value of the wrong type, nil for a vector, text for a
// number, NaN (0/0), a surplus constructor argument, and a delete of a record that came from
// instance. The record is filled beforehand, so that the last check can tell an untouched record
// from a cleared one.
TEST_F(GameControlBindings, ARecordRefusesWhatItCannotHold) {
  Run("rec = CCameraSettings:instance() rec.LookAtPoint = CVector3:instance(1, 2, 3)");
  const struct {
    const char* chunk;
    const char* message;
  } refused[] = {
      {"rec.LookAtPoint = 5", "invalid type in variable assignment."},
      {"rec.LookAtPoint = nil", "invalid type in variable assignment"},
      {"rec.XRotationTranslation = nil", "invalid type in variable assignment"},
      {"rec.ID = 'one'", "invalid type in variable assignment"},
      {"rec.CameraDistance = 0/0", "not finite"},
      {"CCameraSettings:instance(1)", "error in function 'instance'."},
      {"rec:delete()", "error in function 'delete'"},
  };
  // The streamed Eval runs the chunk a second time, but gtest evaluates it just when the
  // expectation fails, to show what the script really returned.
  for (const auto& c : refused) EXPECT_TRUE(Fails(c.chunk, c.message)) << c.chunk << ": " << Eval(c.chunk);
  EXPECT_EQ(Eval("local v = rec.LookAtPoint return v.x, v.y, v.z, rec.ID"), "1 2 3 0") << "nothing changed";
}

// The second hand-over differs from the settings in force in CameraDistance, 99 against 55, but
// carries the same ID 3. It is cancelled, and the control keeps its 55.
TEST_F(GameControlBindings, UseNewSettingsCopiesTheRecordAndRefusesTheSettingsInForce) {
  // With ChangeCameraTime at 0 the values are expected in CameraSettings right after the call,
  // with no frame run in between.
  Run("rec = CCameraSettings:instance() rec.ID = 3 rec.CameraDistance = 55 rec.ChangeCameraTime = 0\n"
      "gGame.Control:UseNewSettings(rec)");
  EXPECT_EQ(control_->CameraSettingsActual.ID, 3);
  EXPECT_EQ(control_->CameraSettings.CameraDistance, 55.0f);
  // A later change of the script's record reaches nothing; handing it over again is refused.
  NewTexts();
  // A copy by value, taken before the refused call, to compare the whole record with afterwards.
  const CCameraSettings before = control_->CameraSettings;
  Run("rec.CameraDistance = 99 gGame.Control:UseNewSettings(rec, 0, true)");
  EXPECT_TRUE(Logged("UseNewSettings canceled. CameraSettingsActual.ID=3, settings.ID=3"));
  // Compared as raw bytes, so a change in whichever field would show.
  EXPECT_EQ(std::memcmp(&before, &control_->CameraSettings, sizeof before), 0);
  // Two different refusals: nil passes the signature check for the record and then fails as a
  // reference, while a boolean in the second place fails the signature itself.
  EXPECT_TRUE(Fails("gGame.Control:UseNewSettings(nil)", "nil passed as reference"));
  EXPECT_TRUE(Fails("gGame.Control:UseNewSettings(rec, true)", "error in function 'UseNewSettings'."));
}

TEST_F(GameControlBindings, TheCameraEffectsAndModesTakeTheirArguments) {
  // The last argument is limited to the range 0 to 1: 3 gives a peak of 1 and -1 gives 0. Leaving
  // it out gives 0.5. These values are exact in a float, so the test can compare with ==.
  const struct {
    const char* factor;
    float peak;
  } shocks[] = {{", 3", 1.0f}, {", -1", 0.0f}, {"", 0.5f}};
  for (const auto& c : shocks) {
    Run(std::string("gGame.Control:StartBackShockEffect(CGameTime:instance(), 2, 4") + c.factor + ")");
    EXPECT_TRUE(control_->BackShockActive);
    EXPECT_EQ(control_->BackShockPeak, c.peak) << c.factor;
  }
  // The effect was started three times in the loop; a single stop ends it.
  Run("gGame.Control:StopBackShockEffect()");
  EXPECT_FALSE(control_->BackShockActive);
  EXPECT_TRUE(Fails("gGame.Control:StartBackShockEffect(nil, 2, 4)", "nil passed as reference"));

  CBaseObject* target = Make("Target");
  SetGlobal("target", target);
  Run("gGame.Control:UseSpringCamera(target, 2, 10, 30)");
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_SPRING);
  // The script passes 2, 10 and 30, and the control holds 5, so this distance is not a plain copy
  // of an argument.
  EXPECT_EQ(control_->SpringMinDistance, 5.0f);
  Run("gGame.Control:AddCameraLenghtDistance(-1000)");
  // The distance has a floor of 0: adding -1000 does not leave it negative.
  EXPECT_EQ(control_->CameraLengthDistance, 0.0f);

  // Mouse-look answers only in the free camera.
  EXPECT_EQ(
      Eval("local c = gGame.Control c:UseLockedCamera() c:SetMouseLookMode(true) return c:IsMouseLookMode()"),
      "nil");
  // The refused mouse-look request must not switch the camera mode either.
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_LOCKED);
  EXPECT_EQ(
      Eval("local c = gGame.Control c:UseFreeCamera() c:SetMouseLookMode(true) return c:IsMouseLookMode()"),
      "1");

  // The pose forms of the two overloads; a nil vector and a wrong signature are refused.
  Run("gGame.Control:UseLockedCamera(CVector3:instance(1, 2, 3), CVector3:instance(10, 20, 0), 40)");
  // The control was in the free camera just before, so this shows that the pose form changes the
  // mode as well as storing position, rotation and zoom.
  EXPECT_EQ(control_->CameraMode, CAMERA_MODE_LOCKED);
  EXPECT_EQ(control_->TargetPosition.x, 1.0f);
  EXPECT_EQ(control_->TargetRotation.y, 20.0f);
  EXPECT_EQ(control_->TargetZoom, 40.0f);
  EXPECT_TRUE(
      Fails("gGame.Control:UseLockedCamera(nil, CVector3:instance(0, 0, 0), 1)", "nil passed as reference"));
  EXPECT_TRUE(Fails("gGame.Control:UseFreeCamera(1)", "error in function 'UseFreeCamera'."));
  // One vector matches neither overload, which take no arguments or a full pose of position,
  // rotation and zoom.
  EXPECT_TRUE(Fails("gGame.Control:UseLockedCamera(CVector3:instance(0, 0, 0))",
                    "error in function 'UseLockedCamera'."));

  // Special camera mode: the first flag, whatever the query's argument.
  EXPECT_EQ(Eval("local c = gGame.Control c:SetSpecialCameraMode(true) return c:IsSpecialCameraMode(), "
                 "c:IsSpecialCameraMode(false)"),
            "1 1");
}

TEST_F(GameControlBindings, ZoomChangesNothingAndNoVehicleNearIsLogged) {
  // The snapshot covers the fields that go into the savegame images, so it catches a side effect
  // on a field that no line here names.
  const std::vector<uint8_t> before = State();
  Run("gGame.Control:Zoom(25)");
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Eval("return gGame.Control:GetPlayerVehicle()"), "nil");
  // Drops the lines logged so far, so that the message found below comes from SetPlayerVehicle.
  NewTexts();
  Run("gGame.Control:SetPlayerVehicle(nil)");
  EXPECT_TRUE(Logged("Can't find vehicle, to take control over it"));
  EXPECT_EQ(control_->PlayerVehicle, nullptr);
  EXPECT_EQ(State(), before);
}

// The steps build on one another: the state set up from C++ must survive a repeated mode, then a
// type change, and is cleared by the first real change of mode. Moving a step changes what the
// later ones find.
TEST_F(GameControlBindings, TheTargetterChangesModeAndSelects) {
  // OnLooseFocus counts its calls in the global lost, which stays nil until the first call.
  Run("gLua:RegisterClass('Focusable', 'CBaseObject')\n"
      "function Focusable:OnLooseFocus() lost = (lost or 0) + 1 end");
  CBaseObject* focus = Make("Focus", "Focusable");
  CBaseObject* hit = Make("Hit");
  CBaseObject* seen = Make("Seen");
  CTargetter& t = control_->Targetter;
  // The fields are written straight from C++, so no notification runs and lost is still nil when
  // the script starts.
  t.Mode = CTargetter::MODE_MANUAL;
  t.FocusEnabled = 0;
  t.Focus = focus;
  t.Selected = seen;
  t.LineOfSight.Target = hit;
  t.LineOfSight.TriangleFlags = 200;
  // 12 differs from the 30 that the type change brings in, so an unwanted reset of the range would
  // show.
  t.Range = 12;
  t.TargetRagDoll = 1;
  // The mode and flag in force: nothing changes.
  Run("t = gGame.Control.Targetter t:ChangeMode(TARGET_MANUAL)");
  // Asking for the mode in force has to leave focus, hit and range alone; a reset here would drop
  // the player's target on a repeated call.
  EXPECT_EQ(t.Focus, focus);
  EXPECT_EQ(t.LineOfSight.Target, hit);
  EXPECT_EQ(t.Range, 12.0f);
  EXPECT_EQ(Global("lost"), "nil");
  // GetSelectedObject answers with Focus while line-of-sight selection is off. Once
  // ChangeTargetterType(true) has turned it on, the same call answers with Selected, which is the
  // object "Seen".
  EXPECT_EQ(
      Eval("return t:GetTargettedObject().Name, t:GetTargetedTriangleFlags(), t:GetSelectedObject().Name"),
      "Hit 200 Focus");
  EXPECT_EQ(Eval("t:ChangeTargetterType(true) return t:IsLOSSelectionMode(), t:GetSelectedObject().Name"),
            "1 Seen");
  EXPECT_EQ(t.Range, 30.0f) << "the default type value";
  // Another mode: the focus hears it once and the result is cleared.
  EXPECT_EQ(Eval("t:ChangeMode(0.7, true) return t:GetMode(), t:GetObjSel(), t:GetTargettedObject()"),
            "0 1 nil");
  // 0.7 is cut to mode 0, which differs from the manual mode in force, so the focused object is
  // told before the pointer is cleared.
  EXPECT_EQ(Global("lost"), "1");
  EXPECT_EQ(t.Focus, nullptr);
  EXPECT_EQ(t.TargetRagDoll, 0);
  EXPECT_EQ(Eval("t:ChangeMode(1.7) return t:GetMode(), t:GetObjSel()"), "1 nil");
  // The focus was already empty at the second change, so no object was left to notify and the
  // count stays at 1.
  EXPECT_EQ(Global("lost"), "1");
  // The flags and the writable variable; the others stay the engine's.
  Run("t.IntersectDead = true t:SetSightFlag(true) t:TargetRagDoll(true)");
  EXPECT_EQ(t.IntersectDead, 1);
  EXPECT_EQ(t.SightFlag, 1);
  EXPECT_EQ(t.TargetRagDoll, 1);
  // 0.25 and -0.5 are exact in single precision, so the script prints them back without rounding
  // digits.
  t.autotargetterScreenPosition = CVector2{0.25f, -0.5f};
  EXPECT_EQ(Eval("local p = t.autotargetterScreenPosition return p.x, p.y, t.MinAccuracy, t:GetSightFlag()"),
            "0.25 -0.5 0 1");
  // A read-only variable's assignment leaves the engine's value as it is.
  Run("t.MinAccuracy = 5");
  EXPECT_EQ(t.MinAccuracy, 0.0f);
  // The targetter is the control's own: nil is refused, itself copies nothing away.
  EXPECT_TRUE(Fails("gGame.Control.Targetter = nil", "invalid type in variable assignment."));
  Run("gGame.Control.Targetter = gGame.Control.Targetter");
  EXPECT_EQ(t.IntersectDead, 1);
  EXPECT_TRUE(Fails("t:ChangeMode()", "error in function 'ChangeMode'."));
}

TEST_F(GameControlBindings, InvalidatingAnObjectThatIsNeitherTargetNorFocusChangesNothing) {
  CBaseObject* focus = Make("Focus");
  CBaseObject* other = Make("Other");
  CTargetter& t = control_->Targetter;
  // The same object is focus and line-of-sight target, so the last call has to clear both pointers
  // in one go.
  t.Focus = focus;
  t.LineOfSight.Target = focus;
  SetGlobal("other", other);
  // Neither an unrelated object nor nil may touch the two pointers; nil is accepted here without
  // an error.
  Run("gGame.Control.Targetter:InvalidateObject(other) gGame.Control.Targetter:InvalidateObject(nil)");
  EXPECT_EQ(t.Focus, focus);
  EXPECT_EQ(t.LineOfSight.Target, focus);
  SetGlobal("focus", focus);
  Run("gGame.Control.Targetter:InvalidateObject(focus)");
  EXPECT_EQ(t.Focus, nullptr);
  EXPECT_EQ(t.LineOfSight.Target, nullptr);
}

TEST_F(GameControlBindings, ACameraPoseIsTheCamerasOwnUntilTheCameraIsDeleted) {
  camera_->camPosition = Vector(1, 2, 3, 1);
  // The three poses are fetched before the camera moves and are kept in globals, so they outlive
  // the call that made them.
  Run("pos = gGame.Control:GetCameraPosition() rot = gGame.Control:GetCameraRotation()\n"
      "rotated = gGame.Control:GetRotatedCameraPosition()");
  camera_->camPosition = Vector(5, 6, 7, 1);
  EXPECT_EQ(Eval("return pos.x, pos.y, pos.z"), "5 6 7") << "a reference sees the camera move";
  // Deleting the camera has to invalidate the Lua values that point into it, or the reads below
  // would reach freed memory.
  gCurrentCamera.reset();
  camera_ = nullptr;
  // All three references must be refused, the rotated position included, and not just the one that
  // was read before.
  for (const char* read : {"return pos.x", "return rot.y", "return rotated.z"})
    EXPECT_TRUE(Fails(read, "invalid 'self'")) << read << ": " << Eval(read);
  // Without a camera the poses are zero.
  EXPECT_EQ(
      Eval("local p = gGame.Control:GetCameraPosition() return p.x, p.y, p.z, gGame.Control:GetCameraZoom()"),
      "0 0 0 0");
}

}  // namespace
