#pragma once
// CFeel: the base of every settings group. A group is a reflected object whose members are the engine's
// options; a named group registers itself with the settings manager, which reads and writes it in the
// settings file of its scope.

#include <cstdint>

#include "core/reflection/Item.h"

enum EFeelScope : int32_t {
  FEEL_SCOPE_GLOBAL = 0,  // the "globals" settings file of the game data
  FEEL_SCOPE_LOCAL = 1,   // the "locals" settings file of the user's installation
  FEEL_SCOPE_SCENE = 2,   // the settings block inside a scene file
};

class CFeel : public CItem {
 public:
  static constexpr int kNameSize = 60;

  // A named group registers with gFeelManager (when it exists); an unnamed one never takes part in a file.
  CFeel(int32_t scope, const char* name);
  // Does not unregister: a group deleted on its own is first removed from the manager.
  ~CFeel() override = default;

  const char* GetClassName() const override { return "CFeel"; }
  CPropertyList* GetPropertyList() const override;

  const char* GetName() const { return Name; }
  int32_t GetScope() const { return scope_; }
  CFeel* GetPrev() const { return prev_; }
  CFeel* GetNext() const { return next_; }

  char Name[kNameSize] = {};

 private:
  friend class CFeelManager;
  int32_t scope_;
  CFeel* prev_ = nullptr;
  CFeel* next_ = nullptr;
};

// A duration (or another number) of a settings group as read: a value inside min..max comes back as it
// is; one outside is logged (type 2, with the group and the setting) and the nearest bound comes back; a
// value that is not a number is logged and `fallback` comes back.
float CheckFeelRange(const CFeel& group, const char* setting, float value, float min, float max,
                     float fallback);

// Registers the builders of the settings groups' property lists (before InitPropertyLists).
void RegisterSettingsPropertyLists();
// Registers the builders of the Editor, Game, Game debug and Rendering lists (part of the above).
void RegisterGroupPropertyListsA();
// Registers the builders of the Globals, User interface and Current scene lists (called by the above).
void RegisterGroupPropertyListsB();
