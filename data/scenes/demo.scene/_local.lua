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
-- 35 degrees. One record serves every mode; handing over the settings in force again changes nothing.
-- A new record is all zeros: the fields below are the engine's usual camera (the Globals values of
-- globals/default.feel) with the demo's view.
local demoCameraFields = {
  ID = 1, InterpolationType = 4, Collision = true, AllowYRotation = true, AllowXRotation = true,
  IsometricCameraXRotation = -10, IsometricCameraMinXRotation = -35, IsometricCameraYRotation = 360,
  IsometricCameraDistance = 250, IsometricCameraMinDistance = 250, MouseWheelZoomSensitivity = 0.2,
  CurrentFOV = 60, OldFOV = 60, NearClipPlane = 10, TPPHeight = 18, DisableCharactersCollidingWithCamera = true,
  MaxBlendDistance = 20, MinBlendDistance = 10, CameraFwTranslation = 10, CameraCrouchYTranslation = -5,
  EnableCameraCollisions = true, BlendingTime = 0.5, BlendingValue = 0.5, MaxFOV = 90,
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
-- player it says so and calls out (sounds/speech/guard_halt.ogg).
local sightings = {}
function DemoPerson:OnPlayerSeen(player, glass)
  if sightings[self.Name] then return end
  sightings[self.Name] = true
  gConsole:print(string.format('%s: OnPlayerSeen %s (glass %d)', self.Name, player and player.Name or 'nil', glass))
  self:PlaySpeech('speech\\guard_halt')
end

-- A hit: the figure says who hit it and the damage.
function DemoPerson:OnHit(attacker, damage)
  gConsole:print(string.format('%s: OnHit by %s, damage %g', self.Name, attacker and attacker.Name or 'nil',
                               damage or 0))
end

-- The player's Action key: the engine asks the figure's script which attack it makes; the demo figures
-- only say so (they carry no weapon).
function DemoPerson:SelectShootMode()
  gConsole:print(self.Name .. ': SelectShootMode')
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
gDemoHum = gDemoHum or 1          -- 1 while the column hums
gDemoGun = gDemoGun or nil        -- the id of the turret's gun
local demoScreen, demoBar, demoPlayer  -- the interface screen, its bar and dialog player (the engine keeps them)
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
  if screen then target, shooter = screen, gun end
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
  demoScreen, demoBar, demoPlayer = nil, nil, nil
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
  demoScreen, demoBar, demoPlayer = CreateDemoInterface()
  demoBar:SetCurrentValue(gDemoMoves == 0 and 0 or (gDemoMoves - 1) % 4 + 1)
  gGame:AddInterfaceScreen(demoScreen)
  if gDemoMusic == 1 then gSoundEngine:_Music_Play('music\\demo_music') end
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
-- back to the player's camera.
local lockedView = false
function DemoLevel:ToggleLockedView()
  local control = gGame.Control
  if not control then return end
  lockedView = not lockedView
  if lockedView then
    control:UseLockedCamera(CVector3:instance(4000, 18, 4000), CVector3:instance(0, 180, 0), 250)
    control:ApplyCamera(0, 0)
  else
    control:UseFreeCamera()
  end
  gConsole:print('Demo level: locked view ' .. (lockedView and 'on' or 'off'))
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
  end
end

function DemoGateTrigger:OnEnter(object)
  if gDemoGatePlayed == 1 or gGame:IsCutsceneActive() then return end
  gDemoGatePlayed = 1
  gConsole:print('Demo level: ' .. (object and object.Name or 'nil') .. ' at the gate')
  gGame:PlayCutscene('gate', gObjectManager:FindObjectByName('Level'))
end

function DemoGateTrigger:OnExit(object)
end
