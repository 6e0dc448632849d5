#include "character/CharacterLayer.h"

#include "character/CharacterTemplate.h"
#include "character/ItemTemplate.h"
#include "character/MovementModesBasic.h"
#include "character/ai/PathRequests.h"
#include "character/vehicles/VehicleTemplate.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/TemplateManager.h"

void RegisterCharacterLayer() {
  RegisterCharacterPropertyLists();
  RegisterBasicMovementModes();
  RegisterItemKinds();
  RegisterVehicleKinds();
  InstallCharacterEffectsHooks();
  RegisterCharacterAI();
  CTemplateManager::RegisterTemplateBuilder(TYPE_BASE_CHARACTER | TYPE_MESH,
                                            &CTemplateManager::Build<CBaseCharacterTemplate>);
}
