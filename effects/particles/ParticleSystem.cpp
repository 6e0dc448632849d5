/*
 * Simulates a particle effect on the CPU and turns it into quads or line streaks. Particles live
 * in a ring of fixed size: emission writes at head, and writing the vertices moves tail past the
 * particles whose life is over, so drawing also frees records. A frame runs through
 * UpdateAndRender: Advance emits up to currentTime and sets the matrices, then WriteVertices
 * computes each particle's place from its birth values and its age, so nothing is integrated from
 * frame to frame. Init, or Serialize on loading, must have bound a template and sized the ring
 * before that. Saving stores one fixed record and then the live particles, and loading depends on
 * that same order.
 */
#include "effects/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/frame/GameFrame.h"
#include "core/log/Console.h"
#include "core/settings/RenderingFeel.h"
#include "core/storage/ChunkSaver.h"
#include "effects/particles/ParticleSystemTemplate.h"
#include "math/RuntimeRandom.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/camera/Camera.h"
#include "render/effects/FixedFunctionEffects.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/effects/RenderEffect.h"
#include "render/gl/RenderItem.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDegrees = 0.017453292f;
// The threshold below which vector components and rates count as zero.
constexpr float kTiny = 0.000001f;
// A key span that reaches this is not interpolated; the earlier key's values hold instead.
constexpr float kMaxFloat = 3.4028235e38f;
// Vertices written per batch handed to the sink.
constexpr int kBatchVertices = 256;

// S and U divide by 32767, so their ranges hold for draws from 0 to 32767.
float R() {
  return static_cast<float>(RuntimeRand());
}
// -1..1
float S() {
  // A draw of 0 gives 1 and a draw of 32767 gives -1.
  return 1.0f - 2.0f * R() / 32767.0f;
}
// 0..1
float U() {
  return R() / 32767.0f;
}

// Counter ticks per second. The integer counter serves while the double one is not positive, which
// keeps the divisions by this value usable.
double Frequency() {
  return gCounterFrequencyD > 0.0 ? gCounterFrequencyD : static_cast<double>(gCounterFrequency);
}

CVector3 Xyz(const Vector& v) {
  return CVector3(v.x, v.y, v.z);
}

// The row-vector product: p x (a x b) = (p x a) x b.
Matrix Mul(const Matrix& a, const Matrix& b) {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r.m[i][j] =
          a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    }
  }
  return r;
}

// Normalised, or the fallback for a zero vector.
CVector3 NormalisedOr(const CVector3& v, const CVector3& fallback) {
  // A length that is infinite or not a number also takes the fallback, so a damaged vector does
  // not reach the vertices.
  const float length = v.length();
  return length > 0.0f && std::isfinite(length) ? v / length : fallback;
}

bool AllTiny(const CVector3& v) {
  return std::fabs(v.x) <= kTiny && std::fabs(v.y) <= kTiny && std::fabs(v.z) <= kTiny;
}

// c x Rot(axis, angle), the axis taken as it is.
CVector3 Rotate(const CVector3& c, const CVector3& axis, float angle) {
  // The matrix is applied to a row vector, which fixes the sense of the turn: about the axis (0,
  // 0, 1) by 90 degrees, (1, 0, 0) becomes (0, -1, 0). An axis that is not of unit length also
  // changes the size of the result.
  const float co = std::cos(angle), si = std::sin(angle), k = 1.0f - co;
  float m[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = k * axis[i] * axis[j] + (i == j ? co : 0.0f);
  m[0][1] -= si * axis.z;
  m[0][2] += si * axis.y;
  m[1][2] -= si * axis.x;
  m[1][0] += si * axis.z;
  m[2][0] -= si * axis.y;
  m[2][1] += si * axis.x;
  return CVector3(c.x * m[0][0] + c.y * m[1][0] + c.z * m[2][0],
                  c.x * m[0][1] + c.y * m[1][1] + c.z * m[2][1],
                  c.x * m[0][2] + c.y * m[1][2] + c.z * m[2][2]);
}

// Turns about x by a1 first and then about z by a2; swapping the two gives another orientation.
// With a1 of 90 degrees and a2 of 0, (0, 1, 0) becomes (0, 0, 1).
CVector3 Tumble(const CVector3& c, float a1, float a2) {
  const float y1 = c.y * std::cos(a1) - c.z * std::sin(a1);
  const float z1 = c.y * std::sin(a1) + c.z * std::cos(a1);
  return CVector3(c.x * std::cos(a2) - y1 * std::sin(a2), c.x * std::sin(a2) + y1 * std::cos(a2), z1);
}

// The vertex layouts of the three formats, as the pool receives them.
struct CLineVertex {
  float position[3];
  uint8_t colour[4];
};
struct CQuadVertex {
  float position[3];
  float uv[2];
  uint8_t colour[4];
};
struct CLitQuadVertex {
  float position[3];
  float normal[3];
  float uv[2];
  uint8_t colour[4];
};
// The sink receives raw bytes with sizeof(Vertex) as the stride, so padding inside a layout would
// shift the fields that follow it.
static_assert(sizeof(CLineVertex) == 16 && sizeof(CQuadVertex) == 24 && sizeof(CLitQuadVertex) == 36);

void PutVector(float (&out)[3], const CVector3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// Vertices of one layout gathered into batches; a quad's four vertices are taken at once.
template <typename Vertex>
class CTypedBatch {
 public:
  explicit CTypedBatch(CParticleVertexSink& sink) : sink_(sink) {}
  // Hands over what is left, so an early exit loses no vertices. After an explicit Flush the count
  // is 0 and this does nothing.
  ~CTypedBatch() { Flush(); }
  CTypedBatch(const CTypedBatch&) = delete;
  CTypedBatch& operator=(const CTypedBatch&) = delete;

  // Room for n vertices (n divides the batch size), handed to the sink when the batch is full.
  Vertex* Take(int n) {
    // Flushing before the vertices are taken keeps a primitive whole in one batch: 256 holds 64
    // quads or 128 lines. The returned pointer must be filled before the next Take, which may send
    // the array away and start again at its beginning.
    if (count_ + n > kBatchVertices) Flush();
    Vertex* out = vertices_ + count_;
    count_ += n;
    written_ += n;
    return out;
  }
  void Flush() {
    if (count_ > 0)
      sink_.Write(reinterpret_cast<const uint8_t*>(vertices_), static_cast<int>(sizeof(Vertex)), count_);
    // The array is used again from its start after this, so the sink has to be finished with the
    // bytes when Write returns.
    count_ = 0;
  }
  // Counts the vertices taken, whether or not they have reached the sink yet.
  int Written() const { return written_; }

 private:
  CParticleVertexSink& sink_;
  int count_ = 0;
  int written_ = 0;
  Vertex vertices_[kBatchVertices];
};

// What a frame's quads share: the template's values and the frame's corners, read once (the vertex
// bytes written in the loop could alias the template, which would make the compiler read it again for
// every particle).
struct CQuadFrame {
  CParticleKey keys[CParticleSystemTemplate::kKeyCount];
  double now = 0.0, freq = 1.0;
  // lifeTime is compared with the age after its division by lifeScale, while movement and rotation
  // use the plain age.
  float lifeScale = 1.0f, lifeTime = 0.0f, scaleX = 1.0f, aspect = 1.0f, alpha = 1.0f;
  float dumping = 0.0f, dumpingScale = 0.0f, rotationSpeed = 0.0f, du = 1.0f, dv = 1.0f;
  bool scaledLife = false, attached = false, randomRotation = false, axisSet = false, velocityMode = false;
  int faceCamera = 0, columns = 1;
  // wrapBase and boxMin are filled in only for a system attached to the camera, and the ring loop
  // reads them only then.
  CVector3 base1, base2, normal, viewAxis, axis, eyeLocal, wrapBase, boxMin, clip;
};

// A quad's four vertices: the corners about `at`, the normal where the layout has one, the tile's
// texture corners and the colour.
template <typename Vertex>
void PutQuad(Vertex* q, const CVector3& at, const CVector3& c1, const CVector3& c2, const CVector3& n,
             float tu, float tv, float du, float dv, const uint8_t (&colour)[4]) {
  // The corners run around the outline: c1, c2, then their opposites. The texture corners below
  // follow the same order, so changing one without the other twists the picture.
  PutVector(q[0].position, at + c1);
  PutVector(q[1].position, at + c2);
  PutVector(q[2].position, at - c1);
  PutVector(q[3].position, at - c2);
  if constexpr (std::is_same_v<Vertex, CLitQuadVertex>) {
    for (int k = 0; k < 4; ++k) PutVector(q[k].normal, n);
  }
  q[0].uv[0] = tu, q[0].uv[1] = tv;
  q[1].uv[0] = tu + du, q[1].uv[1] = tv;
  q[2].uv[0] = tu + du, q[2].uv[1] = tv + dv;
  q[3].uv[0] = tu, q[3].uv[1] = tv + dv;
  for (int k = 0; k < 4; ++k) std::memcpy(q[k].colour, colour, 4);
}

// The quads of the ring from first to end; the index of the oldest particle still alive. Compiled for
// each vertex layout, with or without the corners' rotation, and with or without the rarer settings
// (a stretched life, velocity damping, the camera box, quads along the velocity), so that the common
// loop carries no test of them.
template <typename Vertex, bool kRotate, bool kRare>
int32_t WriteQuadRing(const CQuadFrame& q, CParticle* ring, int32_t ringSize, int32_t first, int32_t end,
                      CTypedBatch<Vertex>& batch) {
  const CVector3 unitX(1, 0, 0);
  // The index wraps by comparison instead of a remainder. Since first moves inside the loop while
  // i and end do not depend on it, freeing a record does not disturb the walk.
  for (int32_t i = first; i != end; i = i + 1 == ringSize ? 0 : i + 1) {
    CParticle& p = ring[i];
    // Birth is stored in seconds and goes back to whole ticks here, so that the subtraction from
    // now is made in ticks and in double precision.
    const double born = std::trunc(static_cast<double>(p.birthTime) * q.freq);
    const float age = static_cast<float>((q.now - born) / q.freq);
    // With a life scale of 2, a particle 3 seconds old is treated as 1.5 seconds old for its keys
    // and its death.
    const float scaled = kRare && q.scaledLife ? age / q.lifeScale : age;
    // A particle born later than now is skipped but kept.
    if (scaled < 0.0f) continue;
    if (scaled >= q.lifeTime) {
      // Moves the oldest index one step for each expired record. This relies on the expired
      // records lying together at the old end, which follows from adding records in birth order
      // and using one lifetime for the whole ring.
      first = first + 1 == ringSize ? 0 : first + 1;
      continue;
    }
    // Finds the first key later than the age, stopping at the last key. The index is cached in the
    // particle and only moves forward, so a frame seldom has to step more than a little. With key
    // times 0, 1 and 2, an age of 1.25 stops at index 2 and blends keys 1 and 2 with f = 0.25.
    while (p.keyIndex < CParticleSystemTemplate::kKeyCount - 1 && q.keys[p.keyIndex].time <= scaled)
      ++p.keyIndex;
    const CParticleKey& k1 = q.keys[p.keyIndex];
    // At index 0 both keys are the same one; the span is then 0, f is 0 and that key's values are
    // used as they are.
    const CParticleKey& k0 = q.keys[p.keyIndex > 0 ? p.keyIndex - 1 : 0];
    const float span = k1.time - k0.time;
    const float f = span > 0.0f && span < kMaxFloat ? (scaled - k0.time) / span : 0.0f;
    const float size = ((1.0f - f) * k0.size + f * k1.size) * q.scaleX;
    // Written as a negated test so that a size that is not a number is skipped as well. The
    // particle stays in the ring, because a later key may give it a size again.
    if (!(size > 0.0f)) continue;
    const uint8_t colour[4] = {
        CParticleSystem::PackChannel((1.0f - f) * k0.red + f * k1.red),
        CParticleSystem::PackChannel((1.0f - f) * k0.green + f * k1.green),
        CParticleSystem::PackChannel((1.0f - f) * k0.blue + f * k1.blue),
        CParticleSystem::PackChannel(q.alpha * ((1.0f - f) * k0.alpha + f * k1.alpha))};

    float damping = 1.0f;
    // atan times 2 / pi climbs from 0 towards 1, so the velocity's share falls smoothly and is
    // held at 0. When age times dumping is 1 and the scale is 1, atan gives pi / 4 and damping is
    // 0.5. Only the starting velocity is damped, not the acceleration.
    if (kRare && q.dumping > 0.0f)
      damping = std::max(0.0f, 1.0f - std::atan(scaled * q.dumping) * q.dumpingScale * 2.0f / kPi);
    CVector3 position = kRare
                            ? p.position + p.velocity * (damping * age) + p.acceleration * (age * age * 0.5f)
                            : p.position + p.velocity * age + p.acceleration * (age * age * 0.5f);
    // Wraps the particle into the box around the camera point, so that a box moving with the
    // camera stays filled. With a clip of 10, boxMin 0 and wrapBase -100000, a position of -3
    // gives fmod(99997, 10) = 7, which lies inside the box; fmod(-3, 10) alone would stay at -3.
    // An axis with a clip of 0 is not wrapped.
    if (kRare && q.attached) {
      for (int axisIndex = 0; axisIndex < 3; ++axisIndex) {
        if (q.clip[axisIndex] > 0.0f)
          position[axisIndex] =
              std::fmod(position[axisIndex] - q.wrapBase[axisIndex], q.clip[axisIndex]) + q.boxMin[axisIndex];
      }
    }
    // Tile 0 (every particle of a template without random tiles) is the picture's corner.
    const float tu = p.tile ? static_cast<float>(p.tile % q.columns) * q.du : 0.0f;
    const float tv = p.tile ? static_cast<float>(p.tile / q.columns) * q.dv : 0.0f;

    CVector3 c1 = q.base1, c2 = q.base2, n = q.normal;
    if (kRotate) {
      float angle = age * q.rotationSpeed * kDegrees;
      // The random byte maps to -0.5 to 0.5, so particles turn either way at up to half the
      // template's speed.
      if (q.randomRotation) angle *= p.spinRandom / 255.0f - 0.5f;
      // A camera-facing quad turns within its own plane, so its normal stays valid. The other two
      // branches tilt the plane and have to derive the normal again.
      if (q.faceCamera != 0) {
        c1 = Rotate(c1, q.viewAxis, angle);
        c2 = Rotate(c2, q.viewAxis, angle);
      } else if (q.axisSet) {
        c1 = Rotate(c1, q.axis, angle);
        c2 = Rotate(c2, q.axis, angle);
        n = c1.cross(c2);
      } else {
        // The second angle always uses its own random byte, even when the first one is the same
        // for all particles.
        const float a2 = (p.tumbleRandom / 255.0f - 0.5f) * age * q.rotationSpeed * kDegrees;
        c1 = Tumble(c1, angle, a2);
        c2 = Tumble(c2, angle, a2);
        n = c1.cross(c2);
      }
    }
    // Replaces the corners made above, rotation included, with ones built from the present
    // velocity.
    if (kRare && q.velocityMode) {
      const CVector3 vel = p.acceleration * age + p.velocity * damping;
      if (q.faceCamera == 2) {
        // The quad's length lies along the velocity, and side is at right angles to both the
        // velocity and the line to the eye, so the streak turns about its path to show its width
        // to the viewer. Aspect scales the width only.
        const CVector3 vd = NormalisedOr(vel, unitX);
        const CVector3 side = NormalisedOr(vel.cross(q.eyeLocal - position), unitX);
        c1 = side * q.aspect - vd;
        c2 = side * q.aspect + vd;
      } else {
        // Here side and w are both perpendicular to the velocity, so the quad stands across the
        // path. The helper axis changes to x when the velocity's z reaches 0.99, since a cross
        // product with a parallel axis vanishes.
        const CVector3 up = vel.z < 0.99f ? CVector3(0, 0, 1) : CVector3(1, 0, 0);
        CVector3 side = vel.cross(up);
        if (!AllTiny(side)) side.normalize();
        CVector3 w = vel.cross(side);
        if (!AllTiny(w)) w.normalize();
        c1 = side + w * q.aspect;
        c2 = w * q.aspect - side;
      }
      // The corners come from the velocity: the quad's own plane gives the normal.
      n = NormalisedOr(c1.cross(c2), unitX);
    }
    PutQuad(batch.Take(4), position, c1 * size, c2 * size, n, tu, tv, q.du, q.dv, colour);
  }
  // The caller stores this as the new tail; that is what releases the expired records.
  return first;
}

template <typename Vertex>
int32_t WriteQuadRingFor(const CQuadFrame& q, CParticle* ring, int32_t ringSize, int32_t first, int32_t end,
                         CTypedBatch<Vertex>& batch) {
  const bool rotate = q.rotationSpeed != 0.0f;
  // Must name each setting that WriteQuadRing tests behind kRare. One left out here would be
  // ignored whenever it is the only rare setting in use.
  const bool rare = q.scaledLife || q.dumping > 0.0f || q.attached || q.velocityMode;
  if (rotate)
    return rare ? WriteQuadRing<Vertex, true, true>(q, ring, ringSize, first, end, batch)
                : WriteQuadRing<Vertex, true, false>(q, ring, ringSize, first, end, batch);
  return rare ? WriteQuadRing<Vertex, false, true>(q, ring, ringSize, first, end, batch)
              : WriteQuadRing<Vertex, false, false>(q, ring, ringSize, first, end, batch);
}

// The open object of the particle pool.
class CPoolSink final : public CParticleVertexSink {
 public:
  // Valid only while an element of the pool is open, which is why UpdateAndRender creates the sink
  // between BeginElement and EndElementNonIndexed.
  void Write(const uint8_t* vertices, int stride, int count) override {
    gMeshParticles.AddVertices(vertices, stride, count);
  }
};

void SetFlag(CRenderItem& item, uint16_t bit, bool on) {
  item.flags = on ? static_cast<uint16_t>(item.flags | bit) : static_cast<uint16_t>(item.flags & ~bit);
}

// A counted copy of the effect, or the built-in one when the template's cannot draw vertices made here.
CRenderEffect* CountedEffect(const CRenderEffect* effect, int fallbackIndex) {
  // Gives null while the shader manager is not ready; the result goes straight to
  // SetCountedEffect.
  if (!gHardwareShaderManager.IsInitialised()) return nullptr;
  // An effect with its own vertex program is passed over, because the vertices written here have
  // one of the fixed layouts above.
  if (effect && effect->GetName() && !effect->HasVertexProgram())
    return gHardwareShaderManager.FindEffect(effect->GetName(), true);
  return gHardwareShaderManager.GetBuiltInEffect(fallbackIndex);
}

// Little-endian field writers and readers of the savegame record.
class CRecordWriter {
 public:
  // The buffer's size is not checked here; the caller must provide room for the fields it writes.
  explicit CRecordWriter(uint8_t* out) : out_(out) {}
  void Int32(int32_t v) { Bytes(&v, 4); }
  void Int64(int64_t v) { Bytes(&v, 8); }
  void Float(float v) { Bytes(&v, 4); }
  void Floats(const float* v, int n) {
    for (int i = 0; i < n; ++i) Float(v[i]);
  }
  void Byte(uint8_t v) { Bytes(&v, 1); }
  // Leaves the skipped bytes as they were, so the buffer has to be cleared beforehand if they
  // should be zero.
  void Skip(int n) { at_ += n; }
  int At() const { return at_; }

 private:
  void Bytes(const void* v, int n) {
    const auto* b = static_cast<const uint8_t*>(v);
    for (int i = 0; i < n; ++i) out_[at_ + i] = b[i];  // the host is little-endian, as the format
    at_ += n;
  }
  uint8_t* out_;
  int at_ = 0;
};

class CRecordReader {
 public:
  explicit CRecordReader(const uint8_t* in) : in_(in) {}
  int32_t Int32() {
    int32_t v;
    Bytes(&v, 4);
    return v;
  }
  int64_t Int64() {
    int64_t v;
    Bytes(&v, 8);
    return v;
  }
  float Float() {
    float v;
    Bytes(&v, 4);
    // Remembers a bad number across the whole read, so callers can read a record through and ask
    // AllFinite once at the end. Integers and bytes do not affect it.
    finite_ = finite_ && std::isfinite(v);
    return v;
  }
  void Floats(float* v, int n) {
    for (int i = 0; i < n; ++i) v[i] = Float();
  }
  uint8_t Byte() {
    uint8_t v;
    Bytes(&v, 1);
    return v;
  }
  void Skip(int n) { at_ += n; }
  bool AllFinite() const { return finite_; }

 private:
  void Bytes(void* v, int n) {
    std::memcpy(v, in_ + at_, static_cast<size_t>(n));
    at_ += n;
  }
  const uint8_t* in_;
  int at_ = 0;
  bool finite_ = true;
};

}  // namespace

// The camera being rendered comes before the current one. The result may be null, and the callers
// here test for that.
CCamera* ParticleViewCamera() {
  if (gRenderingCamera) return gRenderingCamera;
  return gCurrentCamera.get();
}

CParticleSystem::CParticleSystem() = default;
CParticleSystem::~CParticleSystem() = default;

void CParticleSystem::Init(CGameTime now, const CParticleSystemTemplate* newTemplate,
                           const CBaseObject* owner) {
  camera = nullptr;
  tmpl = newTemplate;
  if (owner) {
    const CVector3 scale = owner->GetScale();
    ownerScale = Vector(scale.x, scale.y, scale.z, 1.0f);
  } else {
    ownerScale = Vector(1.0f, 1.0f, 1.0f, 1.0f);
  }
  // The first emission blends from this matrix to the present one, so starting from the owner's
  // matrix keeps the first particles from being strung out from the origin.
  prevEmitterMatrix = owner && tmpl && tmpl->Global_physics ? owner->renderMatrix : Matrix::Identity();
  rotationAngles = Vector(0.0f, 0.0f, 0.0f, 1.0f);
  lastEmitTime = currentTime = now;
  // Cleared here because AllocateParticles returns early, leaving the indices alone, when the ring
  // already has the right size.
  tail = head = 0;
  AllocateParticles(tmpl && tmpl->IsHardware());
}

// The number of particles alive at once is lifetime times rate, and one more record stays free so
// that a full ring can be told from an empty one. A life of 2 seconds at 50 a second gives 101. No
// template, a hardware template, or a product that is negative or not finite gives 0.
int32_t CParticleSystem::GetWantedRecords(bool hardware) const {
  if (!tmpl || hardware) return 0;
  const double count = std::ceil(static_cast<double>(tmpl->Life_time) * tmpl->Spawning_rate);
  if (!(std::isfinite(count) && count >= 0.0)) return 0;
  return static_cast<int32_t>(std::min(count, static_cast<double>(kMaxParticleRecords))) + 1;
}

void CParticleSystem::AllocateParticles(bool hardware) {
  int32_t wanted = GetWantedRecords(hardware);
  if (tmpl && !hardware && wanted == 0 && gConsole)
    gConsole->print(1, "Particle system: Life_time %g x Spawning_rate %g gives no particle ring",
                    tmpl->Life_time, tmpl->Spawning_rate);
  // The limit can only shrink the ring, and a negative limit counts as 0.
  wanted = std::min(wanted, std::max(recordLimit, 0));
  // A ring of the same size keeps its live particles (the render data made again after a load, a
  // property change); a new one starts empty.
  if (wanted == capacity) return;
  tail = head = 0;
  capacity = wanted;
  // The old array is released before the new one is made, so the two are never held together.
  particles.reset();
  if (capacity > 0) particles = std::make_unique<CParticle[]>(static_cast<size_t>(capacity));
}

void CParticleSystem::Start(CGameTime time) {
  spawning = 1;
  // Emission counts from this moment, so the time before the start does not come out as a burst.
  lastEmitTime = time;
}

int32_t CParticleSystem::GetParticleCount() const {
  if (capacity <= 0) return 0;
  // The difference is negative once head has wrapped, and C++ keeps the sign in a remainder. With
  // a capacity of 101, tail 95 and head 4, -91 becomes 10.
  return ((head - tail) % capacity + capacity) % capacity;
}

bool CParticleSystem::HasLiveParticles() const {
  // In a ring of one record both indices stay at 0 and their comparison says nothing, so spawning
  // decides.
  return tail != head || (capacity == 1 && spawning);
}

// UpdateAndRender opens the pool object with this format and WriteVertices picks its writer by the
// same textureId test. The two must agree, or the vertices would not match the object's layout.
int CParticleSystem::GetVertexFormat() const {
  if (textureId == 0) return kLineFormat;
  return tmpl && tmpl->Dynamic_lighting ? kLitQuadFormat : kQuadFormat;
}

float CParticleSystem::GetEmitterOffset(int animation, float cycleTime, float cycleOffset,
                                        float scale) const {
  // The axis scale and the template's overall scale combine; at d = 1 the fixed modes sit at -10
  // or 10 and mode 0 spreads between them.
  const float d = scale * (tmpl ? tmpl->Emitter_scale : 1.0f);
  switch (animation) {
    case 0:
      return 10.0f * d * S();
    case 1:
      return -10.0f * d;
    case 2:
      return 10.0f * d;
    case 4: {
      const double freq = Frequency();
      // A cycle of no time (or not a number) does not turn: the circle stays at its offset's phase.
      const bool turns = cycleTime != 0.0f && !std::isnan(cycleTime);
      // The phase comes to 2 pi times (time / cycleTime + cycleOffset). With a cycle of 4 seconds
      // and no offset, one second gives pi / 2 and the offset peaks at 10 d.
      const int64_t a = SaturatedTicks(static_cast<long double>(currentTime.Ticks()) * 2.0L * kPi);
      const int64_t b = turns ? SaturatedTicks(static_cast<long double>(a) / cycleTime) : 0;
      const int64_t c = SaturatedTicks(static_cast<long double>(cycleOffset) * kPi * -2.0L * freq);
      // The difference of two saturated tick counts is taken in extended precision: it may not fit.
      const long double phase = (static_cast<long double>(b) - static_cast<long double>(c)) / freq;
      return 10.0f * d * std::sin(static_cast<float>(phase));
    }
    case 5:
      // A small d gives a thin band near one side: d = 0.1 spreads from -10.9 to -8.9, and mode 6
      // mirrors it.
      return 10.0f * d * S() - (10.0f - d);
    case 6:
      return 10.0f * d * S() + (10.0f - d);
    default:
      return 0.0f;
  }
}

// A point Camera_distance ahead of the eye, towards the camera's position. When the two nearly
// coincide there is no direction to normalise and the point stays practically at the eye; with no
// camera it is the origin. The template must be set, as Emit and WriteQuads ensure.
CVector3 CParticleSystem::CameraPoint() const {
  CCamera* view = camera ? camera : ParticleViewCamera();
  CVector3 eye(0, 0, 0), pivot(0, 0, 0);
  if (view) {
    view->GetEyePosition(eye);
    pivot = Xyz(*view->GetPosition());
  }
  CVector3 dir = pivot - eye;
  const bool some = std::fabs(dir.x) > kTiny || std::fabs(dir.y) > kTiny || std::fabs(dir.z) > kTiny;
  if (dir.max_length() > 0.0 && some) dir.normalize();
  return eye + dir * tmpl->Camera_distance;
}

void CParticleSystem::Emit(const Matrix& emitter) {
  if (!spawning || !tmpl || !particles) return;
  const CParticleSystemTemplate& t = *tmpl;
  float rate = spawnMultiplier * t.Spawning_rate;
  // The negated comparison also rejects a rate that is not a number.
  if (!(rate > kTiny)) return;
  // The global multiplier touches only templates that keep more than 100 particles alive, so small
  // effects are not thinned out.
  if (t.Life_time * t.Spawning_rate > 100.0f && gRenderingFeel)
    rate *= gRenderingFeel->Particle_rate_multiplicator;
  // A global multiplier of 0 (or a damaged one) stops emission as a rate of 0 does.
  if (!(rate > kTiny) || !std::isfinite(rate)) return;

  CVector3 cameraPoint(0, 0, 0);
  if (t.Attached_to_camera) cameraPoint = CameraPoint();
  // Counted in 64 bits: a template's tile counts may be as large as an int holds.
  const int64_t tiles = std::max<int64_t>(1, static_cast<int64_t>(t.Tiles_x) * t.Tiles_y);
  const double freq = Frequency();
  const double interval = 1.0 / rate;
  const int64_t elapsed = (currentTime - lastEmitTime).Ticks();
  // Elapsed ticks over the interval, then over the frequency, gives the particles due, rounded up.
  // At 50 a second and 1000 ticks a second, 50 ticks give 2.5 and so 3 particles, born at 0, 20
  // and 40. lastEmitTime then stands at 60, ahead of the clock, and nothing more is due until time
  // passes it, which keeps the average rate.
  const double intervals = std::trunc(static_cast<double>(elapsed) / interval);
  const double due = std::ceil(intervals / freq);
  int64_t n = due > 0.0 ? static_cast<int64_t>(std::min(due, 2147483647.0)) : 0;
  // After a long pause only as many particles are made as the ring can hold. lastEmitTime is moved
  // so that the newest is born about now: with a capacity of 101, 100 particles start 99 intervals
  // ago.
  if (n > capacity - 1) {
    n = capacity - 1;
    lastEmitTime = currentTime - CGameTime(SaturatedTicks((capacity - 2) * interval * freq));
  }
  const CGameTime step(SaturatedTicks(interval * freq));
  const CVector3 displacement = Xyz(t.Emitter_displacement);
  for (int64_t i = 0; i < n; ++i) {
    // Spreads the particles between the previous emitter matrix and the present one, so a fast
    // emitter leaves an even trail. With n = 4 the fractions are 0, 0.25, 0.5 and 0.75.
    const float along = static_cast<float>(i) / static_cast<float>(n);
    CParticle& p = particles[static_cast<size_t>(head)];
    CVector3 offset(0, 0, 0);
    if (t.Attached_to_camera || !t.Start_in_center) {
      offset.x = GetEmitterOffset(t.Emitter_x_animation, t.Emitter_x_cycle_time, t.Emitter_x_cycle_offset,
                                  t.Emitter_x_scale);
      offset.y = GetEmitterOffset(t.Emitter_y_animation, t.Emitter_y_cycle_time, t.Emitter_y_cycle_offset,
                                  t.Emitter_y_scale);
      offset.z = GetEmitterOffset(t.Emitter_z_animation, t.Emitter_z_cycle_time, t.Emitter_z_cycle_offset,
                                  t.Emitter_z_scale);
    }
    if (t.Attached_to_camera) {
      // A system attached to the camera takes its positions from the camera point and not from the
      // emitter matrix.
      p.position = cameraPoint + displacement + offset;
    } else {
      const CVector3 local = displacement + offset;
      p.position =
          prevEmitterMatrix.MultFrom3To3(local) * (1.0f - along) + emitter.MultFrom3To3(local) * along;
    }
    p.birthTime = static_cast<float>(static_cast<double>(lastEmitTime.Ticks()) / freq);

    // Each draw has its own declaration because C++ leaves the evaluation order of function
    // arguments open; drawing inside the constructor calls could change which component gets which
    // number.
    const float ex = t.Extra_rand_velocity.x * S();
    const float ey = t.Extra_rand_velocity.y * S();
    const float ez = t.Extra_rand_velocity.z * S();
    const float rx = S(), ry = S(), rz = S();
    CVector3 v = Xyz(t.Start_velocity) + CVector3(rx, ry, rz) * t.Rand_velocity + CVector3(ex, ey, ez);
    if (!t.Circle_velocity) {
      v = emitter.Mult3(v);
    } else {
      const float cx = t.Circle_vector.x * S();
      const float cy = t.Circle_vector.y * S();
      const float cz = t.Circle_vector.z * S();
      CVector3 c(cx, cy, cz);
      // A random direction that came out near zero is replaced by the template's vector. If that
      // is tiny too, it is left without normalising, which avoids a division by almost nothing.
      if (std::fabs(c.x) < kTiny && std::fabs(c.y) < kTiny && std::fabs(c.z) < kTiny)
        c = Xyz(t.Circle_vector);
      if (!AllTiny(c)) c.normalize();
      // A speed between Circle_min and Circle_max is added along the direction. In this branch the
      // start velocity is not turned by the emitter.
      const float k = U();
      v += c * ((1.0f - k) * t.Circle_min + k * t.Circle_max);
    }
    // Starts the particle where its velocity would have carried it and sends it back. With v = (0,
    // 0, 10) and a life of 2, it begins 20 higher and reaches the spawn point as it dies,
    // acceleration aside.
    if (t.Reverse_velocity_and_position) {
      p.position += v * t.Life_time;
      v = -v;
    }
    p.velocity = v;
    // Gravity keeps the axes of the simulation space, while Local_gravity follows the emitter's
    // orientation at birth and stays fixed for the particle's life.
    p.acceleration = Xyz(t.Gravity) + emitter.Mult3(Xyz(t.Local_gravity));
    p.keyIndex = 0;
    p.tile = static_cast<uint8_t>(t.Random_tile ? static_cast<int64_t>(RuntimeRand()) % tiles : 0);
    p.spinRandom = static_cast<uint8_t>(RuntimeRand() & 255);
    p.tumbleRandom = static_cast<uint8_t>(RuntimeRand() & 255);

    head = (head + 1) % capacity;
    // Equal indices mean an empty ring, so when head catches up with tail the oldest particle is
    // given up to keep one record free.
    if (head == tail) tail = (tail + 1) % capacity;
    lastEmitTime += step;
  }
  // Kept for the next call's blend, also when no particle was due.
  prevEmitterMatrix = emitter;
}

// Expects currentTime to be set for this frame already. False means there is nothing to draw, and
// then nothing has been emitted either.
bool CParticleSystem::Advance(const Matrix& emitter) {
  if (!tmpl || (GameFrame().drawFilter & DISABLE_PARTICLES)) return false;
  // Without global physics the particles live in the emitter's own space and the whole cloud
  // follows systemMatrix. With it they are born in world space and stay behind when the emitter
  // moves.
  if (!tmpl->Global_physics) {
    systemMatrix = emitter;
    Emit(Matrix::Identity());
  } else {
    Emit(emitter);
  }
  const float seconds = static_cast<float>(static_cast<double>(currentTime.Ticks()) / Frequency());
  const Vector& spin = tmpl->Rotate_system;
  rotationAngles = Vector(seconds * spin.x, seconds * spin.y, seconds * spin.z, seconds * spin.w);
  return true;
}

Matrix CParticleSystem::GetModelMatrix() const {
  if (!tmpl || tmpl->Global_physics) return Matrix::Identity();
  const float ax = rotationAngles.x * kDegrees, ay = rotationAngles.y * kDegrees,
              az = rotationAngles.z * kDegrees;
  const Matrix rx(1, 0, 0, 0, 0, std::cos(ax), std::sin(ax), 0, 0, -std::sin(ax), std::cos(ax), 0, 0, 0, 0,
                  1);
  const Matrix ry(std::cos(ay), 0, -std::sin(ay), 0, 0, 1, 0, 0, std::sin(ay), 0, std::cos(ay), 0, 0, 0, 0,
                  1);
  const Matrix rz(std::cos(az), std::sin(az), 0, 0, -std::sin(az), std::cos(az), 0, 0, 0, 0, 1, 0, 0, 0, 0,
                  1);
  // With row vectors the left factor acts first: x, y and z rotation about the system's origin,
  // then the emitter's placement. World-space particles need none of this and get the identity.
  return Mul(Mul(Mul(rx, ry), rz), systemMatrix);
}

void CParticleSystem::UpdateAndRender(const Matrix& emitter, bool fog, float alpha) {
  // Must run before GetModelMatrix, which reads the matrix and angles set here.
  if (!Advance(emitter)) return;
  const CParticleSystemTemplate& t = *tmpl;
  const GLuint glName = textureId != 0 && gTextureManager ? gTextureManager->GetGLName(textureId) : 0;
  const Matrix model = GetModelMatrix();
  if (!HasLiveParticles()) return;
  const int format = GetVertexFormat();
  MeshDataPool& pool = gMeshParticles;
  // Four vertices for each record is the most that quads can need; lines use two. If the pool
  // refuses, nothing has been opened and nothing needs closing.
  if (!pool.BeginObject(format, capacity * 4)) return;
  if (Matrix* matrix = pool.GetCurrentMatrix()) *matrix = model;
  CRenderItem& item = *pool.GetCurrentItem();
  SetFlag(item, RI_ALPHA_WRITE, t.Alpha_write != 0);
  SetFlag(item, RI_COLOUR_WRITE, t.Color_write != 0);
  item.bucketOverride = std::clamp(t.Forced_sort_mode, 0, 7);
  item.SetBlendMode(t.Blend_function, t.Alpha_test != 0);
  item.alphaTestMode = t.Alpha_test ? 1 : 0;
  item.alphaTestLevel = t.Alpha_test ? 0.0f : 1.0f;
  SetFlag(item, RI_CULL_OFF, t.Two_sided != 0);
  SetFlag(item, RI_TWO_SIDED_LIGHTING, t.Dynamic_lighting && t.Two_sided);
  // Particles do not write depth, so they do not hide one another.
  SetFlag(item, RI_DEPTH_WRITE, false);
  SetFlag(item, RI_VERTEX_COLOURS, true);
  SetFlag(item, RI_FOG, fog);
  item.lineWidth = t.Line_width;
  const bool textured = textureId != 0;
  if (textured) {
    // The fallback follows Dynamic_lighting just as GetVertexFormat does, so the lit effect is
    // paired with the layout that has normals.
    item.SetCountedEffect(CountedEffect(t.GetRenderEffect(),
                                        t.Dynamic_lighting ? FX_TEXTURE_LIGHT : FX_TEXTURE_CONSTANT_COLOR));
    item.params.textureNames[0] = static_cast<int32_t>(glName);
  } else {
    item.SetCountedEffect(gHardwareShaderManager.IsInitialised()
                              ? gHardwareShaderManager.GetBuiltInEffect(FX_NO_TEXTURE_CONSTANT_COLOR)
                              : nullptr);
  }
  if (pool.BeginElement(textured ? PRIM_QUADS : PRIM_LINES)) {
    CPoolSink sink;
    WriteVertices(sink, model, alpha);
    pool.EndElementNonIndexed(0);
  }
  // Closes the object even when no element could be begun.
  pool.EndObject(true, false);
}

// Returns the number of vertices written. It changes the system as well, since tail moves past
// expired particles, so it is not a mere query.
int CParticleSystem::WriteVertices(CParticleVertexSink& sink, const Matrix& model, float alpha) {
  if (!tmpl || !particles || capacity <= 0) return 0;
  return textureId != 0 ? WriteQuads(sink, model, alpha) : WriteLines(sink, alpha);
}

uint8_t CParticleSystem::PackChannel(float channel) {
  // Written as selects, not branches: the quads' loop packs four channels a particle.
  const float scaled = channel * 255.5f;
  return static_cast<uint8_t>(scaled > 0.0f ? std::min(scaled, 255.0f) : 0.0f);
}

void CParticleSystem::TileCoordinates(int tile, int tilesX, int tilesY, float& tu, float& tv, float& du,
                                      float& dv) {
  // Tile 5 in a grid of 4 by 2 is column 1, row 1: tu = 0.25 and tv = 0.5. Counts below 1 are
  // taken as 1, which avoids a division by zero.
  const int columns = std::max(1, tilesX);
  du = 1.0f / static_cast<float>(columns);
  dv = 1.0f / static_cast<float>(std::max(1, tilesY));
  tu = static_cast<float>(tile % columns) * du;
  tv = static_cast<float>(tile / columns) * dv;
}

int CParticleSystem::WriteQuads(CParticleVertexSink& sink, const Matrix& model, float alpha) {
  const CParticleSystemTemplate& t = *tmpl;
  const CCamera* view = ParticleViewCamera();
  // The inverse leads from view space back to the particles' space. Its first three rows are the
  // view's axes there, which the facing quads and the view rotation use.
  const Matrix inv = Mul(model, view ? view->viewMatrix : Matrix::Identity()).InverseMatrix();
  CQuadFrame q;
  if (view) view->GetEyePosition(q.eyeLocal);
  q.eyeLocal = inv.MultFrom3To3(q.eyeLocal);

  CVector3 a, b;
  if (t.Face_camera >= 1 && t.Face_camera <= 3) {
    const CVector3 x(inv.m[0][0], inv.m[0][1], inv.m[0][2]);
    const CVector3 y(inv.m[1][0], inv.m[1][1], inv.m[1][2]);
    // a and b point at two neighbouring corners of the quad; PutQuad gets the other two by
    // negating them.
    a = -(x + y);
    b = x - y;
  } else {
    a = -(Xyz(t.Face_plane_u) + Xyz(t.Face_plane_v));
    b = Xyz(t.Face_plane_u) - Xyz(t.Face_plane_v);
  }
  const CVector3 unitX(1, 0, 0);
  a = NormalisedOr(a, unitX);
  b = NormalisedOr(b, unitX);
  q.normal = NormalisedOr(a.cross(b), unitX);
  // Splits the corners into the direction they share and the one in which they differ, so Aspect
  // stretches one side only. An Aspect of 1 gives back a and b.
  const CVector3 sum = (a + b) * 0.5f, diff = (a - b) * 0.5f;
  q.base1 = sum * t.Aspect + diff;
  q.base2 = sum * t.Aspect - diff;
  q.viewAxis = CVector3(inv.m[2][0], inv.m[2][1], inv.m[2][2]);
  q.axis = Xyz(t.Particle_rotation_axis);
  // An axis close to zero counts as not set, and the quads then tumble with random angles.
  q.axisSet = q.axis.max_length() > kTiny;
  q.velocityMode = t.Face_camera == 2 || t.Face_camera == 3;
  q.clip = Xyz(t.Camera_clip_box);
  q.attached = t.Attached_to_camera != 0;
  if (q.attached) {
    q.boxMin = CameraPoint() - q.clip * 0.5f;
    // Moves the origin of the wrap 10000 boxes down, so that the remainder in the ring loop is
    // taken of a positive number for particles within that distance.
    q.wrapBase = q.boxMin - q.clip * 10000.0f;
  }
  float tu0 = 0, tv0 = 0;
  // Only the tile's size is needed here; the corner of tile 0 is discarded.
  TileCoordinates(0, t.Tiles_x, t.Tiles_y, tu0, tv0, q.du, q.dv);
  q.columns = std::max(1, t.Tiles_x);
  const CParticleKey* keys = t.GetKeys();
  std::copy(keys, keys + CParticleSystemTemplate::kKeyCount, q.keys);
  q.now = static_cast<double>(currentTime.Ticks());
  q.freq = Frequency();
  // An owner's scale of 1 leaves the age as it is.
  q.scaledLife = lifeTimeScale != 1.0f;
  q.lifeScale = lifeTimeScale;
  q.lifeTime = t.Life_time;
  q.scaleX = ownerScale.x;
  q.aspect = t.Aspect;
  q.alpha = alpha;
  q.dumping = t.Start_velocity_dumping;
  q.dumpingScale = t.Start_velocity_dumping_scale;
  q.rotationSpeed = t.Particle_rotation_speed;
  q.randomRotation = t.Random_particle_rotation_speed != 0;
  q.faceCamera = t.Face_camera;

  if (GetVertexFormat() == kLitQuadFormat) {
    CTypedBatch<CLitQuadVertex> batch(sink);
    // Storing the result frees the particles that expired this frame.
    tail = WriteQuadRingFor(q, particles.get(), capacity, tail, head, batch);
    batch.Flush();
    return batch.Written();
  }
  CTypedBatch<CQuadVertex> batch(sink);
  tail = WriteQuadRingFor(q, particles.get(), capacity, tail, head, batch);
  batch.Flush();
  return batch.Written();
}

int CParticleSystem::WriteLines(CParticleVertexSink& sink, float alpha) {
  const CParticleSystemTemplate& t = *tmpl;
  const CParticleKey* keys = t.GetKeys();
  const double freq = Frequency();
  CTypedBatch<CLineVertex> batch(sink);
  // The ring steps without a division a particle; an owner's scale of 1 leaves the age as it is.
  const double now = static_cast<double>(currentTime.Ticks());
  const bool scaledLife = lifeTimeScale != 1.0f;
  for (int32_t i = tail; i != head; i = i + 1 == capacity ? 0 : i + 1) {
    CParticle& p = particles[static_cast<size_t>(i)];
    const double born = std::trunc(static_cast<double>(p.birthTime) * freq);
    const float age = static_cast<float>((now - born) / freq);
    const float scaled = scaledLife ? age / lifeTimeScale : age;
    // Unlike the quads, a line also leaves out a particle of age exactly 0.
    if (!(scaled > 0.0f)) continue;
    if (scaled >= t.Life_time) {
      // Moving tail here is harmless to the loop, which has its own index and ends at head.
      tail = tail + 1 == capacity ? 0 : tail + 1;
      continue;
    }
    while (p.keyIndex < CParticleSystemTemplate::kKeyCount - 1 && keys[p.keyIndex].time <= scaled)
      ++p.keyIndex;
    const CParticleKey& k1 = keys[p.keyIndex];
    const CParticleKey& k0 = keys[p.keyIndex > 0 ? p.keyIndex - 1 : 0];
    const float span = k1.time - k0.time;
    const float f = span > 0.0f && span < kMaxFloat ? (scaled - k0.time) / span : 0.0f;
    const float size = (1.0f - f) * k0.size + f * k1.size;
    const uint8_t r = PackChannel((1.0f - f) * k0.red + f * k1.red);
    const uint8_t g = PackChannel((1.0f - f) * k0.green + f * k1.green);
    const uint8_t b = PackChannel((1.0f - f) * k0.blue + f * k1.blue);
    const uint8_t tailColour[4] = {r, g, b, 0};
    const uint8_t headColour[4] = {r, g, b, PackChannel(alpha * ((1.0f - f) * k0.alpha + f * k1.alpha))};
    const CVector3 position = p.position + p.velocity * age + p.acceleration * (age * age * 0.5f);
    const CVector3 vel = p.acceleration * age + p.velocity;
    CLineVertex* line = batch.Take(2);
    // The line trails behind the particle by the distance covered in size seconds: a velocity of
    // (0, 0, -10) and a size of 0.1 put its far end 1 unit above. That end has alpha 0, so the
    // streak fades out.
    PutVector(line[0].position, position - vel * size);
    std::memcpy(line[0].colour, tailColour, 4);
    PutVector(line[1].position, position);
    std::memcpy(line[1].colour, headColour, 4);
  }
  batch.Flush();
  return batch.Written();
}

void CParticleSystem::EncodeRecord(uint8_t (&out)[kRecordSize]) const {
  // Clears the skipped padding too, so the saved bytes do not depend on what was in memory.
  std::memset(out, 0, kRecordSize);
  CRecordWriter w(out);
  w.Int32(0);
  // The order and widths of the fields must match DecodeRecord exactly; they come to 240 bytes.
  // The two zero words around the capacity are skipped on reading.
  w.Int32(capacity);
  w.Int32(0);
  w.Int64(lastEmitTime.Ticks());
  w.Int64(currentTime.Ticks());
  w.Byte(spawning);
  w.Skip(3);
  w.Int32(tail);
  w.Int32(head);
  // Writes four floats from the address of x, so the vector's members must lie one after another.
  w.Floats(&boundsMin.x, 4);
  w.Floats(&boundsMax.x, 4);
  w.Floats(&ownerScale.x, 4);
  w.Floats(&prevEmitterMatrix.m[0][0], 16);
  w.Floats(&systemMatrix.m[0][0], 16);
  w.Floats(&rotationAngles.x, 4);
  w.Float(spawnMultiplier);
  w.Float(lifeTimeScale);
}

// The template must be bound already, because the ring's size comes from it and not from the
// record.
void CParticleSystem::DecodeRecord(const uint8_t (&in)[kRecordSize]) {
  CRecordReader r(in);
  r.Skip(4);
  const int32_t storedCapacity = r.Int32();
  r.Skip(4);
  const CGameTime emitTime(r.Int64());
  const CGameTime nowTime(r.Int64());
  const uint8_t storedSpawning = r.Byte();
  r.Skip(3);
  r.Int32();  // tail and head: the records are not saved, the ring starts empty
  r.Int32();
  // Everything is read into locals first, so a bad record is refused before any of its values
  // reach the system.
  Vector low, high, scale, angles;
  Matrix previous, system;
  float multiplier = 1.0f, lifeScale = 1.0f;
  r.Floats(&low.x, 4);
  r.Floats(&high.x, 4);
  r.Floats(&scale.x, 4);
  r.Floats(&previous.m[0][0], 16);
  r.Floats(&system.m[0][0], 16);
  r.Floats(&angles.x, 4);
  multiplier = r.Float();
  lifeScale = r.Float();
  // The life scale has to be positive because ages are divided by it.
  if (!r.AllFinite() || !(lifeScale > 0.0f)) {
    if (gConsole)
      gConsole->print(1, "Particle system: saved record holds bad numbers; the system is left unbound");
    tmpl = nullptr;
    // With no template the wanted size is 0, so this releases the ring.
    AllocateParticles(false);
    return;
  }
  lastEmitTime = emitTime;
  currentTime = nowTime;
  spawning = storedSpawning ? 1 : 0;
  boundsMin = low;
  boundsMax = high;
  ownerScale = scale;
  prevEmitterMatrix = previous;
  systemMatrix = system;
  rotationAngles = angles;
  spawnMultiplier = std::clamp(multiplier, 0.0f, 1.0f);
  lifeTimeScale = lifeScale;
  camera = nullptr;
  tail = head = 0;  // the saved particles follow in their own item
  AllocateParticles(tmpl && tmpl->IsHardware());
  if (storedCapacity != capacity && gConsole) {
    gConsole->print(
        2, "Particle system: saved ring of %d particles, the template's holds %d; the template's is used",
        storedCapacity, capacity);
  }
}

void CParticleSystem::Serialize(bool loading, ChunkSaver& saver) {
  CBaseTemplate* base = const_cast<CParticleSystemTemplate*>(tmpl);
  saver.SaveTemplateRef("tplN", base);
  uint8_t record[kRecordSize] = {};
  if (!loading) {
    EncodeRecord(record);
    saver.SaveItem("ps_1", record, kRecordSize);
    SerializeParticles(false, saver);
    return;
  }
  // The stored reference may name another kind of template; the cast then gives null and the
  // system stays without one.
  tmpl = dynamic_cast<CParticleSystemTemplate*>(base);
  if (base && !tmpl && gConsole) {
    gConsole->print(
        1, "Particle system: saved template %s is not a particle system template; the system is left unbound",
        base->Name);
  }
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = "ps_1";
  op.data = record;
  op.size = kRecordSize;
  if (!saver.Serialize(op)) {
    // Without a record the system still gets the ring its template asks for.
    AllocateParticles(tmpl && tmpl->IsHardware());
    return;
  }
  if (saver.GetFoundSize() != kRecordSize) {
    if (gConsole) {
      gConsole->print(
          1, "Particle system: chunk \"ps_1\" of %d bytes refused (%d expected); the system is left unbound",
          saver.GetFoundSize(), kRecordSize);
    }
    tmpl = nullptr;
    AllocateParticles(false);
    return;
  }
  DecodeRecord(record);
  // Has to follow DecodeRecord, which empties the ring and gives it the size tested here. If the
  // record was refused, the ring is gone and this returns at once.
  SerializeParticles(true, saver);
}

void CParticleSystem::SerializeParticles(bool loading, ChunkSaver& saver) {
  // "ps_P": the count of live particles, then each record oldest first: its birth time, position,
  // velocity and acceleration (floats) and its four bytes.
  constexpr int32_t kParticleBytes = 44;
  if (!loading) {
    const int32_t count = GetParticleCount();
    std::vector<uint8_t> bytes(4 + static_cast<size_t>(count) * kParticleBytes);
    CRecordWriter w(bytes.data());
    w.Int32(count);
    // Starts at tail and wraps, so the particles are saved oldest first. With no particles the
    // body and the remainder never run, which matters when the capacity is 0.
    for (int32_t i = 0, at = tail; i < count; ++i, at = (at + 1) % capacity) {
      const CParticle& p = particles[static_cast<size_t>(at)];
      w.Float(p.birthTime);
      w.Floats(&p.position.x, 3);
      w.Floats(&p.velocity.x, 3);
      w.Floats(&p.acceleration.x, 3);
      for (uint8_t b : {p.keyIndex, p.tile, p.spinRandom, p.tumbleRandom}) w.Byte(b);
    }
    saver.SaveItem("ps_P", bytes.data(), static_cast<int32_t>(bytes.size()));
    return;
  }
  // The particles come back only whole and only into a ring that holds them (the ring keeps one record
  // free); a savegame without them leaves the ring empty.
  if (capacity <= 1 || !particles) return;
  const int32_t largest = capacity - 1;
  // Room for the largest count the ring can take.
  std::vector<uint8_t> bytes(4 + static_cast<size_t>(largest) * kParticleBytes);
  ChunkOp op;
  op.op = ChunkOp::OP_ITEM;
  op.tag = "ps_P";
  op.data = bytes.data();
  op.size = static_cast<int32_t>(bytes.size());
  if (!saver.Serialize(op)) return;
  const int32_t found = saver.GetFoundSize();
  CRecordReader r(bytes.data());
  // Fewer than 4 bytes cannot hold the count, so it becomes -1 and is refused below.
  const int32_t count = found >= 4 ? r.Int32() : -1;
  // The count's range is tested before it is multiplied, so a damaged count cannot overflow the
  // product. The size must then match exactly: 3 particles need 4 + 132 = 136 bytes.
  if (count < 0 || count > largest || found != 4 + count * kParticleBytes) {
    if (gConsole)
      gConsole->print(1, "Particle system: saved particles (%d bytes) do not fit its ring of %d; none kept",
                      found, capacity);
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    CParticle& p = particles[static_cast<size_t>(i)];
    p.birthTime = r.Float();
    r.Floats(&p.position.x, 3);
    r.Floats(&p.velocity.x, 3);
    r.Floats(&p.acceleration.x, 3);
    // The cached key is found again from the first key when it names none.
    p.keyIndex = r.Byte();
    if (p.keyIndex >= CParticleSystemTemplate::kKeyCount) p.keyIndex = 0;
    p.tile = r.Byte();
    p.spinRandom = r.Byte();
    p.tumbleRandom = r.Byte();
  }
  if (!r.AllFinite()) {
    if (gConsole) gConsole->print(1, "Particle system: saved particles hold bad numbers; none kept");
    // The records filled above stay unseen, because tail and head are still equal.
    return;
  }
  // Set only after all checks have passed. The count is at most capacity - 1, so head is a valid
  // index and a free record remains.
  tail = 0;
  head = count;
}
