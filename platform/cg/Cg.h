#pragma once
// The shader runtime the renderer's effect registry calls, in the shape of the Cg runtime's calls, over
// GLSL programs of the current GL context.
//
// Profiles are the GLSL stages a context offers:
//   "arbvp1" / "arbfp1": the vertex and fragment stage with GLSL 1.10, the baseline;
//   "glslv" / "glslf":   the vertex and fragment stage with GLSL 1.20, the latest this runtime uses.
// A program is one stage's GLSL source; a source without a "#version" line gets its profile's. The
// entry function is GLSL's "main". Programs compile when they are created (a failure gives a null
// program, CG_COMPILER_ERROR and the driver's log as the last listing) and link when they are loaded.
//
// Each stage has a bound program and an enabled flag. The GL program in use follows them after every
// bind, enable and disable: the enabled stages' bound programs linked together (pairs are linked once
// and kept), a stage alone with the fixed-function pipeline for the other, or no program at all.
//
// Errors are kept as the last error until cgGetError reads (and clears) it. Everything runs on the
// thread that owns the GL context; profile support, creating, loading and binding need the context
// current.

using CGbool = int;
constexpr CGbool CG_FALSE = 0;
constexpr CGbool CG_TRUE = 1;

using CGcontext = struct CCgContext*;
using CGprogram = struct CCgProgram*;

enum CGprofile : int {
  CG_PROFILE_UNKNOWN = 0,
  CG_PROFILE_ARBVP1,
  CG_PROFILE_ARBFP1,
  CG_PROFILE_GLSLV,
  CG_PROFILE_GLSLF,
};

enum CGerror : int {
  CG_NO_ERROR = 0,
  CG_COMPILER_ERROR,                // the source did not compile or link; see the last listing
  CG_INVALID_PARAMETER_ERROR,       // a null source, or an entry other than "main"
  CG_INVALID_PROFILE_ERROR,         // unknown or unsupported profile
  CG_INVALID_CONTEXT_HANDLE_ERROR,  // a null context
  CG_INVALID_PROGRAM_HANDLE_ERROR,  // a null program
  CG_PROGRAM_BIND_ERROR,            // binding a program that is not loaded
  CG_INVALID_ENUMERANT_ERROR,       // a program kind other than CG_SOURCE, an unknown GL class
};

// What a program's text is: only source text exists here.
enum CGenum : int {
  CG_SOURCE = 0,
  CG_OBJECT = 1,
};

// The program classes cgGLGetLatestProfile chooses among.
enum CGGLenum : int {
  CG_GL_VERTEX = 0,
  CG_GL_FRAGMENT = 1,
};

// A context owns its programs and its last listing. Destroying it destroys its programs.
CGcontext cgCreateContext();
void cgDestroyContext(CGcontext context);

// The profile of a name (case as written above), CG_PROFILE_UNKNOWN for any other; and back ("unknown"
// for CG_PROFILE_UNKNOWN).
CGprofile cgGetProfile(const char* name);
const char* cgGetProfileString(CGprofile profile);

// True when the current context runs the profile's stage at its GLSL version.
CGbool cgGLIsProfileSupported(CGprofile profile);
// The supported profile of the class with the highest GLSL version; CG_PROFILE_UNKNOWN when none.
CGprofile cgGLGetLatestProfile(CGGLenum profileClass);
// Nothing to set for GLSL (the driver picks its own options); kept for the callers' sequence.
void cgGLSetOptimalOptions(CGprofile profile);

// Compiles the source for the profile's stage. `entry` is null or "main"; `args` are not used (GLSL
// takes no compiler arguments). Null on failure, with the error set.
CGprogram cgCreateProgram(CGcontext context, CGenum type, const char* source, CGprofile profile,
                          const char* entry, const char** args);
// Links the program on its own (with the fixed-function pipeline for the other stage); a link failure
// sets CG_COMPILER_ERROR and the listing.
void cgGLLoadProgram(CGprogram program);
// Makes a loaded program its stage's bound program.
void cgGLBindProgram(CGprogram program);
// Frees the program and its GL objects; a stage that had it bound has none afterwards.
void cgDestroyProgram(CGprogram program);

// Turns the profile's stage on or off.
void cgGLEnableProfile(CGprofile profile);
void cgGLDisableProfile(CGprofile profile);

// The last error, cleared by the call; its text.
CGerror cgGetError();
const char* cgGetErrorString(CGerror error);
// The driver's log of the context's last failed compile or link ("" when none).
const char* cgGetLastListing(CGcontext context);

// What the runtime has: whether the stage is enabled, its bound program, and the GL program now in use
// (0 when none). For tests and diagnostics.
bool CgIsStageEnabled(CGGLenum stage);
CGprogram CgGetBoundProgram(CGGLenum stage);
unsigned CgGetActiveGLProgram();
