// CXSIScene: the file structure (header, SI_Scene, material library, models, envelope list and image
// library), the skinned test and the results handed to the mesh data.
#include "mesh/xsi/XSIScene.h"

#include <cmath>
#include <cstring>
#include <functional>

#include "core/log/Console.h"
#include "mesh/xsi/XSITokens.h"

CXSIScene::CXSIScene() = default;
CXSIScene::~CXSIScene() = default;

bool CXSIScene::Load(const char* path) {
  std::FILE* file = std::fopen(path ? path : "", "r");
  if (!file) return false;
  if (gConsole) gConsole->print("Loading XSI: %s", path);
  // Both parsers report through their result, so the stream is closed in one place on success and
  // on failure.
  const bool ok = GetXSIAnimationOnlyMode() ? ParseAnimation(file, path) : Parse(file, path);
  std::fclose(file);
  return ok;
}

// Every exit of both parsers goes through here, so a false result comes with a message. The
// stream's own fault is preferred because it names the place; the general text covers a failure
// that recorded none. A recorded fault also turns an ok of true into false.
bool CXSIScene::Finish(CXSIStream& in, bool ok) {
  if (in.Failed() || !ok) {
    error_ = in.Failed() ? in.GetError() : in.name + ": damaged dotXSI file";
    if (gConsole) gConsole->print(1, "Damaged dotXSI file %s", error_.c_str());
    return false;
  }
  return true;
}

bool CXSIScene::ParseHeader(CXSIStream& in) {
  XSIReadTokenIs(in.file, "xsi");
  int version = 0;
  // The version has to be set before any model is read, since it decides how base poses and loose
  // curves are treated. If no number can be read, the value from the previous file stays in force.
  if (XSIReadInt(in.file, version)) SetXSIVersion(version);
  if (!XSISeekToken(in.file, "SI_Scene", false)) return in.Fail("SI_Scene", "no SI_Scene template");
  std::string unit;
  if (!in.Token(name, "SI_Scene", "the scene name") || !in.Expect("{", "SI_Scene") ||
      !in.Quoted(unit, "SI_Scene", "the time unit"))
    return false;
  // Any unit other than exactly "FRAMES" leaves the key times as they are read.
  frames = unit == "FRAMES";
  return in.Float(start, "SI_Scene", "the start") && in.Float(end, "SI_Scene", "the end") &&
         in.Float(frameRate, "SI_Scene", "the frame rate") && in.Expect("}", "SI_Scene");
}

// Skips templates up to the first SI_Model, then reads an unbroken run of models. The token that
// ended the run is handed back for the caller to examine, and an empty one means the file is
// finished; a file without models is not a fault.
bool CXSIScene::ParseModels(CXSIStream& in, std::string& token) {
  root.name = "Null-model";
  skinned = false;
  token.clear();
  while (XSIReadToken(in.file, token) && token != "SI_Model") {
    if (!in.SkipTemplate(token.c_str())) return false;
    token.clear();
  }
  while (token == "SI_Model") {
    if (!root.ReadTopLevel(*this, in)) return false;
    token.clear();
    if (!XSIReadToken(in.file, token)) token.clear();
  }
  return !in.Failed();
}

// The order of the steps matters: materials before meshes, because Build groups triangles by
// texture; built meshes before envelopes, because weights refer to built vertices; and the skinned
// test last, because it looks at which meshes were enveloped.
bool CXSIScene::Parse(std::FILE* stream, const char* fileName) {
  CXSIStream in(stream, fileName);
  if (!ParseHeader(in)) return Finish(in, false);
  std::string token;
  // The library is required in a full parse: if the file ends first, Token records a fault, which
  // the test after the loop picks up.
  while (in.Token(token, "SI_Scene", "\"SI_MaterialLibrary\"") && token != "SI_MaterialLibrary") {
    if (!in.SkipTemplate(token.c_str())) break;
  }
  if (in.Failed() || !ReadMaterialLibrary(in)) return Finish(in, false);
  if (!ParseModels(in, token)) return Finish(in, false);
  ConvertFramesToSeconds();
  // Assigns vertexOffset and positionMap, both of which ReadEnvelope needs to turn file positions
  // into scene-wide vertex numbers.
  if (!root.PrepareMeshes(*this, in)) return Finish(in, false);
  // Every other template is scanned token by token, so an envelope list nested anywhere is found.
  while (!token.empty()) {
    if (token == "SI_EnvelopeList") {
      if (!ReadEnvelopeList(in)) return Finish(in, false);
    } else if (token == "XSI_ImageLibrary") {
      if (!ReadImageLibrary(in)) return Finish(in, false);
    }
    if (!XSIReadToken(in.file, token)) token.clear();
  }
  ApplySkinnedTest();
  return Finish(in, true);
}

// The material library needs no handling here, as ParseModels skips it on the way to the first
// model. PrepareMeshes is not called, so no vertices are built and the offsets stay 0.
bool CXSIScene::ParseAnimation(std::FILE* stream, const char* fileName) {
  CXSIStream in(stream, fileName);
  if (!ParseHeader(in)) return Finish(in, false);
  std::string token;
  if (!ParseModels(in, token)) return Finish(in, false);
  ConvertFramesToSeconds();
  return Finish(in, true);
}

bool CXSIScene::ReadMaterialLibrary(CXSIStream& in) {
  const char* what = "SI_MaterialLibrary";
  std::string token;
  if (!in.Token(token, what, "the library name")) return false;
  if (!XSISeekToken(in.file, "{", false)) return in.Fail(what, "the file ends before \"{\"");
  int count = 0;
  if (!in.Int(count, what, "the material count") || !in.CountFits(count, 8, what, "material")) return false;
  materials.assign(static_cast<size_t>(count), CXSIMaterial());
  for (CXSIMaterial& material : materials) {
    if (in.AtEnd()) return in.Fail(what, "the file ends before the last material");
    // The result selects which of the two material layouts Read expects.
    const bool xsiMaterial = XSISeekToken(in.file, "XSI_Material", true);
    if (!material.Read(in, xsiMaterial)) return false;
  }
  return in.Expect("}", what);
}

// An SI_Material is a fixed sequence of numbers with an optional texture at the end. An
// XSI_Material is a nested structure from which only the texture and the texture space of its
// image shaders are kept.
bool CXSIMaterial::Read(CXSIStream& in, bool xsiMaterial) {
  const char* what = xsiMaterial ? "XSI_Material" : "SI_Material";
  if (!in.Token(name, what, "the material name") || !in.Expect("{", what)) return false;
  if (!xsiMaterial) {
    float f[4];
    if (!in.Floats(f, 4, what, "the face colour")) return false;
    // Only the face colour carries a fourth component in the file; the other colours get w = 1.
    face = Vector(f[0], f[1], f[2], f[3]);
    if (!in.Float(power, what, "the power") || !in.Floats(f, 3, what, "the specular colour")) return false;
    specular = Vector(f[0], f[1], f[2], 1);
    if (!in.Floats(f, 3, what, "the emissive colour")) return false;
    emissive = Vector(f[0], f[1], f[2], 1);
    if (!in.Int(shadingModel, what, "the shading model") || !in.Floats(f, 3, what, "the ambient colour"))
      return false;
    ambient = Vector(f[0], f[1], f[2], 1);
    std::string token;
    if (!in.Token(token, what, "the material's end")) return false;
    if (token == "SI_Texture2D") {
      if (!XSISeekToken(in.file, "{", false)) return in.Fail("SI_Texture2D", "the file ends before \"{\"");
      XSIReadQuotedToken(in.file, texture);
      // The first brace closes the texture and the second closes the material around it.
      if (!XSISeekToken(in.file, "}", false) || !XSISeekToken(in.file, "}", false))
        return in.Fail("SI_Texture2D", "the file ends before the closing brace");
    } else if (token != "}") {
      return in.Fail(what, "\"}\" expected");
    }
    return true;
  }
  int connections = 0;
  if (!in.Int(connections, what, "the connection count") || !in.CountFits(connections, 2, what, "connection"))
    return false;
  std::string text;
  // Each connection is two strings, so 3 connections mean 6 reads; they are consumed only to reach
  // the shaders.
  for (int i = 0; i < 2 * connections; ++i) {
    if (!in.Quoted(text, what, "a connection")) return false;
  }
  // Starts at 1 because the material's opening brace has already been read; the loop ends when its
  // partner brings the depth to 0.
  int depth = 1;
  std::string token;
  while (depth >= 1) {
    if (!XSIReadToken(in.file, token)) {
      if (std::feof(in.file) || std::ferror(in.file))
        return in.Fail(what, "the file ends before the closing brace");
      continue;
    }
    if (token == "}") {
      --depth;
    } else if (token == "{") {
      ++depth;
    } else if (token == "XSI_Shader") {
      // The shader is consumed here up to and including its closing brace, so the material's own
      // depth is not touched.
      std::string shaderName, shaderClass;
      int numbers[3];
      if (!in.Token(shaderName, "XSI_Shader", "the shader name") || !in.Expect("{", "XSI_Shader") ||
          !in.Token(shaderClass, "XSI_Shader", "the shader class") ||
          !in.Int(numbers[0], "XSI_Shader", "a number") ||
          !in.Int(numbers[1], "XSI_Shader", "the parameter count") ||
          !in.Int(numbers[2], "XSI_Shader", "the connection count"))
        return false;
      // Summed in 64 bits, because two large int counts could overflow an int.
      const int64_t rows = int64_t{numbers[1]} + numbers[2];
      // Each count is tested for a negative value by itself: 5 and -3 would add up to a plausible
      // 2.
      if (numbers[1] < 0 || numbers[2] < 0 || !in.CountFits(rows, 1, "XSI_Shader", "parameter")) return false;
      const bool image = shaderName.find("Image") != std::string::npos;
      for (int64_t i = 0; i < rows; ++i) {
        if (!in.Token(token, "XSI_Shader", "a parameter")) return false;
        // Rows of other shaders still have to be read so that the stream stays in step.
        if (!image) continue;
        // Quoted fields written without blanks: "name","type","value"...
        auto field = [&token](const char* key, int first, std::string& out) {
          // Copies the text between quote number `first` and the next one, counting from 0 after
          // the key. For "tspace_id","STRING","uv0" with first = 2, quotes 0 and 1 enclose STRING
          // and quotes 2 and 3 enclose uv0, which is the result. If either quote is missing, out
          // keeps its value.
          const size_t at = token.find(key);
          if (at == std::string::npos) return;
          size_t pos = at + std::strlen(key);
          size_t quotes[2] = {std::string::npos, std::string::npos};
          int seen = 0;
          for (size_t k = pos; k < token.size() && seen <= first + 1; ++k) {
            if (token[k] != '"') continue;
            if (seen == first) quotes[0] = k;
            if (seen == first + 1) quotes[1] = k;
            ++seen;
          }
          if (quotes[0] != std::string::npos && quotes[1] != std::string::npos)
            out = token.substr(quotes[0] + 1, quotes[1] - quotes[0] - 1);
        };
        const size_t tex = token.find("\"tex\"");
        // The key with its quotes takes 5 characters, and a comma with an empty pair of quotes
        // brings that to 8. A row ending in an empty name is therefore passed over, while a
        // one-letter name gives 9 and is taken.
        if (tex != std::string::npos && token.size() - tex > 8) field("\"tex\"", 0, texture);
        if (token.find("\"tspace_id\"") != std::string::npos) field("\"tspace_id\"", 2, textureSpaceId);
      }
      int shaderDepth = 1;
      // Skips whatever follows the parameter rows, counting nested braces until the shader's own
      // one closes.
      while (shaderDepth >= 1) {
        if (!XSIReadToken(in.file, token)) {
          if (std::feof(in.file) || std::ferror(in.file))
            return in.Fail("XSI_Shader", "the file ends before the closing brace");
          continue;
        }
        if (token == "}") --shaderDepth;
        if (token == "{") ++shaderDepth;
      }
    }
  }
  return true;
}

bool CXSIScene::ReadImageLibrary(CXSIStream& in) {
  const char* what = "XSI_ImageLibrary";
  if (!XSISeekToken(in.file, "{", false)) return in.Fail(what, "the file ends before \"{\"");
  int count = 0;
  if (!in.Int(count, what, "the image count") || !in.CountFits(count, 2, what, "image")) return false;
  std::string token;
  for (int i = 0; i < count; ++i) {
    if (!in.Token(token, what, "an image")) return false;
    if (token != "XSI_Image") continue;
    std::string imageName, fileName;
    if (!in.Token(imageName, "XSI_Image", "the image name")) return false;
    if (!XSISeekToken(in.file, "{", false)) return in.Fail("XSI_Image", "the file ends before \"{\"");
    if (!in.Quoted(fileName, "XSI_Image", "the file name")) return false;
    // Until now the texture field holds an image name; each material using this image gets the
    // file name instead. Materials with equal names change alike, so groups that shared a texture
    // still share one afterwards.
    for (CXSIMaterial& material : materials) {
      if (material.texture == imageName) material.texture = fileName;
    }
    int depth = 1;
    while (depth >= 1) {
      if (!XSIReadToken(in.file, token)) {
        if (std::feof(in.file) || std::ferror(in.file))
          return in.Fail("XSI_Image", "the file ends before the closing brace");
        continue;
      }
      if (token == "}") --depth;
      if (token == "{") ++depth;
    }
  }
  // The library's own closing brace stays in the stream; the token loop in Parse simply passes
  // over it.
  return true;
}

bool CXSIScene::ReadEnvelopeList(CXSIStream& in) {
  const char* what = "SI_EnvelopeList";
  if (!XSISeekToken(in.file, "{", false)) return in.Fail(what, "the file ends before \"{\"");
  int count = 0;
  if (!in.Int(count, what, "the envelope count") || !in.CountFits(count, 3, what, "envelope")) return false;
  for (int i = 0; i < count; ++i) {
    if (!in.Expect("SI_Envelope", what)) return false;
    if (!XSISeekToken(in.file, "{", false)) return in.Fail("SI_Envelope", "the file ends before \"{\"");
    std::string envelopedName, deformerName;
    if (!in.Quoted(envelopedName, "SI_Envelope", "the enveloped model") ||
        !in.Quoted(deformerName, "SI_Envelope", "the deformer"))
      return false;
    CXSIModel* enveloped = root.FindByName(envelopedName.c_str());
    CXSIModel* deformer = root.FindByName(deformerName.c_str());
    // An envelope naming an unknown model is not a fault. Its body is skipped up to the next
    // closing brace, and the list continues.
    if (enveloped && deformer) {
      if (!deformer->ReadEnvelope(in, *enveloped) || !in.Expect("}", "SI_Envelope")) return false;
    } else if (!XSISeekToken(in.file, "}", false)) {
      return in.Fail("SI_Envelope", "the file ends before the closing brace");
    }
  }
  return in.Expect("}", what);
}

// Called on the deformer: the weights are stored here, while their vertex numbers refer to the
// enveloped model's mesh. The closing brace is left to ReadEnvelopeList.
bool CXSIModel::ReadEnvelope(CXSIStream& in, CXSIModel& enveloped) {
  const char* what = "SI_Envelope";
  int count = 0;
  if (!in.Int(count, what, "the weight count") || !in.CountFits(count, 2, what, "weight")) return false;
  // Returns before the mesh is marked, so an empty envelope does not make it count as enveloped in
  // the skinned test.
  if (count == 0) return true;
  CXSIMesh* target = enveloped.mesh.get();
  // Caps the entries one envelope can add at the mesh's vertex count, so repeated indices in the
  // file cannot make the list grow without limit.
  const int32_t room = target ? target->GetVertexCount() : 0;
  int32_t added = 0;
  // The built vertices of each file position, so that a weight finds its vertices without a search.
  std::vector<std::vector<int32_t>> built(target ? target->baseShape.positions.size() : 0);
  if (target) {
    target->enveloped = true;
    for (int32_t v = 0; v < target->GetVertexCount(); ++v) {
      // One file position can have several built vertices where normals or UVs differ. If vertices
      // 7 and 12 both come from position 5, a weight for position 5 has to reach both.
      const int32_t p = target->positionMap[static_cast<size_t>(v)];
      if (p >= 0 && p < static_cast<int32_t>(built.size())) built[static_cast<size_t>(p)].push_back(v);
    }
  }
  for (int i = 0; i < count; ++i) {
    int index = 0;
    float percent = 0;
    if (!in.Int(index, what, "a vertex index") || !in.Float(percent, what, "a weight")) return false;
    // Without a mesh the pairs are still read to the end, so that the closing brace comes next in
    // the stream.
    if (!target) continue;
    // Must come before the lookup in built, which has exactly one entry per position.
    if (index < 0 || index >= static_cast<int>(target->baseShape.positions.size()))
      return in.Fail(what, "vertex index %d outside the %d positions", index,
                     static_cast<int>(target->baseShape.positions.size()));
    if (percent == 0.0f) continue;
    // The file gives percentages: 50 becomes 0.5.
    const float weight = percent * 0.01f;
    for (int32_t v : built[static_cast<size_t>(index)]) {
      if (added >= room) break;
      weights.push_back(CMeshWeight{enveloped.vertexOffset + v, weight});
      ++added;
    }
  }
  return true;
}

void CXSIScene::ConvertFramesToSeconds() {
  // A frame rate of 0 would mean dividing by zero, so the times then stay in frames. At 30 frames
  // per second a key at frame 45 moves to 1.5 seconds; start and end are not converted.
  if (!frames || frameRate == 0.0f) return;
  const float factor = 1.0f / frameRate;
  std::function<void(CXSIModel&)> walk = [&](CXSIModel& model) {
    model.curves.ScaleKeyTimes(factor);
    // The shape animation's curve belongs to the mesh, outside the model's curve set, and has to
    // be scaled separately.
    if (model.mesh) model.mesh->shapeAnimation.curve.ScaleTimes(factor);
    for (CXSIModel* child = model.firstChild.get(); child; child = child->nextSibling.get()) walk(*child);
  };
  walk(root);
}

// One model without a mesh anywhere below the root makes the whole scene skinned. If all of them
// have meshes, the scene stays unskinned and GetVertices places the vertices itself.
void CXSIScene::ApplySkinnedTest() {
  bool nullModel = false;
  std::function<void(const CXSIModel&)> find = [&](const CXSIModel& model) {
    if (!model.mesh) nullModel = true;
    for (const CXSIModel* child = model.firstChild.get(); child && !nullModel;
         child = child->nextSibling.get())
      find(*child);
  };
  // The search starts below the root, which has no mesh and would otherwise make every scene
  // skinned.
  for (const CXSIModel* top = root.firstChild.get(); top && !nullModel; top = top->nextSibling.get())
    find(*top);
  if (!nullModel) return;
  skinned = true;
  std::function<void(CXSIModel&)> give = [&](CXSIModel& model) {
    if (model.mesh && !model.mesh->enveloped) {
      // A mesh that no envelope touched follows its own node rigidly, with weight 1 on each of its
      // vertices. Weights it collected as a deformer of another mesh are discarded.
      model.weights.clear();
      for (int32_t v = 0; v < model.mesh->GetVertexCount(); ++v)
        model.weights.push_back(CMeshWeight{model.vertexOffset + v, 1.0f});
    }
    for (CXSIModel* child = model.firstChild.get(); child; child = child->nextSibling.get()) give(*child);
  };
  give(root);
}

const CXSIMaterial* CXSIScene::FindMaterial(const char* materialName) const {
  if (!materialName) return nullptr;
  for (const CXSIMaterial& material : materials) {
    // The result points into the materials vector and is valid only while that vector is
    // unchanged.
    if (XSINamesMatch(material.name.c_str(), materialName, true)) return &material;
  }
  return nullptr;
}

namespace {

// Depth first: a model, its children subtree, then its next sibling.
template <typename Model, typename F>
void Walk(Model& model, F&& visit) {
  // Visiting a parent before its children matches the numbering in PrepareMeshes, so the meshes
  // are met in order of rising offsets.
  visit(model);
  for (auto* child = model.firstChild.get(); child; child = child->nextSibling.get()) Walk(*child, visit);
}

}  // namespace

int32_t CXSIScene::CountModels() const {
  int32_t n = 0;
  // The root is counted too, since GetNodes writes a record for it.
  Walk(root, [&](const CXSIModel&) { ++n; });
  return n;
}

int32_t CXSIScene::GetVertices(std::vector<CMeshVertex>& out) const {
  int32_t n = 0;
  Walk(root, [&](const CXSIModel& m) { n += m.mesh ? m.mesh->GetVertexCount() : 0; });
  // The buffer gets its full size first, because each mesh is copied to its own vertexOffset
  // instead of being appended.
  out.assign(static_cast<size_t>(n), CMeshVertex());
  Walk(root, [&](const CXSIModel& m) {
    if (!m.mesh) return;
    std::copy(m.mesh->vertices.begin(), m.mesh->vertices.end(), out.begin() + m.vertexOffset);
  });
  // Skinned vertices stay as built; GetNodes supplies the weights and matrices that go with them.
  if (skinned) return n;
  std::function<void(const CXSIModel&, const Matrix&)> place = [&](const CXSIModel& model,
                                                                   const Matrix& received) {
    // The model's own pose is applied first, then everything accumulated from its ancestors.
    const Matrix M = XSIMultiply(model.localBasePose, received);
    // An enveloped mesh is left unplaced, but its pose is still passed on to its children.
    if (model.mesh && !model.mesh->enveloped) {
      for (int32_t i = 0; i < model.mesh->GetVertexCount(); ++i) {
        CMeshVertex& v = out[static_cast<size_t>(model.vertexOffset + i)];
        const float p[4] = {v.x, v.y, v.z, v.w};
        float r[4];
        for (int c = 0; c < 4; ++c)
          r[c] = p[0] * M.m[0][c] + p[1] * M.m[1][c] + p[2] * M.m[2][c] + p[3] * M.m[3][c];
        v.x = r[0], v.y = r[1], v.z = r[2], v.w = r[3];
        float n3[3];
        // Only the 3 x 3 part is applied, as a direction must not be translated; the division
        // below removes any scale the matrix brought in.
        for (int c = 0; c < 3; ++c) n3[c] = v.nx * M.m[0][c] + v.ny * M.m[1][c] + v.nz * M.m[2][c];
        const float length = std::sqrt(n3[0] * n3[0] + n3[1] * n3[1] + n3[2] * n3[2]);
        if (length > 0.0f) {
          v.nx = n3[0] / length, v.ny = n3[1] / length, v.nz = n3[2] / length;
        } else {
          // A normal of length 0 cannot be normalised, so a fixed unit vector takes its place.
          v.nx = 1, v.ny = 0, v.nz = 0;
        }
      }
    }
    for (const CXSIModel* child = model.firstChild.get(); child; child = child->nextSibling.get())
      place(*child, M);
  };
  place(root, Matrix::Identity());
  return n;
}

int32_t CXSIScene::GetTriangles(std::vector<int32_t>& indices, std::vector<uint8_t>& flags) const {
  int32_t t = 0;
  Walk(root, [&](const CXSIModel& m) { t += m.mesh ? m.mesh->GetTriangleCount() : 0; });
  indices.assign(static_cast<size_t>(t) * 3, 0);
  flags.assign(static_cast<size_t>(t), 0);
  Walk(root, [&](const CXSIModel& m) {
    if (!m.mesh) return;
    for (int32_t i = 0; i < m.mesh->GetTriangleCount(); ++i) {
      const size_t to = static_cast<size_t>(m.triangleOffset + i);
      // Mesh-local indices become scene-wide ones: index 3 in a mesh with vertexOffset 100 is
      // written as 103.
      for (int k = 0; k < 3; ++k)
        indices[to * 3 + k] = m.mesh->triangles[static_cast<size_t>(i) * 3 + k] + m.vertexOffset;
      flags[to] = m.mesh->triangleFlags[static_cast<size_t>(i)];
    }
  });
  return t;
}

// The records come out parent first, each with its number of direct children, which together
// describe the tree without pointers.
int32_t CXSIScene::GetNodes(std::vector<CMeshNode>& out) const {
  out.clear();
  out.reserve(static_cast<size_t>(CountModels()));
  Walk(root, [&](const CXSIModel& m) {
    CMeshNode node;
    node.SetName(m.name.c_str());
    node.local = m.localBasePose;
    node.bind = m.inverseGlobalBasePose;
    // Weights take precedence over the mesh, so a mesh model that also deforms is written as a
    // bone.
    if (!m.weights.empty()) {
      node.type = CMeshNode::TYPE_BONE;
      node.weights = std::make_unique<CMeshNodeWeights>();
      node.weights->entries = m.weights;
    } else {
      node.type = m.mesh ? CMeshNode::TYPE_SUBOBJECT : CMeshNode::TYPE_NULL;
    }
    int32_t children = 0;
    for (const CXSIModel* c = m.firstChild.get(); c; c = c->nextSibling.get()) ++children;
    node.childCount = children;
    out.push_back(std::move(node));
  });
  // Indices are assigned only once CheckNodeTree has accepted the list, and an empty list has no
  // first record to start from.
  if (!out.empty() && CheckNodeTree(out, false)) out[0].AssignIndices(out, -1, 0);
  return static_cast<int32_t>(out.size());
}

int32_t CXSIScene::GetTextureBatches(std::vector<CMeshMaterial>& out) const {
  out.clear();
  std::vector<std::string> batchNames;
  Walk(root, [&](const CXSIModel& m) {
    if (!m.mesh) return;
    int32_t running = m.triangleOffset;
    // Starts as null for each mesh, so a batch never extends across two meshes even when they
    // share a texture.
    const std::string* previous = nullptr;
    for (int32_t g : m.mesh->groupOrder) {
      const CXSITriangleList& group = m.mesh->groups[static_cast<size_t>(g)];
      const CXSIMaterial* material = FindMaterial(group.materialName.c_str());
      // Neighbouring groups with the same texture share a batch. Groups of 10 and 5 triangles
      // starting at triangle 20 give one batch whose end moves from 30 to 35. A group without a
      // known material always gets a batch of its own.
      if (material && previous && material->texture == *previous) {
        out.back().endTriangle += group.triangleCount;
      } else {
        CMeshMaterial batch;
        batch.endTriangle = running + group.triangleCount;
        out.push_back(std::move(batch));
        // Grows in step with out, so entry i names the material that opened batch i.
        batchNames.push_back(group.materialName);
        previous = material ? &material->texture : nullptr;
      }
      running += group.triangleCount;
    }
  });
  for (size_t i = 0; i < out.size(); ++i) {
    const CXSIMaterial* material = FindMaterial(batchNames[i].c_str());
    // An unknown material and one without a texture both fall back to the same placeholder name.
    out[i].textureName = material && !material->texture.empty() ? material->texture : "dummy.pic";
  }
  return static_cast<int32_t>(out.size());
}
