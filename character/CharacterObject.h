#pragma once
// CBaseCharacterObject: the scene object of every person, the player character and every other. A
// mesh object made from a character template: it joins the object manager's Characters list when its
// template is bound and the PlayerCharacters list when it is (or becomes) a player character; only a
// player character owns movement modes and hand actions, made at its game start or load. It carries
// the character's saved state (the "bc_1" block: AI timers, animation track choices, procedural joint
// angles, body size), its hand items and weapon references, a damage effect for its whole life and a
// capsule body (physics kind 7) whose size it keeps in free-space tiles. Main thread.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "character/BodyRotationTable.h"
#include "character/CharacterAction.h"
#include "character/MovementMode.h"
#include "core/time/GameTime.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"
#include "mesh/MeshObject.h"
#include "physics/CharacterBodyOwner.h"
#include "scene/CharacterListLinks.h"

class CBaseCharacterTemplate;
class CCharacterDamageEffect;
class CMotionBlurTrail;
class CAnimationChannel;
struct CMimicrySettings;
struct CPoseTransform;
class CHitRecord;
struct LOSData;
class CCombatEffect;
class CItemObject;
class CPathRequestQueue;
class CWeaponObject;

// The character animation table: the names of the animation types 0..216 ("Idle" to
// "Body-Pull-Catch"), in order.
constexpr int kCharacterAnimationCount = 217;
const char* GetCharacterAnimationName(int32_t type);

// A pose applied after a character's own animation (a vehicle's driver pose); the hook is not owned.
class CCharacterPoseHook {
 public:
  virtual ~CCharacterPoseHook() = default;
  virtual void Apply(CBaseCharacterObject& character) = 0;
};

class CBaseCharacterObject : public CMeshObject, public CCharacterBodyOwner {
 public:
  // The procedural joints, in the order of their rotation arrays.
  enum {
    PROCANIM_BODY1 = 0,
    PROCANIM_BODY2,
    PROCANIM_HEAD,
    PROCANIM_LEFTARM,
    PROCANIM_RIGHTARM,
    PROCANIM_COUNT
  };
  // Animation start flags of the character's animation calls (the mesh object's, and keep variant).
  enum : int32_t {
    ACTANIM_LOOP = 1,
    ACTANIM_SOUND = 2,
    ACTANIM_RESTART = 4,
    ACTANIM_NOINTERP = 8,
    ACTANIM_SEQUENCE = 16,
    ACTANIM_IMMEDIATE = 32,
    ACTANIM_BYSYSTEMTIME = 64,
    ACTANIM_NORANDOMIZER = 128,
    ACTANIM_RANDOMREPEAT = 256,
    ACTANIM_UPPERBODYONLY = 512,
    ACTANIM_KEEP_VARIANT = 2048,
  };
  // Animation types beyond the table: none, and the override attack animation.
  static constexpr int32_t kNoAnimationType = 218;
  static constexpr int32_t kOverrideAttackType = 219;
  // The origin mount point, which animations with root motion move.
  static constexpr int32_t kOriginMount = 8;
  // The path finder's answers.
  enum : int32_t { PATHFINDER_IDLE = 0, PATHFINDER_WORKING, PATHFINDER_NO_PATH, PATHFINDER_PATH_READY };
  // The size of the saved block "bc_1".
  static constexpr int32_t kSavedBlockSize = 391;

  // The mesh object, then every field cleared but NoiseRangeMultiplier 1 and the track arrays (-1, -1,
  // 0); the character bit, a damage effect, and the state reset once.
  CBaseCharacterObject();
  // Leaves every list, deletes the modes, actions and damage effect, clears the manager's references
  // to a player character, then the mesh object goes.
  ~CBaseCharacterObject() override;

  const char* GetClassName() const override { return "CBaseCharacterObject"; }
  CPropertyList* GetPropertyList() const override;
  int32_t GetObjectSize() const override { return static_cast<int32_t>(sizeof(CBaseCharacterObject)); }
  // The mesh object's binding, then the Characters list.
  void SetTemplate(CBaseTemplate* objectTemplate) override;
  // On success the three track arrays are reset.
  bool ChangeTemplate(const char* templateFileName) override;
  // A character is never re-parented.
  void ChangeParent(CBaseObject* newParent) override {}
  // Scale forced to 1, the base location, the template's Extra_scale on the world matrix (and its
  // inverse on the inverse), then the children: while the game runs from the last child back to the
  // first item, otherwise all.
  void UpdateLocation(bool rebuildLocal, bool updateChildren) override;
  // Every reference to the object is dropped, in the modes, the actions and the action sphere list
  // too; a magazine of the character's is unloaded from every child weapon that holds it.
  void OnObjectDeleted(CBaseObject* object) override;
  // A deletion reaches every character that exists (bound to a template or not, on the Characters
  // list or disabled), in the order they were made, and the game control: none of them keeps the
  // object. The scene calls it through its AI hooks when an object is deleted.
  static void ForgetObjectEverywhere(CBaseObject* object);
  // The base teleport; a player character at the head of the PlayerCharacters list then drops a carried
  // body and, unless the camera is locked, the game control puts the camera behind it again. (The
  // two-argument Teleport goes through this one.)
  void Teleport3(const CVector3& position, const CVector3& angles, int32_t physicsFlag) override;
  // A player character is never disabled: disabling starts "Idle" and answers false. Others: the base
  // object's disable, then off the Characters and Animated lists with the weapon away and the hand
  // items in the backpack; enabling puts them back on both lists.
  bool TotalDisable(bool disable, bool recursive, bool physics) override;
  bool NeedsUpdate() const override { return true; }
  // The base first; then "DEATH", "!JUMP", "!SFX-WEAPON-SHOW/HIDE", "SFX-PHASE-0".."3", "!DLGANIMEND".
  bool OnNotify(CNotifyEvent event, const CValue& source, const CValue& target) override;
  // The mesh object's phases; phase 1 starts "Idle", phase 0 resets the character and puts it on its
  // lists (see the source).
  void GameStart(CGameTime startTime, int32_t phase, bool reloaded) override;
  // The base; a character of class "CutsceneOnly" is then disabled and hidden.
  bool EnsureRenderDataAt(CGameTime time) override;
  // Modes, actions and path go, the mesh object leaves, then the Characters and PlayerCharacters lists;
  // a player character stays flagged as one while unlinked.
  void RemoveFromManager() override;
  // The capsule (kind 7) when there is none, collision off while the object's collision is off, then
  // the sector placement.
  void CreatePhysics(int32_t argument) override;
  // The mesh object's chunks, then the character's (see the source).
  void SerializeSavegame(int32_t pass) override;
  bool IsPlayerCharacter() const override { return links_.IsOnPlayerCharactersList != 0; }
  CCharacterListLinks* GetCharacterListLinks() override { return &links_; }
  bool IsDead() const override { return Dead != 0; }
  bool IsNotPlayerControlled() const override { return links_.IsOnPlayerCharactersList == 0; }
  // Without a name: "Idle" on both tracks (looped, with its sounds); with one, the mesh object's, and
  // the tracks no longer know their types.
  float ActivateAnimation(const char* slotName, int32_t flags, const char* endMethod, const CGameTime* start,
                          float timeScale, float offset, float interpolationTime) override;
  // The mesh object's, with the movement controller stopped around a new whole-body animation.
  float ActivateAnimationSlot(int32_t slotIndex, CGameTime start, int32_t flags, CPooledStringId endEvent,
                              int32_t trackMask, const char* endMethod, float timeScale, float offset,
                              float interpolationTime, int32_t soundParameter) override;
  // Yaw only: the angles normalised, then (0, y, 0).
  void SetRotation(const CVector3& angles) override;
  // (0, atan2(m20, m22), 0) of the world matrix, in degrees.
  CVector3 GetLocalRotation() const override;
  // The origin mount point while the movement controller runs.
  CVector3 GetLocalPosition() const override;

  // ---- animation by type (CharacterAnimation.cpp)
  // Starts an animation of the type, picked for the weapon category (-1: the current one), on the
  // tracks of the mask (1 upper body, 2 whole body) where it differs from what plays; a movement type
  // that follows another keeps the cycle's phase. The longest duration started, 0 when none.
  virtual float ActivateAnimationByUniidIfDiff(int32_t trackMask, int32_t type, int32_t flags,
                                               CPooledStringId event, int32_t category, int32_t sequenceIndex,
                                               int32_t sequenceLength, CGameTime start, float speed,
                                               float blend);
  float ActivateAnimationByUniidShort(int32_t trackMask, int32_t type, int32_t flags, CPooledStringId event,
                                      float speed, float blend);
  // The length in seconds of an animation of the type picked at random; 0 when none.
  virtual float GetAnimationTimeByUniid(int32_t type);
  // A random slot of the type's cell for the category (-1: the current one); -1 when the cell is empty.
  int32_t PickAnimation(int32_t type, int32_t category = -1);
  // The slot of step i of a sequence of length L: the first, the last, or a middle variant.
  int32_t PickSequenceAnimation(int32_t index, int32_t length, int32_t type, int32_t category = -1);
  // The whole-body track's animation taken over by the upper-body track (by masks: target, source).
  virtual void CopyTrackAnimation(int32_t targetMask, int32_t sourceMask);
  // The upper body follows the whole body while no action other than the free one runs.
  virtual void SyncUpperBodyAnimation();
  // The same operation by the name the cutscene's move action calls it.
  void SyncAnimationTracks() { SyncUpperBodyAnimation(); }
  // Track 0's type is an idle type, and track 1's too unless upperOnly.
  bool IsIdleAnimation(bool upperOnly) const;
  // Typed animations (not started by name) on track 0, or on both tracks.
  bool IsSystemAnimation(bool upperOnly) const;
  void OverrideAttackAnimation(const char* name, int32_t uses);
  const std::string& GetOverrideAttackAnimation() const { return overrideAttackAnimation_; }
  // The current weapon template's Category (0 without a weapon).
  int32_t GetCurrentWeaponCategory() const;
  static bool IsMovementAnimation(int32_t type) {
    return (type >= 2 && type <= 17) || (type >= 76 && type <= 83);
  }
  static bool IsIdleType(int32_t type) { return type == 0 || type == 75; }
  // The eight direction groups of the movement types: the walk, run and sneak type of each direction.
  static bool IsForwardAnimation(int32_t type) { return type == 2 || type == 10 || type == 76; }
  static bool IsBackAnimation(int32_t type) { return type == 3 || type == 11 || type == 77; }
  static bool IsLeftAnimation(int32_t type) { return type == 4 || type == 12 || type == 78; }
  static bool IsRightAnimation(int32_t type) { return type == 5 || type == 13 || type == 79; }
  static bool IsForwardLeftAnimation(int32_t type) { return type == 6 || type == 14 || type == 80; }
  static bool IsForwardRightAnimation(int32_t type) { return type == 7 || type == 15 || type == 81; }
  static bool IsBackLeftAnimation(int32_t type) { return type == 8 || type == 16 || type == 82; }
  static bool IsBackRightAnimation(int32_t type) { return type == 9 || type == 17 || type == 83; }

  // ---- the movement controller and the procedural joints
  void StartAnimationMovementController();
  // With skip false the character is teleported to where the origin mount point went.
  void StopAnimationMovementController(bool skipTeleport);
  // Angles in degrees of a procedural joint (0..4); a component beyond 360 is refused (logged).
  void SetProceduralRotation(int32_t index, const CVector3& angles);
  // The same from three numbers; a component that is not a finite number counts as 0.
  void SetProceduralRotation(int32_t index, float x, float y, float z);
  // The five procedural joints at rest (the upper body's twist undone).
  void ResetProcBodyRotation();
  // As ResetProcBodyRotation; the game control's body yaw becomes the current camera's yaw - 180, so
  // that the body faces where the camera looks.
  void ResetBodyRotationToCamera();

  // ---- the player's upper-body rotation (CharacterBodyRotation.cpp)
  // Copies the whole table (flag and weights); a weight that is not a finite number is logged and
  // taken as 0.
  void UseNewBodyRotation(const CBodyRotationTable& table);
  // The twist starts again from full strength (BlendWeight 0); the game control calls it when the
  // aiming camera is switched.
  void ClearBodyRotationBlend() { BlendWeight = 0.0f; }
  // Once a frame for the player: tells the script the rotation style ("RequestBodyRotation"), fades the
  // twist by what the body does, twists the five joints towards the camera's view (or the aim) within
  // the yaw limit, asks the game control for a body turn beyond it, and gives it the body's yaw.
  void UpdatePlayerBodyRotation();

  CBodyRotationTable BodyRotationTable;
  // How far the twist has faded out, 0 to 1.
  float BlendWeight = 0.0f;
  // The working yaw (A) and pitch (B) weights of the five joints, as the frame's style scaled them.
  std::array<float, PROCANIM_COUNT> bodyRotationA{};
  std::array<float, PROCANIM_COUNT> bodyRotationB{};
  // The aim's pitch and yaw (degrees) kept while the aiming camera is on.
  float AimPitch = 0.0f;
  float AimYaw = 0.0f;

  // ---- the frame (CharacterAnimation.cpp)
  // The per-frame update the object manager runs for every character on the Characters list.
  void GameUpdate(bool cutsceneRunning) override;
  // The non-player part: attack and perception steps (with their subsystems), then the joint easing.
  void UpdateAI();
  // After the character's own animation is evaluated, the pose hook (a driver's pose) applies its own,
  // then the animation channels theirs.
  void OnAfterAnimationApplied() override {
    if (poseHook) poseHook->Apply(*this);
    ApplyChannels();
  }
  CCharacterPoseHook* poseHook = nullptr;

  // ---- CCharacterBodyOwner: sizes in game units (the block keeps them in tiles)
  float GetBodyHeight() const override;
  float GetBodyWidth() const override;
  void SetBodySize(float height, float width) override;
  float GetNormalHeight() const override;
  float GetNormalWidth() const override;
  float GetAlternativeHeight() const override;
  float GetAlternativeWidth() const override;
  bool IsPlayerBody() const override { return IsPlayerCharacter(); }
  // The sound stub's ground material: nothing without a stub; -1 for 255 or an index outside the
  // environment material list; else the entry's parent when it has one, or the index.
  void SetGroundMaterial(int32_t material) override;
  int32_t GetMovementModeKind() const override { return currentMode_ ? currentMode_->GetKind() : -1; }
  bool DollCollidesWithCharacters() const override;

  // ---- the character's own operations
  CBaseCharacterTemplate* GetCharacterTemplate() const;
  // The ten-step reset of the AI, attack and animation state (see the source).
  virtual void ResetCharacterState();
  // On: PlayerCharacters list, class "+#PC;-NPC"; off: off the list, "-#PC;+NPC". Modes and actions
  // come at the next game start or load.
  virtual void SetPlayerCharacter(bool on);
  // A player character's movement modes and actions, sorted by kind (nothing for others).
  void CreateMovementModes();
  void CreateActions();
  CMovementMode* GetCurrentMovementMode() const { return currentMode_; }
  CCharacterAction* GetCurrentAction() const { return currentAction_; }
  const std::vector<std::unique_ptr<CMovementMode>>& GetMovementModes() const { return modes_; }
  const std::vector<std::unique_ptr<CCharacterAction>>& GetActions() const { return actions_; }
  // By binary search on the kind; null when there is none.
  CMovementMode* FindMovementMode(int32_t kind) const;
  CCharacterAction* FindAction(int32_t kind) const;
  // By name, compared without regard to case; null when there is none.
  CMovementMode* FindMovementModeByName(const char* name) const;
  CCharacterAction* FindActionByName(const char* name) const;
  // Only the modes themselves switch (CMovementMode::ChangeMode); the mode is one of the character's.
  void SetCurrentMovementMode(CMovementMode* mode) { currentMode_ = mode; }
  // Only the actions themselves switch (CCharacterAction::ChangeAction); the action is one of the
  // character's.
  void SetCurrentAction(CCharacterAction* action) { currentAction_ = action; }

  // ---- player control (CharacterPlayerControl.cpp); nothing for a character without modes
  // The frame's movement input of the player character (not while a scene loads).
  void ControlPlayerMovement(const CVector3& move, float yaw, float pitch, int32_t flags);
  // The same without the player and loading tests.
  void ControlMovement(const CVector3& move, float yaw, float pitch, int32_t flags);
  // The requested action to the current action, unless the null mode holds the character.
  void ControlPlayerAction(int32_t request);
  // With basicOnly a kind other than run, walk or sneak becomes sneak.
  void ChangeMovementMode(int32_t kind, bool force, bool basicOnly);
  void RequestRunMode();
  void RequestWalkMode();
  // Sneak; the sneak mode stands upright or crouches as asked.
  void RequestSneakMode(bool upright);
  void AdvanceMovementMode(int32_t step);
  // The current mode's kind (0 without one).
  int32_t GetActualMovementMode() const { return currentMode_ ? currentMode_->GetKind() : MM_NONE; }
  bool IsSpecialControllerMode() const {
    return currentMode_ && !CMovementMode::IsBasicKind(currentMode_->GetKind());
  }
  void SetMovementModeNoiseMultiplier(int32_t kind, float value);
  bool IsPlayerMoving() const { return GetActualMovementMode() == MM_TOPOINT; }
  bool IsPlayerInTunnel() const {
    const int32_t kind = GetActualMovementMode();
    return kind == MM_TUNEL_JUMP_IN || kind == MM_TUNEL_JUMP_OUT || kind == MM_SNEAK_TUNEL;
  }
  bool IsPlayerLeanOut() const { return GetActualMovementMode() == MM_LEAN; }
  bool PlayerIsInWall() const { return GetActualMovementMode() == MM_WALL_WALK; }
  bool IsPlayerBlocked() const { return GetActualMovementMode() == MM_BLOCK; }
  // The block mode, locked, remembering the mode to return to; Hold keeps the body as the world
  // leaves it.
  void PlayerBlock(int32_t hold);
  void PlayerUnBlock();
  // The move-to-point mode walks to the point in the move kind, then calls the callback (1.0 arrived,
  // 0.0 not) and changes to the next kind.
  void PlayerMoveToPoint(const CVector3& point, int32_t moveKind, int32_t nextKind, const char* callback);
  void RequestNormalAttack();
  // The player's reload action; another character's AI reload.
  void ReloadWeapon();
  // A hit on the player: a weapon that reloads on a hit aborts the action and reloads.
  void OnPlayerHit();
  void RequestThrowObject();
  // The throw (or low throw) action with the object; nothing for no object or during a throw.
  void ThrowObject(CBaseObject* object, bool low);
  // The lean's camera parameters, only while the lean mode is current.
  void SetLeanParams(float offsetX, float roll, float time);
  // The ladder element the character touches (set by the contact handling), or null.
  void* GetLadderContact() const { return ladderContact_; }
  void SetLadderContact(void* element) override;
  void TouchWall(void* element) override;
  CBaseObject* GetWeaponToRestore() const { return weaponToRestore_; }
  void SetWeaponToRestore(CBaseObject* weapon) { weaponToRestore_ = weapon; }
  // Free action and a basic mode, or the wall walk while a lean animation plays.
  bool AllowThrowObject() const;

  // ---- the wall walk, carrying a body, tunnels, catching and silent kills (CharacterSpecialMoves.cpp)
  // The wall key: in the wall walk it leaves the wall, from run, walk or sneak it enters the wall
  // contact's wall; nothing with the "Globals" GameType 1.
  void WallOperate();
  // A wall 7 units ahead that the character may put its back to; without testOnly the wall walk
  // starts and the body glides to 4 units from the face.
  bool TryEnterWall(bool testOnly);
  // The wall element the targetter's pick ray last hit (a free-space element), or null.
  void* GetWallContact() const { return wallContact_; }
  void SetWallContact(void* element) { wallContact_ = element; }
  // Walks to the lying body's feet or hands and carries it; the weapon is put away meanwhile.
  void PickUpCharacter(CBaseObject* object);
  void DropCharacter();
  CBaseObject* GetPickedCharacter() const;
  // The middle of the body's nearer pair of limbs (feet on a tie); zero and not found without them.
  CVector3 GetPickUpPoint(CBaseObject* object, bool& found);
  // Into the tunnel (or fan) from outside, out of it from inside; the begin event's call was made.
  bool TunnelOperate(CBaseObject* tunnel, bool fan);
  // "CatchMe" is logged; the catch mode holds the character (none for a non-character).
  void CatchNPC(CBaseObject* object);
  void KillCatchedEnemy();
  void SilentKillNPC(CBaseObject* object, int32_t kind, float force);
  // 0 while carried: the character's rag-doll then meets no characters.
  uint8_t GetCarryPermit() const { return carryPermit_; }
  void SetCarryPermit(uint8_t permit) { carryPermit_ = permit; }
  // "OnPlayerAction" with the name; false for a null name.
  bool RaisePlayerAction(const char* name);
  // "RequestCamera" with the mode's name.
  void RequestCamera(const char* modeName);
  // "OnTargettedByPlayer" on the character.
  void OnTargettedByPlayer();
  // Takes the other character's Dead flag and, when this one has a damage effect, the other's damage
  // effect (this one's is deleted, the other is left without).
  void TakeOverDamageEffect(CBaseCharacterObject* other);
  void RememberLocation();
  // A player character blends back in at once; others nothing.
  void RestoreBlendForCutscene();
  // Other characters end their attack; a player character's action is forced free, it blends out and
  // "OnCutsceneBegin" is raised.
  void OnCutsceneBegin();
  // A running burst ends if due; the state with its end after the seconds, no hit time, no target.
  void SetAttackState(int32_t state, float seconds);
  // Forgets the path and leaves the path queue.
  void ClearPath();
  CCharacterDamageEffect* GetDamageEffect() const { return damageEffect_.get(); }

  // ---- the damage effect and the drawing hooks (CharacterDrawing.cpp)
  // The script's start of damage effect `index` (the character has one, index 0; others are logged).
  void StartDamageEffect(int32_t index, int32_t value, float seconds);
  // The frame's damage step: the stop once the end time is reached, then the elements' update while
  // there are any.
  void UpdateDamageEffect();
  void RenderDamageEffect(bool skip) override;
  // A running damage effect starts again for what was left of it (the game begin after a load).
  void RestartDamageEffect(CGameTime time) override;
  // False while the draw filter hides the character's kind (2 player characters, 1 the others); else
  // the mesh object's answer.
  bool IsVisible(const Vector* frustum, int32_t passType, int32_t flags) override;
  // The speech jaw, the mesh, the axis cross outside passes 11 and 21 (or with
  // Display_character_origin), and in pass 11 the motion-blur trail.
  void Render(int32_t passType, int32_t argument2, int32_t argument3) override;
  // The character lights (58), the dynamic lights (59) and the default list (60), each with the scene's
  // ambient added.
  void SelectLights(const Vector& colour) override;
  void SelectLightsSimple(const Vector& colour) override;
  void SelectDefaultLights() override;
  // The mesh object's overlay, then by the Game debug settings the lines of sight to every character,
  // the three action-range spheres and the path.
  void RenderDebugOverlay() override;
  // The mesh's shadow casters, the hand items', then the trail's shadow.
  void RenderFaded(bool applyFade) override;
  // With the carried items' silhouettes; none can be told while a motion-blur trail draws its own.
  bool AddShadowImageKey(bool applyFade, CShadowImageHash& hash) override;
  // The average of the four frame mount points when the first is placed, else the box centre (moved
  // with the origin mount while the movement controller runs).
  void GetCenterUsingMarkers(CVector3& out) const override;
  // Every non-player character; a player character unless it drives the player's vehicle.
  bool CastsProjectedShadow() const override;
  int32_t GetShadowTextureSize() const override;
  // Once per frame: the mesh object's update, then the animation channels.
  void UpdateAnimation(CGameTime time, int32_t flags) override;
  // The trail records the world matrix and the pose once the animation is applied.
  void OnAnimationUpdated() override;
  // The procedural joints' rotations onto their skeleton nodes before the animation is evaluated.
  void OnBeforeAnimationUpdate() override;
  // The skeleton's joint nodes that still point at this character's rotations point at none.
  void ForgetProceduralJoints();
  // The jaw follows the sound stub's speech level between the template's closed and open jaw poses,
  // and the mimicry channel's base-pose blend follows it too.
  void UpdateSpeechJaw();
  // The closed and open poses blended by t: scale and translation linearly, the rotation spherically
  // (linearly when the quaternions are nearly equal).
  static CPoseTransform BlendJawPoses(const CPoseTransform& closed, const CPoseTransform& open, float t);
  // The point the third-person camera follows: the box centre raised by 20 units (the position while
  // the body rests, the origin without a physics instance).
  Vector GetCameraPoint();
  // ---- the motion-blur trail's script methods (nothing without vertex and fragment programs)
  void StartMotionBlur(float intensity);
  void StopMotionBlur() {}
  void SetMotionBlurTime(float target, float fadeIn, float hold, float fadeOut);
  CMotionBlurTrail* GetMotionBlurTrail() const { return motionBlurTrail_.get(); }
  // The trail, made on first use (the program check is StartMotionBlur's).
  CMotionBlurTrail& EnsureMotionBlurTrail();

  // ---- animation channels, mimicry and eyelids (CharacterChannels.cpp)
  // Ids are chosen by the caller; one channel per id, kept in ascending id order.
  void AddHierarchyChannel(int32_t id, int32_t type);
  // -1 removes every channel.
  void RemoveHierarchyChannel(int32_t id);
  void AddBoneToHierarchyChannel(int32_t id, const char* boneName);
  void RemoveBoneFromHierarchyChannel(int32_t id, const char* boneName);
  void AddBonesChildrenToHierarchyChannel(int32_t id, const char* boneName, bool includeBone);
  // The slot by name (-1 when missing); a null start takes the frame's clock.
  void ActivateChannelAnimation(int32_t id, const char* slotName, int32_t flags = 0,
                                const CGameTime* start = nullptr, const char* endScript = nullptr,
                                float timeScale = 1.0f, float offset = 0.0f);
  void ActivateChannelAnimationBySlot(int32_t id, int32_t slotIndex, int32_t flags, const CGameTime* start,
                                      const char* endScript, float timeScale, float offset,
                                      float interpolationTime);
  void SetupBasePoseInAnimationChannel(int32_t id, const char* slotName, int32_t which);
  void SetupBasePoseInAnimationChannelBySlot(int32_t id, int32_t slotIndex, int32_t which);
  // Clamped to 0..1.
  void SetBasePoseFactorInAnimationChannel(int32_t id, float factor);
  // A negative value toggles.
  void SwitchBasePoseInAnimationChannel(int32_t id, int32_t which);
  void UpdateChannels(CGameTime now, float step, int32_t flags);
  void UpdateAnimationChannels(CGameTime now, float step, int32_t flags) { UpdateChannels(now, step, flags); }
  void ResetChannels();
  // After the main animation: every playing channel into the pose, then the procedural sources of the
  // mimicry and eyelid channels.
  void ApplyChannels();
  // "ACno", then per channel "ACtp" and its chunks. Damaged counts, types and masks are refused (logged).
  void SerializeChannels(int32_t mode);
  // The channel with the id or null; `position` where such an id goes.
  CAnimationChannel* FindChannel(int32_t id, int32_t* position = nullptr) const;
  const std::vector<std::unique_ptr<CAnimationChannel>>& GetChannels() const { return channels_; }
  // The node whose name (after the last '.', ignoring case) is the name; -1 when none.
  int32_t FindNodeBitByName(const char* name) const;
  void SetupMimicry(float factor, int32_t id, bool jawFlag);
  void DestroyMimicryHierarchyChannels();
  void SetupEyesLids(float factor, int32_t leftId, int32_t rightId);
  void DestroyEyesLids();
  void ClearEyeLidsActions();
  void AddEyeLidsAction(bool left, bool right, float upper, float lower, float duration, bool keep);
  void EnableEyesLidsWink(bool enable, float duration, float minimum, float maximum);
  CMimicrySettings& GetMimicrySettings() { return *mimicry_; }
  // The mesh object's answer while the jaw is the mouth's own, else false.
  bool IsSoundStubIdle() const override;
  CBaseObject* GetCurrentWeapon() const { return currentWeapon_; }
  CBaseObject* GetLastUsedWeapon() const { return lastUsedWeapon_; }

  // ---- perception, noise, action ranges, paths and AI movement (CharacterPerception.cpp)
  // The eye point: Eyes_height x the body height above the position.
  CVector3 GetLOSStart() const override;
  // The point others look at: the active rag-doll's box centre, else Target_height x the body height
  // above the position plus the LOS end displacement in the character's frame.
  CVector3 GetLOSEnd() const override;
  // The head mount point (5) of a non-player character, else mount point 3, else the marker centre.
  void GetTargeterPoint(CVector3& out) const override;
  // 0: the larger of Character_early_collision_radius and Action_range_0; 1: Action_range_1;
  // 2: Visibility_range x the visibility range multiplier; others 0.
  float GetActionRange(int32_t kind) const;
  // Within the range and the view cone of the head (mount point 5), and, when asked, nothing in the
  // line of sight; glass crossed goes to `glass` when given.
  bool IsInVisibleArea(CBaseObject* target, bool testLineOfSight, const CVector3& displacement,
                       uint8_t* glass);
  // The noticeable objects whose box centres lie within the radius of this one's, appended to the
  // list (each once); the number appended.
  int32_t FillSphereList(float radius, std::vector<CBaseObject*>& list);
  int32_t FillActionSphereList(float radius) { return FillSphereList(radius, actionSphereList_); }
  void ResetActionSphereList() { actionSphereList_.clear(); }
  int32_t GetActionSphereCount() const { return static_cast<int32_t>(actionSphereList_.size()); }
  // Valid indices are 0 .. count - 1; null outside them.
  CBaseObject* GetObjectFromActionShere(int32_t index) const;
  int32_t GetNumberOfObjectsInActionRange(int32_t /*kind*/) const { return 0; }
  CBaseObject* GetObjectInActionRange(int32_t /*kind*/, int32_t /*index*/) const { return nullptr; }
  // The nearest living non-player character within the kind's action range, or null.
  CBaseCharacterObject* GetNearestCharacterInActionRange(int32_t kind);
  void SetLOSEndDisplacement(const CVector3& displacement) { losEndDisplacement = displacement; }
  const CVector3& GetLOSEndDisplacement() const { return losEndDisplacement; }
  void SetVisibilityRangeMultiplier(float multiplier) { visibilityRangeMultiplier = multiplier; }
  float GetVisibilityRangeMultiplier() const { return visibilityRangeMultiplier; }
  bool LOSDisplacementActive() const { return visibilityProbe != 0; }
  // The side point of the current visibility probe (1 left, 2 right of the chest), else zero.
  CVector3 GetProbeDisplacement() const;
  // Footsteps (kind 0) no stronger than the last one within 0.5 s raise only "OnGenerateNoise";
  // everything else is spread to the listeners by the base.
  using CMeshObject::GenerateNoise;
  void GenerateNoise(int32_t kind, const CVector3& position, float strength, bool nearestOnly) override;
  // "OnNoiseHeard" unless the character is dead.
  void OnNoiseHeard(int32_t kind, const CVector3& position, float strength, float closeness,
                    CBaseObject* source);
  // The periodic check of what the character sees ("OnPlayerSeen", "OnCorpseSeen", "OnObjectSeen").
  void UpdatePerception();
  // Moves the body along the direction with the matching animation; once per physics step. False when
  // the character does not move although commanded.
  bool MoveIntoDirection(const CVector3& direction, int32_t movementKind, bool faceDirection, bool mayIdle);
  // Starts the walk, run or sneak animation of the direction's sector; the speed.
  float SelectMovementAnimation(const CVector3& direction, int32_t movementKind, bool faceDirection,
                                bool mayIdle);
  int32_t GetIdleAnimationType(int32_t movementKind) const;
  // Degrees in (-180, 180] from the heading (with the weapon's Weapon_y_rotation) to the direction.
  float GetAngleToDirection(const CVector3& direction) const;
  // Turns toward the direction by Turn_speed; the angle that was left before the turn (0 for a
  // direction under 0.01).
  float RotateTowardsVector(const CVector3& direction, float tolerance, bool playTurnAnimation,
                            float minimumFactor);
  // A unit steering vector away from characters about to collide with this one, or zero.
  CVector3 GetCollisionAvoidanceVector(float timeHorizon, bool includePlayers);
  // The path: a request joins the AI map's queue; the answer comes with "OnPathFound" or "OnNoPath".
  void RequestPath(const CVector3& target, int32_t flags);
  int32_t GetPathfinderStatus() const { return pathfinderStatus; }
  int32_t GetPathLength() const { return static_cast<int32_t>(pathNodes_.size()); }
  // Valid indices are 0 .. length - 1; zero outside them.
  CVector3 GetPathNode(int32_t index) const;
  // The node itself for a script's live view; null outside 0 .. length - 1. Such views last until the
  // path changes (ReleasePathNodeReferences) or the character goes.
  CVector3* GetPathNodeReference(int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < pathNodes_.size()
               ? &pathNodes_[static_cast<size_t>(index)]
               : nullptr;
  }
  // Scripts forget the views they hold of the nodes; called before the nodes change.
  void ReleasePathNodeReferences();
  void OnPathFound();
  void OnNoPath();
  std::vector<CVector3>& GetPathNodes() { return pathNodes_; }
  bool IsPathQueued() const { return pathQueued_ != 0; }
  // The path request queue's links (CPathRequestQueue keeps them with pathQueued_).
  CBaseCharacterObject* pathQueuePrev = nullptr;
  CBaseCharacterObject* pathQueueNext = nullptr;
  CPathRequestQueue* pathQueueOwner = nullptr;  // the queue the character waits in
  friend class CPathRequestQueue;

  // ---- items and weapons (CharacterItems.cpp)
  // The item becomes the character's child, carried in the backpack; an item that already is its child
  // only with force. Its carried-state notification follows (silently with force).
  void TakeItem(CItemObject* item, bool force);
  // An item of the character's goes to the backpack (the current weapon is put down first), leaves the
  // character and lands in front of it: forward and left distances, lifted by Item_floating_height.
  void DropItem(CItemObject* item, float forward, float left);
  // The same, the item keeping where it is in the world.
  void DropItemInPlace(CItemObject* item);
  // A weapon becomes the last used weapon; a magazine reloads the current weapon; anything else (a
  // weapon too) gets "OnUse".
  void UseItem(CBaseObject* item);
  // Through an action: left to the hand actions (nothing happens here). Directly: the old weapon goes to
  // the backpack with "OnDisable" on it and below; the new one is used, goes to the hand, reloads when
  // empty and gets "OnEnable" on it and below. Both logged.
  void SetCurrentWeapon(CBaseObject* weapon, bool throughAction);
  // The weapon the draw action is drawing while it is current, else the current weapon.
  CBaseObject* GetCurrentOrQueuedWeapon() const;
  uint32_t GetCurrentWeaponType() const;
  // The first child weapon of the template, or of the category; null when none.
  CWeaponObject* FindChildWeaponByTemplate(const CBaseTemplate* weaponTemplate) const;
  CWeaponObject* FindChildWeaponByCategory(uint32_t category) const;
  // The world matrix of the current weapon's mount point (3 barrel, 4 tip, 5 head) while it is in the
  // hand, else the character's world matrix.
  Matrix GetWeaponMountMatrix(int32_t mountPoint);
  void GunitoBarrello(Matrix& out) override { out = GetWeaponMountMatrix(kBarrelLocator); }
  void GetWeaponTipMatrix(Matrix& out) { out = GetWeaponMountMatrix(4); }
  void GetWeaponHeadMatrix(Matrix& out) { out = GetWeaponMountMatrix(5); }
  // The barrel point of the weapon in hand, else the eye point.
  CVector3 GetGunBarrelPosition();
  // The mesh object's alignment, then the hand items onto the hand mount points (0 left, 1 right).
  void AlignChildObjectsToMountPositions() override;
  // The statistics overlay's player line: " Weapon: %s" (the current weapon's template name) and, for a
  // weapon that uses ammunition, " Ammo: %s %d" (the loaded magazine's template name, "None" without
  // one, and its rounds); empty without a weapon.
  std::string GetWeaponInfoLine() const;
  // The character's box (the animated box) grown by the hand items' boxes.
  void GetBoundingBoxWithAttachments(CBoundingBox& out);
  void GetAnimatedBoundingBoxWithAttachments(CBoundingBox& out) override;
  CBaseObject* GetLeftHandItem() const { return leftHandItem_; }
  CBaseObject* GetRightHandItem() const { return rightHandItem_; }
  void SetHandItems(CBaseObject* left, CBaseObject* right) {
    leftHandItem_ = left;
    rightHandItem_ = right;
  }
  const CVector3& GetRememberedPosition() const { return rememberedPosition_; }
  const CVector3& GetRememberedRotation() const { return rememberedRotation_; }
  bool IsCutsceneOnly() const { return cutsceneOnly_ != 0; }
  // The cutscene byte: set while a cutscene drives the character.
  bool IsInCutscene() const { return cutsceneByte_ != 0; }
  void SetInCutscene(bool on) { cutsceneByte_ = on ? 1 : 0; }
  CCombatEffect* GetCurrentCombatEffect() const { return currentCombatEffect_; }
  void SetCurrentCombatEffect(CCombatEffect* effect) { currentCombatEffect_ = effect; }

  // ---- aiming and attacks of non-player characters (CharacterAttack.cpp)
  enum : int32_t {
    ATTACK_STATE_NONE = 0,
    ATTACK_STATE_BLOCKER = 1,
    ATTACK_STATE_ATTACK = 2,
    ATTACK_STATE_HIT_REACTION = 3,
    ATTACK_STATE_RELOAD = 4,
  };
  // No attack state and a current weapon ready to shoot.
  bool ReadyToAttack() const;
  bool ReadyForNewAction() const {
    return attackState == ATTACK_STATE_NONE || attackState == ATTACK_STATE_BLOCKER;
  }
  // The attack animation on the upper body; the blow comes at its "!ATTACK" key. False (nothing
  // changed) unless ready to attack.
  bool PerformAttack(CBaseObject* target);
  // A pause without an animation of its own (only with no attack or a blocker).
  void StartAnimationBlocker(float seconds);
  // The reload animation when the current weapon can reload (only with no attack state).
  void NPCReload();
  // The attack's step of the AI update: the blow at its hit time, the end at its end time, the burst.
  void AttackStep();
  // Back to idle on the upper body; "OnAttackPerformed" after an attack.
  void EndAttack();
  // The blow: a combat effect from the barrel at the target with the weapon's spread, or blind fire.
  void ResolveAttack();
  // A running burst ends at once ("OnFinishShooting").
  void NPCDie();
  // A blind shot now when the weapon has ammunition; no attack state changes.
  void NPCInstantBlindAttack();
  // What the loaded magazine of the current weapon lacks; 0 without a weapon or magazine.
  int32_t NumOfBulletsToReload() const;
  // The procedural joints' targets towards the point (all zero behind); copied at once when asked.
  void AimAtPoint(const CVector3& point, bool copyNow);
  void AimAtPoint(float x, float y, float z, bool copyNow) { AimAtPoint(CVector3(x, y, z), copyNow); }
  void AimAtObject(CBaseObject* object, bool copyNow);
  // Within the weapon's range and 30 degrees of the heading, and (unless skipped) a free bullet line
  // from the barrel, tested at most once per 0.2 to 0.4 s (false in between).
  bool InAttackRange(const CVector3& point, bool skipLineOfSight, CBaseObject* target, LOSData* out);
  // The same at the target's aim point; a blocked line switches the aim point for the next test.
  bool InAttackRange(CBaseObject* target, bool skipLineOfSight);
  // The distance over the weapon's Range; 3.4028235e38 without a weapon or object.
  float WeaponRangeUsage(const CVector3& point) const;
  float WeaponRangeUsage(const CBaseObject* object) const;
  // The hit animation of the side (0 in front, 1 behind, 2 on the left, 3 on the right).
  void PlayHitAnimation(int32_t side);
  // The base's events, then, for a live non-player character whose script kept the return flag, the hit
  // animation of the side the hit came from (only when it reacts).
  void OnHit(const CHitRecord* hit, CBaseObject* attacker, CWeaponObject* weapon, int32_t value,
             bool hitFlag) override;
  void OnHitWithReaction(const CHitRecord* hit, CBaseObject* attacker, CWeaponObject* weapon, int32_t value,
                         bool react);
  void OnHitByWave(float strength, float falloff, const CVector3& direction, CBaseObject* source) override;
  CBaseObject* GetAttackTarget() const { return attackTarget_; }

  // ---- the saved block "bc_1", in its order (byte offsets in the savegame source)
  uint8_t spareByte = 0;
  uint8_t Dead = 0;
  float NoiseRangeMultiplier = 1.0f;
  uint8_t InfiniteAmmo = 0;
  int32_t spareInt1 = 0;
  CGameTime LastTimeNotificated;
  Vector MapColor{0.0f, 0.0f, 0.0f, 0.0f};
  std::array<int32_t, 2> trackSlot{-1, -1};
  std::array<int32_t, 2> trackType{-1, -1};
  std::array<int32_t, 2> trackCategory{0, 0};
  int32_t overrideAttackUses = 0;
  uint8_t controllerActive = 0;
  Matrix controllerStartMatrix = Matrix::Identity();
  std::array<CVector3, PROCANIM_COUNT> proceduralRotation{};
  std::array<CVector3, PROCANIM_COUNT> proceduralRotationTarget{};
  CGameTime moveCommandTime;
  CGameTime lastMovedTime;
  int32_t lastMoveStep = 0;
  int32_t spareInt2 = 0;
  CGameTime idleHoldTime;
  CGameTime nextVisibilityCheck;
  CGameTime attackClock;
  uint8_t attackFlag = 0;
  int8_t visibilityProbe = 0;
  int32_t attackState = 0;
  CGameTime attackEndTime;
  CGameTime attackHitTime;
  CGameTime shootingSince;
  CGameTime lastNoiseTime;
  float lastNoiseStrength = 0.0f;
  CVector3 losEndDisplacement{0.0f, 0.0f, 0.0f};
  float visibilityRangeMultiplier = 1.0f;
  CVector3 pathTarget{0.0f, 0.0f, 0.0f};
  int32_t pathfinderStatus = PATHFINDER_IDLE;
  int32_t pathFlags = 0;
  float bodyHeight = 0.0f;  // tiles
  float bodyWidth = 0.0f;   // tiles

 private:
  void DeleteModesAndActions();
  // The burst: it ends ("OnFinishShooting") more than 0.2 s after its stamp; a shot stamps it, the first
  // one with "OnBeginShooting".
  void EndBurstIfDue();
  void MarkBurstShot(CGameTime stamp);
  void StartUpperBodyAttackAnimation(int32_t type, int32_t state);
  void CopyAttackToWholeBody();
  // With the attack flag the target's line-of-sight end moved by the probe, else its targeting point.
  CVector3 GetAttackPoint(CBaseObject* target) const;
  void FireAttack(CCombatEffect* effect, CBaseObject* target);
  void ReactToHit(const CVector3& from);
  // A size of the template in game units (it gives them in tiles); 0 without a template.
  float TemplateSize(float CBaseCharacterTemplate::*tiles) const;
  // The CutsceneOnly, NoPhysics classes.
  bool SkipsPhysics() const;

  CCharacterListLinks links_;
  CBaseObject* currentWeapon_ = nullptr;
  void* ladderContact_ = nullptr;
  CGameTime ladderTouchTime_;
  void* wallContact_ = nullptr;
  CBaseObject* leftHandItem_ = nullptr;
  CBaseObject* rightHandItem_ = nullptr;
  CBaseObject* rememberedObject_ = nullptr;
  std::string overrideAttackAnimation_;
  std::vector<CVector3> pathNodes_;
  CBaseObject* attackTarget_ = nullptr;
  std::unique_ptr<CCharacterDamageEffect> damageEffect_;
  std::unique_ptr<CMotionBlurTrail> motionBlurTrail_;
  std::vector<std::unique_ptr<CAnimationChannel>> channels_;
  std::unique_ptr<CMimicrySettings> mimicry_;
  CMovementMode* currentMode_ = nullptr;
  CCharacterAction* currentAction_ = nullptr;
  std::vector<std::unique_ptr<CMovementMode>> modes_;
  std::vector<std::unique_ptr<CCharacterAction>> actions_;
  CBaseObject* weaponToRestore_ = nullptr;
  CBaseObject* lastUsedWeapon_ = nullptr;
  CCombatEffect* currentCombatEffect_ = nullptr;
  uint8_t pathQueued_ = 0;
  CVector3 rememberedPosition_{0.0f, 0.0f, 0.0f};
  CVector3 rememberedRotation_{0.0f, 0.0f, 0.0f};
  std::vector<CBaseObject*> actionSphereList_;
  uint8_t carryPermit_ = 0;
  uint8_t cutsceneOnly_ = 0;
  uint8_t cutsceneByte_ = 0;
  // The procedural angles as the skeleton's nodes turn by them (in each node's own frame); the nodes
  // point at these while the character's animation is evaluated.
  std::array<CVector3, PROCANIM_COUNT> proceduralNodeRotation_{};
};
