#include "core/data/EnvironmentMaterialManager.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/storage/FileSystem.h"
#include "platform/window/MessageBox.h"
#include "tests/core/storage/StorageFixture.h"

namespace {

namespace fs = std::filesystem;

class Materials : public test::StorageFixture {
 protected:
  void SetUp() override {
    StorageFixture::SetUp();
    fs::create_directories(Path("data"));
    fs::create_directories(Path("backup"));
    ASSERT_TRUE(fs_.MountDirectory("globals", Path("data").c_str()));
    ASSERT_TRUE(fs_.MountDirectory("backup", Path("backup").c_str()));
    previous_ = gMaterialManager;
    gMaterialManager = &list_;
    platform::SetMessageBoxHandler([this](const char* text, const char* caption, uint32_t flags) {
      boxes_.push_back(std::string(caption) + ": " + text);
      flags_ = flags;
      return answer_;
    });
  }
  void TearDown() override {
    platform::SetMessageBoxHandler({});
    gMaterialManager = previous_;
    StorageFixture::TearDown();
  }
  // Index, name and parent of every entry, as "index:name>parent".
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (int i = 0; i < list_.GetCount(); ++i) {
      out.push_back(std::to_string(i) + ":" + list_.GetEntry(i).name + ">" +
                    std::to_string(list_.GetEntry(i).parent));
    }
    return out;
  }
  std::vector<int32_t> Parents() const {
    std::vector<int32_t> out;
    for (int i = 0; i < list_.GetCount(); ++i) out.push_back(list_.GetEntry(i).parent);
    return out;
  }
  // Moves the file's time well away from the stamp the list keeps.
  void Touch(const std::string& relative) {
    const fs::path path = Path(relative);
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(5));
  }

  CEnvironmentMaterialManager list_;
  CEnvironmentMaterialManager* previous_ = nullptr;
  std::vector<std::string> boxes_;
  uint32_t flags_ = 0;
  int answer_ = platform::IDYES;
};

using Texts = std::vector<std::string>;

TEST_F(Materials, LoadLinksMaterialsToTheirGroups) {
  Put("data/Material.set", "3\r\nmetal\r\nmetal:steel\r\nMETAL:iron\r\n*end\r\n");
  list_.Load();
  EXPECT_EQ(Entries(), (Texts{"0:metal>-1", "1:metal:steel>0", "2:METAL:iron>0"}));
  EXPECT_FALSE(list_.IsModified());
  EXPECT_NE(list_.GetFileStamp(), 0u);
  EXPECT_STREQ(list_._GetMaterialName(1), "metal:steel");
  EXPECT_EQ(list_._GetMaterialName(-1), nullptr);
  EXPECT_EQ(list_._GetMaterialName(3), nullptr);

  // A missing file leaves the list empty.
  fs::remove(Path("data/Material.set"));
  list_.Load();
  EXPECT_EQ(list_.GetCount(), 0);
  EXPECT_EQ(list_.GetFileStamp(), 0u);
}

TEST_F(Materials, GroupsAndMaterialsInAnyOrder) {
  list_.AddMaterial("wood:oak");
  EXPECT_EQ(Entries(), (Texts{"0:wood:oak>-1"}));
  EXPECT_TRUE(list_.IsModified());
  list_.AddMaterial("Wood");
  list_.AddMaterial("wood:pine");
  EXPECT_EQ(Entries(), (Texts{"0:wood:oak>1", "1:Wood>-1", "2:wood:pine>1"}));
  // A group added twice takes over all its members; a member finds the last group.
  list_.AddMaterial("WOOD");
  list_.AddMaterial("wood:ash");
  EXPECT_EQ(Entries(), (Texts{"0:wood:oak>3", "1:Wood>-1", "2:wood:pine>3", "3:WOOD>-1", "4:wood:ash>3"}));
  // A prefix that is not the whole group does not link.
  list_.AddMaterial("woo");
  EXPECT_EQ(list_.GetEntry(0).parent, 3);

  CEnvironmentMaterialManager other;
  other.AddMaterial(":loose");
  other.AddMaterial(nullptr);
  EXPECT_EQ(other.GetCount(), 0);
  EXPECT_FALSE(other.IsModified());
}

TEST_F(Materials, TheArrayGrowsByDoubling) {
  std::vector<int> capacities;
  for (int i = 0; i < 10; ++i) {
    list_.AddMaterial(("m" + std::to_string(i)).c_str());
    capacities.push_back(list_.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int>{2, 2, 4, 4, 8, 8, 8, 8, 16, 16}));
}

TEST_F(Materials, RemovalKeepsIndicesAndSaveLeavesRemovedEntriesOut) {
  Put("data/Material.set", "3\r\nmetal\r\nmetal:steel\r\nMETAL:iron\r\n*end\r\n");
  list_.Load();
  list_.RemoveMaterial("METAL");
  EXPECT_EQ(Entries(), (Texts{"0:>-1", "1:metal:steel>-1", "2:METAL:iron>-1"}));
  EXPECT_EQ(list_._GetMaterialName(0), nullptr);
  ASSERT_TRUE(list_.Save());
  EXPECT_EQ(test::ReadFile(Path("data/Material.set")), "2\r\nmetal:steel\r\nMETAL:iron\r\n*end\r\n");
  // The file from before went to the backup.
  EXPECT_EQ(test::ReadFile(Path("backup/globals/Material.set")),
            "3\r\nmetal\r\nmetal:steel\r\nMETAL:iron\r\n*end\r\n");
  EXPECT_TRUE(boxes_.empty());
  EXPECT_TRUE(list_.IsModified());

  // Read back, the entries behind the removed one move down.
  list_.Load();
  EXPECT_EQ(Entries(), (Texts{"0:metal:steel>-1", "1:METAL:iron>-1"}));
  // Removing an unknown name still marks the list changed.
  list_.RemoveMaterial("nothing");
  EXPECT_TRUE(list_.IsModified());
}

TEST_F(Materials, SaveChecksForAnotherWriter) {
  Put("data/Material.set", "1\r\nstone\r\n*end\r\n");
  list_.Load();
  // Unchanged: nothing happens, even when the file changed.
  Touch("data/Material.set");
  EXPECT_FALSE(list_.Save());
  EXPECT_TRUE(boxes_.empty());

  list_.AddMaterial("glass");
  answer_ = platform::IDNO;
  EXPECT_FALSE(list_.Save());
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0],
            "Warning: While you were editing the material list someone else changed the material.set file.\n"
            "Do you wish to overwrite his/her work?");
  EXPECT_EQ(flags_, platform::MB_YESNO | platform::MB_ICONWARNING | platform::MB_SYSTEMMODAL);
  EXPECT_EQ(test::ReadFile(Path("data/Material.set")), "1\r\nstone\r\n*end\r\n");
  EXPECT_FALSE(fs::exists(Path("backup/globals/Material.set")));

  answer_ = platform::IDYES;
  EXPECT_TRUE(list_.Save());
  EXPECT_EQ(test::ReadFile(Path("data/Material.set")), "2\r\nstone\r\nglass\r\n*end\r\n");
  // The stamp is the new file's: a second save asks nothing.
  EXPECT_TRUE(list_.Save());
  EXPECT_EQ(boxes_.size(), 2u);
}

// The linking rules written out plainly, entry by entry, to hold the list against.
class CReferenceList {
 public:
  void Add(const std::string& name) {
    if (name.empty() || name[0] == ':') return;
    const std::string text = name.substr(0, 59);
    entries_.push_back({text, -1});
    const int32_t added = static_cast<int32_t>(entries_.size() - 1);
    const size_t colon = text.find(':');
    for (size_t i = 0; i < entries_.size(); ++i) {
      const std::string_view other = entries_[i].first;
      if (colon != std::string::npos) {
        if (Same(other, std::string_view(text).substr(0, colon))) {
          entries_.back().second = static_cast<int32_t>(i);
        }
      } else if (other.size() > text.size() && other[text.size()] == ':' &&
                 Same(other.substr(0, text.size()), text)) {
        entries_[i].second = added;
      }
    }
  }
  void Remove(const std::string& name) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (!Same(entries_[i].first, name)) continue;
      entries_[i].first.clear();
      for (auto& other : entries_) {
        if (other.second == static_cast<int32_t>(i)) other.second = -1;
      }
      return;
    }
  }
  // What a save and a load leave: the names that are not removed, linked afresh in their order.
  void Reload() {
    const auto old = entries_;
    entries_.clear();
    for (const auto& entry : old) {
      if (!entry.first.empty()) Add(entry.first);
    }
  }
  std::vector<int32_t> Parents() const {
    std::vector<int32_t> out;
    for (const auto& entry : entries_) out.push_back(entry.second);
    return out;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < entries_.size(); ++i) {
      out.push_back(std::to_string(i) + ":" + entries_[i].first + ">" + std::to_string(entries_[i].second));
    }
    return out;
  }

 private:
  static bool Same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
        return false;
      }
    }
    return true;
  }
  std::vector<std::pair<std::string, int32_t>> entries_;
};

TEST_F(Materials, LinksFollowTheRulesThroughAddsRemovalsAndReloads) {
  // Few letters, so groups repeat in other cases, members come before and after their groups, removed
  // names come back, and long names are cut onto others.
  const Texts names{"a",
                    "A",
                    "b",
                    "a:x",
                    "A:x",
                    "a:",
                    "b:y",
                    "B:y:z",
                    "a:b",
                    "ab",
                    "ab:c",
                    "AB",
                    "b:",
                    "c:a",
                    "C",
                    std::string(59, 'd'),
                    std::string(60, 'd'),
                    std::string(59, 'd') + ":e",
                    "d:" + std::string(57, 'f'),
                    "D"};
  CReferenceList reference;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  for (int step = 0; step < 2000; ++step) {
    const std::string& name = names[next(static_cast<uint32_t>(names.size()))];
    const uint32_t what = next(100);
    if (what < 70) {
      list_.AddMaterial(name.c_str());
      reference.Add(name);
    } else if (what < 97) {
      list_.RemoveMaterial(name.c_str());
      reference.Remove(name);
    } else {
      // A save and a load: removed entries leave, and the list is built again from the file.
      if (list_.IsModified()) {
        ASSERT_TRUE(list_.Save());
      }
      list_.Load();
      reference.Reload();
    }
    // The parents at every step, the whole entries now and then.
    ASSERT_EQ(Parents(), reference.Parents()) << "step " << step << ", " << what << " " << name;
    // A lookup by name answers what a scan of the entries finds first.
    for (const std::string& sought : names) {
      int scanned = -1;
      for (int i = 0; i < list_.GetCount() && scanned < 0; ++i) {
        if (strcasecmp(list_.GetEntry(i).name, sought.c_str()) == 0) scanned = i;
      }
      ASSERT_EQ(list_.FindMaterial(sought.c_str()), scanned) << "step " << step << ", " << sought;
    }
    if (step % 50 == 0) {
      ASSERT_EQ(Entries(), reference.Entries()) << "step " << step;
    }
  }
  EXPECT_EQ(Entries(), reference.Entries());
}

TEST_F(Materials, MalformedFilesAreReadAsFarAsTheyGo) {
  const std::string longName(70, 'x');
  Put("data/Material.set", "4\r\n" + longName + "\r\nrock\r\n*end\r\n");
  list_.Load();
  ASSERT_EQ(list_.GetCount(), 2);
  EXPECT_EQ(std::string(list_.GetEntry(0).name), std::string(59, 'x'));
  EXPECT_STREQ(list_.GetEntry(1).name, "rock");
  EXPECT_TRUE(Logged("Material.set: the list ends after 2 of 4 names"));
  EXPECT_FALSE(list_.IsModified());

  Put("data/Material.set", "many\r\nrock\r\n");
  list_.Load();
  EXPECT_EQ(list_.GetCount(), 0);
  EXPECT_TRUE(Logged("Material.set: the first line is not a number of names"));
}

// A word is a name up to its first zero byte, as the end line is: "*end" followed by a zero byte ends
// the list, and is never a name that a save would write and the next load stop at.
TEST_F(Materials, AWordEndingInAZeroByteIsReadUpToIt) {
  using namespace std::string_literals;
  Put("data/Material.set", "3\r\n*end\0\0l\r\nmetal:steel\r\nMETAL:iron\r\n*end\r\n"s);
  list_.Load();
  EXPECT_EQ(Entries(), Texts{});
  EXPECT_TRUE(Logged("Material.set: the list ends after 0 of 3 names"));

  Put("data/Material.set", "2\r\nwood\0x\r\nwood:oak\r\n*end\r\n"s);
  list_.Load();
  EXPECT_EQ(Entries(), (Texts{"0:wood>-1", "1:wood:oak>0"}));
}

}  // namespace
