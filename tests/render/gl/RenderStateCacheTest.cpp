/*
 * Runs CRenderStateCache against a real GL context and checks it from two sides: the state GL
 * reports back, and the calls the cache made on the way there. The calls go through a table whose
 * entries note each call in gCalls and then make it, so GL still ends up in the state under test.
 * The fixture installs that table, resets the cache and empties the list, in that order, so a test
 * begins with default state and no calls noted. Tests that count or look for calls rely on the
 * list being emptied just before the Apply they examine.
 */
#include "render/gl/RenderStateCache.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl/GLExtensions.h"
#include "render/gl/GLState.h"
#include "tests/render/RenderFixture.h"

namespace {

// Every GL call of the cache, recorded by name and first argument and then made for real.
struct CRecordedCall {
  std::string name;
  GLenum argument;
};
// At namespace scope because the lambdas in the table capture nothing and could not reach a list
// held by the fixture.
std::vector<CRecordedCall> gCalls;

// Calls without an enum as first argument are stored with 0, so they can be found by name but not
// by the value they set.
void Record(const char* name, GLenum argument = 0) {
  gCalls.push_back({name, argument});
}

// The entries are matched to the members of CGLStateCalls by position, so a change of order there
// has to be repeated here. The comma operator makes the note before the real call.
const CGLStateCalls kRecordingCalls = {
    [](GLenum c) { Record("Enable", c), glEnable(c); },
    [](GLenum c) { Record("Disable", c), glDisable(c); },
    [](GLenum s, GLenum d) { Record("BlendFunc", s), glBlendFunc(s, d); },
    [](GLenum s, GLenum d, GLenum as, GLenum ad) {
      // glBlendFuncSeparate came after GL 1.1 and may have to be looked up at run time, so the
      // real call is taken from the default table instead of being named directly.
      Record("BlendFuncSeparate", s), DefaultGLStateCalls().BlendFuncSeparate(s, d, as, ad);
    },
    [](GLboolean r, GLboolean g, GLboolean b, GLboolean a) { Record("ColorMask"), glColorMask(r, g, b, a); },
    [](GLboolean on) { Record("DepthMask"), glDepthMask(on); },
    [](GLenum face) { Record("CullFace", face), glCullFace(face); },
    [](GLenum name, GLfloat value) { Record("LightModelf", name), glLightModelf(name, value); },
    [](GLenum function) { Record("DepthFunc", function), glDepthFunc(function); },
    [](GLenum function, GLclampf reference) {
      Record("AlphaFunc", function), glAlphaFunc(function, reference);
    },
    [](GLenum name, const GLfloat* values) { Record("Fogfv", name), glFogfv(name, values); },
    [](GLfloat factor, GLfloat units) { Record("PolygonOffset"), glPolygonOffset(factor, units); },
    [](GLenum plane, const GLdouble* equation) { Record("ClipPlane", plane), glClipPlane(plane, equation); },
    [](GLenum array) { Record("DisableClientState", array), glDisableClientState(array); },
};

bool Called(const char* name, GLenum argument) {
  for (const CRecordedCall& call : gCalls) {
    if (call.name == name && call.argument == argument) return true;
  }
  return false;
}

class RenderStateCacheTest : public test::RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be tested
    // here before any GL call is made.
    if (HasFatalFailure()) return;
    gCalls.clear();
    SetGLStateCalls(&kRecordingCalls);
    // Reset runs with the recording table in place, so its own calls land in the list; the second
    // clear drops them again.
    CRenderStateCache::Reset();
    gCalls.clear();
  }

  static std::array<float, 4> FogColour() {
    std::array<float, 4> c{};
    glGetFloatv(GL_FOG_COLOR, c.data());
    return c;
  }

  // Both arrays have the same normals and differ only in the fourth component, 0 against 1, so
  // that component read back from GL tells which array was sent.
  const Vector planesA_[3] = {{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}};
  const Vector planesB_[3] = {{0, 1, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}};
};

CRenderState Additive() {
  CRenderState s;
  s.blendSource = GL_ONE;
  s.blendDestination = GL_ONE;
  return s;
}

CRenderState AlphaBlended() {
  CRenderState s;
  s.blendSource = GL_SRC_ALPHA;
  s.blendDestination = GL_ONE_MINUS_SRC_ALPHA;
  return s;
}

TEST_F(RenderStateCacheTest, ResetPutsGLIntoTheDefaultState) {
  SetGLStateCalls(nullptr);
  // These calls go straight to GL and the cache does not learn of them. Reset therefore has to
  // send its state without trusting what it remembers; skipping values it believes are set would
  // leave these in place.
  glEnable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glEnable(GL_ALPHA_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glCullFace(GL_FRONT);
  glDepthMask(GL_FALSE);
  glDepthFunc(GL_ALWAYS);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_FOG);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glEnableClientState(GL_COLOR_ARRAY);
  const float plane[4] = {0, 1, 0, 0};
  GlEnableClipPlane(4, plane);

  CRenderStateCache::Reset();
  // The colour array is client state, yet glIsEnabled answers for it like the others.
  // GL_CLIP_PLANE4 is the plane enabled above with index 4.
  for (GLenum off : {GL_LIGHTING, GL_BLEND, GL_ALPHA_TEST, GL_FOG, GL_POLYGON_OFFSET_FILL, GL_COLOR_ARRAY,
                     GL_NORMAL_ARRAY, GL_CLIP_PLANE4}) {
    EXPECT_FALSE(glIsEnabled(off)) << off;
  }
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  GLint value = 0;
  glGetIntegerv(GL_CULL_FACE_MODE, &value);
  EXPECT_EQ(value, GL_BACK);
  glGetIntegerv(GL_DEPTH_FUNC, &value);
  EXPECT_EQ(value, GL_LEQUAL);
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &value);
  EXPECT_EQ(value, GL_GREATER);
  GLboolean masks[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, masks);
  EXPECT_TRUE(masks[0] && masks[3]);
  glGetBooleanv(GL_DEPTH_WRITEMASK, masks);
  EXPECT_TRUE(masks[0]);
  // -1 is not a GL blend factor, so it differs from whatever the next item asks for and forces the
  // blend function to be sent.
  EXPECT_EQ(CRenderStateCache::Cached().blendSource, -1);
  EXPECT_EQ(CRenderStateCache::Cached().flags & RI_FOG, 0);
}

// After one Apply, the same state again costs nothing; an alpha-tested item re-sends only its function.
TEST_F(RenderStateCacheTest, AnUnchangedStateIssuesNoGLCall) {
  CRenderState tested;
  tested.alphaTestMode = 1;
  CRenderState sided;
  sided.flags = RI_CULL_OFF | RI_TWO_SIDED_LIGHTING | RI_COLOUR_WRITE;
  sided.depthFunction = GL_EQUAL;
  CRenderState planes;
  planes.clipPlaneCount = 3;
  planes.clipPlanes = planesA_;
  planes.polygonOffset = 2;
  struct Case {
    const char* what;
    CRenderState state;
    // How many GL calls the second Apply of the same state is expected to make.
    size_t repeatCalls;
  } cases[] = {
      {"opaque", CRenderState(), 0}, {"additive", Additive(), 0},        {"alpha blended", AlphaBlended(), 0},
      {"alpha tested", tested, 1},   {"two-sided, no writes", sided, 0}, {"clip planes, offset", planes, 0},
  };
  for (const Case& c : cases) {
    // Starting again from Reset keeps one case's state from reaching the next; the clear after the
    // first Apply leaves just the repeat to be counted.
    CRenderStateCache::Reset();
    CRenderStateCache::Apply(c.state);
    gCalls.clear();
    CRenderStateCache::Apply(c.state);
    EXPECT_EQ(gCalls.size(), c.repeatCalls) << c.what;
    if (c.repeatCalls) {
      EXPECT_TRUE(Called("AlphaFunc", GL_GREATER)) << c.what;
    }
  }
}

TEST_F(RenderStateCacheTest, TheFirstApplyAfterResetSetsBlendingEvenForAnOpaqueItem) {
  CRenderStateCache::Apply(CRenderState());
  // Either name is accepted, since the cache picks the function by gGLCaps.blendFuncSeparate and
  // this test does not fix that value.
  EXPECT_TRUE(Called("BlendFuncSeparate", GL_ONE) || Called("BlendFunc", GL_ONE));
  EXPECT_TRUE(Called("Disable", GL_BLEND));
  gCalls.clear();
  CRenderStateCache::Apply(CRenderState());
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(RenderStateCacheTest, SourceAlphaOverZeroDrawsWithBlendingOff) {
  CRenderState item;
  item.blendSource = GL_SRC_ALPHA;
  item.blendDestination = GL_ZERO;
  CRenderStateCache::Apply(item);
  // Although blending is off, the factors are still handed to GL, as the source read back below
  // shows. With blending on, the red would be scaled by its alpha: 255 * 0.25 is about 64, not
  // 255.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  GLint source = 0;
  glGetIntegerv(GL_BLEND_SRC_RGB, &source);
  EXPECT_EQ(source, GL_SRC_ALPHA);
  // A quarter-opaque red over blue comes out full red.
  PixelProjection();
  Clear(0, 0, 1);
  glColor4f(1, 0, 0, 0.25f);
  Quad(10, 10, 30, 30);
  EXPECT_TRUE(Near(Pixel(20, 20), {255, 0, 0, 255}, 1));
}

TEST_F(RenderStateCacheTest, LeavingAdditiveBlendingRestoresTheFogColourAndEnteringItBlacksItOut) {
  // Three different channels, all exact in binary, so a mixed-up or partly restored colour would
  // show. In an additive pass black fog fades a fragment towards adding nothing, where coloured
  // fog would be added on top of the picture.
  const float colour[4] = {0.5f, 0.25f, 0.125f, 1};
  SetFog(1, colour, 1, 10, 0);
  CRenderStateCache::Apply(Additive());
  EXPECT_FLOAT_EQ(FogColour()[0], 0.0f);
  CRenderStateCache::Apply(AlphaBlended());
  EXPECT_FLOAT_EQ(FogColour()[0], 0.5f);
  EXPECT_FLOAT_EQ(FogColour()[2], 0.125f);
  // The second entry shows that restoring the colour did not stop it from being blacked out again.
  CRenderStateCache::Apply(Additive());
  EXPECT_FLOAT_EQ(FogColour()[1], 0.0f);
}

TEST_F(RenderStateCacheTest, ClipPlanesFollowTheItemsCountAndArray) {
  CRenderState three;
  three.clipPlaneCount = 3;
  three.clipPlanes = planesA_;
  CRenderStateCache::Apply(three);
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0 + n)) << n;
  EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE3));

  // The same count with another array sends all three planes again.
  CRenderState other = three;
  // The count stays 3 and only the pointer changes, so a comparison of counts alone would keep the
  // old planes.
  other.clipPlanes = planesB_;
  gCalls.clear();
  CRenderStateCache::Apply(other);
  for (int n = 0; n < 3; ++n) EXPECT_TRUE(Called("ClipPlane", GL_CLIP_PLANE0 + n)) << n;
  double equation[4] = {};
  // Plane 1 of planesB_ is {1, 0, 0, 1}, hence the 1. GL keeps plane equations in eye coordinates,
  // so the value reads back as given under an identity model-view.
  glGetClipPlane(GL_CLIP_PLANE1, equation);
  EXPECT_DOUBLE_EQ(equation[3], 1.0);

  CRenderStateCache::Apply(CRenderState());
  for (int n = 0; n < 3; ++n) EXPECT_FALSE(glIsEnabled(GL_CLIP_PLANE0 + n)) << n;
}

TEST_F(RenderStateCacheTest, FogNeedsBothTheItemAndTheFogRecord) {
  CRenderState fogged;  // the default flags allow fog
  gFogRecord.enabled = 0;
  CRenderStateCache::Apply(fogged);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
  // The item is the same as in the Apply before and only the global record changed, so the cache
  // has to look at the record again even for an unchanged item.
  gFogRecord.enabled = 1;
  CRenderStateCache::Apply(fogged);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  CRenderState unfogged;
  // The complement is computed as an int with its high bits set; the cast brings it back to the 16
  // bits of the flags.
  unfogged.flags &= static_cast<uint16_t>(~RI_FOG);
  CRenderStateCache::Apply(unfogged);
  EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(RenderStateCacheTest, PolygonOffsetAlphaTestCullingAndMasks) {
  CRenderState item;
  item.polygonOffset = 2;
  item.alphaTestMode = 1;
  item.opacity = 0.5f;
  item.alphaTestLevel = 0.5f;
  // Assigned, not added, so default flags that are not named here, such as RI_FOG, are cleared
  // too.
  item.flags = RI_CULL_OFF | RI_TWO_SIDED_LIGHTING | RI_COLOUR_WRITE;  // no alpha or depth writes
  CRenderStateCache::Apply(item);
  EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  float value = 0;
  glGetFloatv(GL_POLYGON_OFFSET_UNITS, &value);
  EXPECT_FLOAT_EQ(value, 2);
  EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
  glGetFloatv(GL_ALPHA_TEST_REF, &value);
  // Mode 1 scales the level by the opacity: 0.5 * 0.5 = 0.25, so a half-transparent item keeps the
  // same cut-out shape.
  EXPECT_FLOAT_EQ(value, 0.25f);
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  GLint cull = 0;
  glGetIntegerv(GL_CULL_FACE_MODE, &cull);
  // The cull face is set even while culling is off; the default item at the end brings back
  // GL_BACK.
  EXPECT_EQ(cull, GL_FRONT);
  glGetFloatv(GL_LIGHT_MODEL_TWO_SIDE, &value);
  EXPECT_FLOAT_EQ(value, 1);
  GLboolean masks[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, masks);
  EXPECT_TRUE(masks[0] && masks[1] && masks[2]);
  EXPECT_FALSE(masks[3]);
  glGetBooleanv(GL_DEPTH_WRITEMASK, masks);
  EXPECT_FALSE(masks[0]);

  item.polygonOffset = 0;
  // Mode 2 tests from the other side, with GL_LESS against 1 - 0.5 + 0.5 = 1.0.
  item.alphaTestMode = 2;
  CRenderStateCache::Apply(item);
  EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
  GLint function = 0;
  glGetIntegerv(GL_ALPHA_TEST_FUNC, &function);
  EXPECT_EQ(function, GL_LESS);
  glGetFloatv(GL_ALPHA_TEST_REF, &value);
  EXPECT_FLOAT_EQ(value, 1.0f);  // 1 - opacity + level

  CRenderStateCache::Apply(CRenderState());
  EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  glGetIntegerv(GL_CULL_FACE_MODE, &cull);
  EXPECT_EQ(cull, GL_BACK);
}

TEST_F(RenderStateCacheTest, TheAlphaOutputFlagWritesDestinationAlphaThroughTheSeparateFunction) {
  ASSERT_TRUE(gGLCaps.blendFuncSeparate);
  CRenderState item = AlphaBlended();
  item.flags |= RI_ALPHA_OUTPUT;
  CRenderStateCache::Apply(item);
  GLint alphaSource = 0;
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &alphaSource);
  EXPECT_EQ(alphaSource, GL_ONE);
  // Just this flag changes while both colour factors stay, so the flag has to count as a blending
  // change. Without it the source alpha factor is GL_ZERO and the fragment's own alpha adds
  // nothing to the destination alpha.
  item.flags &= static_cast<uint16_t>(~RI_ALPHA_OUTPUT);
  CRenderStateCache::Apply(item);
  glGetIntegerv(GL_BLEND_SRC_ALPHA, &alphaSource);
  EXPECT_EQ(alphaSource, GL_ZERO);

  // Without the extension the plain function is used.
  gGLCaps.blendFuncSeparate = false;
  // Reset forgets the cached factors, so the next Apply has to send them and thereby shows which
  // function it picks.
  CRenderStateCache::Reset();
  gCalls.clear();
  CRenderStateCache::Apply(Additive());
  EXPECT_TRUE(Called("BlendFunc", GL_ONE));
  EXPECT_FALSE(Called("BlendFuncSeparate", GL_ONE));
}

}  // namespace
