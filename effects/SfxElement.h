#pragma once
// CSfxElement: the base of every element of a combat or special effect (a sound, a flare, a mesh ...).
// It keeps the element's timing and its state machine (0 created, 1 waiting for its delay, 2 running,
// 3 finished), the attributes every kind shares, the element's placement through an anchor (a mount
// point of the source object, a box point, the hit, the target, a bone, facing the camera) and an
// optional 3D sound stub that follows it. The kinds derive from it, read their own attributes and draw
// or sound while the state is 2. Main thread only.
//
// CSfxTokens: an attribute text cut into tokens at blanks, tabs, commas, "=" and line breaks, with the
// value readers the kinds share. Numbers are decimal text; a number that is not finite is logged and
// read as 0.

#include <cstddef>
#include <cstdint>

#include "core/storage/StringPool.h"
#include "core/time/GameTime.h"
#include "math/BoundingBox.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "math/Vector3.h"

class CBaseObject;
class CCombatEffect;
class CSoundStub;
class CSfxCommonElement;

// A duration that never ends an element by itself.
inline constexpr double kSfxUnlimitedSeconds = 2147483648.0;

// The anchors: where an element sits. 0 to 13 are the mesh mount points.
enum ESfxMount : int32_t {
  SFXM_HAND_L = 0,
  SFXM_HAND_R = 1,
  SFXM_WEAP_B = 2,
  SFXM_BARREL = 3,
  SFXM_CZUBEK = 4,
  SFXM_HEAD = 5,
  SFXM_EYE_L = 6,
  SFXM_EYE_R = 7,
  SFXM_ORIGIN = 8,
  SFXM_FRAME1 = 9,
  SFXM_FRAME2 = 10,
  SFXM_FRAME3 = 11,
  SFXM_FRAME4 = 12,
  SFXM_JAWSUP = 13,
  SFXM_MAXMESHMOUNTS = 14,
  SFXM_NONE = 15,
  SFXM_BBCENTER = 16,
  SFXM_TBBCENTER = 17,
  SFXM_BBYMIN = 18,
  SFXM_TBBYMIN = 19,
  SFXM_OBJPOS = 20,
  SFXM_OBJONLYPOS = 21,
  SFXM_MISSPOS = 22,
  SFXM_TOBJPOS = 23,
  SFXM_STAYSTILL = 24,
  SFXM_TARGETP = 25,
  SFXM_HIT = 26,
  SFXM_HIT_M = 27,
  SFXM_HIT_N = 28,
  SFXM_HIT_T = 29,
  SFXM_HIT_U = 30,
};

// The keyword that selects an anchor, or null for the anchors no keyword selects.
const char* GetSfxMountKeyword(int32_t anchor);

class CSfxTokens {
 public:
  explicit CSfxTokens(const char* text) : text_(text ? text : ""), position_(0) {}

  // The next token into the buffer (cut to fit); false at the end of the text.
  bool Next(char* out, size_t size);
  bool AtEnd();

  // The value readers: each takes its values from the tokens that follow.
  float ParseFloatAttribute();
  int32_t ParseIntAttribute();
  bool ParseBoolAttribute();
  CVector3 ParseVectorAttribute();
  Vector ParseFloat4Attribute();
  // r, g, b with a = 1, or r, g, b, a; every component times 1/256 when scaled.
  Vector ParseColorAttribute(bool fourValues, bool scale);
  void ParseStringAttribute(char* out, size_t size);
  // The text between the next two double quotes, cut to fit; empty when there are none.
  void ParseQuotedAttribute(char* out, size_t size);

  // A decimal number at the start of the text (sign, digits, point, exponent); 0 when there is none.
  static double ReadDecimal(const char* text);

 private:
  // The next number, or 0 (and nothing taken) when the text ends.
  double NextNumber(bool& present);

  const char* text_;
  size_t position_;
};

class CSfxElement {
 public:
  CSfxElement();
  virtual ~CSfxElement();
  CSfxElement(const CSfxElement&) = delete;
  CSfxElement& operator=(const CSfxElement&) = delete;

  // The kinds' own keys; the base takes none.
  virtual bool ParseOwnAttribute(const char* token, CSfxTokens& tokens) { return false; }
  // Advances the state machine with the instance's time.
  virtual void Update(CCombatEffect* instance, CGameTime time);
  virtual void Render() {}
  // Takes the element out of its instance and deletes it.
  virtual void Remove(CCombatEffect* instance);
  // Channel, start and duration (kSfxUnlimitedSeconds: no end).
  virtual void Start(int32_t channel, double startSeconds, double durationSeconds);
  // Joins the instance's element list (state 1) with the common element, which may be null.
  virtual void Attach(CCombatEffect* instance, CSfxCommonElement* common);
  virtual void Stop(CGameTime time) { endTime = time; }
  virtual void OnAttack(CGameTime time) {
    if (destroyOnAttack != 0.0f) endTime = time;
  }
  virtual void OnPhase(int32_t phase, CGameTime time) {}
  // The object is being deleted: the element's stub no longer names it as its owner. Kinds that keep
  // objects of their own call this first.
  virtual void OnObjectDeleted(CBaseObject* object);
  virtual void ReplaceObjectReference(CBaseObject* oldObject, CBaseObject* newObject) {}
  // An absolute end, in seconds of the game clock.
  virtual void SetEndTime(double seconds) { endTime = CGameTime(SecondsToTicks(seconds)); }
  virtual void OnEvent(CGameTime time, CPooledStringId event) {
    if (event == endEvent) endTime = time;
  }
  virtual void GetBoundingBox(CBoundingBox& out);
  virtual void GetLocalBoundingBox(CBoundingBox& out) {
    out.Set(CVector3(-50, -50, -50), CVector3(50, 50, 50));
  }
  virtual bool IsCarrier() const { return false; }
  virtual bool IsDrawn() const { return true; }

  // One common attribute whose key is the token, its values taken from the tokens; false when the key
  // is no common one.
  bool ReadCommonAttribute(const char* token, CSfxTokens& tokens);
  // Computes and stores the current matrix and returns the matrix to place the element with.
  Matrix ComputeAnchorMatrix();
  // The element's stub, made on first use bound to the instance's source object.
  CSoundStub* GetSoundStub();

  CCombatEffect* GetInstance() const { return instance; }

  int32_t state = 0;
  CSfxElement* linkedElement = nullptr;
  CGameTime startTime;
  CGameTime endTime;
  float frameStep = 0.0f;
  CGameTime lastUpdate;
  int32_t fresh = 0;
  CSfxCommonElement* commonElement = nullptr;
  int32_t channel = 0;
  float destroyOnAttack = 0.0f;
  CCombatEffect* instance = nullptr;
  int32_t anchor = SFXM_NONE;
  float delay = 0.0f;
  uint8_t boxValid = 0;
  CBoundingBox box;
  Matrix stillMatrix = Matrix::Identity();
  Matrix currentMatrix = Matrix::Identity();
  CPooledStringId endEvent = 0;
  uint8_t reflect = 0;
  CVector3 positionOffset{0.0f, 0.0f, 0.0f};
  uint8_t faceCamera = 0;
  CSoundStub* soundStub = nullptr;
  int32_t boneMount = -1;
  uint8_t abortWithAttack = 0;

 private:
  // Steps 3's anchors; false leaves the current matrix as it is.
  bool ComputeAnchorPlacement(Matrix& out);
  bool ComputeDefaultPlacement(Matrix& out);
};

// The carrier element, CSfxCommonElement, lives beside the base.
#include "effects/SfxCommonElement.h"
