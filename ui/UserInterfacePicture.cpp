/*
 * Draws pictures of up to four texture layers, and a progress bar built on them. Each layer holds
 * a reference to its texture and may name another element as the origin of its mask. The element's
 * size is derived from a base size, the scale and the crop by UpdateSize, which the setters of
 * those values call, while the texture rectangle is rebuilt at draw time. A picture goes through
 * RenderLayer when only its first layer counts and through RenderLayers with multitexture
 * otherwise. The progress bar draws its background and its fill as two separate RenderLayer calls.
 */
#include "ui/UserInterfacePicture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "core/log/Console.h"
#include "core/reflection/PropertyList.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/GLState.h"
#include "render/textures/GLTexture.h"
#include "render/textures/RenderStatistics.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/BaseTemplate.h"

namespace {

bool ValidLayer(int layer) {
  return layer >= 0 && layer < CLEUserInterfacePicture::kLayerCount;
}

void ReportLayer(const char* operation, int layer) {
  if (gConsole) gConsole->print(1, "UI: %s on picture layer %d, which is not 0..3", operation, layer);
}

}  // namespace

// The base starts with no size; a loaded texture supplies it, and the closing Crop sets the full
// rectangle and computes the size.
CLEUserInterfacePicture::CLEUserInterfacePicture(const char* textureName, float x, float y, int kind)
    : CLEUserInterfaceElement(x, y, 0, 0) {
  SetTag("CLEUserInterfacePicture");
  if (textureName) SetTexture(textureName, 0, kind);
  Crop(0, 0, 1, 1);
}

CLEUserInterfacePicture::~CLEUserInterfacePicture() {
  for (CLayer& layer : layers_) ReleaseLayer(layer);
}

// Gives back the reference that SetTextureIndex took with LoadTexture and Bind, then returns the
// layer to its defaults.
void CLEUserInterfacePicture::ReleaseLayer(CLayer& layer) {
  if (layer.texture >= 0 && gTextureManager) {
    if (CTexture* texture = gTextureManager->GetTexture(layer.texture)) {
      texture->Unbind();
      texture->UnloadToDisk();
    }
  }
  // The layer must forget the source before UnlinkSource runs, because the registration is only
  // taken back once UsesSource finds no layer or slot naming it.
  CLEUserInterfaceElement* source = layer.source;
  layer = CLayer();
  if (source) UnlinkSource(source);
}

int CLEUserInterfacePicture::GetTextureIndex(int layer) const {
  return ValidLayer(layer) ? layers_[layer].texture : -1;
}

// On false the width and height are left as the caller set them.
bool CLEUserInterfacePicture::TextureSize(int index, int& width, int& height) {
  const CTexture* texture = index >= 0 && gTextureManager ? gTextureManager->GetTexture(index) : nullptr;
  if (!texture || !texture->image) return false;
  width = texture->image->width;
  height = texture->image->height;
  return true;
}

// A negative index empties the layer. True means only that the layer number was valid, not that a
// texture was loaded.
bool CLEUserInterfacePicture::SetTextureIndex(int index, int layer) {
  if (!ValidLayer(layer)) {
    ReportLayer("SetTextureIndex", layer);
    return false;
  }
  CLayer& l = layers_[layer];
  // Setting the same id again takes no second reference, so each layer holds one at most. The crop
  // and base size also stay as they are.
  if (l.texture != index) {
    if (l.texture >= 0 && gTextureManager) {
      if (CTexture* old = gTextureManager->GetTexture(l.texture)) {
        old->Unbind();
        old->UnloadToDisk();
      }
    }
    l.texture = -1;
    if (index >= 0 && gTextureManager) {
      // A texture that cannot be read answers with the dummy's id (or -1 for a bad id).
      l.texture = gTextureManager->LoadTexture(index, TEXTURE_LOAD_NORMAL);
      if (CTexture* texture = gTextureManager->GetTexture(l.texture)) texture->Bind();
    }
    int width = 0, height = 0;
    // Only layer 0 decides the picture's size. A new texture there also undoes an earlier Crop or
    // OverridePictureSize, so those calls belong after it.
    if (layer == 0 && TextureSize(l.texture, width, height)) {
      crop_[0] = crop_[1] = 0;
      crop_[2] = crop_[3] = 1;
      baseSize_[0] = static_cast<float>(width);
      baseSize_[1] = static_cast<float>(height);
    }
  }
  UpdateSize();
  return true;
}

// A null file name empties the layer. The answer is true only for an id above 0, although the
// drawing code treats id 0 as a filled layer.
bool CLEUserInterfacePicture::SetTexture(const char* fileName, int layer, int kind, bool reload) {
  if (!ValidLayer(layer)) {
    ReportLayer("SetTexture", layer);
    return false;
  }
  int index = -1;
  if (fileName && gTextureManager) {
    index = gTextureManager->RegisterTexture(fileName, kind);
    // Read again from the file; the texture keeps its references and its GL name.
    if (reload) gTextureManager->ReloadTexture(index, true);
  }
  SetTextureIndex(index, layer);
  return layers_[layer].texture > 0;
}

bool CLEUserInterfacePicture::SetTexCoordMode(int layer, int mode, float x0, float y0, float x1, float y1,
                                              int colourMode, int alphaMode,
                                              CLEUserInterfaceElement* source) {
  if (!ValidLayer(layer)) {
    ReportLayer("SetTexCoordMode", layer);
    return false;
  }
  // The picture cannot serve as its own source; the mask then counts from the interface's origin.
  if (source == this) source = nullptr;
  CLayer& l = layers_[layer];
  l.texCoordMode = mode;
  l.mask[0] = x0;
  l.mask[1] = y0;
  l.mask[2] = x1;
  l.mask[3] = y1;
  l.colourMode = colourMode;
  // A negative alpha mode means the same mode as for the colour.
  l.alphaMode = alphaMode < 0 ? colourMode : alphaMode;
  CLEUserInterfaceElement* previous = l.source;
  // The new source is stored before the old one is unlinked, so that UsesSource no longer counts
  // this layer. If another layer still names the old source, its registration stays.
  l.source = source;
  if (previous && previous != source) UnlinkSource(previous);
  if (source) LinkSource(source);
  return true;
}

// The values are not clamped or ordered. Crop(1, 0, 0, 1) mirrors the picture from left to right,
// since UpdateSize takes the absolute extent.
void CLEUserInterfacePicture::Crop(float left, float top, float right, float bottom) {
  crop_[0] = left;
  crop_[1] = top;
  crop_[2] = right;
  crop_[3] = bottom;
  UpdateSize();
}

void CLEUserInterfacePicture::OverridePictureSize(float width, float height) {
  baseSize_[0] = width;
  baseSize_[1] = height;
  UpdateSize();
}

void CLEUserInterfacePicture::SetScale(float scale) {
  scale_ = scale;
  UpdateSize();
}

// A base width of 200 at scale 0.5, cropped from 0.25 to 0.75, gives 50. The scale is thus already
// inside size_ and must not be applied to it again when drawing. A size stored through SetSize
// lasts only until the next call of this method.
void CLEUserInterfacePicture::UpdateSize() {
  size_.x = baseSize_[0] * scale_ * std::fabs(crop_[2] - crop_[0]);
  size_.y = scale_ * baseSize_[1] * std::fabs(crop_[3] - crop_[1]);
}

// Layer 0 needs its texture first, since the frame grid comes from its size. A 256 x 128 texture
// with 64 x 64 frames gives 4 frames a row and steps of 0.25 and 0.5. Without a texture, or with a
// frame wider than it, the animation stays off, but the picture still takes the frame's size.
void CLEUserInterfacePicture::DefineAnimation(int frameWidth, int frameHeight, int frameCount) {
  crop_[0] = crop_[1] = 0;
  crop_[2] = crop_[3] = 1;
  frameCount_ = frameCount;
  framesPerRow_ = 0;
  frameStep_[0] = frameStep_[1] = 0;
  int width = 0, height = 0;
  if (TextureSize(layers_[0].texture, width, height)) {
    // A frame of no width fits no row (and divides nothing).
    framesPerRow_ = frameWidth > 0 ? width / frameWidth : 0;
    if (width > 0) frameStep_[0] = static_cast<float>(frameWidth) / static_cast<float>(width);
    if (height > 0) frameStep_[1] = static_cast<float>(frameHeight) / static_cast<float>(height);
  }
  baseSize_[0] = static_cast<float>(frameWidth);
  baseSize_[1] = static_cast<float>(frameHeight);
  UpdateSize();
  animated_ = framesPerRow_ > 0;
}

void CLEUserInterfacePicture::SetAnimationFrame(int frame) {
  // Without frames there is no modulo to take.
  if (frameCount_ <= 0) return;
  // Frame numbers past the end wrap round: frame 10 of 8 shows frame 2.
  currentFrame_ = frame % frameCount_;
}

// The icon's file name is read as text from the item template's properties. If the object is null
// or no item, or the template, its list or the property is missing, layer 0 is emptied and the
// picture draws nothing.
void CLEUserInterfacePicture::SetItemIcon(CBaseObject* object, bool alternate) {
  const char* property = alternate ? "Item_background_inventory_icon" : "Item_inventory_icon";
  std::string icon;
  if (object && (object->GetType() & TYPE_ITEM)) {
    if (CBaseTemplate* itemTemplate = object->GetTemplate()) {
      if (const CPropertyList* list = itemTemplate->GetPropertyList()) {
        void* owner = itemTemplate;
        if (const CPropertyDesc* desc = list->FindInHierarchy(property, owner)) desc->FormatText(owner, icon);
      }
    }
  }
  if (icon.empty()) {
    SetTextureIndex(-1, 0);
  } else {
    SetTexture(icon.c_str(), 0, TEXTURE_UI);
  }
}

// The layers' sources are cleared along with the base's slots, so no layer keeps a pointer to the
// dropped element. A screen mask then uses its own offset alone.
void CLEUserInterfacePicture::DropDataSource(CLEUserInterfaceElement* element) {
  for (CLayer& layer : layers_) {
    if (layer.source == element) layer.source = nullptr;
  }
  CLEUserInterfaceElement::DropDataSource(element);
}

// UnlinkSource relies on this answer: a source named by a layer has to count as used, or its
// registration would be dropped while the layer still points to it.
bool CLEUserInterfacePicture::UsesSource(const CLEUserInterfaceElement* element) const {
  for (const CLayer& layer : layers_) {
    if (layer.source == element) return true;
  }
  return CLEUserInterfaceElement::UsesSource(element);
}

void CLEUserInterfacePicture::UpdateTextureRect() {
  if (animated_ && framesPerRow_ > 0) {
    const int column = currentFrame_ % framesPerRow_;
    const int row = currentFrame_ / framesPerRow_;
    const float u0 = static_cast<float>(column) * frameStep_[0], u1 = u0 + frameStep_[0];
    const float v0 = static_cast<float>(row) * frameStep_[1], v1 = v0 + frameStep_[1];
    textureRect_[0] = u0 * (1 - crop_[0]) + u1 * crop_[0];
    textureRect_[1] = v0 * (1 - crop_[1]) + v1 * crop_[1];
    textureRect_[2] = u0 * (1 - crop_[2]) + u1 * crop_[2];
    textureRect_[3] = v0 * (1 - crop_[3]) + v1 * crop_[3];
  } else {
    std::copy(crop_, crop_ + 4, textureRect_);
  }
}

// Layer 0 is required, and layer 1 chooses the path: with layer 1 empty, layers 2 and 3 are not
// drawn even if they hold textures.
void CLEUserInterfacePicture::RenderContent() {
  if (layers_[0].texture < 0) return;
  UpdateTextureRect();
  if (layers_[1].texture < 0) {
    RenderLayer(0);
  } else {
    RenderLayers();
  }
}

// Fills one coordinate pair per corner, in the order top left, top right, bottom right, bottom
// left. RenderLayer and RenderLayers emit their vertices in the same order, so the three must
// change together.
void CLEUserInterfacePicture::LayerCoordinates(int layer, float uv[4][2]) const {
  const float s = scale_;
  // size_ already contains the scale and centre_ does not, so only the centre is multiplied. A
  // base width of 100 at scale 2 with centre 50 spans -100 to 100.
  const float corners[4][2] = {{-s * centre_.x, -s * centre_.y},
                               {size_.x - s * centre_.x, -s * centre_.y},
                               {size_.x - s * centre_.x, size_.y - s * centre_.y},
                               {-s * centre_.x, size_.y - s * centre_.y}};
  const CLayer& l = layers_[layer];
  if (l.texCoordMode == UITEXCOORD_SCREENMASK) {
    // The corners as they stand in interface space: turned about the anchor and placed there.
    const float radians = rotation_ * 3.14159265358979f / 180.0f;
    const float c = std::cos(radians), sn = std::sin(radians);
    // The mask's origin is cut to whole units, and with a source it follows that element's anchor.
    float ox = std::trunc(l.mask[0]), oy = std::trunc(l.mask[1]);
    if (l.source) {
      const CVector2 p = l.source->GetGlobalPosition();
      ox = std::trunc(ox + p.x);
      oy = std::trunc(oy + p.y);
    }
    // A mask of no extent maps as one of a unit's extent.
    const float w = l.mask[2] - l.mask[0] != 0 ? l.mask[2] - l.mask[0] : 1;
    const float h = l.mask[3] - l.mask[1] != 0 ? l.mask[3] - l.mask[1] : 1;
    for (int i = 0; i < 4; ++i) {
      const float X = lastGlobalAnchor_.x + corners[i][0] * c - corners[i][1] * sn;
      const float Y = lastGlobalAnchor_.y + corners[i][0] * sn + corners[i][1] * c;
      // For a mask from 100 to 300, a corner at X 150 gets u 0.25. The coordinate depends on the
      // place on screen, so the texture stays put while the picture moves across it.
      uv[i][0] = (X - ox) / w;
      uv[i][1] = 1 - (Y - oy) / h;
    }
    return;
  }
  const float* r = textureRect_;
  // Interface y grows downwards and v upwards, hence the 1 - v, as in the mask case above.
  const float standard[4][2] = {{r[0], 1 - r[1]}, {r[2], 1 - r[1]}, {r[2], 1 - r[3]}, {r[0], 1 - r[3]}};
  std::copy(&standard[0][0], &standard[0][0] + 8, &uv[0][0]);
}

// Expects textureRect_ to be up to date. The texture environment, texturing and blend mode are
// reset at the end, so they do not leak into the next element drawn.
void CLEUserInterfacePicture::RenderLayer(int layer) {
  if (!ValidLayer(layer) || layers_[layer].texture < 0 || !gTextureManager) return;
  const CLayer& l = layers_[layer];
  ::SetBlendMode(blendMode_);
  BindGLTexture(gTextureManager->GetGLName(l.texture), false);
  GLEnable(GL_TEXTURE_2D);
  SetTextureEnvMode(l.colourMode, l.alphaMode);
  gRenderStatistics.primitives += 2;
  glColor4f(colour_[0], colour_[1], colour_[2], colour_[3]);
  const float s = scale_;
  float uv[4][2];
  LayerCoordinates(layer, uv);
  CTexturedVertex v[4];
  SetTexturedVertex(v[0], -s * centre_.x, -s * centre_.y, depth_, uv[0][0], uv[0][1]);
  SetTexturedVertex(v[1], size_.x - s * centre_.x, -s * centre_.y, depth_, uv[1][0], uv[1][1]);
  SetTexturedVertex(v[2], size_.x - s * centre_.x, size_.y - s * centre_.y, depth_, uv[2][0], uv[2][1]);
  SetTexturedVertex(v[3], -s * centre_.x, size_.y - s * centre_.y, depth_, uv[3][0], uv[3][1]);
  DrawVertexArray(GL_QUADS, 4, v, 2);
  SetTextureEnvMode(R_TEXENV_DEFAULT, R_TEXENV_DEFAULT);
  GLDisable(GL_TEXTURE_2D);
  ::SetBlendMode(R_NONE);
}

void CLEUserInterfacePicture::RenderLayers() {
  if (!GlHasMultitexture() || !gTextureManager) return;
  gRenderStatistics.primitives += 2;
  glColor4f(colour_[0], colour_[1], colour_[2], colour_[3]);
  ::SetBlendMode(blendMode_);
  float uv[kLayerCount][4][2];
  int used = 0;
  // Counting stops at the first empty layer, so a texture in layer 3 behind an empty layer 2 is
  // not drawn.
  for (; used < kLayerCount && layers_[used].texture >= 0; ++used) {
    const CLayer& l = layers_[used];
    GlActiveTexture(GL_TEXTURE0_ARB + used);
    BindGLTexture(gTextureManager->GetGLName(l.texture), false);
    GLEnable(GL_TEXTURE_2D);
    SetTextureEnvMode(l.colourMode, l.alphaMode);
    LayerCoordinates(used, uv[used]);
  }
  const float s = scale_;
  const float corners[4][2] = {{-s * centre_.x, -s * centre_.y},
                               {size_.x - s * centre_.x, -s * centre_.y},
                               {size_.x - s * centre_.x, size_.y - s * centre_.y},
                               {-s * centre_.x, size_.y - s * centre_.y}};
  // Every used unit carries its own layer's coordinates.
  GLBegin(GL_QUADS);
  for (int i = 0; i < 4; ++i) {
    // Coordinates go ahead of the vertex, because glVertex takes whatever coordinates are current
    // at that moment.
    for (int n = 0; n < used; ++n) GlMultiTexCoord2fv(GL_TEXTURE0_ARB + n, uv[n][i]);
    GLVertex3f(corners[i][0], corners[i][1], depth_);
  }
  GLEnd();
  // Walking down leaves unit 0 active, where the single-texture drawing expects it.
  for (int n = used - 1; n >= 0; --n) {
    GlActiveTexture(GL_TEXTURE0_ARB + n);
    SetTextureEnvMode(R_TEXENV_DEFAULT, R_TEXENV_DEFAULT);
    GLDisable(GL_TEXTURE_2D);
  }
  ::SetBlendMode(R_NONE);
}

// ---- the progress bar

CLEUserInterfaceProgressBar::CLEUserInterfaceProgressBar(const char* fillTexture,
                                                         const char* backgroundTexture, float x, float y,
                                                         float minimum, float maximum)
    : CLEUserInterfacePicture(backgroundTexture, x, y, TEXTURE_UI),
      minimum_(minimum),
      maximum_(maximum),
      current_(minimum) {
  SetTag("CLEUserInterfaceProgressBar");
  if (fillTexture) SetTexture(fillTexture, 1, TEXTURE_UI);
  std::copy(colour_, colour_ + 4, background_);
  int width = 0, height = 0;
  // SetTextureIndex takes the size from layer 0 only, so a bar without a background has to take it
  // from the fill texture here.
  if (layers_[0].texture < 0 && TextureSize(layers_[1].texture, width, height)) {
    baseSize_[0] = static_cast<float>(width);
    baseSize_[1] = static_cast<float>(height);
    UpdateSize();
  }
}

void CLEUserInterfaceProgressBar::SetBackgroundColor(float r, float g, float b, float a) {
  background_[0] = r;
  background_[1] = g;
  background_[2] = b;
  background_[3] = a;
}

// Replaces the picture's drawing: the texture rectangle is the plain crop, so animation frames
// play no part. RenderLayer reads colour_ and size_, so both are changed for one call and then
// restored.
void CLEUserInterfaceProgressBar::RenderContent() {
  std::copy(crop_, crop_ + 4, textureRect_);
  float saved[4];
  std::copy(colour_, colour_ + 4, saved);
  std::copy(background_, background_ + 4, colour_);
  RenderLayer(0);
  std::copy(saved, saved + 4, colour_);
  // An empty range has no fill; NaN fails the test below as well.
  if (maximum_ == minimum_) return;
  // A range of 20 to 120 with a current value of 45 gives 0.25. A reversed range works too: from
  // 100 down to 0, a value of 75 gives 0.25. Values beyond the maximum fill the whole bar, and
  // those before the minimum draw no fill.
  float f = (current_ - minimum_) / (maximum_ - minimum_);
  if (!(f >= 0)) return;
  f = std::min(f, 1.0f);
  const float width = size_.x;
  size_.x = width * f;
  // The texture is cut by the same fraction as the quad, so the fill is uncovered from the left
  // and not squeezed. At 0.25 a bar 200 wide draws 50 units with the first quarter of its texture.
  textureRect_[2] = textureRect_[0] * (1 - f) + textureRect_[2] * f;
  RenderLayer(1);
  // Nothing recomputes the size between frames, so without this the bar would shrink with each
  // draw.
  size_.x = width;
}
