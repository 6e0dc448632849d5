/*
 * Turns one Cg text into a vertex program, a fragment program or both, and switches them on and
 * off around a draw. Load drops the old state, reads the text and expands its includes; Compile
 * then builds the stages, binds their parameters and collects the default values. BeginPass and
 * EndPass bracket a draw: fixed vertex arrays replace a vertex program that is absent or skipped
 * for picking, and plain texture units replace an absent fragment program. The binding list and
 * the point-size flag link compilation to the passes.
 */
#include "render/shaders/HardwareShaderEffect.h"

// Has to come before the GL headers, because glext.h declares its function prototypes only when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/log/Console.h"
#include "core/reflection/PropertyDesc.h"
#include "core/reflection/PropertyList.h"
#include "core/settings/GameDebugFeel.h"
#include "core/storage/InputFile.h"
#include "properties/HardwareShaderParamPackage.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/Picking.h"
#include "render/effects/HardwareShaderManager.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/RenderItem.h"
#include "render/shaders/ShaderSource.h"
#include "render/textures/GLTexture.h"

namespace {

bool ReportShaders() {
  return gGameDebugFeel && gGameDebugFeel->Report_hardware_shaders;
}

// The whole file of the folder, or empty when it cannot be opened or is empty.
std::string ReadShaderFile(const std::string& name, const char* extension, int mode) {
  const std::string path = std::string(CHardwareShaderManager::kShaderFolder) + name;
  CInputFile file;
  if (!file.Open(path.c_str(), mode, extension)) return {};
  const uint32_t size = file.GetSize();
  if (size == 0) return {};
  std::string text(size, '\0');
  if (!file.Read(text.data(), static_cast<int32_t>(size))) {
    // A text-mode read may come back shorter (line ends folded); keep what arrived.
    text.resize(std::strlen(text.c_str()));
  }
  text.resize(std::strlen(text.c_str()));  // the text ends at its first zero byte
  return text;
}

// Both selectors move together: the first steers texture binding and enabling, the second the
// texture coordinate arrays.
void SelectUnit(int unit) {
  GlActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
  GlClientActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

// Coordinate replacement is state of the active texture unit, which is why BeginPass repeats this
// call for each unit it textures itself.
void EnablePointSprites() {
  glTexEnvi(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, 1);
  glEnable(GL_POINT_SPRITE_ARB);
}

bool PickingOn() {
  return gSelectionPicking != 0;
}

// Point sprites for a vertex program that writes its point size: GL_NV_point_sprite, or
// GL_ARB_point_sprite or GL 2.0's point sprites, which take the same switches; the Rendering setting
// "Enable_nv_point_sprite_extension" turns them all off.
bool PointSpritesAvailable() {
  if (gGLCaps.pointSprite) return true;
  if (!gEnableNvPointSpriteExtension) return false;
  if (GLHasExtension("GL_ARB_point_sprite")) return true;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  int major = 0;
  // Only the leading integer is read: "2.1" gives 2 and passes, "1.5" gives 1 and fails.
  return version && std::sscanf(version, "%d", &major) == 1 && major >= 2;
}

}  // namespace

CHardwareShaderEffect::CHardwareShaderEffect(const char* name) : CRenderEffect(name) {}

CHardwareShaderEffect::~CHardwareShaderEffect() {
  // The destructor does its own teardown instead of calling Release, which would also declare the
  // parameters again.
  UndoBindingState();
  bindings_.clear();
  defaults_.clear();
  if (fragmentProgram_) cgDestroyProgram(fragmentProgram_);
  if (vertexProgram_) cgDestroyProgram(vertexProgram_);
}

void CHardwareShaderEffect::Load() {
  const char* name = GetName() ? GetName() : "";
  if (ReportShaders() && gConsole) gConsole->print("Loading CG pixel shader: %s\n", name);
  // Comes before the read, so a missing or empty file leaves the effect without programs rather
  // than with the previous ones.
  Release();
  const std::string text = ReadShaderFile(name, ".cg", 1);
  if (text.empty()) return;
  const std::string expanded = ExpandShaderIncludes(
      text, [](const std::string& include) { return ReadShaderFile(include, ".cginc", 0); });
  Compile(expanded);
}

void CHardwareShaderEffect::Unload() {
  if (ReportShaders() && gConsole)
    gConsole->print("Unloading CG pixel shader: %s\n", GetName() ? GetName() : "");
  Release();
}

CGprogram CHardwareShaderEffect::CompileStage(const std::string& source, CGprofile profile, const char* entry,
                                              bool vertex) {
  CGprogram program = cgCreateProgram(gHardwareShaderManager.GetCgContext(), CG_SOURCE, source.c_str(),
                                      profile, entry, nullptr);
  if (program) {
    // A Cg program has to be loaded into GL before cgGLBindProgram can use it, so creation and
    // loading stay together.
    cgGLLoadProgram(program);
    if (ReportShaders() && gConsole) {
      gConsole->print(vertex ? "Vertex program successfully compiled, id: %d\n"
                             : "Fragment program successfully compiled, id: %d\n",
                      CgGetProgramId(program));
    }
    return program;
  }
  if (gConsole) {
    gConsole->print(3, "Src: \n");
    // Printed through "%s" because shader source may contain percent signs, which would otherwise
    // be read as formats.
    gConsole->print(3, "%s", source.c_str());
    gConsole->print(1, vertex ? "Vertex shader compile error: %s\n" : "Fragment shader compile error: %s\n",
                    cgGetLastListing(gHardwareShaderManager.GetCgContext()));
  }
  valid_ = false;
  return nullptr;
}

// One text carries both stages, told apart by plain substring searches: "vertex(" asks for a
// vertex program, "main(" for a fragment program. A stage that is not in the text is no error, but
// one that is present without a known profile clears valid_.
void CHardwareShaderEffect::Compile(const std::string& text) {
  valid_ = true;
  if (text.find("vertex(") != std::string::npos) {
    const CGprofile profile = gHardwareShaderManager.GetVertexProfile();
    if (profile == CG_PROFILE_UNKNOWN) {
      valid_ = false;
    } else {
      const std::string source = CommentOutShaderEntry(text, "main");
      if (source.find("vertexPS(") != std::string::npos && PointSpritesAvailable()) {
        // Calls cgCreateProgram directly instead of CompileStage, since a failure here must
        // neither clear valid_ nor print an error while the plain entry can still succeed.
        vertexProgram_ = cgCreateProgram(gHardwareShaderManager.GetCgContext(), CG_SOURCE, source.c_str(),
                                         profile, "vertexPS", nullptr);
        if (vertexProgram_) {
          computesPointSize_ = true;
          cgGLLoadProgram(vertexProgram_);
          if (ReportShaders() && gConsole) {
            gConsole->print("Vertex program successfully compiled, id: %d\n", CgGetProgramId(vertexProgram_));
          }
        } else {
          // Reading the error also clears it, so the check after both stages does not see this
          // failed attempt.
          cgGetError();  // the plain entry is tried next
        }
      }
      if (!vertexProgram_) vertexProgram_ = CompileStage(source, profile, "vertex", true);
    }
  } else if (ReportShaders() && gConsole) {
    gConsole->print("No vertex program found\n");
  }

  if (text.find("main(") != std::string::npos) {
    const CGprofile profile = gHardwareShaderManager.GetFragmentProfile();
    if (profile == CG_PROFILE_UNKNOWN) {
      valid_ = false;
    } else {
      const std::string source = CommentOutShaderEntry(CommentOutShaderEntry(text, "vertex"), "vertexPS");
      fragmentProgram_ = CompileStage(source, profile, "main", false);
    }
  } else if (ReportShaders() && gConsole) {
    gConsole->print("No fragment program found\n");
  }
  gHardwareShaderManager.CheckCgError();

  // The vertex stage is walked first, so its bindings fill the front of the list and
  // vertexBindingCount_ marks where the fragment ones begin. With 5 vertex and 3 fragment bindings
  // the count is 5 and the fragment ones sit at 5 to 7. Swapping the walks would break that split.
  WalkParameters(vertexProgram_, true);
  vertexBindingCount_ = static_cast<int32_t>(bindings_.size());
  WalkParameters(fragmentProgram_, false);
  ReadDirectives(text);
  if (computesPointSize_ && ReportShaders() && gConsole)
    gConsole->print("Vertex program computes point size");
}

void CHardwareShaderEffect::WalkParameters(CGprogram program, bool vertex) {
  // A stage that is absent or failed to compile is null and adds no bindings, so Compile need not
  // test for it.
  if (!program) return;
  for (CGparameter p = cgGetFirstParameter(program, CG_PROGRAM); p; p = cgGetNextParameter(p)) {
    const char* name = cgGetParameterName(p);
    // The runtime lists a struct's members as leaves; a member of "SpecularSource" shows the struct.
    if (vertex && name && strncasecmp(name, "SpecularSource.", 15) == 0) usesSpecularSource_ = true;
    BindParameter(p, vertex);
  }
}

void CHardwareShaderEffect::ReadDirectives(const std::string& text) {
  if (text.find("#hidden") != std::string::npos) listed_ = false;
  if (text.find("#invertalpha") != std::string::npos) invertsAlpha_ = true;
  ReadShaderDefaults(text, [this](const CShaderDefault& entry) {
    if (ReportShaders() && gConsole)
      gConsole->print("Default param: %s = %s\n", entry.name.c_str(), entry.value.c_str());
    CPropertyList* list = GetParameterList();
    // A hit inside an embedded object of the list moves the object pointer away from the list's own.
    char self = 0;
    void* object = &self;
    CPropertyDesc* desc = list ? list->Find(entry.name.c_str(), object) : nullptr;
    // The entry is kept only if the object pointer comes back unchanged, because
    // InitParameterDefaults later hands the descriptor the package itself, not an object embedded
    // in it.
    if (!desc || object != &self) {
      if (gConsole)
        gConsole->print(1, "Parameter %s not found in the variable manager\n", entry.name.c_str());
      return;
    }
    defaults_.push_back(CDefault{desc, entry.value, !entry.value.empty()});
  });
}

// Entries are applied in list order, so if two name the same property the later one is parsed
// last. An entry without a value leaves its property as the package had it.
void CHardwareShaderEffect::InitParameterDefaults(CHardwareShaderParamPackage& package) const {
  for (const CDefault& entry : defaults_) {
    if (entry.hasValue) entry.desc->ParseText(&package, entry.value.c_str());
  }
}

// Switches off only what the flags record as on, then clears them, so a repeated call does
// nothing. EndPass, Release and the destructor can therefore each call it without checking.
void CHardwareShaderEffect::UndoBindingState() {
  for (CBinding& binding : bindings_) {
    if (binding.clientStateOn) cgGLDisableClientState(binding.parameter);
    if (binding.textureOn) cgGLDisableTextureParameter(binding.parameter);
    binding.clientStateOn = false;
    binding.textureOn = false;
  }
}

void CHardwareShaderEffect::Release() {
  // The parameter handles in bindings_ belong to the programs, so their states are undone and the
  // list emptied before the programs are destroyed.
  UndoBindingState();
  defaults_.clear();
  bindings_.clear();
  vertexBindingCount_ = 0;
  if (fragmentProgram_) cgDestroyProgram(fragmentProgram_);
  if (vertexProgram_) cgDestroyProgram(vertexProgram_);
  fragmentProgram_ = nullptr;
  vertexProgram_ = nullptr;
  // defaults_ holds descriptors found through the parameter list, so it is emptied before the
  // parameters are declared again.
  DeclareParameters();
  usesPositions_ = false;
  usesNormals_ = false;
  baseTexCoordSet_ = -1;
  lightmapTexCoordSet_ = -1;
  usesSkinning_ = false;
  usesVertexColors_ = false;
  usesTangents_ = false;
  usesSpecularSource_ = false;
  computesPointSize_ = false;
  listed_ = true;
}

// Returns false only when the fixed vertex arrays cannot be bound; at that point no profile,
// texture unit or point-size switch has been enabled here. While picking, both programs and the
// textures are left out and only the geometry arrays are set up.
bool CHardwareShaderEffect::BeginPass(CRenderItem& item, int) {
  const bool picking = PickingOn();
  if (!picking) SetPassParameters(item);
  const bool useVertex = vertexProgram_ && !picking;
  const bool useFragment = fragmentProgram_ && !picking;

  if (useVertex) {
    cgGLBindProgram(vertexProgram_);
    gHardwareShaderManager.CheckCgError();
  } else if (item.vertexBuffer) {
    if (!item.vertexBuffer->BindArrays(0, 0, 0, 1, 2)) return false;
  }

  if (useFragment) {
    cgGLBindProgram(fragmentProgram_);
    gHardwareShaderManager.CheckCgError();
    if (computesPointSize_) EnablePointSprites();
  } else if (!picking) {
    // A name of 0 or below means the slot has no texture. Counting down leaves the lowest textured
    // unit selected: with names in slots 0 and 2, unit 2 is set up first and unit 0 stays active.
    for (int unit = 7; unit >= 0; --unit) {
      const int32_t name = item.params.textureNames[unit];
      if (name <= 0) continue;
      SelectUnit(unit);
      glEnable(GL_TEXTURE_2D);
      BindGLTexture(static_cast<GLuint>(name), false);
      if (computesPointSize_) EnablePointSprites();
    }
  }

  if (useVertex) {
    // Binding only chooses the program; GL keeps using its fixed vertex stage until the profile is
    // enabled.
    cgGLEnableProfile(gHardwareShaderManager.GetVertexProfile());
    gHardwareShaderManager.CheckCgError();
  }
  if (useFragment) {
    cgGLEnableProfile(gHardwareShaderManager.GetFragmentProfile());
    gHardwareShaderManager.CheckCgError();
  }
  // Without this switch GL ignores the size the vertex program writes and uses the fixed point
  // size.
  if (computesPointSize_) glEnable(GL_VERTEX_PROGRAM_POINT_SIZE);
  return true;
}

void CHardwareShaderEffect::EndPass(CRenderItem& item) {
  if (computesPointSize_) glDisable(GL_VERTEX_PROGRAM_POINT_SIZE);
  // A unit count of 0 is treated as 1, so unit 0 is still reset.
  const int units = gGLCaps.textureUnits > 0 ? gGLCaps.textureUnits : 1;
  // Picking is read afresh here, so it has to keep its value between BeginPass and EndPass for
  // this branch to match the one taken there.
  if (vertexProgram_ && !PickingOn()) {
    cgGLDisableProfile(gHardwareShaderManager.GetVertexProfile());
    gHardwareShaderManager.CheckCgError();
  } else {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisable(GL_LIGHTING);
    for (int unit = units - 1; unit >= 0; --unit) {
      SelectUnit(unit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisable(GL_TEXTURE_2D);
    }
  }
  if (fragmentProgram_) {
    cgGLDisableProfile(gHardwareShaderManager.GetFragmentProfile());
    gHardwareShaderManager.CheckCgError();
    if (computesPointSize_) glDisable(GL_POINT_SPRITE_ARB);
  } else {
    // The cap of 8 matches the slots BeginPass reads: 16 units give 7 down to 0, 4 units give 3
    // down to 0. The texture names must be unchanged since BeginPass, because they decide which
    // units are switched off.
    for (int unit = std::min(units, 8) - 1; unit >= 0; --unit) {
      if (item.params.textureNames[unit] <= 0) continue;
      SelectUnit(unit);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      glDisable(GL_TEXTURE_2D);
      if (computesPointSize_) glDisable(GL_POINT_SPRITE_ARB);
    }
  }
  // Disabling a profile does not switch off the arrays and textures enabled for single parameters,
  // so these are undone one by one.
  UndoBindingState();
}
