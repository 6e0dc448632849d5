// Light objects: the range rule, the property text, templates, the saved chunks (with refusals and
// enumerations out of range), colour animation and fades, directional lights and the GL upload.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "core/time/GlobalTimer.h"
#include "render/batcher/MeshDataPool.h"
#include "render/camera/Camera.h"
#include "scene/templates/TemplateKinds.h"
#include "tests/render/lights/LightFixture.h"
#include "tests/support/TempDir.h"

namespace test {
namespace {

// Shifting by 8 * i puts the low byte first whatever the host's byte order, so 344 (0x158) becomes
// 58 01 00 00. The cast to char keeps only the low eight bits of each shifted value.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}
// The size field counts the payload alone, not the eight bytes of tag and size in front of it. The
// tag has to be exactly four characters, because Children() finds the size at a fixed distance of
// four bytes.
std::string Chunk(const std::string& tag, const std::string& payload) {
  return tag + Le32(static_cast<uint32_t>(payload.size())) + payload;
}
// Copies the bytes instead of casting the pointer, since a payload offset need not be aligned for
// a float. Nothing is checked here: the caller must know that offset + 4 lies within bytes.
float FloatAt(const std::string& bytes, size_t offset) {
  float f;
  std::memcpy(&f, bytes.data() + offset, 4);
  return f;
}
int32_t IntAt(const std::string& bytes, size_t offset) {
  int32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}
// Overwrites four bytes in place and never grows the string, so the chunk keeps its length and
// only its content is changed.
void PutInt(std::string& bytes, size_t offset, int32_t v) {
  std::memcpy(bytes.data() + offset, &v, 4);
}

// The size is not kept. Chunk() takes it from the payload when the entry is written, so a payload
// that a test has shortened or lengthened still gets a header that matches it, and the following
// chunks are still found.
struct ChunkEntry {
  std::string tag;
  std::string payload;
};

class LightObjects : public LightFixture {
 protected:
  // Returns the string by value, so a c_str() taken from the result is good only until the end of
  // the full expression, here the call of Open.
  std::string PathOf(const char* name) const { return (dir_.Path() / name).string(); }
  // The light's chunks inside a group "OBJ_"; the group's children.
  std::vector<ChunkEntry> Save(CLightObject& light, const char* name = "light.sav") {
    // The file is read back only after Close. SaveLightChunks writes here and reads in Load(): the
    // mode given to Open decides the direction, so the order of chunks is the same for both.
    EXPECT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, PathOf(name).c_str()));
    gChunkSaver.BeginChunk("OBJ_");
    light.SaveLightChunks(gChunkSaver);
    gChunkSaver.EndChunk("OBJ_");
    EXPECT_TRUE(gChunkSaver.Close());
    return Children(ReadFile(dir_.Path() / name));
  }
  void Load(CLightObject& light, const char* name = "light.sav") {
    EXPECT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, PathOf(name).c_str()));
    gChunkSaver.BeginChunk("OBJ_");
    light.SaveLightChunks(gChunkSaver);
    gChunkSaver.EndChunk("OBJ_");
    gChunkSaver.Close();
    // gChunkSaver is global, so what this pass left in it is cleared before the next Save or Load
    // of the test.
    gChunkSaver.ClearPassState();
  }
  void WriteGroup(const std::vector<ChunkEntry>& children, const char* name = "light.sav") {
    std::string payload;
    for (const ChunkEntry& c : children) payload += Chunk(c.tag, c.payload);
    WriteFile(dir_.Path() / name, Chunk("OBJ_", payload));
  }
  static std::vector<ChunkEntry> Children(const std::string& bytes) {
    std::vector<ChunkEntry> entries;
    // Starts at 8 to step over the header of the group itself. A point light's file has chunks at
    // 8 and at 8 + 8 + 344 = 360, and ends at 360 + 8 + 116 = 484. The condition asks for a whole
    // header before its size is read, and substr cuts a payload short if its size runs past the
    // end. Only a single group at the start of the file is expected.
    for (size_t at = 8; at + 8 <= bytes.size();) {
      uint32_t size = 0;
      std::memcpy(&size, bytes.data() + at + 4, 4);
      entries.push_back({bytes.substr(at, 4), bytes.substr(at + 8, size)});
      at += 8 + size;
    }
    return entries;
  }
  std::string LogText() {
    // The flush comes before the lines are counted. Each line gets its newline back, so a failed
    // search can print the whole log in readable form.
    console_->Flush();
    std::string text;
    for (int i = 0; i < console_->GetLineCount(); ++i) text += std::string(console_->GetLine(i)) + "\n";
    return text;
  }

  CTempDir dir_;
};

TEST_F(LightObjects, TheRangeRuleMendsAnInvertedPair) {
  auto* lamp = MakeLight<CPointLightObject>(800, 0, 800);
  EXPECT_FLOAT_EQ(lamp->Start_falloff, 5.0f);
  EXPECT_FLOAT_EQ(lamp->End_falloff, 20.0f);
  struct Case {
    float x, y, start, endFalloff;
  };
  // SetScale takes the start of the falloff as x and its end as y. For 100/80 the end is raised to
  // the start plus 5, for 40/30 the start is lowered to 95 percent of the end (30 * 0.95 = 28.5),
  // and 10/60 is in order and stays as it is.
  const Case cases[] = {{100, 80, 100, 105}, {40, 30, 28.5f, 30}, {10, 60, 10, 60}};
  for (const Case& c : cases) {
    // 50 is none of the expected starts, so a SetScale that left Start_falloff untouched would
    // fail in each case. It also gives all cases the same starting point.
    lamp->Start_falloff = 50.0f;
    lamp->SetScale(CVector3(c.x, c.y, 1));
    EXPECT_FLOAT_EQ(lamp->Start_falloff, c.start) << c.x << " " << c.y;
    EXPECT_FLOAT_EQ(lamp->End_falloff, c.endFalloff);
    EXPECT_FLOAT_EQ(lamp->GetLightSource().farRange, c.endFalloff);
    // The corrected end has to reach three places: the property, the record's farRange and the
    // object's own scale. If one kept the raw 80 of the first case, the light and its drawn size
    // would disagree.
    EXPECT_FLOAT_EQ(lamp->GetScale().y, c.endFalloff);
  }
  auto* spot = MakeLight<CSpotLightObject>(800, 0, 800);
  EXPECT_FLOAT_EQ(spot->End_falloff, 74.234f);
  spot->SetScale(CVector3(10, 30, 120));
  // The object keeps the full 120 as its scale, while the cutoff in the record is held to 90, the
  // largest cone angle that OpenGL accepts apart from the special value 180.
  EXPECT_FLOAT_EQ(spot->GetScale().z, 120.0f);
  EXPECT_FLOAT_EQ(spot->GetLightSource().spotCutoff, 90.0f);
}

TEST_F(LightObjects, APointLightsPropertyTextHoldsItsThirtyTwoLinesAfterTheBaseOnes) {
  auto* lamp = MakeLight<CPointLightObject>(800, 0, 800);
  lamp->Light_animation_mode = LIGHT_ANIMATION_SINE;
  const std::string text = lamp->GetPropertyList()->WriteToString(lamp);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  // 18 lines belong to the base object and 32 to the light. Adding or removing a property in
  // either class changes this sum.
  EXPECT_EQ(lines, 18 + 32) << text;
  // The newline and the four spaces tie the match to the start of a line, so a longer property
  // name that ends in the same words cannot satisfy it. The mode is written as a number, 1 for
  // LIGHT_ANIMATION_SINE.
  EXPECT_NE(text.find("\n    Light_animation_mode 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n    Start_falloff 5"), std::string::npos) << text;
  EXPECT_EQ(text.find("s_lightobject"), std::string::npos);
  EXPECT_EQ(text.find("Light_properties"), std::string::npos);
  auto* spot = MakeLight<CSpotLightObject>(800, 0, 800);
  const std::string spotText = spot->GetPropertyList()->WriteToString(spot);
  EXPECT_NE(spotText.find("\n    Spread_angle 15"), std::string::npos) << spotText;
  EXPECT_EQ(spotText.find("Spotlight_properties"), std::string::npos);
}

TEST_F(LightObjects, TheLightTemplatesCreateTheirKindsOnTheLightsList) {
  CPointLightTemplate point(0, "Lamp", nullptr);
  CSpotLightTemplate spot(0, "Spot", nullptr);
  CDirectionalLightTemplate sun(0, "Sun", nullptr);
  // The casts give all elements of the braced list one type, without which the range-based loop
  // could not deduce it.
  for (CBaseTemplate* t : {static_cast<CBaseTemplate*>(&point), static_cast<CBaseTemplate*>(&spot),
                           static_cast<CBaseTemplate*>(&sun)}) {
    CBaseObject* object = manager_->CreateObjectFromTemplateObject(t, nullptr);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->GetType() & TYPE_LIGHT);
    EXPECT_TRUE(manager_->GetLightsList().Contains(static_cast<CLightObject*>(object)));
  }
  // First and last follow the order of creation, so new lights join the list at its end. The names
  // are compared as std::string, by content and not by pointer.
  EXPECT_EQ(manager_->GetLightsList().GetFirst()->GetClassName(), std::string("CPointLightObject"));
  EXPECT_EQ(manager_->GetLightsList().GetLast()->GetClassName(), std::string("CDirectionalLightObject"));
  manager_.reset();  // the objects go before their templates
}

TEST_F(LightObjects, ASavedPointLightWritesLo1ThenLi1AndLoadsToTheSameBytes) {
  auto* lamp = MakeLight<CPointLightObject>(800, 0, 800);
  const std::vector<ChunkEntry> chunks = Save(*lamp);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].tag, "lo_1");
  EXPECT_EQ(chunks[0].payload.size(), 344u);
  EXPECT_FLOAT_EQ(FloatAt(chunks[0].payload, 60), 5.0f);
  EXPECT_FLOAT_EQ(FloatAt(chunks[0].payload, 64), 20.0f);
  EXPECT_EQ(chunks[1].tag, "li_1");
  const std::string& li = chunks[1].payload;
  // The reads below go as far as byte 106 without a check of their own, so a record of another
  // size must end the test here.
  ASSERT_EQ(li.size(), 116u);
  EXPECT_FLOAT_EQ(FloatAt(li, 4), 0.75f);
  EXPECT_FLOAT_EQ(FloatAt(li, 8), 0.0f);
  EXPECT_FLOAT_EQ(FloatAt(li, 12), 0.003125f);
  EXPECT_NEAR(FloatAt(li, 16), 67.53f, 0.01f);
  EXPECT_FLOAT_EQ(FloatAt(li, 20), 180.0f);
  EXPECT_FLOAT_EQ(FloatAt(li, 60), 5.0f);
  EXPECT_FLOAT_EQ(FloatAt(li, 64), 20.0f);
  EXPECT_FLOAT_EQ(FloatAt(li, 68), 800.0f);  // position x
  EXPECT_EQ(li[106], 1);                     // enabled

  // The copy starts at another place than the saved lamp. As the record holds the position, equal
  // bytes after the second save show that the load replaced it and did not merely leave equal
  // defaults standing.
  auto* copy = MakeLight<CPointLightObject>(100, 0, 100);
  Load(*copy);
  const std::vector<ChunkEntry> again = Save(*copy, "again.sav");
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(again[0].payload, chunks[0].payload);
  EXPECT_EQ(again[1].payload, chunks[1].payload);
}

TEST_F(LightObjects, ASpotLightAddsItsAngleAndExponent) {
  auto* spot = MakeLight<CSpotLightObject>(800, 0, 800);
  const std::vector<ChunkEntry> chunks = Save(*spot);
  // The first two chunks are the lo_1 and li_1 that a point light writes too. The two of the spot
  // light come after them, hence the indices 2 and 3.
  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[2].tag, "angl");
  EXPECT_EQ(chunks[2].payload.size(), 4u);
  EXPECT_FLOAT_EQ(FloatAt(chunks[2].payload, 0), 15.0f);
  EXPECT_EQ(chunks[3].tag, "spot");
  EXPECT_FLOAT_EQ(FloatAt(chunks[3].payload, 0), 10.0f);
  auto* copy = MakeLight<CSpotLightObject>(800, 0, 800);
  // Both values are moved away from the defaults of 15 and 10 first. Otherwise a load that skipped
  // the two chunks would pass unnoticed.
  copy->Spread_angle = 40.0f;
  copy->Spot_exponent = 1.0f;
  Load(*copy);
  EXPECT_FLOAT_EQ(copy->Spread_angle, 15.0f);
  EXPECT_FLOAT_EQ(copy->Spot_exponent, 10.0f);
}

TEST_F(LightObjects, ChunksOfAWrongSizeAreRefusedAndTheLightKeepsItsValues) {
  auto* lamp = MakeLight<CPointLightObject>(800, 0, 800);
  std::vector<ChunkEntry> chunks = Save(*lamp);
  // Every chunk one byte short, then one byte long.
  for (int delta : {-1, 1}) {
    std::vector<ChunkEntry> damaged = chunks;
    // For -1 the cast gives the largest size_t, and the unsigned sum wraps round to the wanted
    // value: 344 becomes 343. The fill byte matters only when the payload grows.
    for (ChunkEntry& c : damaged) c.payload.resize(c.payload.size() + static_cast<size_t>(delta), '\x7f');
    // Puts a huge float, about 3.4e38, where the lo_1 chunk holds Start_falloff. If any of a
    // refused chunk were taken over, the light's next save would show it.
    PutInt(damaged[0].payload, 60, 0x7f7f7f7f);
    WriteGroup(damaged);
    // A spot light receives the chunks of a point light, whose End_falloff of 20 differs from its
    // own 74.234, so an accepted chunk could not go unseen. Its angl and spot chunks are absent
    // from the file, and those values must stay as well.
    auto* other = MakeLight<CSpotLightObject>(100, 0, 100);
    const std::vector<ChunkEntry> before = Save(*other, "before.sav");
    WriteGroup(damaged);
    Load(*other);
    const std::vector<ChunkEntry> after = Save(*other, "after.sav");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_EQ(after[i].payload, before[i].payload) << i << " " << delta;
  }
  const std::string log = LogText();
  // The first pass gives 344 - 1 = 343 for lo_1, the second 116 + 1 = 117 for li_1. One message of
  // each pass is looked for.
  EXPECT_NE(log.find("\"lo_1\" of 343 bytes refused (344 expected)"), std::string::npos) << log;
  EXPECT_NE(log.find("\"li_1\" of 117 bytes refused (116 expected)"), std::string::npos) << log;
}

TEST_F(LightObjects, EnumerationsOutOfRangeReadAsTheirDefaults) {
  auto* lamp = MakeLight<CPointLightObject>(800, 0, 800);
  std::vector<ChunkEntry> chunks = Save(*lamp);
  PutInt(chunks[0].payload, 56, 7);                      // Light_model_mode
  PutInt(chunks[0].payload, 68, 42);                     // Light_animation_mode
  PutInt(chunks[0].payload, 196, -3);                    // Flare_animation_mode
  PutInt(chunks[1].payload, 100, 900);                   // the record's model mode
  // The name fills bytes 136 to 195, right up to the Flare_animation_mode at 196. With no zero
  // byte in the field, a reader that trusted it would run on into the following values.
  std::memset(chunks[0].payload.data() + 136, 'x', 60);  // an unterminated flare texture name
  WriteGroup(chunks);
  auto* copy = MakeLight<CPointLightObject>(100, 0, 100);
  // Starts from a valid mode other than the default, so the 0 expected below must come from the
  // load and not from the new object.
  copy->Light_model_mode = 1;
  Load(*copy);
  EXPECT_EQ(copy->Light_model_mode, 0);
  EXPECT_EQ(copy->Light_animation_mode, 0);
  EXPECT_EQ(copy->Flare_animation_mode, 0);
  EXPECT_EQ(copy->GetLightSource().modelMode, 0);
  // 60 bytes of 'x' come back as 59 characters: the last byte of the field is given up for the
  // terminator.
  EXPECT_EQ(std::strlen(copy->Flare_texture_file), 59u);
  // The next save writes the mended 0 as well, so the 42 does not survive in a file that is loaded
  // and saved again.
  EXPECT_EQ(IntAt(Save(*copy, "again.sav")[0].payload, 68), 0);
}

// Serves both as a point in time and as a duration, as in start + At(1).
CGameTime At(double seconds) {
  return CGameTime::FromSeconds(seconds);
}

TEST_F(LightObjects, ASineLightShowsItsSecondaryColourAtTheCycleStartAndColorHalfWay) {
  auto* lamp = MakeLight<CPointLightObject>(800, 0, 800);
  lamp->Color = Vector(1, 0, 0, 1);
  lamp->Light_secondary_color = Vector(0, 0, 1, 1);
  lamp->Light_animation_mode = LIGHT_ANIMATION_SINE;
  lamp->Light_animation_cycle_time = 2.0f;
  // The time bases of the light and of the flare are set by hand, which makes the phase depend on
  // the given times alone. With a cycle of 2 s, 100 is the start of a cycle and 101 is its middle.
  lamp->lightTimeBase = lamp->lastLightChange = At(100);
  lamp->flareNextUpdate = lamp->lastFlareChange = At(100);
  lamp->UpdateAnimation(At(100), false);
  EXPECT_NEAR(lamp->GetLightSource().currentColour.x, 0.0f, 1e-5);
  EXPECT_NEAR(lamp->GetLightSource().currentColour.z, 1.0f, 1e-5);
  lamp->UpdateAnimation(At(101), false);
  EXPECT_NEAR(lamp->GetLightSource().currentColour.x, 1.0f, 1e-5);
  EXPECT_NEAR(lamp->GetLightSource().currentColour.z, 0.0f, 1e-5);
  // Animation switched off: Color at once.
  lamp->EnableAnimation(false);
  // 100.5 is a quarter of the way through the cycle, where a running animation would show a mix of
  // both colours. Pure Color here therefore proves that the animation is bypassed.
  lamp->UpdateAnimation(At(100.5), false);
  EXPECT_NEAR(lamp->GetLightSource().currentColour.x, 1.0f, 1e-5);
}

TEST_F(LightObjects, ASquareLightShowsColorForItsFillOfEveryPeriod) {
  auto* lamp = MakeLight<CPointLightObject>(800, 0, 800);
  lamp->Color = Vector(1, 1, 1, 1);
  lamp->Light_secondary_color = Vector(0, 0, 0, 1);
  lamp->Light_animation_mode = LIGHT_ANIMATION_SQUARE;
  lamp->Light_animation_cycle_time = 4.0f;
  lamp->Light_animation_square_fill = 0.25f;
  // A fill of 0.25 of a 4 s cycle is 1 s of Color at the start of each period, and the periods
  // begin at 0, 4 and 8. So 8.9 is 0.9 s into its period and still lit, while 9.1 is 1.1 s into it
  // and shows the secondary colour.
  const double times[][2] = {{0.5, 1}, {1.5, 0}, {3.9, 0}, {4.5, 1}, {8.9, 1}, {9.1, 0}};
  for (const auto& t : times) {
    lamp->UpdateAnimation(At(t[0]), false);
    EXPECT_FLOAT_EQ(lamp->GetLightSource().currentColour.x, static_cast<float>(t[1])) << t[0];
  }
}

TEST_F(LightObjects, AFadeToZeroDimsOverItsDurationThenDisablesTheLight) {
  auto* lamp = MakeLight<CPointLightObject>(800, 0, 800);
  lamp->Color = Vector(0.8f, 0.4f, 0.2f, 1);
  lamp->UpdateProperties();
  lamp->Fade(2.0f, 0.0f);
  EXPECT_TRUE(manager_->GetAnimatedList().Contains(lamp));
  // Fade sets its own start time, so the test measures from that value and not from a time it has
  // chosen itself.
  const CGameTime start = lamp->fadeStartTime;
  lamp->UpdateAnimation(start + At(1), false);
  // Half of the 2 s has passed, so the factor is 0.5 and the red is 0.8 * 0.5 = 0.4.
  EXPECT_NEAR(lamp->GetLightSource().currentColour.x, 0.4f, 1e-5);
  EXPECT_EQ(lamp->GetLightSource().enabled, 1);
  lamp->UpdateAnimation(start + At(2), false);
  EXPECT_FLOAT_EQ(lamp->GetLightSource().currentColour.x, 0.0f);
  EXPECT_EQ(lamp->GetLightSource().enabled, 0);
  // The finished fade leaves nothing to animate, and the light takes itself off the list that Fade
  // had put it on.
  EXPECT_FALSE(manager_->GetAnimatedList().Contains(lamp));
  // An immediate fade back sets the factor at once.
  lamp->Fade(0.0f, 0.5f);
  EXPECT_NEAR(lamp->GetLightSource().currentColour.x, 0.4f, 1e-5);
}

TEST_F(LightObjects, GameStartPutsAnimatedLightsOnTheAnimatedList) {
  auto* still = MakeLight<CPointLightObject>(800, 0, 800);
  auto* flicker = MakeLight<CPointLightObject>(800, 0, 800);
  flicker->Light_animation_mode = LIGHT_ANIMATION_RANDOM;
  flicker->Light_animation_time_offset = 0.5f;
  for (CLightObject* light : {static_cast<CLightObject*>(still), static_cast<CLightObject*>(flicker)})
    light->GameStart(CGameTime(), 0, false);
  EXPECT_FALSE(manager_->GetAnimatedList().Contains(still));
  EXPECT_TRUE(manager_->GetAnimatedList().Contains(flicker));
  EXPECT_TRUE(flicker->NeedsUpdate());
  // The offset moves the time base back by half a second compared with the light that has none.
  // The tolerance allows for the two GameStart calls not happening at the same moment.
  EXPECT_NEAR(flicker->lightTimeBase.TimeDifference(still->lightTimeBase), -0.5, 0.05);
  // An offset beyond the clock's range (a scene file's number) is held to the range before it becomes
  // ticks (the sanitizer tree's float-cast check sees the plain conversion): the animation starts at the
  // far end of time.
  flicker->Light_animation_time_offset = 1e30f;
  flicker->GameStart(CGameTime(), 0, false);
  // Half of the range is asked for, not its exact end, because the start time also enters the
  // result and shifts it a little.
  EXPECT_LT(flicker->lightTimeBase.Ticks(), -(INT64_MAX / 2));
  flicker->TotalDisable(true, false, false);
  EXPECT_FALSE(manager_->GetAnimatedList().Contains(flicker));
  // Switching the light on again has to restore its place on the list, or its animation would
  // stand still from then on.
  EXPECT_TRUE(flicker->TotalDisable(false, false, false));
  EXPECT_TRUE(manager_->GetAnimatedList().Contains(flicker));
}

TEST_F(LightObjects, ADirectionalLightAboveTheTargetShinesStraightDown) {
  auto* sun = MakeLight<CDirectionalLightObject>(4000, 300, 4000);
  const CLightSource& light = sun->GetLightSource();
  // The position of the record is the vector from the target to the light: with the light 300
  // above the target only y remains. The w of 0 marks it as a direction for OpenGL, not as a
  // place.
  EXPECT_FLOAT_EQ(light.position.x, 0.0f);
  EXPECT_FLOAT_EQ(light.position.y, 300.0f);
  EXPECT_FLOAT_EQ(light.position.z, 0.0f);
  EXPECT_FLOAT_EQ(light.position.w, 0.0f);
  // 63 is the last of the grid's 64 cells along an axis, as a directional light is not limited by
  // a range.
  EXPECT_EQ(light.cellRange[1], 63);
  sun->SetRotation(CVector3(45, 0, 0));
  EXPECT_FLOAT_EQ(sun->Rotation.x, 0.0f);
}

// The editor drawing of a directional light: its sphere and the line to the point it shines towards.
// Seen from the side through an orthographic camera centred on the line's middle, the middle of the
// picture shows the light's draw colour.
TEST_F(LightObjects, ADirectionalLightDrawsItsLineTowardsTheTarget) {
  gMeshEffects.Allocate(1024, 64);
  auto* sun = MakeLight<CDirectionalLightObject>(3800, 0, 4000);
  const Vector colour = sun->GetDrawColor();
  OrthoCamera camera(kWidth, kHeight);
  // The light stands at x 3800 and the target at 4000, so 3900 is the middle of the line between
  // them.
  camera.camPosition = Vector(3900, 0, 4000, 1);
  camera.camZoom = 150.0f;
  camera.BeginFrame(nullptr);
  Clear(0, 0, 0);
  ResetRenderQueue(false);
  sun->Render(4, 0, 0);
  FlushRenderQueue(-1.0f);
  int coloured = 0;
  // Four rows around the centre are examined, since a thin line may fall on either side of it. One
  // matching pixel is enough, with a tolerance of 12 out of 255 for each channel.
  for (int y = kHeight / 2 - 2; y <= kHeight / 2 + 1; ++y) {
    const Rgba p = Pixel(kWidth / 2, y);
    coloured += std::abs(p[0] - static_cast<int>(colour.x * 255)) < 12 && p[1] < 12 && p[2] < 12 ? 1 : 0;
  }
  EXPECT_GE(coloured, 1) << "no line through the middle";
  camera.EndFrame();
  // The camera is a local variable, so the global pointer must not outlive this test. The queue is
  // then flushed with NRA_NODRAW before gMeshEffects is released, and the flags are put back for
  // the tests that follow.
  gRenderingCamera = nullptr;
  gNRAFlags |= NRA_NODRAW;
  FlushRenderQueue(-1.0f);
  gNRAFlags = kDefaultNRAFlags;
  gMeshEffects.Release();
}

// A light carried over to a new level takes the place of another object in every light's occluder list.
TEST_F(LightObjects, AReplacedObjectIsReplacedInTheOccluderList) {
  auto* lamp = MakeLight<CPointLightObject>(100, 20, 50);
  CBaseObject* old = MakeObject(100, 0, 50);
  CBaseObject* carried = MakeObject(100, 0, 60);
  CBaseObject* other = MakeObject(110, 0, 50);
  lamp->occluders.Add(other);
  lamp->occluders.Add(old);
  lamp->ReplaceObjectReferences(old, carried, old->id, carried->id, 0);
  ASSERT_EQ(lamp->occluders.Count(), 2);
  // The replacement takes the very place of the old object: the count stays 2 and the entry in
  // front does not move.
  EXPECT_EQ(lamp->occluders[0], other);
  EXPECT_EQ(lamp->occluders[1], carried);
}

TEST_F(LightObjects, ApplyGLLightUploadsTheWorldPositionOnce) {
  // OpenGL transforms a light's position by the model-view matrix of the moment it is set and
  // returns it in eye space. Only with the identity matrix can the values read back be compared
  // with world coordinates.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  auto* lamp = MakeLight<CPointLightObject>(100, 20, 50);
  lamp->ApplyGLLight();
  GLfloat position[4] = {};
  glGetLightfv(GL_LIGHT0, GL_POSITION, position);
  EXPECT_FLOAT_EQ(position[0], 100.0f);
  EXPECT_FLOAT_EQ(position[1], 20.0f);
  EXPECT_FLOAT_EQ(position[2], 50.0f);
  EXPECT_FLOAT_EQ(position[3], 1.0f);
}

TEST_F(LightObjects, ReapplyingTheScalesFollowsTheCorrectedRangeSetting) {
  auto* lamp = MakeLight<CPointLightObject>(850, 0, 850);
  // A dynamic light is used because the test needs its record in the cells. UpdateProperties
  // carries the directly written field over to the record.
  lamp->Dynamic_light = 1;
  lamp->UpdateProperties();
  // Effective range about 67.5 reaches back into cell 4; the far range of 20 stays in cell 5.
  EXPECT_EQ(lamp->GetLightSource().cellRange[0], 4);
  rendering_->Corrected_light_range = 0;
  ReapplyLightObjectScales();
  // Cells are 160 units wide. 850 - 67.5 = 782.5 lies in cell 4, which ends at 800, while 850 - 20
  // = 830 lies in cell 5. The change of the setting reaches existing records through
  // ReapplyLightObjectScales.
  EXPECT_EQ(lamp->GetLightSource().cellRange[0], 5);
  EXPECT_FALSE(Cell(4, 5).Lights.Contains(&lamp->GetLightSource()));
}

TEST_F(LightObjects, UnregisteringALightObjectTakesItsRecordOffTheCells) {
  auto* lamp = MakeLight<CPointLightObject>(850, 0, 850);
  lamp->Dynamic_light = 1;
  lamp->UpdateProperties();
  // Checked first, since the absence expected below would mean nothing if the record had never
  // been in the cell.
  ASSERT_TRUE(Cell(5, 5).Lights.Contains(&lamp->GetLightSource()));
  manager_->GetTerrain().UnregisterObject(lamp);
  EXPECT_FALSE(Cell(5, 5).Lights.Contains(&lamp->GetLightSource()));
  // The record and the object each keep a cell range of their own, and both must be set to -1, the
  // mark for not being in the grid.
  EXPECT_EQ(lamp->GetLightSource().cellRange[0], -1);
  EXPECT_EQ(lamp->cellRange[0], -1);
}

TEST_F(LightObjects, StaticLightsOnlyServeLightmapsAndSelectionMirrorsTheFlag) {
  auto* lamp = MakeLight<CPointLightObject>(800, 0, 800);
  EXPECT_TRUE(lamp->IsStaticObject());
  lamp->Specular_source = 1;
  // Either flag is enough to end the static state: Specular_source does so here while
  // Dynamic_light is still unset.
  EXPECT_FALSE(lamp->IsStaticObject());
  lamp->Dynamic_light = 1;
  lamp->UpdateProperties();
  EXPECT_EQ(lamp->GetLightSource().specularSource, 1);
  EXPECT_FLOAT_EQ(lamp->drawColour.z, 0.7f);
  lamp->Select(SELMODE_SELECT);
  EXPECT_EQ(lamp->GetLightSource().selected, 1);
  lamp->Select(SELMODE_UNSELECT);
  EXPECT_EQ(lamp->GetLightSource().selected, 0);
  // The draw colour after deselecting must be the one from before the selection, so the highlight
  // may not overwrite it for good.
  EXPECT_FLOAT_EQ(lamp->drawColour.z, 0.7f);
}

}  // namespace
}  // namespace test
