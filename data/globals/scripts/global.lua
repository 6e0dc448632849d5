-- The game's global script, run at every game begin.
gConsole:print(string.format("%d %d %d %d", rshift(-1,28), arshift(-1,28), bchg(255,256,15), band(-1,255)))

-- Raised on the object manager when the game stops, before the script state closes.
function CObjectManager:GameClose()
end
