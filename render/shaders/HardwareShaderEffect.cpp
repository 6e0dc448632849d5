#include "render/shaders/HardwareShaderEffect.h"

#include "app/log/Console.h"
#include "app/settings/GameDebugFeel.h"

namespace {

bool ReportShaders() {
  return gGameDebugFeel && gGameDebugFeel->Report_hardware_shaders;
}

}  // namespace

CHardwareShaderEffect::CHardwareShaderEffect(const char* name) : CRenderEffect(name) {}

CHardwareShaderEffect::~CHardwareShaderEffect() {
  DestroyPrograms();
}

void CHardwareShaderEffect::Load() {
  if (ReportShaders() && gConsole)
    gConsole->print("Loading CG pixel shader: %s\n", GetName() ? GetName() : "");
  Release();
}

void CHardwareShaderEffect::Unload() {
  if (ReportShaders() && gConsole)
    gConsole->print("Unloading CG pixel shader: %s\n", GetName() ? GetName() : "");
  Release();
}

void CHardwareShaderEffect::DestroyPrograms() {
  if (fragmentProgram_) cgDestroyProgram(fragmentProgram_);
  if (vertexProgram_) cgDestroyProgram(vertexProgram_);
  fragmentProgram_ = nullptr;
  vertexProgram_ = nullptr;
}

void CHardwareShaderEffect::Release() {
  DestroyPrograms();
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

bool CHardwareShaderEffect::BeginPass(CRenderItem&, int) {
  // Without programs there is nothing to draw with.
  return false;
}

void CHardwareShaderEffect::EndPass(CRenderItem&) {}
