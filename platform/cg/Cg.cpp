#include "platform/cg/Cg.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct CCgProgram {
  CCgContext* context = nullptr;
  CGprofile profile = CG_PROFILE_UNKNOWN;
  CGGLenum stage = CG_GL_VERTEX;
  GLuint shader = 0;
  GLuint solo = 0;  // the program linked alone; 0 until loaded
};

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

constexpr CProfileInfo kProfiles[] = {
    {CG_PROFILE_ARBVP1, "arbvp1", CG_GL_VERTEX, 110},
    {CG_PROFILE_ARBFP1, "arbfp1", CG_GL_FRAGMENT, 110},
    {CG_PROFILE_GLSLV, "glslv", CG_GL_VERTEX, 120},
    {CG_PROFILE_GLSLF, "glslf", CG_GL_FRAGMENT, 120},
};

std::vector<std::unique_ptr<CCgContext>> gContexts;
CGerror gLastError = CG_NO_ERROR;
CCgProgram* gBound[2] = {};
bool gEnabled[2] = {};
GLuint gActiveProgram = 0;
// Vertex and fragment programs linked together, by pair; 0 for a pair that failed to link.
std::map<std::pair<CCgProgram*, CCgProgram*>, GLuint> gPairs;

const CProfileInfo* FindProfile(CGprofile profile) {
  for (const CProfileInfo& info : kProfiles) {
    if (info.profile == profile) return &info;
  }
  return nullptr;
}

// "4.50" -> 450, "1.20 ..." -> 120; 0 when it cannot be read.
int ParseVersion(const char* text) {
  int major = 0, minor = 0;
  if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 0;
  // GLSL minors have two digits ("1.20"), GL's one ("2.1"); both compare as hundredths.
  if (minor < 10) minor *= 10;
  return major * 100 + minor;
}

// The context's GLSL version (hundredths); 0 without a context or without GL 2.0 shaders.
int ContextGlslVersion() {
  const int gl = ParseVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  if (gl < 200) return 0;
  return ParseVersion(reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
}

void SetError(CGerror error) {
  gLastError = error;
}

std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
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
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked) return program;
  context->listing = ProgramLog(program);
  glDeleteProgram(program);
  SetError(CG_COMPILER_ERROR);
  return 0;
}

GLuint PairProgram(CCgProgram* vertex, CCgProgram* fragment) {
  const auto key = std::make_pair(vertex, fragment);
  if (auto it = gPairs.find(key); it != gPairs.end()) return it->second;
  const GLuint program = Link(vertex->context, {vertex->shader, fragment->shader});
  gPairs.emplace(key, program);
  return program;
}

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
  gActiveProgram = program;
  glUseProgram(program);
}

void DeleteProgramObjects(CCgProgram* program) {
  for (auto it = gPairs.begin(); it != gPairs.end();) {
    if (it->first.first == program || it->first.second == program) {
      if (it->second) glDeleteProgram(it->second);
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
  if (!source || (entry && std::strcmp(entry, "main") != 0)) {
    SetError(CG_INVALID_PARAMETER_ERROR);
    return nullptr;
  }
  const CProfileInfo* info = FindProfile(profile);
  if (!info || !cgGLIsProfileSupported(profile)) {
    SetError(CG_INVALID_PROFILE_ERROR);
    return nullptr;
  }

  const GLuint shader = glCreateShader(info->stage == CG_GL_VERTEX ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  char version[32];
  std::snprintf(version, sizeof version, "#version %d\n", info->glslVersion);
  const bool ownVersion = std::strstr(source, "#version") != nullptr;
  const char* strings[2] = {version, source};
  glShaderSource(shader, ownVersion ? 1 : 2, ownVersion ? strings + 1 : strings, nullptr);
  glCompileShader(shader);
  GLint compiled = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (!compiled) {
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
  context->programs.push_back(std::move(program));
  return context->programs.back().get();
}

void cgGLLoadProgram(CGprogram program) {
  if (!program) {
    SetError(CG_INVALID_PROGRAM_HANDLE_ERROR);
    return;
  }
  if (!program->solo) program->solo = Link(program->context, {program->shader});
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
  gBound[program->stage] = program;
  Apply();
}

void cgDestroyProgram(CGprogram program) {
  if (!program) {
    SetError(CG_INVALID_PROGRAM_HANDLE_ERROR);
    return;
  }
  const bool wasBound = gBound[program->stage] == program;
  if (wasBound) gBound[program->stage] = nullptr;
  // The pair and solo programs may be in use: leave them before they go.
  if (wasBound) Apply();
  DeleteProgramObjects(program);
  auto& programs = program->context->programs;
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
  }
  return "unknown error";
}

const char* cgGetLastListing(CGcontext context) {
  return IsLiveContext(context) ? context->listing.c_str() : "";
}

bool CgIsStageEnabled(CGGLenum stage) {
  return (stage == CG_GL_VERTEX || stage == CG_GL_FRAGMENT) && gEnabled[stage];
}

CGprogram CgGetBoundProgram(CGGLenum stage) {
  return stage == CG_GL_VERTEX || stage == CG_GL_FRAGMENT ? gBound[stage] : nullptr;
}

unsigned CgGetActiveGLProgram() {
  return gActiveProgram;
}
