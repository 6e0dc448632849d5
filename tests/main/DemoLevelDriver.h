#pragma once
// What the demo level's end-to-end tests share: the data copy, the player's settings, and the driver
// scripts appended to the level's own script. A driver counts the level's frames (one fixed step each)
// and acts at set frames: it saves pictures into the program folder, stops the music, saves and loads.

#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

namespace test {

// The game clock's step per frame (GAME_FIXED_FRAME_STEP), in seconds.
inline constexpr const char* kDemoFrameStep = "0.1";

// A copy of the demo data tree.
inline void CopyDemoData(const CTempDir& data) {
  std::filesystem::copy(
      ENGINE_DATA_DIR, data.Path(),
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

// The player's local settings: no intro screens.
inline void WriteDemoLocalSettings(const CTempDir& program) {
  WriteFile(program / "standard_game.feel",
            "settings\n    Name Game\n    Show_commercial_screens 0\nend-variables\n\n");
}

// The level script of the shipped data followed by the driver.
inline void AppendDemoDriver(const CTempDir& data, const char* driver) {
  const std::string level =
      ReadFile(std::filesystem::path(ENGINE_DATA_DIR) / "scenes" / "demo.scene" / "_local.lua");
  WriteFile(data / "scenes/demo.scene/_local.lua", level + "\n" + driver);
}

// Frame-counting wrapper of the level's per-frame call; Shot saves the frame under the program folder at
// half size (320 x 240), which keeps the reference images small.
#define DEMO_DRIVER_HEAD                                                                                     \
  "local e2eFrame = 0\n"                                                                                     \
  "local function Shot(name)\n"                                                                              \
  "  gGame:RenderToBackBufferAndMakeScreenshot(name .. '.tga', 320, 240)\n"                                  \
  "  gConsole:print('e2e: picture ' .. name)\n"                                                              \
  "end\n"                                                                                                    \
  "local function Distances(object)\n"                                                                       \
  "  local d = {}\n"                                                                                         \
  "  for id = 16, 19 do d[#d + 1] = gObjectManager:distance(object, gObjectManager:FindObjectByID(id)) "     \
  "end\n"                                                                                                    \
  "  return string.format('%.2f %.2f %.2f %.2f', d[1], d[2], d[3], d[4])\n"                                  \
  "end\n"                                                                                                    \
  "local function Crates()\n"                                                                                \
  "  local count, at = 0, ''\n"                                                                              \
  "  for id = 1, 1000 do\n"                                                                                  \
  "    local object = gObjectManager:FindObjectByID(id)\n"                                                   \
  "    if object and object:GetTemplateName() == 'supply_crate' then\n"                                      \
  "      count, at = count + 1, at .. ' at ' .. Distances(object)\n"                                         \
  "    end\n"                                                                                                \
  "  end\n"                                                                                                  \
  "  return count .. at\n"                                                                                   \
  "end\n"                                                                                                    \
  "local function State()\n"                                                                                 \
  "  return string.format('distances %s moves %d music %d crates %s',\n"                                     \
  "                       Distances(gObjectManager:FindObjectByID(20)), gDemoMoves, gDemoMusic, Crates())\n" \
  "end\n"                                                                                                    \
  "local levelUpdate = DemoLevel.GameUpdateCallback\n"

// The recording run: the first frame, the frame after the four scripted moves, the interface a little
// later, the music stopped, and the frame of the savegame.
inline constexpr const char* kDemoRecordDriver = DEMO_DRIVER_HEAD
    "local saving = false\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  if saving then return end  -- the save pauses the game, which runs one update inside it\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 2 then Shot('demo_first_frame') end\n"
    "  if e2eFrame == 46 then\n"
    "    Shot('demo_after_move')\n"
    "    local box = gObjectManager:FindObjectByID(23):GetPosition()\n"
    "    gConsole:print(string.format('e2e: falling box at %.1f %.1f %.1f', box.x, box.y, box.z))\n"
    "  end\n"
    "  if e2eFrame == 50 then Shot('demo_interface') end\n"
    "  if e2eFrame == 52 then self:ToggleMusic() end\n"
    "  if e2eFrame == 60 then\n"
    "    Shot('demo_before_save')\n"
    "    saving = true\n"
    "    local saved = gSceneLoader:SaveGame('savegame-1')\n"
    "    saving = false\n"
    "    gConsole:print('e2e: saved ' .. tostring(saved) .. ' at ' .. State())\n"
    "  end\n"
    "  if e2eFrame == 61 then gConsole:print('e2e: done') end\n"
    "end\n";

// The fresh run: it loads the savegame at its second frame and saves the first frame after the load.
inline constexpr const char* kDemoLoadDriver = DEMO_DRIVER_HEAD
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if not e2eLoading then\n"
    "    if e2eFrame == 2 then\n"
    "      e2eLoading = 1\n"
    "      gConsole:print('e2e: load ' .. tostring(gSceneLoader:LoadGame('savegame-1')))\n"
    "    end\n"
    "  elseif e2eFrame == 1 then\n"
    "    Shot('demo_after_load')\n"
    "    gConsole:print('e2e: loaded at ' .. State())\n"
    "    gConsole:print('e2e: done')\n"
    "  end\n"
    "end\n";

// The camera locked where start-up puts it, looking over the whole level from its edge (instead of
// behind the player): a view the pictures and the sound of the lights and the column's hum are measured
// in.
#define DEMO_LOCK_START_CAMERA                                                                               \
  "    gGameControl:UseLockedCamera(CVector3:instance(4000, 18, 4000), CVector3:instance(0, 180, 0), 250)\n" \
  "    gGameControl:ApplyCamera(0, 0)\n"

// The lighting run: one picture of the level at its second frame, through the locked start-up camera,
// with the car hidden (it stands in the lamp's light in front of the measured floor).
inline constexpr const char* kDemoLightDriver = DEMO_DRIVER_HEAD
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 1 then\n" DEMO_LOCK_START_CAMERA
    "    gObjectManager:FindObjectByName('Car'):Hide(true, true)\n"
    "  end\n"
    "  if e2eFrame == 2 then Shot('demo_lit') end\n"
    "  if e2eFrame == 3 then gConsole:print('e2e: done') end\n"
    "end\n";

// The hum run: the music stays off from the start, so the column's looped wave is the only sound; the
// level's sound key turns it off at frame 25.
inline constexpr const char* kDemoHumDriver =
    "gDemoMusic = 0\n"
    "local e2eFrame = 0\n"
    "local levelUpdate = DemoLevel.GameUpdateCallback\n"
    "function DemoLevel:GameUpdateCallback()\n"
    "  levelUpdate(self)\n"
    "  e2eFrame = e2eFrame + 1\n"
    "  if e2eFrame == 25 then self:ToggleMusic() end\n"
    "  if e2eFrame == 30 then gConsole:print('e2e: done') end\n"
    "end\n";

}  // namespace test
