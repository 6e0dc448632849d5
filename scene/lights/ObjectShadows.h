#pragma once
// The scene's part of the projected shadows: where a scene object's shadow light stands, from the lights
// of its terrain-grid cells, and a caster's choice of shadow for the frame, handed to the renderer's
// gProjectedShadowManager. Main thread.

#include "math/BoundingBox.h"
#include "math/Vector3.h"

class CBaseObject;
class IShadowCaster;

// The light position of an object's projected shadow, from the shadow-casting lights of its terrain
// cells (or 50 units above its targeter point with the default light), raised to the minimum
// elevation "Max_shadow_len_factor".
CVector3 ComputeShadowLightPosition(const CBaseObject* object, float heightOffset);

// The caster's part of a frame (what a mesh calls while it renders): with Dynamic_shadows 1 and
// allowBlob, a blob shadow at mount 8 raised by 0.2 (half size 10, the opacity); with Dynamic_shadows 2
// and allowProjected, the shadow light of `object` (height offset 18), the quad across the light's
// direction that spans `worldBox`, and the intensity opacity x (1 - f) faded out between the Globals
// settings Shadow_blend_start and Shadow_blend_end by the distance from the rendering camera's eye; no
// caster beyond Shadow_blend_end. Nothing for the other settings.
void SubmitShadowCaster(IShadowCaster& caster, const CBaseObject* object, const CBoundingBox& worldBox,
                        float opacity, bool allowBlob, bool allowProjected);
