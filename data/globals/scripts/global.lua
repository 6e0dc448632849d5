-- The game's global script, run at every game begin.
gConsole:print(string.format("%d %d %d %d", rshift(-1,28), arshift(-1,28), bchg(255,256,15), band(-1,255)))
-- The mode the program started the script system in: LM_GAME in the game.
gConsole:print('Script mode ' .. gLua.Mode)

-- Raised on the object manager when the game stops, before the script state closes.
function CObjectManager:GameClose()
end

-- The game begin's calls on every object of the Update list; classes override what they need.
function CBaseObject:GameStart(carried)
end

function CBaseObject:OnInit()
end

function CBaseObject:OnInitLevel()
end

function CBaseObject:OnLevelReloaded()
end

-- A level switch: every object of the Update list hears the name of the level it goes to (a player
-- character goes with it), then the object manager hears the switch once, before the level goes.
function CBaseObject:OnSwitchLevel(level)
end

function CObjectManager:OnSwitchLevel()
end

-- Raised once on every object that goes, also when a loaded savegame replaces the scene.
function CBaseObject:OnDelete()
end

-- An item's events: each choice of its initializer, taken and dropped by a character (the argument),
-- used, and a weapon with everything on it put away and taken in hand.
function CBaseObject:OnItemInit()
end

function CBaseObject:OnPickedUp(character)
end

function CBaseObject:OnDropped(character)
end

function CBaseObject:OnUse()
end

-- A particle system's emission started (the game's start, StartSpawning) and stopped (StopSpawning,
-- the object's removal).
function CParticleSystemObject:OnStart()
end

function CParticleSystemObject:OnStop()
end

function CBaseObject:OnDisable()
end

-- Raised when an object is disabled whole (TotalDisable), and enabled whole again.
function CBaseObject:OnTotalDisable()
end

function CBaseObject:OnTotalEnable()
end

-- An attack's events: the weapon sets its damage before the shot, the hit object hears the hit (attacker,
-- damage, triangle flags) and the shooter what it hit; a failed roll tells the target.
function CBaseObject:OnSetDamage()
end

function CBaseObject:OnHit(attacker, damage, flags)
end

function CBaseObject:OnHitObject(target, damage, flags)
end

function CBaseObject:OnAttackRollMiss(attacker)
end

-- An explosion's wave reaching an object with physics: its strength there and its falloff there,
-- then the object that made it when there is one.
function CBaseObject:OnHitByWave(strength, falloff, source)
end

-- A character landing after a fall of more than 30 units: the height it fell.
function CBaseObject:OnHitGround(height)
end

function CBaseObject:OnEnable()
end

-- The physics instance's events: made and destroyed, and put to sleep off screen (1) or woken (0).
function CBaseObject:OnCreatePhysicsInst()
end

function CBaseObject:OnDestroyPhysicsInst()
end

function CBaseObject:OnPhysicsOffscreenFreezeCallback(frozen)
end

-- A noise the object makes (a character's footsteps, its moves), before the characters around hear it.
function CBaseObject:OnGenerateNoise(strength)
end

-- A physics mesh entering water: the point and normal of the surface and the body's name.
function CMeshObject:WaterSplashCallback(point, normal, body)
end

-- A character's events: every frame while the game runs, the start of a cutscene, the player's aim
-- settling on it, and the autosave after a level switch (on the first player character).
function CBaseCharacterObject:GameUpdate()
end

function CBaseCharacterObject:OnCutsceneBegin()
end

function CBaseCharacterObject:OnTargettedByPlayer()
end

function CBaseCharacterObject:AutoSave()
end

-- The player character's movement: an action of its modes ("run", "Jump", ...), the camera a mode asks
-- for by its name when it becomes current, and a jump's start and landing.
function CBaseCharacterObject:OnPlayerAction(name)
end

function CBaseCharacterObject:RequestCamera(mode)
end

-- Every frame the player's upper-body rotation style: "Shoot", "Move", "None", "WallShoot", "WallMove"
-- or "Idle".
function CBaseCharacterObject:RequestBodyRotation(style)
end

function CBaseCharacterObject:OnJumpStart()
end

function CBaseCharacterObject:OnJumpEnd()
end

-- The player character's attacks through its hand action: the Action key's question which attack it
-- makes, an attack's animation started, its blow landed, and the first blow and the end of a series.
function CBaseCharacterObject:SelectShootMode()
end

function CBaseCharacterObject:OnAttack()
end

function CBaseCharacterObject:OnAttackPerformed()
end

function CBaseCharacterObject:OnBeginShooting()
end

function CBaseCharacterObject:OnFinishShooting()
end

-- Raised on an object that makes a noise (its strength), before the characters hear it.
function CBaseObject:OnGenerateNoise(strength)
end

-- The script classes of the demo scene's objects (their methods are in the scene's "_local.lua").
gLua:RegisterClass('Beacon', 'CBaseObject')
gLua:RegisterClass('DemoLevel', 'CBaseObject')
gLua:RegisterClass('DemoPerson', 'CBaseCharacterObject')
gLua:RegisterClass('DemoTrigger', 'CTestBoxObject')
gLua:RegisterClass('DemoGateTrigger', 'CTestBoxObject')
gLua:RegisterClass('DemoCar', 'CCarObject')

-- The demo car's physics is built before the scene's script runs: the chassis and the two axles of its
-- physics asset "car" (globals/Karma/car.ka), the front pair steering, on rubber tyres.
function DemoCar:InitVehiclePhysics()
  self:ConfigureAxis(0, true, 'wFL', 'jFL', 'wFR', 'jFR')
  self:ConfigureAxis(1, false, 'wRL', 'jRL', 'wRR', 'jRR')
  for _, wheel in ipairs({'wFL', 'wFR', 'wRL', 'wRR'}) do self:SetBodyParams(wheel, -1, -1, 'Guma') end
end

-- The savegame writer calls gSave.Save(path) for the script half of a savegame. The demo keeps its
-- state in globals whose names begin with g, which the engine writes itself.
gSave = gSave or {}
function gSave.Save(path)
end
