#pragma once
// A started console (gConsole) writing its HTML log into a fresh folder, with the Engine group's
// console options at their defaults.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/log/Console.h"
#include "core/log/LogSettings.h"
#include "core/log/ProcessInfo.h"
#include "tests/support/TempDir.h"

namespace test {

class ConsoleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetProgramDirectory(dir_.Folder());
    SetLogSettings(&settings_);
    gEngineMode = ENGINE_LOCAL_GAME;
  }
  void TearDown() override {
    StopConsole();
    SetLogSettings(nullptr);
    SetProgramDirectory("");
  }
  CConsole& StartConsole() {
    console_ = std::make_unique<CConsole>();
    gConsole = console_.get();
    console_->Start();
    return *console_;
  }
  void StopConsole() {
    gConsole = nullptr;
    console_.reset();
  }
  std::string Log() const { return ReadFile(dir_ / "console_output.html"); }
  // The log after its fixed header.
  std::string LogLines() const {
    const std::string log = Log();
    const std::string marker = "<font size=-1>\n";
    const size_t at = log.find(marker);
    return at == std::string::npos ? std::string() : log.substr(at + marker.size());
  }

  CTempDir dir_;
  CFixedLogSettings settings_;
  std::unique_ptr<CConsole> console_;
};

}  // namespace test
