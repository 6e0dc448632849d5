// The scene's part of the projected shadows: the shadow light of a scene object from the lights of its
// terrain-grid cells, and the caster's choice of blob or projected shadow.
#include "scene/lights/ObjectShadows.h"

#include <algorithm>
#include <cmath>

#include "core/settings/GlobalFeel.h"
#include "core/settings/RenderingFeel.h"
#include "math/Matrix.h"
#include "render/camera/Camera.h"
#include "render/lights/LightCache.h"
#include "render/lights/LightSource.h"
#include "render/shadows/ProjectedShadowManager.h"
#include "render/shadows/ShadowCaster.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"

namespace {

constexpr float kTiny = 1e-6f;

// Returns a vector with all components within kTiny unchanged, which avoids dividing by a length
// near zero. Callers must therefore accept a result that is not of unit length.
CVector3 NormalisedOrAsIs(const CVector3& v) {
  if (std::fabs(v.x) <= kTiny && std::fabs(v.y) <= kTiny && std::fabs(v.z) <= kTiny) return v;
  return v * (1.0f / v.length());
}

}  // namespace

// Reduces the lights around the object to one position to cast its shadow from. Point lights give
// a weighted mean position; when their total weight is below 1, a fallback direction fills the
// rest. The result is finally raised if it lies too low.
CVector3 ComputeShadowLightPosition(const CBaseObject* object, float heightOffset) {
  CVector3 p(0, 0, 0);
  if (object) object->GetTargeterPoint(p);
  // With no usable scene lighting the shadow falls straight down from 50 units above the object.
  if (!gRenderingFeel || gRenderingFeel->Use_default_light || !gRenderingFeel->Dynamic_lighting)
    return p + CVector3(0, 50, 0);
  const int32_t stamp = ++gLightVisitCounter;
  const CLightSource* directional = nullptr;
  CVector3 sum(0, 0, 0);
  float total = 0.0f;
  if (object && gObjectManager) {
    CTerrainManager& terrain = gObjectManager->GetTerrain();
    const int32_t* r = object->cellRange;
    const float objectY = object->renderMatrix.m[3][1];
    for (int x = r[0]; x <= r[1]; ++x) {
      for (int z = r[2]; z <= r[3]; ++z) {
        CTerrainTileCell* cell = terrain.GetTileCell(x, z);
        if (!cell) continue;
        for (CLightSource* light : cell->Lights) {
          // A light listed in several of the object's cells must add its weight only once, or the
          // mean would lean towards it.
          if (light->visitStamp == stamp) continue;
          light->visitStamp = stamp;
          if (!light->IsOwnerActive() || !light->enabled || !light->castsDynamicShadows) continue;
          if (light->IsDirectional()) {
            // Only one directional light is kept: the last one met in cell order.
            directional = light;
            continue;
          }
          const CVector3 at(light->position.x, light->position.y, light->position.z);
          // Height of the light above the object's origin plus the offset; lower lights are left
          // out.
          const float m = at.y - (heightOffset + objectY);
          if (m < 0.0f) continue;
          // The height factor grows from 0 to 1 over the first 5 units, so a light rising past the
          // limit fades in instead of jumping: at m = 2 it counts 0.4.
          const float w = light->GetIntensityAtSquaredDistance((at - p).length2()) * std::min(1.0f, 0.2f * m);
          sum += at * w;
          total += w;
        }
      }
    }
  }
  CVector3 mean(0, 0, 0);
  if (total > kTiny) mean = sum * (1.0f / total);
  CVector3 result;
  if (total >= 1.0f) {
    result = mean;
  } else {
    CVector3 d0(0, 1, 0);
    if (directional) {
      const CVector3 dir(directional->position.x, directional->position.y, directional->position.z);
      d0 = dir.length2() > 0.0f ? dir * (1.0f / dir.length()) : CVector3(1, 0, 0);
    }
    const CVector3 d1 = NormalisedOrAsIs(mean - p);
    // A total of 0.25 takes a quarter of the direction to the mean and three quarters of the
    // fallback, scaled to 50 units. At a total near 0 the mean is meaningless, but its share
    // vanishes too.
    result = p + (d1 * total + d0 * (1.0f - total)) * 50.0f;
  }
  const float r = std::hypot(result.x - p.x, result.z - p.z);
  const float factor = gGlobalFeel ? gGlobalFeel->Max_shadow_len_factor : 0.7f;
  // Limits how flat the light may stand, and so the shadow's length: 100 units away horizontally
  // with a factor of 0.7, it is raised to at least 70 above the point.
  if (result.y - p.y < r * factor) result.y = p.y + r * factor;
  return result;
}

// Mode 1 draws a blob at once, mode 2 queues a projected shadow, and other values draw nothing.
// Missing settings count as mode 2.
void SubmitShadowCaster(IShadowCaster& caster, const CBaseObject* object, const CBoundingBox& worldBox,
                        float opacity, bool allowBlob, bool allowProjected) {
  const int mode = gRenderingFeel ? gRenderingFeel->Dynamic_shadows : 2;
  if (mode == 1) {
    if (!allowBlob) return;
    const Matrix mount = caster.GetShadowMountPosition();
    gProjectedShadowManager.DrawBlobShadow(CVector3(mount.m[3][0], mount.m[3][1] + 0.2f, mount.m[3][2]),
                                           10.0f, opacity);
    return;
  }
  if (mode != 2 || !allowProjected || !worldBox.IsValid()) return;
  const CVector3 centre((worldBox.min.x + worldBox.max.x) * 0.5f, (worldBox.min.y + worldBox.max.y) * 0.5f,
                        (worldBox.min.z + worldBox.max.z) * 0.5f);
  // Without a camera the eye stays at the box centre, so the distance is 0 and the shadow is not
  // faded.
  CVector3 eye = centre;
  if (gRenderingCamera) gRenderingCamera->GetEyePosition(eye);
  const float distance = (eye - centre).length();
  const float start = gGlobalFeel ? gGlobalFeel->Shadow_blend_start : 400.0f;
  const float end = gGlobalFeel ? gGlobalFeel->Shadow_blend_end : 700.0f;
  if (distance > end) return;
  // Fades linearly between the two distances: with 400 and 700, a caster at 550 gets f = 0.5 and
  // half its opacity. If end is not beyond start there is no fade, only the cut-off above.
  const float f = end > start ? std::max(0.0f, (distance - start) / (end - start)) : 0.0f;
  const float intensity = opacity * (1.0f - f);

  const CVector3 light = ComputeShadowLightPosition(object, 18.0f);
  CVector3 forward = centre - light;
  // A light at the box centre gives no direction to project along, so no shadow is cast.
  if (!(forward.length2() > kTiny)) return;
  forward = forward * (1.0f / forward.length());
  // The quad's axes across the light's direction: up towards the world's y (z for a light straight
  // above), right completing the frame.
  const CVector3 helper = std::fabs(forward.y) > 0.99f ? CVector3(0, 0, 1) : CVector3(0, 1, 0);
  // Removes the part of helper that lies along forward, leaving up perpendicular to it. The switch
  // to z above keeps this remainder from shrinking to nothing.
  const CVector3 up = NormalisedOrAsIs(helper - forward * helper.dot(forward));
  // right x up = forward: the caster plane's inside faces away from the light.
  const CVector3 right = up.cross(forward);
  float halfWidth = 0.0f, halfHeight = 0.0f;
  // The largest corner offsets along right and up give a rectangle around the centre that covers
  // the whole box as seen from the light.
  for (int k = 0; k < 8; ++k) {
    const CVector3 offset = worldBox.GetCorner(k) - centre;
    halfWidth = std::max(halfWidth, std::fabs(offset.dot(right)));
    halfHeight = std::max(halfHeight, std::fabs(offset.dot(up)));
  }
  gProjectedShadowManager.AddShadowCaster(&caster, worldBox, light, centre, right, up, halfWidth, halfHeight,
                                          intensity);
}
