/*
 * Turns animation channels into poses of scale, rotation and translation at a given time, from
 * either fixed angles with an offset or keyed tracks, one per component. Keys enter through
 * SetTrack, ReadBinary or ReadTextTrack and lie in separate arrays or one shared block; tracks_
 * and counts_ hide which. Scale and translation are interpolated straight from the tracks, but
 * rotation comes from quaternions, w first, that BuildRotationKeys makes from the three Euler
 * tracks, so it has to run after rotation keys change. When sampling, WrapTime handles times
 * outside the keys, then FindSegment picks the two keys to blend.
 */
#include "mesh/animation/AnimSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/log/Console.h"
#include "core/settings/RenderingFeel.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/ByteReader.h"
#include "mesh/animation/TextCursor.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;

// The Rendering setting Keyframe_interpolation: 0 constant, 1 linear, 2 spline (the default).
int32_t KeyframeInterpolation() {
  return gRenderingFeel ? gRenderingFeel->Keyframe_interpolation : 2;
}

}  // namespace

// Takes degrees and multiplies the half-angle terms for a turn about X first, then Y, then Z, in
// the row-vector convention of PoseToMatrix. For (0, 0, 90) hz is 45 degrees and the result is
// about (0.707, 0, 0, 0.707).
void EulerToQuaternion(float x, float y, float z, float out[4]) {
  const float hx = x * kDegreesToRadians * 0.5f, hy = y * kDegreesToRadians * 0.5f,
              hz = z * kDegreesToRadians * 0.5f;
  const float cx = std::cos(hx), sx = std::sin(hx), cy = std::cos(hy), sy = std::sin(hy), cz = std::cos(hz),
              sz = std::sin(hz);
  out[0] = cx * cy * cz + sx * sy * sz;
  out[1] = sx * cy * cz - cx * sy * sz;
  out[2] = cx * sy * cz + sx * cy * sz;
  out[3] = cx * cy * sz - sx * sy * cz;
}

void BlendQuaternions(const float a[4], const float b[4], float f, float out[4]) {
  float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  float sign = 1.0f;
  // q and -q are the same rotation, so a negative dot product means the pair as given would blend
  // the long way round; negating b's weight takes the short way.
  if (d < 0.0f) {
    d = -d;
    sign = -1.0f;
  }
  float wa = 1.0f - f, wb = f;
  // Spherical weights apply only when d is below about 0.9. Closer rotations keep the linear
  // weights, which also keeps a sine near zero out of the division. The linear result is not
  // brought back to unit length: halfway at d = 0.9 its length is about 0.975.
  if (1.0f - d > 0.1f) {
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    wa = std::sin((1.0f - f) * theta) / s;
    wb = std::sin(f * theta) / s;
  }
  wb *= sign;
  // Each element is read before the same element is written, so out may be the same array as a or
  // b.
  for (int i = 0; i < 4; ++i) out[i] = wa * a[i] + wb * b[i];
}

CPoseTransform IdentityPose() {
  CPoseTransform pose;
  pose.scale = CVector3(1, 1, 1);
  pose.rotation[0] = 1.0f;
  pose.rotation[1] = pose.rotation[2] = pose.rotation[3] = 0.0f;
  pose.translation = CVector3(0, 0, 0);
  return pose;
}

// Each of the first three rows is a rotated axis times its own scale factor, so scale acts before
// rotation; the last row holds the translation. The quaternion is taken to have unit length. With
// w = z = 0.707, a quarter turn about Z, row 0 becomes (0, scale.x, 0).
Matrix PoseToMatrix(const CPoseTransform& p) {
  const float w = p.rotation[0], x = p.rotation[1], y = p.rotation[2], z = p.rotation[3];
  Matrix m;
  m.m[0][0] = (1 - 2 * (y * y + z * z)) * p.scale.x;
  m.m[0][1] = 2 * (x * y + w * z) * p.scale.x;
  m.m[0][2] = 2 * (x * z - w * y) * p.scale.x;
  m.m[0][3] = 0;
  m.m[1][0] = 2 * (x * y - w * z) * p.scale.y;
  m.m[1][1] = (1 - 2 * (x * x + z * z)) * p.scale.y;
  m.m[1][2] = 2 * (y * z + w * x) * p.scale.y;
  m.m[1][3] = 0;
  m.m[2][0] = 2 * (x * z + w * y) * p.scale.z;
  m.m[2][1] = 2 * (y * z - w * x) * p.scale.z;
  m.m[2][2] = (1 - 2 * (x * x + y * y)) * p.scale.z;
  m.m[2][3] = 0;
  m.m[3][0] = p.translation.x;
  m.m[3][1] = p.translation.y;
  m.m[3][2] = p.translation.z;
  m.m[3][3] = 1;
  return m;
}

// ---- base

CAnimSource::CAnimSource() = default;

CAnimSource::CAnimSource(const char* name, int32_t ownerId) {
  SetName(name, ownerId);
}

void CAnimSource::GetNodeMatrix(Matrix& out, int32_t) const {
  out = Matrix::Identity();
}

void CAnimSource::SetName(const char* name, int32_t ownerId) {
  // A null name becomes empty and a long one is cut to the size of name_. The lookup below uses
  // this stored copy, and nameIndex_ keeps the answer of that moment, -1 without a manager.
  std::snprintf(name_, sizeof(name_), "%s", name ? name : "");
  nameIndex_ = gAnimationManager ? gAnimationManager->FindAnimation(name_) : -1;
  ownerId_ = ownerId;
}

// ---- procedural rotation

CProcAnimRotation::CProcAnimRotation() {
  kind_ = KIND_PROC_ROTATION;
}

CProcAnimRotation::CProcAnimRotation(const char* name, int32_t ownerId) : CAnimSource(name, ownerId) {
  kind_ = KIND_PROC_ROTATION;
}

// The time argument is ignored: the pose depends only on the stored angles and offset.
void CProcAnimRotation::Evaluate(CPoseTransform& out, float) const {
  out.scale = CVector3(1, 1, 1);
  EulerToQuaternion(angles_[0], angles_[1], angles_[2], out.rotation);
  out.translation = offset_;
}

// Rebuilds the axes that PoseToMatrix would give without scale, then reads back the X, Y, Z angles
// in the order EulerToQuaternion applies them.
void CProcAnimRotation::SetFromQuaternion(const float q[4]) {
  const float w = q[0], x = q[1], y = q[2], z = q[3];
  float c0[3] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)};
  float c1[3] = {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)};
  float c2[3] = {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)};
  auto length = [](const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
  const float det = c0[0] * (c1[1] * c2[2] - c1[2] * c2[1]) - c1[0] * (c0[1] * c2[2] - c0[2] * c2[1]) +
                    c2[0] * (c0[1] * c1[2] - c0[2] * c1[1]);
  // A negative determinant means mirrored axes; the minus sign on l2 makes the division below flip
  // the third axis, which leaves a plain rotation.
  const float l0 = length(c0), l1 = length(c1), l2 = length(c2) * (det < 0 ? -1.0f : 1.0f);
  for (int i = 0; i < 3; ++i) {
    if (l0 != 0) c0[i] /= l0;
    if (l1 != 0) c1[i] /= l1;
    if (l2 != 0) c2[i] /= l2;
  }
  // This element is minus the sine of the Y angle. Close to 1 or -1 the X and Z turns share one
  // axis and only their combination is defined, so the outer branches set Z to 0 and give the
  // whole turn to X. There 4.712389 is 270 degrees, the same as -90.
  const float s = c0[2];
  float ax, ay, az;
  if (s >= 0.9999990000000025f) {
    ax = std::atan2(-c1[0], -c2[0]);
    ay = 4.712389f;
    az = 0.0f;
  } else if (s > -0.9999990000000025f) {
    ax = std::atan2(c1[2], c2[2]);
    ay = std::asin(-s);
    az = std::atan2(c0[1], c0[0]);
  } else {
    ax = std::atan2(c1[0], c2[0]);
    ay = 1.5707964f;
    az = 0.0f;
  }
  const float radians[3] = {ax, ay, az};
  for (int i = 0; i < 3; ++i) {
    float degrees = radians[i] * kRadiansToDegrees;
    // atan2 and asin also return negative angles, while the stored ones run from 0 up to but not
    // including 360: -30 becomes 330.
    if (degrees < 0.0f) degrees += 360.0f;
    // A tiny negative angle rounds to 360 when 360 is added: that is the angle 0.
    if (degrees >= 360.0f) degrees = 0.0f;
    angles_[i] = degrees;
  }
}

// Only translation and rotation are taken over; the scale of the pose is dropped, and Evaluate
// returns 1 for it.
void CProcAnimRotation::SetFromPose(const CPoseTransform& pose) {
  offset_ = pose.translation;
  SetFromQuaternion(pose.rotation);
}

// ---- keyed source

CKeyedAnimSource::CKeyedAnimSource() : basePose_(IdentityPose()) {
  kind_ = KIND_KEYED;
  std::fill(std::begin(before_), std::end(before_), kExtend);
  std::fill(std::begin(after_), std::end(after_), kExtend);
}

CKeyedAnimSource::CKeyedAnimSource(const char* name, int32_t ownerId) : CKeyedAnimSource() {
  SetName(name, ownerId);
}

// Replaces one track; the index must be below kTrackCount and is not checked. The quaternions are
// left as they were, so a change to a rotation track needs BuildRotationKeys afterwards.
void CKeyedAnimSource::SetTrack(int track, std::vector<CAnimKey> keys, int32_t before, int32_t after) {
  if (blockMode_) {
    // Leave the one-block storage: every track gets its own array.
    for (int t = 0; t < kTrackCount; ++t) {
      // tracks_ still points into block_ here, so the keys have to be copied out before the block
      // is cleared.
      separate_[t].assign(tracks_[t], tracks_[t] + counts_[t]);
      tracks_[t] = separate_[t].data();
    }
    block_.clear();
    blockMode_ = false;
  }
  separate_[track] = std::move(keys);
  tracks_[track] = separate_[track].empty() ? nullptr : separate_[track].data();
  counts_[track] = static_cast<int32_t>(separate_[track].size());
  before_[track] = before;
  after_[track] = after;
  // static_ is only a shortcut for Evaluate. If it stays false while all tracks are empty, the
  // fallbacks to the base pose give the same result.
  if (counts_[track] > 0) static_ = false;
}

// Relies on keys sorted by time, since only the last one is looked at. The result is an end time,
// not a span: keys from 2 to 5 give 5.
float CKeyedAnimSource::GetLength() const {
  float length = 0.0f;
  for (int t = 0; t < kTrackCount; ++t) {
    if (counts_[t] > 0) length = std::max(length, tracks_[t][counts_[t] - 1].time);
  }
  return length;
}

int32_t CKeyedAnimSource::GetRotationKeyCount() const {
  if (counts_[ROTX] == 0 || counts_[ROTY] == 0 || counts_[ROTZ] == 0) return 0;
  return std::min({counts_[ROTX], counts_[ROTY], counts_[ROTZ]});
}

bool CKeyedAnimSource::HasKeys(bool rotation, bool translation, bool scale) const {
  // Relies on the X, Y and Z tracks of a group having consecutive indices.
  auto any = [this](int first) { return counts_[first] + counts_[first + 1] + counts_[first + 2] > 0; };
  return (rotation && any(ROTX)) || (translation && any(TRANSX)) || (scale && any(SCALEX));
}

// If one track of the group has the mode on a side, all three get it on that side; the two sides
// are handled apart. This matters for rotation, where EvaluateRotation reads only the modes of
// ROTX.
void CKeyedAnimSource::ShareCycling(int first, int32_t mode) {
  if (first < 0 || first + 3 > kTrackCount) return;
  bool before = false, after = false;
  for (int t = first; t < first + 3; ++t) {
    before |= before_[t] == mode;
    after |= after_[t] == mode;
  }
  for (int t = first; t < first + 3; ++t) {
    if (before) before_[t] = mode;
    if (after) after_[t] = mode;
  }
}

// Returns the number of quaternions made, or 0 when an axis has no keys, in which case sampling
// falls back to the base rotation. A caller's buffer is not copied: it needs room for that many
// entries and must live as long as they are used.
int32_t CKeyedAnimSource::BuildRotationKeys(float (*buffer)[4], bool own) {
  if (own) ownRotations_.reset();
  rotations_ = nullptr;
  rotationCount_ = 0;
  if (counts_[ROTX] == 0 || counts_[ROTY] == 0 || counts_[ROTZ] == 0) return 0;
  if (counts_[ROTX] != counts_[ROTY] || counts_[ROTX] != counts_[ROTZ]) {
    if (gConsole) gConsole->print(1, "Behold! Unequal keys number in rotations!");
    const int32_t shortest = std::min({counts_[ROTX], counts_[ROTY], counts_[ROTZ]});
    // The cut is lasting: counts of 5, 4 and 5 become 4 each, and GetLength and WriteBinary see
    // only those keys from then on.
    counts_[ROTX] = counts_[ROTY] = counts_[ROTZ] = shortest;
  }
  const int32_t count = counts_[ROTX];
  float(*target)[4] = buffer;
  // With own set, a buffer that was passed in is ignored.
  if (own || !buffer) {
    ownRotations_ = std::make_unique<float[][4]>(static_cast<size_t>(count));
    target = ownRotations_.get();
  }
  for (int32_t i = 0; i < count; ++i) {
    EulerToQuaternion(tracks_[ROTX][i].value, tracks_[ROTY][i].value, tracks_[ROTZ][i].value, target[i]);
  }
  rotations_ = target;
  rotationCount_ = count;
  return count;
}

// Returns true when t is to be interpolated, changing it if the track cycles, and false when key
// held is the answer. Needs at least one key. Modes other than 0, 1 and kCycle leave t outside the
// range, so the callers extrapolate from the first or last segment.
bool CKeyedAnimSource::WrapTime(const CAnimKey* keys, int32_t count, int32_t before, int32_t after, float& t,
                                int32_t& held) const {
  const float first = keys[0].time, last = keys[count - 1].time;
  const float period = last - first;
  if (t < first) {
    if (before == 0 || before == 1) {
      held = 0;
      return false;
    }
    if (before == kCycle) {
      // The period added until t reaches the first time, in one step; a zero period holds the first key.
      if (!(period > 0.0f)) {
        held = 0;
        return false;
      }
      // fmod keeps the sign of its first argument, hence the correction below. Keys from 10 to 14
      // and t = 3: fmod(-7, 4) is -3, plus 4 is 1, so t becomes 11.
      float r = std::fmod(t - first, period);
      if (r < 0.0f) r += period;
      t = first + r;
      if (t < first) t = first;
    }
  } else if (t > last) {
    if (after == 0 || after == 1) {
      held = count - 1;
      return false;
    }
    if (after == kCycle) {
      if (!(period > 0.0f)) {
        held = 0;
        return false;
      }
      t = std::fmod(t, period);
    }
  }
  return true;
}

// Binary search for the later key of the segment around t. It needs two or more keys; hi then
// never drops below 1, so callers can read hi - 1. A time exactly on a key ends the segment there:
// with times 0, 10, 20, 30 and t = 20 the result is 2.
int32_t CKeyedAnimSource::FindSegment(const CAnimKey* keys, int32_t count, float t) {
  int32_t lo = 0, hi = count - 1;
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    if (t <= keys[mid].time) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  return hi;
}

float CKeyedAnimSource::EvaluateTrack(int track, float t) const {
  const int32_t count = counts_[track];
  if (count == 0) {
    // A track without keys reads its component of the base pose, indexing from x, which relies on
    // x, y and z lying next to each other. The comparisons rely on rotation tracks coming first,
    // then translation, then scale.
    if (track >= SCALEX) return (&basePose_.scale.x)[track - SCALEX];
    if (track >= TRANSX) return (&basePose_.translation.x)[track - TRANSX];
    return 0.0f;
  }
  const CAnimKey* keys = tracks_[track];
  if (count == 1) return keys[0].value;
  int32_t held = 0;
  if (!WrapTime(keys, count, before_[track], after_[track], t, held)) return keys[held].value;
  const int32_t hi = FindSegment(keys, count, t);
  const float t0 = keys[hi - 1].time, t1 = keys[hi].time;
  // Tracks are blended linearly whatever Keyframe_interpolation says. Two keys at the same time
  // would divide by zero, so the earlier value is used.
  if (t1 - t0 != 0.0f) return ((t1 - t) * keys[hi - 1].value + (t - t0) * keys[hi].value) / (t1 - t0);
  return keys[hi - 1].value;
}

void CKeyedAnimSource::EvaluateRotation(float out[4], float t) const {
  // SetTrack can change the ROTX count without rebuilding the quaternions; the smaller count keeps
  // both arrays within bounds.
  const int32_t count = std::min(rotationCount_, counts_[ROTX]);
  if (!rotations_ || count == 0) {
    std::memcpy(out, basePose_.rotation, sizeof(float) * 4);
    return;
  }
  auto copy = [&](int32_t key) { std::memcpy(out, rotations_[key], sizeof(float) * 4); };
  if (count == 1) {
    copy(0);
    return;
  }
  const CAnimKey* keys = tracks_[ROTX];
  int32_t held = 0;
  if (!WrapTime(keys, count, before_[ROTX], after_[ROTX], t, held)) {
    copy(held);
    return;
  }
  const int32_t hi = FindSegment(keys, count, t);
  const float t0 = keys[hi - 1].time, t1 = keys[hi].time;
  const float u = t0 == t1 ? 0.0f : (t - t0) / (t1 - t0);
  // Setting 0 takes the later key of the segment with no blend, and settings 1 and 2 share one
  // blend.
  switch (KeyframeInterpolation()) {
    case 0:
      copy(hi);
      return;
    case 1:
    case 2:
      BlendQuaternions(rotations_[hi - 1], rotations_[hi], u, out);
      return;
    default:
      copy(0);
      return;
  }
}

void CKeyedAnimSource::Evaluate(CPoseTransform& out, float time) const {
  if (static_) {
    out = basePose_;
    return;
  }
  out.scale = CVector3(EvaluateTrack(SCALEX, time), EvaluateTrack(SCALEY, time), EvaluateTrack(SCALEZ, time));
  EvaluateRotation(out.rotation, time);
  out.translation =
      CVector3(EvaluateTrack(TRANSX, time), EvaluateTrack(TRANSY, time), EvaluateTrack(TRANSZ, time));
}

void CKeyedAnimSource::GetKeyRotation(float out[4], int32_t key) const {
  if (!rotations_ || key < 0 || key >= rotationCount_) {
    out[0] = 1.0f;
    out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  std::memcpy(out, rotations_[key], sizeof(float) * 4);
}

// A component group missing this key on one of its axes keeps the base scale or translation, but a
// missing rotation key gives the identity rotation.
void CKeyedAnimSource::GetKeyPose(CPoseTransform& out, int32_t key) const {
  out = basePose_;
  if (static_ || key < 0) return;
  if (key < counts_[SCALEX] && key < counts_[SCALEY] && key < counts_[SCALEZ])
    out.scale = CVector3(tracks_[SCALEX][key].value, tracks_[SCALEY][key].value, tracks_[SCALEZ][key].value);
  GetKeyRotation(out.rotation, key < counts_[ROTX] ? key : -1);
  if (key < counts_[TRANSX] && key < counts_[TRANSY] && key < counts_[TRANSZ])
    out.translation =
        CVector3(tracks_[TRANSX][key].value, tracks_[TRANSY][key].value, tracks_[TRANSZ][key].value);
}

// ---- binary channel body

void CKeyedAnimSource::PointTracksIntoBlock() {
  // Has to run after block_, counts_ and offsets_ are set, and again whenever block_ gets new
  // storage.
  for (int t = 0; t < kTrackCount; ++t) {
    tracks_[t] = counts_[t] > 0 ? block_.data() + offsets_[t] : nullptr;
  }
}

// Returns the number of bytes used, or 0 on failure. From version 4 on a total key count comes
// first and all keys share one block; from version 3 on a key is 8 bytes, before that 20, of which
// the last 12 are skipped.
size_t CKeyedAnimSource::ReadBinary(const uint8_t* data, size_t size, int32_t version) {
  CAnimByteReader in(data, size);
  int32_t kind = 0;
  CPoseTransform base;
  float pose[10];
  in.Int32(kind);
  for (float& f : pose) in.Float(f);
  int32_t total = -1;
  if (version >= 4) in.Int32(total);
  // The total is checked against the bytes left before it sizes a reservation: with 100 bytes
  // left, at most 12 keys can be announced.
  if (in.Failed() || (version >= 4 && (total < 0 || static_cast<size_t>(total) > in.Left() / 8))) return 0;
  const size_t keySize = version >= 3 ? 8 : 20;

  // Everything is read into locals first: a body that does not fit changes nothing.
  int32_t counts[kTrackCount], before[kTrackCount], after[kTrackCount], offsets[kTrackCount];
  std::vector<CAnimKey> block;
  std::vector<CAnimKey> separate[kTrackCount];
  if (version >= 4) block.reserve(static_cast<size_t>(total));
  for (int t = 0; t < kTrackCount; ++t) {
    if (!in.Int32(counts[t]) || !in.Int32(before[t]) || !in.Int32(after[t])) return 0;
    if (counts[t] < 0 || static_cast<size_t>(counts[t]) > in.Left() / keySize) return 0;
    if (version >= 4 && static_cast<int64_t>(block.size()) + counts[t] > total) return 0;
    // Kept as an index rather than a pointer, since the keys move to block_ only once the whole
    // body has been read.
    offsets[t] = static_cast<int32_t>(block.size());
    std::vector<CAnimKey>& target = version >= 4 ? block : separate[t];
    for (int32_t k = 0; k < counts[t]; ++k) {
      CAnimKey key;
      in.Float(key.value);
      in.Float(key.time);
      if (keySize == 20) {
        float ignored[3];
        in.Bytes(ignored, sizeof(ignored));
      }
      target.push_back(key);
    }
    if (in.Failed()) return 0;
  }

  kind_ = kind;
  base.scale = CVector3(pose[0], pose[1], pose[2]);
  std::memcpy(base.rotation, pose + 3, sizeof(float) * 4);
  base.translation = CVector3(pose[7], pose[8], pose[9]);
  basePose_ = base;
  blockMode_ = version >= 4;
  block_ = std::move(block);
  for (int t = 0; t < kTrackCount; ++t) {
    separate_[t] = std::move(separate[t]);
    counts_[t] = counts[t];
    before_[t] = before[t];
    after_[t] = after[t];
    offsets_[t] = offsets[t];
    if (counts[t] > 0) static_ = false;
  }
  if (blockMode_) {
    PointTracksIntoBlock();
  } else {
    for (int t = 0; t < kTrackCount; ++t) tracks_[t] = separate_[t].empty() ? nullptr : separate_[t].data();
  }
  // The old quaternions belong to the replaced keys. Until BuildRotationKeys runs again, Evaluate
  // returns the base rotation.
  ownRotations_.reset();
  rotations_ = nullptr;
  rotationCount_ = 0;
  return in.Position();
}

// Writes the layout ReadBinary expects for version 4 or higher, value before time in each key. The
// version itself is not written, so the caller has to keep it.
void CKeyedAnimSource::WriteBinary(std::vector<uint8_t>& out) const {
  PutInt32(out, kind_);
  const float pose[10] = {basePose_.scale.x,      basePose_.scale.y,       basePose_.scale.z,
                          basePose_.rotation[0],  basePose_.rotation[1],   basePose_.rotation[2],
                          basePose_.rotation[3],  basePose_.translation.x, basePose_.translation.y,
                          basePose_.translation.z};
  for (float f : pose) PutFloat(out, f);
  int32_t total = 0;
  for (int t = 0; t < kTrackCount; ++t) total += counts_[t];
  PutInt32(out, total);
  for (int t = 0; t < kTrackCount; ++t) {
    PutInt32(out, counts_[t]);
    PutInt32(out, before_[t]);
    PutInt32(out, after_[t]);
    for (int32_t k = 0; k < counts_[t]; ++k) {
      PutFloat(out, tracks_[t][k].value);
      PutFloat(out, tracks_[t][k].time);
    }
  }
}

// ---- text track

bool CKeyedAnimSource::ReadTextTrack(CTextCursor& text) {
  std::string word, trackName;
  int number = 0;
  // "%*s %s %*d": a word, the track name, a number.
  if (!text.Word(word) || !text.Word(trackName) || !text.Int(number)) return false;
  int track = -1;
  for (int t = 0; t < kTrackCount && track < 0; ++t) {
    // A substring match is enough, and the first name in the table that fits wins.
    if (trackName.find(kTrackNames[t]) != std::string::npos) track = t;
  }
  if (track < 0) return false;
  int before = 0, after = 0, count = 0;
  // "%*s %d %*s %d", then "%*s %*d" and "%*s %*s" skipped, then "%*s %d".
  if (!text.Word(word) || !text.Int(before) || !text.Word(word) || !text.Int(after)) return false;
  if (!text.Word(word) || !text.Int(number) || !text.Word(word) || !text.Word(word)) return false;
  if (!text.Word(word) || !text.Int(count) || count < 0) return false;
  std::vector<CAnimKey> keys;
  std::string line;
  for (int k = 0; k < count; ++k) {
    CAnimKey key{0.0f, 0.0f};
    bool closed = false;
    while (!closed && text.Line(line)) {
      // An INTERPOLATION line ends a key. If no usable TIME line came before it, the key stays at
      // time 0 and value 0.
      if (line.find("INTERPOLATION") != std::string::npos) {
        closed = true;
      } else if (line.find("TIME") != std::string::npos) {
        float time = 0.0f, value = 0.0f;
        if (std::sscanf(line.c_str(), "%*s %f %*s %f", &time, &value) == 2) {
          key.time = time;
          key.value = value;
        }
      }
    }
    // A count the text does not hold would be an endless promise: the track ends with the text.
    if (!closed) return false;
    keys.push_back(key);
  }
  // Reached only when all keys were read, so a failed parse leaves the tracks as they were, though
  // the cursor has moved on.
  SetTrack(track, std::move(keys), before, after);
  // Runs after each track because their order in the text is open; the quaternions appear once all
  // three rotation axes have keys.
  BuildRotationKeys(nullptr, true);
  return true;
}
