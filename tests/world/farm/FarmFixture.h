#pragma once
// The farm's threaded tests: a console, a file system, templates and an object manager (with the world
// layer), the local agent thread started on the test's thread, and the farm's settings shortened
// (ephemeral ports, 5-ms network passes, a short reconnect delay). The controller under test is
// made by the test and torn down before anything else, then the local agent's ring is drained, so that
// no reply of one test reaches the next.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "render/textures/LightmapTexture.h"

#include "tests/scene/TemplateFixture.h"
#include "tests/world/farm/FarmSockets.h"
#include "world/WorldLayer.h"
#include "world/farm/LocalAgentThread.h"
#include "world/farm/NetCalcController.h"

namespace test {

class FarmFixture : public TemplateFixture {
 protected:
  void SetUp() override {
    RegisterWorldLayer();
    TemplateFixture::SetUp();
    saved_ = GetNetCalcSettings();
    CNetCalcSettings& s = GetNetCalcSettings();
    s.serverPort = 0;
    s.agentPort = 0;
    s.netThreadWaitMs = 5;
    // Long enough for a slow run (the sanitizers); the tests of the limits shorten them.
    s.acknowledgeSeconds = 10;
    s.pingSeconds = 10;
    s.reconnectSeconds = 0.5;
    GetLocalAgentThread()->Start();
  }
  void TearDown() override {
    gNetCalcController.store(nullptr);
    controller_.reset();
    if (levelSet_) SetCurrentSceneFolder(nullptr);
    while (GetLocalAgentThread()->HasMessages()) GetLocalAgentThread()->Pump();
    GetLocalAgentThread()->Stop();
    for (int fd : fds_) close(fd);
    GetNetCalcSettings() = saved_;
    TemplateFixture::TearDown();
  }

  // Makes the controller the active one; the fixture owns it.
  template <typename T>
  T& Use(std::unique_ptr<T> controller) {
    T& c = *controller;
    controller_ = std::move(controller);
    gNetCalcController.store(&c);
    return c;
  }
  // Keeps a socket to close at the end.
  int Keep(int fd) {
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }
  // The scene's lightmaps folder: "level\\Lightmaps" in the test's folder (its disk path).
  std::filesystem::path UseLevelFolder() {
    const std::filesystem::path folder = dir_ / "level" / "Lightmaps";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(fs_.MountDirectory("level", Path("level").c_str()));
    SetCurrentSceneFolder("level");
    levelSet_ = true;
    return folder;
  }
  // The names of the files in a folder.
  static std::vector<std::string> FileNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Pumps until the console has a line with the text.
  bool LoggedWithin(const std::string& part, int ms) {
    return PumpUntil([&] { return LoggedPart(part); }, ms);
  }

  std::unique_ptr<CNetCalcController> controller_;
  std::vector<int> fds_;
  CNetCalcSettings saved_;
  bool levelSet_ = false;
};

}  // namespace test
