/*
 * Reads the texts of five kinds of effect element and carries out what they describe. Each reader
 * attaches the element, resets its fields to defaults, walks the tokens to overwrite them, and
 * uses the result only after the loop, so attributes may come in mixed order. Quake, shock and
 * flash hand their values to the character hooks or the interface script, and a hit mark adds
 * decals to a mesh or terrain tile; these four finish their work while reading. The light instead
 * stays in the light grid, where Update moves and recolours it until Remove or the destructor
 * takes it out.
 */
#include "effects/SfxWorldElements.h"

#include <strings.h>
#include <algorithm>
#include <cstring>

#include "core/data/EnvironmentMaterialManager.h"
#include "core/log/Console.h"
#include "effects/CombatEffect.h"
#include "effects/EffectsCharacterHooks.h"
#include "math/RuntimeRandom.h"
#include "mesh/MeshObject.h"
#include "physics/LOSData.h"
#include "physics/PhysicsDetail.h"
#include "platform/tolua/ToLua.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectManager.h"
#include "scene/TerrainManager.h"
#include "script/LuaSystem.h"
#include "world/terrain/TerrainTile.h"

namespace {

// Keywords, material names and section names match regardless of case. Both pointers must be valid
// strings.
bool Same(const char* a, const char* b) {
  return strcasecmp(a, b) == 0;
}

constexpr size_t kTokenSize = 64;
// A quoted name is read into this much room, so that a name too long for its field is seen (and cut).
constexpr size_t kReadRoom = 1024;

// The offset sits in the fourth row, so in a product with this matrix on the left it is applied
// first, along the axes of the matrix on the right.
Matrix Translation(const Vector& offset) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = offset.x;
  m.m[3][1] = offset.y;
  m.m[3][2] = offset.z;
  return m;
}

double Seconds(CGameTime time) {
  return time.Seconds();
}

}  // namespace

// ---- light

CSfxLightElement::~CSfxLightElement() {
  // Covers an element destroyed without Remove having run; after Remove this is just a repeated
  // call.
  light.RemoveFromGrid();
}

void CSfxLightElement::ReadDescription(CCombatEffect* owner, const char* text, CSfxCommonElement* common) {
  Attach(owner, common);
  offsetFactor = 0.0f;
  fading = 0;
  colour = Vector(1, 1, 1, 1);
  fadeColour = Vector(1, 1, 1, 1);
  nearRange = 0.01f;
  farRange = 30.0f;
  draw = 0;
  lightOffset = Vector(0, 0, 0, 1);
  fadeDuration = 0.0f;
  followAnchor = 0;
  // Without a "life" attribute the light keeps the span found here between its start and end.
  double life = endTime.TimeDifference(startTime);
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    const bool taken = ReadCommonAttribute(token, tokens);
    // The common offset took the three values of "posvec": the light sits at the same offset.
    if (Same(token, "posvec")) {
      lightOffset = Vector(positionOffset.x, positionOffset.y, positionOffset.z, 1.0f);
      continue;
    }
    if (taken) continue;
    if (Same(token, "life")) {
      life = tokens.ParseFloatAttribute();
    } else if (Same(token, "sfall")) {
      nearRange = tokens.ParseFloatAttribute();
    } else if (Same(token, "efall")) {
      farRange = tokens.ParseFloatAttribute();
    } else if (Same(token, "draw")) {
      draw = tokens.ParseFloatAttribute() != 0.0f ? 1 : 0;
    } else if (Same(token, "useboff")) {
      offsetFactor = tokens.ParseFloatAttribute();
    } else if (Same(token, "color")) {
      colour = tokens.ParseColorAttribute(false, true);
    } else if (Same(token, "linkWithMount")) {
      followAnchor = tokens.ParseBoolAttribute() ? 1 : 0;
    } else if (Same(token, "fade")) {
      const Vector c = tokens.ParseFloat4Attribute();
      // The first three values are colour channels on a scale of 256, so 128 becomes 0.5 and 255
      // just under 1. The fourth is not alpha but the fade's length in seconds; alpha is fixed at
      // 1.
      fadeColour = Vector(c.x / 256.0f, c.y / 256.0f, c.z / 256.0f, 1.0f);
      fadeDuration = c.w;
      fading = 1;
    }
  }
  endTime = SecondsAfter(startTime, life);
  endSeconds = static_cast<float>(Seconds(endTime));
  // A fade longer than the life starts with the light: start 8, end 10 and a fade of 3 s give
  // max(7, 8) = 8. Without "fade" the value is not read, as Update tests fading first.
  if (fading) fadeStart = std::max(endSeconds - fadeDuration, static_cast<float>(Seconds(startTime)));
  light.SetRange(nearRange, farRange);
  light.SetColor(Vector(1, 1, 1, 1));
  light.SetCurrentColor(colour);
  // The first placement uses the element's own anchor whatever "linkWithMount" says; from then on
  // Update chooses the frame.
  Place(ComputeAnchorMatrix());
  light.enabled = 1;
  CBoundingBox ignored;
  GetBoundingBox(ignored);
}

void CSfxLightElement::Place(const Matrix& frame) {
  // The offset turns with the frame. With an unrotated frame at (10, 0, 5), an offset of (0, 2, 0)
  // puts the light at (10, 2, 5). The grid is updated after the transform, since it has to file
  // the light under its new position.
  light.SetTransform(MultiplyTransforms(Translation(lightOffset), frame));
  light.UpdateInGrid();
}

void CSfxLightElement::Update(CCombatEffect* owner, CGameTime time) {
  CSfxElement::Update(owner, time);
  // Tested after the base update, so that a state changed there already counts in this call.
  if (state != 2) return;
  const float now = static_cast<float>(Seconds(time));
  if (fading && now >= fadeStart) {
    // Linear blend over the time left at the fade's start: from 7 to 10 s, a time of 8.5 gives t =
    // 0.5. The cap at 1 holds the fade colour past the end, and a span of zero shows that colour
    // at once instead of dividing by zero.
    const float span = endSeconds - fadeStart;
    Vector current = fadeColour;
    if (span > 0.0f) {
      const float t = std::min((now - fadeStart) / span, 1.0f);
      current = Vector(colour.x + t * (fadeColour.x - colour.x), colour.y + t * (fadeColour.y - colour.y),
                       colour.z + t * (fadeColour.z - colour.z), colour.w + t * (fadeColour.w - colour.w));
    }
    light.SetCurrentColor(current);
  }
  // The anchor has priority over the common element's frame. With neither, the light stays where
  // it was last placed.
  if (followAnchor) {
    Place(ComputeAnchorMatrix());
  } else if (commonElement) {
    Place(commonElement->frame);
  }
}

// endTime, endSeconds and fadeStart describe the same end and must change together. With a start
// of 2, a fade of 3 s and a new end of 4, the fade begins at max(1, 2) = 2 and fills the whole
// life.
void CSfxLightElement::SetEndTime(double seconds) {
  endTime = CGameTime(SecondsToTicks(seconds));
  endSeconds = static_cast<float>(seconds);
  fadeStart = std::max(endSeconds - fadeDuration, static_cast<float>(Seconds(startTime)));
}

void CSfxLightElement::Remove(CCombatEffect* owner) {
  light.RemoveFromGrid();
  CSfxElement::Remove(owner);
}

// ---- quake and shock-camera

void CSfxQuakeElement::ReadDescription(CCombatEffect* owner, const char* text, CSfxCommonElement* common) {
  Attach(owner, common);
  life = 2.0f;
  amplitudeX = 0.02f;
  amplitudeY = 0.0f;
  frequencyX = frequencyY = 1.0f;
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    if (ReadCommonAttribute(token, tokens)) continue;
    if (Same(token, "life")) {
      life = tokens.ParseFloatAttribute();
    } else if (Same(token, "xamplitude")) {
      amplitudeX = tokens.ParseFloatAttribute();
    } else if (Same(token, "yamplitude")) {
      amplitudeY = tokens.ParseFloatAttribute();
    } else if (Same(token, "xfreq")) {
      frequencyX = tokens.ParseFloatAttribute();
    } else if (Same(token, "yfreq")) {
      frequencyY = tokens.ParseFloatAttribute();
    }
  }
  // Without hooks no quake starts, but the element still gets its normal end below.
  if (CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks())
    hooks->StartQuakeEffect(startTime, life, amplitudeX, amplitudeY, frequencyX, frequencyY);
  endTime = SecondsAfter(startTime, life);
  CBoundingBox ignored;
  GetBoundingBox(ignored);
}

void CSfxShockCameraElement::ReadDescription(CCombatEffect* owner, const char* text,
                                             CSfxCommonElement* common) {
  Attach(owner, common);
  life = 1.0f;
  amplitude = 10.0f;
  split = 0.0f;
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    if (ReadCommonAttribute(token, tokens)) continue;
    if (Same(token, "life")) {
      life = tokens.ParseFloatAttribute();
    } else if (Same(token, "amplitude")) {
      amplitude = tokens.ParseFloatAttribute();
    } else if (Same(token, "split")) {
      split = tokens.ParseFloatAttribute();
    }
  }
  // The shock's life goes only to the hooks; the element itself has no duration and does not wait
  // for the shock to finish.
  endTime = startTime;
  if (CEffectsCharacterHooks* hooks = GetEffectsCharacterHooks())
    hooks->StartBackShockEffect(startTime, life, amplitude, split);
  CBoundingBox ignored;
  GetBoundingBox(ignored);
}

// ---- flash-screen

void CSfxFlashScreenElement::ReadDescription(CCombatEffect* owner, const char* text,
                                             CSfxCommonElement* common) {
  Attach(owner, common);
  colour = Vector(1, 1, 1, 1);
  attackTime = sustainTime = releaseTime = 0.2f;
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    // This loop does not pass tokens to ReadCommonAttribute, so only the four names below have an
    // effect.
    if (Same(token, "color")) {
      colour = tokens.ParseColorAttribute(true, true);
    } else if (Same(token, "attackTime")) {
      attackTime = tokens.ParseFloatAttribute();
    } else if (Same(token, "sustainTime")) {
      sustainTime = tokens.ParseFloatAttribute();
    } else if (Same(token, "releaseTime")) {
      releaseTime = tokens.ParseFloatAttribute();
    }
  }
  endTime = startTime;
  if (CLuaElement* screen = GetEffectsCurrentScreen()) {
    // The colour goes as a script-owned Vector; where the script side knows no Vector type it cannot own
    // one, and nil goes instead.
    lua_State* state = gLua.GetState();
    if (state && tolua_tag(state, "Vector") >= TOLUA_FIRST_USERTAG) {
      gLua.PushObject(new Vector(colour), "Vector", true);
    } else {
      gLua.PushObject(nullptr, "Vector", false);
    }
    // Both branches above push exactly one value. With these three that makes the four arguments
    // announced in the call, in the order colour, attack, sustain, release.
    gLua.PushNumber(attackTime);
    gLua.PushNumber(sustainTime);
    gLua.PushNumber(releaseTime);
    gLua.CallElementMethodArgs(4, screen, "FlashScreen");
  }
  CBoundingBox ignored;
  GetBoundingBox(ignored);
}

// ---- hit-mark

void CSfxHitMarkElement::ReadDescription(CCombatEffect* owner, const char* text, CBaseObject* source,
                                         CSfxCommonElement* common, int32_t materialIndex) {
  (void)source;
  Attach(owner, common);
  size = 1.0f;
  float sizeVariation = 0.0f;
  uTiles = vTiles = 1;
  marks = 0;
  texture[0] = '\0';
  const CEnvironmentMaterialManager* materials = gMaterialManager;
  const int count = materials ? materials->GetCount() : 0;
  // An index outside the list becomes -1, no material. A material with a parent is replaced by
  // that parent, one level up: index 7 with parent 3 selects the section that names material 3.
  if (materialIndex < 0 || materialIndex >= count) {
    materialIndex = -1;
  } else if (materials->GetEntry(materialIndex).parent >= 0) {
    materialIndex = materials->GetEntry(materialIndex).parent;
  }

  char candidates[kMaxCandidates][kNameSize];
  int candidateCount = 0;
  // Textures listed before the first "material" count as default ones.
  bool open = true;
  bool cut = false;
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    if (ReadCommonAttribute(token, tokens)) continue;
    if (Same(token, "material")) {
      char name[kNameSize];
      tokens.ParseQuotedAttribute(name, sizeof name);
      if (Same(name, "Default")) {
        open = true;
      } else {
        const int at = count > 0 ? materials->FindMaterial(name) : -1;
        // The test for at >= 0 is needed because -1 also stands for a hit without material; an
        // unresolved name would otherwise match it.
        open = at >= 0 && at == materialIndex;
        if (open) {
          // A section for the struck material replaces the textures and tiling gathered so far,
          // while size and sizeVar carry over. A "Default" section clears nothing, so textures in
          // one that follows are added to the list.
          candidateCount = 0;
          uTiles = vTiles = 1;
        }
      }
    } else if (Same(token, "texture")) {
      char name[kReadRoom];
      tokens.ParseQuotedAttribute(name, sizeof name);
      // The length is checked before the section test below, so an over-long name is reported even
      // from a section that does not apply. A name of 300 characters is cut to 259.
      if (std::strlen(name) >= static_cast<size_t>(kNameSize)) {
        name[kNameSize - 1] = '\0';
        cut = true;
      }
      if (!open) continue;
      if (candidateCount < kMaxCandidates) {
        std::memcpy(candidates[candidateCount++], name, kNameSize);
      } else {
        cut = true;
      }
    } else if (!open) {
      continue;
    } else if (Same(token, "size")) {
      size = tokens.ParseFloatAttribute();
    } else if (Same(token, "sizeVar")) {
      sizeVariation = tokens.ParseFloatAttribute();
    } else if (Same(token, "uTile")) {
      uTiles = tokens.ParseIntAttribute();
    } else if (Same(token, "vTile")) {
      vTiles = tokens.ParseIntAttribute();
    }
  }
  if (cut && gConsole)
    gConsole->print(2,
                    "Hit mark: a texture name longer than %d characters or more than %d textures, the rest "
                    "is ignored: %.48s",
                    kNameSize - 1, kMaxCandidates, text ? text : "");
  CBoundingBox ignored;
  GetBoundingBox(ignored);
  // Also keeps the modulo below from dividing by zero.
  if (candidateCount == 0 || !owner) return;
  // The variation is scaled by a random share: size 1, sizeVar 0.5 and a draw of 16384 give about
  // 1.25.
  size += static_cast<float>(RuntimeRand()) / 32767.0f * sizeVariation;
  std::memcpy(texture, candidates[RuntimeRand() % candidateCount], kNameSize);

  const CHitRecord& hit = owner->hit;
  // The third row of the hit's second matrix serves as the surface normal.
  const CVector3 normal(hit.secondMatrix.m[2][0], hit.secondMatrix.m[2][1], hit.secondMatrix.m[2][2]);
  CBaseObject* struck = owner->hitObject;
  auto* mesh = struck && (struck->GetType() & TYPE_MESH) ? dynamic_cast<CMeshObject*>(struck) : nullptr;
  if (mesh) {
    CDecalSet& decals = mesh->GetDecalSet();
    // marks is the growth of the decal count, not the number of calls made.
    const int32_t before = decals.GetDecalCount();
    decals.AddDecal(mesh, hit.point, normal, hit.direction, size, texture, uTiles, vTiles, 0.0f);
    if (hit.hitGlass && gPhysicsDetail) {
      // The pane's far side: the segment from beyond the pane back to the hit point.
      LOSData far;
      // Starting 100 units past the hit and looking back, the segment meets the pane's far face
      // first. Only a normal opposed to the first one is accepted: (0, 0, -1) against (0, 0, 1)
      // gives -1 and passes. The second decal is projected in the reverse direction.
      const CVector3 from = hit.point + hit.direction * 100.0f;
      if (gPhysicsDetail->IntersectSegmentWithObject(mesh, from, hit.point, far, 6) &&
          far.Normal.dot(normal) < 0.0f)
        decals.AddDecal(mesh, far.Point, far.Normal, hit.direction * -1.0f, size, texture, uTiles, vTiles,
                        0.0f);
    }
    marks = decals.GetDecalCount() - before;
  } else if (owner->hitTerrain && gObjectManager) {
    CTerrainManager& grid = gObjectManager->GetTerrain();
    // A hit point over no tile lays nothing and leaves marks at 0.
    if (CTerrainTile* tile = grid.GetTileAt(hit.point.x, hit.point.z)) {
      const int32_t before = tile->Decals.GetDecalCount();
      tile->Decals.AddProjectedDecal(grid, hit.point, normal, hit.direction, size, texture, uTiles, vTiles,
                                     0.0f);
      marks = tile->Decals.GetDecalCount() - before;
    }
  }
}

void PreloadHitMarkDescription(const char* text) {
  if (!gTextureManager) return;
  CSfxTokens tokens(text);
  char token[kTokenSize];
  while (tokens.Next(token, sizeof token)) {
    // Material sections are ignored, since the surface is known only at the hit; textures from all
    // sections are prepared.
    if (!Same(token, "texture")) continue;
    char name[CSfxHitMarkElement::kNameSize];
    tokens.ParseQuotedAttribute(name, sizeof name);
    if (!name[0]) continue;
    const int32_t id = gTextureManager->RegisterTexture(name, TEXTURE_OBJECT);
    gTextureManager->LoadTexture(id, TEXTURE_LOAD_NORMAL);
    if (CTexture* t = gTextureManager->GetTexture(id)) {
      t->Bind();
      t->Unbind();
      t->UnloadToDisk();
    }
  }
}
