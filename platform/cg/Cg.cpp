/*
 * Runs Cg-style vertex and fragment programs on GLSL shaders. cgCreateProgram compiles one stage,
 * cgGLLoadProgram links it alone and reflects its parameters, and binding a program or switching a
 * profile makes Apply choose the solo or the pair program and send it the stored values.
 * Parameters keep their own copy of each value because every pair is a separate GL program with
 * its own uniforms. Bindings, enables, the pair cache and the last error are globals shared by all
 * contexts. Program and parameter handles are checked for null at most, so callers must drop them
 * once the program is destroyed.
 */
#include "platform/cg/Cg.h"

// Has to come before glext.h, which declares the prototypes of the shader functions only when this
// is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One uniform or vertex attribute found by ReflectProgram. A uniform uses the value or the sampler
// fields, an attribute uses the location.
struct CCgParameter {
  // Not owned: the program owns this parameter, so the pointer is valid as long as the parameter
  // is.
  CCgProgram* program = nullptr;
  std::string name;    // the Cg name ("IN.position", "FloatParams", "Lights[0].Position")
  std::string glName;  // the GLSL name looked up in a linked program
  std::string semantic;
  CGtype type = CG_UNKNOWN_TYPE;
  CGtype elementType = CG_UNKNOWN_TYPE;  // arrays
  int arraySize = 0;
  CGenum variability = CG_UNIFORM;
  // 16 for a 4x4 matrix, 0 for samplers and unmapped types; the float setters refuse a parameter
  // with 0.
  int components = 0;         // floats per element
  // Holds components * arraySize floats for an array and components for a single value, so a
  // float4 array of 8 has 32.
  std::vector<float> values;  // column-major for matrices
  // While false, Upload leaves the uniform alone, so an initializer in the GLSL source stays in
  // effect.
  bool hasValue = false;
  // Assigned once at reflection and not changed by the texture calls.
  int unit = -1;  // samplers: texture unit
  // Only remembered here; cgGLEnableTextureParameter does the binding.
  unsigned texture = 0;
  // The row in kInputs; it stays -1 for uniforms, which is how the vertex array calls recognize
  // and refuse them.
  int location = -1;  // attributes: fixed location
};

// One compiled stage. Its context owns it, and it owns its parameters and the GL objects that
// DeleteProgramObjects releases.
struct CCgProgram {
  CCgContext* context = nullptr;
  CGprofile profile = CG_PROFILE_UNKNOWN;
  CGGLenum stage = CG_GL_VERTEX;
  GLuint shader = 0;
  GLuint solo = 0;   // the program linked alone; 0 until loaded
  // Kept after compiling because Reflect searches it for the varyings.
  std::string text;  // the stage's source as compiled
  // Held by pointer so that the handles given to callers stay valid when the vector moves its
  // elements.
  std::vector<std::unique_ptr<CCgParameter>> parameters;
};

// Owns its programs; the listing holds the log of the latest failed compile or link and is not
// cleared by a later success.
struct CCgContext {
  std::vector<std::unique_ptr<CCgProgram>> programs;
  std::string listing;
};

namespace {

struct CProfileInfo {
  CGprofile profile;
  const char* name;
  CGGLenum stage;
  int glslVersion;  // 110 = GLSL 1.10
};

// The profile decides both the shader stage and the GLSL version the context must reach. It also
// supplies the version line for sources that have none.
constexpr CProfileInfo kProfiles[] = {
    {CG_PROFILE_ARBVP1, "arbvp1", CG_GL_VERTEX, 110},
    {CG_PROFILE_ARBFP1, "arbfp1", CG_GL_FRAGMENT, 110},
    {CG_PROFILE_GLSLV, "glslv", CG_GL_VERTEX, 120},
    {CG_PROFILE_GLSLF, "glslf", CG_GL_FRAGMENT, 120},
};

std::vector<std::unique_ptr<CCgContext>> gContexts;
CGerror gLastError = CG_NO_ERROR;
// Both arrays are indexed by the stage value, so CG_GL_VERTEX and CG_GL_FRAGMENT must be 0 and 1.
// The pointers do not own; cgDestroyProgram clears the one it destroys.
CCgProgram* gBound[2] = {};
bool gEnabled[2] = {};
// What Apply last passed to glUseProgram; 0 when no stage is active or the pair failed to link.
GLuint gActiveProgram = 0;
// Vertex and fragment programs linked together, by pair; 0 for a pair that failed to link.
std::map<std::pair<CCgProgram*, CCgProgram*>, GLuint> gPairs;

// The varying inputs: attribute name, Cg member name, semantic. An attribute's location is its row, so
// that every program agrees and the position aliases GL's vertex array (location 0).
struct CInputInfo {
  const char* attribute;
  const char* member;
  const char* semantic;
};
// The row order is part of the contract: uv2 is row 4 and so location 4 in every link. Moving a
// row changes the locations that callers get from CgGetAttributeLocation. The twelve rows fit in
// the 16 attributes GL 2.0 guarantees.
constexpr CInputInfo kInputs[] = {
    {"IN_position", "IN.position", "POSITION"},
    {"IN_normal", "IN.normal", "NORMAL"},
    {"IN_uv0", "IN.uv0", "TEXCOORD0"},
    {"IN_uv1", "IN.uv1", "TEXCOORD1"},
    {"IN_uv2", "IN.uv2", "TEXCOORD2"},
    {"IN_color", "IN.color", "COLOR0"},
    {"IN_weight", "IN.weight", "BLENDWEIGHT"},
    {"IN_indices", "IN.indices", "TESSFACTOR"},
    {"IN_tangent", "IN.tangent", "TANGENT"},
    {"IN_binormal", "IN.binormal", "BINORMAL"},
    {"IN_position2", "IN.position2", "POSITION2"},
    {"IN_normal2", "IN.normal2", "NORMAL2"},
};

const CProfileInfo* FindProfile(CGprofile profile) {
  for (const CProfileInfo& info : kProfiles) {
    if (info.profile == profile) return &info;
  }
  return nullptr;
}

// "4.50" -> 450, "1.20 ..." -> 120; 0 when it cannot be read.
int ParseVersion(const char* text) {
  int major = 0, minor = 0;
  // Both numbers must be read, so a null string or text that does not begin with "major.minor"
  // gives 0, which compares as older than every profile.
  if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 0;
  // GLSL minors have two digits ("1.20"), GL's one ("2.1"); both compare as hundredths.
  if (minor < 10) minor *= 10;
  return major * 100 + minor;
}

// The context's GLSL version (hundredths); 0 without a context or without GL 2.0 shaders.
int ContextGlslVersion() {
  const int gl = ParseVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  // Shader objects entered core GL with 2.0, and the shading language string is queried only from
  // there on. "2.1" parses as 210 and passes, "1.5" as 150 and does not.
  if (gl < 200) return 0;
  return ParseVersion(reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
}

void SetError(CGerror error) {
  gLastError = error;
}

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // GL reports the length with its terminator and 0 for no log; at least one byte is kept so that
  // the strlen below finds a terminator.
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  return log;
}

std::string ProgramLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, length, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  return log;
}

// Links the shaders into a new program; 0 (with the error and the listing set) when linking fails.
GLuint Link(CCgContext* context, std::initializer_list<GLuint> shaders) {
  const GLuint program = glCreateProgram();
  for (GLuint shader : shaders) glAttachShader(program, shader);
  // Attribute bindings take effect at the next link, so they have to be set before glLinkProgram.
  // Binding a name that the shader does not use is harmless in GL.
  for (size_t i = 0; i < std::size(kInputs); ++i) {
    glBindAttribLocation(program, static_cast<GLuint>(i), kInputs[i].attribute);
  }
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked) return program;
  // The log must be read before the program object is deleted.
  context->listing = ProgramLog(program);
  glDeleteProgram(program);
  SetError(CG_COMPILER_ERROR);
  return 0;
}

// Links a pair on first use and then answers from gPairs. A failed link is cached as 0 too, so
// Apply does not link it again on each call, and the error and listing are set only by the first
// attempt. The listing goes to the vertex program's context.
GLuint PairProgram(CCgProgram* vertex, CCgProgram* fragment) {
  const auto key = std::make_pair(vertex, fragment);
  if (auto it = gPairs.find(key); it != gPairs.end()) return it->second;
  const GLuint program = Link(vertex->context, {vertex->shader, fragment->shader});
  gPairs.emplace(key, program);
  return program;
}

void Upload(GLuint glProgram, const CCgParameter& p);
void ReflectProgram(CCgProgram* program, GLuint gl);

// Puts the program of the enabled stages' bound programs in use.
void Apply() {
  CCgProgram* vertex = gEnabled[CG_GL_VERTEX] ? gBound[CG_GL_VERTEX] : nullptr;
  CCgProgram* fragment = gEnabled[CG_GL_FRAGMENT] ? gBound[CG_GL_FRAGMENT] : nullptr;
  GLuint program = 0;
  if (vertex && fragment) {
    program = PairProgram(vertex, fragment);
  } else if (vertex) {
    program = vertex->solo;
  } else if (fragment) {
    program = fragment->solo;
  }
  // Recorded before the uploads and also when it is 0, so that InUse answers for the new state.
  gActiveProgram = program;
  glUseProgram(program);
  if (!program) return;
  for (CCgProgram* part : {vertex, fragment}) {
    if (!part) continue;
    // All values are sent again because the chosen GL program may never have received them, or may
    // hold values from before it was last in use.
    for (const auto& p : part->parameters) Upload(program, *p);
  }
}

// The program in use receives the values of this program's parameters.
bool InUse(const CCgProgram* program) {
  // A bound program of a disabled stage is not in use. Its new values wait in the parameter until
  // Apply runs with the stage enabled.
  return gActiveProgram != 0 && gEnabled[program->stage] && gBound[program->stage] == program;
}

// Sends one stored value to the GL program. glUniform calls act on the program in use, so
// glProgram must be the current one; both callers see to that.
void Upload(GLuint glProgram, const CCgParameter& p) {
  if (p.variability != CG_UNIFORM) return;
  // Looked up by name each time, since the same uniform can have a different location in the solo
  // program and in each pair.
  const GLint location = glGetUniformLocation(glProgram, p.glName.c_str());
  // The linker gives -1 for a uniform it dropped from this program, which can happen in one link
  // and not in another.
  if (location < 0) return;
  const CGtype type = p.type == CG_ARRAY ? p.elementType : p.type;
  const GLsizei count = p.type == CG_ARRAY ? p.arraySize : 1;
  // Samplers are sent before the hasValue test because their unit is fixed at reflection; without
  // this every sampler would read unit 0, the GL default.
  if (type == CG_SAMPLER1D || type == CG_SAMPLER2D || type == CG_SAMPLERCUBE) {
    glUniform1i(location, p.unit);
    return;
  }
  if (!p.hasValue) return;
  const float* v = p.values.data();
  switch (type) {
    case CG_FLOAT:
      glUniform1fv(location, count, v);
      break;
    case CG_FLOAT2:
      glUniform2fv(location, count, v);
      break;
    case CG_FLOAT3:
      glUniform3fv(location, count, v);
      break;
    case CG_FLOAT4:
      glUniform4fv(location, count, v);
      break;
    case CG_FLOAT4x4:
      // No transposition by GL, because the values are already column-major.
      glUniformMatrix4fv(location, count, GL_FALSE, v);
      break;
    default:
      break;
  }
}

void Changed(CCgParameter* p) {
  // Set even when the program is not in use, so that the next Apply picks the value up.
  p->hasValue = true;
  if (InUse(p->program)) Upload(gActiveProgram, *p);
}

// The Cg type of a GL uniform or attribute type; the floats of one element.
CGtype TypeOf(GLenum type, int* components) {
  switch (type) {
    case GL_FLOAT:
      *components = 1;
      return CG_FLOAT;
    case GL_FLOAT_VEC2:
      *components = 2;
      return CG_FLOAT2;
    case GL_FLOAT_VEC3:
      *components = 3;
      return CG_FLOAT3;
    case GL_FLOAT_VEC4:
      *components = 4;
      return CG_FLOAT4;
    case GL_FLOAT_MAT4:
      *components = 16;
      return CG_FLOAT4x4;
    case GL_SAMPLER_1D:
      *components = 0;
      return CG_SAMPLER1D;
    case GL_SAMPLER_2D:
      *components = 0;
      return CG_SAMPLER2D;
    case GL_SAMPLER_CUBE:
      *components = 0;
      return CG_SAMPLERCUBE;
    case GL_INT:
      *components = 1;
      return CG_INT;
    // Other types, such as mat3 or bool, still become parameters, but with 0 components they hold
    // no floats and the setters refuse them.
    default:
      *components = 0;
      return CG_UNKNOWN_TYPE;
  }
}

// A fragment stage that reads every varying the vertex source declares, so that a link with it keeps the
// attributes and uniforms that only feed the fragment stage; empty when the source declares none.
std::string VaryingReader(const std::string& text, int version) {
  std::string declarations, reads;
  size_t at = 0;
  while ((at = text.find("varying", at)) != std::string::npos) {
    // Accepts "varying" only at the start of a word, so a name such as "my_varying" does not
    // count.
    const bool starts =
        at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
    // Steps over the seven letters of "varying" so that the next search moves on even when this
    // hit is skipped.
    at += 7;
    if (!starts) continue;
    const size_t end = text.find(';', at);
    if (end == std::string::npos) break;
    char type[32] = {}, name[64] = {};
    // The widths leave room for the terminator: 31 characters in type[32] and 63 in name[64].
    if (std::sscanf(text.substr(at, end - at).c_str(), " %31[A-Za-z0-9_] %63[A-Za-z0-9_]", type, name) != 2) {
      continue;
    }
    const std::string t = type;
    std::string read;
    if (t == "float")
      read = name;
    else if (t == "vec2" || t == "vec3" || t == "vec4")
      read = std::string(name) + ".x";
    else if (t == "mat2" || t == "mat3" || t == "mat4")
      read = std::string(name) + "[0].x";
    else
      continue;
    declarations += "varying " + t + " " + name + ";\n";
    // One float of each varying is enough to make it used. For "varying vec2 uv; varying float
    // fog;" the sum becomes "vec4(0.0 + uv.x + fog)", and a mat3 named m contributes "m[0].x".
    reads += " + " + read;
  }
  if (reads.empty()) return {};
  return "#version " + std::to_string(version) + "\n" + declarations +
         "void main() { gl_FragColor = vec4(0.0" + reads + "); }\n";
}

// The active uniforms and attributes of the program's own link (a vertex program linked with a stage
// that reads its varyings, when it has any).
void Reflect(CCgProgram* program, int version) {
  program->parameters.clear();
  // The solo program is the fallback: if the reader is empty, does not compile or does not link,
  // its own active variables are reflected instead.
  GLuint gl = program->solo;
  if (!gl) return;
  GLuint reflection = 0;
  if (program->stage == CG_GL_VERTEX) {
    const std::string reader = VaryingReader(program->text, version);
    if (!reader.empty()) {
      const GLuint fragment = glCreateShader(GL_FRAGMENT_SHADER);
      const char* strings[1] = {reader.c_str()};
      glShaderSource(fragment, 1, strings, nullptr);
      glCompileShader(fragment);
      GLint compiled = GL_FALSE;
      glGetShaderiv(fragment, GL_COMPILE_STATUS, &compiled);
      if (compiled) {
        reflection = glCreateProgram();
        glAttachShader(reflection, program->shader);
        glAttachShader(reflection, fragment);
        for (size_t i = 0; i < std::size(kInputs); ++i) {
          // The bindings match those made in Link, so the temporary program follows the same
          // attribute layout as the ones used for drawing.
          glBindAttribLocation(reflection, static_cast<GLuint>(i), kInputs[i].attribute);
        }
        glLinkProgram(reflection);
        GLint linked = GL_FALSE;
        glGetProgramiv(reflection, GL_LINK_STATUS, &linked);
        if (linked) {
          gl = reflection;
        } else {
          glDeleteProgram(reflection);
          reflection = 0;
        }
      }
      // Still attached to the reflection program if that exists; GL then only marks the shader and
      // frees it when that program is deleted.
      glDeleteShader(fragment);
    }
  }
  ReflectProgram(program, gl);
  // Deleted only after ReflectProgram has copied the names and types out of it.
  if (reflection) glDeleteProgram(reflection);
}

// Appends the attributes first, for a vertex program, and then the uniforms. That is the order in
// which cgGetFirstParameter and cgGetNextParameter walk them.
void ReflectProgram(CCgProgram* program, GLuint gl) {
  GLint count = 0, longest = 0;
  if (program->stage == CG_GL_VERTEX) {
    glGetProgramiv(gl, GL_ACTIVE_ATTRIBUTES, &count);
    glGetProgramiv(gl, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &longest);
    // GL's longest length already counts the terminator; the extra byte also keeps the buffer
    // usable when there are no names at all.
    std::string name(static_cast<size_t>(std::max(longest, 1)) + 1, '\0');
    for (GLint i = 0; i < count; ++i) {
      GLint size = 0;
      GLenum type = 0;
      GLsizei length = 0;
      glGetActiveAttrib(gl, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size, &type,
                        name.data());
      const std::string attribute(name.data(), static_cast<size_t>(length));
      for (size_t row = 0; row < std::size(kInputs); ++row) {
        // An attribute that has no row in kInputs gets no parameter.
        if (attribute != kInputs[row].attribute) continue;
        auto p = std::make_unique<CCgParameter>();
        p->program = program;
        p->name = kInputs[row].member;
        p->glName = attribute;
        p->semantic = kInputs[row].semantic;
        p->type = TypeOf(type, &p->components);
        p->variability = CG_VARYING;
        // The row equals the actual location, because every link binds the names of kInputs by
        // row.
        p->location = static_cast<int>(row);
        program->parameters.push_back(std::move(p));
      }
    }
  }
  glGetProgramiv(gl, GL_ACTIVE_UNIFORMS, &count);
  glGetProgramiv(gl, GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
  std::string name(static_cast<size_t>(std::max(longest, 1)) + 1, '\0');
  // A vertex and a fragment program are linked together: a vertex program's samplers take units from
  // the last combined unit down, a fragment program's from unit 0 up, so that no two samplers of the
  // pair share a unit (the fixed-function stages keep the low units, too).
  GLint combinedUnits = 0;
  // With 32 combined units, a vertex program's samplers get 31, 30 and so on, and a fragment
  // program's get 0, 1 and so on.
  glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &combinedUnits);
  const bool fromTop = program->stage == CG_GL_VERTEX;
  int units = 0;
  for (GLint i = 0; i < count; ++i) {
    GLint size = 0;
    GLenum type = 0;
    GLsizei length = 0;
    glGetActiveUniform(gl, static_cast<GLuint>(i), static_cast<GLsizei>(name.size()), &length, &size, &type,
                       name.data());
    std::string uniform(name.data(), static_cast<size_t>(length));
    // Built-in state such as gl_ModelViewProjectionMatrix is kept up to date by GL and cannot be
    // set through glUniform.
    if (uniform.compare(0, 3, "gl_") == 0) continue;
    auto p = std::make_unique<CCgParameter>();
    p->program = program;
    const CGtype cgType = TypeOf(type, &p->components);
    // An array reflects as its first element ("FloatParams[0]") with its length; a member of a struct
    // array ("Lights[0].Position") is a leaf of its own.
    const bool array = uniform.size() > 3 && uniform.compare(uniform.size() - 3, 3, "[0]") == 0;
    // "FloatParams[0]" with size 4 becomes "FloatParams" with arraySize 4. "Lights[0].Position"
    // does not end in "[0]" and keeps its full name.
    if (array) uniform.resize(uniform.size() - 3);
    p->name = uniform;
    p->glName = uniform;
    // The suffix catches an array of length 1, and the size catches an array reported without the
    // suffix.
    if (array || size > 1) {
      p->type = CG_ARRAY;
      p->elementType = cgType;
      p->arraySize = size;
    } else {
      p->type = cgType;
    }
    if (cgType == CG_SAMPLER1D || cgType == CG_SAMPLER2D || cgType == CG_SAMPLERCUBE) {
      const int k = units++;
      // Counts samplers rather than uniforms, so units stay consecutive. The clamp keeps the unit
      // from going negative when there are more samplers than units.
      p->unit = fromTop ? std::max(combinedUnits - 1 - k, 0) : k;
    }
    p->values.assign(static_cast<size_t>(p->components) * static_cast<size_t>(std::max(size, 1)), 0.0f);
    program->parameters.push_back(std::move(p));
  }
}

// The source as the stage compiles it: the version line (the source's own, else the profile's), the
// stage's name, the entry renamed to "main", then the source without its version line.
std::string StageSource(const char* source, const CProfileInfo& info, const char* entry) {
  std::string text(source);
  std::string version = "#version " + std::to_string(info.glslVersion) + "\n";
  // GLSL lets only comments and blanks stand before #version, so the line is taken out of the
  // source and put ahead of the defines.
  const size_t at = text.find("#version");
  if (at != std::string::npos) {
    const size_t end = text.find('\n', at);
    version = text.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n";
    // The line stays as an empty one so that the driver's line numbers still match the file.
    text.replace(at, end == std::string::npos ? std::string::npos : end - at, "");
  }
  std::string head = version;
  head += info.stage == CG_GL_VERTEX ? "#define CG_VERTEX 1\n" : "#define CG_FRAGMENT 1\n";
  if (std::strcmp(entry, "main") != 0) head += std::string("#define ") + entry + " main\n";
  // The source's lines keep their numbers in the driver's log.
  head += "#line 1\n";
  return head + text;
}

// The entry appears as a function name: the identifier, blanks, then "(".
bool HasFunction(const char* source, const char* entry) {
  const size_t length = std::strlen(entry);
  const auto identifier = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (const char* at = std::strstr(source, entry); at; at = std::strstr(at + 1, entry)) {
    // The hit must not be the tail of a longer name: "main" inside "domain(" is passed over.
    if (at > source && identifier(at[-1])) continue;
    const char* after = at + length;
    while (*after == ' ' || *after == '\t' || *after == '\r' || *after == '\n') ++after;
    // A longer name fails here as well: for the entry "vs", the text "vs2(" has "2" after the
    // match and not a parenthesis.
    if (*after == '(') return true;
  }
  return false;
}

// Releases every GL object that involves the program. The pair entries have to go as well: the map
// is keyed by address, and a later program allocated at the same address would otherwise be given
// the old link.
void DeleteProgramObjects(CCgProgram* program) {
  for (auto it = gPairs.begin(); it != gPairs.end();) {
    if (it->first.first == program || it->first.second == program) {
      if (it->second) glDeleteProgram(it->second);
      // erase returns the following entry, so the loop must not advance again after it.
      it = gPairs.erase(it);
    } else {
      ++it;
    }
  }
  if (program->solo) glDeleteProgram(program->solo);
  if (program->shader) glDeleteShader(program->shader);
  program->solo = 0;
  program->shader = 0;
}

// Compares addresses without reading through the handle, so a context that has already been
// destroyed can be tested and is reported as invalid.
bool IsLiveContext(CCgContext* context) {
  return context && std::any_of(gContexts.begin(), gContexts.end(),
                                [context](const auto& c) { return c.get() == context; });
}

}  // namespace

CGcontext cgCreateContext() {
  gContexts.push_back(std::make_unique<CCgContext>());
  return gContexts.back().get();
}

void cgDestroyContext(CGcontext context) {
  if (!IsLiveContext(context)) {
    SetError(CG_INVALID_CONTEXT_HANDLE_ERROR);
    return;
  }
  while (!context->programs.empty()) cgDestroyProgram(context->programs.back().get());
  // Last, because the programs destroyed above still refer to the context. Each cgDestroyProgram
  // removes its entry from the list, which is what ends that loop.
  std::erase_if(gContexts, [context](const auto& c) { return c.get() == context; });
}

CGprofile cgGetProfile(const char* name) {
  if (!name) return CG_PROFILE_UNKNOWN;
  for (const CProfileInfo& info : kProfiles) {
    if (std::strcmp(info.name, name) == 0) return info.profile;
  }
  return CG_PROFILE_UNKNOWN;
}

const char* cgGetProfileString(CGprofile profile) {
  const CProfileInfo* info = FindProfile(profile);
  return info ? info->name : "unknown";
}

CGbool cgGLIsProfileSupported(CGprofile profile) {
  const CProfileInfo* info = FindProfile(profile);
  if (!info) return CG_FALSE;
  // Without a usable context the version is 0 and no profile is supported.
  return ContextGlslVersion() >= info->glslVersion ? CG_TRUE : CG_FALSE;
}

CGprofile cgGLGetLatestProfile(CGGLenum profileClass) {
  if (profileClass != CG_GL_VERTEX && profileClass != CG_GL_FRAGMENT) {
    SetError(CG_INVALID_ENUMERANT_ERROR);
    return CG_PROFILE_UNKNOWN;
  }
  const int version = ContextGlslVersion();
  CGprofile best = CG_PROFILE_UNKNOWN;
  int bestVersion = 0;
  for (const CProfileInfo& info : kProfiles) {
    // Picks the highest version the context reaches. A context with GLSL 1.10 gets arbvp1 for the
    // vertex class, one with 1.20 or later gets glslv; with version 0 nothing qualifies and the
    // result is CG_PROFILE_UNKNOWN.
    if (info.stage == profileClass && info.glslVersion <= version && info.glslVersion > bestVersion) {
      best = info.profile;
      bestVersion = info.glslVersion;
    }
  }
  return best;
}

void cgGLSetOptimalOptions(CGprofile profile) {
  if (!FindProfile(profile)) SetError(CG_INVALID_PROFILE_ERROR);
}

// Validates, then compiles; nothing is linked yet, so the program has no parameters and cannot be
// bound until cgGLLoadProgram. Each failure returns null and sets an error, and the context keeps
// a program only after a successful compile.
CGprogram cgCreateProgram(CGcontext context, CGenum type, const char* source, CGprofile profile,
                          const char* entry, const char** args) {
  if (!IsLiveContext(context)) {
    SetError(CG_INVALID_CONTEXT_HANDLE_ERROR);
    return nullptr;
  }
  if (type != CG_SOURCE) {
    SetError(CG_INVALID_ENUMERANT_ERROR);
    return nullptr;
  }
  // A null entry means "main". That name is not searched for in the source and needs no rename,
  // while any other entry must be found as a function.
  if (!entry) entry = "main";
  if (!source || !*entry || (std::strcmp(entry, "main") != 0 && !HasFunction(source, entry))) {
    SetError(CG_INVALID_PARAMETER_ERROR);
    return nullptr;
  }
  const CProfileInfo* info = FindProfile(profile);
  if (!info || !cgGLIsProfileSupported(profile)) {
    SetError(CG_INVALID_PROFILE_ERROR);
    return nullptr;
  }

  const GLuint shader = glCreateShader(info->stage == CG_GL_VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const std::string text = StageSource(source, *info, entry);
  const char* strings[1] = {text.c_str()};
  glShaderSource(shader, 1, strings, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (!compiled) {
    // The log must be copied before the shader is deleted.
    context->listing = ShaderLog(shader);
    glDeleteShader(shader);
    SetError(CG_COMPILER_ERROR);
    return nullptr;
  }
  auto program = std::make_unique<CCgProgram>();
  program->context = context;
  program->profile = profile;
  program->stage = info->stage;
  program->shader = shader;
  program->text = text;
  context->programs.push_back(std::move(program));
  return context->programs.back().get();
}

void cgGLLoadProgram(CGprogram program) {
  if (!program) {
    SetError(CG_INVALID_PROGRAM_HANDLE_ERROR);
    return;
  }
  // Loading again does nothing once the link has succeeded, so parameter handles stay valid. After
  // a failed link solo is still 0, and a further call tries again.
  if (!program->solo) {
    program->solo = Link(program->context, {program->shader});
    Reflect(program, FindProfile(program->profile)->glslVersion);
  }
}

void cgGLBindProgram(CGprogram program) {
  if (!program) {
    SetError(CG_INVALID_PROGRAM_HANDLE_ERROR);
    return;
  }
  if (!program->solo) {
    SetError(CG_PROGRAM_BIND_ERROR);
    return;
  }
  // Binding alone does not activate the stage; its profile must be enabled too, in either order,
  // since both calls run Apply.
  gBound[program->stage] = program;
  Apply();
}

void cgDestroyProgram(CGprogram program) {
  if (!program) {
    SetError(CG_INVALID_PROGRAM_HANDLE_ERROR);
    return;
  }
  // If the other stage is still bound and enabled, Apply moves it from the pair to its own solo
  // program.
  const bool wasBound = gBound[program->stage] == program;
  if (wasBound) gBound[program->stage] = nullptr;
  // The pair and solo programs may be in use: leave them before they go.
  if (wasBound) Apply();
  DeleteProgramObjects(program);
  auto& programs = program->context->programs;
  // This frees the program and its parameters, so nothing may touch the handle afterwards.
  std::erase_if(programs, [program](const auto& p) { return p.get() == program; });
}

void cgGLEnableProfile(CGprofile profile) {
  const CProfileInfo* info = FindProfile(profile);
  if (!info) {
    SetError(CG_INVALID_PROFILE_ERROR);
    return;
  }
  gEnabled[info->stage] = true;
  Apply();
}

void cgGLDisableProfile(CGprofile profile) {
  const CProfileInfo* info = FindProfile(profile);
  if (!info) {
    SetError(CG_INVALID_PROFILE_ERROR);
    return;
  }
  gEnabled[info->stage] = false;
  Apply();
}

CGerror cgGetError() {
  // Reading clears the error. There is one slot, so a second failure before the read replaces the
  // first.
  const CGerror error = gLastError;
  gLastError = CG_NO_ERROR;
  return error;
}

const char* cgGetErrorString(CGerror error) {
  switch (error) {
    case CG_NO_ERROR:
      return "no error";
    case CG_COMPILER_ERROR:
      return "the program failed to compile or link (see the listing)";
    case CG_INVALID_PARAMETER_ERROR:
      return "invalid argument";
    case CG_INVALID_PROFILE_ERROR:
      return "the profile is unknown or not supported by the GL context";
    case CG_INVALID_CONTEXT_HANDLE_ERROR:
      return "invalid context handle";
    case CG_INVALID_PROGRAM_HANDLE_ERROR:
      return "invalid program handle";
    case CG_PROGRAM_BIND_ERROR:
      return "the program is not loaded and cannot be bound";
    case CG_INVALID_ENUMERANT_ERROR:
      return "invalid enumerant";
    case CG_INVALID_PARAM_HANDLE_ERROR:
      return "invalid parameter handle";
  }
  return "unknown error";
}

const char* cgGetLastListing(CGcontext context) {
  // The pointer refers to the context's own string; copy the text if it is needed after another
  // failed compile or link or after the context is destroyed.
  return IsLiveContext(context) ? context->listing.c_str() : "";
}

bool CgIsStageEnabled(CGGLenum stage) {
  // The range check comes first because stage is used as an index into a two-element array.
  return (stage == CG_GL_VERTEX || stage == CG_GL_FRAGMENT) && gEnabled[stage];
}

CGprogram CgGetBoundProgram(CGGLenum stage) {
  return stage == CG_GL_VERTEX || stage == CG_GL_FRAGMENT ? gBound[stage] : nullptr;
}

unsigned CgGetActiveGLProgram() {
  return gActiveProgram;
}

// ---- Parameters ----

namespace {

// Finds the parameter by searching its program's list, so each step costs time in proportion to
// the list. The last parameter yields null, which ends a walk.
CCgParameter* Next(CCgParameter* parameter) {
  auto& list = parameter->program->parameters;
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    if (list[i].get() == parameter) return list[i + 1].get();
  }
  return nullptr;
}

// The parameter's floats per element and its element count; false (with the error) for a null one.
bool Check(CCgParameter* p) {
  // Attributes are refused along with null: they are varying and take their data through
  // cgGLSetParameterPointer.
  if (p && p->variability == CG_UNIFORM) return true;
  SetError(CG_INVALID_PARAM_HANDLE_ERROR);
  return false;
}

void SetFloats(CCgParameter* p, const float* values, int count) {
  if (!Check(p) || p->type == CG_ARRAY || p->components == 0) {
    if (p) SetError(CG_INVALID_PARAM_HANDLE_ERROR);
    return;
  }
  // Surplus values are ignored and absent ones become 0: two floats set on a float4 give (x, y, 0,
  // 0), and four set on a float2 keep only x and y.
  const int n = std::min(count, p->components);
  std::fill(p->values.begin(), p->values.begin() + p->components, 0.0f);
  std::copy(values, values + n, p->values.begin());
  Changed(p);
}

void SetArray(CCgParameter* p, long offset, long count, const float* values, int perElement) {
  // The element width must match exactly here, unlike in SetFloats, because the source is read in
  // steps of perElement.
  if (!Check(p) || p->type != CG_ARRAY || p->components != perElement || offset < 0 || count < 0) {
    if (p) SetError(CG_INVALID_PARAM_HANDLE_ERROR);
    return;
  }
  // Elements past the end are dropped: offset 6 and count 4 on an array of 8 give end 8, so the
  // first two source elements go to slots 6 and 7.
  const long end = std::min<long>(offset + count, p->arraySize);
  for (long e = offset; e < end; ++e) {
    std::copy(values + (e - offset) * perElement, values + (e - offset + 1) * perElement,
              p->values.begin() + e * perElement);
  }
  // The whole array is uploaded, not just the changed range; elements that were never set go up as
  // 0.
  Changed(p);
}

// Column-major from row-major.
void Transpose(const float* in, float* out) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out[c * 4 + r] = in[r * 4 + c];
}

// out = a * b, column-major.
void Multiply(const float* a, const float* b, float* out) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
      out[c * 4 + r] = sum;
    }
}

// The inverse by cofactors; the identity's determinant stands in for a singular one.
void Invert(const float* m, float* out) {
  // Collects the adjugate in a local array, so out may be the same buffer as m.
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along one line of the matrix using cofactors already computed. For a diagonal of 2, 2,
  // 2, 1, inv[0] is 4 and the determinant 2 * 4 = 8, which gives 4 / 8 = 0.5.
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // For a determinant this close to 0, out receives the undivided adjugate, which avoids dividing
  // by zero.
  if (std::fabs(det) < 1e-12f) det = 1.0f;
  for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
}

}  // namespace

CGparameter cgGetFirstParameter(CGprogram program, CGenum space) {
  if (!program || space != CG_PROGRAM) {
    SetError(program ? CG_INVALID_ENUMERANT_ERROR : CG_INVALID_PROGRAM_HANDLE_ERROR);
    return nullptr;
  }
  // Null without an error when the program is not loaded yet or has no active parameters.
  return program->parameters.empty() ? nullptr : program->parameters.front().get();
}

CGparameter cgGetNextParameter(CGparameter parameter) {
  if (!parameter) {
    SetError(CG_INVALID_PARAM_HANDLE_ERROR);
    return nullptr;
  }
  return Next(parameter);
}

const char* cgGetParameterName(CGparameter parameter) {
  // The string belongs to the parameter and lives as long as it does. A null handle gives null
  // here, but an empty string in cgGetParameterSemantic.
  return parameter ? parameter->name.c_str() : nullptr;
}
const char* cgGetParameterSemantic(CGparameter parameter) {
  return parameter ? parameter->semantic.c_str() : "";
}
CGtype cgGetParameterType(CGparameter parameter) {
  return parameter ? parameter->type : CG_UNKNOWN_TYPE;
}
CGtype cgGetArrayType(CGparameter parameter) {
  return parameter && parameter->type == CG_ARRAY ? parameter->elementType : CG_UNKNOWN_TYPE;
}
int cgGetArraySize(CGparameter parameter, int dimension) {
  // Arrays are reflected with one dimension, so only dimension 0 has a size.
  return parameter && parameter->type == CG_ARRAY && dimension == 0 ? parameter->arraySize : 0;
}
CGenum cgGetParameterVariability(CGparameter parameter) {
  return parameter ? parameter->variability : CG_UNIFORM;
}
CGenum cgGetParameterDirection(CGparameter) {
  return CG_IN;
}
CGprogram cgGetParameterProgram(CGparameter parameter) {
  return parameter ? parameter->program : nullptr;
}

const char* cgGetTypeString(CGtype type) {
  switch (type) {
    case CG_ARRAY:
      return "array";
    case CG_FLOAT:
      return "float";
    case CG_FLOAT2:
      return "float2";
    case CG_FLOAT3:
      return "float3";
    case CG_FLOAT4:
      return "float4";
    case CG_FLOAT4x4:
      return "float4x4";
    case CG_SAMPLER1D:
      return "sampler1D";
    case CG_SAMPLER2D:
      return "sampler2D";
    case CG_SAMPLERCUBE:
      return "samplerCUBE";
    case CG_INT:
      return "int";
    default:
      return "unknown";
  }
}

void cgGLSetParameter1f(CGparameter parameter, float x) {
  SetFloats(parameter, &x, 1);
}
void cgGLSetParameter2f(CGparameter parameter, float x, float y) {
  const float v[2] = {x, y};
  SetFloats(parameter, v, 2);
}
void cgGLSetParameter4f(CGparameter parameter, float x, float y, float z, float w) {
  const float v[4] = {x, y, z, w};
  SetFloats(parameter, v, 4);
}
void cgGLSetParameter4fv(CGparameter parameter, const float* values) {
  SetFloats(parameter, values, 4);
}
void cgGLSetParameterArray1f(CGparameter parameter, long offset, long count, const float* values) {
  SetArray(parameter, offset, count, values, 1);
}
void cgGLSetParameterArray4f(CGparameter parameter, long offset, long count, const float* values) {
  SetArray(parameter, offset, count, values, 4);
}

void cgGLSetMatrixParameterfr(CGparameter parameter, const float* rowMajor) {
  float m[16];
  // Callers pass rows and the store holds columns, so the matrix is turned before it is kept.
  Transpose(rowMajor, m);
  SetFloats(parameter, m, 16);
}

void cgGLSetMatrixParameterArrayfr(CGparameter parameter, long offset, long count, const float* rowMajor) {
  // A negative count would turn into a huge size_t in the allocation below.
  if (count < 0) count = 0;
  std::vector<float> columns(static_cast<size_t>(count) * 16);
  // Reads count * 16 floats even when the parameter is shorter, so the caller's buffer must hold
  // all of them; SetArray does the clipping afterwards.
  for (long e = 0; e < count; ++e) Transpose(rowMajor + e * 16, columns.data() + e * 16);
  SetArray(parameter, offset, count, columns.data(), 16);
}

// Takes a snapshot of GL's matrices at the time of the call. It has to be called again after the
// modelview or projection matrix changes.
void cgGLSetStateMatrixParameter(CGparameter parameter, CGGLenum matrix, CGGLenum transform) {
  float modelview[16], projection[16], m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  switch (matrix) {
    case CG_GL_MODELVIEW_PROJECTION_MATRIX:
      // GL returns its matrices column-major, the layout Multiply expects. The modelview stands on
      // the right so that it applies to the vertex first.
      Multiply(projection, modelview, m);
      break;
    case CG_GL_MODELVIEW_MATRIX:
      std::copy(modelview, modelview + 16, m);
      break;
    case CG_GL_PROJECTION_MATRIX:
      std::copy(projection, projection + 16, m);
      break;
    default:
      SetError(CG_INVALID_ENUMERANT_ERROR);
      return;
  }
  float out[16];
  switch (transform) {
    case CG_GL_MATRIX_IDENTITY:
      // Already in the stored layout, so the untransformed matrix is copied as it is.
      std::copy(m, m + 16, out);
      break;
    case CG_GL_MATRIX_TRANSPOSE:
      Transpose(m, out);
      break;
    case CG_GL_MATRIX_INVERSE:
      Invert(m, out);
      break;
    case CG_GL_MATRIX_INVERSE_TRANSPOSE: {
      float inverse[16];
      Invert(m, inverse);
      Transpose(inverse, out);
      break;
    }
    default:
      SetError(CG_INVALID_ENUMERANT_ERROR);
      return;
  }
  SetFloats(parameter, out, 16);
}

namespace {
bool IsSampler(const CCgParameter* p) {
  return p && (p->type == CG_SAMPLER1D || p->type == CG_SAMPLER2D || p->type == CG_SAMPLERCUBE);
}
GLenum TargetOf(const CCgParameter* p) {
  // The caller must have checked IsSampler; any type other than cube and 1D is taken as 2D.
  return p->type == CG_SAMPLERCUBE ? GL_TEXTURE_CUBE_MAP
         : p->type == CG_SAMPLER1D ? GL_TEXTURE_1D
                                   : GL_TEXTURE_2D;
}
// Binds `texture` to the sampler's unit and gives the active unit back.
void BindOnUnit(const CCgParameter* p, unsigned texture) {
  GLint active = GL_TEXTURE0;
  // GL reports the active unit as GL_TEXTURE0 + n, so the value can go back to glActiveTexture
  // unchanged.
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(p->unit));
  glBindTexture(TargetOf(p), texture);
  glActiveTexture(static_cast<GLenum>(active));
}
}  // namespace

void cgGLSetTextureParameter(CGparameter parameter, unsigned texture) {
  if (!IsSampler(parameter)) {
    SetError(CG_INVALID_PARAM_HANDLE_ERROR);
    return;
  }
  // Takes effect at the next cgGLEnableTextureParameter; a texture already bound to the unit stays
  // there until then.
  parameter->texture = texture;
}
void cgGLEnableTextureParameter(CGparameter parameter) {
  if (!IsSampler(parameter)) {
    SetError(CG_INVALID_PARAM_HANDLE_ERROR);
    return;
  }
  BindOnUnit(parameter, parameter->texture);
}
void cgGLDisableTextureParameter(CGparameter parameter) {
  if (!IsSampler(parameter)) {
    SetError(CG_INVALID_PARAM_HANDLE_ERROR);
    return;
  }
  // Unbinds only: the remembered texture stays in the parameter, and enabling it again binds the
  // same one.
  BindOnUnit(parameter, 0);
}
unsigned cgGLGetTextureEnum(CGparameter parameter) {
  // A sampler on unit 3 gives GL_TEXTURE3, the value glActiveTexture takes; 0 means the parameter
  // is not a sampler.
  return IsSampler(parameter) ? GL_TEXTURE0 + static_cast<unsigned>(parameter->unit) : 0;
}

void cgGLSetParameterPointer(CGparameter parameter, int size, unsigned type, int stride,
                             const void* pointer) {
  // A location below 0 marks a uniform, which has no vertex array.
  if (!parameter || parameter->location < 0) {
    SetError(CG_INVALID_PARAM_HANDLE_ERROR);
    return;
  }
  // Unsigned bytes are normalized, so a color byte of 255 reaches the shader as 1.0. Other types
  // keep their numeric value, so a short of 300 arrives as 300.0.
  glVertexAttribPointer(static_cast<GLuint>(parameter->location), size, type,
                        type == GL_UNSIGNED_BYTE ? GL_TRUE : GL_FALSE, stride, pointer);
}
void cgGLEnableClientState(CGparameter parameter) {
  if (!parameter || parameter->location < 0) {
    SetError(CG_INVALID_PARAM_HANDLE_ERROR);
    return;
  }
  glEnableVertexAttribArray(static_cast<GLuint>(parameter->location));
}
void cgGLDisableClientState(CGparameter parameter) {
  if (!parameter || parameter->location < 0) {
    SetError(CG_INVALID_PARAM_HANDLE_ERROR);
    return;
  }
  glDisableVertexAttribArray(static_cast<GLuint>(parameter->location));
}
int CgGetAttributeLocation(CGparameter parameter) {
  return parameter ? parameter->location : -1;
}

int CgGetProgramId(CGprogram program) {
  // The GL name of the compiled shader, present as soon as cgCreateProgram succeeds. It is not a
  // linked program; CgGetActiveGLProgram returns the one in use.
  return program ? static_cast<int>(program->shader) : 0;
}
