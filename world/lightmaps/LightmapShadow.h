#pragma once
// The shadow tests of the lightmap baking: how much of a light reaches a texel, as an RGB factor (1
// unshadowed, 0 fully shadowed). Meshes on the light's occluder list block by their triangles whose
// material casts lightmap shadows, partly through the alpha of 32-bit textures; flat dust quads filter
// the light by colour; terrain may shadow as well. Two caches test the likely blocker first: the page's
// last blocking object and one last blocking triangle for the whole program. The thread that bakes
// (the main thread, or the farm's computing thread) is the only one using them.

#include <cstdint>
#include <memory>

#include "math/Vector.h"
#include "math/Vector3.h"

class CBaseObject;
class CLightObject;
class CLightmapTexture;
class CMeshData;
class CMeshTemplate;
class CTextureImage;
struct CMeshMaterial;

// The triangle tested first by the next segment query; used only while below the mesh's count.
extern int32_t gLastBlockingTriangle;
// Both caches as at the start of a bake: no last blocking object on the page, triangle 0 first.
void ResetShadowCaches(CLightmapTexture& page);

// How a mesh's textures let light through: its template's alpha usage ("default", "force alpha",
// "disable alpha", "invert alpha"), multiplier and offset; without a template transparent materials
// use their alpha and others block.
struct CShadowAlphaRule {
  bool fromTemplate = false;
  int32_t usage = 0;
  float multiplier = 1.0f;
  float offset = 0.0f;
};
CShadowAlphaRule ShadowAlphaRuleOf(const CMeshTemplate* meshTemplate);

// Moller-Trumbore: the ray origin + t dir (dir not normalised) against triangle a, b, c; u weighs b,
// v weighs c. False when parallel (|det| < 1e-6) or outside.
bool RayTriangle(const CVector3& origin, const CVector3& dir, const CVector3& a, const CVector3& b,
                 const CVector3& c, float& t, float& u, float& v);

// Whether a material counts as transparent (either blend mode 2, 4, 5 or 6).
bool IsShadowTransparent(const CMeshMaterial& material);

// What one triangle lets through of the segment s to t (t a point when t.w != 0, else a direction):
// 1 when it does not touch the light.
float GetTriangleTransmission(const CMeshData& mesh, const Vector& s, const Vector& t, int32_t triangle,
                              const CMeshMaterial* receiverMaterial, const CShadowAlphaRule& rule);
// What the whole mesh lets through (s, t in its local frame), skipping the receiver's own triangle
// when sameObject is set.
float GetSegmentTransmission(const CMeshData& mesh, const Vector& s, const Vector& t,
                             const CMeshMaterial* receiverMaterial, const CMeshData* receiverMesh,
                             int32_t receiverTriangle, bool sameObject, const CShadowAlphaRule& rule);

// The RGB transmission of the light's occluders (and, with terrain shadowing, the terrain) between
// the world points s and t. The receiver, its material and triangle may be absent (terrain).
CVector3 TraceShadowRay(CLightmapTexture& page, const CVector3& s, const CVector3& t, CLightObject& light,
                        CBaseObject* receiver, const CMeshMaterial* receiverMaterial,
                        int32_t receiverTriangle);
// The colour filter of the light's flat dust quads along s to t.
CVector3 ComputeDustFilter(const CVector3& s, const CVector3& t, CLightObject& light);
// The shadow factor: the traced ray, averaged with the soft-shadow samples on the circle about t
// when the scene asks for soft shadows, times the dust filter. (1, 1, 1) with shadowing off.
CVector3 ComputeShadow(CLightmapTexture& page, const CVector3& s, const CVector3& t, CLightObject& light,
                       CBaseObject* receiver, const CMeshMaterial* receiverMaterial,
                       int32_t receiverTriangle);

// The points the soft shadow samples: count points on the circle of the radius about t, in the plane
// through t perpendicular to t - s.
void SoftShadowSamples(const CVector3& s, const CVector3& t, float radius, int32_t count, CVector3* out);

// Forgets the texture pixels the alpha tests read (a bake's end, or a changed texture).
void ClearShadowTextureCache();
// Gives the alpha tests the pixels of a material's texture instead of reading its file (an image made in
// the editor that is not saved yet; tests).
void SetShadowTextureImage(const CMeshMaterial& material, std::unique_ptr<CTextureImage> image);
