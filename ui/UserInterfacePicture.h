#pragma once
// CLEUserInterfacePicture: the textured element. Up to four texture layers drawn over the element's
// rectangle (one quad per layer, or all layers at once through GL multitexture), a crop rectangle in
// texture coordinates, sprite-sheet animation cut from layer 0, item icons, and a screen-fixed mapping
// for masks (a layer's texture stays put in interface space, or on a source element, while the picture
// moves or turns over it). Its size is base size x scale x the crop's extent, not floored.
// CLEUserInterfaceProgressBar draws layer 0 in its background colour and layer 1 cut to the fraction of
// its value between minimum and maximum. Main thread; drawing with a current GL context.

#include <cstdint>

#include "math/Vector.h"
#include "ui/UserInterfaceAction.h"
#include "ui/UserInterfaceElement.h"

class CBaseObject;

enum EUITexCoordMode : int32_t {
  UITEXCOORD_STANDARD = 0,
  UITEXCOORD_SCREENMASK = 1,
};

class CLEUserInterfacePicture : public CLEUserInterfaceElement {
 public:
  static constexpr int kLayerCount = 4;

  // Layer 0 shows the named texture (registered with the kind) when a name is given.
  explicit CLEUserInterfacePicture(const char* textureName = nullptr, float x = 0, float y = 0, int kind = 7);
  // Every layer's bind reference goes and every record is reset.
  ~CLEUserInterfacePicture() override;

  // Puts the texture (an id of the texture manager, -1 none) on the layer: the old one is unbound and
  // unloaded, the new one loaded and bound once. Layer 0 with a texture resets the crop and takes the
  // texture's size. False (nothing changed) for a layer outside 0..3.
  virtual bool SetTextureIndex(int index, int layer);
  virtual void UpdateSize();
  virtual int CurrentFrame() const { return currentFrame_; }
  virtual int FrameCount() const { return frameCount_; }
  // Layer 0 takes the inventory icon (or the background icon) of an item's template; anything else
  // clears it.
  virtual void SetItemIcon(CBaseObject* object, bool alternate = false);
  // Registers the file and puts it on the layer (none clears it); reload reads it again from its file.
  // True when the layer then holds an index above 0; false for a layer outside 0..3.
  virtual bool SetTexture(const char* fileName, int layer = 0, int kind = 7, bool reload = false);
  // A negative alpha mode means the colour mode. False (nothing changed) for a layer outside 0..3.
  virtual bool SetTexCoordMode(int layer, int mode, float x0, float y0, float x1 = 1, float y1 = 1,
                               int colourMode = 2, int alphaMode = -1,
                               CLEUserInterfaceElement* source = nullptr);
  virtual void Crop(float left, float top, float right, float bottom);
  virtual void Crop(const Vector& crop) { Crop(crop.x, crop.y, crop.z, crop.w); }
  virtual void DefineAnimation(int frameWidth, int frameHeight, int frameCount);
  // The frame modulo the frame count; ignored while the count is 0 or less.
  virtual void SetAnimationFrame(int frame);
  virtual void OverridePictureSize(float width, float height);
  virtual void RenderLayer(int layer);
  virtual void RenderLayers();

  void DropDataSource(CLEUserInterfaceElement* element) override;
  bool UsesSource(const CLEUserInterfaceElement* element) const override;
  void SetScale(float scale) override;
  void RenderContent() override;

  int GetTextureIndex(int layer) const;
  bool IsAnimated() const { return animated_; }
  int FramesPerRow() const { return framesPerRow_; }
  // The texture rectangle of the last draw (left u, top v, right u, bottom v).
  const float* TextureRect() const { return textureRect_; }
  // Recomputes the texture rectangle from the crop and the current frame.
  void UpdateTextureRect();

 protected:
  struct CLayer {
    int texture = -1;
    int texCoordMode = UITEXCOORD_STANDARD;
    int colourMode = 0;
    int alphaMode = 0;
    float mask[4] = {0, 0, 1, 1};
    CLEUserInterfaceElement* source = nullptr;
  };
  // The layer's four corner coordinates (u, v pairs) for the quad of RenderLayer's corners.
  void LayerCoordinates(int layer, float uv[4][2]) const;
  // The texture's size in pixels; false without one.
  static bool TextureSize(int index, int& width, int& height);
  void ReleaseLayer(CLayer& layer);

  CLayer layers_[kLayerCount];
  bool animated_ = false;
  int currentFrame_ = 0;
  int frameCount_ = 0;
  int framesPerRow_ = 0;
  float baseSize_[2] = {0, 0};
  float crop_[4] = {0, 0, 1, 1};
  float frameStep_[2] = {0, 0};
};

class CLEUserInterfaceProgressBar : public CLEUserInterfacePicture, public CUIProgressTarget {
 public:
  // Layer 0 the background texture, layer 1 the fill (both TEXTURE_UI); the value starts at the minimum.
  CLEUserInterfaceProgressBar(const char* fillTexture = nullptr, const char* backgroundTexture = nullptr,
                              float x = 0, float y = 0, float minimum = 0, float maximum = 100);

  virtual void SetMaxValue(float value) { maximum_ = value; }
  virtual float MaxValue() const { return maximum_; }
  virtual void SetMinValue(float value) { minimum_ = value; }
  virtual float MinValue() const { return minimum_; }
  // Stored as it is: not clamped to the range.
  void SetCurrentValue(float value) override { current_ = value; }
  float CurrentValue() const override { return current_; }
  virtual void SetBackgroundColor(float r, float g, float b, float a);
  virtual void SetBackgroundColor(const Vector& c) { SetBackgroundColor(c.x, c.y, c.z, c.w); }
  const float* GetBackgroundColor() const { return background_; }

  // The background over the whole bar, then the fill cut to the fraction (current - minimum) /
  // (maximum - minimum), at most 1; no fill below 0 or while maximum equals minimum.
  void RenderContent() override;

 private:
  float minimum_;
  float maximum_;
  float current_;
  float background_[4];
};
