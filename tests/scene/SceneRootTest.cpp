// The scene root CScene and the group object: identity, the fixed placement, selection, the sky
// geometry, fog and background, and the root's savegame state.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/reflection/ShaderPackageAccess.h"
#include "core/settings/GameDebugFeel.h"
#include "core/settings/SceneMainFeel.h"
#include "game/Game.h"
#include "properties/HardwareShaderParamPackage.h"
#include "scene/GroupObject.h"
#include "scene/ObjectManager.h"
#include "scene/Scene.h"
#include "tests/scene/SceneFixture.h"

namespace {

// Shader packages whose effects are plain names: the sky looks only at whether a package has one.
class CNamedEffects final : public CShaderPackageAccess {
 public:
  // Stores the address of the name's map entry as the effect pointer. It is non-null and the same
  // for equal names, but points to an int, so it may be compared or tested for null and must not
  // be dereferenced. A null or empty name clears the effect.
  void SetEffect(void* package, const char* name) override {
    auto* p = static_cast<CHardwareShaderParamPackage*>(package);
    p->effect = name && *name ? reinterpret_cast<CRenderEffect*>(&names_[name]) : nullptr;
  }
  const char* GetEffectName(const void* package) const override { return nullptr; }
  CPropertyList* GetParameterList(const void*) const override { return nullptr; }
  void LoadTextures(void*) override {}
  void CopyFrom(void* destination, const void* source) override {}

 private:
  // The node-based map keeps addresses of its values valid while further names are inserted, which
  // the pointers handed out by SetEffect rely on. The int values themselves carry no meaning.
  std::map<std::string, int> names_;
};

class SceneRoot : public test::SceneFixture {
 protected:
  // Both global scene pointers get the same settings object, so a field a test writes through
  // scene_ is what code reading either pointer sees.
  void SetUp() override {
    SceneFixture::SetUp();
    SetShaderPackageAccess(&effects_);
    scene_ = std::make_unique<CSceneMainFeel>(FEEL_SCOPE_SCENE, nullptr);
    gSceneFeel = gActiveSceneFeel = scene_.get();
    gGameDebugFeel = &debug_;
  }
  // The base teardown runs while scene_ still exists, because the globals were pointed at it. The
  // shader access goes last, after the settings that hold the packages, and must be cleared before
  // effects_ dies with the fixture. The draw filter is global and would otherwise carry over into
  // the next test.
  void TearDown() override {
    gGameDebugFeel = nullptr;
    SceneFixture::TearDown();
    scene_.reset();
    SetShaderPackageAccess(nullptr);
    gGame.drawFilter = 0;
  }
  CScene* Scene() const { return manager_->GetRoot(); }

  CNamedEffects effects_;
  std::unique_ptr<CSceneMainFeel> scene_;
  CGameDebugFeel debug_{FEEL_SCOPE_GLOBAL, nullptr};
};

TEST_F(SceneRoot, TheRootIsASceneWithIdZeroAtTheOriginThatTheSettersCannotMove) {
  CScene* scene = Scene();
  ASSERT_NE(scene, nullptr);
  EXPECT_STREQ(scene->GetClassName(), "CScene");
  EXPECT_EQ(scene->GetId(), 0);
  EXPECT_STREQ(scene->Name, "#SCENE#");
  EXPECT_EQ(manager_->FindObjectByName("#SCENE#"), scene);
  EXPECT_EQ(scene->GetType(), TYPE_SCENE | TYPE_NULL);
  EXPECT_STREQ(scene->LUA_class.c_str(), "CScene");
  scene->SetPosition(CVector3(5.0f, 6.0f, 7.0f));
  scene->SetRotation(CVector3(0.0f, 90.0f, 0.0f));
  scene->SetScale(2.0f, 2.0f, 2.0f);
  EXPECT_EQ(scene->Position.x, 0.0f);
  EXPECT_EQ(scene->Rotation.y, 0.0f);
  EXPECT_EQ(scene->Scale.x, 1.0f);
  // Row 3 of the matrix holds the translation, so this shows that the rejected position did not
  // reach the matrix either.
  EXPECT_EQ(scene->renderMatrix.m[3][0], 0.0f);
  CBoundingBox box;
  scene->GetMyBoundingBox(box);
  EXPECT_EQ(box.min.x, 0.0f);
  EXPECT_EQ(box.max.x, 0.0f);
  // The draw filter's bit 0x100 hides it.
  gGame.CurrentFrame = 100;
  // Both visibility calls use the same frame number, so the changed filter has to take effect
  // within the frame.
  EXPECT_TRUE(scene->IsVisible(nullptr, 1, 0));
  gGame.drawFilter = DISABLE_SKY;
  EXPECT_FALSE(scene->IsVisible(nullptr, 1, 0));
}

TEST_F(SceneRoot, SelectingTheRootWithItsSubtreeSelectsEveryObjectButTheRoot) {
  CScene* scene = Scene();
  CBaseObject* a = Make("A");
  CBaseObject* b = Make("B", a);
  scene->Select(SELMODE_SELECT | SELMODE_DOWNTREE);
  EXPECT_FALSE(scene->IsSelected());
  // The root's draw colour must stay as it was too, not only its selected flag.
  EXPECT_EQ(scene->drawColour.x, 1.0f);
  EXPECT_TRUE(a->IsSelected() && b->IsSelected());
  scene->Select(SELMODE_UNSELECT | SELMODE_DOWNTREE);
  EXPECT_FALSE(a->IsSelected() || b->IsSelected());
  // The root is never selected, so toggling it selects.
  scene->Select(SELMODE_TOGGLE | SELMODE_DOWNTREE);
  EXPECT_TRUE(a->IsSelected() && b->IsSelected());
  EXPECT_FALSE(scene->IsSelected());
  // Without SELMODE_DOWNTREE the call on the root leaves the existing selection of the other
  // objects alone.
  scene->Select(SELMODE_SELECT);
  EXPECT_TRUE(a->IsSelected());
}

TEST_F(SceneRoot, AGroupShowsItsRenderTextOnlyWhenTheDebugSettingAsks) {
  auto* group = static_cast<CGroupObject*>(manager_->AddObject(new CGroupObject(), nullptr));
  EXPECT_EQ(group->GetType(), TYPE_NULL);
  EXPECT_EQ(group->drawColour.x, 0.8f);
  EXPECT_EQ(group->drawColour.y, 0.2f);
  EXPECT_EQ(group->drawColour.z, 0.4f);
  EXPECT_EQ(group->drawColour.w, 1.0f);
  // Its property text is the object's, then the render text.
  group->Rename("Door");
  group->Render_text.Set("Door trigger");
  const std::string text = group->GetPropertyList()->WriteToString(group);
  // Searching backwards from position 0 can match only at the start, so this is a "starts with"
  // test. The check on the last line is the matching "ends with" test.
  EXPECT_EQ(text.rfind("    Name Door\n", 0), 0u) << text;
  const std::string last = "\n    Render_text Door trigger\n";
  EXPECT_EQ(text.rfind(last), text.size() - last.size()) << text;
  // The render text shows only if the setting is on and the text is not empty; the cases switch
  // off one condition at a time.
  struct Case {
    int setting;
    const char* text;
    bool shown;
  } cases[] = {{1, "", false}, {1, "Door trigger", true}, {0, "Door trigger", false}};
  for (const Case& c : cases) {
    debug_.Display_Null_render_names = c.setting;
    group->Render_text.Set(c.text);
    // A new frame number for each case keeps a result tied to the previous frame from answering
    // for this one.
    ++gGame.CurrentFrame;
    EXPECT_EQ(group->IsRenderable(), c.shown) << c.setting << " " << c.text;
    EXPECT_EQ(group->IsVisible(nullptr, 11, 0), c.shown) << c.setting << " " << c.text;
    EXPECT_TRUE(group->IsVisible(nullptr, 1, 0)) << "other passes take the object test";
  }
}

TEST_F(SceneRoot, TheSkyIsBuiltFromTheSettingsAtEachUpdate) {
  CScene* scene = Scene();
  // Changed settings reach the sky only through this call, which is why it follows each group of
  // changes below. The geometry pointer is fetched again afterwards, since an update may replace
  // or drop the data.
  scene->UpdateProperties();
  EXPECT_EQ(scene->GetSkyGeometry(), nullptr) << "Render_sky is off";

  scene_->Render_sky = 1;
  scene->UpdateProperties();
  const CSkyGeometry* sky = scene->GetSkyGeometry();
  ASSERT_NE(sky, nullptr);
  // The cylinder is 128 pairs of an upper and a lower vertex, the upper at the even index.
  EXPECT_EQ(sky->positions.size(), 256u) << "no ceiling shader";
  EXPECT_TRUE(sky->colours.empty());
  EXPECT_FALSE(sky->HasCeiling());

  scene_->Sky_ceiling_basic_shader.effect = nullptr;
  effects_.SetEffect(&scene_->Sky_ceiling_basic_shader, "sky_ceiling");
  scene_->Sky_cylinder_up_radius = 300.0f;
  scene_->Sky_cylinder_up_limit = 80.0f;
  scene_->Sky_ceiling_level = 90.0f;
  scene_->Sky_ceiling_inner_radius = 100.0f;
  scene_->Sky_ceiling_outer_radius = 400.0f;
  scene_->Sky_ceiling_blend = 2;
  scene->UpdateProperties();
  sky = scene->GetSkyGeometry();
  ASSERT_NE(sky, nullptr);
  // The 256 cylinder vertices are followed by one centre vertex at 256 and 128 pairs of inner and
  // outer ring vertices from 257 to 512.
  ASSERT_EQ(sky->positions.size(), 513u);
  ASSERT_EQ(sky->texCoords.size(), 513u);
  ASSERT_EQ(sky->colours.size(), 513u);
  // Each of the 128 ceiling segments takes 9 indices: one triangle from the centre to the inner
  // ring and two for the quad between the rings.
  ASSERT_EQ(sky->ceilingIndices.size(), 1152u);
  EXPECT_EQ(sky->ceilingBlend, 2);
  // Upper ring vertex 0 at angle 0; the centre; inner and outer ring at angle 0 with their colours.
  EXPECT_FLOAT_EQ(sky->positions[0].x, 300.0f);
  EXPECT_FLOAT_EQ(sky->positions[0].y, 80.0f);
  EXPECT_FLOAT_EQ(sky->texCoords[0].y, 1.0f);
  EXPECT_FLOAT_EQ(sky->texCoords[1].y, 0.0f);
  EXPECT_FLOAT_EQ(sky->texCoords[254].x, 1.0f);  // the last pair closes the cylinder at t = 1
  EXPECT_FLOAT_EQ(sky->positions[256].y, 90.0f);
  // Ceiling texture coordinates map the offset from the centre, divided by the outer radius, from
  // -1..1 to 0..1: x = 0 gives 0.5, 100 of 400 gives 0.625 and 400 gives 1.
  EXPECT_FLOAT_EQ(sky->texCoords[256].x, 0.5f);
  EXPECT_FLOAT_EQ(sky->positions[257].x, 100.0f);
  EXPECT_FLOAT_EQ(sky->texCoords[257].x, 0.625f);  // (1/4 + 1) / 2
  EXPECT_FLOAT_EQ(sky->positions[258].x, 400.0f);
  EXPECT_FLOAT_EQ(sky->texCoords[258].x, 1.0f);
  // Only the alpha byte falls from the inner ring to the outer, so the ceiling fades out at its
  // rim while its colour stays white.
  EXPECT_EQ(sky->colours[257][3], 255);
  EXPECT_EQ(sky->colours[258][3], 0);
  EXPECT_EQ(sky->colours[258][0], 255);
  const uint16_t first[9] = {256, 257, 259, 257, 258, 260, 257, 260, 259};
  // The last segment wraps from the pair 511/512 back to 257/258. The ceiling needs no duplicate
  // closing pair, unlike the cylinder, whose texture coordinate must reach 1 where it meets its
  // start.
  const uint16_t last[9] = {256, 511, 257, 511, 512, 258, 511, 258, 257};
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(sky->ceilingIndices[i], first[i]) << i;
    EXPECT_EQ(sky->ceilingIndices[1143 + i], last[i]) << i;
  }
  // Switched off again: no sky data at all.
  scene_->Render_sky = 0;
  scene->UpdateProperties();
  EXPECT_EQ(scene->GetSkyGeometry(), nullptr);
  EXPECT_EQ(CScene::kSkyDepthFunction, 519) << "the number the sky items take (GL_ALWAYS)";
}

// Colour, start and end are mixed as factor * alternative + (1 - factor) * settings. With factor
// 0.25 the start is 0.25 * 10 + 0.75 * 100 = 77.5 and the red is 0.25 * 1 + 0.75 * 0.2 = 0.4.
TEST_F(SceneRoot, TheAlternativeFogWeighsTheScenesFogAgainstTheSettings) {
  scene_->Fog_mode = 2;
  scene_->Fog_color = Vector(0.2f, 0.4f, 0.6f, 0.5f);
  scene_->Linear_fog_start = 100.0f;
  scene_->Linear_fog_end = 500.0f;
  scene_->Exponential_fog_density = 0.01f;
  struct Case {
    float factor;
    float colour[3], start, end;
  } cases[] = {
      {0.0f, {0.2f, 0.4f, 0.6f}, 100.0f, 500.0f},
      {1.0f, {1.0f, 0.0f, 0.0f}, 10.0f, 50.0f},
      {0.25f, {0.4f, 0.3f, 0.45f}, 77.5f, 387.5f},
  };
  for (const Case& c : cases) {
    Scene()->SetAlternativeFogParams(c.factor, Vector(1.0f, 0.0f, 0.0f, 1.0f), 10.0f, 50.0f);
    const CSceneFog fog = Scene()->ComputeFog();
    EXPECT_EQ(fog.mode, 2) << c.factor;
    EXPECT_FLOAT_EQ(fog.density, 0.01f) << c.factor;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(fog.colour[i], c.colour[i], 1e-6f) << c.factor;
    // The fourth colour component stays the settings' 0.5 although the alternative colour passes
    // 1; mode and density ignore the factor as well.
    EXPECT_FLOAT_EQ(fog.colour[3], 0.5f) << c.factor;
    EXPECT_FLOAT_EQ(fog.start, c.start) << c.factor;
    EXPECT_FLOAT_EQ(fog.end, c.end) << c.factor;
  }
}

TEST_F(SceneRoot, TheBackgroundBlendsTowardsTheAlternativeColourAsTheSceneFades) {
  CScene* scene = Scene();
  scene_->Background_color = Vector(0.0f, 0.5f, 1.0f, 1.0f);
  scene_->Alternative_background_color = Vector(1.0f, 1.0f, 0.0f, 0.0f);
  scene->UpdateProperties();
  Vector colour = scene->GetBackgroundColor();
  EXPECT_FLOAT_EQ(colour.y, 0.5f);  // no fade: blend value 1
  EXPECT_FLOAT_EQ(colour.z, 1.0f);
  // Channel 0 faded fully out: blend value 0.
  scene->blend.channels[0].active = 1;
  // The blend value is 1 minus this target. The fade is read when the colour is asked for, with no
  // UpdateProperties in between.
  scene->blend.channels[0].targetValue = 1.0f;
  colour = scene->GetBackgroundColor();
  EXPECT_FLOAT_EQ(colour.x, 1.0f);
  EXPECT_FLOAT_EQ(colour.z, 0.0f);
  EXPECT_FLOAT_EQ(colour.w, 0.0f);
  // Half faded.
  scene->blend.channels[0].targetValue = 0.5f;
  colour = scene->GetBackgroundColor();
  EXPECT_FLOAT_EQ(colour.x, 0.5f);
  // At blend value 0.5 the green is 0.5 * 0.5 + 0.5 * 1 = 0.75.
  EXPECT_FLOAT_EQ(colour.y, 0.75f);
}

TEST_F(SceneRoot, TheStateItemIs191BytesWrittenFieldByField) {
  CScene* scene = Scene();
  scene->SetBackgroundColor(0.25f, 0.5f, 0.75f, 1.0f);
  scene->SetSkySwitch(false);
  scene->SetAlternativeFogParams(0.5f, Vector(0.1f, 0.2f, 0.3f, 1.0f), 20.0f, 900.0f);
  uint8_t state[CScene::kStateSize];
  scene->WriteState(state);
  // Puts a little-endian float together byte by byte, because offsets such as 1 and 167 are not
  // aligned for a float. The top byte is widened to unsigned first, since shifting a value of 128
  // or more by 24 would run into the sign bit of an int.
  const auto floatAt = [&state](size_t at) {
    float value;
    const uint32_t bits =
        state[at] | state[at + 1] << 8 | state[at + 2] << 16 | static_cast<uint32_t>(state[at + 3]) << 24;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  };
  EXPECT_EQ(floatAt(1), 0.25f);  // the background colour after the reserved byte
  EXPECT_EQ(floatAt(13), 1.0f);
  EXPECT_EQ(state[17], 0);         // the sky switch
  EXPECT_EQ(floatAt(18), 1.0f);    // the default light: white,
  EXPECT_EQ(floatAt(34), 1.0f);    // constant attenuation 1,
  EXPECT_EQ(floatAt(46), 180.0f);  // cut-off 180
  // The fog block fills the last 24 bytes: factor at 167, three colour floats from 171, start at
  // 183 and end at 187. The fourth colour component is not stored.
  EXPECT_EQ(floatAt(167), 0.5f);   // the alternative fog: factor, colour, start, end
  EXPECT_EQ(floatAt(175), 0.2f);
  EXPECT_EQ(floatAt(187), 900.0f);

  // Another root reads it back; a damaged item changes nothing.
  CScene other;
  EXPECT_FALSE(other.ReadState(state, CScene::kStateSize - 1));
  EXPECT_EQ(Count(Lines(), "Scene state blk1: 190 bytes instead of 191, ignored"), 1);
  // The item holds 0 for the switch, so the default 1 shows that the short item was refused before
  // this field was taken over.
  EXPECT_EQ(other.GetSkySwitch(), 1);
  ASSERT_TRUE(other.ReadState(state, CScene::kStateSize));
  EXPECT_EQ(other.GetSkySwitch(), 0);
  // With the settings' end at 0 only the alternative fog just read contributes, giving 450.
  scene_->Linear_fog_end = 0.0f;
  EXPECT_FLOAT_EQ(other.ComputeFog().end, 0.5f * 900.0f);
  uint8_t again[CScene::kStateSize];
  other.WriteState(again);
  // Neither buffer is cleared beforehand, so the comparison also depends on WriteState filling all
  // 191 bytes, the reserved one included.
  EXPECT_EQ(std::memcmp(state, again, sizeof state), 0);
}

}  // namespace
