/*
 * Turns the positions of tracked objects into fading trails on a map. RenderContent walks the
 * blips; each one projects its object through the radar, writes the samples that are due into its
 * vertex ring and draws the whole ring in one call. All blips share one colour table and read it
 * from an offset given by their ring index, so SetTrackerLength has to change table and rings
 * together. Blips hold raw object pointers, so a destroyed object must reach InvalidateObject
 * before the next draw.
 */
#include "ui/UserInterfaceBioRadar.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>

#include "core/time/GameTime.h"
#include "core/time/GlobalTimer.h"
#include "render/gl/GLExtensions.h"
#include "render/gl/GLState.h"
#include "render/textures/GLTexture.h"
#include "render/textures/RenderStatistics.h"
#include "render/textures/TextureManager.h"
#include "scene/BaseObject.h"
#include "scene/ObjectTypes.h"

namespace {

// Every radar alive, so that a destroyed scene object leaves all of them.
std::vector<CLEUserInterfaceBioRadar*>& Radars() {
  static std::vector<CLEUserInterfaceBioRadar*> radars;
  return radars;
}

int64_t Now() {
  return gGlobalTimer.GetGameTime().Ticks();
}

// Ticks per second, with 1 standing in for an unset frequency because Draw divides by it.
double Frequency() {
  return gCounterFrequencyD > 0 ? gCounterFrequencyD : 1;
}

}  // namespace

// ---- blips

CUIRadarBlip::CUIRadarBlip(CBaseObject* object, CLEUserInterfaceBioRadar* radar)
    : object_(object), radar_(radar), quadSize_(radar->pixelSize) {
  // The quad size was copied from pixelSize above, so a later change of pixelSize reaches only
  // blips made after it.
  lastPosition_ = radar_->ProjectObject(object_);
  ResetBuffer();
}

void CUIRadarBlip::ResetBuffer() {
  const int64_t now = Now();
  nextSampleTime_ =
      SaturatedSum(
          CGameTime(now),
          CGameTime(SaturatedTicks(static_cast<long double>(radar_->SamplingInterval()) * Frequency())))
          .Ticks();
  lastUpdateTime_ = now;
  ringIndex_ = 0;
  vertices_.assign(static_cast<size_t>(std::max(radar_->GetTrackerLength(), 0)) * 4, CVertex{0, 0, 0, 0});
  // Only the texture corners matter here, since WriteQuad later changes just x and y. Until a quad
  // is written its four corners coincide at 0, so it covers no area.
  for (size_t q = 0; q + 3 < vertices_.size(); q += 4) {
    vertices_[q] = {0, 0, 0, 1};
    vertices_[q + 1] = {0, 0, 1, 1};
    vertices_[q + 2] = {0, 0, 1, 0};
    vertices_[q + 3] = {0, 0, 0, 0};
  }
}

// Only marks the blip, so InvalidateObject can call it while iterating the list; RenderContent
// does the erasing.
void CUIRadarBlip::Invalidate() {
  object_ = nullptr;
  dead_ = true;
}

void CUIRadarBlip::WriteQuad(int index, CVector2 p) {
  const float h = quadSize_ / 2;
  CVertex* q = &vertices_[static_cast<size_t>(index) * 4];
  q[0].x = p.x - h, q[0].y = p.y - h;
  q[1].x = p.x + h, q[1].y = p.y - h;
  q[2].x = p.x + h, q[2].y = p.y + h;
  q[3].x = p.x - h, q[3].y = p.y + h;
}

void CUIRadarBlip::Draw() {
  if (!object_ || vertices_.empty()) return;
  const int length = static_cast<int>(vertices_.size() / 4);
  const int64_t now = Now();
  if (now > nextSampleTime_) {
    const CVector2 c = radar_->ProjectObject(object_);
    const float spawn = radar_->SamplingInterval();
    // At least one tick, because step is a divisor below and an interval shorter than a tick would
    // truncate to 0.
    const double spawnTicks = std::max(1.0, static_cast<double>(spawn) * Frequency());
    const auto step = static_cast<int64_t>(spawnTicks);
    const float k = static_cast<float>(static_cast<double>(now - lastUpdateTime_) / spawn / Frequency());
    const CVector2 p(lastPosition_.x * (1 - k) + c.x * k, lastPosition_.y * (1 - k) + c.y * k);
    // All the samples of one frame share one position: when more are due than the ring holds, each
    // quad is written once and the next sample time moves past now in one step.
    const int64_t due = (now - nextSampleTime_ - 1) / step + 1;
    // If now is 10 ticks past the sample time and step is 5, due is 9 / 5 + 1 = 2, the same count
    // the loop below reaches. With 100 quads and 200 samples due, the ring index ends where it
    // began.
    if (due >= length) {
      for (int i = 0; i < length; ++i) WriteQuad(i, p);
      ringIndex_ = static_cast<int>((ringIndex_ + due) % length);
      nextSampleTime_ += due * step;
    } else {
      while (now > nextSampleTime_) {
        WriteQuad(ringIndex_, p);
        ringIndex_ = (ringIndex_ + 1) % length;
        nextSampleTime_ += step;
      }
    }
    lastPosition_ = c;
    lastUpdateTime_ = now;
  }
  const std::vector<uint8_t>& colours = radar_->TrailColours();
  // The newest quad (just before the ring index) gets the last, brightest level.
  const size_t first = static_cast<size_t>(length - ringIndex_) * 16;
  // Quad q takes colour entry length - ringIndex_ + q. With 4 quads and ring index 1, quad 0 is
  // the newest and reads entry 3 (255), while quad 1 is the oldest and reads entry 4 (63). Ring
  // index 0 needs the table right up to its end.
  if (colours.size() < first + static_cast<size_t>(length) * 16) return;
  GLEnableClientState(GL_VERTEX_ARRAY);
  GLEnableClientState(GL_TEXTURE_COORD_ARRAY);
  GLEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(2, GL_FLOAT, sizeof(CVertex), &vertices_[0].x);
  glTexCoordPointer(2, GL_FLOAT, sizeof(CVertex), &vertices_[0].u);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours.data() + first);
  GLDrawArrays(GL_QUADS, 0, length * 4);
  GLDisableClientState(GL_COLOR_ARRAY);
  GLDisableClientState(GL_TEXTURE_COORD_ARRAY);
  GLDisableClientState(GL_VERTEX_ARRAY);
  gRenderStatistics.primitives += 2 * length;
}

// ---- the radar

CLEUserInterfaceBioRadar::CLEUserInterfaceBioRadar() {
  SetTag("CLEUserInterfaceBioRadar");
  UpdateRadarSize();
  // trackerLength_ already starts at 100, but only this call fills the colour table, without which
  // Draw returns before drawing.
  SetTrackerLength(100);
  Radars().push_back(this);
}

CLEUserInterfaceBioRadar::~CLEUserInterfaceBioRadar() {
  auto& radars = Radars();
  radars.erase(std::remove(radars.begin(), radars.end(), this), radars.end());
  Clear();
  SetObjectTexture(nullptr);
}

// size_ includes the scale, while Project works in unscaled map units and leaves the scale to the
// matrix in RenderContent.
void CLEUserInterfaceBioRadar::UpdateRadarSize() {
  size_ = CVector2(mapSize_[0] * radarScale_, mapSize_[1] * radarScale_);
}

void CLEUserInterfaceBioRadar::SetMapExtents(const CVector2& minimum, const CVector2& maximum) {
  extentMin_ = minimum;
  extentMax_ = maximum;
}

void CLEUserInterfaceBioRadar::SetMapSize(float width, float height) {
  mapSize_[0] = width;
  mapSize_[1] = height;
  UpdateRadarSize();
}

void CLEUserInterfaceBioRadar::SetScale(float scale) {
  radarScale_ = scale;
  UpdateRadarSize();
}

float CLEUserInterfaceBioRadar::SamplingInterval() const {
  // std::clamp would hand a NaN back, as every ordered comparison with it is false.
  if (std::isnan(spawnTime)) return kMinSpawnTime;
  return std::clamp(spawnTime, kMinSpawnTime, kMaxSpawnTime);
}

void CLEUserInterfaceBioRadar::SetTrackerLength(int length) {
  // Every length sizes the colour table and each blip's ring: past the limit it is ignored.
  if (length < 1 || length > kMaxTrackerLength) return;
  trackerLength_ = length;
  trailColours_.assign(static_cast<size_t>(length) * 2 * 16, 0);
  for (int i = 0; i < length; ++i) {
    const auto level = static_cast<uint8_t>(255 * (i + 1) / length);
    // Each level is stored twice, length entries apart, so a blip can read length consecutive
    // entries from any ring position without wrapping.
    for (const int entry : {i, length + i}) {
      uint8_t* c = &trailColours_[static_cast<size_t>(entry) * 16];
      for (int v = 0; v < 4; ++v) {
        c[v * 4] = c[v * 4 + 1] = c[v * 4 + 2] = level;
        c[v * 4 + 3] = 255;
      }
    }
  }
  // The rings follow the new length, so that drawing never reads past a blip's buffer.
  for (auto& blip : blips_) blip->ResetBuffer();
}

void CLEUserInterfaceBioRadar::SetObjectTexture(const char* fileName) {
  if (!gTextureManager) {
    objectTexture_ = -1;
    return;
  }
  // The new name is registered before the old texture is released. A null name gives -1, so the
  // old texture goes and nothing replaces it.
  const int32_t id = fileName ? gTextureManager->RegisterTexture(fileName, TEXTURE_UI) : -1;
  if (objectTexture_ >= 0) {
    if (CTexture* old = gTextureManager->GetTexture(objectTexture_)) {
      old->Unbind();
      old->UnloadToDisk();
    }
  }
  objectTexture_ = -1;
  if (id >= 0) {
    objectTexture_ = gTextureManager->LoadTexture(id, TEXTURE_LOAD_NORMAL);
    if (CTexture* texture = gTextureManager->GetTexture(objectTexture_)) texture->Bind();
  }
}

void CLEUserInterfaceBioRadar::AddObject(CBaseObject* object) {
  if (!object) return;
  if (object->GetType() & TYPE_BASE_CHARACTER) {
    blips_.push_back(std::make_unique<CUIRadarCharacterBlip>(object, this));
  } else {
    blips_.push_back(std::make_unique<CUIRadarBlip>(object, this));
  }
}

void CLEUserInterfaceBioRadar::InvalidateObject(CBaseObject* object) {
  // Dead blips hold a null object, so a null argument would match them.
  if (!object) return;
  // There is no early exit, because AddObject accepts the same object more than once and makes a
  // blip each time.
  for (auto& blip : blips_) {
    if (blip->GetObject() == object) blip->Invalidate();
  }
}

void CLEUserInterfaceBioRadar::Clear() {
  blips_.clear();
}

void CLEUserInterfaceBioRadar::OnObjectDeleted(CBaseObject* object) {
  InvalidateObject(object);
  CLEUserInterfaceElement::OnObjectDeleted(object);
}

void CLEUserInterfaceBioRadar::ForgetObjectEverywhere(CBaseObject* object) {
  for (CLEUserInterfaceBioRadar* radar : Radars()) radar->InvalidateObject(object);
}

CVector2 CLEUserInterfaceBioRadar::Project(const CVector2& world) const {
  // With x extents of -100 to 100 and a map width of 64, world x 50 lands at 150 x 64 / 200 = 48.
  // Positions outside the extents are not clamped and land off the map.
  const float w = extentMax_.x - extentMin_.x, h = extentMax_.y - extentMin_.y;
  // An empty extent maps everything to its edge instead of dividing by 0.
  return CVector2(w != 0 ? (world.x - extentMin_.x) * mapSize_[0] / w : 0,
                  h != 0 ? (world.y - extentMin_.y) * mapSize_[1] / h : 0);
}

CVector2 CLEUserInterfaceBioRadar::ProjectObject(const CBaseObject* object) const {
  if (!object) return CVector2(0, 0);
  return Project(CVector2(object->renderMatrix.m[3][0], object->renderMatrix.m[3][2]));
}

void CLEUserInterfaceBioRadar::RenderContent() {
  if (!GlHasMultitexture() || objectTexture_ < 0 || !gTextureManager) return;
  ::SetBlendMode(R_ADD);
  GlActiveTexture(GL_TEXTURE0_ARB);
  BindGLTexture(gTextureManager->GetGLName(objectTexture_), false);
  GLEnable(GL_TEXTURE_2D);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  GlScaleUniform(radarScale_);
  for (auto it = blips_.begin(); it != blips_.end();) {
    if ((*it)->IsDead()) {
      it = blips_.erase(it);
    } else {
      (*it)->Draw();
      ++it;
    }
  }
  glPopMatrix();
  ::SetBlendMode(R_NONE);
  GlActiveTexture(GL_TEXTURE0_ARB);
  SetTextureEnvMode(R_TEXENV_DEFAULT, R_TEXENV_DEFAULT);
  GLDisable(GL_TEXTURE_2D);
}
