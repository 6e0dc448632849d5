#pragma once
// CDebug (gDebug): the debugging and tuning operations the scripts and the console call: settings-group
// variables by name, the profiler statistics switches, screenshots and TGA series, the draw filter,
// the render queue's debug flags, saving the user settings, quitting and the full-screen glow's factors. It
// has no state of its own.
//
// "Group" is the first registered settings group whose name equals the given one ignoring case; a
// variable is a property name or path of the group's property lists. Groups and variables not found
// are ignored without a message. Lines the operations print go to the drop-down console and to the
// console log. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "math/Vector.h"
#include "math/Vector3.h"

class CDebug {
 public:
  // Prints "%s = %s" (name, value) for every variable of the group's list, then of its parent lists.
  void ListFeelAttributes(const char* group);
  // Parses the text into the variable, prints "Changed %s.%s from %s to %s" (group and variable as
  // given, old value, new text as passed) and runs the group's update pass.
  void SetFeelAttribute(const char* group, const char* variable, const char* value);
  // The variable's value text as a number (atof); later groups of the same name are tried when one
  // lacks the variable; 0 when none has it.
  double GetFloatFeelAttribute(const char* group, const char* variable);
  // The text of a fixed-string or heap-string variable; "_" in the group name stands for a blank (the
  // caller's text is not changed). Other kinds are skipped; nothing for none (or a heap string that is
  // empty).
  std::optional<std::string> GetStringFeelAttribute(const char* group, const char* variable);

  // Switches the statistics whose names match the pattern (lower case compared; a final "*" matches
  // every name that begins with the rest; null or "" matches all): shown flag, profiler counter and the
  // statistic's character of the Game debug setting Visible_statistics; then lays the statistics windows
  // out again.
  void EnableStats(const char* pattern, bool on);
  // Starts (series flag 1, start time now, no single screenshot pending) or stops the TGA series.
  void EnableTgaSeries(bool on);
  // One screenshot on the next frame; a running series stops.
  void MakeScreenshot();
  // Makes no interface screen current (the old one hears OnBecomeInactive) and ends the main loop (the
  // game's running flag).
  void Quit();
  // Saves the local settings under the current settings profile.
  void SaveUserSettings();
  // Sets or clears the bits in the render queue's debug flag word (NRA_NODRAW: nothing is drawn).
  void SetNRAFlag(int32_t mask, bool on);
  // Sets or clears the bits in the game's draw filter (a set bit switches a kind of object off).
  void SetDrawFilter(int32_t mask, bool on);
  // The current music's volume (0..63), through the sound engine.
  void SetMusicVolume(int volume);

  // The full-screen glow's factors in the active scene settings, each := (x, y, z, 1.0), while the
  // full-screen effects manager is initialised.
  void FSESetGlowDetectionFactor(const CVector3& value);
  void FSESetHorizontalFilterStart(const CVector3& value);
  void FSESetHorizontalFilterDelta(const CVector3& value);
  void FSESetVerticalFilterStart(const CVector3& value);
  void FSESetVerticalFilterDelta(const CVector3& value);
  // Vector parameter 0..9 or float parameter 0..7 of the scene's full-screen shader block (the composite
  // item the glow draws with); nothing for another index or without that block.
  void FSESetVectorParameter(int index, const Vector& value);
  void FSESetVectorParameter(int index, float x, float y, float z, float w) {
    FSESetVectorParameter(index, Vector(x, y, z, w));
  }
  void FSESetFloatParameter(int index, float value);

  // Nothing in this build.
  void ReportPathfinderStats() {}
  void ReportMemoryLeaks() {}
  void PerfBegin(const char* name) {}
  void PerfEnd(const char* name) {}
};

extern CDebug gDebug;

// The scripts' global function of that name: nothing in this build.
inline void ReportMemmoryAllocation() {}
