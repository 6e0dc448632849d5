-- The demo scene's own script, run at every game begin after the global one (which declares the
-- class Beacon, as the objects' "GameStart" runs before this script).

-- The init calls of the game begin, in their order.
function Beacon:OnInit()
  gConsole:print(self.Name .. ': OnInit')
end

function Beacon:OnInitLevel()
  gConsole:print(self.Name .. ': OnInitLevel')
  -- The looped path of the scene, object 6, and its flags.
  local route = gObjectManager:FindObjectByID(6)
  if route then gConsole:print(string.format('%s: %d flags', route.Name, route:GetFlagsCount())) end
end

function Beacon:OnLevelReloaded()
  gConsole:print(self.Name .. ': OnLevelReloaded')
  self:EnableLUAGameUpdateCallback(true)
end

-- Every frame while the game runs: the frame count, logged at 1, 10, 100 and 1000.
function Beacon:GameUpdateCallback()
  beaconFrames = (beaconFrames or 0) + 1
  if beaconFrames == 1 or beaconFrames == 10 or beaconFrames == 100 or beaconFrames == 1000 then
    gConsole:print(string.format('%s: GameUpdateCallback %d', self.Name, beaconFrames))
  end
end

-- The two figures, "Hero" and "Guard": every frame the engine's "GameUpdate" on each, counted and
-- logged at the 1st, 10th and 100th frame.
local personFrames = {}
function DemoPerson:GameUpdate()
  local frames = (personFrames[self.Name] or 0) + 1
  personFrames[self.Name] = frames
  -- The figure's chin (its jaw bone) follows the level of what it says.
  if frames == 1 then self:SetupMimicry(1, 3, true) end
  if frames == 1 or frames == 10 or frames == 100 then
    gConsole:print(string.format('%s: GameUpdate %d', self.Name, frames))
  end
end

-- The player's camera settings, which the engine asks for whenever one of the player's movement modes
-- starts: behind the figure with the look target at the top of its head, looking down between 10 and
-- 35 degrees; the wheel narrows the field of view by 5 degrees a notch (wheel up) or widens it, between
-- 30 and 90. One record serves every mode; handing over the settings in force again changes nothing.
-- A new record is all zeros: the fields below are the engine's usual camera (the Globals values of
-- globals/default.feel) with the demo's view.
local demoCameraFields = {
  ID = 1, InterpolationType = 4, Collision = true, AllowYRotation = true, AllowXRotation = true,
  IsometricCameraXRotation = -10, IsometricCameraMinXRotation = -35, IsometricCameraYRotation = 360,
  IsometricCameraDistance = 250, IsometricCameraMinDistance = 250, MouseWheelZoomSensitivity = -5,
  CurrentFOV = 60, OldFOV = 60, NearClipPlane = 10, TPPHeight = 18, DisableCharactersCollidingWithCamera = true,
  MaxBlendDistance = 20, MinBlendDistance = 10, CameraFwTranslation = 10, CameraCrouchYTranslation = -5,
  EnableCameraCollisions = true, BlendingTime = 0.5, BlendingValue = 0.5, MaxFOV = 90,
  MouseControlsFOV = true, MinFOV = 30,
  CameraSpringSpeedZoom = 0.01, CameraSpringSpeedUnZoom = 0.01, forwardDistance = 2, backDistance = 1,
  BackToDefaultSpeed = 0.2, ToPlayerDistance = 10, DownLimit = -8, UpLimit = 12, CameraDistance = 40,
  CameraSpringDistance = 5, UpDown_Jump_Distance = -4, UpDown_Jump_Time = 2, DownToHeadMult = 75,
  ChangeCameraTime = 0,
}
local demoCamera
function DemoPerson:RequestCamera(mode)
  if not demoCamera then
    demoCamera = CCameraSettings:instance()
    for name, value in pairs(demoCameraFields) do demoCamera[name] = value end
    demoCamera.LookAtPoint = CVector3:instance(0, -10, 0)
  end
  if gGame.Control then gGame.Control:UseNewSettings(demoCamera, 0, true) end
end

-- The guard's sight (130 units ahead, a cone of 90 degrees): the first time in a game it sees the
-- player it says so and calls out (sounds/speech/guard_halt.ogg). The figures that have seen the player
-- are a global, so that a savegame keeps them and a loaded game does not call out again.
gDemoSightings = gDemoSightings or {}
function DemoPerson:OnPlayerSeen(player, glass)
  if gDemoSightings[self.Name] then return end
  gDemoSightings[self.Name] = true
  gConsole:print(string.format('%s: OnPlayerSeen %s (glass %d)', self.Name, player and player.Name or 'nil', glass))
  self:PlaySpeech('speech\\guard_halt')
end

-- A hit: the figure says who hit it and the damage; the player's health goes down by the damage.
function DemoPerson:OnHit(attacker, damage)
  gConsole:print(string.format('%s: OnHit by %s, damage %g', self.Name, attacker and attacker.Name or 'nil',
                               damage or 0))
  if not self:IsPlayerCharacter() or not (damage and damage > 0) then return end
  gDemoHeroHealth = math.max(0, gDemoHeroHealth - damage)
  ShowDemoHealth()
  gConsole:print(string.format('%s: health %d', self.Name, math.floor(gDemoHeroHealth)))
end

-- The hero's body rotation, set at every begin: while he stands, his two spine joints and his head turn
-- towards where the camera looks, by three tenths, three tenths and four tenths of the view's yaw (the
-- engine turns the whole body beyond 55 degrees).
local kHeroBodyRotation = {BODY1_X = 0.3, BODY2_X = 0.3, HEAD_X = 0.4}

-- The hero's fist: the weapon "hero_fist" of its carried items (templates/people/hero_fist.tmpdata, the
-- object class Fist) is taken in hand at every begin; a savegame keeps it there.
function DemoPerson:OnLevelReloaded()
  if not self:IsPlayerCharacter() then return end
  local rotation = CBodyRotationTable:instance()
  for field, weight in pairs(kHeroBodyRotation) do rotation[field] = weight end
  self:UseNewBodyRotation(rotation)
  if self:GetCurrentWeapon() then return end
  local fist = self:FindChildByClass('Fist')
  if fist then self:SetCurrentWeapon(fist, false) end
end

-- The player's Action key: the engine asks the figure's script which attack it makes. A figure with a
-- weapon in hand strikes: the hand action "shoot" plays its strike (the slot "Attack" of the attack
-- types) and the fist's blow lands at the animation's key "!ATTACK" (its effects and the hit).
function DemoPerson:SelectShootMode()
  gConsole:print(self.Name .. ': SelectShootMode')
  if self:GetCurrentWeapon() then self:RequestNormalAttack() end
end

function DemoPerson:OnAttack()
  gConsole:print(string.format('%s: OnAttack, the strike "Attack" of %.2f s, its blow at %.2f s', self.Name,
                               self:GetAnimationTime('Attack'), self:GetEventTime('Attack', '!ATTACK')))
end

function DemoPerson:OnAttackPerformed()
  gConsole:print(self.Name .. ': OnAttackPerformed')
end

-- The trigger box "FloorTrigger" round the floor's centre: what enters it and leaves it (the falling box
-- is noticeable, so it is seen when it lands inside).
function DemoTrigger:OnEnter(object)
  gConsole:print(string.format('%s: OnEnter %s', self.Name, object and object.Name or 'nil'))
end

function DemoTrigger:OnExit(object)
  gConsole:print(string.format('%s: OnExit %s', self.Name, object and object.Name or 'nil'))
end

-- ---- The level: object "Level" of the script class DemoLevel drives the demo. ----
-- On a new game it prints to the console, drops a supply crate (template file supply_crate) between the
-- column and the box behind the patrol, and a timed call moves the box "Mover" along the flags of
-- the path "Patrol" once a second, four moves in all; after the fourth the speech line plays with its
-- subtitle when the level's sound is on. Every begin (a new game and a loaded savegame) shows the interface screen, sets the mesh
-- "Column" swaying in its looped animation and starts the level's sound: the music and the column's
-- hum, a looped wave at the column. Game key M (13) turns the sound off (the speech line is cut) or on
-- again, game key N (14) moves the box on by one flag, game key B (2) rings the box's chime (its special
-- effect "Chime", a sound at the box).
-- The globals below (their names begin with g) are kept by savegames.
gDemoMoves = gDemoMoves or 0      -- moves made so far
gDemoMusic = gDemoMusic or 1      -- 1 while the music plays
-- Whether the level has the music playing in this run; no savegame keeps it (its name has no g), so a
-- game loaded while the music plays does not ask for it again, and a new game's fresh scripts do.
DemoMusicPlays = DemoMusicPlays or false
gDemoHum = gDemoHum or 1          -- 1 while the column hums
gDemoGun = gDemoGun or nil        -- the id of the turret's gun
local demoScreen, demoBar, demoPlayer  -- the interface screen, its bar and dialog player (the engine keeps them)
local demoHealth                      -- the screen's text of the player's health

-- ---- The player's health: 100 at a new game; every hit the hero takes lowers it by the hit's damage, it
-- comes back by 2 a second up to 100 and stops at 0 (the demo's hero does not die). A savegame keeps it.
-- The interface shows it under the clock; the level logs it after each hit and when it is whole again. ----
gDemoHeroHealth = gDemoHeroHealth or 100
local kHealthRegain = 2  -- points a second
function ShowDemoHealth()
  if demoHealth then demoHealth:SetText(string.format('Health %d', math.floor(gDemoHeroHealth))) end
end

function DemoLevel:RegainHealth()
  if gDemoHeroHealth >= 100 then return end
  gDemoHeroHealth = math.min(100, gDemoHeroHealth + kHealthRegain)
  ShowDemoHealth()
  if gDemoHeroHealth == 100 then gConsole:print('Hero: health 100') end
end
local kColumn = 21                -- the column's object id
local kTurret = 29                -- the turret's object id
local kScreen = 31                -- the screen at the floor's edge: every second shot of the turret
local turretShots = 0             -- the turret's shots in this run
local kLooped = 1                 -- the animation flag of a looped animation

gLua:PlayFile('demo_interface')

function DemoLevel:OnInit()
  gConsole:print('Demo level: welcome')
  -- Templates are named by their file name; a savegame keeps the crate.
  local crate = gObjectManager:CreateObject('supply_crate', nil, CVector3:instance(4022, 0, 4045))
  if crate then gConsole:print('Demo level: ' .. crate.Name .. ' dropped') end
  -- Every flag of the scene, along the object manager's flag list.
  local flags, f = 0, gObjectManager.Flags_first
  while f do
    flags = flags + 1
    f = f.Flags_next
  end
  gConsole:print(string.format('Demo level: %d flags in the scene', flags))
  self:AddTimerCall('MoveOn', 1, TICK_REPEAT)
  -- The turret's gun (a weapon without ammunition) sits on top of it; every 3 seconds the turret turns
  -- to the player and fires.
  local turret = gObjectManager:FindObjectByID(kTurret)
  local gun = turret and gObjectManager:CreateObject('turret_gun', turret, CVector3:instance(0, 12, 0))
  if gun then gDemoGun = gun:GetId() end
  self:AddTimerCall('TurretShot', 3, TICK_REPEAT)
  self:AddTimerCall('RegainHealth', 1, TICK_REPEAT)
  -- A row of eight flickering lamp flares left of the column, gathered by the scene optimisation into
  -- one billboard container.
  local row = gObjectManager:CreateObject('Billboard', nil, CVector3:instance(4055, 10, 3995))
  if row then
    for i = 0, 7 do gObjectManager:CreateObject('lampflare', row, CVector3:instance(0, 0, -28 + 8 * i)) end
    gObjectManager:OptimizeScene()
  end
  -- The level's visual effect is loaded into the effect library (nothing plays one yet).
  gConsole:print('visefx: ember_ring loaded ' .. tostring(gObjectManager:LoadEfx3DVisualization('ember_ring')))
end

-- The turret turns to the player and fires its gun at it; every second shot goes at the screen at the
-- floor's edge instead, fired from the gun on top (level with the screen's middle), and its hit marks stay.
function DemoLevel:TurretShot()
  local turret = gObjectManager:FindObjectByID(kTurret)
  local gun = gDemoGun and gObjectManager:FindObjectByID(gDemoGun)
  local target = gObjectManager:FindObjectByID(24)
  if not (turret and gun and target) then return end
  turretShots = turretShots + 1
  local shooter = turret
  local screen = turretShots % 2 == 0 and gObjectManager:FindObjectByID(kScreen)
  if screen then
    target, shooter = screen, gun
  elseif gGameControl and gGameControl:GetPlayerVehicle() then
    -- The hero drives: he waits hidden, out of its reach.
    return
  end
  local from, to = turret:GetPosition(), target:GetPosition()
  local yaw = math.deg(math.atan2(to.x - from.x, to.z - from.z))
  turret:Teleport3(CVector3:instance(from.x, from.y, from.z), CVector3:instance(0, yaw, 0))
  shooter:Shoot(gun, target)
  gConsole:print('Demo level: the turret fires')
end

-- The interface screen of an earlier begin (a savegame loaded into a running game) goes first.
local function DropDemoScreen()
  local screen = gGame:GetCurrentScreen()
  if screen then screen:delete() end
  demoScreen, demoBar, demoPlayer, demoHealth = nil, nil, nil, nil
end

-- The column's hum at the column (a low tone under a bright buzz), heard up to 600 units away.
local function StartHum()
  local column = gObjectManager:FindObjectByID(kColumn)
  if not column then return end
  column:SetSoundRange(600, 0)
  column:PlayWave('hum', true, 0.5)
end

local function StopHum()
  local column = gObjectManager:FindObjectByID(kColumn)
  if column then column:StopWaves() end
end

function DemoLevel:OnLevelReloaded()
  DropDemoScreen()
  demoScreen, demoBar, demoPlayer, demoHealth = CreateDemoInterface()
  demoBar:SetCurrentValue(gDemoMoves == 0 and 0 or (gDemoMoves - 1) % 4 + 1)
  ShowDemoHealth()
  gGame:AddInterfaceScreen(demoScreen)
  if gDemoMusic == 1 and not DemoMusicPlays then
    gSoundEngine:_Music_Play('music\\demo_music')
  elseif gDemoMusic == 0 and DemoMusicPlays then
    gSoundEngine:_Music_Stop()
  end
  DemoMusicPlays = gDemoMusic == 1
  if gDemoHum == 1 then StartHum() end
  -- Looped on the same slot, a loaded game's sway goes on from where it was saved.
  local column = gObjectManager:FindObjectByID(kColumn)
  local sway = column and column:ActivateAnimation('sway', kLooped) or 0
  self:EnableLUAGameUpdateCallback(true)
  gConsole:print(string.format('Demo level: %d moves, music %d, hum %d, sway %.1f s', gDemoMoves, gDemoMusic,
                               gDemoHum, sway))
end

-- The game stops: the screen is the script's to free.
function CObjectManager:GameClose()
  DropDemoScreen()
end

-- The level's sound off (music, hum and the speech line) or on again (music and hum).
function DemoLevel:ToggleMusic()
  if gDemoMusic == 1 or gDemoHum == 1 then
    gSoundEngine:_Music_Stop()
    StopHum()
    if demoPlayer then demoPlayer:Stop() end
    gDemoMusic, gDemoHum = 0, 0
  else
    gSoundEngine:_Music_Play('music\\demo_music')
    StartHum()
    gDemoMusic, gDemoHum = 1, 1
  end
  DemoMusicPlays = gDemoMusic == 1
  gConsole:print(string.format('Demo level: music %d, hum %d', gDemoMusic, gDemoHum))
end

-- One move: the mover teleports to the next flag of the patrol (1 to 4, then round again): the first
-- flag, then the flag after the one it stands at along the looped path.
function DemoLevel:MoveOn(byKey)
  if gDemoMoves >= 4 and not byKey then
    self:DeleteTimerCalls('MoveOn')
    return
  end
  local standing = gDemoMoves > 0 and gObjectManager:FindObjectByID(16 + (gDemoMoves - 1) % 4)
  local flag = standing and standing:GetNextFlag() or gObjectManager:FindObjectByID(16)
  local mover = gObjectManager:FindObjectByID(20)
  if flag and mover then
    mover:Teleport(flag)
    gDemoMoves = gDemoMoves + 1
    if demoBar then demoBar:SetCurrentValue((gDemoMoves - 1) % 4 + 1) end
    local at = mover:GetPosition()
    gConsole:print(string.format('Demo level: move %d to %s at %g %g %g', gDemoMoves, flag.Name, at.x, at.y, at.z))
    -- The line is said while the level's sound is on.
    if gDemoMoves == 4 and not byKey and demoPlayer and (gDemoMusic == 1 or gDemoHum == 1) then
      SayDemoLine(demoPlayer, 'speech\\demo_line', 'The patrol is done. The gate stands open.')
    end
  end
end

-- The box's chime: its template's special effect, a beep where the box stands.
function DemoLevel:Chime()
  local mover = gObjectManager:FindObjectByID(20)
  if not mover then return end
  mover:StartSpecialEffect('Chime')
  gConsole:print('Demo level: chime')
end

-- Key V: the camera locked at the edge of the level looking over it (position, rotation, zoom), and
-- back to the camera it came from: the player's, or the car's chase camera while he drives. Getting
-- into or out of the car, a cutscene's end or a load put another camera in its place: the view counts
-- as locked only while the camera V locked is still current, so V locks it again from any of them.
local lockedFrom  -- while V's lock holds: the id of the car it was locked in, 0 on foot
function DemoLevel:ToggleLockedView()
  local control = gGame.Control
  if not control then return end
  local vehicle = control:GetPlayerVehicle()
  local from = vehicle and vehicle:GetId() or 0
  if lockedFrom ~= from or control:IsFreeCamera() then lockedFrom = nil end
  if not lockedFrom then
    control:UseLockedCamera(CVector3:instance(4000, 18, 4000), CVector3:instance(0, 180, 0), 250)
    control:ApplyCamera(0, 0)
    lockedFrom = from
  elseif vehicle then
    -- The car's chase camera comes back as it does when he gets in: the car is taken again.
    control:SetPlayerVehicle(vehicle)
    control:SetPlayerVehicle(vehicle)
    control:ResetVehicleCamera()
    lockedFrom = nil
  else
    control:UseFreeCamera()
    lockedFrom = nil
  end
  gConsole:print('Demo level: locked view ' .. (lockedFrom and 'on' or 'off'))
end

function DemoLevel:GameUpdateCallback()
  if gGame:IsGameKeyFirstTimePressed(2) then self:Chime() end
  if gGame:IsGameKeyFirstTimePressed(22) then self:ToggleLockedView() end
  if gGame:IsGameKeyFirstTimePressed(13) then self:ToggleMusic() end
  if gGame:IsGameKeyFirstTimePressed(14) then self:MoveOn(true) end
end

-- ---- Key K (11): the guard walks to the flag Patrol_2, then turns to face the column. ----
-- Every frame of the walk the guard turns towards the flag (RotateTowardsVector) and steps along that
-- direction at its walk speed (MoveIntoDirection, mode 5: walk); within 3 units of the flag it stands and
-- turns to the column until it faces it within a degree. DemoLevel.guardWalk is 'walk', 'turn' or nil.
local kGuard, kGuardFlag = 25, 17
local levelUpdateBeforeGuardWalk = DemoLevel.GameUpdateCallback

function DemoLevel:GuardWalkStep()
  local guard = gObjectManager:FindObjectByID(kGuard)
  local flag = gObjectManager:FindObjectByID(kGuardFlag)
  local column = gObjectManager:FindObjectByID(kColumn)
  if not (guard and flag and column) then
    DemoLevel.guardWalk = nil
    return
  end
  -- The flag's place is its path's (Patrol, unturned) plus its own.
  local at, path, to = guard:GetPosition(), flag.belongsTo:GetPosition(), flag:GetPosition()
  local dx, dz = path.x + to.x - at.x, path.z + to.z - at.z
  local left = math.sqrt(dx * dx + dz * dz)
  if DemoLevel.guardWalk == 'walk' then
    if left > 3 then
      local direction = CVector3:instance(dx / left, 0, dz / left)
      guard:RotateTowardsVector(direction)
      guard:MoveIntoDirection(direction, 5)
      return
    end
    guard:MoveIntoDirection(CVector3:instance(0, 0, 0), 5)
    DemoLevel.guardWalk = 'turn'
    gConsole:print(string.format('Demo level: the guard reached %s at %.1f %.1f', flag.Name, at.x, at.z))
  end
  local c = column:GetPosition()
  if guard:RotateTowardsVector(CVector3:instance(c.x - at.x, 0, c.z - at.z), 1) <= 1 then
    DemoLevel.guardWalk = nil
    gConsole:print('Demo level: the guard faces the column')
  end
end

function DemoLevel:GameUpdateCallback()
  levelUpdateBeforeGuardWalk(self)
  if gGame:IsGameKeyFirstTimePressed(11) and not DemoLevel.guardWalk then
    DemoLevel.guardWalk = 'walk'
    gConsole:print('Demo level: the guard walks to its flag')
  end
  if DemoLevel.guardWalk then self:GuardWalkStep() end
end

-- ---- Key Q (17): the wall key. The player ("Hero", object 24) puts its back to the wall its view
-- rests on, or leaves the wall walk; the level logs the mode it is in afterwards. ----
local kHero = 24
local levelUpdateBeforeWallKey = DemoLevel.GameUpdateCallback

function DemoLevel:GameUpdateCallback()
  levelUpdateBeforeWallKey(self)
  if not gGame:IsGameKeyFirstTimePressed(17) then return end
  local hero = gObjectManager:FindObjectByID(kHero)
  if not hero then return end
  hero:WallOperate()
  gConsole:print(string.format('Demo level: wall key, mode %d, in the wall %s', hero:GetActualMovementMode(),
                               tostring(hero:PlayerIsInWall())))
end

-- ---- The level's cutscenes and the gate's effects. ----
-- A new game plays the cutscene "intro" at its first frame (a camera ride, a fade in, the mover's move,
-- the music, the guard's call); its end gives camera and control back. The trigger box "GateTrigger" in
-- the gate's opening plays "gate" once a game when the player enters it (a camera ride past the gate,
-- a fade in, the music as its cue, the hero's line with its subtitle). A running cutscene's music takes
-- the place of the level's: at either end the level's music plays again while its sound is on. Escape
-- skips a running cutscene. A lamp glow (a billboard) shines round the lamp; the fire with its smoke by
-- the gate are scene objects.
gDemoIntroPlayed = gDemoIntroPlayed or 0  -- 1 once the intro played (or was skipped)
gDemoGatePlayed = gDemoGatePlayed or 0    -- 1 once the gate's cutscene played
local introPending = false
local kLamp = 13                        -- the point light whose glow the level adds

-- The game's call at a cutscene's begin and end (its interface stays on): the demo's screen shows the
-- subtitles of both cutscenes as it is.
function SwitchToCutsceneUI(on)
end

local levelInit = DemoLevel.OnInit
function DemoLevel:OnInit()
  levelInit(self)
  local lamp = gObjectManager:FindObjectByID(kLamp)
  local glow = lamp and gObjectManager:CreateObject('Billboard', nil, lamp:GetPosition())
  if glow then gObjectManager:CreateObject('lamp_glow', glow, CVector3:instance(0, 0, 0)) end
  introPending = true
end

local levelFrame = DemoLevel.GameUpdateCallback
function DemoLevel:GameUpdateCallback()
  if introPending and gDemoIntroPlayed == 0 then
    gDemoIntroPlayed = 1
    DemoMusicPlays = false  -- a cutscene's music takes the level's place
    gGame:PlayCutscene('intro', self)
  end
  introPending = false
  levelFrame(self)
end

function DemoLevel:OnCutsceneEnd(whole)
  gConsole:print('Demo level: cutscene ended ' .. tostring(whole))
  -- The cutscene's end puts the figures' faces back to their normal mimicry: their chins follow what
  -- they say again.
  for _, name in ipairs({'Hero', 'Guard'}) do
    local figure = gObjectManager:FindObjectByName(name)
    if figure then figure:SetupMimicry(1, 3, true) end
  end
  -- From its start: a cutscene ended before its music began leaves the level's playing.
  if gDemoMusic == 1 then
    gSoundEngine:_Music_Stop()
    gSoundEngine:_Music_Play('music\\demo_music')
    DemoMusicPlays = true
  end
end

function DemoGateTrigger:OnEnter(object)
  if gDemoGatePlayed == 1 or gGame:IsCutsceneActive() then return end
  gDemoGatePlayed = 1
  gConsole:print('Demo level: ' .. (object and object.Name or 'nil') .. ' at the gate')
  DemoMusicPlays = false
  gGame:PlayCutscene('gate', gObjectManager:FindObjectByName('Level'))
end

function DemoGateTrigger:OnExit(object)
end

-- ---- The guard: its patrol, its alarm, its attack and its fall. ----
-- The guard (object "Guard") keeps its post for the first 5 s of a game, then walks the looped path
-- "GuardRoute" east of its post flag to flag, each leg a path that the path finder finds over the
-- scene's AI map, until it notices the player: by sight ("OnPlayerSeen") or by a noise it hears
-- ("OnNoiseHeard"). Then it stays, turns to the player and, while the player stands within its reach in
-- front of it, attacks every 1.5 s: its attack animation and, 0.2 s into it, a shot of its gun
-- "GuardGun" (templates/props/guard_gun, carried hidden in front of it, pointing where it faces: the
-- muzzle effect and a hit mark where the shot meets). The damage of the hits it takes adds up; at
-- gDemoGuardFalls or more it is knocked down: its rag-doll (the physics asset "figure",
-- globals/Karma/figure.ka), pushed away from the attacker, and it does no more: it sees and hears
-- nothing. A savegame keeps its damage, its fall and the leg of its round (the flag it walks to): a
-- loaded game walks on to that flag.
-- Walking takes the characters' path and movement methods (RequestPath, GetPathNode, MoveIntoDirection);
-- without them the guard keeps its post. gDemoGuardCalm = 1 makes the guard only call out.
gDemoGuardDamage = gDemoGuardDamage or 0   -- the damage the guard has taken
gDemoGuardDown = gDemoGuardDown or 0       -- 1 once it is down
gDemoGuardFalls = gDemoGuardFalls or 20    -- the damage that knocks it down
gDemoGuardGun = gDemoGuardGun or nil       -- the id of its gun
gDemoGuardLeg = gDemoGuardLeg or nil       -- the name of the flag its round walks to (nil at its post)
local guardGun                            -- its gun
local guardAlarm                          -- the player it noticed, and how: 'sight' or 'noise'
local guardHeard                          -- where the noise it heard came from
local guardClock, guardNextAttack, guardShotAt = 0, 0, nil
local guardFlag, guardNode, guardWalking  -- the flag of gDemoGuardLeg and the path point it is at
local guardFalls                          -- who knocked it down, until its rag-doll takes over
local kGuardReach = 150                   -- how far its attack reaches
local kGuardTurn = 360                    -- degrees a second it turns by
local kGuardPathReady, kGuardNoPath = 3, 2
local kGuardPostTime = 5                  -- seconds at its post before it starts its round
local kGuardPush = 4                      -- the knocking blow's push on each of the nine parts of its rag-doll

local function Yaw(from, to)
  return math.deg(math.atan2(to.x - from.x, to.z - from.z))
end

local function Angle(a)
  a = math.fmod(a, 360)
  if a > 180 then a = a - 360 elseif a < -180 then a = a + 360 end
  return a
end

-- Turns the guard towards the point by at most its turn speed in this frame; the angle left to turn.
local function TurnGuard(guard, to, step)
  local at, r = guard:GetPosition(), guard:GetRotation()
  local left = Angle(Yaw(at, to) - r.y)
  local turn = math.max(-step, math.min(step, left))
  if math.abs(turn) > 0.01 then
    guard:Teleport3(CVector3:instance(at.x, at.y, at.z), CVector3:instance(0, r.y + turn, 0))
  end
  return math.abs(left - turn)
end

local function GuardNotices(guard, player, how)
  if guardAlarm or gDemoGuardDown == 1 or gDemoGuardCalm == 1 then return end
  guardAlarm = {player = player, how = how}
  if guardWalking then guard:ClearPath() end
  -- It draws its gun once in a game; a savegame keeps it.
  guardGun = guardGun or (gDemoGuardGun and gObjectManager:FindObjectByID(gDemoGuardGun))
  if not guardGun then
    guardGun = gObjectManager:CreateObject('guard_gun', guard, CVector3:instance(0, 9, 3))
    if guardGun then
      guardGun:Rename('GuardGun')
      guardGun:Hide(true)
      gDemoGuardGun = guardGun:GetId()
    end
  end
  guardWalking = nil
  gConsole:print(string.format('Guard: notices %s by %s', player.Name, how))
end

-- The next leg of the round: towards the flag after the present one. The leg is kept in a global, so
-- that a loaded savegame walks on towards the same flag.
local function GuardNextLeg()
  guardFlag, guardWalking = guardFlag:GetNextFlag(), false
  gDemoGuardLeg = guardFlag and guardFlag.Name
end

-- One step along the patrol: a path to the next flag, followed point by point.
local function GuardPatrol(guard, elapsed)
  if not guard.RequestPath then
    if guardWalking == nil then gConsole:print('Guard: keeps its post (no path methods)') end
    guardWalking = false
    return
  end
  -- Once its round has begun (in this run or in the game a savegame kept) the post time is over.
  if guardClock < kGuardPostTime and not gDemoGuardLeg then return end
  if not (guardFlag and guardFlag.Name == gDemoGuardLeg) then
    -- The round begins at the first flag; after a load the path to the kept leg's flag is asked anew.
    guardFlag = gObjectManager:FindObjectByName(gDemoGuardLeg or 'GuardRoute_1')
    guardWalking = false
  end
  if not guardFlag then return end
  gDemoGuardLeg = guardFlag.Name
  local status = guard:GetPathfinderStatus()
  if not guardWalking then
    -- A flag's own position is its place on the path: the path finder takes the world's.
    local at = guardFlag:LocalToGlobalCoordinates3()
    guard:RequestPath(CVector3:instance(at.x, at.y, at.z), 0)
    guardWalking, guardNode = true, 0
    return
  end
  if status == kGuardNoPath then
    gConsole:print('Guard: no path to ' .. guardFlag.Name)
    GuardNextLeg()
    return
  end
  if status ~= kGuardPathReady then return end
  local at = guard:GetPosition()
  local node = guard:GetPathNode(guardNode)
  local dx, dz = node.x - at.x, node.z - at.z
  while dx * dx + dz * dz < 4 do
    guardNode = guardNode + 1
    if guardNode >= guard:GetPathLength() then
      gConsole:print(string.format('Guard: at %s (%.0f %.0f)', guardFlag.Name, at.x, at.z))
      guard:ClearPath()
      guard:MoveIntoDirection(CVector3:instance(0, 0, 0), 5, true, true)
      GuardNextLeg()
      return
    end
    node = guard:GetPathNode(guardNode)
    dx, dz = node.x - at.x, node.z - at.z
  end
  local length = math.sqrt(dx * dx + dz * dz)
  TurnGuard(guard, node, kGuardTurn * elapsed)
  guard:MoveIntoDirection(CVector3:instance(dx / length, 0, dz / length), 5, true, true)
end

-- Turned to the player and with the player in reach: the attack, its shot 0.2 s later.
local function GuardFights(guard, elapsed)
  local player = guardAlarm.player
  -- It stands while it fights.
  if guard.MoveIntoDirection then guard:MoveIntoDirection(CVector3:instance(0, 0, 0), 5, true, true) end
  local to = guardHeard or player:GetPosition()
  local left = TurnGuard(guard, to, kGuardTurn * elapsed)
  if guardHeard and left < 1 then guardHeard = nil end
  if guardShotAt and guardClock >= guardShotAt then
    guardShotAt = nil
    if guardGun then
      guardGun:UpdateLocation()
      guardGun:Shoot(guardGun, player)
      gConsole:print('Guard: fires at ' .. player.Name)
    end
  end
  if guardHeard or left > 20 or guardClock < guardNextAttack then return end
  if gObjectManager:distance(guard, player) > kGuardReach then return end
  guard:ActivateAnimation('Attack-Run', 0)
  guardNextAttack, guardShotAt = guardClock + 1.5, guardClock + 0.2
  gConsole:print('Guard: attacks ' .. player.Name)
end

local function GuardUpdate(guard)
  if guardFalls then
    local fell = guard:ActivatePhysicsAnimation()
    gConsole:print(string.format('Guard: knocked down by %s (rag-doll %s)', guardFalls.name,
                                 (fell and fell ~= 0) and 'made' or 'not made'))
    -- The blow pushes the doll away from where it came.
    local at = guard:GetPosition()
    local dx, dz = at.x - guardFalls.from.x, at.z - guardFalls.from.z
    local d = math.sqrt(dx * dx + dz * dz)
    if d > 0 then guard:ApplyImpulse(kGuardPush * dx / d, 0, kGuardPush * dz / d) end
    guardFalls = nil
  end
  if gDemoGuardDown == 1 then return end
  -- A long frame (the level's loading) counts as a quarter of a second at most.
  local elapsed = math.min(gGame.CurrentFrameElapsedTime, 0.25)
  guardClock = guardClock + elapsed
  if gDemoGuardCalm == 1 then
    -- Calm, it stands where it is; once it is calm no more, its round goes on from there.
    if guardWalking then
      guard:ClearPath()
      guard:MoveIntoDirection(CVector3:instance(0, 0, 0), 5, true, true)
      guardWalking = false
    end
    return
  end
  -- While key K's walk steers it, the guard leaves its round (and its fight) to that walk.
  if DemoLevel.guardWalk then
    if guardWalking then guard:ClearPath() end
    guardWalking = false
    return
  end
  if guardAlarm then GuardFights(guard, elapsed) else GuardPatrol(guard, elapsed) end
end

local guardKeepsPersonUpdate = DemoPerson.GameUpdate
function DemoPerson:GameUpdate()
  guardKeepsPersonUpdate(self)
  if self.Name == 'Guard' then GuardUpdate(self) end
end

local guardKeepsPersonSeen = DemoPerson.OnPlayerSeen
function DemoPerson:OnPlayerSeen(player, glass)
  guardKeepsPersonSeen(self, player, glass)
  if self.Name == 'Guard' and player then GuardNotices(self, player, 'sight') end
end

-- The path finder's answers: the patrol asks for the status each frame, so the events need nothing.
function DemoPerson:OnPathFound()
end

function DemoPerson:OnNoPath()
end

-- A figure's noise goes to the characters that hear it; the maker itself has nothing to do.
function DemoPerson:OnGenerateNoise(strength)
end

-- A noise: the guard turns to where it came from before it looks for the player.
function DemoPerson:OnNoiseHeard(kind, position, strength, loudness, source)
  if self.Name ~= 'Guard' or gDemoGuardDown == 1 then return end
  gConsole:print(string.format('Guard: OnNoiseHeard %d from %s', kind, source and source.Name or 'nil'))
  if source and source:IsPlayerCharacter() and not guardAlarm then
    GuardNotices(self, source, 'noise')
    if guardAlarm then guardHeard = CVector3:instance(position.x, position.y, position.z) end
  end
end

local guardKeepsPersonHit = DemoPerson.OnHit
function DemoPerson:OnHit(attacker, damage)
  guardKeepsPersonHit(self, attacker, damage)
  if self.Name ~= 'Guard' or gDemoGuardDown == 1 then return end
  gDemoGuardDamage = gDemoGuardDamage + (damage or 0)
  if gDemoGuardDamage < gDemoGuardFalls then return end
  gDemoGuardDown = 1
  if guardWalking then self:ClearPath() end
  -- Down, it sees nothing more (its sight's range is nothing; the character's savegame keeps it).
  self:SetVisibilityRangeMultiplier(0)
  -- The rag-doll takes over at the next frame, once the hit has done its work on the standing body.
  local from = attacker and attacker:GetPosition() or self:GetPosition()
  guardFalls = {name = attacker and attacker.Name or 'nil', from = CVector3:instance(from.x, from.y, from.z)}
end
-- ---- The car: object "Car" of the script class DemoCar (templates/props/car.tmpdata). ----
-- The use key (E) next to the car gets the player in: the hero is hidden where he stands, the game
-- control drives the car with the movement keys (W and S the throttle, A and D the steering, Space the
-- handbrake, Y and H the gears by hand; the gearbox shifts by itself) and its chase camera follows it. The engine's
-- sound, a looped drone at the car, rises in pitch with the revolutions. The use key again gets the
-- player out: the hero stands beside the car's left door and the player's camera comes back; the car
-- stays parked with its handbrake on.
local kHero = 24                   -- the hero's object id
local kUseKey = 5                  -- game key E (the Globals' Pickup_key)
local kReach = 45                  -- how near the car's middle the hero must stand to get in
local kHiddenDepth = 1000          -- how far under the place he got in the hero waits while he drives
local carEngine                    -- the play id of the engine's drone while the player drives

-- Whether the player drives the car (objects are compared by id: a script value per class).
local function Driven(car)
  local vehicle = gGameControl:GetPlayerVehicle()
  return vehicle ~= nil and vehicle:GetId() == car:GetId()
end

-- The physics step's calls (the chassis and axles are set up by globals/scripts/global.lua).
function DemoCar:PhysicsSetupMotors()
end

function DemoCar:PhysicsUpdateCallback()
end

function DemoCar:DeadTimeCallback(fallen)
end

function DemoCar:BreakStateChangedCallback(braking)
end

-- Parked (nobody drives it): its handbrake on. The AI mode "full physics" keeps the input the script
-- gives it (without it an undriven car's input is cleared every physics step).
function DemoCar:Park()
  self:SetVehicleAIMode(1)
  self:SetMotors2(0, 0, 1)
end

-- Every begin: the player allowed to drive it, an automatic gearbox, and the frame update on; parked
-- unless the player drives it.
function DemoCar:OnLevelReloaded()
  self:GrantPlayerControl(false)
  if self:GetGearSymbol() == 63 then self:CreateVehicleDrive(true) end
  self:SetSoundRange(400, 0)
  carEngine = nil
  if Driven(self) then self:StartEngine() else self:Park() end
  self:EnableLUAGameUpdateCallback(true)
end

function DemoCar:StartEngine()
  carEngine = self:PlayWave('engine', true, 0.8)
end

-- The drone's pitch: 1 at the engine's lowest revolutions, in proportion above.
function DemoCar:EnginePitch()
  local low = self:GetMinRPM()
  return low > 0 and self:GetVehicleRPM() / low or 1
end

function DemoCar:GetIn(hero)
  -- The hero waits hidden and frozen far under the place where he got in: no obstacle to the car he
  -- drives (a hidden body still collides) and no target.
  local at = hero:GetPosition()
  hero:Hide(true, true)
  carHeroHidden = CVector3:instance(at.x, at.y - kHiddenDepth, at.z)
  hero:Teleport3(carHeroHidden, CVector3:instance(0, 0, 0))
  hero:SetPhysicsGhostMode(true, true)
  gGameControl:SetPlayerVehicle(self)
  -- The chase camera starts at the template's view points round the car.
  gGameControl:ResetVehicleCamera()
  self:StartEngine()
  gConsole:print('Demo level: ' .. hero.Name .. ' drives the car')
end

function DemoCar:GetOut(hero)
  gGameControl:SetPlayerVehicle(self)
  self:Park()
  self:StopWaves()
  carEngine = nil
  -- 20 units out of the left side (the car's +x), at the height of the car's middle, from where he drops
  -- onto the ground beside it: the floor, the terrain or the slope the car stands on (the height where he
  -- got in may lie under the ground there).
  local side = self:LocalToGlobalCoordinatesV(Vector:instance(20, 0, 0, 1))
  hero:Hide(false, true)
  hero:SetPhysicsGhostMode(false, true)
  hero:Teleport3(CVector3:instance(side.x, side.y, side.z), CVector3:instance(0, 0, 0))
  gConsole:print(string.format('Demo level: %s left the car at %.0f %.0f', hero.Name, side.x, side.z))
end

function DemoCar:GameUpdateCallback()
  local hero = gObjectManager:FindObjectByID(kHero)
  local driving = Driven(self)
  if hero and gGame:IsGameKeyFirstTimePressed(kUseKey) then
    if driving then
      self:GetOut(hero)
    elseif gObjectManager:distance(hero, self) <= kReach and not DemoCarryTakesUseKey(hero) then
      self:GetIn(hero)
    end
  end
  if carEngine and Driven(self) then
    self:SetWaveFrequency(22050 * self:EnginePitch(), 0, carEngine)
  end
  -- The hidden hero is held where he waits: nothing under the level holds him up, so he would fall for
  -- as long as the car is driven.
  if hero and carHeroHidden and Driven(self) then hero:Teleport3(carHeroHidden, CVector3:instance(0, 0, 0)) end
end

-- ---- The hand keys: the pistol on the floor, picked up with E and reloaded with R; the block of the
-- right mouse button; the wheel's field of view shown in the title. ----
-- A new game lays the pistol "FloorPistol" (templates/props/pistol) on the floor near the hero's start;
-- the use key E within kPickupReach of it (and not next to the car, where E gets in) takes it into the
-- hero's hand (the draw action), loaded with one of the two magazines the hero carries. The Action key
-- then fires it, and R (the hand action "reload") loads a full magazine while the one in the pistol is
-- not full; with the fist in hand R finds nothing to load and the figure hears "OnOutOfAmmo". The block
-- key's hand action raises "Block" while the button is held and "None" when it comes up: a blocking
-- figure takes half the damage of a hit.
gDemoPistol = gDemoPistol or nil  -- the id of the pistol while it lies on the floor
local kPickupReach = 25           -- how near the pistol the hero must stand to pick it up
local kCarReach = 45              -- where E gets into the car instead (DemoCar's reach)
local blocking = {}               -- the figures whose block is held, by name

local levelInitBeforePistol = DemoLevel.OnInit
function DemoLevel:OnInit()
  levelInitBeforePistol(self)
  local pistol = gObjectManager:CreateObject('pistol', nil, CVector3:instance(3965, 8, 3935))
  if pistol then
    pistol:Rename('FloorPistol')
    gDemoPistol = pistol:GetId()
    gConsole:print('Demo level: a pistol lies on the floor')
  end
end

local function PickUp(hero)
  local pistol = gDemoPistol and gObjectManager:FindObjectByID(gDemoPistol)
  if not pistol or gObjectManager:distance(hero, pistol) > kPickupReach then return end
  if DemoCarryTakesUseKey(hero) then return end
  local car = gObjectManager:FindObjectByName('Car')
  if car and gObjectManager:distance(hero, car) <= kCarReach then return end
  hero:TakeItem(pistol)
  hero:SetCurrentWeapon(pistol, true)
  gDemoPistol = nil
  gConsole:print(string.format('Demo level: %s picks up %s', hero.Name, pistol.Name))
end

local levelUpdateBeforePickUp = DemoLevel.GameUpdateCallback
function DemoLevel:GameUpdateCallback()
  levelUpdateBeforePickUp(self)
  ShowDemoFieldOfView()
  if gGameControl:GetPlayerVehicle() or not gGame:IsGameKeyFirstTimePressed(kUseKey) then return end
  local hero = gObjectManager:FindObjectByID(kHero)
  if hero then PickUp(hero) end
end

-- R with nothing to load (the fist, or no full magazine left).
function DemoPerson:OnOutOfAmmo()
  gConsole:print(self.Name .. ': nothing to reload')
end

local personActionBeforeBlock = DemoPerson.OnPlayerAction
function DemoPerson:OnPlayerAction(name)
  if personActionBeforeBlock then personActionBeforeBlock(self, name) end
  if name == 'Block' then
    blocking[self.Name] = true
    gConsole:print(self.Name .. ': blocks')
  elseif name == 'None' and blocking[self.Name] then
    blocking[self.Name] = nil
    gConsole:print(self.Name .. ': blocks no more')
  end
end

local personHitBeforeBlock = DemoPerson.OnHit
function DemoPerson:OnHit(attacker, damage)
  if blocking[self.Name] and damage then damage = damage / 2 end
  personHitBeforeBlock(self, attacker, damage)
end

-- ---- Y and H in the car: the gears by hand. The first shift by hand makes the gearbox manual (the
-- game control's doing), so the car keeps the gear chosen; getting in again makes it automatic. ----
local carGetInBeforeGears = DemoCar.GetIn
function DemoCar:GetIn(hero)
  carGetInBeforeGears(self, hero)
  self:SetAutomaticGearBox(true)
end

-- ---- Carrying the knocked-down guard: the use key E within kCarryReach of its body makes the hero take
-- it by its feet or hands, whichever are nearer (PickUpCharacter: he walks to them, grabs them and pulls
-- the body walking backwards with S); E again lets go (DropCharacter). By the body, or while he pulls it,
-- E is the carry's: it does not get into the car nor take the pistol. ----
local kCarryReach = 30            -- how near the body the hero must stand to take it

-- How far the hero stands from the lying body: from the nearest of its hands and head (its mount points
-- 0, 1 and 5, on its rag-doll; the object itself stays where the guard stood).
local function BodyDistance(hero, body)
  local p, nearest = hero:GetPosition(), math.huge
  for _, mount in ipairs({0, 1, 5}) do
    local m = body:GetMountPositionVectorOnly(mount)
    nearest = math.min(nearest, math.sqrt((m.x - p.x) ^ 2 + (m.z - p.z) ^ 2))
  end
  return nearest
end

-- Whether the use key is the carry's: the hero pulls a body, or the knocked-down guard lies within reach.
function DemoCarryTakesUseKey(hero)
  if hero:GetPickedCharacter() then return true end
  if gDemoGuardDown ~= 1 then return false end
  local guard = gObjectManager:FindObjectByName('Guard')
  return guard ~= nil and BodyDistance(hero, guard) <= kCarryReach
end

local levelUpdateBeforeCarry = DemoLevel.GameUpdateCallback
function DemoLevel:GameUpdateCallback()
  levelUpdateBeforeCarry(self)
  if gGameControl:GetPlayerVehicle() or not gGame:IsGameKeyFirstTimePressed(kUseKey) then return end
  local hero = gObjectManager:FindObjectByID(kHero)
  if not (hero and DemoCarryTakesUseKey(hero)) then return end
  local body = hero:GetPickedCharacter()
  if body then
    hero:DropCharacter()
    gConsole:print(string.format('Demo level: %s lets go of %s', hero.Name, body.Name))
  else
    local guard = gObjectManager:FindObjectByName('Guard')
    hero:PickUpCharacter(guard)
    gConsole:print(string.format('Demo level: %s takes %s', hero.Name, guard.Name))
  end
end

function DemoPerson:OnPickedUp(carrier)
  gConsole:print(string.format('%s: picked up by %s', self.Name, carrier and carrier.Name or 'nil'))
end

function DemoPerson:OnDropped(carrier)
  gConsole:print(string.format('%s: dropped by %s', self.Name, carrier and carrier.Name or 'nil'))
end
