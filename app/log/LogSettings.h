#pragma once
// The options of the console log and the assertion handler. They live in the Engine settings group,
// which sits above the log; the settings library installs an adapter over that group when it creates
// it. No installed settings means the group does not exist (in the game the log is then mute).

class CLogSettings {
 public:
  virtual ~CLogSettings() = default;
  virtual bool ShowConsoleAutomatically() const = 0;
  virtual bool SaveConsoleToFile() const = 0;
  virtual bool UnsafeButFastConsoleSaving() const = 0;
  virtual bool SaveEachConsoleInASeparateFile() const = 0;
  virtual bool ShowRedErrorsInAnnoyingMessageBoxes() const = 0;
  virtual bool BreakOnAssert() const = 0;
};

// Plain values with the Engine group's defaults (tests, tools).
class CFixedLogSettings final : public CLogSettings {
 public:
  bool ShowConsoleAutomatically() const override { return showConsoleAutomatically; }
  bool SaveConsoleToFile() const override { return saveConsoleToFile; }
  bool UnsafeButFastConsoleSaving() const override { return unsafeButFastConsoleSaving; }
  bool SaveEachConsoleInASeparateFile() const override { return saveEachConsoleInASeparateFile; }
  bool ShowRedErrorsInAnnoyingMessageBoxes() const override { return showRedErrorsInAnnoyingMessageBoxes; }
  bool BreakOnAssert() const override { return breakOnAssert; }

  bool showConsoleAutomatically = true;
  bool saveConsoleToFile = true;
  bool unsafeButFastConsoleSaving = false;
  bool saveEachConsoleInASeparateFile = false;
  bool showRedErrorsInAnnoyingMessageBoxes = false;
  bool breakOnAssert = false;
};

// The installed settings, or null while the Engine group does not exist. Read without locking.
const CLogSettings* GetLogSettings();
void SetLogSettings(const CLogSettings* settings);
