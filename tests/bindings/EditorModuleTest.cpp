// The Editor module's scene and template commands on a real Lua 5.1 state, in the editor start-up mode:
// saving and loading a scene, removing the editor-only objects, writing a template back, and the
// argument checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "scene/loader/SceneLoader.h"
#include "tests/script/ObjectScriptFixture.h"

namespace {

// Runs the commands through the engine's own gLua. Loading a scene swaps the object manager, so
// tests here must keep manager_ and gObjectManager in step.
class EditorModule : public test::ObjectScriptFixture {
 protected:
  void SetUp() override {
    ObjectScriptFixture::SetUp();
    // The mode is set before gLua.Start, so that the state starts up as the editor's.
    gEngineMode = ENGINE_LOCAL_EDITOR;
    gLua.Start(0);
  }
  void TearDown() override {
    // A loaded scene replaced the manager: the fixture owns whichever is current.
    manager_.release();
    // Takes over the current manager without deleting the old one, which the load has already
    // replaced. If no scene was loaded, both pointers are the same and nothing changes.
    manager_.reset(gObjectManager);
    gEngineMode = ENGINE_LOCAL_GAME;
    ObjectScriptFixture::TearDown();
  }
  // A file that cannot be opened gives an empty text, so a later search in it fails as an ordinary
  // expectation.
  std::string Read(const std::string& relative) {
    std::ifstream in(Path(relative));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Runs the text, which must fail, and answers whether an error line held the message.
  bool FailsWith(const std::string& text, const std::string& message) {
    // Throws away the lines logged so far, so an earlier error with the same message cannot
    // satisfy the search.
    NewLines();
    EXPECT_NE(gLua.DoString(text.c_str()), 0) << text;
    for (const auto& [type, line] : NewLines())
      if (type == 1 && line.find(message) != std::string::npos) return true;
    return false;
  }
};

TEST_F(EditorModule, SaveSceneWritesTheSceneAndLoadSceneReadsItBack) {
  CBaseObject* lantern = manager_->CreateObjectFromTemplateName("Null", nullptr);
  ASSERT_NE(lantern, nullptr);
  lantern->Rename("Lantern");
  // The four backslashes become two in the Lua text and one in the path that the command receives.
  Run("Editor.SaveScene('scenes\\\\E.scene')");
  // The scene's name becomes a folder, and the objects are in scene.sce inside it.
  ASSERT_TRUE(std::filesystem::exists(Path("scenes/E.scene/scene.sce")));
  EXPECT_NE(Read("scenes/E.scene/scene.sce").find("Lantern"), std::string::npos);

  // The load replaces the manager, and with it every object the fixture made.
  manager_.release();
  // manager_ was released just above because the load disposes of the old manager; otherwise the
  // fixture would delete it a second time. The lantern pointer must not be used from here on, so
  // the object is looked up by name.
  Run("Editor.LoadScene('scenes\\\\E.scene')");
  manager_.reset(gObjectManager);
  ASSERT_NE(gObjectManager, nullptr);
  EXPECT_NE(gObjectManager->FindObjectByName("Lantern"), nullptr);
  EXPECT_EQ(gSceneLoader.GetCurrentScenePath(), "scenes\\E.scene");
}

TEST_F(EditorModule, AnUnsafeSceneNameIsRefusedAndNothingIsWritten) {
  Make("Lantern");
  // Followed literally, this path leaves the scenes folder and ends at out.scene beside it, which
  // is where the next check looks.
  Run("Editor.SaveScene('scenes\\\\..\\\\out.scene')");
  EXPECT_FALSE(std::filesystem::exists(Path("out.scene")));
  // An absolute path is turned down too. The manager is not released first, because it must
  // survive the call.
  Run("Editor.LoadScene('/tmp/x.scene')");
  EXPECT_EQ(gObjectManager, manager_.get()) << "a refused load keeps the scene";
  EXPECT_NE(gObjectManager->FindObjectByName("Lantern"), nullptr);
}

TEST_F(EditorModule, RemoveEditorObjectsRemovesTheEditorOnlyObjectsWithTheirChildren) {
  // The template file has to be on disk before ScanTemplates, or the object below could not be
  // made from it.
  PutTemplate("Marker", "    Editor_only 1\n");
  ScanTemplates();
  CBaseObject* marker = manager_->CreateObjectFromTemplateName("Marker", nullptr);
  ASSERT_NE(marker, nullptr);
  marker->Rename("Marker1");
  // This object does not come from the marked template; it goes only because it hangs under
  // Marker1.
  Make("Under", nullptr, marker);
  Make("Kept");
  Run("Editor.RemoveEditorObjects()");
  // Looked up by name, since the marker pointer is no longer valid after the removal.
  EXPECT_EQ(manager_->FindObjectByName("Marker1"), nullptr);
  EXPECT_EQ(manager_->FindObjectByName("Under"), nullptr);
  EXPECT_NE(manager_->FindObjectByName("Kept"), nullptr);
}

TEST_F(EditorModule, AutoFillAnimationsLoadsTheTemplateAndWritesItsFileBack) {
  PutTemplate("Guard", "");
  ScanTemplates();
  const std::string before = Read("templates/Guard.tmpdata");
  // The unknown name stands last, in the same chunk, to show that it does not make the script
  // fail.
  Run("Editor.AutoFillAnimations('Guard'); Editor.AutoFillAnimations('NoSuchTemplate')");
  const int32_t index = templates_->FindTemplateByName("Guard");
  ASSERT_GE(index, 0);
  // The test itself only scanned the templates, so it is the command that must have loaded this
  // one.
  EXPECT_TRUE(templates_->IsTemplateReady(index));
  const std::string after = Read("templates/Guard.tmpdata");
  EXPECT_NE(after, before) << "the writer's own form replaces the hand-made file";
  EXPECT_NE(after.find("Name Guard"), std::string::npos);
}

TEST_F(EditorModule, WrongArgumentsRaiseTheErrorOfTheFunctionsName) {
  // The rows have too few arguments, too many, or a wrong type. CreateSpeechCutscene takes five
  // strings, and four are refused.
  const struct {
    const char* call;
    const char* message;
  } cases[] = {
      {"Editor.SaveScene()", "LUA: error in function 'SaveScene'."},
      {"Editor.SaveScene('a', 'b')", "LUA: error in function 'SaveScene'."},
      {"Editor.LoadScene(3, 4)", "LUA: error in function 'LoadScene'."},
      {"Editor.RemoveEditorObjects(1)", "LUA: error in function 'RemoveEditorObjects'."},
      {"Editor.AutoFillAnimations({})", "LUA: error in function 'AutoFillAnimations'."},
      {"Editor.CreateSpeechCutscene('a', 'b', 'c', 'd')", "LUA: error in function 'CreateSpeechCutscene'."},
  };
  for (const auto& c : cases) EXPECT_TRUE(FailsWith(c.call, c.message)) << c.call;
}

TEST_F(EditorModule, CreateSpeechCutsceneBuildsTheCutsceneAndSaysSo) {
  Put("templates/lines.lst", "\"Guard-3\" \"Hello\" \"guard_01_hello\"\n");
  // These two bytes are the UTF-16 little-endian byte order mark, so the file is a valid text
  // without any entries.
  Put("templates/texts.txt", "\xFF\xFE");
  NewLines();
  Run("Editor.CreateSpeechCutscene('lines.lst', 'texts.txt', 'talk.cutscene', 'templates', 'templates')");
  EXPECT_TRUE(std::filesystem::exists(Path("templates/talk.cutscene")));
  // The missing list is no script error: the command logs a message and writes no file.
  Run("Editor.CreateSpeechCutscene('missing.lst', 'texts.txt', 'no.cutscene', 'templates', 'templates')");
  EXPECT_FALSE(std::filesystem::exists(Path("templates/no.cutscene")));
  std::vector<std::string> lines;
  // NewLines hands over each line once, so the lines of both calls are collected here before the
  // two searches.
  for (const auto& [type, line] : NewLines()) lines.push_back(line);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Speech cutscene templates created."), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Error while creating speech cutscene templates."), lines.end());
}

}  // namespace
