-- The demo interface: a title text with the camera's field of view, a clock of the game time, the player's
-- health, a progress bar of the level's four moves, the level's emblem, a subtitle line and a dialog
-- player. CreateDemoInterface() builds the screen and returns it with its bar, its dialog player and its
-- health text; gGame:AddInterfaceScreen shows it. SayDemoLine plays a
-- speech line on the player with its subtitle. The screen flashes for the effects that ask it to.

-- The engine calls these by name on a current screen and its elements; the demo's answer nothing.
for _, event in ipairs({'OnProcessInput', 'IsStandardInputDisabled', 'IsFadingComplete', 'OnBeforeRender',
                        'OnAfterRender', 'OnBecomeActive', 'OnBecomeInactive', 'OnBeforeShow', 'OnBeforeHide',
                        'OnScreenResolutionChanged', 'OnObjectDeleted', 'OnRefresh',
                        'OnCutsceneBegin', 'OnCutsceneEnd', 'OnFade'}) do
  CLEUserInterfaceScreen[event] = CLEUserInterfaceScreen[event] or function() end
end
for _, event in ipairs({'OnBeforeRender', 'OnAfterRender', 'OnGetFocus', 'OnLooseFocus', 'OnLClick', 'OnRClick',
                        'OnLDblClick', 'OnBeginDrag', 'OnEndDrag', 'OnBeforeShow', 'OnBeforeHide',
                        'OnScreenResolutionChanged'}) do
  CLEUserInterfaceElement[event] = CLEUserInterfaceElement[event] or function() end
end

-- The subtitle text of the screen made last, and the text of the line about to start.
local demoSubtitle, demoLine
-- The flash rectangle of the screen made last: the whole screen in one colour, clear while no flash runs.
local demoFlash

-- The dialog player announces each line as it starts and clears the subtitle when the list ends or is
-- stopped. Lines added sound by sound carry no text of their own, so the line SayDemoLine starts shows
-- the text given with it. A cutscene's speech line comes with its speaker, whose name leads its text.
function CLEUserInterfaceScreen:OnSetDialogText(speaker)
  if speaker then
    gConsole:print('Demo level: subtitle of ' .. speaker.Name)
    if demoSubtitle then
      demoSubtitle:SetText(nil)
      self:AppendSpeakerName(demoSubtitle)
      demoSubtitle:AppendText(': ')
      self:AppendDialogText(demoSubtitle)
    end
    return
  end
  if not demoSubtitle then return end
  demoSubtitle:SetText(demoLine)
  gConsole:print(demoLine and ('Demo level: subtitle "' .. demoLine .. '"') or 'Demo level: subtitle cleared')
  demoLine = nil
end

-- A "flash-screen" effect asks the current screen for a flash: the screen turns to the colour over the
-- attack time (its alpha the flash's strength), holds it for the sustain time and clears over the release
-- time. A new flash replaces one that still runs.
local function Within(value, low, high)
  if type(value) ~= 'number' or value ~= value then return low end
  return math.min(math.max(value, low), high)
end

function CLEUserInterfaceScreen:FlashScreen(colour, attack, sustain, release)
  if not demoFlash then return end
  local r, g, b, a = 1, 1, 1, 1
  if colour then r, g, b, a = colour.x, colour.y, colour.z, colour.w end
  r, g, b, a = Within(r, 0, 1), Within(g, 0, 1), Within(b, 0, 1), Within(a, 0, 1)
  demoFlash:RemoveAllUIActions()
  demoFlash:SetColor(r, g, b, 0)
  demoFlash:AddUIAction(CLEUIActionColor:new(Within(attack, 0, 3600), r, g, b, a))
  demoFlash:AddUIAction(CLEUIActionColor:new(Within(sustain, 0, 3600), r, g, b, a))
  demoFlash:AddUIAction(CLEUIActionColor:new(Within(release, 0, 3600), r, g, b, 0))
end

function SayDemoLine(player, sound, text)
  player:ClearData()
  player:AddWave(sound)
  demoLine = text
  player:Play()
end

-- The title's field of view again when the camera's has changed (by the wheel).
function ShowDemoFieldOfView()
  local fov = gGame.Control and math.floor(gGame.Control:GetCameraFOV() + 0.5)
  if not (demoTitle and fov) or fov == demoTitleFov then return end
  demoTitleFov = fov
  demoTitle:SetText(string.format('Demo level - field of view %d', fov))
end

function CreateDemoInterface()
  local screen = CLEUserInterfaceScreen:new()

  -- The title names the camera's field of view (ShowDemoFieldOfView follows the wheel's changes).
  local fov = gGame.Control and gGame.Control:GetCameraFOV() or 0
  demoTitle = CLEUserInterfaceText:new(string.format('Demo level - field of view %d', fov))
  demoTitleFov = math.floor(fov + 0.5)
  demoTitle:SetFont('system')
  demoTitle:SetPosition(32, 680)
  demoTitle:SetColor(0.9, 0.95, 1, 1)
  screen:Add(demoTitle)

  local clock = CLEUserInterfaceTimer:new()
  clock:SetFont('system')
  clock:SetPosition(32, 24)
  clock:SetColor(1, 0.9, 0.4, 1)
  clock:SetGameStartTime(0)
  screen:Add(clock)

  local health = CLEUserInterfaceText:new()
  health:SetFont('system')
  health:SetPosition(32, 58)
  health:SetColor(1, 0.55, 0.5, 1)
  screen:Add(health)

  local bar = CLEUserInterfaceProgressBar:new('demo_bar_fill.tga', 'demo_bar_back.tga', 32, 96, 0, 4)
  bar:SetScale(4)
  bar:SetCurrentValue(0)
  screen:Add(bar)

  local emblem = CLEUserInterfacePicture:new('demo_emblem.tga', 928, 24)
  emblem:SetSize(64, 64)
  screen:Add(emblem)

  demoSubtitle = CLEUserInterfaceText:new()
  demoSubtitle:SetFont('system')
  demoSubtitle:SetAlignment(UITEXTALIGN_CENTER)
  demoSubtitle:SetPosition(512, 600)
  demoSubtitle:SetColor(1, 1, 1, 1)
  screen:Add(demoSubtitle)

  -- The player draws nothing; it moves on through its lines while it is drawn.
  local player = CLEUserInterfaceDialogPlayer:new()
  screen:Add(player)

  -- Over everything, the flash: its colour alone (the picture's texels are not used), clear until a
  -- flash comes.
  demoFlash = CLEUserInterfacePicture:new('demo_bar_back.tga', 0, 0)
  demoFlash:SetSize(1024, 768)
  demoFlash:SetTexCoordMode(0, 0, 0, 0, 1, 1, R_TEXENV_PREVIOUS, R_TEXENV_PREVIOUS)
  demoFlash:SetColor(1, 1, 1, 0)
  screen:Add(demoFlash)

  return screen, bar, player, health
end
