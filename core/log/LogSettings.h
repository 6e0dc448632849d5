#pragma once
// The options of the console log and the assertion handler. They live in the Engine settings group,
// which sits above the log; the settings library installs a source over that group while it exists.
// No installed source means the group does not exist (in the game the log is then mute).

// The options as plain values; all off when there is no Engine group.
struct CLogOptions {
  bool showConsoleAutomatically = false;
  bool saveConsoleToFile = false;
  bool unsafeButFastConsoleSaving = false;
  bool saveEachConsoleInASeparateFile = false;
  bool showRedErrorsInAnnoyingMessageBoxes = false;
  bool breakOnAssert = false;

  bool operator==(const CLogOptions&) const = default;
};

// Where the options come from: the Engine group, or fixed values.
class CLogSettings {
 public:
  virtual ~CLogSettings() = default;
  virtual CLogOptions GetOptions() const = 0;
};

// Plain values with the Engine group's defaults (tests, tools).
class CFixedLogSettings final : public CLogSettings {
 public:
  CLogOptions GetOptions() const override {
    return {showConsoleAutomatically,
            saveConsoleToFile,
            unsafeButFastConsoleSaving,
            saveEachConsoleInASeparateFile,
            showRedErrorsInAnnoyingMessageBoxes,
            breakOnAssert};
  }

  bool showConsoleAutomatically = true;
  bool saveConsoleToFile = true;
  bool unsafeButFastConsoleSaving = false;
  bool saveEachConsoleInASeparateFile = false;
  bool showRedErrorsInAnnoyingMessageBoxes = false;
  bool breakOnAssert = false;
};

// A copy of the installed source's options (all off when none is installed). Any thread: installing
// and removing wait for a read in progress, so a removed source is never read again.
CLogOptions GetLogOptions();
// Installs the source, or removes it with null. Main thread; the source lives until it is removed.
void SetLogSettings(const CLogSettings* settings);
