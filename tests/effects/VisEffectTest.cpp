// The .vis visual effects: the animated parameters and their envelopes, the element kinds and their
// factory, the shapes' geometry, the library reading hand-made files (also damaged ones), the lights in
// a recording light grid, the event reaching the played object, and the sound element heard through
// OpenAL Soft's loopback device.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/storage/ChunkSaver.h"
#include "core/time/GameTime.h"
#include "effects/CombatEffect.h"
#include "effects/SfxEfx3dVisElement.h"
#include "effects/SfxElement.h"
#include "effects/vis/VisEffectLibrary.h"
#include "effects/vis/VisShapeElements.h"
#include "effects/vis/VisTemplateElements.h"
#include "effects/vis/VisWorldElements.h"
#include "render/lights/LightSource.h"
#include "scene/NotifyEvent.h"
#include "scene/templates/BaseTemplate.h"
#include "scene/templates/TemplateManager.h"
#include "sound/SoundEngine.h"
#include "tests/effects/EffectsFixture.h"
#include "tests/effects/ParticleFixture.h"

namespace {

using test::EffectsFixture;

// Converts seconds to the engine's counter ticks; the cast drops a fraction of a tick, so times
// such as 0.1 s can land just below the exact value.
CGameTime Ticks(double seconds) {
  return CGameTime(static_cast<int64_t>(seconds * static_cast<double>(gCounterFrequency)));
}

// ---- hand-made chunk files

std::string Chunk(const char* tag, const std::string& payload) {
  // Takes exactly the first four characters of the tag, so a tag must have at least four. The size
  // that follows is that of the payload alone, without these eight bytes of header, in the
  // machine's own byte order. Nesting works by passing finished chunks as the payload.
  std::string out(tag, 4);
  const int32_t size = static_cast<int32_t>(payload.size());
  out.append(reinterpret_cast<const char*>(&size), 4);
  return out + payload;
}
// Stores the raw bytes of the value, so the type decides the payload's width. Item("numf", count)
// writes four bytes for an int32_t, while a flag needs the explicit Item<uint8_t>; a bare 1 would
// be deduced as int and write four bytes where one is expected.
template <typename T>
std::string Item(const char* tag, T value) {
  return Chunk(tag, std::string(reinterpret_cast<const char*>(&value), sizeof value));
}
// A constant float parameter's group.
std::string FloatGroup(const char* tag, float value) {
  // The "parT" byte states the stored type (1 here for a float, 0 where the tests store an
  // integer) and the "cont" byte the control mode (0 constant, 1 envelope). The damaged-file cases
  // rely on changing these bytes separately from the value.
  return Chunk(tag, Item<uint8_t>("parT", 1) + Item<uint8_t>("cont", 0) + Item("valu", value));
}
// The count is written as given and not derived from the elements, which lets the tests state -1,
// or 3 with one element stored.
std::string Effect(int32_t count, const std::string& elements) {
  return Chunk("fx3d", Item("numf", count) + elements);
}
// The kind stands before the "efxv" chunk, not in it. A reader therefore knows the kind before it
// meets the content, and can step over the content by its size when the kind is unknown or the
// element is refused.
std::string Element(int32_t kind, const std::string& content) {
  return Item("type", kind) + Chunk("efxv", Item<uint8_t>("effE", 1) + content);
}
// A rectangle of the size scale.
std::string Rectangle(float size) {
  return Element(VISFX_RECTANGLE, FloatGroup("scSI", size));
}

// Switches the parameter to its envelope and appends the keys to the channel in the order given,
// so callers list them by rising time and a second call on the same channel adds to the first.
// Interpolation and loop settings are left as they were.
void Keys(CVisEffectParameter& p, std::initializer_list<std::pair<float, float>> keys, int channel = 0) {
  p.control = CVisEffectParameter::CONTROL_ENVELOPE;
  for (const auto& [time, value] : keys) {
    CVisEnvelopeKey key;
    key.time = time;
    key.value = value;
    p.Envelope(channel).keys.push_back(key);
  }
}

// Compares the six bounds separately with a tolerance of a thousandth of a unit, as the corners
// come from sines, cosines and matrix products.
void ExpectBox(const CBoundingBox& box, CVector3 low, CVector3 high) {
  EXPECT_NEAR(box.min.x, low.x, 1e-3f);
  EXPECT_NEAR(box.min.y, low.y, 1e-3f);
  EXPECT_NEAR(box.min.z, low.z, 1e-3f);
  EXPECT_NEAR(box.max.x, high.x, 1e-3f);
  EXPECT_NEAR(box.max.y, high.y, 1e-3f);
  EXPECT_NEAR(box.max.z, high.z, 1e-3f);
}

// ---- parameters and envelopes

TEST(VisEffectParameter, EnvelopesInterpolateAndLoop) {
  // All cases use the keys 0 s = 2 and 1 s = 4. Linear at 0.25 s gives 2 + 0.25 * 2 = 2.5, and
  // with the loop from 0 to 1 the time 1.25 s wraps to the same 0.25 s. A step keeps the earlier
  // key's 2 until the next key.
  const struct {
    uint8_t interpolation;
    bool loop;
    double t;
    float value;
  } cases[] = {
      {CVisEffectParameter::INTERPOLATE_LINEAR, false, 0.0, 0.0f},  // at the first key: 0, not 2
      {CVisEffectParameter::INTERPOLATE_LINEAR, false, 0.5, 3.0f},
      {CVisEffectParameter::INTERPOLATE_LINEAR, false, 1.0, 4.0f},
      {CVisEffectParameter::INTERPOLATE_LINEAR, false, 2.0, 4.0f},
      {CVisEffectParameter::INTERPOLATE_STEP, false, 0.5, 2.0f},
      {CVisEffectParameter::INTERPOLATE_CATMULL_ROM, false, 0.5, 3.0f},
      {CVisEffectParameter::INTERPOLATE_LINEAR, true, 1.25, 2.5f},  // as at 0.25
      {CVisEffectParameter::INTERPOLATE_LINEAR, true, 0.25, 2.5f},
      {7, false, 0.5, 4.0f},  // an unknown interpolation holds the last key
  };
  for (const auto& c : cases) {
    // The default of 9 appears in no expected value: once the control is an envelope, even the
    // result before the first key is 0 and not the default. A new parameter for each case keeps
    // one case's state out of the next.
    CVisFloatParameter p(9.0f);
    Keys(p, {{0.0f, 2.0f}, {1.0f, 4.0f}});
    p.interpolation = c.interpolation;
    p.loop = c.loop ? 1 : 0;
    p.loopBegin = 0.0f;
    p.loopEnd = 1.0f;
    p.Update(Ticks(c.t));
    EXPECT_NEAR(p.current, c.value, 1e-4f) << int(c.interpolation) << " " << c.loop << " " << c.t;
  }
  // Keys at 0.5 s and 1 s: nothing before the first key.
  for (double t : {0.0, 0.1, 0.3, 0.5}) {
    CVisFloatParameter p(9.0f);
    Keys(p, {{0.5f, 2.0f}, {1.0f, 4.0f}});
    p.Update(Ticks(t));
    EXPECT_EQ(p.current, 0.0f) << t;
  }
  // A constant parameter goes back to its default; another mode leaves the value alone.
  CVisFloatParameter constant(5.0f);
  constant.current = 1.0f;
  constant.Update(Ticks(0.5));
  EXPECT_EQ(constant.current, 5.0f);
  // A control of 3 is neither constant nor envelope: Update leaves the value set by hand, where
  // the constant mode a few lines above overwrote it with the default.
  constant.control = 3;
  constant.current = 1.0f;
  constant.Update(Ticks(0.5));
  EXPECT_EQ(constant.current, 1.0f);
}

TEST(VisEffectParameter, ColourAndVectorChannelsFollowTheirEnvelopes) {
  CVisColorParameter colour(0, 0, 0, 0);
  CVisVectorParameter vector(0, 0, 0);
  // The channels end at different values (1, 2, 3, 4 and 10, 20, 30), so at half time they read
  // 0.5, 1, 1.5, 2 and 5, 10, 15. Channels swapped or sharing one envelope would show at once.
  for (int c = 0; c < 4; ++c) Keys(colour, {{0.0f, 0.0f}, {1.0f, static_cast<float>(c + 1)}}, c);
  for (int c = 0; c < 3; ++c) Keys(vector, {{0.0f, 0.0f}, {1.0f, static_cast<float>(10 * (c + 1))}}, c);
  colour.Update(Ticks(0.5));
  vector.Update(Ticks(0.5));
  EXPECT_EQ(std::vector<float>(colour.current, colour.current + 4), (std::vector<float>{0.5f, 1, 1.5f, 2}));
  EXPECT_EQ(std::vector<float>(vector.current, vector.current + 3), (std::vector<float>{5, 10, 15}));
}

TEST(VisEffectParameter, ATriggerFiresOncePerPassOfItsKey) {
  for (const bool loop : {false, true}) {
    CVisTriggerParameter trigger;
    Keys(trigger, {{1.0f, 1.0f}});
    // With the loop of 2 s the key at 1 s comes round again at 3 s and is found by the update at
    // 3.25 s; without it the key is passed once. The step of 0.25 s is exact in binary, so the
    // updates meet the key's time without rounding.
    trigger.loop = loop ? 1 : 0;
    trigger.loopBegin = 0.0f;
    trigger.loopEnd = 2.0f;
    std::vector<double> firings;
    for (int step = 1; step <= 16; ++step) {  // 0.25 s steps up to 4 s
      const double t = 0.25 * step;
      trigger.Update(Ticks(t));
      if (trigger.fired) firings.push_back(t);
      trigger.fired = 0;  // the element clears it after acting
    }
    // [previous, now): the update at 1.25 s is the one whose interval holds 1.0.
    EXPECT_EQ(firings, loop ? (std::vector<double>{1.25, 3.25}) : (std::vector<double>{1.25})) << loop;
  }
  // Restart puts the fired flag back to the default value, not to zero, and takes the last update
  // back to zero so that the next interval starts at the beginning again. A trigger with a default
  // of 1 is thus already fired after a restart.
  CVisTriggerParameter restarted;
  restarted.defaultValue = 1;
  restarted.lastUpdate = Ticks(3.0);
  restarted.Restart();
  EXPECT_EQ(restarted.fired, 1);
  EXPECT_EQ(restarted.lastUpdate, CGameTime::ZERO);
}

TEST(VisEffectParameter, SetScalarTruncatesAndThresholds) {
  // Values beyond an int32 (an envelope's key, a curve overshooting it) are held to its range.
  const struct {
    // Integers are cut towards zero (-2.9 becomes -2), while a boolean asks for a value of zero or
    // more: 0 is true and -0.5 is false, although both become the integer 0. The range must be
    // held before the conversion, since converting a float outside the int32 range is undefined in
    // C++. 2147483648 is one above INT32_MAX.
    float value;
    int32_t integer;
    uint8_t boolean;
  } cases[] = {{2.9f, 2, 1},
               {-2.9f, -2, 0},
               {-0.5f, 0, 0},
               {0.0f, 0, 1},
               {1e20f, INT32_MAX, 1},
               {-1e20f, INT32_MIN, 0},
               {2147483648.0f, INT32_MAX, 1}};
  for (const auto& c : cases) {
    CVisIntParameter integer(7);
    CVisBlendParameter blend(7);
    CVisBoolParameter boolean(true);
    integer.SetScalar(c.value);
    blend.SetScalar(c.value);
    boolean.SetScalar(c.value);
    EXPECT_EQ(integer.current, c.integer) << c.value;
    EXPECT_EQ(blend.current, c.integer) << c.value;
    EXPECT_EQ(boolean.current, c.boolean) << c.value;
  }
  // The blend values as render-item modes.
  const int32_t modes[][2] = {{0, 0}, {1, 1}, {2, 4}, {3, 2}, {4, 4}, {6, 6}};
  // Pairs of the stored blend value and the render mode it becomes. The numbering is not the same
  // on both sides: 2 becomes 4 and 3 becomes 2, while 0, 1, 4 and 6 stay as they are, so 2 and 4
  // end in the same mode.
  for (const auto& m : modes) {
    CVisBlendParameter blend(m[0]);
    EXPECT_EQ(blend.RenderMode(), m[1]) << m[0];
  }
}

TEST(VisEffectParameter, ATextureThatDidNotLoadDrawsUntextured) {
  // Both a negative id and id 0 must give the GL name 0, which in OpenGL stands for no texture
  // object of one's own.
  for (const int32_t id : {-1, 0}) {
    CVisTextureParameter texture;
    texture.textureId = id;
    EXPECT_EQ(texture.GetGLName(), 0u) << id;
  }
}

TEST(VisEffectParameter, PackedColoursPutRedInTheLowByte) {
  // The channels are scaled by 255.5 and truncated to 255, 127, 0 and 63, which are the bytes ff,
  // 7f, 00 and 3f. Green takes the second byte, blue the third and alpha the highest.
  const float colour[4] = {1.0f, 0.5f, 0.0f, 0.25f};
  // 255.5, 127.75, 0, 63.875 truncated.
  EXPECT_EQ(PackVisColor(colour), 0x3f007fffu);
}

// ---- template parameters on a template manager

class VisTemplateParameter : public test::ParticleFixture {};

TEST_F(VisTemplateParameter, AParticleTemplateGivesTheParameterItsOwnSystem) {
  CParticleSystemTemplate& smoke = NewTemplate("Smoke");
  CVisParticleTemplateParameter parameter;
  EXPECT_EQ(parameter.type, CVisEffectParameter::TYPE_NAME);
  EXPECT_EQ(parameter.unnamed, 9);
  // SetText gives the parameter its name; Resolve then looks the template up and initialises the
  // system from it. Tests that skip Resolve or give a wrong name have a system without a template.
  parameter.SetText("Smoke");
  parameter.Resolve();
  ASSERT_GE(parameter.templateIndex, 0);
  EXPECT_TRUE(parameter.initialised);
  EXPECT_EQ(parameter.system->tmpl, &smoke);
  // Update moves the parameter's own particle system to the time given, and Restart takes it back
  // to zero. Played copies need systems of their own for this reason: a shared one would be moved
  // by all its players.
  parameter.Update(Seconds(2.0));
  EXPECT_EQ(parameter.system->currentTime, Seconds(2.0));
  parameter.Restart();
  EXPECT_EQ(parameter.system->currentTime, CGameTime::ZERO);
  // A copy initialises a system of its own from the same template.
  CVisParticleTemplateParameter copy;
  copy.CopyFrom(parameter);
  EXPECT_EQ(copy.templateIndex, parameter.templateIndex);
  EXPECT_TRUE(copy.initialised);
  EXPECT_NE(copy.system.get(), parameter.system.get());
  EXPECT_EQ(copy.system->tmpl, &smoke);
  // A name that is no template, or a template of another kind, leaves the system alone.
  Manager().RegisterTemplate(TYPE_MESH, "Rock", nullptr);
  for (const char* name : {"Nothing", "Rock"}) {
    CVisParticleTemplateParameter other;
    other.SetText(name);
    other.Resolve();
    EXPECT_FALSE(other.initialised) << name;
    other.Update(Seconds(1.0));
    EXPECT_EQ(other.system->tmpl, nullptr) << name;
  }
  CVisTemplateParameter plain;
  plain.SetText("Nothing");
  plain.Resolve();
  EXPECT_EQ(plain.templateIndex, -1);
}

// A file of eight particle elements whose template asks for a ring of a million records each (rate
// 10^6 a second, life 10 s; 44 MB a ring) and one of a small template: loading it makes no ring (the
// library's elements are never played); a played copy's rings hold kVisParticleRecordsPerEffect together
// (the small ask, cut to what five seconds emit, is met whole), each element cut logged once.
TEST_F(VisTemplateParameter, AnEffectsParticleRingsAreMadeForAPlayedCopyWithinItsShare) {
  // The rate and life are set so that the request is far beyond the share of one effect: five
  // seconds at a million a second would be five million records, and the log shows the request
  // held to 1048577 before it is shared out.
  CParticleSystemTemplate& smoke = NewTemplate("Smoke");
  smoke.Spawning_rate = 1e6f;
  smoke.Life_time = 10.0f;
  CParticleSystemTemplate& sparks = NewTemplate("Sparks");
  sparks.Spawning_rate = 100.0f;
  sparks.Life_time = 10.0f;
  std::vector<std::unique_ptr<CVisEffectElement>> written;
  for (int i = 0; i < 9; ++i) {
    // An element made with new has the kind -1, as the factory is what sets it. The kind must be
    // set by hand here because it is written to the file, and reading uses it to choose the class.
    auto* particle = new CVisParticleElement();
    particle->kind = VISFX_PARTICLE;
    particle->name.SetText(i == 8 ? "Sparks" : "Smoke");
    written.emplace_back(particle);
  }
  // Putting a file there makes the folder exist, so that it can be mounted and the saver can
  // create its own file in it.
  Put("globals/visefx/.keep", "");
  ASSERT_TRUE(fs_.MountDirectory("globals", Path("globals").c_str()));
  {
    // The saver lives in a block of its own and is closed before the load, so the library reads a
    // finished file.
    ChunkSaver saver;
    ASSERT_TRUE(saver.Open(ChunkSaver::MODE_WRITE, "globals\\visefx\\smoke8.vis"));
    ASSERT_TRUE(SerializeVisEffectElements(saver, written));
    ASSERT_TRUE(saver.Close());
  }
  ASSERT_TRUE(gVisEffectLibrary.Load("smoke8"));
  const CVisEffect* loaded = gVisEffectLibrary.Find("smoke8");
  ASSERT_EQ(loaded->elements.size(), 9u);
  for (const auto& element : loaded->elements) {
    // The names are resolved on loading, since the template is needed to know what a ring would
    // ask, but a capacity of 0 and a null record pointer show that no memory was taken for it.
    const auto& particle = dynamic_cast<const CVisParticleElement&>(*element);
    ASSERT_TRUE(particle.name.initialised);
    EXPECT_EQ(particle.name.system->capacity, 0);
    EXPECT_EQ(particle.name.system->particles, nullptr);
  }

  CCombatEffect effect;
  // The player copies the library's elements while it reads its description; the rings are made
  // for these copies. It is not held by a smart pointer, since Remove at the end deletes it.
  auto* player = new CSfxEfx3dVisElement();
  player->Start(1, 0.0, kSfxUnlimitedSeconds);
  player->ReadDescription(&effect, "name \"smoke8\" life 5", nullptr);
  ASSERT_EQ(player->elements.size(), 9u);
  int64_t records = 0;
  std::vector<int32_t> rings;
  for (const auto& element : player->elements) {
    const int32_t capacity = dynamic_cast<const CVisParticleElement&>(*element).name.system->capacity;
    rings.push_back(capacity);
    records += capacity;
  }
  EXPECT_LE(records, kVisParticleRecordsPerEffect);
  // With 65536 records, 3 MB allows at most 48 bytes for a record. A larger CParticle makes this
  // fail even if the number of records is still right.
  EXPECT_LE(records * static_cast<int64_t>(sizeof(CParticle)), int64_t{3} << 20);
  EXPECT_EQ(rings[8], 501);  // 5 s at 100 a second, and one
  // The rest is shared evenly: 65,035 records in eight.
  EXPECT_EQ(records, kVisParticleRecordsPerEffect);
  // The small ring takes 501 of the 65536, which leaves 65035. Divided by eight that is 8129 with
  // 3 over, so the rings hold 8129 or 8130 records, and the tolerance of 1 admits both.
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(rings[i], 65035 / 8, 1) << i;
  const std::vector<std::string> lines = Lines();
  // Counts the lines that carry all three texts. "gets 81" is only the start of the number, which
  // matches both 8129 and 8130. The Sparks element must not be among them, as its request was met
  // whole.
  int cut = 0;
  for (const std::string& line : lines)
    cut += line.find("efx3dvis smoke8: particle element") != std::string::npos &&
           line.find("(Smoke) gets 81") != std::string::npos &&
           line.find("of the 1048577 particle records it asks (a played effect holds 65536)") !=
               std::string::npos;
  EXPECT_EQ(cut, 8);
  player->Remove(&effect);
  gVisEffectLibrary.Clear();
}

// ---- elements

TEST(VisEffectElement, KindsNamesAndDefaults) {
  EXPECT_STREQ(GetVisEffectElementKindName(12), "Fantasy Star (not ready)");
  EXPECT_STREQ(GetVisEffectElementKindName(0), "Cylinder");
  EXPECT_STREQ(GetVisEffectElementKindName(13), "SpotLight");
  // The kinds run from 0 to 13. Asking for a name or an element outside that range gives null on
  // both sides instead of an error, which lets the reader test a kind found in a file.
  EXPECT_EQ(GetVisEffectElementKindName(14), nullptr);
  EXPECT_EQ(GetVisEffectElementKindName(-1), nullptr);
  for (const int32_t kind : {-1, 14})
    EXPECT_EQ(std::unique_ptr<CVisEffectElement>(CreateVisEffectElement(kind)), nullptr) << kind;
  for (int32_t kind = 0; kind < VISFX_KIND_COUNT; ++kind) {
    std::unique_ptr<CVisEffectElement> element(CreateVisEffectElement(kind));
    ASSERT_NE(element, nullptr) << kind;
    EXPECT_EQ(element->kind, kind);
    EXPECT_TRUE(element->enabled);
    ExpectBox(element->boundingBox, CVector3(-50, -50, -50), CVector3(50, 50, 50));
    // The table ends with a null.
    int count = 0;
    // Walks the table until the null at its end, the way to visit the parameters without knowing
    // their number. Names and parameters must end at the same index, and a negative index also
    // gives null.
    while (element->GetParameter(count)) {
      EXPECT_NE(element->GetParameterName(count), nullptr);
      ++count;
    }
    EXPECT_EQ(element->GetParameterName(count), nullptr);
    EXPECT_EQ(element->GetParameter(-1), nullptr);
  }
}

TEST(VisEffectElement, TheLocalTransformScalesRotatesThenMoves) {
  CVisRectangleElement element;
  const float rotation[3] = {0, 0, 90}, scale[3] = {2, 1, 1}, position[3] = {1, 2, 3};
  element.rotation.SetVector(rotation);
  element.scale.SetVector(scale);
  element.position.SetVector(position);
  Matrix local;
  element.GetLocalMatrix(local);
  // The point (1, 0, 0) is scaled to (2, 0, 0), turned 90 degrees about z to (0, 2, 0) and moved
  // by (1, 2, 3) to (1, 4, 3). Turning before scaling would give y = 3.
  const CVector3 p = local.MultFrom3To3(CVector3(1, 0, 0));
  EXPECT_NEAR(p.x, 1, 1e-5f);
  EXPECT_NEAR(p.y, 4, 1e-5f);
  EXPECT_NEAR(p.z, 3, 1e-5f);
  // The parent applies after the local transform.
  const Matrix parent(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1);
  // The parent moves by 10 in x (the last four numbers of its matrix), so x becomes 1 + 10 = 11.
  // Applied before the local transform, the 10 would be scaled and turned onto the y axis, and x
  // would stay 1.
  const CVector3 q = element.GetWorldMatrix(parent).MultFrom3To3(CVector3(1, 0, 0));
  EXPECT_NEAR(q.x, 11, 1e-5f);
}

TEST(VisEffectElement, CopyTakesEveryParameterAndTheEnabledFlag) {
  CVisCylinderElement source, copy;
  source.enabled = 0;
  source.radius.defaultValue = 3.0f;
  Keys(source.height, {{0.0f, 1.0f}, {2.0f, 5.0f}});
  source.topColor.enabled = 1;
  source.kind = VISFX_CYLINDER;
  copy.CopyFrom(source);
  EXPECT_EQ(copy.enabled, 0);
  EXPECT_EQ(copy.radius.defaultValue, 3.0f);
  // The envelope is copied deeply: two objects with equal keys. If the pointers were shared,
  // changing or freeing one element's keys would reach the other.
  ASSERT_NE(copy.height.envelopes[0], nullptr);
  EXPECT_NE(copy.height.envelopes[0].get(), source.height.envelopes[0].get());
  EXPECT_EQ(copy.height.envelopes[0]->keys.size(), 2u);
  EXPECT_EQ(copy.height.control, CVisEffectParameter::CONTROL_ENVELOPE);
  EXPECT_EQ(copy.topColor.enabled, 1);
  // CopyFrom leaves the kind to whoever made the target, which must already be of the source's
  // class. The source's kind is set here just to show that it does not come across.
  EXPECT_EQ(copy.kind, -1);  // the kind is not copied
}

// ---- shapes

TEST(VisShapes, CylinderGrid) {
  CVisCylinderElement cylinder;
  CVisGeometry g;
  ASSERT_TRUE(cylinder.BuildGeometry(g));
  // A grid has (latitude + 1) * (longitude + 1) vertices, as the seam's vertices are stored twice
  // for their texture coordinates. With 3 bands of 10 segments that is 4 * 11 = 44 vertices and 2
  // * 3 * 10 = 60 triangles.
  EXPECT_EQ(g.positions.size(), 44u);
  EXPECT_EQ(g.indices.size(), 60u * 3);
  EXPECT_NEAR(g.positions[0].x, 10, 1e-5f);
  EXPECT_NEAR(g.positions[0].y, 0, 1e-5f);
  EXPECT_NEAR(g.positions[0].z, 0, 1e-5f);
  EXPECT_EQ(g.uv[0], 0.0f);
  EXPECT_EQ(g.uv[1], 0.0f);
  EXPECT_EQ(g.colours[0], 0xffffffffu);
  // A cone: the top ring on the axis at the height.
  cylinder.topRadius.enabled = 1;
  cylinder.topRadius.current = 0.0f;
  g = CVisGeometry();
  ASSERT_TRUE(cylinder.BuildGeometry(g));
  EXPECT_NEAR(g.positions.back().x, 0, 1e-5f);
  EXPECT_NEAR(g.positions.back().y, 20, 1e-5f);
  // The ring is held to 399 segments; degenerate counts draw nothing.
  const struct {
    int latitude, longitude;
    size_t vertices;
  } cases[] = {{3, 1000, 4 * 400}, {1, 3, 2 * 4}, {0, 10, 0}, {3, 2, 0}};
  // A longitude of 1000 is held to 399 and gives 4 rings of 400 vertices. The smallest body that
  // draws has 3 segments and 1 band; with 2 segments or no band BuildGeometry returns false and
  // adds no vertices.
  for (const auto& c : cases) {
    CVisCylinderElement k;
    k.latitude.current = c.latitude;
    k.longitude.current = c.longitude;
    CVisGeometry kg;
    EXPECT_EQ(k.BuildGeometry(kg), c.vertices > 0) << c.longitude;
    EXPECT_EQ(kg.positions.size(), c.vertices) << c.longitude;
  }
}

TEST(VisShapes, SphereRingsHemisphereAndCut) {
  CVisSphereElement sphere;
  sphere.hemisphere.current = 1;
  CVisGeometry g;
  ASSERT_TRUE(sphere.BuildGeometry(g));
  EXPECT_EQ(g.positions.size(), 19u * 19u);  // 19 rings of 19 vertices
  // The middle ring (radius -10 at 270 degrees) ends half way round, at azimuth 180 degrees.
  const CVector3 last = g.positions[9 * 19 + 18];
  EXPECT_NEAR(last.x, 0.0f, 1e-3f);
  EXPECT_NEAR(last.z, 10.0f, 1e-3f);
  EXPECT_NEAR(g.positions[9 * 19].z, -10.0f, 1e-3f);
  EXPECT_NEAR(g.positions[0].y, -10.0f, 1e-4f);  // the bottom pole first

  CVisSphereElement cut;
  // The cut is a fraction of the height from the bottom pole: -10 + 0.5 * 20 = 0 is the equator. A
  // fraction of 0 leaves no height at all, so nothing is built.
  cut.yTopCut.current = 0.5f;
  CVisGeometry c;
  ASSERT_TRUE(cut.BuildGeometry(c));
  EXPECT_NEAR(c.positions.back().y, 0.0f, 1e-4f);  // ends at the equator
  cut.yTopCut.current = 0.0f;
  EXPECT_FALSE(cut.BuildGeometry(c));
}

TEST(VisShapes, BoxesOfTheRingsAndTheSquare) {
  // A square of size scale 2: its box under an identity parent, also when not drawn.
  CVisRectangleElement rectangle;
  rectangle.sizeScale.current = 2.0f;
  // Render still computes the world box when told not to draw, and the bounds pass of the library
  // can be built on that. Size scale 2 gives a half side of 20, so the unscaled square reaches 10.
  rectangle.Render(Matrix::Identity(), false);
  ExpectBox(rectangle.boundingBox, CVector3(-20, -20, 0), CVector3(20, 20, 0));
  // A nearly invisible blended square keeps its box.
  CVisRectangleElement faint;
  faint.blendFunc.current = 2;
  faint.color.current[3] = 0.5f;
  faint.alphaIntensity.current = 0.01f;
  // An element too faint to be seen leaves Render before its box is written, so the box is still
  // the -50 to 50 it was made with. A box read after Render is therefore not always the element's
  // extent.
  faint.Render(Matrix::Identity(), false);
  ExpectBox(faint.boundingBox, CVector3(-50, -50, -50), CVector3(50, 50, 50));

  CVisFlatTorusElement ring;
  // Four segments put vertices exactly on the x and z axes, so the box of the vertices reaches the
  // full outer radius of 20. With a count not divisible by four it would fall short on some side.
  ring.segments.current = 4;
  ring.Render(Matrix::Identity(), false);
  ExpectBox(ring.boundingBox, CVector3(-20, 0, -20), CVector3(20, 0, 20));
  // Fewer than one segment: nothing, and the box stays.
  for (const int segments : {0, -3}) {
    CVisFlatTorusElement empty;
    empty.segments.current = segments;
    CVisGeometry g;
    EXPECT_FALSE(empty.BuildGeometry(g));
    empty.Render(Matrix::Identity(), false);
    ExpectBox(empty.boundingBox, CVector3(-50, -50, -50), CVector3(50, 50, 50));
  }

  CVisTorusElement torus;
  torus.Render(Matrix::Identity(), false);
  // The box is that of a ring of radius 20 with a tube of 5: 20 + 5 = 25 outwards and 5 up and
  // down.
  ExpectBox(torus.boundingBox, CVector3(-25, -5, -25), CVector3(25, 5, 25));
}

TEST(VisShapes, TheTorusRingIsHeldTo400Vertices) {
  const struct {
    int latitude;
    int stripLength;
  } cases[] = {{4, 10}, {399, 800}, {400, 800}, {5000, 800}};
  for (const auto& c : cases) {
    CVisTorusElement torus;
    // Longitude is the number of strips here and latitude the steps around the ring. A strip has
    // two vertices for each of latitude + 1 positions: 4 gives 10, and anything from 399 up is
    // held to 2 * 400 = 800.
    torus.longitude.current = 2;
    torus.latitude.current = c.latitude;
    CVisGeometry g;
    ASSERT_TRUE(torus.BuildGeometry(g)) << c.latitude;
    ASSERT_EQ(g.stripLengths.size(), 2u);
    EXPECT_EQ(g.stripLengths[0], c.stripLength) << c.latitude;
  }
}

// ---- lights in a recording grid

class CRecordingGrid final : public CLightSourceHooks {
 public:
  // Counts all owners as active, so no light is kept out of the grid on its owner's account and
  // the set shows just what the elements themselves asked for.
  bool IsOwnerActive(const CLightObject&) const override { return true; }
  void UpdateInGrid(CLightSource& light) override {
    // The set holds the addresses of the lights now listed; a second update of the same light adds
    // nothing. The cell range is written along with it, 0 when listed and -1 when removed, so the
    // light's own record agrees with the set.
    listed.insert(&light);
    for (int32_t& c : light.cellRange) c = 0;
  }
  void RemoveFromGrid(CLightSource& light) override {
    listed.erase(&light);
    for (int32_t& c : light.cellRange) c = -1;
  }
  std::set<CLightSource*> listed;
};

class VisLights : public ::testing::Test {
 protected:
  void SetUp() override {
    // The hooks are global, so the earlier ones are kept and put back in TearDown. Lights made in
    // a test body are destroyed before TearDown runs, so their removal still reaches this grid.
    saved_ = GetLightSourceHooks();
    SetLightSourceHooks(&grid_);
  }
  void TearDown() override { SetLightSourceHooks(saved_); }
  CRecordingGrid grid_;
  CLightSourceHooks* saved_ = nullptr;
};

TEST_F(VisLights, TheLightTakesItsRangeColourAndPlace) {
  CVisLightElement light;
  light.startFalloff.current = 30.0f;
  light.endFalloff.current = 5.0f;
  light.color.current[0] = 0.5f;
  light.color.current[3] = 0.2f;
  light.castsDynamicShadow.current = 1;
  const float position[3] = {1, 2, 3};
  light.position.SetVector(position);
  light.Update(Matrix::Identity(), true);
  // A start of 30 and an end of 5 come out as a near range of 5 and a far range of 30, in the
  // order the light source needs. Of the colour's alpha of 0.2 nothing is passed on: w is 1.
  EXPECT_EQ(light.light.nearRange, 5.0f);
  EXPECT_EQ(light.light.farRange, 30.0f);
  EXPECT_EQ(light.light.currentColour.x, 0.5f);
  EXPECT_EQ(light.light.currentColour.w, 1.0f);
  EXPECT_EQ(light.light.position.y, 2.0f);
  EXPECT_EQ(light.light.castsDynamicShadows, 1);
  EXPECT_EQ(light.light.dynamic, 1);
  EXPECT_EQ(grid_.listed.count(&light.light), 1u);
  // Turned off it keeps its last state.
  light.turnedOn.current = 0;
  light.startFalloff.current = 1.0f;
  light.Update(Matrix::Identity(), true);
  EXPECT_EQ(light.light.farRange, 30.0f);
}

TEST_F(VisLights, TheSpotConeIsHeldTo90UnlessItIs180) {
  // Pairs of the angle asked and the cutoff set. They follow OpenGL's rule for a spot cutoff: 0 to
  // 90 degrees, or the special value 180 for light in all directions. So 120 becomes 90, -5
  // becomes 0, and 180 is let through.
  const float cases[][2] = {{120, 90}, {180, 180}, {20, 20}, {-5, 0}};
  for (const auto& c : cases) {
    // The spot lives for one turn of the loop, and its destruction must take the light out of the
    // grid. A light left behind would be a dangling pointer in the set.
    CVisSpotLightElement spot;
    spot.spreadAngle.current = c[0];
    spot.Update(Matrix::Identity(), false);
    EXPECT_EQ(spot.light.spotCutoff, c[1]) << c[0];
    EXPECT_EQ(spot.light.nearRange, 10.0f);
    EXPECT_EQ(spot.light.farRange, 40.0f);
  }
  EXPECT_TRUE(grid_.listed.empty());  // each left the grid with its element
}

TEST_F(VisLights, TheBoundsPassLeavesNoLightInTheGrid) {
  CVisEffect effect;
  effect.elements.emplace_back(CreateVisEffectElement(VISFX_LIGHT));
  effect.elements.emplace_back(CreateVisEffectElement(VISFX_SPOT_LIGHT));
  // Measuring runs the elements as a player would, which lists their lights. The pass has to take
  // them out again, or effects merely held by the library would light the scene.
  CVisEffectLibrary::ComputeBounds(effect, true);
  EXPECT_TRUE(grid_.listed.empty());
  // Lights leave their box as made.
  ExpectBox(effect.boundingBox, CVector3(-50, -50, -50), CVector3(50, 50, 50));
}

// ---- the library on the fixture's file system

class VisLibrary : public EffectsFixture {
 protected:
  // The library is global and would carry its effects into the next test. Removing an element
  // takes it out of the list, so index 0 is the next one until the list is empty. Both happen
  // before the base class takes its file system and objects down.
  void TearDown() override {
    gVisEffectLibrary.Clear();
    while (!effect_.elements.IsEmpty()) effect_.elements[0]->Remove(&effect_);
    EffectsFixture::TearDown();
  }
  void PutEffect(const std::string& name, const std::string& bytes) {
    Put("globals/visefx/" + name + ".vis", bytes);
  }
  // Gives the names in the library's own order, so comparing with a list checks sorting and
  // content together.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < gVisEffectLibrary.GetCount(); ++i)
      names.push_back(gVisEffectLibrary.GetEntry(i)->name);
    return names;
  }
  CCombatEffect effect_;
};

TEST_F(VisLibrary, EffectsLoadOnceAndSortByName) {
  // The files are loaded as b, a, c, so the order a, b, c afterwards can only come from the
  // library's sorting.
  for (const char* name : {"b", "a", "c"}) PutEffect(name, Effect(1, Rectangle(1.0f)));
  for (const char* name : {"b", "a", "c"}) EXPECT_TRUE(gVisEffectLibrary.Load(name)) << name;
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_NE(gVisEffectLibrary.Find("B"), nullptr);
  EXPECT_EQ(gVisEffectLibrary.Find("B")->name, "b");
  EXPECT_EQ(gVisEffectLibrary.Find("d"), nullptr);
  // A name in other letters finds the loaded effect without opening a file.
  PutEffect("a", "damaged");
  // The file of "a" now holds nonsense, so Load can succeed only by finding the effect already in
  // memory. A changed file is therefore not seen until the library is cleared.
  EXPECT_TRUE(gVisEffectLibrary.Load("A"));
  EXPECT_EQ(gVisEffectLibrary.GetCount(), 3);
  EXPECT_FALSE(gVisEffectLibrary.Load("missing"));
  EXPECT_EQ(gVisEffectLibrary.GetCount(), 3);
  gVisEffectLibrary.Clear();
  EXPECT_EQ(gVisEffectLibrary.Find("a"), nullptr);
}

TEST_F(VisLibrary, LoadAllTakesEveryFileOfTheFolder) {
  for (const char* name : {"Zed", "alpha", "Mid"}) PutEffect(name, Effect(1, Rectangle(1.0f)));
  // States five elements and stores none. LoadAll must pass over this one and go on with the
  // others; a file with another ending is not tried as an effect at all.
  PutEffect("broken", Effect(5, ""));
  Put("globals/visefx/notes.txt", "not an effect");
  gVisEffectLibrary.LoadAll();
  // The order ignores case: by plain character codes the capitals would come first, as Mid, Zed,
  // alpha.
  EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "Mid", "Zed"}));
  EXPECT_NE(gVisEffectLibrary.Find("zed"), nullptr);
}

TEST_F(VisLibrary, ClearingPreparesTheLoadedTemplatesEffectsAgain) {
  CTemplateManager templates;
  templates.Init();
  auto loaded = std::make_unique<CBaseTemplate>(-1, "loaded", nullptr);
  loaded->SetLoaded(true);
  loaded->SetEffectsPrepared(true);
  // The manager takes over the template on the next line, so this plain pointer stays valid for as
  // long as the manager holds it. Clear must reset the flag, since a template marked as prepared
  // would otherwise count on effects that are gone.
  CBaseTemplate* kept = loaded.get();
  templates.SetTemplateAt(std::move(loaded), -1);
  PutEffect("t", Effect(1, Rectangle(1.0f)));
  ASSERT_TRUE(gVisEffectLibrary.Load("t"));
  gVisEffectLibrary.Clear();
  EXPECT_EQ(gVisEffectLibrary.GetCount(), 0);
  EXPECT_FALSE(kept->AreEffectsPrepared());
}

TEST_F(VisLibrary, BoundsCoverTheEnabledElements) {
  PutEffect("t", Effect(1, Rectangle(2.0f)));
  PutEffect("none", Effect(0, ""));
  PutEffect("off",
            Effect(1, Item("type", int32_t{VISFX_RECTANGLE}) + Chunk("efxv", Item<uint8_t>("effE", 0))));
  // An effect without elements and one whose element is disabled both load successfully. Their box
  // keeps the empty bounds and is not valid, so users of the box must ask IsValid first.
  for (const char* name : {"t", "none", "off"}) ASSERT_TRUE(gVisEffectLibrary.Load(name)) << name;
  const CVisEffect* t = gVisEffectLibrary.Find("t");
  ASSERT_EQ(t->elements.size(), 1u);
  ExpectBox(t->boundingBox, CVector3(-20, -20, 0), CVector3(20, 20, 0));
  for (const char* name : {"none", "off"}) {
    const CVisEffect* e = gVisEffectLibrary.Find(name);
    EXPECT_FALSE(e->boundingBox.IsValid()) << name;
    EXPECT_EQ(e->boundingBox.min.x, CBoundingBox::kEmptyBound) << name;
  }
}

TEST_F(VisLibrary, DamagedFilesLoadNothingAndSayWhich) {
  const std::string key = Chunk("akey", Item("time", 0.0f) + Item("valu", 1.0f));
  // A float parameter (type 1) with an envelope (control 1). The group built from it states three
  // keys but stores one, so the reader runs out of keys inside a chunk that is itself well formed.
  const std::string base = Item<uint8_t>("parT", 1) + Item<uint8_t>("cont", 1);
  const std::string manyKeys =
      Element(VISFX_RECTANGLE, Chunk("scSI", base + Chunk("enve", Item("nOfK", int32_t{3}) + key)));
  const std::string whole = Effect(1, Rectangle(2.0f));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"negative", Effect(-1, Rectangle(1.0f))},
      {"toomany", Effect(3, Rectangle(1.0f))},
      {"keys", Effect(1, manyKeys)},
      {"cut", whole.substr(0, whole.size() - 3)},
      {"nan", Effect(1, Element(VISFX_RECTANGLE, FloatGroup("scSI", std::nanf(""))))},
      // The size is a float parameter, stored as an integer one.
      {"type",
       Effect(1, Element(VISFX_RECTANGLE, Chunk("scSI", Item<uint8_t>("parT", 0) + Item<uint8_t>("cont", 0) +
                                                            Item("valu", int32_t{2}))))},
  };
  PutEffect("good", whole);
  // A sound effect is loaded first: after each damaged file the library must hold exactly this
  // one, neither half an effect more nor the good one lost.
  ASSERT_TRUE(gVisEffectLibrary.Load("good"));
  // Takes the lines logged so far out of the way, so that each case below counts just its own.
  NewTexts();
  for (const auto& c : cases) {
    PutEffect(c.name, c.bytes);
    EXPECT_FALSE(gVisEffectLibrary.Load(c.name)) << c.name;
    EXPECT_EQ(Names(), (std::vector<std::string>{"good"})) << c.name;
    const std::vector<std::string> lines = NewTexts();
    EXPECT_GE(Count(lines, std::string(c.name) + ".vis"), 1) << c.name;
  }
}

// Counts no batch holds: the element is refused as its file is read (before any of its geometry is
// built, so the load takes no longer than that of a small file), the log names the file, the element
// and the count, and the rest of the effect loads.
TEST_F(VisLibrary, AnElementOverACountsLimitIsRefusedAndTheRestLoads) {
  const auto intGroup = [](const char* tag, int32_t value) {
    return Chunk(tag, Item<uint8_t>("parT", 0) + Item<uint8_t>("cont", 0) + Item("valu", value));
  };
  // The value of 4 and the first key are within the limit and the key at 1 s is not. A check of
  // the plain value would let this element through, so the keys must be looked at too.
  const auto keyedGroup = [](const char* tag, float key) {
    return Chunk(tag, Item<uint8_t>("parT", 0) + Item<uint8_t>("cont", 1) +
                          Chunk("enve", Item("nOfK", int32_t{2}) +
                                            Chunk("akey", Item("time", 0.0f) + Item("valu", 4.0f)) +
                                            Chunk("akey", Item("time", 1.0f) + Item("valu", key))) +
                          Item("valu", int32_t{4}));
  };
  const struct {
    const char* name;
    int32_t kind;
    std::string content;
    const char* count;
  } cases[] = {
      {"lissajou", VISFX_LISSAJOU, intGroup("nOfP", 20000000), "Number of primitives"},
      {"sphere", VISFX_SPHERE, intGroup("lati", INT32_MAX), "Latitude"},
      {"sphere_around", VISFX_SPHERE, intGroup("long", kVisMaxCount + 1), "Longitude"},
      {"cylinder", VISFX_CYLINDER, intGroup("lati", 1 << 30), "Latitude"},
      {"ring", VISFX_FLAT_TORUS, intGroup("segm", INT32_MAX), "Num of segments"},
      {"torus", VISFX_TORUS, intGroup("long", 100000), "Longitude"},
      {"torus_around", VISFX_TORUS, intGroup("lati", 100000), "Latitude"},
      {"spikes", VISFX_FANTASY_STAR, FloatGroup("nuOS", 1e9f), "Number of spikes"},
      {"keyed", VISFX_LISSAJOU, keyedGroup("nOfP", 1e9f), "Number of primitives"},
  };
  NewTexts();
  for (const auto& c : cases) {
    // The refused element comes first, with a sound rectangle behind it. That the rectangle is
    // read and alone decides the box shows that the reader went on at the right place after the
    // refusal.
    PutEffect(c.name, Effect(2, Element(c.kind, c.content) + Rectangle(2.0f)));
    ASSERT_TRUE(gVisEffectLibrary.Load(c.name)) << c.name;
    const CVisEffect* effect = gVisEffectLibrary.Find(c.name);
    ASSERT_EQ(effect->elements.size(), 1u) << c.name;
    EXPECT_EQ(effect->elements[0]->kind, VISFX_RECTANGLE) << c.name;
    ExpectBox(effect->boundingBox, CVector3(-20, -20, 0), CVector3(20, 20, 0));
    const std::vector<std::string> lines = NewTexts();
    EXPECT_EQ(Count(lines, std::string(c.name) + ".vis: element 0 (" + GetVisEffectElementKindName(c.kind) +
                               "): \"" + c.count + "\" is over its limit of 65535"),
              1)
        << c.name;
  }
  // At the limit the element loads; what it builds in a frame is what its batch holds.
  PutEffect("full", Effect(2, Element(VISFX_FLAT_TORUS, intGroup("segm", kVisMaxCount)) +
                                  Element(VISFX_LISSAJOU, intGroup("nOfP", kVisMaxCount))));
  ASSERT_TRUE(gVisEffectLibrary.Load("full"));
  ASSERT_EQ(gVisEffectLibrary.Find("full")->elements.size(), 2u);
  // The static cast relies on the order in the file: the flat torus was written first. At 65535
  // segments a ring would need 2 * 65536 = 131072 vertices, so what is built is cut to the batch's
  // size.
  auto& ring = static_cast<CVisFlatTorusElement&>(*gVisEffectLibrary.Find("full")->elements[0]);
  CVisGeometry g;
  ASSERT_TRUE(ring.BuildGeometry(g));
  EXPECT_EQ(g.positions.size(), static_cast<size_t>(kVisBatchVertices));
}

// The bounds pass does at most kVisBoundsWork: an effect of many large rings (2002 vertices and 32 for
// each) is sampled at fewer times (its box is the same: the rings do not move); an effect of more than
// 1024 elements is refused.
TEST_F(VisLibrary, TheBoundsPassOfALargeEffectIsSampledAtFewerTimesAndTooManyElementsAreRefused) {
  const std::string ring = Element(
      VISFX_FLAT_TORUS,
      Chunk("segm", Item<uint8_t>("parT", 0) + Item<uint8_t>("cont", 0) + Item("valu", int32_t{1000})));
  std::string rings;
  for (int i = 0; i < 100; ++i) rings += ring;
  PutEffect("rings", Effect(100, rings));
  NewTexts();
  ASSERT_TRUE(gVisEffectLibrary.Load("rings"));
  const CVisEffect* effect = gVisEffectLibrary.Find("rings");
  ASSERT_EQ(effect->elements.size(), 100u);
  // The default outer radius is 20, and 1000 segments, being divisible by four, put vertices on
  // both axes. Fewer samples cannot change the box of something that does not move.
  ExpectBox(effect->boundingBox, CVector3(-20, 0, -20), CVector3(20, 0, 20));
  // A ring of 1000 segments has 2 * 1001 = 2002 vertices; with 32 more that is 2034, times 100
  // elements 203400. Nine passes come to 1830600 units.
  EXPECT_EQ(
      Count(NewTexts(), "Visual effect rings: 203400 units of work a pass, its box is taken at 9 times"), 1);
  // A ring of 100 segments is sampled at every pass, without the line.
  PutEffect("one", Effect(1, Element(VISFX_FLAT_TORUS,
                                     Chunk("segm", Item<uint8_t>("parT", 0) + Item<uint8_t>("cont", 0) +
                                                       Item("valu", int32_t{100})))));
  ASSERT_TRUE(gVisEffectLibrary.Load("one"));
  EXPECT_EQ(Count(NewTexts(), "its box is taken"), 0);

  std::string squares;
  // The loop runs to the limit inclusive and so writes one square too many, 1025. The stated count
  // matches the stored one, so the refusal is due to the number alone.
  for (int i = 0; i <= kVisMaxElements; ++i) squares += Rectangle(1.0f);
  PutEffect("crowd", Effect(kVisMaxElements + 1, squares));
  EXPECT_FALSE(gVisEffectLibrary.Load("crowd"));
  EXPECT_EQ(Count(NewTexts(), "crowd.vis: 1025 elements stated, 1025 stored (at most 1024)"), 1);
}

TEST_F(VisLibrary, AnElementOfAnUnknownKindIsSkipped) {
  PutEffect("mixed", Effect(3, Rectangle(1.0f) + Element(VISFX_KIND_COUNT, FloatGroup("scSI", 5.0f)) +
                                   Element(VISFX_TORUS, "")));
  NewTexts();
  // The unknown element counts towards the three stated, so the file is not taken for damaged even
  // though two elements are kept. Later elements move up: the torus is at index 1.
  ASSERT_TRUE(gVisEffectLibrary.Load("mixed"));
  const CVisEffect* mixed = gVisEffectLibrary.Find("mixed");
  ASSERT_EQ(mixed->elements.size(), 2u);
  EXPECT_EQ(mixed->elements[0]->kind, VISFX_RECTANGLE);
  EXPECT_EQ(mixed->elements[1]->kind, VISFX_TORUS);
  EXPECT_EQ(Count(NewTexts(), "unknown kind 14"), 1);
}

TEST_F(VisLibrary, ElementsWrittenAreReadBackAlike) {
  std::vector<std::unique_ptr<CVisEffectElement>> written;
  auto* cylinder = new CVisCylinderElement();
  cylinder->kind = VISFX_CYLINDER;
  // The values written differ from those a new element has, so a parameter that was not stored or
  // not read would come back with its default and be noticed.
  cylinder->enabled = 0;
  cylinder->radius.defaultValue = 4.0f;
  Keys(cylinder->height, {{0.0f, 1.0f}, {2.0f, 5.0f}});
  cylinder->height.interpolation = CVisEffectParameter::INTERPOLATE_CATMULL_ROM;
  cylinder->topColor.enabled = 1;
  // Keys channel 2 alone, to check that the envelope returns at the same channel and does not
  // slide down to channel 0.
  Keys(cylinder->bottomColor, {{0.5f, 0.25f}}, 2);
  written.emplace_back(cylinder);
  auto* event = new CVisGenerateEventElement();
  event->kind = VISFX_GENERATE_EVENT;
  event->eventName.SetText("OnBoom");
  written.emplace_back(event);
  Put("globals/visefx/.keep", "");
  {
    ChunkSaver saver;
    ASSERT_TRUE(saver.Open(ChunkSaver::MODE_WRITE, "globals\\visefx\\round.vis"));
    ASSERT_TRUE(SerializeVisEffectElements(saver, written));
    ASSERT_TRUE(saver.Close());
  }
  ASSERT_TRUE(gVisEffectLibrary.Load("round"));
  const CVisEffect* round = gVisEffectLibrary.Find("round");
  ASSERT_EQ(round->elements.size(), 2u);
  const auto* read = dynamic_cast<const CVisCylinderElement*>(round->elements[0].get());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->enabled, 0);
  EXPECT_EQ(read->radius.defaultValue, 4.0f);
  // The file stores the default; reading must set the current value from it as well, or an element
  // used before its first Update would show the constructor's value.
  EXPECT_EQ(read->radius.current, 4.0f);
  EXPECT_EQ(read->height.interpolation, CVisEffectParameter::INTERPOLATE_CATMULL_ROM);
  ASSERT_NE(read->height.envelopes[0], nullptr);
  EXPECT_EQ(read->height.envelopes[0]->keys.size(), 2u);
  EXPECT_EQ(read->height.envelopes[0]->keys[1].value, 5.0f);
  EXPECT_EQ(read->topColor.enabled, 1);
  ASSERT_NE(read->bottomColor.envelopes[2], nullptr);
  EXPECT_EQ(read->bottomColor.envelopes[2]->keys[0].time, 0.5f);
  EXPECT_EQ(read->radius.envelopes[0], nullptr);  // a constant parameter stores no envelope
  const auto* readEvent = dynamic_cast<const CVisGenerateEventElement*>(round->elements[1].get());
  ASSERT_NE(readEvent, nullptr);
  EXPECT_STREQ(readEvent->eventName.text, "OnBoom");
}

TEST_F(VisLibrary, TheDemoDataEffectLoads) {
  // The demo's file is copied into the test's own folder and loaded from there, so the library is
  // tested on real data without mounting the data folder.
  std::ifstream file(std::string(ENGINE_FIXTURES_DIR) + "/../../data/globals/visefx/ember_ring.vis",
                     std::ios::binary);
  ASSERT_TRUE(file.good());
  PutEffect("ember_ring", std::string(std::istreambuf_iterator<char>(file), {}));
  ASSERT_TRUE(gVisEffectLibrary.Load("ember_ring"));
  const CVisEffect* ring = gVisEffectLibrary.Find("ember_ring");
  ASSERT_EQ(ring->elements.size(), 2u);
  EXPECT_EQ(ring->elements[0]->kind, VISFX_FLAT_TORUS);
  EXPECT_EQ(ring->elements[1]->kind, VISFX_LIGHT);
  // The light's box (-50..50) and the ring's widest extent (16, reached at 1 s) both count.
  ExpectBox(ring->boundingBox, CVector3(-50, -50, -50), CVector3(50, 50, 50));
  // Kinds in the file must have produced the matching classes: the cast gives null otherwise, and
  // the check behind it stops the test before the pointer is used.
  const auto* torus = dynamic_cast<const CVisFlatTorusElement*>(ring->elements[0].get());
  ASSERT_NE(torus, nullptr);
  // 8 units at the loop's start (a key before it: the first key's own moment reads 0), 16 at 1 s.
  ASSERT_EQ(torus->outerRadius.envelopes[0]->keys.size(), 4u);
  EXPECT_EQ(torus->outerRadius.envelopes[0]->keys[1].time, 0.0f);
  EXPECT_EQ(torus->outerRadius.envelopes[0]->keys[1].value, 8.0f);
  // The warm light is played without its guide spheres.
  const auto* light = dynamic_cast<const CVisLightElement*>(ring->elements[1].get());
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->drawLight.current, 0);
}

TEST_F(VisLibrary, TheObjectManagerLoadsThroughTheEffectsLayer) {
  PutEffect("t", Effect(1, Rectangle(2.0f)));
  EXPECT_TRUE(objects_->LoadEfx3DVisualization("t"));
  EXPECT_NE(gVisEffectLibrary.Find("t"), nullptr);
  EXPECT_FALSE(objects_->LoadEfx3DVisualization("absent"));
  // Without the effects layer nothing loads.
  CSceneEffectsHooks* hooks = GetSceneEffectsHooks();
  // "t" is already in the library, and the request must still fail: it goes through the hooks and
  // not to the library directly. The hooks are global and are put back at once for the teardown
  // and later tests.
  SetSceneEffectsHooks(nullptr);
  EXPECT_FALSE(objects_->LoadEfx3DVisualization("t"));
  SetSceneEffectsHooks(hooks);
}

// ---- the event and the sound, played for an object

class CCountingObject final : public CBaseObject {
 public:
  // Records the ids in order of arrival, so a test can check both which event came and how often.
  bool OnNotify(CNotifyEvent event, const CValue& source, const CValue& target) override {
    events.push_back(event.id);
    return true;
  }
  std::vector<int32_t> events;
};

// A player's loop over the element from 0 s in steps, for the seconds given.
void Play(CVisEffectElement& element, double seconds, double step, bool quiet) {
  // Includes both ends: 1.0 s in steps of 0.1 gives 11 calls, from 0 to 1.0. The small allowance
  // keeps the last call when the product comes out a rounding error above the end. The clock
  // starts at 0 with each call of Play.
  for (int i = 0; i * step <= seconds + 1e-9; ++i)
    element.Advance(Ticks(i * step), Ticks(i * step), Matrix::Identity(), quiet);
}

TEST_F(VisLibrary, TheEventReachesThePlayedObjectOncePerPass) {
  auto* object = new CCountingObject();
  objects_->AddObject(object, nullptr);
  auto* player = new CSfxElement();
  // The event finds its receiver through a chain: the element's owner is the player, the player is
  // attached to the effect, and the effect names its source object. Leaving out one link means
  // that nobody is told.
  player->Attach(&effect_, nullptr);
  effect_.sourceObject = object;
  CVisGenerateEventElement event;
  event.owner = player;
  event.eventName.SetText("OnBoom");
  Keys(event.generateEvent, {{0.5f, 1.0f}});
  // Events travel as ids from the string pool, so the text is turned into the same id for
  // comparison.
  const int32_t boom = gStringPool.FindOrAdd("OnBoom");
  Play(event, 1.0, 0.1, false);
  EXPECT_EQ(object->events, (std::vector<int32_t>{boom}));
  // A second pass after a restart sends it again; without an owner nothing is sent.
  event.generateEvent.Restart();
  Play(event, 1.0, 0.1, false);
  EXPECT_EQ(object->events.size(), 2u);
  // Without an owner the trigger is still consumed: fired ends at 0, so the event is not sent late
  // if an owner is set afterwards.
  event.owner = nullptr;
  event.generateEvent.Restart();
  Play(event, 1.0, 0.1, false);
  EXPECT_EQ(object->events.size(), 2u);
  EXPECT_EQ(event.generateEvent.fired, 0);
  // The effect is a member of the fixture and lives on into the teardown, so it gives up its
  // pointer to the object first.
  effect_.sourceObject = nullptr;
}

TEST_F(VisLibrary, TheSoundPlaysOnceAtItsKeyAndNotInTheBoundsPass) {
  constexpr int kRate = 44100;
  PutSound("tone.wav", test::WavBytes(test::Tone(1, kRate, 0.3, 440), 1, kRate));
  StartGameEngine();
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float origin[4] = {0, 0, 0, 1};
  // The listener stands at the origin, where the identity matrix also puts the element, so
  // distance does not weaken the tone.
  gSoundEngine.SetListenerTransform(identity, origin);
  auto sound = std::make_unique<CVisSoundElement>();
  sound->name.SetText("tone.wav");
  Keys(sound->playSound, {{0.5f, 1.0f}});
  // Quiet (the bounds pass): nothing is heard.
  Play(*sound, 1.0, 0.1, true);
  SettleGame();
  EXPECT_LT(test::Listen(RenderGame(0.3), kRate, 0.0, 0.3).rms, 1.0);
  // Played: before its key nothing, after it the tone, once.
  sound->playSound.Restart();
  // Restart sets the flag to the parameter's default; clearing it as well makes sure that nothing
  // is left over from the quiet pass to start the sound before its key.
  sound->playSound.fired = 0;
  Play(*sound, 0.4, 0.1, false);
  SettleGame();
  EXPECT_LT(test::Listen(RenderGame(0.2), kRate, 0.0, 0.2).rms, 1.0);
  // Goes on from 0.5 s by hand, because Play would begin at 0 again. The key at 0.5 s is met by
  // the step after it, whose interval from 0.5 to 0.6 s contains it.
  for (int i = 5; i <= 10; ++i) sound->Advance(Ticks(i * 0.1), Ticks(i * 0.1), Matrix::Identity(), false);
  SettleGame();
  const test::CHeard heard = test::Listen(RenderGame(0.25), kRate, 0.0, 0.25);
  EXPECT_GT(heard.rms, 500.0);
  EXPECT_NEAR(heard.hertz, 440.0, 20.0);
  SettleGame();
  // Renders 0.3 s and throws them away, as long as the whole tone lasts, so its remainder is over.
  // Silence after that shows that it was started once and does not loop.
  RenderGame(0.3);
  EXPECT_LT(test::Listen(RenderGame(0.3), kRate, 0.0, 0.3).rms, 1.0);
  // Under the draw filter's effect-sound bit the trigger is taken but nothing plays.
  GameFrame().drawFilter = 0x200;
  sound->playSound.Restart();
  Play(*sound, 1.0, 0.1, false);
  // The frame's filter is global and is cleared straight after playing. The flag at 0 and the
  // silence afterwards show that the sound was dropped and not put off until the filter was
  // lifted.
  GameFrame().drawFilter = 0;
  EXPECT_EQ(sound->playSound.fired, 0);
  SettleGame();
  EXPECT_LT(test::Listen(RenderGame(0.3), kRate, 0.0, 0.3).rms, 1.0);
}

}  // namespace
