// The binder and setter of CHardwareShaderEffect: which program parameter receives which value.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/reflection/PropertyList.h"
#include "properties/HardwareShaderParamPackage.h"
#include "properties/PropertyKinds.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/Camera.h"
#include "render/camera/Picking.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/GLState.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "render/lights/LightSource.h"
#include "render/shaders/HardwareShaderEffect.h"

namespace {

// The item's parameter block holds 10 vectors followed by 8 floats. These counts bound the array
// uploads in SetPassParameters and fix where the floats begin.
constexpr int kItemFloatParams = 8;
constexpr int kItemVectorParams = 10;
constexpr int kFloatBlockOffset = CShaderParamBlock::kValuesOffset + 16 * kItemVectorParams;  // 192

// What a binding feeds its parameter. BindVertexInput and BindUniform choose the kind once, and
// SetPassParameters switches on it for each item drawn.
enum EKind : int {
  K_POSITION = 0,
  K_POSITION2 = 1,
  K_NORMAL = 2,
  K_NORMAL2 = 3,
  K_UV0 = 4,
  K_UV1 = 5,
  K_UV2 = 6,
  K_WEIGHT = 8,
  K_INDICES = 9,
  K_TANGENT = 10,
  K_BINORMAL = 11,
  K_COLOR = 12,
  K_MVP = 13,
  K_MODEL_TO_WORLD = 14,
  K_MODEL_TO_WORLD_IT = 15,
  K_TIME = 16,
  K_TIME_SINE = 17,
  K_FRAME_TIME = 18,
  K_FLOAT_PARAM = 19,
  K_FLOAT_PARAMS = 20,
  K_VECTOR_PARAM = 21,
  K_VECTOR_PARAMS = 22,
  K_TEXTURE = 23,
  K_TEXTURE_CUBE = 24,
  K_BONES = 25,
  K_SCREEN_PLANES = 26,
  K_VIEWPORT = 27,
  K_EYE_OBJECT = 28,
  K_EYE_WORLD = 29,
  K_AMBIENT = 30,
  K_LIGHT_COLOR = 31,
  K_LIGHT_POSITION = 32,
  K_LIGHT_POSITION_OBJECT = 33,
  K_LIGHT_ATTENUATION = 34,
  K_REFLECTION_DRIFT = 35,
  K_FOG_COLOR = 36,
  K_FOG_PARAMS = 37,
  K_ROTATION = 38,
  K_BLEND = 39,
};

bool EndsWithNoCase(const char* name, const char* suffix) {
  const size_t n = std::strlen(name), s = std::strlen(suffix);
  return n >= s && strcasecmp(name + n - s, suffix) == 0;
}

bool Contains(const char* name, const char* part) {
  return std::strstr(name, part) != nullptr;
}

// The inverse by cofactors (adjugate over determinant) of a 4 x 4 matrix in either storage order (the
// result has the same order); a determinant below 1e-12 in magnitude counts as 1.
void Invert(const float* m, float* out) {
  // Reads m as column-major. For a row-major matrix this inverts the transpose and writes it
  // transposed back, so the same code serves both orders.
  const auto at = [m](int r, int c) { return m[c * 4 + r]; };
  float cofactor[4][4];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float minor[9];
      int k = 0;
      for (int rr = 0; rr < 4; ++rr) {
        if (rr == r) continue;
        for (int cc = 0; cc < 4; ++cc)
          if (cc != c) minor[k++] = at(rr, cc);
      }
      const float d = minor[0] * (minor[4] * minor[8] - minor[5] * minor[7]) -
                      minor[1] * (minor[3] * minor[8] - minor[5] * minor[6]) +
                      minor[2] * (minor[3] * minor[7] - minor[4] * minor[6]);
      // The sign alternates like a chessboard, plus where row + column is even.
      cofactor[r][c] = ((r + c) % 2 == 0) ? d : -d;
    }
  }
  float det = 0.0f;
  // Expansion along row 0, reusing the cofactors. The replacement by 1 below keeps a singular
  // matrix from dividing by zero; the result is then the plain adjugate, finite but no inverse.
  for (int c = 0; c < 4; ++c) det += at(0, c) * cofactor[0][c];
  if (std::fabs(det) < 1e-12f) det = 1.0f;
  // inverse(r, c) = cofactor(c, r) / det
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = cofactor[c][r] / det;
}

// Column-major matrix times column vector.
void Transform(const float* m, const float* v, float* out) {
  // out must not be the same array as v, as each component of v is read again after out[0] is
  // written.
  for (int r = 0; r < 4; ++r) out[r] = m[r] * v[0] + m[4 + r] * v[1] + m[8 + r] * v[2] + m[12 + r] * v[3];
}

const float* VectorParam(const CRenderItem& item, int i) {
  return item.params.values + 4 * i;
}
float FloatParam(const CRenderItem& item, int i) {
  // The floats follow the 40 values of the vectors, so float 3 is values[43].
  return item.params.values[4 * kItemVectorParams + i];
}

// Where a vertex source's components are read: its GL buffer (offsets) or its memory.
struct CSource {
  // Not owned. Has is false without a buffer, so it has to be asked before Pointer or Stride,
  // which use the buffer unchecked.
  CVertexBuffer* buffer = nullptr;
  bool fromGL = false;
  int layout = 0;

  bool Has(int flag) const { return buffer && (layout & flag); }
  const void* Pointer(int flag, int extra) const {
    const int offset = buffer->GetComponentOffset(flag) + extra;
    // With a GL buffer bound, GL takes the pointer argument as a byte offset into that buffer.
    if (fromGL) return reinterpret_cast<const void*>(static_cast<intptr_t>(offset));
    return buffer->GetData() + offset;
  }
  int Stride(int flag) const { return buffer->GetComponentStride(flag); }
};

// Picks where the components are read and leaves a GL buffer bound, which the caller unbinds after
// its last Point call.
CSource Open(CVertexBuffer* buffer) {
  CSource source;
  source.buffer = buffer;
  if (!buffer) return source;
  // While picking a selection the data is read from memory even if a GL buffer exists.
  source.fromGL = buffer->GetGLBuffer() != 0 && !gSelectionPicking;
  // A raw buffer describes its components through its view layout, any other through its own.
  source.layout = (buffer->GetLayout() & VB_RAW) ? buffer->GetViewLayout() : buffer->GetLayout();
  if (source.fromGL) gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer->GetGLBuffer());
  return source;
}

// Connects one vertex input to one component of the source. Without that component it changes
// nothing and returns false, so callers can try another component or buffer.
bool Point(CHardwareShaderEffect::CBinding& binding, const CSource& source, int flag, int size, GLenum type,
           int extra) {
  if (!source.Has(flag)) return false;
  // GL remembers the buffer bound at this moment together with the pointer, so the source has to
  // be the one opened last.
  cgGLSetParameterPointer(binding.parameter, size, type, source.Stride(flag), source.Pointer(flag, extra));
  cgGLEnableClientState(binding.parameter);
  // Tells the second loop of SetPassParameters that this input already has its data.
  binding.clientStateOn = true;
  return true;
}

// The light position a shader receives: directional lights as a far point.
void LightPosition(const Vector& p, float out[4]) {
  // A w of 0 marks a direction. (0, 1, 0, 0) becomes (0, 1000000, 0, 1), so a shader can subtract
  // positions the same way for both sorts of light.
  if (p.w == 0.0f) {
    out[0] = 1e6f * p.x;
    out[1] = 1e6f * p.y;
    out[2] = 1e6f * p.z;
    out[3] = 1.0f;
  } else {
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
    out[3] = p.w;
  }
}

}  // namespace

// Publishes a float of the block as a named property. Float 3 lies at 192 + 12 = 204 bytes, the
// place FloatParam reads, so an edited value reaches the shader without a copy step.
void CHardwareShaderEffect::DeclareFloat(const char* name, int floatIndex) {
  auto desc = std::make_unique<CFloatPropertyDesc>(name);
  desc->PlaceAt(CHardwareShaderParamPackage::BlockOffset(kFloatBlockOffset + 4 * floatIndex));
  GetParameterList()->Add(std::move(desc));
}

void CHardwareShaderEffect::DeclareVector(const char* name, int vectorIndex) {
  auto desc = std::make_unique<CVectorPropertyDesc>(name);
  // Vector 2 lies 32 bytes after the start of the values, matching VectorParam's step of 4 floats
  // per index.
  desc->PlaceAt(
      CHardwareShaderParamPackage::BlockOffset(CShaderParamBlock::kValuesOffset + 16 * vectorIndex));
  GetParameterList()->Add(std::move(desc));
}

void CHardwareShaderEffect::DeclareTextureName(const char* name, int slot) {
  auto desc = std::make_unique<CDynamicStringPropertyDesc>(name);
  desc->PlaceAt(CHardwareShaderParamPackage::NameSlotOffset(slot));
  GetParameterList()->Add(std::move(desc));
}

// Sorts one program parameter. Uniforms are bound for either program, varying inputs only for the
// vertex program; outputs and the fragment program's varyings get no binding.
void CHardwareShaderEffect::BindParameter(CGparameter parameter, bool vertex) {
  const char* name = cgGetParameterName(parameter);
  if (!name) return;
  if (cgGetParameterVariability(parameter) == CG_UNIFORM) {
    BindUniform(parameter, name);
  } else if (vertex && cgGetParameterDirection(parameter) == CG_IN) {
    BindVertexInput(parameter, name, cgGetParameterSemantic(parameter));
  }
}

void CHardwareShaderEffect::BindVertexInput(CGparameter parameter, const char* name, const char* semantic) {
  // The semantic has to match exactly, the end of the name in any case. Either one is enough, so
  // "IN.Normal" is a normal whatever its semantic.
  const auto matches = [&](const char* wanted, const char* suffix) {
    return std::strcmp(semantic, wanted) == 0 || EndsWithNoCase(name, suffix);
  };
  const auto add = [&](int kind) { bindings_.push_back(CBinding{parameter, kind, 0, false, false}); };
  if (matches("POSITION", ".position")) {
    add(K_POSITION);
    usesPositions_ = true;
  }
  // From here the first match wins. An input named "IN.tangent" with the semantic TEXCOORD1 is
  // bound as texture coordinates, because that test comes before the tangent's.
  if (matches("POSITION2", ".position2")) {
    add(K_POSITION2);
    usesPositions_ = true;
  } else if (matches("NORMAL", ".normal")) {
    add(K_NORMAL);
    usesNormals_ = true;
  } else if (matches("NORMAL2", ".normal2")) {
    add(K_NORMAL2);
    usesNormals_ = true;
  } else if (matches("TEXCOORD0", ".uv0")) {
    add(K_UV0);
    baseTexCoordSet_ = 0;
  } else if (matches("TEXCOORD1", ".uv1")) {
    add(K_UV1);
    lightmapTexCoordSet_ = 1;
  } else if (matches("TEXCOORD2", ".uv2")) {
    add(K_UV2);
  } else if (matches("BLENDWEIGHT", ".weight")) {
    add(K_WEIGHT);
    usesSkinning_ = true;
  } else if (matches("TESSFACTOR", ".indices")) {
    add(K_INDICES);
    usesSkinning_ = true;
  } else if (matches("BINORMAL", ".binormal")) {
    add(K_BINORMAL);
    usesTangents_ = true;
  } else if (matches("TANGENT", ".tangent")) {
    add(K_TANGENT);
    usesTangents_ = true;
  } else if (std::strcmp(semantic, "COLOR0") == 0 || std::strcmp(semantic, "COLOR1") == 0 ||
             EndsWithNoCase(name, ".color")) {
    add(K_COLOR);
    usesVertexColors_ = true;
  }
}

// Recognises a uniform by name and type, with the rules tried from exact names to partial ones. A
// name that fits no rule gets no binding, so SetPassParameters leaves that uniform alone.
void CHardwareShaderEffect::BindUniform(CGparameter parameter, const char* name) {
  const CGtype type = cgGetParameterType(parameter);
  const auto add = [&](int kind, int index) {
    bindings_.push_back(CBinding{parameter, kind, index, false, false});
  };
  // Rule 1: the matrices.
  if (std::strcmp(name, "ModelViewProjMatrix") == 0) return add(K_MVP, 0);
  if (std::strcmp(name, "ModelToWorldMatrix") == 0) return add(K_MODEL_TO_WORLD, 0);
  if (std::strcmp(name, "ModelToWorldITMatrix") == 0) return add(K_MODEL_TO_WORLD_IT, 0);
  // Rule 2: float4 only.
  if (type == CG_FLOAT4) {
    // Shares vector 0 with VectorParam0 and with the colour used when a mesh has no vertex
    // colours.
    if (std::strcmp(name, "ConstantColor") == 0) return add(K_VECTOR_PARAM, 0);
    if (Contains(name, "FogColor")) return add(K_FOG_COLOR, 0);
    if (std::strcmp(name, "FogParams") == 0) return add(K_FOG_PARAMS, 0);
  }
  // Rule 3: any type.
  if (std::strcmp(name, "Blend") == 0) return add(K_BLEND, 0);
  if (std::strcmp(name, "Time") == 0) return add(K_TIME, 0);
  if (std::strcmp(name, "FrameTime") == 0) return add(K_FRAME_TIME, 0);
  // Rule 4: by type.
  char suffix[256] = {};
  int i = -1;
  switch (type) {
    case CG_FLOAT4:
      if (std::strcmp(name, "Ambient") == 0) return add(K_AMBIENT, 0);
      break;
    case CG_FLOAT:
      break;
    case CG_SAMPLER1D:
    case CG_SAMPLER2D:
    case CG_SAMPLERCUBE: {
      // "Texture2_Diffuse" reads two fields and gets a property; "Texture2" reads one and is bound
      // without a property. The width 255 leaves room for the terminator in suffix.
      const int read = std::sscanf(name, "Texture%d_%255s", &i, suffix);
      if (read < 1 || i < 0 || i > 7) return;
      add(type == CG_SAMPLERCUBE ? K_TEXTURE_CUBE : K_TEXTURE, i);
      // The property takes the uniform's full name here, while float and vector parameters use
      // only the part after the underscore.
      if (read == 2) DeclareTextureName(name, i);
      return;
    }
    case CG_ARRAY: {
      // For arrays the binding's index holds the length, which limits the upload later.
      const int length = cgGetArraySize(parameter, 0);
      if (Contains(name, "BoneMatrices")) return add(K_BONES, length);
      if (Contains(name, "VectorParams")) return add(K_VECTOR_PARAMS, length);
      if (Contains(name, "FloatParams")) return add(K_FLOAT_PARAMS, length);
      // Exactly two, as the setter uploads two planes.
      if (Contains(name, "ScreenPlanes") && length == 2) return add(K_SCREEN_PLANES, length);
      return;
    }
    default:
      return;
  }
  // Rule 5: float and float4.
  if (Contains(name, "FloatParam")) {
    // The suffix is required: "FloatParam3_Speed" becomes float 3 with the property "Speed", while
    // "FloatParam3" alone is ignored.
    if (std::sscanf(name, "FloatParam%d_%255s", &i, suffix) != 2 || i < 0 || i > 7) return;
    // TimeSine still reads and declares its float, but as a frequency instead of passing it on.
    add(std::strcmp(suffix, "TimeSine") == 0 ? K_TIME_SINE : K_FLOAT_PARAM, i);
    DeclareFloat(suffix, i);
    return;
  }
  if (Contains(name, "Viewport")) return add(K_VIEWPORT, 0);
  if (Contains(name, "EyeInObjectSpace")) return add(K_EYE_OBJECT, 0);
  if (Contains(name, "EyeInWorldSpace")) return add(K_EYE_WORLD, 0);
  if (Contains(name, "VectorParam")) {
    if (std::sscanf(name, "VectorParam%d_%255s", &i, suffix) != 2 || i < 0 || i > 9) return;
    add(std::strcmp(suffix, "ReflectionDrift") == 0 ? K_REFLECTION_DRIFT : K_VECTOR_PARAM, i);
    DeclareVector(suffix, i);
    return;
  }
  if (Contains(name, "RotationParam")) {
    if (std::sscanf(name, "RotationParam%d_%255s", &i, suffix) != 2 || i < 0 || i > 7) return;
    add(K_ROTATION, i);
    DeclareFloat(suffix, i);
    return;
  }
  int light = 0;
  if (std::strncmp(name, "Lights[", 7) == 0 && std::sscanf(name, "Lights[%d]", &light) == 1) {
  } else if (std::strncmp(name, "SpecularSource", 14) == 0) {
    // -1 selects the specular source in the light cases of SetPassParameters.
    light = -1;
  } else {
    return;
  }
  // Tested before ".Position", which this name contains as well.
  if (Contains(name, ".PositionInObjectSpace")) return add(K_LIGHT_POSITION_OBJECT, light);
  if (Contains(name, ".Position")) return add(K_LIGHT_POSITION, light);
  if (Contains(name, ".Color")) return add(K_LIGHT_COLOR, light);
  if (Contains(name, ".Attenuation")) return add(K_LIGHT_ATTENUATION, light);
}

// Feeds the bindings for one item in two rounds. The first handles the uniforms and the inputs
// found in the item's vertex buffer, the second takes inputs from the second vertex buffer if one
// was asked for. Some values come from GL state, so the matrices, viewport and fog have to be set
// before the call.
void CHardwareShaderEffect::SetPassParameters(CRenderItem& item) {
  CSource first = Open(item.vertexBuffer);
  const float t = GetRenderClock() - item.timeOrigin;
  const float gameTime = GetEffectClock();
  const CGLLightCache& lights = item.lights;
  // Null means the item has no matrix of its own; the cases below then use the identity, skip the
  // upload or leave out the scaling.
  const float* model = item.matrix ? &item.matrix->m[0][0] : nullptr;
  bool wantSecond = false;
  // The inverse model matrix is worked out at most once per call and shared by the lights'
  // object-space positions.
  bool haveInverse = false;
  float inverse[16];

  for (CBinding& b : bindings_) {
    CGparameter p = b.parameter;
    switch (b.kind) {
      case K_POSITION:
        // Three-component positions are preferred, and four-component ones are tried only when
        // those are missing.
        if (!Point(b, first, VB_POSITION, 3, GL_FLOAT, 0)) Point(b, first, VB_POSITION4, 4, GL_FLOAT, 0);
        break;
      case K_POSITION2:
      case K_NORMAL2:
        // Only noted here: the second buffer can be opened once the first round has finished with
        // the first.
        wantSecond = true;
        break;
      case K_NORMAL:
        Point(b, first, VB_NORMAL, 3, GL_FLOAT, 0);
        break;
      case K_UV0:
        Point(b, first, VB_TEXCOORD0, 2, GL_FLOAT, 0);
        break;
      case K_UV1:
        if (!Point(b, first, VB_TEXCOORD1, 2, GL_FLOAT, 0)) wantSecond = true;
        break;
      case K_UV2:
        if (!Point(b, first, VB_TEXCOORD2, 2, GL_FLOAT, 0)) wantSecond = true;
        break;
      case K_WEIGHT:
        // One skinning component holds four indices and then four weights as floats, so the
        // weights start at byte 16.
        Point(b, first, VB_SKINNING, 4, GL_FLOAT, 16);
        break;
      case K_INDICES:
        Point(b, first, VB_SKINNING, 4, GL_FLOAT, 0);
        break;
      case K_TANGENT:
        if (!Point(b, first, VB_TANGENTS, 3, GL_FLOAT, 0)) wantSecond = true;
        break;
      case K_BINORMAL:
        // The binormal follows the tangent's three floats in the same component, hence byte 12.
        if (!Point(b, first, VB_TANGENTS, 3, GL_FLOAT, 12)) wantSecond = true;
        break;
      case K_COLOR:
        if (!Point(b, first, VB_COLOR, 4, GL_UNSIGNED_BYTE, 0)) {
          // Without vertex colours the input reads the constant colour.
          glColor4fv(VectorParam(item, 0));
          // The input may be read from a generic attribute instead of the GL colour, so the
          // constant goes there too when a location exists.
          if (CgGetAttributeLocation(p) >= 0)
            glVertexAttrib4fv(static_cast<GLuint>(CgGetAttributeLocation(p)), VectorParam(item, 0));
        }
        break;
      case K_MVP:
        // Cg reads the product from the current GL matrices at this call.
        cgGLSetStateMatrixParameter(p, CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);
        break;
      case K_MODEL_TO_WORLD: {
        // Row-major hand-over of the transposed stored matrix: the program receives the matrix itself.
        float rows[16];
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) rows[r * 4 + c] = model ? model[c * 4 + r] : (r == c ? 1.0f : 0.0f);
        cgGLSetMatrixParameterfr(p, rows);
        break;
      }
      case K_MODEL_TO_WORLD_IT:
        if (model) {
          // The inverse keeps the stored column-major order, and handing it over as row-major
          // transposes it, which gives the inverse transpose. Without a model matrix the parameter
          // keeps its earlier value.
          float inv[16];
          Invert(model, inv);
          cgGLSetMatrixParameterfr(p, inv);
        }
        break;
      case K_TIME:
        cgGLSetParameter4f(p, t, t, t, t);
        break;
      case K_TIME_SINE: {
        // The float is a frequency in cycles per unit of time: 0.5 at t = 1 gives an angle of pi,
        // so sine 0 and cosine -1.
        const float a = 2.0f * static_cast<float>(M_PI) * t * FloatParam(item, b.index);
        cgGLSetParameter4f(p, std::sin(a), std::cos(a), 0.0f, 0.0f);
        break;
      }
      case K_FRAME_TIME:
        cgGLSetParameter4f(p, gameTime, gameTime, gameTime, gameTime);
        break;
      case K_FLOAT_PARAM:
        cgGLSetParameter1f(p, FloatParam(item, b.index));
        break;
      case K_FLOAT_PARAMS:
        // The item holds 8 floats: a longer array receives those only.
        cgGLSetParameterArray1f(p, 0, std::min(b.index, kItemFloatParams),
                                item.params.values + 4 * kItemVectorParams);
        break;
      case K_VECTOR_PARAM:
        cgGLSetParameter4fv(p, VectorParam(item, b.index));
        break;
      case K_VECTOR_PARAMS:
        // The item holds 10 vectors: a longer array receives those only.
        cgGLSetParameterArray4f(p, 0, std::min(b.index, kItemVectorParams), item.params.values);
        break;
      case K_TEXTURE:
      case K_TEXTURE_CUBE: {
        const int32_t texture = item.params.textureNames[b.index];
        // Without a texture name the parameter is neither set nor enabled, and textureOn is not
        // touched.
        if (texture > 0) {
          cgGLSetTextureParameter(p, static_cast<unsigned>(texture));
          cgGLEnableTextureParameter(p);
          b.textureOn = true;
        }
        break;
      }
      case K_BONES:
        if (item.boneMatrices && item.bonePalette) {
          // Bounded by both the shader's array and the item's bones.
          const int count = std::min<int>(b.index, item.boneCount);
          for (int m = 0; m < count; ++m) {
            // The palette maps shader slots to skeleton matrices: with a palette of 4, 7 slot 0
            // receives matrix 4 and slot 1 matrix 7.
            cgGLSetMatrixParameterArrayfr(p, m, 1, &item.boneMatrices[item.bonePalette[m]].m[0][0]);
          }
        }
        break;
      case K_SCREEN_PLANES: {
        float mv[16], inv[16], planes[8] = {};
        glGetFloatv(GL_MODELVIEW_MATRIX, mv);
        Invert(mv, inv);
        for (int e = 0; e < 2; ++e) {
          // Columns 0 and 1 of the inverse model-view matrix are the eye's x and y axes in object
          // space. Each is normalised to drop the model's scale, and the fourth component stays 0.
          float x = inv[e * 4], y = inv[e * 4 + 1], z = inv[e * 4 + 2];
          const float length = std::sqrt(x * x + y * y + z * z);
          if (length > 0.0f) {
            x /= length, y /= length, z /= length;
          } else {
            // A column without length cannot be normalised, so a fixed axis stands in.
            x = 1, y = 0, z = 0;
          }
          planes[e * 4] = x, planes[e * 4 + 1] = y, planes[e * 4 + 2] = z;
        }
        cgGLSetParameterArray4f(p, 0, 2, planes);
        break;
      }
      case K_VIEWPORT: {
        GLint v[4] = {};
        glGetIntegerv(GL_VIEWPORT, v);
        cgGLSetParameter4f(p, static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
                           static_cast<float>(v[3]));
        break;
      }
      case K_EYE_OBJECT: {
        float mv[16], inv[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, mv);
        Invert(mv, inv);
        // The last column of the inverse is the eye's origin in object space. A view moved by (0,
        // 0, -5) gives (0, 0, 5).
        cgGLSetParameter4f(p, inv[12], inv[13], inv[14], 1.0f);
        break;
      }
      case K_EYE_WORLD: {
        CVector3 eye(0, 0, 0);
        if (gRenderingCamera) gRenderingCamera->GetEyePosition(eye);
        // A w of 0 tells the shader that there was no camera.
        cgGLSetParameter4f(p, eye.x, eye.y, eye.z, gRenderingCamera ? 1.0f : 0.0f);
        break;
      }
      case K_AMBIENT: {
        const Vector& a = lights.GetAmbient();
        cgGLSetParameter4f(p, a.x, a.y, a.z, a.w);
        break;
      }
      case K_LIGHT_COLOR: {
        Vector c = b.index < 0 ? lights.SpecularSource().colour : lights.GetLightColor(b.index);
        cgGLSetParameter4f(p, c.x, c.y, c.z, c.w);
        break;
      }
      case K_LIGHT_POSITION:
      case K_LIGHT_POSITION_OBJECT: {
        float position[4] = {0, 0, 0, 0};
        // Null for the specular source and for an index past the item's lights; the second case
        // uploads zeros and leaves the switch early.
        const CLightSource* light =
            b.index >= 0 && b.index < lights.GetCount() ? lights.GetPending(b.index) : nullptr;
        if (b.index < 0) {
          LightPosition(lights.SpecularSource().position, position);
        } else if (light) {
          LightPosition(light->position, position);
        } else {
          cgGLSetParameter4f(p, 0, 0, 0, 0);
          break;
        }
        if (b.kind == K_LIGHT_POSITION_OBJECT) {
          if (!haveInverse) {
            if (model) {
              Invert(model, inverse);
            } else {
              // The indices divisible by 5 (0, 5, 10, 15) are the diagonal, so this is the
              // identity.
              for (int k = 0; k < 16; ++k) inverse[k] = k % 5 == 0 ? 1.0f : 0.0f;
            }
            haveInverse = true;
          }
          // A separate array, since Transform cannot write over its input.
          float local[4];
          Transform(inverse, position, local);
          std::copy(local, local + 4, position);
        }
        cgGLSetParameter4fv(p, position);
        break;
      }
      case K_LIGHT_ATTENUATION: {
        if (b.index < 0) {
          const float* a = lights.SpecularSource().attenuation;
          cgGLSetParameter4f(p, a[0], a[1], a[2], 0.0f);
          break;
        }
        const CLightSource* light = b.index < lights.GetCount() ? lights.GetPending(b.index) : nullptr;
        // Directional lights do not fade: a constant term of 1 and zeros for the rest.
        if (!light || !(light->position.w > 0.0f)) {
          cgGLSetParameter4f(p, 1, 0, 0, 0);
        } else {
          cgGLSetParameter4f(p, light->constantAttenuation, light->linearAttenuation,
                             light->quadraticAttenuation,
                             light->farRange != 0.0f ? 1.0f / light->farRange : 0.0f);
        }
        break;
      }
      case K_REFLECTION_DRIFT: {
        // The vector's x is the angular speed in radians per unit of time.
        const float a = (gameTime - item.timeOrigin) * VectorParam(item, b.index)[0];
        cgGLSetParameter4f(p, std::sin(a), std::cos(a), -std::sin(a), -std::cos(a));
        break;
      }
      case K_FOG_COLOR:
        cgGLSetParameter4f(p, gFogRecord.colour[0], gFogRecord.colour[1], gFogRecord.colour[2],
                           glIsEnabled(GL_FOG) ? 1.0f : 0.0f);
        break;
      case K_FOG_PARAMS:
        if (glIsEnabled(GL_FOG)) {
          float s = 1.0f;
          if (model) {
            // The length of the model's x axis is taken as its scale, so this suits uniform
            // scaling. Dividing by it turns world distances into object ones: with scale 2, fog
            // from 100 to 500 becomes 50 to 250, uploaded as (50, 250, 200, 250).
            const float length = std::sqrt(model[0] * model[0] + model[1] * model[1] + model[2] * model[2]);
            if (length > 0.0f) s = 1.0f / length;
          }
          const float start = gFogRecord.start * s, end = gFogRecord.end * s;
          cgGLSetParameter4f(p, start, end, end - start, end);
        } else {
          // With fog off the distances are set so large that ordinary geometry lies before the
          // start.
          cgGLSetParameter4f(p, 100000.0f, 1000000.0f, 1000000.0f, 1000000.0f);
        }
        break;
      case K_ROTATION: {
        // The property is in degrees: 90 gives (1, 0, -1, 0).
        const float a = FloatParam(item, b.index) * static_cast<float>(M_PI) / 180.0f;
        cgGLSetParameter4f(p, std::sin(a), std::cos(a), -std::sin(a), -std::cos(a));
        break;
      }
      case K_BLEND:
        cgGLSetParameter2f(p, item.opacity, (item.flags & RI_TEXTURE_ALPHA) ? 1.0f : 0.0f);
        break;
      default:
        break;
    }
    gHardwareShaderManager.CheckCgError();
  }
  // The pointers set above keep their buffer, so unbinding does not disturb them.
  if (first.fromGL) gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);

  if (!wantSecond || !item.secondVertexBuffer) return;
  CVertexBuffer* second = item.secondVertexBuffer;
  // One raw buffer can hold both sets of vertices. Its layout is then moved to the second set for
  // this round, which does not affect the first, as those pointers are already handed over.
  const bool switched = second == item.vertexBuffer && (second->GetLayout() & VB_RAW);
  if (switched) {
    // A base pointer is followed at drawing time and wins over the stored number, but only when
    // its flag is set and it is not null.
    const int32_t base = (item.flags & RI_SECOND_RAW_BASE_POINTER) && item.secondRawBasePointer
                             ? *item.secondRawBasePointer
                             : item.secondRawBase;
    second->SetLayout(item.secondRawLayout, base);
  }
  // Opened after SetLayout, because Open reads the view layout.
  CSource source = Open(second);
  for (CBinding& b : bindings_) {
    switch (b.kind) {
      case K_POSITION2:
        if (!Point(b, source, VB_POSITION, 3, GL_FLOAT, 0)) Point(b, source, VB_POSITION4, 4, GL_FLOAT, 0);
        break;
      case K_NORMAL2:
        Point(b, source, VB_NORMAL, 3, GL_FLOAT, 0);
        break;
      case K_UV1:
        // Filled only if the first buffer had no such component. This relies on clientStateOn
        // being false when the method is entered, as nothing here clears it.
        if (!b.clientStateOn) Point(b, source, VB_TEXCOORD1, 2, GL_FLOAT, 0);
        break;
      case K_TANGENT:
        if (!b.clientStateOn) Point(b, source, VB_TANGENTS, 3, GL_FLOAT, 0);
        break;
      case K_BINORMAL:
        if (!b.clientStateOn) Point(b, source, VB_TANGENTS, 3, GL_FLOAT, 12);
        break;
      default:
        break;
    }
  }
  if (source.fromGL) gGLExt.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  // Puts the first set's layout back, so that later users of the buffer find the layout the item
  // describes.
  if (switched) {
    const int32_t base =
        (item.flags & RI_RAW_BASE_POINTER) && item.rawBasePointer ? *item.rawBasePointer : item.rawBase;
    second->SetLayout(item.rawLayout, base);
  }
}
