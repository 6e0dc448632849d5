#pragma once
// CTerrainTileTemplate (type code 32, TYPE_TERRAIN_TILE): a kind of terrain surface: the texture the
// terrain's cells show, its environment material (which sounds and effects the surface makes), how
// many cells one repetition of the texture covers, and the shader packages that draw it alone or
// blended with a second texture. It is a helper template that creates no objects: the terrain's grid
// cells name it. The world layer registers it with the template manager. Main thread.

#include <cstdint>

#include "properties/DynamicString.h"
#include "properties/HardwareShaderParamPackage.h"
#include "scene/templates/GroupTemplate.h"

class CTerrainTileTemplate : public CGroupTemplate {
 public:
  CTerrainTileTemplate() = default;
  CTerrainTileTemplate(int32_t slotIndex, const char* name, const char* filePath)
      : CGroupTemplate(slotIndex, name, filePath) {}
  // Releases the texture.
  ~CTerrainTileTemplate() override;

  const char* GetClassName() const override { return "CTerrainTileTemplate"; }
  const char* GetObjectClassName() const override { return "CTerrainTileTemplate"; }
  CPropertyList* GetPropertyList() const override;
  // The group defaults, + TYPE_TERRAIN_TILE, Wireframe_color (1, 0, 0, 1), a container; no texture or
  // material, Size_x and Size_y 2.
  void SetDefaults() override;
  // The base properties; then the texture (the old one released; a new one registered with clamping,
  // filtering and mip-maps, loaded and bound once) and the environment material's index in the
  // material table (the first name equal but for case; 255 for none or not found).
  void UpdateProperties() override;
  bool IsHelperTemplate() const override { return true; }
  CBaseObject* CreateObject() override { return nullptr; }

  int32_t GetSizeX() const { return Size_x; }
  int32_t GetSizeY() const { return Size_y; }
  int32_t GetTextureId() const { return textureId_; }
  uint8_t GetEnvironmentMaterial() const { return environmentMaterial_; }

  CDynamicString Texture;
  CDynamicString Environment_material;
  int32_t s_terraintiletemplate_blk1_begin = 0;
  int32_t Size_x = 2;
  int32_t Size_y = 2;
  CHardwareShaderParamPackage Single_texture_shader;
  CHardwareShaderParamPackage Dual_texture_shader;

 private:
  void ReleaseTexture();

  int32_t textureId_ = 0;
  uint8_t environmentMaterial_ = 0;
};

// Registers the kind's property list builder.
void RegisterTerrainTileTemplateList();
