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
