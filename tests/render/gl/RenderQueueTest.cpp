// The render queue on a GL context of SDL's offscreen video: bucket order, the back-to-front sort of
// blended items read back as a mix, the optional front-to-back bands, frame alpha, the debug flag that
// draws nothing, effect passes, the lights and texturing one item leaves to the next, and the profiler
// values.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/log/PerfCounter.h"
#include "core/settings/RenderingFeel.h"
#include "render/lights/LightCache.h"
#include "render/lights/LightSource.h"
#include "tests/render/gl/QueueFixture.h"

namespace test {
namespace {

// Gives the tests their suite name; each one starts with default flags, zeroed counters, pixel
// units and a frame cleared to transparent black.
class RenderQueue : public QueueFixture {};

// A translucent quad over the middle of the frame at a distance from the eye (the origin).
void Translucent(CQuad& quad, float r, float g, float b, float distance, int8_t priority = 0) {
  quad->SetBlendMode(R_ALPHA, false);
  quad->SetConstantColour(r, g, b, 0.5f);
  // Only the bounds move to the distance. The vertices stay at z 0, so the distance affects the
  // sort and not where the quad appears.
  quad->SetBoundsToPoint(CVector3(0, 0, distance));
  quad->translucentPriority = priority;
}

// Traced from black: red at half alpha gives (1/2, 0, 0), green over it (1/4, 1/2, 0), blue over
// that (1/8, 1/4, 1/2). A different drawing order would halve the channels differently, so one
// pixel proves the sort.
TEST_F(RenderQueue, TranslucentQuadsBlendBackToFrontWhateverTheirQueueOrder) {
  // Red far, green between, blue near, each at half alpha over black: (1/8, 1/4, 1/2).
  const std::array<std::array<int, 3>, 6> orders = {
      {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
  for (const auto& order : orders) {
    // Blending builds on what is in the frame, so each order needs a fresh black one.
    Clear(0, 0, 0, 0);
    CQuad quads[3] = {{100, 80, 220, 160}, {100, 80, 220, 160}, {100, 80, 220, 160}};
    Translucent(quads[0], 1, 0, 0, 30);
    Translucent(quads[1], 0, 1, 0, 20);
    Translucent(quads[2], 0, 0, 1, 10);
    // The queue is given plain pointers, so the quads must live until the flush below has drawn
    // them.
    for (int index : order) AddToRenderQueue(quads[index].item.get());
    Flush();
    EXPECT_TRUE(Near(Pixel(160, 120), Bytes(0.125f, 0.25f, 0.5f), 2))
        << "order " << order[0] << order[1] << order[2];
    EXPECT_EQ(GetRenderQueueCount(), 0);
  }
}

TEST_F(RenderQueue, AnOpaqueItemQueuedAfterATranslucentOneIsDrawnFirst) {
  CQuad glass(100, 80, 220, 160), wall(100, 80, 220, 160);
  Translucent(glass, 1, 0, 0, 10);
  wall->SetBlendMode(R_NONE, false);
  wall->SetConstantColour(1, 1, 1, 1);
  // The bucket is set as soon as the blend mode is, before the item is queued.
  EXPECT_EQ(glass->bucket, BUCKET_ALPHA);
  EXPECT_EQ(wall->bucket, BUCKET_OPAQUE);
  AddToRenderQueue(glass.item.get());
  AddToRenderQueue(wall.item.get());
  Flush();
  // Half red over white gives (1, 1/2, 1/2); the white wall drawn last would have left plain
  // white.
  EXPECT_TRUE(Near(Pixel(160, 120), Bytes(1, 0.5f, 0.5f), 2));
}

// The blend mode picks the bucket unless bucketOverride is non-zero, in which case the override
// wins. RI_ALPHA_OUTPUT moves an opaque item to BUCKET_OPAQUE2 but leaves an additive one in
// BUCKET_ALPHA.
TEST_F(RenderQueue, SetBlendModeChoosesTheBucket) {
  struct Case {
    int mode;
    uint16_t extraFlags;
    int32_t override;
    int32_t bucket;
  };
  const Case cases[] = {
      {R_NONE, 0, 0, BUCKET_OPAQUE},
      {R_SRC_ALPHA_ZERO, 0, 0, BUCKET_OPAQUE},
      {R_NONE, RI_ALPHA_OUTPUT, 0, BUCKET_OPAQUE2},
      {R_ADD, RI_ALPHA_OUTPUT, 0, BUCKET_ALPHA},
      {R_ALPHA, 0, 0, BUCKET_ALPHA},
      {R_ADD, 0, BUCKET_AFTER_ADDITIVE, BUCKET_AFTER_ADDITIVE},
      {R_NONE, 0, BUCKET_SKY, BUCKET_SKY},
  };
  for (const Case& c : cases) {
    CRenderItem item;
    // Flags and override go in before SetBlendMode, which works out the bucket from them during
    // the call.
    item.flags |= c.extraFlags;
    item.bucketOverride = c.override;
    item.SetBlendMode(c.mode, true);
    EXPECT_EQ(item.bucket, c.bucket) << "mode " << c.mode;
  }
  // Besides the bucket, the mode sets the blend factors and the alpha test, and leaves the item
  // without depth writes.
  CRenderItem additive;
  additive.SetBlendMode(R_ADD_WITH_ALPHA, true);
  EXPECT_EQ(additive.blendSource, GL_SRC_ALPHA);
  EXPECT_EQ(additive.blendDestination, GL_ONE);
  EXPECT_EQ(additive.alphaTestMode, 1);
  EXPECT_EQ(additive.flags & RI_DEPTH_WRITE, 0);
  CRenderItem inverse;
  inverse.SetBlendMode(R_INV_ALPHA, true);
  EXPECT_EQ(inverse.alphaTestMode, 2);
}

TEST_F(RenderQueue, EqualDistancesDrawInAscendingPriorityAndOpaqueItemsKeepTheirOrder) {
  CRecordingEffect effect;
  CQuad a(0, 0, 10, 10), b(0, 0, 10, 10), c(0, 0, 10, 10), d(0, 0, 10, 10), e(0, 0, 10, 10);
  // Three equal distances leave only the priorities 3, -2 and 1 to decide, so b comes first, then
  // c, then a.
  Translucent(a, 1, 1, 1, 5, 3);
  Translucent(b, 1, 1, 1, 5, -2);
  Translucent(c, 1, 1, 1, 5, 1);
  for (CQuad* q : {&a, &b, &c, &d, &e}) (*q)->effect = &effect;
  // d and e keep the bucket of a new item and are drawn before the translucent ones. Far d still
  // precedes near e, because without the front-to-back setting opaque items follow the queue.
  d->SetBoundsToPoint(CVector3(0, 0, 50));
  e->SetBoundsToPoint(CVector3(0, 0, 1));
  for (CQuad* q : {&a, &b, &c, &d, &e}) AddToRenderQueue(q->item.get());
  Flush();
  std::vector<const CRenderItem*> drawn;
  // The effect has a single pass, so there is one record for each drawn item.
  for (const auto& pass : effect.passes) drawn.push_back(pass.item);
  const std::vector<const CRenderItem*> expected = {d.item.get(), e.item.get(), b.item.get(), c.item.get(),
                                                    a.item.get()};
  EXPECT_EQ(drawn, expected);
}

TEST_F(RenderQueue, FrontToBackSortBandsTheOpaqueBucketNearestFirst) {
  CRenderingFeel rendering(FEEL_SCOPE_LOCAL, nullptr);
  // The global points at a local object and is set back to null at the end of the test, before
  // that object goes.
  gRenderingFeel = &rendering;
  CRecordingEffect effect;
  // Queues one quad for each distance, flushes, and returns the quads' indices in the order they
  // were drawn. The quads die with the call, after the flush has emptied the queue.
  const auto order = [&](const std::vector<float>& distances) {
    std::vector<std::unique_ptr<CQuad>> quads;
    for (float distance : distances) {
      quads.push_back(std::make_unique<CQuad>(0, 0, 10, 10));
      (*quads.back())->effect = &effect;
      (*quads.back())->SetBoundsToPoint(CVector3(distance, 0, 0));
      AddToRenderQueue(quads.back()->item.get());
    }
    // The effect is shared by all calls, so the records of the previous one are dropped first.
    effect.passes.clear();
    Flush();
    std::vector<int> drawn;
    for (const auto& pass : effect.passes) {
      for (size_t i = 0; i < quads.size(); ++i) {
        if (pass.item == quads[i]->item.get()) drawn.push_back(static_cast<int>(i));
      }
    }
    return drawn;
  };
  // The setting is still off here, so the distances have no influence.
  EXPECT_EQ(order({30, 10, 20, 31}), (std::vector<int>{0, 1, 2, 3}));
  rendering.Front_to_back_sort = 1;
  // Bands of a tenth of the range: 30 and 31 share the last band and keep their order.
  EXPECT_EQ(order({31, 10, 20, 30}), (std::vector<int>{1, 2, 0, 3}));
  // With equal distances the range is zero and there is no width to divide by; the queue order
  // must survive that.
  EXPECT_EQ(order({7, 7, 7}), (std::vector<int>{0, 1, 2}));
  gRenderingFeel = nullptr;
}

TEST_F(RenderQueue, OpaqueItemsWriteFrameAlphaOnlyWithTheAlphaOutputFlag) {
  // The test reads alpha back from the frame, which needs a frame that stores it.
  ASSERT_TRUE(HasAlpha());
  CQuad plain(0, 0, 100, 100), output(200, 0, 300, 100);
  plain->SetBlendMode(R_NONE, false);
  // Set before the blend mode, since SetBlendMode reads the flag when it chooses the bucket.
  output->flags |= RI_ALPHA_OUTPUT;
  output->SetBlendMode(R_NONE, false);
  // Kept to show that the flush leaves the items' flags as they were, so an item can be queued
  // again unchanged.
  const uint16_t plainFlags = plain->flags, outputFlags = output->flags;
  AddToRenderQueue(plain.item.get());
  AddToRenderQueue(output.item.get());
  Flush();
  // The frame was cleared to alpha 0, so a 0 under a white quad means that its colour was written
  // and its alpha was not.
  EXPECT_TRUE(Near(Pixel(50, 50), Rgba{255, 255, 255, 0}, 1, true));
  EXPECT_TRUE(Near(Pixel(250, 50), Rgba{255, 255, 255, 255}, 1, true));
  EXPECT_EQ(plain->flags, plainFlags);
  EXPECT_EQ(output->flags, outputFlags);
}

TEST_F(RenderQueue, TheNoDrawFlagDrawsNothingButEmptiesTheQueue) {
  CQuad quad(0, 0, 100, 100);
  gNRAFlags |= NRA_NODRAW;
  AddToRenderQueue(quad.item.get());
  // The flag takes effect in the flush and not when queuing, so the item is counted until then.
  EXPECT_EQ(GetRenderQueueCount(), 1);
  Flush();
  EXPECT_EQ(GetRenderQueueCount(), 0);
  EXPECT_TRUE(Near(Pixel(50, 50), Bytes(0, 0, 0), 0));
  // The same quad drawn without the flag turns white, which shows that the black before came from
  // the flag and not from the quad.
  gNRAFlags &= ~NRA_NODRAW;
  AddToRenderQueue(quad.item.get());
  Flush();
  EXPECT_TRUE(Near(Pixel(50, 50), Bytes(1, 1, 1), 0));
}

TEST_F(RenderQueue, ItemsWithoutGeometryAreNeitherQueuedNorDrawn) {
  CRenderItem none;
  AddToRenderQueue(&none);
  CQuad empty(0, 0, 100, 100);
  // This item has a range and vertices, but a range of no elements counts as no geometry.
  empty.range.count = 0;
  AddToRenderQueue(empty.item.get());
  EXPECT_EQ(GetRenderQueueCount(), 0);
  // Here the range is filled and the vertex buffer has no arrays. The item goes straight to
  // DrawRenderItem, which must itself refuse it and return 0.
  CVertexBuffer noVertices(true);
  CAGPIndexBufferRange range(nullptr, PRIM_TRIANGLES);
  range.SetRange(0, 3);
  CRenderItem item(&range, &noVertices, nullptr);
  EXPECT_EQ(DrawRenderItem(&item), 0);
  EXPECT_EQ(DrawRenderItem(&none), 0);
}

// The first pass of an item tests with GL_LEQUAL and the later ones with GL_EQUAL, so that they
// touch only the surface the first has laid down. The flush must undo this before the next item,
// or that item would show only where its depth matched exactly.
TEST_F(RenderQueue, LaterPassesTestDepthEqualAndTheNextItemGetsItsOwnFunctionBack) {
  CRecordingEffect twoPasses(2), onePass(1);
  CQuad first(0, 0, 100, 100), second(0, 0, 100, 100);
  first->effect = &twoPasses;
  second->effect = &onePass;
  AddToRenderQueue(first.item.get());
  AddToRenderQueue(second.item.get());
  Flush();
  ASSERT_EQ(twoPasses.passes.size(), 2u);
  EXPECT_EQ(twoPasses.passes[0].depthFunction, GL_LEQUAL);
  // Recorded at the end of the second pass, which overwrote the value of the first.
  EXPECT_EQ(twoPasses.lastDepthFunction, GL_EQUAL);
  ASSERT_EQ(onePass.passes.size(), 1u);
  EXPECT_EQ(onePass.passes[0].depthFunction, GL_LEQUAL);
  EXPECT_EQ(onePass.lastDepthFunction, GL_LEQUAL);
}

TEST_F(RenderQueue, APassThatCannotBindIsLoggedAndSkippedAndTheOthersRun) {
  CRecordingEffect effect(2);
  // BeginPass records the pass before it returns false, so the failed pass still counts among the
  // two expected below.
  effect.failingPass = 0;
  CQuad quad(0, 0, 100, 100);
  quad->effect = &effect;
  quad->SetConstantColour(0, 1, 0, 1);
  AddToRenderQueue(quad.item.get());
  Flush();
  EXPECT_EQ(CountContaining("Shader cannot bind!"), 1);
  ASSERT_EQ(effect.passes.size(), 2u);
  EXPECT_EQ(effect.passes[1].pass, 1);
  // The second pass keeps its GL_EQUAL test even though the first one drew nothing.
  EXPECT_EQ(effect.lastDepthFunction, GL_EQUAL);
}

TEST_F(RenderQueue, AnItemWithoutEffectDrawsItsConstantColourTimesOpacity) {
  CQuad quad(0, 0, 100, 100);
  quad->SetBlendMode(R_ALPHA, false);
  quad->SetConstantColour(1, 0, 0, 1);
  quad->opacity = 0.5f;
  Clear(0, 0, 1, 0);
  AddToRenderQueue(quad.item.get());
  Flush();
  // The alpha of 1 times the opacity of 0.5 mixes red and the blue background in equal halves.
  EXPECT_TRUE(Near(Pixel(50, 50), Bytes(0.5f, 0, 0.5f), 2));
}

// Items draw under the model-view as the flush finds it, an item with a matrix of its own under that
// matrix too, and the flush leaves the model-view and its stack as they were.
TEST_F(RenderQueue, ItemsDrawUnderTheModelViewAndLeaveIt) {
  // The projection is set up before the translation, and the queue is flushed directly below,
  // because Flush would call PixelProjection again after the translation is in place.
  PixelProjection();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(10, 0, 0);
  GLfloat before[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, before);
  GLint depth = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
  CQuad plain(0, 0, 20, 20), moved(0, 0, 20, 20);
  plain->SetConstantColour(1, 0, 0, 1);
  moved->SetConstantColour(0, 1, 0, 1);
  Matrix shift = Matrix::Identity();
  // The translation sits in the last row, so m[3][1] moves the item 50 pixels in y.
  shift.m[3][1] = 50.0f;
  // The item holds a pointer to the matrix, which therefore has to outlive the flush.
  moved->matrix = &shift;
  Clear(0, 0, 0, 1);
  AddToRenderQueue(plain.item.get());
  AddToRenderQueue(moved.item.get());
  FlushRenderQueue(-1.0f);
  // The translation of 10 puts the plain quad at x 10 to 30. Pixel 15 is inside, while pixel 5,
  // which an unmoved quad would cover, stays black. The second quad gets both shifts and covers y
  // 50 to 70.
  EXPECT_TRUE(Near(Pixel(15, 10), Bytes(1, 0, 0), 2));
  EXPECT_TRUE(Near(Pixel(5, 10), Bytes(0, 0, 0), 2));
  EXPECT_TRUE(Near(Pixel(15, 60), Bytes(0, 1, 0), 2));
  EXPECT_TRUE(Near(Pixel(5, 60), Bytes(0, 0, 0), 2));
  GLfloat after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  GLint depthAfter = 0;
  glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
  // Equal depth shows that each push made by the flush was matched by a pop; the matrix values
  // alone would not reveal a leftover level.
  EXPECT_EQ(depthAfter, depth);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(after[i], before[i]) << i;
  glPopMatrix();
}

// A quad facing the eye with normals, so that GL lights it.
struct CLitQuad : CQuad {
  CLitQuad(float x0, float y0, float x1, float y1) : CQuad(x0, y0, x1, y1) {
    const CVector3 corners[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
    const CVector3 normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    // Replaces the arrays set by the base constructor, which have no normals. The corners and
    // their count are the same, so the range and the item built there still fit.
    vertices.SetArrays(4, corners, normals, nullptr, nullptr, nullptr, nullptr);
  }
};

TEST_F(RenderQueue, EachItemIsLitByItsOwnSetWhenNeighboursShareOne) {
  CLightSource red, green;
  // A w of 0 makes the light directional, shining along the normals of the quads, so each is lit
  // at full strength across its face.
  for (CLightSource* light : {&red, &green}) light->position = Vector(0, 0, 1, 0);
  red.currentColour = Vector(1, 0, 0, 1);
  green.currentColour = Vector(0, 1, 0, 1);
  // Sets whose light is bound to its slot already: applying one takes the light off its pending list.
  const auto bound = [](CLightSource* light) {
    CGLLightCache set;
    // Black ambient keeps the channel of the other light near zero, which the upper limit of 10
    // below relies on.
    set.SetAmbient(Vector(0, 0, 0, 1));
    set.BeginLights();
    set.AddLight(light);
    set.Apply();
    set.BeginLights();
    set.AddLight(light);
    return set;
  };
  const CGLLightCache redSet = bound(&red), greenSet = bound(&green);
  struct Case {
    const CGLLightCache* set;
    bool red;
  };
  // The sequence has neighbours that share a set, changes in both directions and a return to an
  // earlier set, so state wrongly kept from the item before shows up as the wrong colour.
  const Case cases[] = {{&redSet, true}, {&redSet, true},    {&greenSet, false},
                        {&redSet, true}, {&greenSet, false}, {&greenSet, false}};
  std::vector<std::unique_ptr<CLitQuad>> quads;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Each item has a column 40 pixels wide and is sampled in its middle: item 2 covers x 80 to
    // 120 and is read at 100.
    const float x = 40.0f * static_cast<float>(i);
    quads.push_back(std::make_unique<CLitQuad>(x, 0, x + 40, 40));
    // Queuing takes the current set.
    gCurrentLightSet = *cases[i].set;
    AddToRenderQueue(quads.back()->item.get());
  }
  // With the current set emptied before the flush, the colours can come only from the set each
  // item took when it was queued.
  gCurrentLightSet = CGLLightCache();
  Clear(0, 0, 0, 0);
  Flush();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Rgba p = Pixel(40 * static_cast<int>(i) + 20, 20);
    // Picks the channel that should be lit and the one that should stay dark for this item's
    // light.
    const int lit = cases[i].red ? p[0] : p[1], other = cases[i].red ? p[1] : p[0];
    EXPECT_GT(lit, 150) << "item " << i;
    EXPECT_LT(other, 10) << "item " << i;
    // Every item's set ends as its own Apply leaves it, which the shader parameters read.
    EXPECT_EQ((*quads[i])->lights.GetPending(0), nullptr) << "item " << i;
    EXPECT_EQ((*quads[i])->lights.GetSlot(0).light, cases[i].red ? &red : &green) << "item " << i;
  }
}

// Draws the positions with a one-texel black texture on unit 0, and leaves the texturing on.
class CTexturingEffect : public CRenderEffect {
 public:
  // Makes a GL texture, so a context must be current when the effect is built, and again when it
  // is destroyed. With a single black texel no texture coordinates are needed: every coordinate
  // gives black.
  CTexturingEffect() : CRenderEffect("texturing") {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const unsigned char black[4] = {0, 0, 0, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, black);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Unbound again, so that the texture comes into play only through BeginPass.
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  ~CTexturingEffect() override { glDeleteTextures(1, &texture); }
  bool BeginPass(CRenderItem& item, int) override {
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    return item.vertexBuffer->BindArrays(VB_POSITION, 0, -1, -1, -1);
  }
  void EndPass(CRenderItem&) override { glDisableClientState(GL_VERTEX_ARRAY); }
  GLuint texture = 0;
};

TEST_F(RenderQueue, ItemsWithoutEffectAfterOneThatLeftTexturingOnAreDrawnUntextured) {
  CTexturingEffect effect;
  CQuad textured(0, 0, 40, 40), first(40, 0, 80, 40), second(80, 0, 120, 40), third(120, 0, 160, 40);
  textured->effect = &effect;
  first->SetConstantColour(0, 1, 0, 1);
  second->SetConstantColour(0, 0, 1, 1);
  third->SetConstantColour(1, 1, 0, 1);
  // The second frame begins with the GL state the first one ended in, so texturing left on across
  // a flush would show as well.
  for (int frame = 0; frame < 2; ++frame) {
    Clear(1, 1, 1, 1);
    for (CQuad* quad : {&textured, &first, &second, &third}) AddToRenderQueue(quad->item.get());
    Flush();
    EXPECT_TRUE(Near(Pixel(20, 20), Bytes(0, 0, 0), 2)) << "frame " << frame;
    // With GL's default texture environment the black texel would multiply the colour to black, so
    // a visible blue proves that texturing was off.
    EXPECT_TRUE(Near(Pixel(100, 20), Bytes(0, 0, 1), 2)) << "frame " << frame;
    EXPECT_TRUE(Near(Pixel(140, 20), Bytes(1, 1, 0), 2)) << "frame " << frame;
  }
}

TEST_F(RenderQueue, BucketsOutsideTheTableAreLoggedOncePerFrameAndDrawnAsOpaqueOrAlpha) {
  CRecordingEffect effect;
  CQuad high(0, 0, 10, 10), low(0, 0, 10, 10), glass(0, 0, 10, 10), sky(0, 0, 10, 10);
  for (CQuad* q : {&high, &low, &glass, &sky}) (*q)->effect = &effect;
  high->bucketOverride = 12;
  high->SetBlendMode(R_NONE, false);
  // The bucket is written directly here, whereas the other two bad values arrive through the
  // override and SetBlendMode.
  low->bucket = -3;
  glass->bucketOverride = 40;
  glass->SetBlendMode(R_ALPHA, false);
  sky->bucket = BUCKET_SKY;
  for (CQuad* q : {&glass, &high, &low, &sky}) AddToRenderQueue(q->item.get());
  Flush();
  std::vector<const CRenderItem*> drawn;
  for (const auto& pass : effect.passes) drawn.push_back(pass.item);
  // The glass was queued first but drawn last, as an alpha item. The 12 and the -3 both count as
  // opaque and keep their queue order, after the sky.
  EXPECT_EQ(drawn, (std::vector<const CRenderItem*>{sky.item.get(), high.item.get(), low.item.get(),
                                                    glass.item.get()}));
  // Three items have a bad bucket, yet the frame logs one line; the next flush with a bad item
  // adds one more.
  EXPECT_EQ(CountContaining("is not 0..7"), 1);
  AddToRenderQueue(low.item.get());
  Flush();
  EXPECT_EQ(CountContaining("is not 0..7"), 2);
}

TEST_F(RenderQueue, TheRenderListGrowsOnceItIsMoreThanNineTenthsFull) {
  CQuad quad(0, 0, 1, 1);
  // The same item may be queued repeatedly, and each call takes an entry of its own.
  for (int i = 0; i < 901; ++i) AddToRenderQueue(quad.item.get());
  EXPECT_EQ(GetRenderQueueCapacity(), 1000);
  // The fill is tested before the item is added: the 901st call finds 900 of 1000, which is not
  // more than nine tenths, and the 902nd finds 901 and doubles the list.
  AddToRenderQueue(quad.item.get());
  EXPECT_EQ(GetRenderQueueCapacity(), 2000);
  EXPECT_EQ(GetRenderQueueCount(), 902);
  // Empties the queue without drawing the quad 902 times.
  gNRAFlags |= NRA_NODRAW;
  Flush();
  EXPECT_EQ(GetRenderQueueCount(), 0);
  // The flush empties the list and keeps its size, so later frames need not grow it again.
  EXPECT_EQ(GetRenderQueueCapacity(), 2000);
}

TEST_F(RenderQueue, TheFlushWritesTheProfilerValuesAndTheClocks) {
  // The starting values differ from the results expected below, so a value that is never written
  // is noticed.
  float objects = 7, visible = 7, shaders = -1, memory = -1, copied = -1;
  CPerfCounter flush;
  flush.Enable(true);
  gRenderQueueCounters.objectCount = &objects;
  gRenderQueueCounters.visibleCount = &visible;
  gRenderQueueCounters.shaders = &shaders;
  gRenderQueueCounters.agpMemory = &memory;
  gRenderQueueCounters.agpCopy = &copied;
  gRenderQueueCounters.flush = &flush;
  // "AGPCopy" counts from the last flush on.
  FlushRenderQueue(-1.0f);
  // Puts the counts of objects and visible items back to 0, which the 7s above make visible.
  ResetRenderQueue(false);
  EXPECT_EQ(objects, 0);
  EXPECT_EQ(visible, 0);
  const int64_t before = gBufferTotals.copiedBytes;
  CQuad a(0, 0, 10, 10), b(20, 0, 30, 10);
  AddToRenderQueue(a.item.get());
  AddToRenderQueue(b.item.get());
  // The value for shaders counts the drawn entries and not distinct items, so queuing b twice
  // gives 3.
  AddToRenderQueue(b.item.get());
  PixelProjection();
  // A time that is not negative becomes the effect clock; with -1, as in the last flush, the
  // effect clock follows the render clock.
  FlushRenderQueue(12.5f);
  EXPECT_EQ(shaders, 3);
  // Memory is the total held by all vertex and index buffers and copied is only the growth since
  // the last flush, both in units of 1024 bytes.
  EXPECT_EQ(memory, static_cast<float>(gBufferTotals.vertexBytes + gBufferTotals.indexBytes) / 1024.0f);
  EXPECT_EQ(copied, static_cast<float>(gBufferTotals.copiedBytes - before) / 1024.0f);
  // Rules out that the comparison above held merely because both sides were 0.
  EXPECT_GT(copied, 0);
  EXPECT_GT(flush.ReadSeconds(), 0);
  EXPECT_EQ(GetEffectClock(), 12.5f);
  // The same items again: their vertices are in the GL buffers already, the frame copies nothing.
  AddToRenderQueue(a.item.get());
  AddToRenderQueue(b.item.get());
  FlushRenderQueue(-1.0f);
  EXPECT_EQ(shaders, 2);
  EXPECT_EQ(copied, 0);
  FlushRenderQueue(-1.0f);
  // An empty flush still writes its values; otherwise the 2 of the frame before would remain.
  EXPECT_EQ(shaders, 0);
  EXPECT_EQ(GetEffectClock(), GetRenderClock());
}

}  // namespace
}  // namespace test
