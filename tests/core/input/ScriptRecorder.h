#pragma once
// Script hooks that record the text they are asked to run, installed for a test's lifetime.

#include <string>
#include <vector>

#include "core/input/ScriptText.h"

namespace test {

class CScriptRecorder final : public CScriptTextHooks {
 public:
  CScriptRecorder() { SetScriptTextHooks(this); }
  ~CScriptRecorder() override { SetScriptTextHooks(nullptr); }
  int DoString(const char* text) override {
    lines.emplace_back(text);
    return 0;
  }
  void SetRunFlag(bool run) override { lines.push_back(run ? "<run flag set>" : "<run flag cleared>"); }
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(lines);
    return taken;
  }
  std::vector<std::string> lines;
};

}  // namespace test
