// The template manager: the built-in templates, scanning and registering template files, the slot
// table, loading on first use (and again in place), unloading and removal, names, and the object
// manager's creation members that go through it.

#include "scene/templates/TemplateManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/settings/EditFeel.h"
#include "game/Game.h"
#include "scene/Scene.h"
#include "scene/TestBoxObject.h"
#include "scene/templates/CriticalErrorException.h"
#include "scene/templates/TemplateKinds.h"
#include "tests/scene/TemplateFixture.h"

namespace {

using TemplateManager = test::TemplateFixture;

// The array index of a row is the slot it is checked against, so the order of the rows is part of
// the expectation. Slots are fixed numbers elsewhere too: other tests reach the flag template as 6
// and the billboard as 12, so a reordered built-in would break them.
TEST_F(TemplateManager, TheSeventeenBuiltInsFillSlotsZeroToSixteenWithTheTypeBitsOfTheirClasses) {
  // objectClassName is what the template reports, not the class it really builds. PointLight
  // reports CLightObject, while creating from slot 1 gives a CPointLightObject, and TestSphere
  // reports CTestBoxObject but creates a CTestSphereObject.
  struct CRow {
    const char* name;
    const char* className;
    int32_t type;
    const char* objectClassName;
  };
  // The types are sums of bits in decimal. TestSphere's 1538 is 1024 + 512 + 2, so it also carries
  // the box bit of TestBox's 514 (512 + 2). The three lights have the low bit 1 in place of 2, for
  // example 129 = 128 + 1, and Billboard and the two dust kinds have neither.
  const CRow rows[CTemplateManager::kBuiltInCount] = {
      {"Null", "CGroupTemplate", 2, "CBaseObject"},
      {"PointLight", "CPointLightTemplate", 129, "CLightObject"},
      {"SpotLight", "CSpotLightTemplate", 257, "CLightObject"},
      {"DirectionalLight", "CDirectionalLightTemplate", 16777217, "CLightObject"},
      {"TestBox", "CTestBoxTemplate", 514, "CTestBoxObject"},
      {"TestSphere", "CTestSphereTemplate", 1538, "CTestBoxObject"},
      {"Flag", "CFlagTemplate", 2050, "CFlagObject"},
      {"Camera", "CCameraTemplate", 32770, "CCameraObject"},
      {"Path", "CPathTemplate", 16386, "CPathObject"},
      {"SceneParametersBox", "CSceneParamsBoxTemplate", 536871426, "CSceneParamsBoxObject"},
      {"CameraPath", "CPathTemplate", 16386, "CPathObject"},
      {"WallPath", "CPathTemplate", 16386, "CPathObject"},
      {"Billboard", "CBillboardTemplate", 131072, "CBillboardObject"},
      {"BillboardContainer", "CBillboardContainerTemplate", 65538, "CBaseObject"},
      {"SectorBox", "CTestBoxTemplate", 514, "CTestBoxObject"},
      {"LightmapDust", "CLightmapDustTemplate", 134217728, "CBaseObject"},
      {"LightmapSphereDust", "CLightmapSphereDustTemplate", 268435456, "CBaseObject"},
  };
  Manager().ScanTemplates("Templates", false);  // the folder is empty
  // The count is asserted, not just expected, because the loop below reads a row and a slot for
  // every index up to it.
  ASSERT_EQ(Manager().GetSlotCount(), CTemplateManager::kBuiltInCount);
  for (int32_t i = 0; i < CTemplateManager::kBuiltInCount; ++i) {
    const CRow& row = rows[i];
    CBaseTemplate* tmpl = Manager().GetTemplate(i);
    ASSERT_NE(tmpl, nullptr) << row.name;
    EXPECT_STREQ(tmpl->Name, row.name);
    EXPECT_STREQ(tmpl->GetClassName(), row.className) << row.name;
    EXPECT_EQ(Manager().GetTemplateType(i), row.type) << row.name;
    EXPECT_STREQ(tmpl->GetObjectClassName(), row.objectClassName) << row.name;
    EXPECT_TRUE(Manager().IsTemplateReady(i)) << row.name;
    EXPECT_FALSE(tmpl->HasFile()) << row.name;
    EXPECT_EQ(tmpl->GetTemplateName(), row.name);
    EXPECT_EQ(tmpl->GetSlotIndex(), i);
  }
  // Slots 8, 10 and 11 share one class and one type, as do 4 and 14, so the rows above cannot tell
  // them apart. The flag fields are what separates a camera path or a sector box from the plain
  // kind.
  EXPECT_EQ(static_cast<CPathTemplate*>(Manager().GetTemplate(10))->Camera_path, 1);
  EXPECT_EQ(static_cast<CPathTemplate*>(Manager().GetTemplate(11))->Wall_path, 1);
  EXPECT_EQ(static_cast<CPathTemplate*>(Manager().GetTemplate(8))->Camera_path, 0);
  EXPECT_EQ(static_cast<CTestBoxTemplate*>(Manager().GetTemplate(14))->Sector_box, 1);
  EXPECT_EQ(static_cast<CTestBoxTemplate*>(Manager().GetTemplate(4))->Sector_box, 0);
  EXPECT_EQ(Manager().FindTemplateByFileName("Flag"), 6);
  EXPECT_EQ(Manager().FindTemplateByName("flag"), -1);  // names are exact
  EXPECT_FALSE(LoggedPart("Loading template"));         // built-ins need no loading

  Manager().ReportStatisticsToConsole(false);
  EXPECT_TRUE(Logged("All registered templates: 17"));
  EXPECT_TRUE(Logged("Real templates: 17"));
  EXPECT_TRUE(Logged("Loaded templates: 17"));
  EXPECT_TRUE(Logged("Temporary templates: 0"));
  EXPECT_TRUE(Logged("Referenced templates: 1"));  // Null, by the scene root
  // Built-ins are never unloaded or removed.
  EXPECT_FALSE(Manager().UnloadTemplate(6));
  // A refused removal gives no result to test, so the slot is read again afterwards to see that
  // the template is still there.
  Manager().RemoveTemplate(6);
  EXPECT_TRUE(Manager().IsTemplateReady(6));
}

// Follows one table through a whole life: 17 built-ins plus three files make 20 slots, then slots
// are freed, reused and cut off the end. Every step depends on the slot numbers left by the one
// before.
TEST_F(TemplateManager, ScannedFilesTakeSlotsFromSeventeenAndFreedSlotsAreReusedOrShrinkTheTable) {
  PutTemplate("alpha.tmpdata", TemplateText("Alpha"));
  // The extension is matched without regard to case, so this file is registered like the others,
  // while notes.txt is passed over although its content is a valid header.
  PutTemplate("beta.TMPDATA", TemplateText("Beta"));
  PutTemplate("deep/nested/gamma.tmpdata", TemplateText("Gamma"));
  PutTemplate("notes.txt", TemplateText("Notes"));
  Manager().ScanTemplates("Templates", false);
  ASSERT_EQ(Manager().GetSlotCount(), 20);
  EXPECT_STREQ(Manager().GetTemplateName(17), "Alpha");
  EXPECT_STREQ(Manager().GetTemplateFileName(17), "Templates\\alpha.tmpdata");
  EXPECT_STREQ(Manager().GetTemplateName(18), "Beta");
  EXPECT_STREQ(Manager().GetTemplateName(19), "Gamma");
  EXPECT_EQ(Manager().FindTemplateByFileName("gamma"), 19);  // a bare name finds a file in any sub-folder
  EXPECT_EQ(Manager().FindTemplateByFileName("Notes"), -1);
  EXPECT_EQ(Manager().FindTemplateByPath("Templates\\deep\\nested\\gamma.tmpdata"), 19);
  EXPECT_FALSE(Manager().IsTemplateReady(17));  // a plug until it is asked for

  // Loading while the game runs unpaused is reported as such.
  gGame.running = true;
  // The runtime notice needs both a running game and no pause. These flags are global, so they are
  // put back right after the load; EXPECT_NE lets the test go on after a failure and the reset is
  // still reached.
  gGame.paused = 0;
  EXPECT_NE(Manager().GetTemplate(19), nullptr);
  gGame.running = false;
  gGame.paused = 1;
  EXPECT_TRUE(Logged("Runtime template loading: gamma (internal name: Gamma)"));
  EXPECT_TRUE(Logged("Loading template gamma (internal name: Gamma)"));
  EXPECT_FALSE(LoggedPart("Runtime template loading: alpha"));
  // The same kind of first load with the game stopped: the ordinary loading line appears, the
  // runtime one does not.
  Manager().GetTemplate(17);
  EXPECT_TRUE(Logged("Loading template alpha (internal name: Alpha)"));
  EXPECT_FALSE(LoggedPart("Runtime template loading: alpha"));

  // With the duplicate check a registered path answers its slot.
  EXPECT_EQ(Manager().RegisterTemplateFile("Templates\\alpha.tmpdata", true), 17);
  EXPECT_TRUE(Logged("Warning! Template Templates\\alpha.tmpdata already loaded"));
  EXPECT_EQ(Manager().GetSlotCount(), 20);

  // A freed middle slot is taken by the next registration.
  Manager().RemoveTemplate(18);
  EXPECT_TRUE(Logged("Removing template Beta"));
  // GetOccupant shows what the slot holds without loading it, so a plug stays a plug. GetTemplate
  // would try to turn it into a template.
  EXPECT_EQ(Manager().GetOccupant(18), nullptr);
  PutTemplate("delta.tmpdata", TemplateText("Delta"));
  // The table still has 20 slots here, so an answer of 20 would mean the free slot had been
  // ignored.
  EXPECT_EQ(Manager().RegisterTemplateFile("Templates\\delta.tmpdata", false), 18);

  // Freeing the last slot shrinks the table past the empty slots below it and forgets them as free.
  Manager().RemoveTemplate(18);
  // Removing 18 first leaves a gap, because 19 is still occupied and the count stays 20. Removing
  // 19 then drops both empty slots and the count becomes 18. If 18 stayed on the free list it
  // would name a slot outside the used range and could be handed out twice.
  Manager().RemoveTemplate(19);
  EXPECT_EQ(Manager().GetSlotCount(), 18);
  EXPECT_TRUE(Manager().GetFreeSlots().empty());
  EXPECT_EQ(Manager().RegisterTemplateFile("Templates\\delta.tmpdata", false), 18);
  EXPECT_EQ(Manager().GetTemplateType(25), 0);  // outside the used range: an empty slot
  EXPECT_EQ(Manager().GetTemplateName(25), nullptr);
}

// The header alone decides registration: a keyword, then type, name and version. The cases vary
// one thing at a time to show what the reader tolerates and what makes it answer -1.
TEST_F(TemplateManager, AHeaderIsFourExactItemsAndOlderTypeCodesAreStoredAsTheirNewOnes) {
  struct CCase {
    const char* file;
    std::string text;
    int32_t type;  // -1: not registered
  };
  // White space is free, as the one-line header shows, but keywords are case-sensitive, the type
  // must be a number and the version may not be left out. 99999999999 is above the int32_t maximum
  // of 2147483647 and is refused, not wrapped. Old codes are translated when stored: 3 becomes 8,
  // 4 becomes 24 and 6 becomes 72.
  const CCase cases[] = {
      {"plain.tmpdata", "template\n    Type 2050\n    Name Plain\n    Version 7\n", 2050},
      {"oneline.tmpdata", "template Type 512 Name OneLine Version 1", 512},
      {"oldmesh.tmpdata", "template\n Type 3\n Name OldMesh\n Version 1\n", 8},
      {"olditem.tmpdata", "template\n Type 4\n Name OldItem\n Version 1\n", 24},
      {"oldchar.tmpdata", "template\n Type 6\n Name OldChar\n Version 1\n", 72},
      {"capital.tmpdata", "Template\n    Type 2\n    Name Capital\n    Version 1\n", -1},
      {"lower.tmpdata", "template\n    type 2\n    Name Lower\n    Version 1\n", -1},
      {"word.tmpdata", "template\n    Type two\n    Name Word\n    Version 1\n", -1},
      {"cut.tmpdata", "template\n    Type 2\n    Name Cut\n", -1},
      {"huge.tmpdata", "template\n    Type 99999999999\n    Name Huge\n    Version 1\n", -1},
      {"empty.tmpdata", "", -1},
  };
  for (const CCase& c : cases) {
    PutTemplate(c.file, c.text);
    const int32_t index =
        Manager().RegisterTemplateFile(("Templates\\" + std::string(c.file)).c_str(), false);
    if (c.type < 0) {
      EXPECT_EQ(index, -1) << c.file;
      continue;
    }
    // The exact slot depends on how many good cases came before, so the check just demands one
    // behind the built-ins.
    ASSERT_GE(index, 17) << c.file;
    EXPECT_EQ(Manager().GetTemplateType(index), c.type) << c.file;
  }
  // The version is already known to the plug: the occupant is read without loading the template.
  EXPECT_EQ(Manager().GetOccupant(Manager().FindTemplateByName("Plain"))->Version, 7);
  EXPECT_TRUE(Logged("Templates\\capital.tmpdata is no template file: its header cannot be read"));
  // 17 + 5 = 22, so a refused header uses up no slot.
  EXPECT_EQ(Manager().GetSlotCount(), 22);  // only the five good headers registered

  // A type code whose class is not part of the engine leaves the plug in its slot.
  const int32_t oldItem = Manager().FindTemplateByName("OldItem");
  // OldItem was registered under code 24, for which the factory has no class. Registration and
  // loading therefore fail separately: a valid index from RegisterTemplateFile does not promise a
  // template from GetTemplate.
  EXPECT_EQ(Manager().GetTemplate(oldItem), nullptr);
  EXPECT_TRUE(Logged("Cannot load template file."));
  ASSERT_NE(Manager().GetOccupant(oldItem), nullptr);
  // IsTemplate is false for a plug and true for a real template, which makes it the way to tell
  // what a slot holds when the occupant itself is not null.
  EXPECT_FALSE(Manager().GetOccupant(oldItem)->IsTemplate());
}

// The plug and the template treat the name differently. The plug keeps the first 60 of the 75
// characters, so registration succeeds, and the refusal comes only when the template is built.
TEST_F(TemplateManager, AnOverlongHeaderNameIsCutInThePlugAndRefusedWhenTheTemplateLoads) {
  const std::string name(75, 'n');
  PutTemplate("long.tmpdata", TemplateText(name));
  const int32_t index = Manager().RegisterTemplateFile("Templates\\long.tmpdata", false);
  ASSERT_EQ(index, 17);
  EXPECT_EQ(std::string(Manager().GetTemplateName(index)), name.substr(0, 60));
  // The exception raised while building does not reach the caller of GetTemplate. It turns into a
  // null result, a message box and a log line, and the plug keeps the slot.
  EXPECT_EQ(Manager().GetTemplate(index), nullptr);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Exception: BT 1"}));
  EXPECT_TRUE(Logged("Cannot load template file."));
  EXPECT_FALSE(Manager().GetOccupant(index)->IsTemplate());
  // The constructor itself refuses such a name with the exception.
  EXPECT_THROW(CGroupTemplate(0, name.c_str(), nullptr), CriticalErrorException);
}

// Objects hold a plain pointer to their template, so a template in use may not be replaced by a
// new one at another address. Reading the file again has to fill the existing object.
TEST_F(TemplateManager, ATemplateWhoseFileIsMissingIsReadAgainInPlaceWhileObjectsUseIt) {
  PutTemplate("props/barrel.tmpdata", TemplateText("Barrel"));
  const int32_t index = Manager().RegisterTemplateFile("Templates\\props\\barrel.tmpdata", false);
  ASSERT_EQ(index, 17);
  // The file goes after registration, when the plug has already taken type and name from the
  // header. That is enough to build the template, though its content cannot be read.
  std::filesystem::remove(dir_ / "Templates/props/barrel.tmpdata");

  CBaseTemplate* barrel = Manager().GetTemplate(index);
  ASSERT_NE(barrel, nullptr);
  // A non-null result from GetTemplate does not mean the file was read; IsLoaded tells the
  // difference.
  EXPECT_FALSE(barrel->IsLoaded());
  CBaseObject* first = Bind(barrel);
  CBaseObject* second = Bind(barrel);
  // Repeated requests while the file is absent must neither replace the template nor disturb the
  // two references to it. The occupant is compared as well, so the slot and the returned pointer
  // cannot drift apart.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(Manager().GetTemplate(index), barrel) << i;
    EXPECT_EQ(Manager().GetOccupant(index), barrel) << i;
  }
  EXPECT_FALSE(barrel->IsLoaded());
  EXPECT_EQ(first->GetTemplate(), barrel);
  EXPECT_EQ(second->GetTemplate(), barrel);
  EXPECT_EQ(barrel->GetReferenceCount(), 2);
  EXPECT_FALSE(Manager().UnloadTemplate(index));  // used: never back to a plug

  // With the file back the next call loads the same template.
  PutTemplate("props/barrel.tmpdata", TemplateText("Barrel", 2, "    Sound_range 321.5\n"));
  // The pointer is the same as before the file came back, so both bound objects see the new
  // Sound_range without being touched.
  EXPECT_EQ(Manager().GetTemplate(index), barrel);
  EXPECT_TRUE(barrel->IsLoaded());
  EXPECT_FLOAT_EQ(barrel->Sound_range, 321.5f);
  EXPECT_EQ(first->GetTemplate(), barrel);
  EXPECT_TRUE(Logged("Loading template barrel (internal name: Barrel)"));

  // Once no object uses it, it goes back to a plug and loads anew on demand.
  objects_->DeleteAll();
  EXPECT_EQ(barrel->GetReferenceCount(), 0);
  // The slot now holds a plug instead of this template, so barrel is not used from here on and the
  // last check asks the manager again.
  EXPECT_TRUE(Manager().UnloadTemplate(index));
  EXPECT_TRUE(Logged("Unloading template Barrel"));
  EXPECT_FALSE(Manager().GetOccupant(index)->IsTemplate());
  EXPECT_TRUE(Manager().GetTemplate(index)->IsLoaded());
}

TEST_F(TemplateManager, TemporaryTemplatesAreCountedListedAndRemovedWhateverTheirUse) {
  PutTemplate("scene/rock.tmpdata", TemplateText("Rock", 2, "    TemporaryTemplate 1\n"));
  PutTemplate("tile.tmpdata", TemplateText("Tile"));
  Manager().ScanTemplates("Templates", false);
  // Being temporary is stated in the body, behind the header, so it is known only after the
  // template has loaded.
  CBaseTemplate* rock = Manager().GetTemplate(Manager().FindTemplateByName("Rock"));
  ASSERT_NE(rock, nullptr);
  EXPECT_TRUE(rock->IsTemporary());
  // The reference is taken by hand with no object behind it, which gives the list a count of 1 to
  // show.
  rock->AddReference();
  Manager().ReportStatisticsToConsole(true);
  EXPECT_TRUE(Logged("Real templates list:"));
  EXPECT_TRUE(Logged("Template Rock, refCount 1 (temp)"));
  EXPECT_TRUE(Logged("Template Null, refCount 1 "));  // the scene root
  EXPECT_TRUE(Logged("--------------------------------"));
  // 17 built-ins and two files are registered. Real templates are one fewer, since a plug counts
  // as registered but not as real, and the two referenced ones are Null and Rock.
  EXPECT_TRUE(Logged("All registered templates: 19"));
  EXPECT_TRUE(Logged("Real templates: 18"));  // Tile is still a plug
  EXPECT_TRUE(Logged("Temporary templates: 1"));
  EXPECT_TRUE(Logged("Referenced templates: 2"));

  Manager().UnloadUnreferencedTemplates();  // temporary templates are not unloaded this way
  EXPECT_TRUE(Manager().IsTemplateReady(Manager().FindTemplateByName("Rock")));
  // The reference must go first: UnloadTemporaryTemplates keeps a template whose count is above
  // zero and logs an error instead.
  rock->ReleaseReference();
  Manager().UnloadTemporaryTemplates();
  EXPECT_TRUE(Logged("Unloading temporary templates"));
  EXPECT_TRUE(Logged("Removing template Rock"));
  EXPECT_EQ(Manager().FindTemplateByName("Rock"), -1);
  // This holds whichever of the two files was scanned first. With Rock last, its slot is cut off
  // the table; with Rock first, its slot becomes a gap below Tile.
  EXPECT_EQ(Manager().FindTemplateByName("Tile"), Manager().GetSlotCount() - 1);
}

// Objects point at their template: while one lives the template is never removed, neither directly
// nor with the temporary templates; once the last object is gone it goes.
TEST_F(TemplateManager, ATemplateThatObjectsUseIsNeverRemoved) {
  PutTemplate("crate.tmpdata", TemplateText("Crate"));
  PutTemplate("scene/rock.tmpdata", TemplateText("Rock", 2, "    TemporaryTemplate 1\n"));
  Manager().ScanTemplates("Templates", false);
  const int32_t crate = Manager().FindTemplateByName("Crate");
  const int32_t rock = Manager().FindTemplateByName("Rock");
  CBaseObject* box = Bind(Manager().GetTemplate(crate));
  CBaseObject* stone = Bind(Manager().GetTemplate(rock));
  ASSERT_TRUE(box && stone);

  // Both ways of removal are tried, one on a plain template and one on a temporary template. Each
  // has to look at the reference count, or the object would be left with a pointer to a deleted
  // template.
  Manager().RemoveTemplate(crate);
  Manager().UnloadTemporaryTemplates();
  EXPECT_TRUE(Manager().IsTemplateReady(crate));
  EXPECT_TRUE(Manager().IsTemplateReady(rock));
  EXPECT_EQ(box->GetTemplate(), Manager().GetTemplate(crate));
  EXPECT_EQ(stone->GetTemplate(), Manager().GetTemplate(rock));
  EXPECT_TRUE(Logged("Error: template Crate is still used by 1 objects; it is not removed"));
  EXPECT_TRUE(Logged("Error: template Rock is still used by 1 objects; it is not removed"));
  EXPECT_FALSE(LoggedPart("Removing template"));

  // The object leaves the hierarchy before it is deleted, so that its parent keeps no link to it.
  // Deleting it releases its reference, and that is what lets the same two calls succeed below.
  box->UnlinkFromHierarchy();
  delete box;
  stone->UnlinkFromHierarchy();
  delete stone;
  Manager().RemoveTemplate(crate);
  Manager().UnloadTemporaryTemplates();
  EXPECT_EQ(Manager().FindTemplateByName("Crate"), -1);
  EXPECT_EQ(Manager().FindTemplateByName("Rock"), -1);
  EXPECT_TRUE(Logged("Removing template Crate"));
  EXPECT_TRUE(Logged("Removing template Rock"));
}

// A, B and C take slots 17 to 19, and removing B puts 18 on the free list. CreateTemplate then
// fills 18 directly and the list still names it, so the next allocation has to check that a listed
// slot is really empty.
TEST_F(TemplateManager, AnOccupiedSlotOnTheFreeListIsPassedOverAndItsTemplateKept) {
  PutTemplate("a.tmpdata", TemplateText("A"));
  PutTemplate("b.tmpdata", TemplateText("B"));
  PutTemplate("c.tmpdata", TemplateText("C"));
  Manager().ScanTemplates("Templates", false);
  Manager().RemoveTemplate(18);
  // Code that builds a template itself puts one into the freed slot.
  CBaseTemplate* placed = Manager().CreateTemplate(18, 2048, "Placed", nullptr);
  ASSERT_NE(placed, nullptr);
  // The bound object makes the danger real: overwriting slot 18 would leave it pointing at a
  // destroyed template.
  CBaseObject* user = Bind(placed);

  CBaseTemplate* next = Manager().RegisterTemplate(512, "Next", nullptr);
  ASSERT_NE(next, nullptr);
  // 18 is skipped and no other slot is free, so the table grows by one and the new template goes
  // behind C.
  EXPECT_EQ(next->GetSlotIndex(), 20);
  EXPECT_EQ(Manager().GetOccupant(18), placed);
  EXPECT_EQ(user->GetTemplate(), placed);
  EXPECT_STREQ(placed->Name, "Placed");
  EXPECT_TRUE(LoggedPart("Template destruction detected"));
}

TEST_F(TemplateManager, TheTableHoldsTenThousandSlotsAndAFullTableRefusesFilesWithoutStopping) {
  // Starts at the current count, so the built-ins are included and 9983 registrations fill the
  // table. The assertion ends the test at the first failure instead of repeating it thousands of
  // times.
  for (int32_t i = Manager().GetSlotCount(); i < CTemplateManager::kSlotCount; ++i) {
    ASSERT_NE(Manager().RegisterTemplate(2, ("T" + std::to_string(i)).c_str(), nullptr), nullptr) << i;
  }
  // Asking for a slot directly throws, while the two registering calls below report the same
  // condition by -1 and null. Their callers need to check the result and not wait for an
  // exception.
  EXPECT_THROW(Manager().AllocateSlot(), CriticalErrorException);
  EXPECT_EQ(boxes_, (std::vector<std::string>{"Exception: Too many templates defined."}));
  PutTemplate("more.tmpdata", TemplateText("More"));
  EXPECT_EQ(Manager().RegisterTemplateFile("Templates\\more.tmpdata", false), -1);
  EXPECT_EQ(Manager().RegisterTemplate(2, "More", nullptr), nullptr);
  EXPECT_TRUE(Logged("Template file Templates\\more.tmpdata not registered: the table is full"));
  EXPECT_EQ(Manager().GetSlotCount(), CTemplateManager::kSlotCount);
}

// Name and path are numbered separately. The name always gets a number, from 1 upwards, while the
// first path gets none: the second big box is big_box:2 in big_box_1.tmpdata.
TEST_F(TemplateManager, UniqueTemplateNamesReplaceBlanksAndCarryANumberAndPathsAvoidTakenOnes) {
  CBaseTemplate* first = Manager().RegisterTemplate(2, "placeholder", nullptr);
  Manager().MakeUniqueTemplateName(first, "big box", "Templates");
  EXPECT_STREQ(first->Name, "big_box:1");
  EXPECT_STREQ(first->GetFilePath(), "Templates\\big_box.tmpdata");

  // The starting name may repeat: registration does not demand unique names, and
  // MakeUniqueTemplateName is the step that provides them.
  CBaseTemplate* second = Manager().RegisterTemplate(2, "placeholder", nullptr);
  Manager().MakeUniqueTemplateName(second, "big box", "Templates");
  EXPECT_STREQ(second->Name, "big_box:2");
  EXPECT_STREQ(second->GetFilePath(), "Templates\\big_box_1.tmpdata");

  CBaseTemplate* third = Manager().RegisterTemplate(2, "placeholder", nullptr);
  const std::string longBase(70, 'x');
  Manager().MakeUniqueTemplateName(third, longBase.c_str(), "Templates");
  // The base is cut to 58 characters to leave room for the number: 58 + 2 for ":1" makes 60, the
  // same length at which a plug cuts its name.
  EXPECT_EQ(std::string(third->Name), longBase.substr(0, 58) + ":1");
}

TEST_F(TemplateManager, TheFactoryMapsEachCodeToItsClassAndDefaultTemplatesAreBuiltWithoutSlot) {
  struct CCase {
    int32_t code;
    const char* className;  // null: no class
  };
  // The bit 2 makes no difference to the choice of class: 2048 and 2050 both give a flag, 512 and
  // 514 both a box. 8388616 is 8388608 + 8 and still gives a mesh. For 1 and 24 there is no class.
  const CCase cases[] = {
      {0, "CGroupTemplate"},
      {2, "CGroupTemplate"},
      {2048, "CFlagTemplate"},
      {2050, "CFlagTemplate"},
      {512, "CTestBoxTemplate"},
      {514, "CTestBoxTemplate"},
      {1536, "CTestSphereTemplate"},
      {536871424, "CSceneParamsBoxTemplate"},
      {129, "CPointLightTemplate"},
      {257, "CSpotLightTemplate"},
      {16777217, "CDirectionalLightTemplate"},
      {32768, "CCameraTemplate"},
      {16384, "CPathTemplate"},
      {65536, "CBillboardContainerTemplate"},
      {131072, "CBillboardTemplate"},
      {134217728, "CLightmapDustTemplate"},
      {268435456, "CLightmapSphereDustTemplate"},
      {8, "CMeshTemplate"},
      {8388616, "CMeshTemplate"},
      {1, nullptr},
      {24, nullptr},
  };
  for (const CCase& c : cases) {
    CBaseTemplate* tmpl = Manager().RegisterTemplate(c.code, "Made", nullptr);
    if (!c.className) {
      EXPECT_EQ(tmpl, nullptr) << c.code;
      continue;
    }
    ASSERT_NE(tmpl, nullptr) << c.code;
    EXPECT_STREQ(tmpl->GetClassName(), c.className) << c.code;
    EXPECT_TRUE(tmpl->IsInitialised());
    // Giving the slot back keeps the table from growing over the cases. The log and the count do
    // not matter here, since nothing refers to the template.
    Manager().RemoveTemplate(tmpl->GetSlotIndex());  // without a file it stays
  }
  // A static call that needs no manager. The code 2048 comes back as type 2050, so the class adds
  // its own bit 2, and unlike a registered template the result is not initialised.
  std::unique_ptr<CBaseTemplate> flag = CTemplateManager::CreateDefaultTemplate(2048);
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->GetType(), 2050);
  EXPECT_FALSE(flag->IsInitialised());
  EXPECT_FALSE(flag->HasFile());
  // The factory does build these two codes when they are registered, as the table above shows, but
  // there is no default template for them. Callers of CreateDefaultTemplate have to expect null.
  EXPECT_EQ(CTemplateManager::CreateDefaultTemplate(131072), nullptr);
  EXPECT_EQ(CTemplateManager::CreateDefaultTemplate(134217728), nullptr);
  // -1 lets the manager choose the slot. Ownership moves to it, so flag is empty afterwards and
  // the template is reached by the returned index, which it must also know as its own.
  const int32_t at = Manager().SetTemplateAt(std::move(flag), -1);
  EXPECT_EQ(Manager().GetTemplate(at)->GetSlotIndex(), at);
}

// A template class of a higher layer, as its layer registers it.
class CRegisteredKindTemplate : public CGroupTemplate {
 public:
  using CGroupTemplate::CGroupTemplate;
  // The name is what the checks below use to see which class a code produced; everything else is
  // inherited from the group template.
  const char* GetClassName() const override { return "CRegisteredKindTemplate"; }
};

TEST_F(TemplateManager, AKindOfAHigherLayerIsBuiltByItsRegisteredBuilderOnlyWhileItIsRegistered) {
  constexpr int32_t kKind = TYPE_PARTICLE_SYSTEM;
  PutTemplate("sparks.tmpdata", TemplateText("Sparks", kKind));
  const int32_t sparks = Manager().RegisterTemplateFile("Templates\\sparks.tmpdata", false);
  ASSERT_EQ(sparks, CTemplateManager::kBuiltInCount);
  // The builders are the program's, not the fixture's: they go however the test ends.
  struct CWithdraw {
    // Registering a null builder withdraws the code. The destructor also runs when an ASSERT
    // leaves the test early; otherwise the builder would stay registered for later tests in the
    // same process.
    ~CWithdraw() {
      CTemplateManager::RegisterTemplateBuilder(kKind, nullptr);
      CTemplateManager::RegisterTemplateBuilder(TYPE_FLAG, nullptr);
    }
  } withdraw;

  // No builder: nothing is built and the plug stays.
  EXPECT_EQ(Manager().GetTemplate(sparks), nullptr);
  EXPECT_TRUE(Logged("Cannot load template file."));
  EXPECT_FALSE(Manager().GetOccupant(sparks)->IsTemplate());
  // Without a builder all three ways to a template agree: loading a plug, registering directly and
  // asking for a default each give null.
  EXPECT_EQ(Manager().RegisterTemplate(kKind, "Made", nullptr), nullptr);
  EXPECT_EQ(CTemplateManager::CreateDefaultTemplate(kKind), nullptr);

  // Registered (the bit TYPE_NULL ignored): the plug loads as the class, in its slot, under its name.
  CTemplateManager::RegisterTemplateBuilder(kKind | TYPE_NULL,
                                            &CTemplateManager::Build<CRegisteredKindTemplate>);
  // This is the plug whose load failed above. The failure was not remembered, so a builder
  // registered later is enough for the next request to succeed.
  CBaseTemplate* loaded = Manager().GetTemplate(sparks);
  ASSERT_NE(loaded, nullptr);
  EXPECT_STREQ(loaded->GetClassName(), "CRegisteredKindTemplate");
  EXPECT_EQ(loaded->GetSlotIndex(), sparks);
  EXPECT_STREQ(loaded->Name, "Sparks");
  EXPECT_STREQ(loaded->GetFilePath(), "Templates\\sparks.tmpdata");
  EXPECT_TRUE(loaded->IsLoaded());
  std::unique_ptr<CBaseTemplate> bare = CTemplateManager::CreateDefaultTemplate(kKind);
  ASSERT_NE(bare, nullptr);
  EXPECT_STREQ(bare->GetClassName(), "CRegisteredKindTemplate");
  EXPECT_FALSE(bare->IsInitialised());

  // A builder for a code of the scene's own kinds is never used.
  CTemplateManager::RegisterTemplateBuilder(TYPE_FLAG, &CTemplateManager::Build<CRegisteredKindTemplate>);
  // The code has both a class of its own and a registered builder here, and the class wins. A
  // higher layer can add kinds but not replace these.
  CBaseTemplate* flag = Manager().RegisterTemplate(TYPE_FLAG, "Flagged", nullptr);
  ASSERT_NE(flag, nullptr);
  EXPECT_STREQ(flag->GetClassName(), "CFlagTemplate");

  // Withdrawn: the code builds nothing again.
  CTemplateManager::RegisterTemplateBuilder(kKind, nullptr);
  CTemplateManager::RegisterTemplateBuilder(TYPE_FLAG, nullptr);
  EXPECT_EQ(Manager().RegisterTemplate(kKind, "Again", nullptr), nullptr);
  EXPECT_EQ(CTemplateManager::CreateDefaultTemplate(kKind), nullptr);
  // Withdrawing affects later builds only. The template in the slot was built before and is
  // returned as it is.
  EXPECT_STREQ(Manager().GetTemplate(sparks)->GetClassName(), "CRegisteredKindTemplate");  // built stays
}

// A creation that yields no object must leave the count at 0. A reference without an object would
// never be released, and the template could then be neither unloaded nor removed.
TEST_F(TemplateManager, KindsWhoseObjectClassIsMissingCreateNothingAndKeepTheirCount) {
  for (int32_t index : {12, 13}) {
    CBaseTemplate* tmpl = Manager().GetTemplate(index);
    EXPECT_EQ(tmpl->CreateObject(), nullptr) << tmpl->Name;
    EXPECT_EQ(tmpl->GetReferenceCount(), 0) << tmpl->Name;
  }
  EXPECT_TRUE(
      Logged("Template Billboard creates no object: the class CBillboardObject is not part of the engine"));
  EXPECT_EQ(objects_->CreateObjectFromTemplate(12, nullptr), nullptr);
  // The manager hands the null on and links nothing: the root still has no first child.
  EXPECT_EQ(objects_->GetRoot()->objfirst, nullptr);
}

// The trigger box kinds: "SectorBox" objects are sector boxes, the others are not.
TEST_F(TemplateManager, TheBuiltInBoxTemplatesCreateTheirBoxes) {
  const struct {
    int32_t index;
    const char* objectClass;
    // Compared for equality with the object's type, so an additional bit would fail as much as an
    // absent one.
    uint32_t type;
    int32_t sectorBox;
  } cases[] = {{4, "CTestBoxObject", TYPE_TEST_BOX, 0},
               {5, "CTestSphereObject", TYPE_TEST_BOX | TYPE_TEST_SPHERE, 0},
               {9, "CSceneParamsBoxObject", TYPE_TEST_BOX | TYPE_SCENE_PARAMETERS_BOX, 0},
               {14, "CTestBoxObject", TYPE_TEST_BOX, 1}};
  for (const auto& c : cases) {
    // The sphere and scene parameter boxes derive from the box class, so one cast serves all four
    // rows, and a wrong class gives null and stops at the next line.
    auto* box = dynamic_cast<CTestBoxObject*>(objects_->CreateObjectFromTemplate(c.index, nullptr));
    ASSERT_NE(box, nullptr) << c.index;
    EXPECT_STREQ(box->GetClassName(), c.objectClass);
    EXPECT_EQ(box->GetType(), c.type);
    EXPECT_EQ(box->Sector_box, c.sectorBox) << c.objectClass;
    EXPECT_EQ(Manager().GetTemplate(c.index)->GetReferenceCount(), 1);
  }
}

TEST_F(TemplateManager, TheBuiltInLightFlagCameraAndPathTemplatesCreateTheirObjects) {
  // Indexed by slot minus one. The two empty strings stand at the places of slots 4 and 5, the box
  // kinds, which the loop leaves out.
  const char* classes[] = {
      "CPointLightObject", "CSpotLightObject", "CDirectionalLightObject", "", "", "CFlagObject",
      "CCameraObject",     "CPathObject"};
  for (int32_t index : {1, 2, 3, 6, 7, 8}) {
    CBaseObject* object = objects_->CreateObjectFromTemplate(index, nullptr);
    ASSERT_NE(object, nullptr) << index;
    EXPECT_STREQ(object->GetClassName(), classes[index - 1]);
    EXPECT_EQ(Manager().GetTemplate(index)->GetReferenceCount(), 1);
    EXPECT_EQ(object->GetType(), static_cast<uint32_t>(Manager().GetTemplate(index)->Type));
  }
}

// The root counts as a user of Null like other objects do, so its count follows the root through
// deletion, a second creation and the end of the object manager.
TEST_F(TemplateManager, TheRootIsBoundToNullAndCountedWhileItLives) {
  CBaseTemplate* null = Manager().GetTemplate(Manager().FindTemplateByName("Null"));
  ASSERT_NE(null, nullptr);
  CScene* root = objects_->GetRoot();
  EXPECT_EQ(root->GetTemplate(), null);
  EXPECT_EQ(null->GetReferenceCount(), 1);
  // Binding names the root and places it like SetTemplate of the scene does.
  EXPECT_STREQ(root->Name, "#SCENE#");
  EXPECT_EQ(root->GetId(), 0);
  EXPECT_EQ(objects_->FindObjectByID(0), root);
  // Deselecting gives the root the template's wireframe colour.
  null->Wireframe_color = Vector(0.1f, 0.2f, 0.3f, 1.0f);
  root->Select(SELMODE_UNSELECT);
  EXPECT_EQ(root->drawColour.x, null->Wireframe_color.x);
  EXPECT_EQ(root->drawColour.y, null->Wireframe_color.y);
  EXPECT_EQ(root->drawColour.z, null->Wireframe_color.z);

  // DeleteAll takes the root as well, so the local root pointer is not used after this.
  objects_->DeleteAll();
  EXPECT_EQ(null->GetReferenceCount(), 0);
  objects_->CreateSceneRoot();
  EXPECT_EQ(null->GetReferenceCount(), 1);
  // The object manager goes while the template manager still lives, because the root releases its
  // reference on the way. TearDown keeps the same order.
  objects_.reset();
  EXPECT_EQ(null->GetReferenceCount(), 0);
}

TEST_F(TemplateManager, AGroupTemplateCreatesGroupObjectsThatItCounts) {
  PutTemplate("Cluster.tmpdata", TemplateText("Cluster"));
  Manager().ScanTemplates("Templates", false);
  const int32_t slot = Manager().FindTemplateByName("Cluster");
  CBaseTemplate* cluster = Manager().GetTemplate(slot);
  ASSERT_NE(cluster, nullptr);
  CBaseObject* group = objects_->CreateObjectFromTemplate(slot, nullptr);
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(group->GetClassName(), "CGroupObject");
  EXPECT_NE(group->GetType() & TYPE_NULL, 0u);
  EXPECT_EQ(group->GetTemplate(), cluster);
  EXPECT_EQ(group->belongsTo, objects_->GetRoot());
  // An object is named after its template, a dash and its own id, for example Cluster-1 for id 1.
  EXPECT_EQ(std::string(group->Name), "Cluster-" + std::to_string(group->GetId()));
  CBaseObject* inner = objects_->CreateObjectFromTemplateName("Null", group);
  ASSERT_NE(inner, nullptr);
  EXPECT_STREQ(inner->GetClassName(), "CGroupObject");
  EXPECT_EQ(cluster->GetReferenceCount(), 1);
  EXPECT_EQ(Manager().GetTemplate(0)->GetReferenceCount(), 2);  // the root and the inner group
  // An unselected group is drawn in its template's wireframe colour.
  cluster->Wireframe_color = Vector(0.1f, 0.2f, 0.3f, 1.0f);
  group->Select(SELMODE_SELECT);
  // The template's green is 0.2, so 1.0 can only be the selection colour, and the return to 0.2
  // below shows that deselecting sets it again.
  EXPECT_EQ(group->drawColour.y, 1.0f);
  group->Select(SELMODE_UNSELECT);
  EXPECT_EQ(group->drawColour.x, cluster->Wireframe_color.x);
  EXPECT_EQ(group->drawColour.y, cluster->Wireframe_color.y);
  EXPECT_EQ(group->drawColour.z, cluster->Wireframe_color.z);

  // Deleting the group also deletes the group inside it: Null falls from 2 references to 1, which
  // leaves the root's.
  objects_->GetRoot()->RemoveChild(group);
  delete group;
  EXPECT_EQ(cluster->GetReferenceCount(), 0);
  EXPECT_EQ(Manager().GetTemplate(0)->GetReferenceCount(), 1);
}

// An object kind that records the selection requests it gets.
class CRecordingObject : public CBaseObject {
 public:
  // Only records the mode and does not pass it to the base class, so the list holds exactly the
  // requests that reached the object.
  void Select(int32_t mode) override { modes.push_back(mode); }
  std::vector<int32_t> modes;
};

class CRecordingTemplate : public CBaseTemplate {
 public:
  using CBaseTemplate::CBaseTemplate;
  // The reference is added here because SetTemplate does not count; the fixture's Bind does the
  // same. Layer 5 is a mark that shows later whether the object manager has overwritten the layer.
  CBaseObject* CreateObject() override {
    AddReference();
    auto* object = new CRecordingObject();
    object->SetTemplate(this);
    object->Layer = 5;
    return object;
  }
};

TEST_F(TemplateManager, TheObjectManagerCreatesFromSlotsAndNamesAndInTheCurrentLayer) {
  // A local object behind a global pointer, so the pointer is cleared at the end of the test
  // before the object goes out of scope.
  CEditFeel edit(1, nullptr);
  gEditFeel = &edit;
  const int32_t slot =
      Manager().SetTemplateAt(std::make_unique<CRecordingTemplate>(0, "Marker", nullptr), -1);
  ASSERT_EQ(slot, 17);
  CBaseTemplate* marker = Manager().GetTemplate(slot);

  CBaseObject* bySlot = objects_->CreateObjectFromTemplate(slot, nullptr);
  ASSERT_NE(bySlot, nullptr);
  EXPECT_EQ(bySlot->GetTemplate(), marker);
  EXPECT_EQ(bySlot->belongsTo, objects_->GetRoot());
  CBaseObject* byName = objects_->CreateObjectFromTemplateName("Marker", bySlot);
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->belongsTo, bySlot);
  EXPECT_EQ(objects_->CreateObjectFromTemplateName("marker", nullptr), nullptr);
  EXPECT_EQ(objects_->CreateObjectFromTemplate(-1, nullptr), nullptr);
  // 9999 is the last index of the ten thousand slots but lies beyond the used ones. Like -1 it
  // yields null and no object.
  EXPECT_EQ(objects_->CreateObjectFromTemplate(9999, nullptr), nullptr);
  EXPECT_EQ(bySlot->Layer, 5);  // the plain members leave the layer to the object

  auto* selected = static_cast<CRecordingObject*>(objects_->CreateObjectInLayer(slot, nullptr, true));
  ASSERT_NE(selected, nullptr);
  EXPECT_EQ(selected->Layer, objects_->GetCurrentLayer());
  // One request with both bits is expected, not one for the object and another for its children.
  EXPECT_EQ(selected->modes, (std::vector<int32_t>{SELMODE_SELECT | SELMODE_DOWNTREE}));
  auto* unselected =
      static_cast<CRecordingObject*>(objects_->CreateObjectInLayerByName("Marker", nullptr, false));
  ASSERT_NE(unselected, nullptr);
  // The 5 set by CreateObject has been replaced, so the layer is assigned after creation, and this
  // happens whether or not the object is to be selected.
  EXPECT_EQ(unselected->Layer, 0);
  EXPECT_TRUE(unselected->modes.empty());
  // The setting overrules the argument: with 0 here, even a request to select leaves the new
  // object alone.
  edit.Select_created_object = 0;
  auto* notSelected = static_cast<CRecordingObject*>(objects_->CreateObjectInLayer(slot, nullptr, true));
  EXPECT_TRUE(notSelected->modes.empty());
  // Five creations succeeded: two by the plain members and three in the current layer. The
  // attempts with a wrong name or slot added nothing.
  EXPECT_EQ(marker->GetReferenceCount(), 5);
  objects_->DeleteAll();
  EXPECT_EQ(marker->GetReferenceCount(), 0);
  gEditFeel = nullptr;
}

}  // namespace
