// Animation event keys: the window over a wrap, events sent to the object, "LUA-CALL" keys calling
// their script method through the script system, and the block list's shared key times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/storage/InputFile.h"
#include "core/storage/StringPool.h"
#include "sound/SoundMaterial.h"
#include "tests/script/SceneScriptFixture.h"

namespace {

class CNotified final : public CBaseObject {
 public:
  bool OnNotify(CNotifyEvent event, const CValue& source, const CValue& target) override {
    // The event arrives as a string pool id. Storing its text lets the expectations compare names
    // and not ids that depend on the pool.
    notes.push_back(gStringPool.GetText(event.id));
    return false;
  }
  std::vector<std::string> notes;
};

using AnimationEvents = test::SceneScriptFixture;

TEST_F(AnimationEvents, AWrappedWindowFiresTheKeysAtBothEndsOnly) {
  auto* object = static_cast<CNotified*>(manager_->AddObject(new CNotified(), nullptr));
  object->Rename("Walker");
  CSoundMaterialBlockList list;
  CSoundMaterialBlock* block = list.AddBlock("_default_");
  const struct {
    float time;
    const char* event;
  } keys[] = {{0.05f, "K005"}, {0.12f, "K012"}, {0.5f, "K05"},
              {0.88f, "K088"}, {0.9f, "K09"},   {0.3f, "NONE"}};
  for (const auto& k : keys) block->AddKey("k", k.time)->SetEvent(k.event);
  // The start, 0.85, is greater than the end, 0.15, so the window wraps inside the range 0.1 to
  // 0.9. It covers 0.85 up to 0.9 and 0.1 up to 0.15. K088 and K012 fall inside, K005 lies below
  // the range, K05 lies between the two parts, and K09 on the upper limit does not fire.
  list.FireKeysInWindow(object, 0.85f, 0.15f, 0.1f, 0.9f);
  // The notes follow the order of the keys in the block, not the order of playback, in which 0.88
  // would come before 0.12.
  EXPECT_EQ(object->notes, (std::vector<std::string>{"K012", "K088"}));
  object->notes.clear();
  list.FireKeysInWindow(object, 0.3f, 0.3f, 0.0f, 1.0f);  // an empty window
  list.FireKeysInWindow(object, 0.2f, 0.4f, 0.0f, 1.0f);  // holds only the "NONE" key
  EXPECT_TRUE(object->notes.empty());
}

TEST_F(AnimationEvents, ALuaCallKeyCallsItsScriptMethod) {
  CBaseObject* door = Make("Door", "Door");
  // The method appends the object's name to a global string, so the number of calls and the object
  // passed as self can both be read back.
  Run("gLua:RegisterClass('Door', 'CBaseObject')\n"
      "calls = ''\n"
      "function Door:OnStep() calls = calls .. self.Name .. ';' end\n");
  CSoundMaterialBlockList list;
  CSoundKey* key = list.AddBlock("_default_")->AddKey("step", 0.5f);
  key->SetEvent("LUA-CALL");
  key->scriptMethod = "OnStep";
  EXPECT_EQ(key->event, EventLuaCall);
  list.FireKeysInWindow(door, 0.4f, 0.6f, 0.0f, 1.0f);
  // The result is false although the script method runs. The window above made the first call and
  // this direct one the second, hence "Door;Door;".
  EXPECT_FALSE(key->Fire(door));  // no wave in use
  lua_getglobal(L(), "calls");
  EXPECT_STREQ(lua_tostring(L(), -1), "Door;Door;");
  // lua_getglobal pushed one value, so one is popped to leave the stack as it was.
  lua_pop(L(), 1);
}

TEST_F(AnimationEvents, LaterBlocksTakeTheFirstBlocksKeyTimesEventsAndScripts) {
  Put("blocks.txt",
      "*block _default_\n  *key step 0.25\n  *event !ACTION\n  *script OnStep\n  *endkey\n*endblock\n"
      "*block grass\n  *key step 0.75\n  *event DEATH\n  *endkey\n*endblock\n*end\n");
  CInputFile file(Path("blocks.txt").c_str(), 0);
  CSoundMaterialBlockList list;
  list.Read(file);
  ASSERT_EQ(list.GetBlockCount(), 2);
  // The grass block gives its step key time 0.75, event DEATH and no script. All three are
  // replaced by those of the first block's key: 0.25, !ACTION and OnStep.
  const CSoundKey& copy = *list.GetBlock(1)->GetKey(0);
  EXPECT_EQ(copy.time, 0.25f);
  EXPECT_EQ(copy.event, EventAction);
  EXPECT_EQ(copy.scriptMethod, "OnStep");
}

}  // namespace
