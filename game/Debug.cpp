/*
 * Gives scripts and the console by-name access to the registered settings groups and direct
 * switches on the game's global state. The by-name operations find a group, look a property up in
 * its lists and then convert its value through text. The others write straight into globals such
 * as the game object, the render flags, the active scene settings or the composite render item.
 * Nothing is kept here between calls, so an effect lasts only as long as the global that holds it.
 * Missing targets mostly end a call quietly, and the getters then give 0 or no value.
 */
#include "game/Debug.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/log/Console.h"
#include "core/reflection/PropertyList.h"
#include "core/settings/Feel.h"
#include "core/settings/FeelManager.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "core/time/GlobalTimer.h"
#include "game/FrontendHost.h"
#include "game/Game.h"
#include "properties/DynamicString.h"
#include "properties/PropertyKinds.h"
#include "render/fullscreen/FSEffectManager.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "sound/SoundEngine.h"

CDebug gDebug;

namespace {

// The next registered group, from `after` on (the first when null), whose name equals `name` ignoring
// case.
CFeel* FindGroup(const char* name, CFeel* after = nullptr) {
  if (!name || !gFeelManager) return nullptr;
  // Starting behind `after` lets a caller pass its last hit back in and walk through groups that
  // share a name; the walk ends with null.
  for (CFeel* group = after ? after->GetNext() : gFeelManager->GetFirst(); group; group = group->GetNext()) {
    if (strcasecmp(group->GetName(), name) == 0) return group;
  }
  return nullptr;
}

// The lines go to the drop-down console, where the user who typed the command reads them, and to the
// console log (once: while a typed line runs, the log's lines reach the console anyway).
void Print(const std::string& line) {
  glwfc.GetConsole().PrintAndLog(0, line.c_str());
}

// Groups, block markers and nested entries are left out of listings; every other kind counts as
// having a printable value.
bool HasText(const CPropertyDesc& descriptor) {
  const int kind = descriptor.GetKindCode();
  return kind != CPropertyDesc::KIND_GROUP && kind != CPropertyDesc::KIND_BLOCK_MARKER &&
         kind != CPropertyDesc::KIND_NESTED;
}

std::string Lower(const char* text) {
  std::string lower = text ? text : "";
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold for non-ASCII text.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool MatchesPattern(const std::string& name, const std::string& pattern) {
  if (!pattern.empty() && pattern.back() == '*') {
    // Compares just the part before the star: "fr*" tests the first two characters, so "frame"
    // matches and "fps" does not. A name shorter than the prefix compares unequal, and a lone "*"
    // matches everything.
    return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  }
  return name == pattern;
}

}  // namespace

void CDebug::ListFeelAttributes(const char* groupName) {
  CFeel* group = FindGroup(groupName);
  if (!group) return;
  std::string value;
  for (const CPropertyList* list = group->GetPropertyList(); list; list = list->GetParent()) {
    for (const CPropertyDesc* d = list->GetFirst(); d; d = d->GetNext()) {
      if (!HasText(*d)) continue;
      value.clear();
      d->FormatText(group, value);
      Print(std::string(d->GetName()) + " = " + value);
    }
  }
}

void CDebug::SetFeelAttribute(const char* groupName, const char* variable, const char* value) {
  CFeel* group = FindGroup(groupName);
  if (!group || !variable) return;
  void* object = group;
  // The text is read and written through `object`, the variable handed to the lookup, and not
  // through `group`; keep later accesses on it.
  CPropertyDesc* descriptor = group->GetPropertyList()->FindInHierarchy(variable, object);
  if (!descriptor) return;
  std::string old;
  // The old text has to be taken before ParseText overwrites the value, since the message needs
  // it.
  descriptor->FormatText(object, old);
  descriptor->ParseText(object, value ? value : "");
  group->UpdateProperties();
  Print("Changed " + std::string(groupName) + "." + variable + " from " + old + " to " +
        (value ? value : ""));
}

double CDebug::GetFloatFeelAttribute(const char* groupName, const char* variable) {
  if (!variable) return 0;
  for (CFeel* group = FindGroup(groupName); group; group = FindGroup(groupName, group)) {
    void* object = group;
    const CPropertyDesc* descriptor = group->GetPropertyList()->FindInHierarchy(variable, object);
    if (!descriptor) continue;
    std::string text;
    descriptor->FormatText(object, text);
    // Text that is not a number also gives 0, so a caller cannot tell that from a missing
    // variable.
    return std::atof(text.c_str());
  }
  return 0;
}

std::optional<std::string> CDebug::GetStringFeelAttribute(const char* groupName, const char* variable) {
  if (!groupName || !variable) return std::nullopt;
  std::string name = groupName;  // a copy: the caller's text stays as it was
  for (char& c : name) {
    // "Game_debug" therefore looks for a group called "Game debug"; underscores in the variable
    // name are left alone.
    if (c == '_') c = ' ';
  }
  for (CFeel* group = FindGroup(name.c_str()); group; group = FindGroup(name.c_str(), group)) {
    void* object = group;
    const CPropertyDesc* descriptor = group->GetPropertyList()->FindInHierarchy(variable, object);
    if (!descriptor) continue;
    if (descriptor->GetKindCode() == CPropertyDesc::KIND_FIXED_STRING) {
      const auto* fixed = static_cast<const CFixedStringPropertyDesc*>(descriptor);
      const char* text = static_cast<const char*>(descriptor->GetAddress(static_cast<const void*>(object)));
      // The length is bounded by the capacity, so a buffer filled to its last byte without a
      // terminator is still read within its limits.
      return std::string(text, strnlen(text, static_cast<size_t>(fixed->GetCapacity())));
    }
    if (descriptor->GetKindCode() == CPropertyDesc::KIND_DYNAMIC_STRING) {
      const auto* text =
          static_cast<const CDynamicString*>(descriptor->GetAddress(static_cast<const void*>(object)));
      // A null heap string ends the search here, whereas a variable of an unsupported kind lets
      // the loop go on to the next group of that name.
      if (!text->Get()) return std::nullopt;
      return std::string(text->Get());
    }
  }
  return std::nullopt;
}

void CDebug::EnableStats(const char* pattern, bool on) {
  const bool all = !pattern || !pattern[0];
  const std::string wanted = Lower(pattern);
  for (int i = 0; i < CGame::kCounterCount; ++i) {
    if (!all && !MatchesPattern(Lower(CGame::kCounterRows[i].name), wanted)) continue;
    CGame::CProfilerRecord& record = gGame.Counter(i);
    record.enabled = on;
    if (record.counter) record.counter->Enable(on);
    if (gGameDebugFeel) {
      char* text = gGameDebugFeel->Visible_statistics;
      // A shorter text is filled up with '0' first, so the choice survives in the saved settings.
      const size_t length = strnlen(text, CGameDebugFeel::kVisibleStatisticsSize);
      // Character i belongs to counter i. With "11" stored and counter 5 switched on, positions 2
      // to 4 become '0', position 5 becomes '1' and a terminator follows, giving "110001".
      for (size_t j = length; j < static_cast<size_t>(i); ++j) text[j] = '0';
      text[i] = on ? '1' : '0';
      // A terminator is written only when the text grew; if i lay inside the old text, ending it
      // here would cut off the choices of later counters.
      if (length <= static_cast<size_t>(i) &&
          static_cast<size_t>(i) + 1 < CGameDebugFeel::kVisibleStatisticsSize) {
        text[i + 1] = '\0';
      }
    }
  }
  glwfc.Relayout();
}

void CDebug::EnableTgaSeries(bool on) {
  if (on) {
    gGame.screenshotSeries = 1;
    gGame.seriesStartTime = gGlobalTimer.GetTime();
    // A series and a single screenshot exclude each other: starting one cancels the other, here
    // and in MakeScreenshot.
    gGame.pendingScreenshots = 0;
  } else {
    gGame.screenshotSeries = 0;
  }
}

void CDebug::MakeScreenshot() {
  gGame.pendingScreenshots = 1;
  gGame.screenshotSeries = 0;
}

void CDebug::Quit() {
  // No screen stays current; the one that was hears that it was left.
  gGame.AddInterfaceScreen(nullptr);
  // Only the flag is cleared, so this call still returns to its caller.
  gGame.running = false;
}

void CDebug::SaveUserSettings() {
  if (gFeelManager) gFeelManager->Save(gSettingsProfile, FEEL_SCOPE_LOCAL);
}

void CDebug::SetNRAFlag(int32_t mask, bool on) {
  if (on) {
    gNRAFlags |= mask;
  } else {
    gNRAFlags &= ~mask;
  }
}

namespace {

// A factor of the active scene settings := (x, y, z, 1.0) while the full-screen effects exist.
void SetGlowFactor(Vector CSceneMainFeel::*factor, const CVector3& value) {
  // Shared by the five glow setters, which differ only in the member pointer they pass; without
  // the effects manager or an active scene the value is dropped, not stored for later.
  if (!gFSEffectManager.IsInitialised() || !gActiveSceneFeel) return;
  gActiveSceneFeel->*factor = Vector(value.x, value.y, value.z, 1.0f);
}

}  // namespace

void CDebug::FSESetGlowDetectionFactor(const CVector3& value) {
  SetGlowFactor(&CSceneMainFeel::Glow_detection_factor, value);
}
void CDebug::FSESetHorizontalFilterStart(const CVector3& value) {
  SetGlowFactor(&CSceneMainFeel::Horizontal_filter_start_direction, value);
}
void CDebug::FSESetHorizontalFilterDelta(const CVector3& value) {
  SetGlowFactor(&CSceneMainFeel::Horizontal_filter_delta, value);
}
void CDebug::FSESetVerticalFilterStart(const CVector3& value) {
  SetGlowFactor(&CSceneMainFeel::Vertical_filter_start_direction, value);
}
void CDebug::FSESetVerticalFilterDelta(const CVector3& value) {
  SetGlowFactor(&CSceneMainFeel::Vertical_filter_delta, value);
}

void CDebug::FSESetVectorParameter(int index, const Vector& value) {
  CRenderItem* block = gFSEffectManager.GetCompositeItem();
  if (!block || index < 0 || index > 9) return;
  // Each vector takes four consecutive floats, so index 9 fills values 36 to 39.
  float* v = block->params.values + 4 * index;
  v[0] = value.x, v[1] = value.y, v[2] = value.z, v[3] = value.w;
}

void CDebug::FSESetFloatParameter(int index, float value) {
  CRenderItem* block = gFSEffectManager.GetCompositeItem();
  if (!block || index < 0 || index > 7) return;
  // The floats follow the ten vectors: index 0 is value 40 and index 7 is value 47.
  block->params.values[40 + index] = value;
}

// `on` refers to the filter bits, not to the drawing: true hides the kinds in the mask, and bits
// outside the mask keep their state.
void CDebug::SetDrawFilter(int32_t mask, bool on) {
  if (on) {
    gGame.drawFilter |= mask;
  } else {
    gGame.drawFilter &= ~mask;
  }
}

void CDebug::SetMusicVolume(int volume) {
  gSoundEngine._Music_SetVolume(volume);
}
