// Function curves: SI_FCurve and SI_TransformAnimation reading, key times, the merge of per-component
// curves, and the animation set made from a scene (keyed sources and shape sources).
#include <algorithm>
#include <cfloat>
#include <cstring>
#include <functional>

#include "core/log/Console.h"
#include "math/TransformDecomposition.h"
#include "mesh/animation/AnimationManager.h"
#include "mesh/animation/ByteReader.h"
#include "mesh/xsi/XSIScene.h"
#include "mesh/xsi/XSITokens.h"

// The index in the table is the type value, so the order is fixed: each group of four holds the
// combined curve, then X, Y and Z. "TRANSLATION-Y" gives 6, which is 4 for the group plus 2 for
// the component. MergeComponents depends on this layout. The comparison is exact, including case.
int32_t CXSIFCurve::TypeOf(const std::string& parameter) {
  static const char* const kTexts[] = {"ROTATION-XYZ",    "ROTATION-X",    "ROTATION-Y",    "ROTATION-Z",
                                       "TRANSLATION-XYZ", "TRANSLATION-X", "TRANSLATION-Y", "TRANSLATION-Z",
                                       "SCALING-XYZ",     "SCALING-X",     "SCALING-Y",     "SCALING-Z",
                                       "SHPANIM-1"};
  for (int32_t i = 0; i < 13; ++i)
    if (parameter == kTexts[i]) return i;
  return OTHER;
}

// False has two meanings: the stream failed, or the interpolation is unknown and the curve was
// passed over. Callers tell them apart with in.Failed().
bool CXSIFCurve::Read(CXSIStream& in) {
  const char* what = "SI_FCurve";
  keys.clear();
  if (!XSISeekToken(in.file, "{", false)) return in.Fail(what, "the file ends before \"{\"");
  std::string parameter, interpolationText;
  if (!in.Quoted(objectName, what, "the object name") || !in.Quoted(parameter, what, "the parameter") ||
      !in.Quoted(interpolationText, what, "the interpolation"))
    return false;
  type = TypeOf(parameter);
  // Cubic curves are stored as Hermite ones, since their tangents are turned into slopes below;
  // the flag is still needed to know how many numbers each key has.
  const bool cubic = interpolationText == "CUBIC";
  if (interpolationText == "HERMITE" || cubic) {
    interpolation = HERMITE;
  } else if (interpolationText == "LINEAR") {
    interpolation = LINEAR;
  } else {
    // An unknown interpolation: the curve stays without keys and the rest of its template is passed
    // over, so the model reading stays in step.
    int depth = 1;
    std::string token;
    // The opening brace was already consumed, so the depth starts at 1. The tokens "{", "}", "}"
    // take it to 2, 1 and 0, and the loop ends just after the curve's own closing brace.
    while (depth >= 1) {
      if (!XSIReadToken(in.file, token)) {
        if (std::feof(in.file) || std::ferror(in.file))
          return in.Fail(what, "the file ends before the closing brace");
        continue;
      }
      if (token == "}") --depth;
      if (token == "{") ++depth;
    }
    return false;
  }
  int components = 0, perKey = 0, count = 0;
  if (!in.Int(components, what, "the component count") || !in.Int(perKey, what, "the values per key") ||
      !in.Int(count, what, "the key count"))
    return false;
  if (components < 0 || components > 3) return in.Fail(what, "%d components (at most 3)", components);
  // One time per key, plus for each component a value alone (linear), a value and two slopes
  // (Hermite) or a value and two pairs (cubic). Three components thus need 4, 10 or 16 numbers.
  // The key count is checked against this before memory is taken for the keys.
  const int numbers = 1 + components * (interpolation == LINEAR ? 1 : cubic ? 5 : 3);
  if (!in.CountFits(count, numbers, what, "key")) return false;
  keys.assign(static_cast<size_t>(count), CXSIKey());
  for (CXSIKey& key : keys) {
    if (!in.Float(key.time, what, "a key time")) return false;
    for (int j = 0; j < components; ++j) {
      if (!in.Float(key.value[j], what, "a key value")) return false;
      if (interpolation == LINEAR) continue;
      if (!cubic) {
        if (!in.Float(key.inTangent[j], what, "a tangent") || !in.Float(key.outTangent[j], what, "a tangent"))
          return false;
      } else {
        float f[4];
        if (!in.Floats(f, 4, what, "a cubic tangent")) return false;
        // Each pair is a time step and a value step, and their quotient is the slope: 0.5 and 2
        // give 4. A zero time step gives slope 0 instead of a division by zero.
        key.inTangent[j] = f[0] != 0.0f ? f[1] / f[0] : 0.0f;
        key.outTangent[j] = f[2] != 0.0f ? f[3] / f[2] : 0.0f;
      }
    }
  }
  if (!keys.empty()) {
    // Copied first, because the loop also changes keys[0]. Times 10, 15 and 30 become 0, 5 and 20,
    // so every curve starts at 0 and its last time is its length.
    const float first = keys[0].time;
    for (CXSIKey& key : keys) key.time -= first;
  }
  return in.Expect("}", what);
}

void CXSIFCurve::ScaleTimes(float factor) {
  for (CXSIKey& key : keys) key.time *= factor;
}

// Curves are read into a local list, so a failure among them leaves the present curves untouched.
// The name is already replaced by then.
bool CXSIFCurveSet::ReadTransformAnimation(CXSIStream& in) {
  const char* what = "SI_TransformAnimation";
  int count = 0;
  if (!in.Token(name, what, "the name") || !in.Expect("{", what) || !in.Int(count, what, "the curve count") ||
      !in.CountFits(count, 6, what, "curve"))
    return false;
  std::vector<CXSIFCurve> read(static_cast<size_t>(count));
  for (CXSIFCurve& curve : read) {
    if (!in.Expect("SI_FCurve", what)) return false;
    // The result is left aside on purpose: a curve with an unknown interpolation also returns
    // false, yet the stream stands correctly behind it. Such a curve has no keys and is dropped
    // below.
    curve.Read(in);
    if (in.Failed()) return false;
  }
  curves.clear();
  for (CXSIFCurve& curve : read)
    if (!curve.keys.empty()) curves.push_back(std::move(curve));
  return in.Expect("}", what);
}

bool CXSIFCurveSet::ReadFCurve(CXSIStream& in, bool keep) {
  CXSIFCurve curve;
  // Read even when it is not kept, so the stream moves past it. Curves beyond kLooseCurveRoom are
  // dropped without an error.
  curve.Read(in);
  if (in.Failed()) return false;
  if (keep && static_cast<int>(curves.size()) < kLooseCurveRoom) curves.push_back(std::move(curve));
  return true;
}

void CXSIFCurveSet::ScaleKeyTimes(float factor) {
  for (CXSIFCurve& curve : curves) curve.ScaleTimes(factor);
}

// Joins up to three single-component curves into one in two passes: first the sorted union of
// their key times, then a value per component at each of those times. Sources must have ascending
// times, and only their value[0] is used. With no source at all it returns false and leaves out
// unchanged.
bool CXSIFCurveSet::MergeCurve(const CXSIFCurve* x, const CXSIFCurve* y, const CXSIFCurve* z, int32_t type,
                               const float defaults[3], CXSIFCurve& out) {
  const CXSIFCurve* sources[3] = {x, y, z};
  if (!x && !y && !z) return false;
  size_t room = 0;
  // The sum is the upper limit for the union, reached when no two sources share a time.
  for (const CXSIFCurve* s : sources) room += s ? s->keys.size() : 0;
  out = CXSIFCurve();
  out.type = type;
  out.interpolation = (x ? x : y ? y : z)->interpolation;
  out.keys.reserve(room);
  size_t cursor[3] = {0, 0, 0};
  for (;;) {
    float t = FLT_MAX;
    bool left = false;
    for (int s = 0; s < 3; ++s) {
      if (sources[s] && cursor[s] < sources[s]->keys.size()) {
        left = true;
        t = std::min(t, sources[s]->keys[cursor[s]].time);
      }
    }
    if (!left) break;
    // Normally each pass moves at least one cursor, so the room suffices. A time that is not a
    // number equals nothing and would move none; this test then ends the loop.
    if (out.keys.size() >= room) {
      if (gConsole)
        gConsole->print(
            1, "Bad things happened when reading the animation file. Contact the nearest programmer.");
      break;
    }
    for (int s = 0; s < 3; ++s) {
      // Exact comparison works because t was copied from one of these keys. Sources sharing a time
      // advance together and yield one key, while a time repeated within one source yields a key
      // for each repeat.
      if (sources[s] && cursor[s] < sources[s]->keys.size() && sources[s]->keys[cursor[s]].time == t)
        ++cursor[s];
    }
    CXSIKey key;
    key.time = t;
    out.keys.push_back(key);
  }
  for (int c = 0; c < 3; ++c) {
    const CXSIFCurve* s = sources[c];
    size_t i = 0;
    for (CXSIKey& key : out.keys) {
      if (!s) {
        key.value[c] = defaults[c];
        continue;
      }
      const size_t n = s->keys.size();
      // Possible for a loose curve, which ReadFCurve keeps even without keys.
      if (n == 0) {
        key.value[c] = defaults[c];
        continue;
      }
      // Behind its last key a component holds its last value: a source ending at 10 gives that
      // value at time 20 too.
      if (n == 1 || i + 1 >= n) {
        key.value[c] = s->keys[std::min(i, n - 1)].value[0];
        continue;
      }
      const CXSIKey& a = s->keys[i];
      const CXSIKey& b = s->keys[i + 1];
      const float span = b.time - a.time;
      // Linear whatever the sources' interpolation: values 0 at time 0 and 4 at time 10 give 2 at
      // time 5. A zero span is a jump, two keys at one time, and takes the later key's value.
      key.value[c] =
          span != 0.0f ? a.value[0] + (b.value[0] - a.value[0]) * (key.time - a.time) / span : b.value[0];
      // One step is enough, because every time of the source is among the merged times and none
      // can be skipped.
      if (key.time == b.time) ++i;
    }
  }
  return true;
}

// Replaces the list by at most one combined curve each for rotation, translation and scaling.
// Components without a curve take their constant value from the matrix, and a group without any
// component curve yields nothing. Curves of other types are not carried over.
void CXSIFCurveSet::MergeComponents(const Matrix& defaults) {
  if (curves.empty()) return;
  // These pointers lead into curves, which therefore must not change before the final assignment.
  // Of two curves with the same type the later one counts.
  const CXSIFCurve* found[12] = {};
  for (const CXSIFCurve& curve : curves)
    if (curve.type >= 0 && curve.type < 12) found[curve.type] = &curve;
  Vector scale, rotation;
  XSIDecomposeSRT(defaults, scale, rotation);
  const float rotationDefaults[3] = {rotation.x, rotation.y, rotation.z};
  const float translationDefaults[3] = {defaults.m[3][0], defaults.m[3][1], defaults.m[3][2]};
  const float scaleDefaults[3] = {scale.x, scale.y, scale.z};
  const float* defaultsOf[3] = {rotationDefaults, translationDefaults, scaleDefaults};
  std::vector<CXSIFCurve> merged;
  for (int group = 0; group < 3; ++group) {
    // Group 1 has base 4, so its X, Y and Z curves are found at 5, 6 and 7, and the result gets
    // type 4.
    const int base = group * 4;
    CXSIFCurve curve;
    if (MergeCurve(found[base + 1], found[base + 2], found[base + 3], base, defaultsOf[group], curve))
      merged.push_back(std::move(curve));
  }
  curves = std::move(merged);
}

// ---- animation sets

void CKeyedAnimSource::FromXsiNode(const CXSIModel& model) {
  CPoseTransform base;
  base.scale = CVector3(model.scaling.x, model.scaling.y, model.scaling.z);
  EulerToQuaternion(model.rotation.x, model.rotation.y, model.rotation.z, base.rotation);
  base.translation = CVector3(model.translation.x, model.translation.y, model.translation.z);
  SetBasePose(base);
  // Only combined curves become tracks, so MergeComponents has to run first; single-component
  // curves are passed over here.
  for (const CXSIFCurve& curve : model.curves.curves) {
    int first = -1;
    if (curve.type == CXSIFCurve::ROTATION_XYZ) first = ROTX;
    if (curve.type == CXSIFCurve::TRANSLATION_XYZ) first = TRANSX;
    if (curve.type == CXSIFCurve::SCALING_XYZ) first = SCALEX;
    if (first < 0) continue;
    for (int j = 0; j < 3; ++j) {
      std::vector<CAnimKey> keys;
      keys.reserve(curve.keys.size());
      for (const CXSIKey& key : curve.keys) keys.push_back(CAnimKey{key.value[j], key.time});
      // Relies on the Y and Z tracks following the X track directly in the numbering.
      SetTrack(first + j, std::move(keys), 0, 0);
    }
  }
  BuildRotationKeys(nullptr, true);
}

CShapeAnimSource::CShapeAnimSource(const char* sourceName, int32_t ownerId)
    : CAnimSource(sourceName, ownerId) {
  kind_ = kKindShape;
}

// Takes only the sizes, the length and the base pose; the shapes themselves stay in the model.
// Without a mesh nothing changes. The vertex count comes from the first key shape and stands for
// all of them.
void CShapeAnimSource::Init(const CXSIModel& model) {
  const CXSIMesh* mesh = model.mesh.get();
  if (!mesh) return;
  const CXSIShapeAnimation& animation = mesh->shapeAnimation;
  if (!animation.curve.keys.empty()) length_ = animation.curve.keys.back().time;
  keyShapeCount_ = static_cast<int32_t>(animation.keyShapes.size());
  MatrixToQuaternion(basePose_, model.localBasePose);
  if (!animation.keyShapes.empty())
    vertexCount_ = static_cast<int32_t>(animation.keyShapes[0]->positions.size());
  vertexOffset_ = model.vertexOffset;
}

// The node itself does not move, so the time is ignored.
void CShapeAnimSource::Evaluate(CPoseTransform& out, float) const {
  out = basePose_;
}

// Returns the number of bytes used, or 0 when the record is refused. A full record has 60 bytes:
// kind 4, pose 40, length 4 and three counts 12. The order must match WriteBinary.
size_t CShapeAnimSource::ReadBinary(const uint8_t* data, size_t size) {
  CAnimByteReader in(data, size);
  int32_t kind = 0;
  float pose[10];
  float length = 0.0f;
  int32_t counts[3] = {0, 0, 0};
  in.Int32(kind);
  for (float& f : pose) in.Float(f);
  in.Float(length);
  for (int32_t& count : counts) in.Int32(count);
  // One test covers all reads above, since the reader stays failed after a short one. Members are
  // set only after it, so a refused record leaves the source as it was.
  if (in.Failed() || kind != kKindShape || counts[0] < 0 || counts[1] < 0 || counts[2] < 0) return 0;
  // Scale is at 0 to 2, the rotation quaternion at 3 to 6 and translation at 7 to 9.
  basePose_.scale = CVector3(pose[0], pose[1], pose[2]);
  std::memcpy(basePose_.rotation, pose + 3, sizeof(float) * 4);
  basePose_.translation = CVector3(pose[7], pose[8], pose[9]);
  length_ = length;
  keyShapeCount_ = counts[0];
  vertexCount_ = counts[1];
  vertexOffset_ = counts[2];
  return in.Position();
}

void CShapeAnimSource::WriteBinary(std::vector<uint8_t>& out) const {
  PutInt32(out, kKindShape);
  const float pose[10] = {basePose_.scale.x,      basePose_.scale.y,       basePose_.scale.z,
                          basePose_.rotation[0],  basePose_.rotation[1],   basePose_.rotation[2],
                          basePose_.rotation[3],  basePose_.translation.x, basePose_.translation.y,
                          basePose_.translation.z};
  for (float f : pose) PutFloat(out, f);
  PutFloat(out, length_);
  PutInt32(out, keyShapeCount_);
  PutInt32(out, vertexCount_);
  PutInt32(out, vertexOffset_);
}

std::unique_ptr<CAnimationSet> CXSIScene::CreateAnimationSet() const {
  auto set = std::make_unique<CAnimationSet>();
  set->state = CAnimationSet::STATE_BINARY;
  // End 100 at a rate of 25 gives 4; a zero rate leaves the end as it stands.
  set->duration = frames && frameRate != 0.0f ? end / frameRate : end;
  int32_t slot = 0;
  // A std::function, because the lambda has to call itself. Parents come before their children,
  // and a number is used up only when a source is made: a mesh without key shapes gets none, but
  // its children are still visited.
  std::function<void(const CXSIModel&)> walk = [&](const CXSIModel& model) {
    if (!model.mesh) {
      auto* source = new CKeyedAnimSource(model.name.c_str(), slot++);
      source->FromXsiNode(model);
      set->AddChannel(source);
    } else if (!model.mesh->shapeAnimation.keyShapes.empty()) {
      auto* source = new CShapeAnimSource(model.name.c_str(), slot++);
      source->Init(model);
      set->AddChannel(source);
    }
    for (const CXSIModel* child = model.firstChild.get(); child; child = child->nextSibling.get())
      walk(*child);
  };
  walk(root);
  set->name = name.substr(0, std::min<size_t>(name.size(), CAnimationSet::kMaxName));
  return set;
}
