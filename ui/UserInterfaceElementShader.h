#pragma once
// CLEUserInterfaceElementShader: fills the element's rectangle with a named render effect whose
// parameters scripts set from their text form, with texture tiling and a clock of its own (the global
// timer's seconds times a scale plus an offset). An effect name the registry does not know leaves the
// element drawing nothing. Main thread; drawing needs a current GL context.

#include <memory>

#include "ui/UserInterfaceElement.h"

class CHardwareShaderParamPackage;
class CRenderEffect;
class CRenderItem;
class CVertexBuffer;

class CLEUserInterfaceElementShader : public CLEUserInterfaceElement {
 public:
  CLEUserInterfaceElementShader();
  ~CLEUserInterfaceElementShader() override;

  // A new render item and parameter package bound to the effect of the name (null: "#Texture&Light").
  void SetShader(const char* name);
  // The effect's parameter of the name parses the text into the package; null or unknown names, or no
  // effect, change nothing.
  void SetShaderParameter(const char* name, const char* value);
  void SetTextureTiling(float u = 1, float v = 1) {
    tilingU_ = u;
    tilingV_ = v;
  }
  void SetTimeScale(float scale = 1, float offset = 0) {
    timeScale_ = scale;
    timeOffset_ = offset;
  }
  // The effect's time for the global timer's time in seconds.
  float EffectTime(double seconds) const { return static_cast<float>(seconds) * timeScale_ + timeOffset_; }

  void RenderContent() override;

  CRenderEffect* GetEffect() const;
  CHardwareShaderParamPackage* GetPackage() const { return package_.get(); }
  CRenderItem* GetRenderItem() const { return item_.get(); }
  float TilingU() const { return tilingU_; }
  float TilingV() const { return tilingV_; }
  float TimeScale() const { return timeScale_; }
  float TimeOffset() const { return timeOffset_; }

 private:
  // The quad's vertices, which the effect's pass binds.
  std::unique_ptr<CVertexBuffer> quad_;
  std::unique_ptr<CRenderItem> item_;
  std::unique_ptr<CHardwareShaderParamPackage> package_;
  float tilingU_ = 1;
  float tilingV_ = 1;
  float timeScale_ = 1;
  float timeOffset_ = 0;
};
