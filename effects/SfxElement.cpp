/*
 * Holds the text tokenizer for element descriptions and the base behaviour shared by the effect
 * elements. An element is timed by Start, joined to its instance by Attach, configured through
 * ReadCommonAttribute, and then driven by Update from state 1 (waiting for its delay) through 2
 * (running) to 3 (finished), until Remove deletes it. ComputeAnchorMatrix is the centre of
 * placement: it turns the bone mount, anchor code, camera facing and offset into currentMatrix,
 * which the bounding box and the sound position build on. The carrier passed to Attach keeps a
 * count of its dependents, raised there and lowered in Remove, so the two calls have to stay
 * paired.
 */
#include "effects/SfxElement.h"

#include <strings.h>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log/Console.h"
#include "effects/CombatEffect.h"
#include "effects/SfxCommonElement.h"
#include "mesh/MeshObject.h"
#include "render/camera/Camera.h"
#include "scene/BaseObject.h"
#include "scene/ObjectTypes.h"
#include "sound/SoundEngine.h"
#include "sound/SoundStub.h"

namespace {

// The index is the anchor code that ReadCommonAttribute stores, so entries may not be reordered.
// Codes with nullptr (8 to 12, 14 and 15) cannot be chosen by a keyword; "useMouth", for example,
// selects code 13.
constexpr const char* kMountKeywords[] = {
    "useLHandMount", "useRHandMount", "useWeapMountB", "useBarrel",     "useCzubekMount", "useHeadMount",
    "useEyeL",       "useEyeR",       nullptr,         nullptr,         nullptr,          nullptr,
    nullptr,         "useMouth",      nullptr,         nullptr,         "useBBCenter",    "useTBBCenter",
    "useBBYMin",     "useTBBYMin",    "useObjPos",     "useObjOnlyPos", "useMissPos",     "useTObjPos",
    "stayStill",     "useTargetP",    "useHit",        "useHitM",       "useHitN",        "useHitT",
    "useHitU"};
constexpr int kMountCount = static_cast<int>(sizeof kMountKeywords / sizeof kMountKeywords[0]);

// Since '=' and ',' count as blanks, "delay=2", "delay = 2" and "delay 2" give the same two
// tokens. Quotes are not delimiters; quoted values need ParseQuotedAttribute.
bool IsDelimiter(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '=' || c == '\n' || c == '\r';
}

bool Same(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

Matrix TranslationMatrix(const CVector3& p) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = p.x;
  m.m[3][1] = p.y;
  m.m[3][2] = p.z;
  return m;
}

CVector3 Translation(const Matrix& m) {
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

CMeshObject* AsMesh(CBaseObject* object) {
  return object && object->IsMesh() ? dynamic_cast<CMeshObject*>(object) : nullptr;
}

// The object's box centre, or the centre of its bottom face, in world space (the scene root's box is
// already there).
CVector3 BoxPoint(CBaseObject* object, bool bottom) {
  CBoundingBox local;
  object->GetMyBoundingBox(local);
  CVector3 point = local.GetCenter();
  // The bottom is taken in the object's own space, before the transform, so a tilted object gives
  // the middle of its own underside. A box from (-1, 0, -1) to (1, 2, 1) has its centre at (0, 1,
  // 0) and its bottom point at (0, 0, 0).
  if (bottom) point.y = local.min.y;
  if (object->GetType() & TYPE_SCENE) return point;
  return object->renderMatrix.MultFrom3To3(point);
}

bool CameraEye(CVector3& eye) {
  if (!gCurrentCamera) return false;
  gCurrentCamera->GetEyePosition(eye);
  return true;
}

}  // namespace

const char* GetSfxMountKeyword(int32_t anchor) {
  return anchor >= 0 && anchor < kMountCount ? kMountKeywords[anchor] : nullptr;
}

// ---- tokens ----------------------------------------------------------------------------------------

bool CSfxTokens::AtEnd() {
  while (text_[position_] && IsDelimiter(text_[position_])) ++position_;
  return text_[position_] == '\0';
}

// A token too long for the buffer is cut but still consumed whole, so its tail is not read as
// another token: "abcdef" with size 4 gives "abc". At the end of the text out is empty and the
// result false.
bool CSfxTokens::Next(char* out, size_t size) {
  if (size) out[0] = '\0';
  if (AtEnd()) return false;
  size_t length = 0;
  while (text_[position_] && !IsDelimiter(text_[position_])) {
    if (length + 1 < size) out[length++] = text_[position_];
    ++position_;
  }
  if (size) out[length] = '\0';
  return true;
}

// Reads as far as the text looks like a decimal number and ignores the rest: "12abc" is 12, "2e"
// is 2, and a text without digits is 0. For "-1.25e2" the digits build 1, then 1.2, then 1.25; the
// exponent multiplies by 100 and the sign gives -125.
double CSfxTokens::ReadDecimal(const char* text) {
  const char* p = text;
  double sign = 1.0;
  if (*p == '+' || *p == '-') sign = *p++ == '-' ? -1.0 : 1.0;
  long double value = 0.0L;
  bool digits = false;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    value = value * 10.0L + (*p++ - '0');
    digits = true;
  }
  if (*p == '.') {
    ++p;
    long double scale = 0.1L;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      value += (*p++ - '0') * scale;
      scale /= 10.0L;
      digits = true;
    }
  }
  if (!digits) return 0.0;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    int exponentSign = 1;
    if (*e == '+' || *e == '-') exponentSign = *e++ == '-' ? -1 : 1;
    if (std::isdigit(static_cast<unsigned char>(*e))) {
      int exponent = 0;
      while (std::isdigit(static_cast<unsigned char>(*e))) {
        // The bound stops the exponent at six digits, so the int cannot overflow. A huge exponent
        // then ends as infinity or NaN, which NextNumber replaces by 0.
        if (exponent < 100000) exponent = exponent * 10 + (*e - '0');
        ++e;
      }
      value *= std::pow(10.0L, static_cast<long double>(exponentSign * exponent));
    }
  }
  return sign * static_cast<double>(value);
}

// present tells a missing number from a written 0: it is false only at the end of the text, while
// a malformed or out-of-range token still counts as present. The limit is about the largest float,
// so the callers' casts to float stay finite.
double CSfxTokens::NextNumber(bool& present) {
  char token[128];
  present = Next(token, sizeof token);
  if (!present) return 0.0;
  const double value = ReadDecimal(token);
  if (!std::isfinite(value) || std::fabs(value) > 3.4028234e38) {
    if (gConsole) gConsole->print(1, "Effect attribute: the number %s is out of range, 0 is used", token);
    return 0.0;
  }
  return value;
}

float CSfxTokens::ParseFloatAttribute() {
  bool present = false;
  return static_cast<float>(NextNumber(present));
}

int32_t CSfxTokens::ParseIntAttribute() {
  bool present = false;
  const double value = NextNumber(present);
  // Clamped before the cast, because converting an out-of-range double to int32_t is undefined:
  // 3e9 becomes INT32_MAX. Values in range are cut towards zero, so -2.9 gives -2.
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Apart from the word "true", only a number equal to 1 is true, so "2" is false. The next token is
// consumed whatever it is, so a flag needs its value written out.
bool CSfxTokens::ParseBoolAttribute() {
  char token[128];
  if (!Next(token, sizeof token)) return false;
  if (Same(token, "true")) return true;
  if (Same(token, "false")) return false;
  return ReadDecimal(token) == 1.0;
}

CVector3 CSfxTokens::ParseVectorAttribute() {
  CVector3 v(0.0f, 0.0f, 0.0f);
  bool present = false;
  v.x = static_cast<float>(NextNumber(present));
  if (present) v.y = static_cast<float>(NextNumber(present));
  if (present) v.z = static_cast<float>(NextNumber(present));
  return v;
}

Vector CSfxTokens::ParseFloat4Attribute() {
  float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool present = true;
  for (float& value : values) {
    if (present) value = static_cast<float>(NextNumber(present));
  }
  return Vector(values[0], values[1], values[2], values[3]);
}

Vector CSfxTokens::ParseColorAttribute(bool fourValues, bool scale) {
  float values[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  bool present = true;
  for (int i = 0; i < (fourValues ? 4 : 3); ++i) {
    if (present) values[i] = static_cast<float>(NextNumber(present));
    // A value the text lacks becomes 0, including a requested fourth one; the preset 1 survives
    // only when three values are asked for. Scaled, "128 64 256 256" gives (0.5, 0.25, 1, 1).
    if (!present) values[i] = 0.0f;
  }
  if (scale) {
    for (float& value : values) value *= 1.0f / 256.0f;
  }
  return Vector(values[0], values[1], values[2], values[3]);
}

void CSfxTokens::ParseStringAttribute(char* out, size_t size) {
  Next(out, size);
}

// Takes the text between the next two quotes, blanks included, skipping whatever stands before the
// first. Without an opening quote the rest of the text is used up and out is empty; without a
// closing one the value runs to the end. An overlong value is cut, but reading still goes on
// behind its closing quote.
void CSfxTokens::ParseQuotedAttribute(char* out, size_t size) {
  if (size) out[0] = '\0';
  const char* open = std::strchr(text_ + position_, '"');
  if (!open) {
    position_ = std::strlen(text_);
    return;
  }
  const char* close = std::strchr(open + 1, '"');
  const char* end = close ? close : open + 1 + std::strlen(open + 1);
  const size_t length = static_cast<size_t>(end - (open + 1));
  if (size) {
    const size_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(out, open + 1, copied);
    out[copied] = '\0';
  }
  position_ = static_cast<size_t>((close ? close + 1 : end) - text_);
}

// ---- the element -----------------------------------------------------------------------------------

CSfxElement::CSfxElement()
    : startTime(SecondsToTicks(kSfxUnlimitedSeconds)), endTime(SecondsToTicks(kSfxUnlimitedSeconds)) {
  endEvent = EventNone;
}

CSfxElement::~CSfxElement() {
  if (soundStub) {
    gSoundEngine.DeleteSoundStub(soundStub);
    soundStub = nullptr;
  }
  // The mount point belongs to the source object's mesh and is reached through the instance, so
  // the instance has to outlive an element that holds one.
  if (boneMount >= 0 && instance) {
    if (CMeshObject* mesh = AsMesh(instance->sourceObject)) mesh->ReleaseMountPoint(boneMount);
    boneMount = -1;
  }
}

void CSfxElement::Start(int32_t channelCode, double startSeconds, double durationSeconds) {
  channel = channelCode;
  startTime = CGameTime(SecondsToTicks(startSeconds));
  // The unlimited mark is compared exactly and stored as it is, instead of being added to the
  // start time.
  if (durationSeconds == kSfxUnlimitedSeconds) {
    endTime = CGameTime(SecondsToTicks(kSfxUnlimitedSeconds));
  } else {
    endTime = SecondsAfter(startTime, durationSeconds);
  }
  abortWithAttack = channel > 3 ? 1 : 0;
}

void CSfxElement::Attach(CCombatEffect* owner, CSfxCommonElement* common) {
  instance = owner;
  state = 1;
  fresh = 1;
  if (owner) owner->elements.Add(this);
  commonElement = common;
  if (common) {
    box.Reset();
    // A provisional box of 100 units a side around the carrier, which stands until GetBoundingBox
    // computes one from the element's own local box.
    CBoundingBox local(CVector3(-50, -50, -50), CVector3(50, 50, 50));
    box.Expand(local, common->frame);
    ++common->dependentCount;
  }
}

void CSfxElement::Update(CCombatEffect* owner, CGameTime time) {
  if (state == 1) {
    if (time.TimeDifference(startTime) < delay) return;
    state = 2;
    lastUpdate = time;
    frameStep = 0.0f;
    // The delay moves both ends, so the playing time keeps its length: start 10 s, end 12 s and
    // delay 0.5 s become 10.5 s and 12.5 s. This happens once, on leaving state 1, and the end is
    // not tested until the next update.
    const CGameTime shift(SecondsToTicks(delay));
    startTime = SaturatedSum(startTime, shift);
    endTime = SaturatedSum(endTime, shift);
    return;
  }
  if (state != 2) return;
  if (soundStub) {
    const Matrix m = ComputeAnchorMatrix();
    soundStub->SetPosition(m.m[3][0], m.m[3][1], m.m[3][2]);
  }
  if (time >= endTime) {
    state = 3;
    return;
  }
  frameStep = static_cast<float>(time.TimeDifference(lastUpdate));
  lastUpdate = time;
}

// Drops each entry of the element from the owner's list and clears links to it, so no listed
// element keeps a pointer to freed memory. The list shrinks during the call and the element is
// deleted at its end, so a caller walking the list has to allow for both.
void CSfxElement::Remove(CCombatEffect* owner) {
  if (owner) {
    CDynArray<CSfxElement*>& list = owner->elements;
    while (list.Remove(this)) {
    }
    for (CSfxElement* other : list) {
      if (other->linkedElement == this) other->linkedElement = nullptr;
    }
  }
  if (commonElement) --commonElement->dependentCount;
  delete this;
}

void CSfxElement::OnObjectDeleted(CBaseObject* object) {
  if (soundStub && object && soundStub->GetOwner() == object) soundStub->ClearOwner();
}

void CSfxElement::GetBoundingBox(CBoundingBox& out) {
  if (!boxValid) {
    // Called for its effect on currentMatrix; the returned matrix is not used, so the box leaves
    // out the reflect flip. boxValid is not set here: while it is 0, each call computes the box
    // again.
    ComputeAnchorMatrix();
    CBoundingBox local;
    GetLocalBoundingBox(local);
    box.Reset();
    box.Expand(local, currentMatrix);
  }
  out = box;
}

// Created on the first request and kept until the destructor deletes it; from then on Update moves
// it along with the anchor while the element runs.
CSoundStub* CSfxElement::GetSoundStub() {
  if (!soundStub) {
    soundStub = new CSoundStub(instance ? instance->sourceObject : nullptr);
    gSoundEngine.AddSoundStub(soundStub);
  }
  return soundStub;
}

// True means that the keyword was known and its value consumed, so the token reader already stands
// at the next keyword. On false a derived reader can try the token itself.
bool CSfxElement::ReadCommonAttribute(const char* token, CSfxTokens& tokens) {
  if (Same(token, "posvec")) {
    positionOffset = tokens.ParseVectorAttribute();
    return true;
  }
  if (Same(token, "rotateTowardsCamera")) {
    faceCamera = tokens.ParseBoolAttribute() ? 1 : 0;
    return true;
  }
  if (Same(token, "endEvent")) {
    char event[256];
    tokens.ParseQuotedAttribute(event, sizeof event);
    if (event[0]) {
      // Upper-cased before it enters the string pool, so spellings that differ only in case give
      // the same event code.
      for (char* c = event; *c; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
      endEvent = gStringPool.FindOrAdd(event);
      if (gConsole) gConsole->print("EndEvent code: %s", event);
    }
    return true;
  }
  if (Same(token, "abortWithAttack")) {
    abortWithAttack = tokens.ParseBoolAttribute() ? 1 : 0;
    return true;
  }
  if (Same(token, "reflect")) {
    if (tokens.ParseBoolAttribute()) reflect = 1;
    return true;
  }
  if (Same(token, "stayStill")) {
    if (tokens.ParseBoolAttribute()) {
      if (!instance) {
        if (gConsole) gConsole->print(3, "Problem in 'StayStill'. No parent.");
      } else if (!instance->sourceObject) {
        if (gConsole) gConsole->print(3, "Problem in 'StayStill'. No sourceC.");
      }
      // Captured before the anchor changes: with SFXM_STAYSTILL already set,
      // ComputeAnchorPlacement would hand back the old stillMatrix instead of the current place.
      stillMatrix = ComputeAnchorMatrix();
      anchor = SFXM_STAYSTILL;
    }
    return true;
  }
  if (Same(token, "delay")) {
    delay = tokens.ParseFloatAttribute();
    return true;
  }
  if (Same(token, "useBoneMount")) {
    CMeshObject* mesh = instance ? AsMesh(instance->sourceObject) : nullptr;
    if (!mesh) return false;
    char bone[100];
    tokens.ParseStringAttribute(bone, sizeof bone);
    // The earlier mount point is given back first, so an element holds at most one. A failed
    // AddMountPoint leaves -1, and placement goes by the anchor code again.
    if (boneMount >= 0) mesh->ReleaseMountPoint(boneMount);
    boneMount = mesh->AddMountPoint(bone);
    if (boneMount < 0) boneMount = -1;
    return true;
  }
  for (int code = 0; code < kMountCount; ++code) {
    const char* keyword = kMountKeywords[code];
    if (!keyword || code == SFXM_STAYSTILL || !Same(token, keyword)) continue;
    // A false value leaves the anchor as it was, so of several mount keywords the last true one
    // wins.
    if (tokens.ParseBoolAttribute()) anchor = code;
    return true;
  }
  return false;
}

bool CSfxElement::ComputeDefaultPlacement(Matrix& out) {
  if (commonElement) {
    out = commonElement->frame;
    // Row 2 is the Z axis, so the element faces against the carrier's Z direction: (0, 0, 1)
    // becomes (0, 0, -1). The position in row 3 is unchanged.
    for (int j = 0; j < 4; ++j) out.m[2][j] = -out.m[2][j];
    return true;
  }
  CBaseObject* source = instance ? instance->sourceObject : nullptr;
  if (!source) return false;
  if (CMeshObject* mesh = AsMesh(source)) {
    mesh->GunitoBarrello(out);
  } else {
    out = source->renderMatrix;
  }
  return true;
}

// Needs a non-null instance, which ComputeAnchorMatrix checks. A case whose object is missing
// breaks out of the switch and falls back to the default placement, so the result is false only
// when there is neither a carrier nor a source object.
bool CSfxElement::ComputeAnchorPlacement(Matrix& out) {
  CBaseObject* source = instance->sourceObject;
  CBaseObject* target = instance->targetObject;
  const CHitRecord& hit = instance->hit;
  switch (anchor) {
    case SFXM_HAND_L:
    case SFXM_HAND_R:
    case SFXM_WEAP_B:
    case SFXM_BARREL:
    case SFXM_CZUBEK:
    case SFXM_HEAD:
    case SFXM_EYE_L:
    case SFXM_EYE_R:
    case SFXM_JAWSUP:
      if (CMeshObject* mesh = AsMesh(source)) {
        mesh->GetMountPosition(out, anchor);
        return true;
      }
      break;
    case SFXM_BBCENTER:
    case SFXM_BBYMIN:
    case SFXM_TBBCENTER:
    case SFXM_TBBYMIN: {
      CBaseObject* object = (anchor == SFXM_BBCENTER || anchor == SFXM_BBYMIN) ? source : target;
      if (!object) break;
      out = TranslationMatrix(BoxPoint(object, anchor == SFXM_BBYMIN || anchor == SFXM_TBBYMIN));
      return true;
    }
    case SFXM_OBJPOS:
      if (!source) break;
      out = source->renderMatrix;
      return true;
    case SFXM_TOBJPOS:
      if (!target) break;
      out = target->renderMatrix;
      return true;
    case SFXM_OBJONLYPOS:
      if (!source) break;
      out = TranslationMatrix(Translation(source->renderMatrix));
      return true;
    case SFXM_MISSPOS: {
      const CVector3 s = instance->startPoint;
      const CVector3 t = instance->targetPoint;
      const double dx = t.x - s.x, dy = t.y - s.y, dz = t.z - s.z;
      const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
      CVector3 point = s;
      CVector3 eye;
      if (length > 0.00001 && CameraEye(eye)) {
        const double ux = dx / length, uy = dy / length, uz = dz / length;
        // Projects the camera onto the line from start to target and clamps it to the segment,
        // giving the point of the path nearest the viewer. From (0, 0, 0) to (10, 0, 0), an eye at
        // (4, 3, 0) gives (4, 0, 0), and one at x = 15 gives the target. Without a camera, or with
        // a path of almost no length, the start point is used.
        double along = (eye.x - s.x) * ux + (eye.y - s.y) * uy + (eye.z - s.z) * uz;
        along = along < 0.0 ? 0.0 : (along > length ? length : along);
        point = CVector3(static_cast<float>(s.x + ux * along), static_cast<float>(s.y + uy * along),
                         static_cast<float>(s.z + uz * along));
      }
      out = TranslationMatrix(point);
      return true;
    }
    case SFXM_STAYSTILL:
      out = stillMatrix;
      return true;
    case SFXM_TARGETP:
      out = TranslationMatrix(instance->targetPoint);
      return true;
    case SFXM_HIT:
      // Without a hit object the point is used as it is. With one, it is taken through the
      // target's matrix unless the target is the scene; with no valid hit, the target's box centre
      // stands in.
      if (hit.valid && !hit.object) {
        out = TranslationMatrix(hit.point);
        return true;
      }
      if (!target) break;
      if (hit.valid) {
        out = TranslationMatrix(
            (target->GetType() & TYPE_SCENE) ? hit.point : target->renderMatrix.MultFrom3To3(hit.point));
      } else {
        out = TranslationMatrix(BoxPoint(target, false));
      }
      return true;
    case SFXM_HIT_M:
    case SFXM_HIT_N:
    case SFXM_HIT_T:
    case SFXM_HIT_U: {
      if (!hit.valid) {
        if (!target) break;
        out = target->renderMatrix;
        return true;
      }
      // Two choices make four anchors: M and U take matrix, N and T take secondMatrix, while M and
      // N also follow the hit object's current transform and U and T stay where they were
      // recorded.
      const Matrix& m = (anchor == SFXM_HIT_M || anchor == SFXM_HIT_U) ? hit.matrix : hit.secondMatrix;
      const bool moved = (anchor == SFXM_HIT_M || anchor == SFXM_HIT_N) && hit.object;
      out = moved ? MultiplyTransforms(m, hit.object->renderMatrix) : m;
      return true;
    }
    default:
      break;
  }
  return ComputeDefaultPlacement(out);
}

Matrix CSfxElement::ComputeAnchorMatrix() {
  if (!instance) return Matrix::Identity();
  bool placed = false;
  if (boneMount >= 0) {
    if (CMeshObject* mesh = AsMesh(instance->sourceObject)) {
      mesh->RefreshMountBones();
      currentMatrix = MultiplyTransforms(mesh->GetMountPointMatrix(boneMount), mesh->renderMatrix);
    }
    // A bone mount takes precedence over the anchor code. It counts as placed even when the source
    // is no mesh, so currentMatrix then keeps its last value.
    placed = true;
  }
  if (!placed) {
    Matrix m;
    if (ComputeAnchorPlacement(m)) currentMatrix = m;
  }
  if (faceCamera) {
    const CVector3 p = Translation(currentMatrix);
    CVector3 eye(0.0f, 0.0f, 0.0f);
    if (CameraEye(eye)) {
      CVector3 d(p.x - eye.x, p.y - eye.y, p.z - eye.z);
      // With the eye practically at the element the direction stays unnormalised, which avoids
      // dividing by zero.
      if (std::fabs(d.x) > 0.000001f || std::fabs(d.y) > 0.000001f || std::fabs(d.z) > 0.000001f) {
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        d = CVector3(d.x / length, d.y / length, d.z / length);
      }
      // Only the position survives from the anchor: X and Y become the world axes, and Z the unit
      // direction from the eye to the element.
      currentMatrix = Matrix(1, 0, 0, 0, 0, 1, 0, 0, d.x, d.y, d.z, 0, p.x, p.y, p.z, 1);
    }
  }
  // The offset is the left factor, so it is measured along the axes of currentMatrix: facing the
  // camera, (0, 0, 2) puts the element 2 units farther from the eye.
  if (positionOffset.x != 0.0f || positionOffset.y != 0.0f || positionOffset.z != 0.0f)
    currentMatrix = MultiplyTransforms(TranslationMatrix(positionOffset), currentMatrix);
  Matrix result = currentMatrix;
  // Flipped in the copy only. currentMatrix can carry over to the next call when no placement is
  // found, and flipping it in place would then turn Z around on every call.
  if (reflect) {
    for (int j = 0; j < 4; ++j) result.m[2][j] = -result.m[2][j];
  }
  return result;
}
