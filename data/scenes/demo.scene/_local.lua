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

-- ---- The car: object "Car" of the script class DemoCar (templates/props/car.tmpdata). ----
-- The use key (E) next to the car gets the player in: the hero is hidden where he stands, the game
-- control drives the car with the movement keys (W and S the throttle, A and D the steering, Space the
-- handbrake, Y and H the gears by hand; the gearbox shifts by itself) and its chase camera follows it. The engine's
-- sound, a looped drone at the car, rises in pitch with the revolutions. The use key again gets the
-- player out: the hero stands beside the car's left door and the player's camera comes back.
local kHero = 24                   -- the hero's object id
local kUseKey = 5                  -- game key E (the Globals' Pickup_key)
local kReach = 45                  -- how near the car's middle the hero must stand to get in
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

-- Every begin: the player allowed to drive it, an automatic gearbox, and the frame update on.
function DemoCar:OnLevelReloaded()
  self:GrantPlayerControl(false)
  if self:GetGearSymbol() == 63 then self:CreateVehicleDrive(true) end
  self:SetSoundRange(400, 0)
  carEngine = nil
  if Driven(self) then self:StartEngine() end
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
  hero:Hide(true, true)
  gGameControl:SetPlayerVehicle(self)
  -- The chase camera starts at the template's view points round the car.
  gGameControl:ResetVehicleCamera()
  self:StartEngine()
  gConsole:print('Demo level: ' .. hero.Name .. ' drives the car')
end

function DemoCar:GetOut(hero)
  gGameControl:SetPlayerVehicle(self)
  self:StopWaves()
  carEngine = nil
  -- 20 units out of the left side (the car's +x), at the hero's own height (the floor is flat).
  local side = self:LocalToGlobalCoordinatesV(Vector:instance(20, 0, 0, 1))
  hero:Hide(false, true)
  hero:Teleport3(CVector3:instance(side.x, hero:GetPosition().y, side.z), CVector3:instance(0, 0, 0))
  gConsole:print(string.format('Demo level: %s left the car at %.0f %.0f', hero.Name, side.x, side.z))
end

function DemoCar:GameUpdateCallback()
  local hero = gObjectManager:FindObjectByID(kHero)
  local driving = Driven(self)
  if hero and gGame:IsGameKeyFirstTimePressed(kUseKey) then
    if driving then
      self:GetOut(hero)
    elseif gObjectManager:distance(hero, self) <= kReach then
      self:GetIn(hero)
    end
  end
  if carEngine and Driven(self) then
    self:SetWaveFrequency(22050 * self:EnginePitch(), 0, carEngine)
  end
end
