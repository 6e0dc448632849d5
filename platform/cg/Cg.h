#pragma once
// The shader runtime the renderer's effect registry calls, in the shape of the Cg runtime's calls, over
// GLSL programs of the current GL context.
//
// One source file may hold both stages: a program compiles the source for its profile's stage with
// "CG_VERTEX" or "CG_FRAGMENT" defined, and the chosen entry function becomes the stage's "main" (a
// source guards each stage's own declarations, such as attributes, with those names).
//
// Profiles are the GLSL stages a context offers:
//   "arbvp1" / "arbfp1": the vertex and fragment stage with GLSL 1.10, the baseline;
//   "glslv" / "glslf":   the vertex and fragment stage with GLSL 1.20, the latest this runtime uses.
// A program is one stage's GLSL source; a source without a "#version" line gets its profile's. The
// entry function is any function of the source (null: "main"). Programs compile when they are created (a
// failure gives a null program, CG_COMPILER_ERROR and the driver's log as the last listing) and link when
// they are loaded.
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
using CGparameter = struct CCgParameter*;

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
  CG_INVALID_PARAMETER_ERROR,       // a null source or an empty entry name
  CG_INVALID_PROFILE_ERROR,         // unknown or unsupported profile
  CG_INVALID_CONTEXT_HANDLE_ERROR,  // a null context
  CG_INVALID_PROGRAM_HANDLE_ERROR,  // a null program
  CG_PROGRAM_BIND_ERROR,            // binding a program that is not loaded
  CG_INVALID_ENUMERANT_ERROR,       // a program kind other than CG_SOURCE, an unknown GL class
  CG_INVALID_PARAM_HANDLE_ERROR,    // a null parameter, or a setter that does not fit its type
};

// What a program's text is: only source text exists here.
enum CGenum : int {
  CG_SOURCE = 0,
  CG_OBJECT = 1,
  CG_PROGRAM = 2,  // the program's parameter list (cgGetFirstParameter)
  CG_IN = 3,       // directions
  CG_OUT = 4,
  CG_UNIFORM = 5,  // variabilities
  CG_VARYING = 6,
};

// Parameter types. An array parameter is CG_ARRAY with an element type and a size.
enum CGtype : int {
  CG_UNKNOWN_TYPE = 0,
  CG_ARRAY,
  CG_FLOAT,
  CG_FLOAT2,
  CG_FLOAT3,
  CG_FLOAT4,
  CG_FLOAT4x4,
  CG_SAMPLER1D,
  CG_SAMPLER2D,
  CG_SAMPLERCUBE,
  CG_INT,
};

// The program classes cgGLGetLatestProfile chooses among.
enum CGGLenum : int {
  CG_GL_VERTEX = 0,
  CG_GL_FRAGMENT = 1,
  CG_GL_MODELVIEW_PROJECTION_MATRIX = 2,  // state matrices (cgGLSetStateMatrixParameter)
  CG_GL_MODELVIEW_MATRIX = 3,
  CG_GL_PROJECTION_MATRIX = 4,
  CG_GL_MATRIX_IDENTITY = 10,  // transforms of a state matrix
  CG_GL_MATRIX_TRANSPOSE = 11,
  CG_GL_MATRIX_INVERSE = 12,
  CG_GL_MATRIX_INVERSE_TRANSPOSE = 13,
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

// Compiles the source for the profile's stage with the stage's name defined and `entry` (null: "main")
// as the stage's main; `args` are not used (GLSL takes no compiler arguments). Null on failure, with
// the error set and the driver's log as the last listing.
CGprogram cgCreateProgram(CGcontext context, CGenum type, const char* source, CGprofile profile,
                          const char* entry, const char** args);
// Links the program on its own (with the fixed-function pipeline for the other stage) and reflects its
// parameters; a link failure sets CG_COMPILER_ERROR and the listing and leaves no parameters.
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

// ---- Parameters ----
// A loaded program's parameters are its active uniforms and, for a vertex program, its active
// attributes. Uniforms keep their GLSL names ("FloatParam0_Speed", "Lights[0].Position" for a member
// of a struct array); a uniform array is one CG_ARRAY parameter under its name without "[0]". An
// attribute named "IN_<member>" is the varying input "IN.<member>" with that member's semantic
// ("IN_position": POSITION, "IN_uv0": TEXCOORD0, ...); attributes bind to fixed locations, so every
// program agrees on them. Built-in GL inputs ("gl_...") are not parameters.
//
// Values are kept by the parameter and handed to the GL program in use whenever the program is put in
// use and whenever a value is set while it is in use; a program linked with the other stage's program
// receives both programs' values.

// The program's first parameter (`space` is CG_PROGRAM) and the next one; null at the end.
CGparameter cgGetFirstParameter(CGprogram program, CGenum space);
CGparameter cgGetNextParameter(CGparameter parameter);
const char* cgGetParameterName(CGparameter parameter);
// The semantic of a varying input ("" for uniforms).
const char* cgGetParameterSemantic(CGparameter parameter);
CGtype cgGetParameterType(CGparameter parameter);
// The element type of an array parameter; CG_UNKNOWN_TYPE for others.
CGtype cgGetArrayType(CGparameter parameter);
// The length of an array parameter's dimension 0; 0 for others.
int cgGetArraySize(CGparameter parameter, int dimension);
CGenum cgGetParameterVariability(CGparameter parameter);  // CG_UNIFORM or CG_VARYING
CGenum cgGetParameterDirection(CGparameter parameter);    // CG_IN
CGprogram cgGetParameterProgram(CGparameter parameter);
const char* cgGetTypeString(CGtype type);

// Uniform values. Components beyond the parameter's size are dropped; missing ones are 0.
void cgGLSetParameter1f(CGparameter parameter, float x);
void cgGLSetParameter2f(CGparameter parameter, float x, float y);
void cgGLSetParameter4f(CGparameter parameter, float x, float y, float z, float w);
void cgGLSetParameter4fv(CGparameter parameter, const float* values);
// Elements offset..offset+count-1 of a float (float4) array; elements past the array are not written.
void cgGLSetParameterArray1f(CGparameter parameter, long offset, long count, const float* values);
void cgGLSetParameterArray4f(CGparameter parameter, long offset, long count, const float* values);
// A float4x4 (or elements of a float4x4 array) from row-major values.
void cgGLSetMatrixParameterfr(CGparameter parameter, const float* rowMajor);
void cgGLSetMatrixParameterArrayfr(CGparameter parameter, long offset, long count, const float* rowMajor);
// A float4x4 from GL's current matrices: CG_GL_MODELVIEW_PROJECTION_MATRIX (projection times
// modelview), CG_GL_MODELVIEW_MATRIX or CG_GL_PROJECTION_MATRIX, with one of the four transforms.
void cgGLSetStateMatrixParameter(CGparameter parameter, CGGLenum matrix, CGGLenum transform);
// The texture of a sampler; enabling binds it to the sampler's own unit, disabling unbinds it. Every
// sampler of a vertex and a fragment program linked together has a unit of its own: a fragment
// program's samplers count from unit 0 up, a vertex program's from the last combined unit down.
void cgGLSetTextureParameter(CGparameter parameter, unsigned texture);
void cgGLEnableTextureParameter(CGparameter parameter);
void cgGLDisableTextureParameter(CGparameter parameter);
// The texture unit of a sampler (GL_TEXTURE0 + unit); 0 for others.
unsigned cgGLGetTextureEnum(CGparameter parameter);
// A varying input's array (glVertexAttribPointer: `type` GL_FLOAT or GL_UNSIGNED_BYTE, the latter
// normalised to 0..1) and its enabling.
void cgGLSetParameterPointer(CGparameter parameter, int size, unsigned type, int stride, const void* pointer);
void cgGLEnableClientState(CGparameter parameter);
void cgGLDisableClientState(CGparameter parameter);
// The attribute location of a varying input, or -1.
int CgGetAttributeLocation(CGparameter parameter);

// What the runtime has: whether the stage is enabled, its bound program, and the GL program now in use
// (0 when none). For tests and diagnostics.
bool CgIsStageEnabled(CGGLenum stage);
CGprogram CgGetBoundProgram(CGGLenum stage);
unsigned CgGetActiveGLProgram();
// A program's number for messages (its GL shader object); 0 for none.
int CgGetProgramId(CGprogram program);
