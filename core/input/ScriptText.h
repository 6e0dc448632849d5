#pragma once
// Where engine code hands a line of script text to the script system: key bindings, typed console lines,
// the monitored-key report and the frame's screenshot-camera call. The script system fills the hooks in
// when it starts; until then a line has nowhere to run, so it is logged (a notice naming the text) and
// nothing else happens. Main thread only.

class CScriptTextHooks {
 public:
  virtual ~CScriptTextHooks() = default;
  // Runs the text as a script chunk; the script's result code (0 success).
  virtual int DoString(const char* text) = 0;
  // The script system's run flag: while clear, no script chunk runs.
  virtual void SetRunFlag(bool run) = 0;
};

// Installs the script system's hooks (null removes them); the caller keeps ownership.
void SetScriptTextHooks(CScriptTextHooks* hooks);
CScriptTextHooks* GetScriptTextHooks();

// Runs the text through the hooks and returns their result; without hooks logs
// "No script system: '%s' not run" and returns 0. A null text does nothing.
int RunScriptText(const char* text);
// Sets the script system's run flag; without hooks logs "No script system: run flag not changed".
void SetScriptRunFlag(bool run);
