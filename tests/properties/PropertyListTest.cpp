/*
 * Checks how a property list writes an object as text, finds properties by name, copies values
 * between objects and is linked to the lists of its parent classes. The sample object combines
 * inherited properties, a nested object and a shader package, so one lookup or copy crosses all
 * three. Lookups take the object pointer by reference and move it to the part that owns the
 * property found. Tests of the sample run with a fake package access installed; the registry test
 * works on process-wide lists that are built only once.
 */
#include "core/reflection/PropertyList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/reflection/Item.h"
#include "core/reflection/ShaderPackageAccess.h"
#include "properties/PropertyKinds.h"
#include "properties/PropertyRegistry.h"
#include "tests/properties/SampleItems.h"

namespace {

using test::CSample;

class PropertyList : public ::testing::Test {
 protected:
  void SetUp() override { SetShaderPackageAccess(&access_); }
  // The global access pointer refers to a member of this fixture, so it must be cleared before the
  // fixture is destroyed.
  void TearDown() override { SetShaderPackageAccess(nullptr); }
  test::FakePackageAccess access_;
};

// A line is four blanks, the name, a blank and the value; a marker or an empty package still
// writes its name and the blank. The nested object adds its depth but no second Name line. Mask is
// above 2147483647, so it also shows that unsigned values are not written as negative.
constexpr const char* kSampleText =
    "    Name sample\n"
    "    Version 1\n"
    "    Position 1 2.5 -3 0\n"
    "    Count -7\n"
    "    Speed 0.500000\n"
    "    Label crate\n"
    "    Sep1 \n"
    "    Enabled 1\n"
    "    Mode 2\n"
    "    Mask 4000000000\n"
    "    Script print(1)\n"
    "    Grid -2561  1 0 2 5 7\n"
    "    depth 3\n"
    "    Shader \n";

TEST_F(PropertyList, WritesParentsFirstAndEveryKindInItsTextForm) {
  CSample sample;
  EXPECT_EQ(CSample::List().WriteToString(&sample), kSampleText);
}

TEST_F(PropertyList, PackageLineIsFollowedByItsEffectParameters) {
  CSample sample;
  sample.Shader.effect = "glow";
  sample.Shader.strength = 2;
  // The last argument is one run of names without separators. A property is left out when its name
  // occurs anywhere in it, so a property called "Pos" would be dropped as well.
  const std::string text =
      CSample::List().WriteToString(&sample, nullptr, "NameVersionPositionCountSpeedLabel");
  EXPECT_EQ(text.substr(text.find("    Shader")), "    Shader glow\n    Shader:strength 2.000000\n");
  EXPECT_EQ(text.find("Label"), std::string::npos);  // excluded by the substring test
}

TEST_F(PropertyList, FindsThroughParentsNestedObjectsAndPackagePaths) {
  CSample sample;
  struct Case {
    const char* name;
    const void* expectedObject;
    int kind;
  };
  sample.Shader.effect = "glow";
  const Case cases[] = {
      {"Version", &sample, CPropertyDesc::KIND_INT},
      {"Look", &sample, CPropertyDesc::KIND_GROUP},
      {"depth", &sample.Inner, CPropertyDesc::KIND_INT},
      {"Shader:strength", &sample.Shader, CPropertyDesc::KIND_FLOAT},
      {"Shader", &sample, CPropertyDesc::KIND_OBJECT},
  };
  for (const Case& c : cases) {
    // Reset for each case, because a successful lookup redirects the pointer: "depth" leaves it at
    // sample.Inner, the base from which that property's offset counts.
    void* object = &sample;
    const CPropertyDesc* d = CSample::List().FindInHierarchy(c.name, object);
    ASSERT_NE(d, nullptr) << c.name;
    EXPECT_EQ(d->GetKindCode(), c.kind) << c.name;
    EXPECT_EQ(object, c.expectedObject) << c.name;
  }
  // Without an effect the package has no parameters, so the same path now fails, and a failed
  // lookup must leave the object pointer as it was.
  sample.Shader.effect.clear();
  void* object = &sample;
  EXPECT_EQ(CSample::List().FindInHierarchy("Shader:strength", object), nullptr);
  EXPECT_EQ(object, &sample);
  // The base class's "Name" wins over the nested object's.
  object = &sample;
  EXPECT_EQ(CSample::List().FindInHierarchy("Name", object)->GetOffset(), offsetof(test::CSampleBase, Name));
}

TEST(PropertyListIndex, ManyNamesAreFoundAndARepeatedNameFindsItsFirst) {
  CPropertyList list;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("Property_name_number_" + std::to_string(i));
  // Entry 150 now has the name of entry 20. Offsets are four times the index, so finding this name
  // must give 80 and not 600.
  names[150] = names[20];  // a repeated name
  for (size_t i = 0; i < names.size(); ++i) {
    list.Add(std::make_unique<CIntPropertyDesc>(names[i].c_str()))->PlaceAt(static_cast<int>(4 * i));
  }
  int object = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    void* at = &object;
    const CPropertyDesc* d = list.Find(names[i].c_str(), at);
    ASSERT_NE(d, nullptr) << names[i];
    EXPECT_EQ(d->GetOffset(), i == 150 ? 4 * 20 : static_cast<int>(4 * i)) << names[i];
  }
  void* at = &object;
  // Near misses: a bare prefix, a different case, a trailing blank and a name far longer than the
  // stored ones. Only an exact match may succeed.
  for (const std::string& missing :
       {std::string("Property_name_number_"), std::string("property_name_number_1"),
        std::string("Property_name_number_10 "), std::string(300, 'P'), std::string()}) {
    EXPECT_EQ(list.Find(missing.c_str(), at), nullptr) << "'" << missing << "'";
    EXPECT_EQ(list.FindInHierarchy(missing.c_str(), at), nullptr) << "'" << missing << "'";
  }
  EXPECT_EQ(at, &object);
  list.Clear();
  // Clearing has to empty the name index together with the entries, or the lookup would return a
  // destroyed descriptor.
  EXPECT_EQ(list.Find(names[3].c_str(), at), nullptr);
}

TEST_F(PropertyList, UpdatePassReachesPackages) {
  CSample sample;
  sample.UpdateProperties();
  // Exactly 1, so one update pass loads a package's textures once and not again on the way through
  // the hierarchy.
  EXPECT_EQ(sample.Shader.texturesLoaded, 1);
}

TEST_F(PropertyList, CopyVariablesCopiesAllButTheName) {
  CSample source, destination;
  std::snprintf(source.Name, sizeof source.Name, "src");
  source.Count = 99;
  source.Inner.depth = 11;
  std::snprintf(source.Inner.Name, sizeof source.Inner.Name, "other");
  source.Shader.effect = "glow";
  source.Shader.strength = 4;
  const std::string longScript(5000, 's');  // longer than any fixed copy buffer
  source.Script.Set(longScript.c_str());
  source.Grid.MakeCell(0, 1)->values = {1, 2, 3};

  CItem::CopyVariables(&destination, &source);
  // Both names were changed in the source, so the old ones here prove that the copy skips the name
  // of the nested object as well as the outer one.
  EXPECT_STREQ(destination.Name, "sample");
  EXPECT_STREQ(destination.Inner.Name, "inner");
  EXPECT_EQ(destination.Count, 99);
  EXPECT_EQ(destination.Inner.depth, 11);
  EXPECT_EQ(destination.Shader.effect, "glow");
  EXPECT_EQ(destination.Shader.strength, 4.0f);
  EXPECT_EQ(std::string(destination.Script.c_str()), longScript);
  EXPECT_EQ(destination.Grid.GetCell(0, 1)->values, (std::vector<int32_t>{1, 2, 3}));
}

TEST(MakeUniqueName, NumbersTheSeries) {
  // Digits at the end are read as a number and raised by one; a name without them gets "-0".
  // Leading zeros are lost on the way: "Box007" is read as 7 and becomes "Box8".
  const char* cases[][2] = {{"Crate", "Crate-0"}, {"Crate-0", "Crate-1"}, {"Box12", "Box13"},
                            {"Box99", "Box100"},  {"Box007", "Box8"},     {"42", "43"},
                            {"", "-0"},           {"abc9", "abc10"}};
  for (const auto& c : cases) {
    char name[64];
    MakeUniqueName(c[0], name, sizeof name);
    EXPECT_STREQ(name, c[1]) << c[0];
  }
  // Room for three characters and the terminator, so "Crate-0" is cut to "Cra" and stays a valid
  // string.
  char small[4];
  MakeUniqueName("Crate", small, sizeof small);
  EXPECT_STREQ(small, "Cra");
}

void BuildTemplateBase(CPropertyList& list) {
  CPropertyListBuilder b(list);
  b.Place(std::make_unique<CIntPropertyDesc>("Format_version"), 0);
}

int gBuilds = 0;
void CountingBuilder(CPropertyList&) {
  ++gBuilds;
}

TEST(PropertyRegistry, ListsAreLinkedToTheirParentsAndBuiltOnce) {
  // Builders must be registered before InitPropertyLists, which runs them. The second call must
  // not run them again, so gBuilds stays at 1.
  RegisterPropertyListBuilder(PL_CBaseTemplate, BuildTemplateBase);
  RegisterPropertyListBuilder(PL_GameCamera, CountingBuilder);
  InitPropertyLists();
  InitPropertyLists();
  EXPECT_EQ(gBuilds, 1);
  EXPECT_TRUE(IsPropertyListBuilt(PL_CBaseTemplate));

  // CPointLightTemplate -> CLightTemplate -> CGroupTemplate -> CBaseTemplate
  void* object = nullptr;
  // The property sits three parents up, so this finds it only if every link in the chain was set.
  // The object may be null here because only the descriptor is wanted.
  const CPropertyDesc* d =
      GetClassPropertyList(PL_CPointLightTemplate).FindInHierarchy("Format_version", object);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(GetPropertyListClassName(PL_CLightTemplate), "CLightTemplate");
  EXPECT_EQ(GetPropertyListParent(PL_CLightTemplate), PL_CGroupTemplate);
  EXPECT_EQ(GetClassPropertyList(PL_CItem).GetParent(), nullptr);
  // Addresses are compared, since the registry and the class must share one list and not hold
  // equal copies.
  EXPECT_EQ(&GetClassPropertyList(PL_CItem), CItem().GetPropertyList());
  EXPECT_EQ(GetClassPropertyList(PL_CCamera).GetParent(), &GetClassPropertyList(PL_CItem));
  EXPECT_STREQ(GetPropertyListClassName(PL_CutsceneActionBaseC), "CutsceneActionBaseC");
}

}  // namespace
