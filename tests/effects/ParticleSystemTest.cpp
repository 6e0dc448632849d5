// Particle systems without a window: the template's class, text, defaults and key table, the ring, the
// emission clock (backlog, rate 0, the path between two frames, reverse flight), the ageing and drawing
// steps written to a recording sink (retirement, future births, tiles, colours, lines, the velocity
// modes' normal), the object's script methods and visibility, and the savegame record.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/reflection/PropertyList.h"
#include "core/storage/ChunkSaver.h"
#include "platform/tolua/ToLua.h"
#include "script/LuaSystem.h"
#include "tests/core/storage/SavedItems.h"
#include "tests/effects/ParticleFixture.h"

namespace test {
namespace {

class ParticleTemplates : public ParticleFixture {};

TEST_F(ParticleTemplates, TheFactoryBuildsTheKindWithItsDefaultsAndText) {
  CParticleSystemTemplate& tmpl = NewTemplate("Smoke");
  EXPECT_STREQ(tmpl.GetClassName(), "CParticleSystemTemplate");
  EXPECT_STREQ(tmpl.GetObjectClassName(), "CParticleSystemObject");
  // The type is a bit mask: masking and comparing with the constant itself asks that its bits are
  // set and leaves room for others.
  EXPECT_EQ(tmpl.GetType() & TYPE_PARTICLE_SYSTEM, TYPE_PARTICLE_SYSTEM);
  EXPECT_TRUE(tmpl.HasFile());
  EXPECT_TRUE(tmpl.IsHelperTemplate());
  EXPECT_FLOAT_EQ(tmpl.Wireframe_color.y, 1.0f);
  EXPECT_FLOAT_EQ(tmpl.Emitter_x_cycle_offset, 0.25f);
  EXPECT_FLOAT_EQ(tmpl.Emitter_y_cycle_offset, 0.0f);

  const std::string text = tmpl.GetPropertyList()->WriteToString(&tmpl);
  // Each expected line ends with its newline, so a value written with further digits or components
  // fails the search. The order of the lines is left to the two comparisons below.
  for (const char* line : {"Hardware_shader SimpleParticleSystem\n", "Blend_function 2\n", "Face_camera 1\n",
                           "Start_velocity 0 1 0 1\n", "Time_0 0.330000\n", "Rand_velocity 0.100000\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  // The texture is written with an empty value until one is named.
  EXPECT_NE(text.find("Texture \n"), std::string::npos) << text;
  // The particle rows follow the group template's.
  EXPECT_LT(text.find("Wireframe_color"), text.find("Hardware_shader"));
  // Only a few landmarks are compared: a group template property comes before the first particle
  // row, and the emitter cycle offsets come after it.
  EXPECT_LT(text.find("Hardware_shader"), text.find("Emitter_z_cycle_offset"));
}

TEST_F(ParticleTemplates, TheKeyTableFollowsTheNodes) {
  // Marks the entries of the key table that no key fills; such a row's size is not compared.
  constexpr float kUnused = CParticleSystemTemplate::kUnusedKeyTime;
  // A node that is on inserts a key at its share of the life, between the start and the end. With
  // a life of 10 and Time_0 at 0.3, node 0 alone gives keys at 0, 3 and 10 with sizes 1 (the
  // default start), 2 (Size_0) and 4 (End_size). With both nodes off, the end key moves up to
  // index 1.
  const struct {
    int node0, node1;
    float times[4];
    float sizes[3];
  } rows[] = {
      {0, 0, {0, 10, kUnused, kUnused}, {1, 4, 0}},
      {1, 0, {0, 3, 10, kUnused}, {1, 2, 4}},
      {0, 1, {0, 6, 10, kUnused}, {1, 3, 4}},
      {1, 1, {0, 3, 6, 10}, {1, 2, 3}},
  };
  // A new template for each row keeps the keys of one row from showing up in the next.
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.node0 << row.node1);
    CParticleSystemTemplate tmpl;
    tmpl.SetDefaults();
    tmpl.Life_time = 10;
    tmpl.Time_0 = 0.3f;
    tmpl.Time_1 = 0.6f;
    tmpl.Size_0 = 2;
    tmpl.Size_1 = 3;
    tmpl.End_size = 4;
    tmpl.Node_0 = row.node0;
    tmpl.Node_1 = row.node1;
    // The fields were set directly, so the table still holds the keys of the defaults until it is
    // rebuilt here.
    tmpl.RebuildKeys();
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(tmpl.GetKey(k).time, row.times[k]) << k;
    for (int k = 0; k < 3; ++k) {
      if (row.times[k] != kUnused) EXPECT_FLOAT_EQ(tmpl.GetKey(k).size, row.sizes[k]) << k;
    }
  }
  // The default table: black and opaque to white and clear.
  CParticleSystemTemplate defaults;
  // No RebuildKeys follows: SetDefaults fills the table by itself. Both nodes are off by default,
  // so index 1 is already the end key.
  defaults.SetDefaults();
  EXPECT_FLOAT_EQ(defaults.GetKey(0).alpha, 1.0f);
  EXPECT_FLOAT_EQ(defaults.GetKey(1).red, 1.0f);
  EXPECT_FLOAT_EQ(defaults.GetKey(1).alpha, 0.0f);
}

TEST_F(ParticleTemplates, TheFileIsReadAndTheKeysFollowIt) {
  // The file names four properties; the rest have to come from SetDefaults, as Tiles_x does below.
  PutTemplate("smoke.tmpdata", TemplateText("Smoke", 4098,
                                            "    Texture particles\\smoke.tga\n"
                                            "    Spawning_rate 4\n"
                                            "    Node_1 1\n"
                                            "    Life_time 5\n"));
  CParticleSystemTemplate tmpl(40, "Smoke", "Templates\\smoke.tmpdata");
  tmpl.SetDefaults();
  // The test does not rebuild the keys itself, so the times checked below show that reading the
  // file does it.
  tmpl.ReadData();
  ASSERT_TRUE(tmpl.IsLoaded());
  EXPECT_STREQ(tmpl.Texture.Get(), "particles\\smoke.tga");
  EXPECT_FLOAT_EQ(tmpl.Spawning_rate, 4.0f);
  EXPECT_EQ(tmpl.Tiles_x, 1);
  EXPECT_EQ(tmpl.Node_1, 1);
  // The keys follow what was read: the second node at 0.66 of the life of 5.
  EXPECT_FLOAT_EQ(tmpl.GetKey(1).time, 3.3f);
  // Node 0 is off, so the end key follows the second node directly, at index 2 and at the full
  // life of 5.
  EXPECT_FLOAT_EQ(tmpl.GetKey(2).time, 5.0f);
}

// --- The simulator ---------------------------------------------------------------------------------------

class ParticleSimulation : public ParticleFixture {
 protected:
  // The random part of the velocity is taken out, so positions and velocities can be compared with
  // exact numbers.
  void SetUp() override {
    ParticleFixture::SetUp();
    tmpl_.SetDefaults();
    tmpl_.Rand_velocity = 0;
  }
  // Call this after the template's values are set: it rebuilds the keys from them, and Init sizes
  // the ring from the rate and the life. There is no owner object, and emission starts at `now`. A
  // second call binds the same system anew.
  void Bind(double now = 0.0) {
    tmpl_.RebuildKeys();
    system_.Init(Seconds(now), &tmpl_, nullptr);
    system_.Start(Seconds(now));
  }
  // Copies the particles from the oldest to the newest. `head` is the slot after the newest one
  // and wraps at the capacity, so head equal to tail means empty, and a ring of 101 slots holds
  // 100 particles.
  std::vector<CParticle> Live() const {
    std::vector<CParticle> live;
    for (int32_t i = system_.tail; i != system_.head; i = (i + 1) % system_.capacity)
      live.push_back(system_.particles[static_cast<size_t>(i)]);
    return live;
  }
  // Runs the ageing and drawing step into a sink. This changes the ring too, as dead particles are
  // retired by moving `tail`. The vertex format follows textureId (quads with a texture, lines
  // without), so set that first.
  std::vector<CWrittenVertex> Draw(float alpha = 1.0f) {
    CRecordingSink sink(system_.GetVertexFormat());
    system_.WriteVertices(sink, system_.GetModelMatrix(), alpha);
    return sink.vertices;
  }
  // The offset goes into the fourth row of the matrix, where the emitter's position is read.
  static Matrix Translation(float x, float y, float z) {
    Matrix m = Matrix::Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
  }

  // Declared before the system that keeps its address, so it is destroyed after it.
  CParticleSystemTemplate tmpl_;
  CParticleSystem system_;
};

TEST_F(ParticleSimulation, TheRingHoldsALifeOfParticlesAndOneMore) {
  // The capacity is rate times life, rounded up, plus one slot that stays free: 0.5 x 3 = 1.5
  // gives 2 + 1 = 3, and 3 x 0.1 = 0.3 gives 1 + 1 = 2. A rate of 0 still gets its one slot.
  // Hardware drawing needs no ring, and a negative or not finite rate gets none.
  const struct {
    float rate, life;
    bool hardware;
    int32_t capacity;
  } rows[] = {{10, 10, false, 101}, {10, 10, true, 0},   {0.5f, 3, false, 3},      {0, 10, false, 1},
              {3, 0.1f, false, 2},  {NAN, 10, false, 0}, {INFINITY, 10, false, 0}, {-5, 10, false, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.rate << " x " << row.life);
    tmpl_.Spawning_rate = row.rate;
    tmpl_.Life_time = row.life;
    CParticleSystem system;
    system.Init(CGameTime::ZERO, &tmpl_, nullptr);
    system.AllocateParticles(row.hardware);
    EXPECT_EQ(system.capacity, row.capacity);
    EXPECT_EQ(system.particles != nullptr, row.capacity > 0);
  }
  // A rate or life that gives no ring is logged.
  EXPECT_TRUE(LoggedPart("gives no particle ring"));
  // Without Init there is no template to take a rate and a life from, so the ring stays empty.
  CParticleSystem unbound;
  unbound.AllocateParticles(false);
  EXPECT_EQ(unbound.capacity, 0);
}

// At 10 a second, 600 particles are due after 60 seconds, but the ring holds 100. The backlog is
// cut to the newest 100, born from 50.1 to 60.0, instead of being emitted from its old end.
TEST_F(ParticleSimulation, APauseOfAMinuteEmitsTheRingLessOneEndingNow) {
  Bind();
  ASSERT_EQ(system_.capacity, 101);
  system_.SetTime(Seconds(60.0));
  system_.Emit(Matrix::Identity());
  const std::vector<CParticle> live = Live();
  ASSERT_EQ(live.size(), 100u);
  for (size_t i = 1; i < live.size(); ++i)
    EXPECT_NEAR(live[i].birthTime - live[i - 1].birthTime, 0.1f, 1e-4f) << i;
  EXPECT_NEAR(live.back().birthTime, 60.0f, 1e-4f);
  // The next frame, a tenth of a second on, emits one more and drops the oldest.
  system_.SetTime(Seconds(60.1));
  system_.Emit(Matrix::Identity());
  ASSERT_EQ(Live().size(), 100u);
  EXPECT_NEAR(Live().back().birthTime, 60.1f, 1e-4f);
}

TEST_F(ParticleSimulation, ARateOfZeroEmitsNothingAndKeepsTheEmitterMatrix) {
  // Either factor at 0 makes the effective rate 0, for which there is no interval between two
  // particles.
  const struct { float rate, multiplier; } rows[] = {{0, 1}, {10, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.rate << " x " << row.multiplier);
    tmpl_.Spawning_rate = row.rate;
    Bind();
    system_.spawnMultiplier = row.multiplier;
    system_.SetTime(Seconds(5.0));
    system_.Emit(Translation(4, 5, 6));
    EXPECT_EQ(system_.GetParticleCount(), 0);
    // The translated matrix passed to Emit is not stored, because emission ends before the step
    // that remembers the emitter's place.
    EXPECT_TRUE(system_.prevEmitterMatrix.IsIdentity());
  }
}

// The emitter moves from 0 to 10 within one second while ten particles fall due. Each is placed
// where the emitter was at its own birth time, so the one born at 0.3 starts at x = 3 and the
// last, at 0.9, at x = 9.
TEST_F(ParticleSimulation, ParticlesDueBetweenFramesAreSpreadAlongTheEmittersPath) {
  Bind();
  system_.SetTime(Seconds(1.0));
  system_.Emit(Translation(10, 0, 0));
  const std::vector<CParticle> live = Live();
  ASSERT_EQ(live.size(), 10u);
  for (size_t i = 0; i < live.size(); ++i) {
    EXPECT_NEAR(live[i].position.x, static_cast<float>(i), 1e-4f) << i;
    EXPECT_NEAR(live[i].velocity.y, 1.0f, 1e-6f);
  }
  // The matrix of this frame becomes the start of the path for the next one.
  EXPECT_FLOAT_EQ(system_.prevEmitterMatrix.m[3][0], 10.0f);
}

// With a velocity of 1 upwards and a life of 4, the flight ends at y = 4. The reversed particle is
// emitted there and comes back to the emitter at y = 0.
TEST_F(ParticleSimulation, AReversedParticleStartsAtTheEndOfItsFlightAndReturns) {
  tmpl_.Reverse_velocity_and_position = 1;
  tmpl_.Life_time = 4;
  Bind();
  // Any id other than 0 selects the quads. No texture is needed behind it, since the vertices go
  // to a recording sink.
  system_.textureId = 1;
  // Half an interval after the start, so only the particle due at 0 is emitted.
  system_.SetTime(Seconds(0.05));
  system_.Emit(Matrix::Identity());
  ASSERT_EQ(system_.GetParticleCount(), 1);
  EXPECT_NEAR(system_.particles[0].position.y, 4.0f, 1e-5f);
  // The mean of the corners is the particle's position, whatever the size and the facing of its
  // quad.
  const auto centre = [](const std::vector<CWrittenVertex>& v) {
    CVector3 sum(0, 0, 0);
    for (const CWrittenVertex& vertex : v) sum += vertex.position;
    return sum / static_cast<float>(v.size());
  };
  // The clock is set back to the birth time to draw the particle at an age of exactly 0.
  system_.SetTime(Seconds(0.0));
  std::vector<CWrittenVertex> drawn = Draw();
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_NEAR(centre(drawn).y, 4.0f, 1e-4f);
  // Just short of the life of 4, as a particle a full life old is retired and not drawn. The 0.001
  // seconds left explain the wider tolerance.
  system_.SetTime(Seconds(3.999));
  drawn = Draw();
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_NEAR(centre(drawn).y, 0.0f, 2e-3f);
}

TEST_F(ParticleSimulation, AgeingRetiresTheDeadAndSkipsTheUnborn) {
  tmpl_.Life_time = 2;
  Bind();
  system_.textureId = 1;
  system_.SetTime(Seconds(10.0));
  // Three records by hand: one exactly a life old (after the life scale of 2), one born now, one to come.
  system_.lifeTimeScale = 2.0f;
  system_.tail = 0;
  system_.head = 3;
  // The life of 2 scaled by 2 is 4 seconds, so at time 10 a birth at 6 is exactly one life ago.
  // That is enough to be retired; the age does not have to exceed the life.
  system_.particles[0].birthTime = 6.0f;
  system_.particles[1].birthTime = 10.0f;
  system_.particles[2].birthTime = 11.0f;
  const std::vector<CWrittenVertex> quads = Draw();
  EXPECT_EQ(quads.size(), 4u);  // only the one of age 0
  EXPECT_EQ(system_.tail, 1);
  // The unborn particle is skipped in drawing but keeps its place in the ring, so `head` does not
  // move.
  EXPECT_EQ(system_.head, 3);
  // As lines, age 0 draws nothing; the unborn one stays.
  system_.textureId = 0;
  EXPECT_TRUE(Draw().empty());
  EXPECT_EQ(system_.tail, 1);
  // Now both remaining particles have an age above 0 (1.5 and 0.5), so each gives a line.
  system_.SetTime(Seconds(11.5));
  const std::vector<CWrittenVertex> lines = Draw();
  EXPECT_EQ(lines.size(), 4u);  // two particles of two vertices
  // A line runs from a clear end to a coloured one: its first vertex has alpha 0, its second the
  // particle's own alpha.
  EXPECT_EQ(lines[0].colour[3], 0);
  EXPECT_GT(lines[1].colour[3], 0);
}

// Template values at their extremes: a tile grid as large as an int holds and a circle of no cycle time
// give defined particles (the tile from the whole grid's count, the circle standing at its offset).
TEST_F(ParticleSimulation, TileGridsAndCycleTimesAtTheirExtremesGiveDefinedParticles) {
  // The product of the two tile counts does not fit 32 bits, and Random_tile makes the emission
  // work with that product.
  tmpl_.Tiles_x = INT32_MAX;
  tmpl_.Tiles_y = INT32_MAX;
  tmpl_.Random_tile = 1;
  tmpl_.Start_in_center = 0;
  tmpl_.Emitter_x_animation = 4;  // "Circle"
  tmpl_.Emitter_x_cycle_time = 0.0f;
  tmpl_.Emitter_x_cycle_offset = 0.25f;
  tmpl_.Emitter_y_animation = 3;
  tmpl_.Emitter_z_animation = 3;
  Bind();
  system_.SetTime(Seconds(1.0));
  system_.Emit(Matrix::Identity());
  const std::vector<CParticle> live = Live();
  ASSERT_EQ(live.size(), 10u);
  for (const CParticle& p : live) {
    // sin(2 pi x 0.25) at every time: the x offset is 10 x the scale (1).
    EXPECT_NEAR(p.position.x, 10.0f, 1e-3f);
    EXPECT_TRUE(std::isfinite(p.position.y) && std::isfinite(p.position.z));
  }
  // The same function called directly. With a cycle time of 0 only the offset counts: 10 x sin(2
  // pi x 0.25) = 10. A negative zero is treated like zero, and a cycle time that is not a number
  // gives an offset of exactly 0.
  EXPECT_NEAR(system_.GetEmitterOffset(4, 0.0f, 0.25f, 1.0f), 10.0f, 1e-3f);
  EXPECT_NEAR(system_.GetEmitterOffset(4, -0.0f, 0.0f, 1.0f), 0.0f, 1e-3f);
  EXPECT_EQ(system_.GetEmitterOffset(4, std::nanf(""), 0.0f, 1.0f), 0.0f);
}

TEST_F(ParticleSimulation, ColoursPackByTruncationAndTilesPickTheirCell) {
  // Channels are limited to 0 and 1, scaled by 255 and cut, not rounded: 0.5 gives 127.5 and packs
  // as 127, 0.25 gives 63.75 and packs as 63.
  const struct {
    float channel;
    uint8_t packed;
  } colours[] = {{1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {-0.25f, 0}, {1.5f, 255}, {0.25f, 63}};
  for (const auto& row : colours)
    EXPECT_EQ(CParticleSystem::PackChannel(row.channel), row.packed) << row.channel;

  // Tiles count along the rows: tile 5 of a 4 x 2 grid is column 1 of row 1, so it starts at u =
  // 1/4 and v = 1/2. Tile counts of 0 are taken as 1, so tile 3 lands in row 3 with v = 3 and
  // there is no division by zero.
  const struct {
    int tile, tilesX, tilesY;
    float tu, tv, du, dv;
  } cells[] = {{5, 4, 2, 0.25f, 0.5f, 0.25f, 0.5f}, {0, 1, 1, 0, 0, 1, 1}, {3, 0, 0, 0, 3, 1, 1}};
  for (const auto& row : cells) {
    float tu, tv, du, dv;
    CParticleSystem::TileCoordinates(row.tile, row.tilesX, row.tilesY, tu, tv, du, dv);
    EXPECT_FLOAT_EQ(tu, row.tu);
    EXPECT_FLOAT_EQ(tv, row.tv);
    EXPECT_FLOAT_EQ(du, row.du);
    EXPECT_FLOAT_EQ(dv, row.dv);
  }

  // Drawn: the quad of tile 5 of 4 x 2 and its colour at half its life (grey, half alpha).
  tmpl_.Tiles_x = 4;
  tmpl_.Tiles_y = 2;
  tmpl_.Start_color = Vector(0, 0, 0, 1);
  tmpl_.End_color = Vector(1, 1, 1, 0);
  Bind();
  system_.textureId = 1;
  system_.tail = 0;
  system_.head = 1;
  // A fresh particle has a birth time of 0, so at time 5 it is halfway through its life of 10.
  system_.particles[0] = CParticle();
  system_.particles[0].tile = 5;
  system_.SetTime(Seconds(5.0));
  const std::vector<CWrittenVertex> quad = Draw();
  ASSERT_EQ(quad.size(), 4u);
  EXPECT_FLOAT_EQ(quad[0].u, 0.25f);
  EXPECT_FLOAT_EQ(quad[0].v, 0.5f);
  // The third vertex is the corner opposite the first: the tile's start plus its size, 0.25 + 0.25
  // and 0.5 + 0.5.
  EXPECT_FLOAT_EQ(quad[2].u, 0.5f);
  EXPECT_FLOAT_EQ(quad[2].v, 1.0f);
  // Black to white and opaque to clear both pass 0.5 at half the life, so the four channels share
  // one value.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(quad[0].colour[c], 127) << c;
}

TEST_F(ParticleSimulation, TheVelocityModesLightTheirQuadByItsOwnPlane) {
  for (int mode : {2, 3}) {
    SCOPED_TRACE(mode);
    tmpl_.Face_camera = mode;
    tmpl_.Dynamic_lighting = 1;
    Bind();
    system_.textureId = 1;
    system_.tail = 0;
    system_.head = 1;
    system_.particles[0] = CParticle();
    system_.particles[0].velocity = CVector3(3, 0, 1);
    system_.SetTime(Seconds(1.0));
    const std::vector<CWrittenVertex> quad = Draw();
    ASSERT_EQ(quad.size(), 4u);
    // Two neighbouring edges span the quad's plane, so a unit normal at right angles to both is
    // the plane's own. Its sign is left open: either side passes.
    const CVector3 edge1 = quad[1].position - quad[0].position, edge2 = quad[2].position - quad[1].position;
    for (const CWrittenVertex& v : quad) {
      EXPECT_NEAR(v.normal.length(), 1.0f, 1e-5f);
      EXPECT_NEAR(v.normal.dot(edge1), 0.0f, 1e-4f);
      EXPECT_NEAR(v.normal.dot(edge2), 0.0f, 1e-4f);
    }
  }
}

// --- The object ----------------------------------------------------------------------------------------

class ParticleObjects : public ParticleFixture {
 protected:
  // The object starts at 100 seconds, so the times in these tests count from there: at the default
  // rate of 10 the births are 100.0, 100.1 and so on.
  void SetUp() override {
    ParticleFixture::SetUp();
    tmpl_ = &NewTemplate("Smoke");
    object_ = NewObject(*tmpl_);
    At(100.0);
    object_->GameStart(Seconds(100.0), 0, false);
  }
  CParticleSystemTemplate* tmpl_ = nullptr;
  CParticleSystemObject* object_ = nullptr;
};

TEST_F(ParticleObjects, TheGameStartBindsAndStartsTheSystem) {
  EXPECT_EQ(object_->GetObjectSize(), 1048);
  EXPECT_EQ(object_->GetType() & TYPE_PARTICLE_SYSTEM, TYPE_PARTICLE_SYSTEM);
  EXPECT_EQ(object_->system.tmpl, tmpl_);
  EXPECT_EQ(object_->system.capacity, 101);
  EXPECT_TRUE(object_->IsSpawning());
  EXPECT_TRUE(object_->IsOnAnimatedList);
  CBoundingBox box;
  // The box reaches 10 times the scale to each side, and the centre's y is subtracted: x runs from
  // -20 to 20, y from -5 - 10 = -15 to -5 + 10 = 5.
  tmpl_->BBox_center = Vector(0, 5, 0, 1);
  tmpl_->BBox_scale = Vector(2, 1, 1, 1);
  object_->GetMyBoundingBox(box);
  EXPECT_FLOAT_EQ(box.min.x, -20.0f);
  EXPECT_FLOAT_EQ(box.max.x, 20.0f);
  EXPECT_FLOAT_EQ(box.min.y, -15.0f);
  EXPECT_FLOAT_EQ(box.max.y, 5.0f);
}

TEST_F(ParticleObjects, StartSpawningWithADelayEmitsFirstAfterIt) {
  // SetUp has already started the emission, so it is stopped first to make the delayed start a
  // real one.
  object_->StopSpawning();
  object_->StartSpawning(2.0f);
  EXPECT_TRUE(object_->IsSpawning());
  object_->UpdateAnimation(Seconds(101.99), 0);
  object_->system.Emit(Matrix::Identity());
  EXPECT_EQ(object_->system.GetParticleCount(), 0);
  object_->UpdateAnimation(Seconds(102.05), 0);
  object_->system.Emit(Matrix::Identity());
  ASSERT_EQ(object_->system.GetParticleCount(), 1);
  // The particle is born at the end of the delay, 102.0, and not at the time of the frame that
  // emits it, 102.05.
  EXPECT_NEAR(object_->system.particles[0].birthTime, 102.0f, 1e-4f);
}

TEST_F(ParticleObjects, TheSpawnRateMultiplierIsClampedAndRestartsTheClockWhenItChanges) {
  // 1.5 is limited to 1, which equals the value already set, so the clock stays. -1 is limited to
  // 0, for which there is no interval, so the clock stays too. 0.5 gives 5 particles a second, so
  // the next one is due 0.2 seconds on, at 100.2; 0.25 puts it at 100.4.
  const struct { float given, stored; } rows[] = {{1.5f, 1.0f}, {-1.0f, 0.0f}, {0.5f, 0.5f}, {0.25f, 0.25f}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.given);
    // Each row starts from 1, or the result would depend on the row before it.
    object_->system.spawnMultiplier = 1.0f;
    object_->system.SetTime(Seconds(100.0));
    object_->system.lastEmitTime = Seconds(50.0);
    object_->SetSpawnRateMultiplicator(row.given);
    EXPECT_FLOAT_EQ(object_->system.spawnMultiplier, row.stored);
    if (row.stored == 1.0f || row.stored == 0.0f) {
      EXPECT_EQ(object_->system.lastEmitTime, Seconds(50.0));
    } else {
      const double interval = 1.0 / (row.stored * tmpl_->Spawning_rate);
      // lastEmitTime holds the time the next particle is due, so it lies ahead of the present. One
      // tick of difference allows for rounding.
      EXPECT_NEAR((object_->system.lastEmitTime - Seconds(100.0)).Ticks(), interval * kFrequency, 1.0);
    }
  }
  // The same value again keeps the clock.
  object_->system.lastEmitTime = Seconds(70.0);
  // The last row left the multiplier at 0.25, so this call is no change.
  object_->SetSpawnRateMultiplicator(0.25f);
  EXPECT_EQ(object_->system.lastEmitTime, Seconds(70.0));
  // A value that is no number changes nothing and is logged; a delay that is none starts at once.
  object_->SetSpawnRateMultiplicator(NAN);
  EXPECT_FLOAT_EQ(object_->system.spawnMultiplier, 0.25f);
  EXPECT_TRUE(LoggedPart("SetSpawnRateMultiplicator with a value that is not a number"));
  object_->StartSpawning(NAN);
  EXPECT_EQ(object_->system.lastEmitTime, Seconds(100.0));
  EXPECT_TRUE(LoggedPart("StartSpawning with a delay that is not a number"));
  // With 0 the system emits nothing until a positive value comes.
  object_->SetSpawnRateMultiplicator(0.0f);
  object_->system.SetTime(Seconds(200.0));
  object_->system.Emit(Matrix::Identity());
  EXPECT_EQ(object_->system.GetParticleCount(), 0);
}

TEST_F(ParticleObjects, StoppedSpawningLetsTheLiveParticlesFade) {
  object_->UpdateAnimation(Seconds(101.0), 0);
  object_->system.Emit(Matrix::Identity());
  ASSERT_EQ(object_->system.GetParticleCount(), 10);
  object_->StopSpawning();
  EXPECT_FALSE(object_->IsSpawning());
  // Five seconds on, the ten particles are 4.1 to 5 seconds old, well within their life of 10.
  // None is added, and all ten are still drawn as four vertices each.
  object_->UpdateAnimation(Seconds(105.0), 0);
  object_->system.Emit(Matrix::Identity());
  EXPECT_EQ(object_->system.GetParticleCount(), 10);
  object_->system.textureId = 1;
  CRecordingSink sink(object_->system.GetVertexFormat());
  EXPECT_EQ(object_->system.WriteVertices(sink, Matrix::Identity(), 1.0f), 40);
  // Taken off the manager: off the animated list, emission stopped.
  object_->StartSpawning();
  object_->RemoveFromManager();
  EXPECT_FALSE(object_->IsSpawning());
  EXPECT_FALSE(object_->IsOnAnimatedList);
}

TEST_F(ParticleObjects, VisibilityFollowsTheDebugMaskThePassFlagAndTheCamera) {
  // The debug mask hides the system even when the pass flag is right, and without 0x8000 in the
  // flags it is hidden as well. In each row the template is attached to the camera and the camera
  // passed is null, which the visible row shows to be enough.
  const struct {
    int32_t mask, flags;
    int attached;
    bool visible;
  } rows[] = {{DISABLE_PARTICLES, 0x8000, 1, false}, {0, 0x4000, 1, false}, {0, 0x8000, 1, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << row.mask << " " << row.flags);
    GameFrame().drawFilter = row.mask;
    tmpl_->Attached_to_camera = row.attached;
    EXPECT_EQ(object_->IsVisible(nullptr, 11, row.flags), row.visible);
  }
  // Particles disabled: nothing emitted either.
  GameFrame().drawFilter = DISABLE_PARTICLES;
  // Ten seconds of particles are due by now, so a count of 0 comes from the mask and not from the
  // clock.
  object_->system.SetTime(Seconds(110.0));
  EXPECT_FALSE(object_->system.Advance(Matrix::Identity()));
  EXPECT_EQ(object_->system.GetParticleCount(), 0);
}

// Scripts reach the four methods; the events run the object's script class.
TEST_F(ParticleObjects, ScriptsStartAndStopSpawningWithTheirEvents) {
  Put("globals/scripts/.keep", "");
  ASSERT_TRUE(fs_.MountDirectory("globals", Path("globals").c_str()));
  gLua.Start(0);
  gLua.SetRunFlag(true);
  // A fatal assertion returns from the lambda alone; the test goes on with the next script after a
  // failure.
  const auto run = [](const char* text) { ASSERT_EQ(gLua.DoString(text), 0) << text; };
  // Both handlers append to one string, so it records the order of the events as well as their
  // number. The class is registered after GameStart, so that start is not in it.
  run("gLua:RegisterClass('Smoker', 'CParticleSystemObject')\n"
      "events = ''\n"
      "function Smoker:OnStart() events = events .. 'start ' end\n"
      "function Smoker:OnStop() events = events .. 'stop ' end\n");
  object_->LUA_class.Set("Smoker");
  gLua.PushObject(object_);
  lua_setglobal(gLua.GetState(), "smoke");
  run("smoke:SetSpawnRateMultiplicator(0.5)\n"
      "smoke:StopSpawning()\n"
      "stopped = smoke:IsSpawning()\n"
      "smoke:StartSpawning(2)\n"
      "started = smoke:IsSpawning()\n");
  // A nil is answered as text, because lua_tostring gives a null pointer for it, which std::string
  // must not be built from. The value is copied before the pop, which keeps the Lua stack level.
  const auto global = [](const char* name) {
    lua_getglobal(gLua.GetState(), name);
    const std::string value = lua_isnil(gLua.GetState(), -1) ? "nil" : lua_tostring(gLua.GetState(), -1);
    lua_pop(gLua.GetState(), 1);
    return value;
  };
  EXPECT_EQ(global("events"), "stop start ");
  // A system that is not spawning answers nil to the script, not false; a spawning one answers 1.
  EXPECT_EQ(global("stopped"), "nil");
  EXPECT_EQ(global("started"), "1");
  EXPECT_FLOAT_EQ(object_->system.spawnMultiplier, 0.5f);
  // The new multiplier had moved the clock to 100.2; the start replaces that with the present plus
  // its own delay of 2.
  EXPECT_EQ(object_->system.lastEmitTime, Seconds(102.0));
  run("smoke:SetSpawnRateMultiplicator()");
  // A call without an argument counts as 1.
  EXPECT_FLOAT_EQ(object_->system.spawnMultiplier, 1.0f);
  gLua.Close();
  gLua.SetRunFlag(false);
}

// --- The savegame --------------------------------------------------------------------------------------

class ParticleSavegame : public ParticleObjects {
 protected:
  // Writes a savegame file with just this system's chunks and returns its bytes for the tests to
  // inspect or damage. The checks are not fatal ones, since those cannot be used in a function
  // that returns a value.
  std::string Save() {
    EXPECT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_WRITE, "objects", "sav", "backup"));
    object_->system.Serialize(false, gChunkSaver);
    EXPECT_TRUE(gChunkSaver.Close());
    return ReadFile(dir_ / "Backup/objects.sav");
  }
  // Puts the given bytes where Save wrote its file and reads them into the same system, so
  // whatever the system held before the call is there to be replaced.
  void Load(const std::string& bytes) {
    Put("Backup/objects.sav", bytes);
    ASSERT_TRUE(gChunkSaver.Open(ChunkSaver::MODE_READ, "objects", "sav", "backup"));
    object_->system.Serialize(true, gChunkSaver);
    gChunkSaver.Close();
  }
  // Copied byte by byte because a field in a string need not be aligned for its type. The offset
  // is not checked, so make sure of the block's size first.
  static float FloatAt(const std::string& block, size_t at) {
    float v;
    std::memcpy(&v, block.data() + at, 4);
    return v;
  }
  static int32_t IntAt(const std::string& block, size_t at) {
    int32_t v;
    std::memcpy(&v, block.data() + at, 4);
    return v;
  }
};

TEST_F(ParticleSavegame, TheRecordIsTwoHundredFortyBytesFieldByField) {
  // 1.5 is limited to the 1 already set, so the clock is not restarted and ten particles are due
  // by 101, which gives the head of 10 below.
  object_->SetSpawnRateMultiplicator(1.5f);
  object_->UpdateAnimation(Seconds(101.0), 0);
  object_->system.Emit(Matrix::Identity());
  const std::string bytes = Save();
  // The chunk includes the name's closing zero; the length of 6 keeps it in the expected string.
  EXPECT_EQ(Payload(bytes, "tplN"), std::string("Smoke\0", 6));
  const std::string block = Payload(bytes, "ps_1");
  ASSERT_EQ(block.size(), 240u);
  EXPECT_EQ(IntAt(block, 0), 0);
  EXPECT_EQ(IntAt(block, 4), 101);
  EXPECT_EQ(block[28], 1);                    // spawning
  EXPECT_EQ(IntAt(block, 36), 10);            // head
  EXPECT_FLOAT_EQ(FloatAt(block, 72), 1.0f);  // ownerScale.x
  EXPECT_FLOAT_EQ(FloatAt(block, 232), 1.0f);
  EXPECT_FLOAT_EQ(FloatAt(block, 236), 1.0f);
}

// The ring is the template's whatever the record says of it, and holds the particles the system had,
// in their order (its saved counters index nothing).
TEST_F(ParticleSavegame, ALoadTakesTheTemplatesRingWithTheSavedParticles) {
  // At half the rate a particle comes every 0.2 seconds from 100.2, which leaves a few live ones
  // by 101.
  object_->SetSpawnRateMultiplicator(0.5f);
  object_->UpdateAnimation(Seconds(101.0), 0);
  object_->system.Emit(Matrix::Identity());
  const int32_t live = object_->system.GetParticleCount();
  ASSERT_GT(live, 1);
  // Copied, not referenced, because the load replaces the ring's contents.
  const CParticle oldest = object_->system.particles[static_cast<size_t>(object_->system.tail)];
  std::string bytes = Save();
  // A damaged capacity and ring counters: neither sizes nor indexes anything.
  const size_t at = bytes.find("ps_1") + 8;
  const int32_t huge = 0x7FFFFFF0, wild = -77;
  std::memcpy(&bytes[at + 4], &huge, 4);
  std::memcpy(&bytes[at + 32], &wild, 4);
  std::memcpy(&bytes[at + 36], &huge, 4);
  // Both values are moved away from what was saved, so the checks below can pass only if the load
  // restores them.
  object_->system.spawnMultiplier = 1.0f;
  object_->system.spawning = 0;
  Load(bytes);
  EXPECT_EQ(object_->system.tmpl, tmpl_);
  EXPECT_EQ(object_->system.capacity, 101);
  EXPECT_EQ(object_->system.GetParticleCount(), live);
  // Taken through `tail`, so the test does not depend on the slot where the load places the first
  // particle.
  const CParticle& first = object_->system.particles[static_cast<size_t>(object_->system.tail)];
  EXPECT_EQ(first.birthTime, oldest.birthTime);
  EXPECT_EQ(first.position.x, oldest.position.x);
  EXPECT_EQ(first.velocity.y, oldest.velocity.y);
  EXPECT_EQ(first.spinRandom, oldest.spinRandom);
  EXPECT_FLOAT_EQ(object_->system.spawnMultiplier, 0.5f);
  EXPECT_TRUE(object_->IsSpawning());
  EXPECT_TRUE(LoggedPart("saved ring of 2147483632 particles, the template's holds 101"));
  // The system goes on emitting.
  object_->system.SetTime(Seconds(103.0));
  object_->system.Emit(Matrix::Identity());
  EXPECT_GT(object_->system.GetParticleCount(), 0);
}

// Saved particles that do not fit the ring whole (more than it holds, a size that is not their count's,
// a number that is not finite) are all left out, logged; a cached key past the keys is found again.
TEST_F(ParticleSavegame, SavedParticlesThatDoNotFitTheRingAreLeftOut) {
  object_->UpdateAnimation(Seconds(101.0), 0);
  object_->system.Emit(Matrix::Identity());
  ASSERT_GT(object_->system.GetParticleCount(), 1);
  const std::string good = Save();
  // Skips the chunk's tag and its size, four bytes each. The content starts with the particle
  // count, and the particles follow from byte 4.
  const size_t at = good.find("ps_P") + 8;
  // A ring of 101 slots holds 100 particles, so a count of 101 is the first that cannot fit.
  // 0x7FC00000 is the bit pattern of a float that is not a number; at offset 8 it lands inside the
  // first particle.
  const int32_t tooMany = 101, nan = 0x7FC00000;
  struct {
    size_t offset;
    int32_t value;
    const char* logged;
  } cases[] = {{0, tooMany, "do not fit its ring of 101"}, {8, nan, "saved particles hold bad numbers"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    std::string bytes = good;
    std::memcpy(&bytes[at + c.offset], &c.value, 4);
    Load(bytes);
    // One bad number drops all the saved particles, and those the ring held before the load are
    // gone as well.
    EXPECT_EQ(object_->system.GetParticleCount(), 0);
    EXPECT_TRUE(LoggedPart(c.logged));
  }
  std::string key = good;
  // Four bytes for the count, then byte 40 of the particle.
  key[at + 4 + 40] = static_cast<char>(200);  // the first particle's cached key
  Load(key);
  ASSERT_GT(object_->system.GetParticleCount(), 0);
  // Unlike a bad number, a bad key costs no particles: it is only a cached index, so it goes back
  // to 0.
  EXPECT_EQ(object_->system.particles[static_cast<size_t>(object_->system.tail)].keyIndex, 0);
}

TEST_F(ParticleSavegame, ARecordOfTheWrongSizeOrAForeignTemplateLeavesTheSystemUnbound) {
  const std::string good = Save();
  std::string shortRecord = good;
  {
    // The size field and the content are shortened together, so the chunks after this one are
    // still found where they begin.
    const size_t at = shortRecord.find("ps_1");
    const uint32_t size = 200;
    std::memcpy(&shortRecord[at + 4], &size, 4);
    shortRecord.erase(at + 8 + 200, 40);
  }
  std::string foreign = good;
  // The new name has the length of the old one with its closing zero inside, so the chunk's size
  // stays right and the name read ends after "Flag".
  foreign.replace(foreign.find("Smoke"), 5, "Flag\0", 5);
  const struct {
    const std::string* bytes;
    const char* logged;
  } rows[] = {{&shortRecord, "chunk \"ps_1\" of 200 bytes refused (240 expected)"},
              {&foreign, "saved template Flag is not a particle system template"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.logged);
    // Binds the system again, since the row before left it unbound; otherwise the null template
    // below would prove nothing about this load.
    object_->system.Init(Seconds(100.0), tmpl_, object_);
    Load(*row.bytes);
    EXPECT_EQ(object_->system.tmpl, nullptr);
    EXPECT_EQ(object_->system.capacity, 0);
    EXPECT_TRUE(LoggedPart(row.logged));
    // An unbound system neither emits nor draws.
    object_->system.SetTime(Seconds(120.0));
    EXPECT_FALSE(object_->system.Advance(Matrix::Identity()));
  }
}

}  // namespace
}  // namespace test
