/*
 * Ties a terrain surface's editable properties to the live resources they name. The property list
 * exposes the texture and material names; UpdateProperties turns them into a texture id and a
 * one-byte material index, and must run again after either name changes. The texture stays bound
 * from there until ReleaseTexture, which the next update or the destructor calls.
 */
#include "world/terrain/TerrainTileTemplate.h"

#include "core/data/EnvironmentMaterialManager.h"
#include "core/reflection/PropertyList.h"
#include "properties/PropertyListBuilder.h"
#include "properties/PropertyRegistry.h"
#include "render/textures/TextureManager.h"
#include "scene/ObjectTypes.h"

namespace {

constexpr uint8_t kNoMaterial = 255;

void BuildTerrainTileTemplateList(CPropertyList& list) {
  CPropertyListBuilder b(list);
  PROPERTY_DYNAMIC_STRING(b, CTerrainTileTemplate, Texture, 0);
  PROPERTY_DYNAMIC_STRING(b, CTerrainTileTemplate, Environment_material, 0);
  PROPERTY_INT(b, CTerrainTileTemplate, s_terraintiletemplate_blk1_begin).SetFlags(CPropertyDesc::FLAG_NOT_WRITTEN);
  PROPERTY_INT(b, CTerrainTileTemplate, Size_x);
  PROPERTY_INT(b, CTerrainTileTemplate, Size_y);
  b.Group("Shaders");
  PROPERTY_OBJECT(b, CTerrainTileTemplate, Single_texture_shader, 0);
  b.Block("Separator1");
  PROPERTY_OBJECT(b, CTerrainTileTemplate, Dual_texture_shader, 0);
}

bool IsValidTexture(int32_t id) {
  return gTextureManager && gTextureManager->GetTexture(id) != nullptr;
}

}  // namespace

void RegisterTerrainTileTemplateList() {
  RegisterPropertyListBuilder(PL_CTerrainTileTemplate, BuildTerrainTileTemplateList);
}

CTerrainTileTemplate::~CTerrainTileTemplate() {
  ReleaseTexture();
}

CPropertyList* CTerrainTileTemplate::GetPropertyList() const {
  return &GetClassPropertyList(PL_CTerrainTileTemplate);
}

void CTerrainTileTemplate::SetDefaults() {
  CGroupTemplate::SetDefaults();
  Type |= TYPE_TERRAIN_TILE;
  Wireframe_color = Vector(1.0f, 0.0f, 0.0f, 1.0f);
  containerFlag_ = true;
  Texture.Clear();
  Environment_material.Clear();
  Size_x = 2;
  Size_y = 2;
  textureId_ = 0;
  environmentMaterial_ = 0;
}

// Undoes the Bind made in UpdateProperties. Id 0 means nothing is held, so a repeated call does
// nothing; without a manager or texture only the id is cleared.
void CTerrainTileTemplate::ReleaseTexture() {
  if (textureId_ == 0) return;
  if (CTexture* texture = gTextureManager ? gTextureManager->GetTexture(textureId_) : nullptr) {
    texture->Unbind();
    texture->UnloadToDisk();
  }
  textureId_ = 0;
}

void CTerrainTileTemplate::UpdateProperties() {
  CBaseTemplate::UpdateProperties();
  // Must come before the new id is stored, or the old texture could no longer be found to unbind.
  ReleaseTexture();
  if (!Texture.IsEmpty() && gTextureManager) {
    textureId_ = gTextureManager->RegisterTexture(Texture.Get(), 0);
    if (textureId_ != 0 && IsValidTexture(textureId_)) {
      CTexture* texture = gTextureManager->GetTexture(textureId_);
      texture->clampS = true;
      texture->clampT = true;
      texture->filtering = true;
      texture->mipmaps = true;
    }
    textureId_ = gTextureManager->LoadTexture(textureId_, 0);
    // A negative result becomes 0, the one value ReleaseTexture takes as nothing held.
    if (textureId_ < 0) textureId_ = 0;
    if (textureId_ != 0 && IsValidTexture(textureId_)) gTextureManager->GetTexture(textureId_)->Bind();
  }
  environmentMaterial_ = kNoMaterial;
  if (!Environment_material.IsEmpty() && gMaterialManager) {
    const int found = gMaterialManager->FindMaterial(Environment_material.Get());
    // 255 is reserved for no material, so 254 is the highest index kept; unchecked, 300 would wrap
    // to 44 and select another material.
    if (found >= 0 && found < kNoMaterial) environmentMaterial_ = static_cast<uint8_t>(found);
  }
}
