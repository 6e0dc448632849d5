-- The demo interface: a clock of the game time and a progress bar that fills over ten seconds.
-- CreateDemoInterface() builds the screen and returns it; gGame:AddInterfaceScreen shows it.
function CreateDemoInterface()
  local screen = CLEUserInterfaceScreen:new()

  local clock = CLEUserInterfaceTimer:new()
  clock:SetFont('system')
  clock:SetPosition(32, 24)
  clock:SetColor(1, 0.9, 0.4, 1)
  clock:SetGameStartTime(0)
  screen:Add(clock)

  local bar = CLEUserInterfaceProgressBar:new('demo_bar_fill.tga', 'demo_bar_back.tga', 32, 96, 0, 100)
  bar:SetScale(4)
  bar:SetCurrentValue(0)
  bar:AddUIAction(CLEUIActionProgress:new(10, 100))
  screen:Add(bar)

  return screen
end
