/*
 * Runs the start-up registrations of the character layer as one straight sequence, from the
 * property lists to the template builder; each step is a plain call with no result to test, so a
 * new character, item or vehicle kind needs its step here.
 */
#include "character/CharacterLayer.h"

#include "character/CharacterActions.h"
#include "character/CharacterTemplate.h"
#include "character/ItemTemplate.h"
#include "character/MovementModesBasic.h"
#include "character/MovementModesLadder.h"
#include "character/MovementModesLean.h"
#include "character/MovementModesContact.h"
#include "character/MovementModesSpecial.h"
#include "character/MovementModesTunnel.h"
#include "character/MovementModesWall.h"
#include "character/ai/PathRequests.h"
#include "character/vehicles/VehicleTemplate.h"
#include "scene/ObjectTypes.h"
#include "scene/templates/TemplateManager.h"

void RegisterCharacterLayer() {
  RegisterCharacterPropertyLists();
  RegisterBasicMovementModes();
  RegisterSpecialMovementModes();
  RegisterLadderMovementModes();
  RegisterLeanMovementModes();
  RegisterWallMovementModes();
  RegisterContactMovementModes();
  RegisterTunnelMovementModes();
  RegisterCharacterActions();
  RegisterItemKinds();
  RegisterVehicleKinds();
  InstallCharacterEffectsHooks();
  RegisterCharacterAI();
  // The two type bits join into the single code 72, under which the manager is given
  // CBaseCharacterTemplate's builder.
  CTemplateManager::RegisterTemplateBuilder(TYPE_BASE_CHARACTER | TYPE_MESH,
                                            &CTemplateManager::Build<CBaseCharacterTemplate>);
}
