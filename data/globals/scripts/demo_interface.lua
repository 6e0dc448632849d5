-- The demo interface: a title text, a clock of the game time, a progress bar of the level's four moves
-- and the level's emblem. CreateDemoInterface() builds the screen and returns it with its bar;
-- gGame:AddInterfaceScreen shows it.

-- The engine calls these by name on a current screen and its elements; the demo's answer nothing.
for _, event in ipairs({'OnProcessInput', 'IsStandardInputDisabled', 'IsFadingComplete', 'OnBeforeRender',
                        'OnAfterRender', 'OnBecomeActive', 'OnBecomeInactive', 'OnBeforeShow', 'OnBeforeHide',
                        'OnScreenResolutionChanged', 'OnSetDialogText', 'OnObjectDeleted', 'OnRefresh',
                        'OnCutsceneBegin', 'OnCutsceneEnd', 'OnFade'}) do
  CLEUserInterfaceScreen[event] = CLEUserInterfaceScreen[event] or function() end
end
for _, event in ipairs({'OnBeforeRender', 'OnAfterRender', 'OnGetFocus', 'OnLooseFocus', 'OnLClick', 'OnRClick',
                        'OnLDblClick', 'OnBeginDrag', 'OnEndDrag'}) do
  CLEUserInterfaceElement[event] = CLEUserInterfaceElement[event] or function() end
end

function CreateDemoInterface()
  local screen = CLEUserInterfaceScreen:new()

  local title = CLEUserInterfaceText:new('Demo level')
  title:SetFont('system')
  title:SetPosition(32, 680)
  title:SetColor(0.9, 0.95, 1, 1)
  screen:Add(title)

  local clock = CLEUserInterfaceTimer:new()
  clock:SetFont('system')
  clock:SetPosition(32, 24)
  clock:SetColor(1, 0.9, 0.4, 1)
  clock:SetGameStartTime(0)
  screen:Add(clock)

  local bar = CLEUserInterfaceProgressBar:new('demo_bar_fill.tga', 'demo_bar_back.tga', 32, 96, 0, 4)
  bar:SetScale(4)
  bar:SetCurrentValue(0)
  screen:Add(bar)

  local emblem = CLEUserInterfacePicture:new('demo_emblem.tga', 928, 24)
  emblem:SetSize(64, 64)
  screen:Add(emblem)

  return screen, bar
end
