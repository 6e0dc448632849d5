// Editing trigger boxes in the editor on a GL context of SDL's offscreen video: dragging a face handle
// resizes the box with the opposite face and the children kept in place, selection clears the handle,
// the handles are picked by GL name, and the wireframes and handle points reach the geometry batcher
// and the frame.

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/frame/GameFrame.h"
#include "core/settings/RenderingFeel.h"
#include "properties/PropertyRegistry.h"
#include "render/batcher/MeshDataPool.h"
#include "render/buffers/IndexBuffer.h"
#include "render/buffers/VertexBuffer.h"
#include "render/camera/Picking.h"
#include "render/gl/RenderItem.h"
#include "render/gl/RenderQueue.h"
#include "scene/ObjectManager.h"
#include "scene/TestBoxObject.h"
#include "tests/render/gl/QueueFixture.h"
#include "tests/scene/SceneFixture.h"

namespace test {
namespace {

// The outward axis of each face in the box's own frame.
struct CFaceAxis {
  // The same value is passed to SelectHandle and, added to a base name, expected back from
  // picking.
  int32_t code;
  // 0, 1 or 2 for x, y or z; it also indexes the row of the render matrix that holds this
  // direction.
  int axis;
  float sign;
};
// The order is part of the checks: it is the order in which a selected box queues its handle
// points and in which picking lists their names, so tests compare entry i with point or name i.
// Sorting the table by axis would break them.
constexpr CFaceAxis kFaceAxes[6] = {
    {CTestBoxObject::FACE_NEG_X, 0, -1.0f}, {CTestBoxObject::FACE_POS_Z, 2, 1.0f},
    {CTestBoxObject::FACE_POS_Y, 1, 1.0f},  {CTestBoxObject::FACE_NEG_Z, 2, -1.0f},
    {CTestBoxObject::FACE_NEG_Y, 1, -1.0f}, {CTestBoxObject::FACE_POS_X, 0, 1.0f},
};

// An unknown code is recorded as a failure without ending the test; the first entry is returned
// only so that the reference stays valid.
const CFaceAxis& FaceOf(int32_t code) {
  for (const CFaceAxis& face : kFaceAxes) {
    if (face.code == code) return face;
  }
  ADD_FAILURE() << "no face " << code;
  return kFaceAxes[0];
}

// Any axis other than 0 or 1 reads z, so the caller has to keep it within 0 to 2.
float SizeOn(const Vector& size, int axis) {
  return axis == 0 ? size.x : axis == 1 ? size.y : size.z;
}

// Row 3 of the render matrix holds the world position, which for an object under a parent differs
// from its own Position.
CVector3 Translation(const CBaseObject* object) {
  return CVector3(object->renderMatrix.m[3][0], object->renderMatrix.m[3][1], object->renderMatrix.m[3][2]);
}

// The face's outward direction in the world: the row of the global matrix that carries the axis.
CVector3 Outward(const CBaseObject* box, const CFaceAxis& face) {
  const float(&row)[4] = box->renderMatrix.m[face.axis];
  CVector3 d(row[0], row[1], row[2]);
  // Dividing by the length gives a unit vector even if the matrix scales: a row (0, 0, 2) with
  // sign -1 becomes (0, 0, -1). Drags can then be given in world units.
  return d * (face.sign / d.length());
}

// Compares each component on its own, so a failure shows which one is off. A tolerance of 0
// demands exact equality.
void ExpectNear(const CVector3& a, const CVector3& b, float tolerance, const std::string& what) {
  EXPECT_NEAR(a.x, b.x, tolerance) << what;
  EXPECT_NEAR(a.y, b.y, tolerance) << what;
  EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

class TestBoxEditing : public QueueFixture {
 protected:
  void SetUp() override {
    QueueFixture::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
    // asked for here before anything is built on top of it.
    if (HasFatalFailure()) return;
    RegisterScenePropertyLists();
    InitPropertyLists();
    manager_ = new CObjectManager();
    manager_->CreateSceneRoot();
    gRenderingFeel = &rendering_;
    gMeshEffects.Allocate(8192, 64);
    StartFrame();
  }
  void TearDown() override {
    // Queued items point into the pool: drop them before it goes.
    StartFrame();
    gMeshEffects.Release();
    gRenderingFeel = nullptr;
    // The state outlives the fixture, and the sector test ends in GAME_STATE_SAVING; without this
    // the next test would start in that state.
    GameFrame().SetState(GAME_STATE_RUNNING);
    delete manager_;
    manager_ = nullptr;
    QueueFixture::TearDown();
  }

  // An empty queue and batcher: what is queued goes without drawing.
  static void StartFrame() {
    // The flag has to be set before the flush and taken back after it. Assigning the default
    // afterwards also drops any other flag a test has set.
    gNRAFlags |= NRA_NODRAW;
    FlushRenderQueue(-1.0f);
    gNRAFlags = kDefaultNRAFlags;
    ResetRenderQueue(false);
  }
  // The manager owns the returned box. With a parent given, rotation and position are relative to
  // that parent.
  CTestBoxObject* Box(const CVector3& position, const CVector3& rotation = CVector3(0, 0, 0),
                      CBaseObject* parent = nullptr) {
    auto* box = static_cast<CTestBoxObject*>(manager_->AddObject(new CTestBoxObject(), parent));
    box->SetRotation(rotation);
    box->SetPosition(position);
    return box;
  }
  CBaseObject* Plain(const CVector3& position, const CVector3& rotation, CBaseObject* parent) {
    CBaseObject* object = manager_->AddObject(new CBaseObject(), parent);
    object->SetRotation(rotation);
    object->SetPosition(position);
    return object;
  }
  // The queued item's first vertex (the pool writes into its own memory without buffer mapping).
  static CVector3 FirstVertex(const CRenderItem* item) {
    float p[3];
    // rawBase is a byte offset into the vertex buffer; copying the bytes avoids reading floats
    // through a pointer of another type.
    std::memcpy(p, gMeshEffects.GetVertexBuffer()->GetData() + item->rawBase, sizeof p);
    return CVector3(p[0], p[1], p[2]);
  }
  // Exact comparison is intended: the colours must arrive in the item unchanged, with no rounding
  // on the way.
  static bool SameColour(const CRenderItem* item, const Vector& colour) {
    const float* c = item->ConstantColour();
    return c[0] == colour.x && c[1] == colour.y && c[2] == colour.z && c[3] == colour.w;
  }

  // gRenderingFeel points at this member during a test, so tests can change settings here and the
  // next Render sees them.
  CRenderingFeel rendering_{FEEL_SCOPE_GLOBAL, nullptr};
  CObjectManager* manager_ = nullptr;
};

TEST_F(TestBoxEditing, DraggingAFaceHandleMovesThatFaceAndKeepsTheOppositeOne) {
  struct Case {
    const char* what;
    int32_t face;
    // Positive values grow the box and negative ones shrink it, whichever way the axis points: -3
    // on the -Y face takes a height of 10 down to 7.
    float drag;  // along the face's outward direction
    CVector3 rotation;
    bool underTurnedParent;
  } cases[] = {
      {"+X out", CTestBoxObject::FACE_POS_X, 2.0f, {0, 0, 0}, false},
      {"+X in", CTestBoxObject::FACE_POS_X, -2.0f, {0, 0, 0}, false},
      {"+X out, rotated", CTestBoxObject::FACE_POS_X, 2.0f, {30, 45, 10}, false},
      {"+X in, rotated", CTestBoxObject::FACE_POS_X, -2.0f, {30, 45, 10}, false},
      {"-Y in, under a turned parent", CTestBoxObject::FACE_NEG_Y, -3.0f, {0, 90, 20}, true},
      {"+Z out, under a turned parent", CTestBoxObject::FACE_POS_Z, 5.0f, {10, 0, 0}, true},
  };
  for (const Case& c : cases) {
    // The turned and shifted parent makes local and world coordinates differ, so a drag computed
    // in the wrong space would fail.
    CBaseObject* parent =
        c.underTurnedParent ? Plain(CVector3(300, -20, 50), CVector3(0, 35, 0), nullptr) : nullptr;
    CTestBoxObject* box = Box(CVector3(100, 5, -40), c.rotation, parent);
    const CFaceAxis& face = FaceOf(c.face);
    // A copy, because the drag changes box->Size and the old extents are needed for comparison.
    const Vector size = box->Size;
    const float half = SizeOn(size, face.axis) / 2.0f;
    const CVector3 centre = Translation(box);
    const CVector3 out = Outward(box, face);
    const Matrix turn = box->renderMatrix;

    box->SelectHandle(c.face);
    // While a handle is selected, GetLocalPosition answers with the handle's place in the world,
    // not with the box's position under its parent.
    const CVector3 handle = box->GetLocalPosition();
    ExpectNear(handle, centre + out * half, 1e-3f, std::string(c.what) + ": the handle's global position");
    // SetPosition likewise takes the handle's new world position, which is why the drag is added
    // to the value just read.
    box->SetPosition(handle + out * c.drag);

    // The size takes the whole drag while the centre takes half: with a width of 20 and a drag of
    // 2, the width becomes 22 and the centre moves by 1, which leaves the opposite face in place.
    EXPECT_NEAR(SizeOn(box->Size, face.axis), 2.0f * half + c.drag, 1e-3f) << c.what;
    for (int a = 0; a < 3; ++a) {
      if (a == face.axis) continue;
      EXPECT_EQ(SizeOn(box->Size, a), SizeOn(size, a)) << c.what << " axis " << a;
    }
    ExpectNear(Translation(box), centre + out * (c.drag / 2.0f), 1e-3f, std::string(c.what) + ": centre");
    const float newHalf = SizeOn(box->Size, face.axis) / 2.0f;
    ExpectNear(Translation(box) - out * newHalf, centre - out * half, 1e-3f,
               std::string(c.what) + ": the opposite face");
    ExpectNear(box->GetLocalPosition(), handle + out * c.drag, 1e-3f,
               std::string(c.what) + ": the handle follows the drag");
    // Only the three rotation rows are compared; row 3 is the translation, which a resize has to
    // change.
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(box->renderMatrix.m[r][k], turn.m[r][k], 1e-5f) << c.what;
    }
    manager_->DeleteObject(parent ? parent : box);
  }
}

TEST_F(TestBoxEditing, ChildrenOfAResizedBoxStayWhereTheyAreInTheWorld) {
  CTestBoxObject* box = Box(CVector3(100, 5, -40), CVector3(0, 60, 15));
  CBaseObject* child = Plain(CVector3(3, 1, -2), CVector3(0, 20, 0), box);
  CBaseObject* grandchild = Plain(CVector3(1, 0, 4), CVector3(45, 0, 0), child);
  // Matrices are copied before the drag. The grandchild is included because it must stay put
  // through its parent, not through a correction of its own.
  const Matrix childBefore = child->renderMatrix;
  const Matrix grandchildBefore = grandchild->renderMatrix;
  box->SelectHandle(CTestBoxObject::FACE_NEG_X);
  const CVector3 out = Outward(box, FaceOf(CTestBoxObject::FACE_NEG_X));
  box->SetPosition(box->GetLocalPosition() + out * 6.0f);
  // The default width 20 plus the drag of 6. Fatal, since unmoved children would prove nothing if
  // the box had not been resized.
  ASSERT_NEAR(box->Size.x, 26.0f, 1e-3f);
  ExpectSameMatrix(child->renderMatrix, childBefore, 1e-3f, "child");
  ExpectSameMatrix(grandchild->renderMatrix, grandchildBefore, 1e-3f, "grandchild");
}

TEST_F(TestBoxEditing, SelectingTheBoxAgainClearsTheHandleSoTheNextMoveMovesTheWholeBox) {
  CTestBoxObject* box = Box(CVector3(100, 5, -40));
  box->SelectHandle(0x7000000);
  EXPECT_EQ(box->selectedHandle, 0) << "a code that names no face";
  box->SelectHandle(CTestBoxObject::FACE_POS_Y);
  EXPECT_EQ(box->selectedHandle, CTestBoxObject::FACE_POS_Y);
  // The centre's y of 5 plus half the default height of 10 gives 10.
  ExpectNear(box->GetLocalPosition(), CVector3(100, 10, -40), 1e-4f, "the +Y handle");
  box->Select(SELMODE_SELECT);
  EXPECT_EQ(box->selectedHandle, 0);
  // Zero tolerance: selecting and clearing a handle must not shift the box at all.
  ExpectNear(box->GetLocalPosition(), CVector3(100, 5, -40), 0.0f, "the box's own position");
  box->SetPosition(CVector3(110, 5, -40));
  EXPECT_EQ(box->Position.x, 110.0f);
  EXPECT_EQ(box->Size.y, 10.0f);
  EXPECT_EQ(box->Size.x, 20.0f);
}

TEST_F(TestBoxEditing, AMovedOrResizedSectorBoxCompilesTheSectorsExceptWhileLoadingOrStopping) {
  // Two sector boxes that overlap but were never compiled: a compilation marks both.
  CTestBoxObject* a = Box(CVector3(100, 0, 100));
  // With the default width of 20 the boxes span x from 90 to 110 and from 100 to 120. The overlap
  // of 10 is large against the steps of 1 made below, so it lasts through all cases.
  CTestBoxObject* b = Box(CVector3(110, 0, 100));
  for (CTestBoxObject* box : {a, b}) {
    box->Sector_box = 1;
    // Sector_box is written directly as a field, so the list membership has to be brought up to
    // date by hand.
    box->UpdateListMembership();
  }
  struct Case {
    int32_t state;
    bool handle;
    bool compiles;
  } cases[] = {
      {GAME_STATE_LOADING, false, false}, {GAME_STATE_STOPPING, true, false},
      {GAME_STATE_RUNNING, false, true},  {GAME_STATE_RUNNING, true, true},
      {GAME_STATE_SAVING, true, true},
  };
  for (const Case& c : cases) {
    // Marks are cleared before each case, so a mark found afterwards comes from this case's move
    // and not from an earlier compilation.
    a->overlapMark = b->overlapMark = 0;
    GameFrame().SetState(c.state);
    // Drops the handle of the previous case; otherwise the plain move would drag a face instead.
    a->Select(SELMODE_SELECT);
    if (c.handle) {
      a->SelectHandle(CTestBoxObject::FACE_POS_X);
      a->SetPosition(a->GetLocalPosition() + CVector3(1, 0, 0));
    } else {
      a->SetPosition(CVector3(a->Position.x - 1.0f, 0, 100));
    }
    EXPECT_EQ(a->overlapMark != 0 && b->overlapMark != 0, c.compiles) << c.state << " " << c.handle;
  }
}

TEST_F(TestBoxEditing, TheWireColourIsTheDrawColourOrForASectorBoxItsOwnOrRed) {
  rendering_.Sector_box_wireframe_color = Vector(0.25f, 0.5f, 0.75f, 1.0f);
  const Vector drawn(0.5f, 0.25f, 0.125f, 1.0f);
  const Vector white(1, 1, 1, 1), red(1, 0, 0, 1);
  struct Case {
    const char* what;
    bool sector, marked, selected;
    Vector colour;
  } cases[] = {
      {"a plain box", false, false, false, drawn},
      {"a marked plain box", false, true, false, drawn},
      {"a sector box", true, false, false, rendering_.Sector_box_wireframe_color},
      {"a marked sector box", true, true, false, red},
      {"a selected marked sector box", true, true, true, white},
  };
  for (const Case& c : cases) {
    // A new box for each case, so that no selection or mark carries over.
    CTestBoxObject* box = Box(CVector3(0, 0, 0));
    box->Sector_box = c.sector ? 1 : 0;
    box->overlapMark = c.marked ? 1 : 0;
    box->drawColour = drawn;
    if (c.selected) box->Select(SELMODE_SELECT);
    StartFrame();
    box->Render(1, 0, 0);
    ASSERT_GE(GetRenderQueueCount(), 1) << c.what;
    // The wire is queued first; the handle points of a selected box follow it as items 1 to 6.
    const CRenderItem* wire = GetRenderQueueItem(0);
    EXPECT_TRUE(SameColour(wire, c.colour)) << c.what;
    EXPECT_EQ(wire->pickName, box->GetId()) << c.what;
    // One wire item, plus six handle points when selected, makes 7.
    EXPECT_EQ(GetRenderQueueCount(), c.selected ? 7 : 1) << c.what;
    // Nothing at all in pass 11.
    StartFrame();
    box->Render(11, 0, 0);
    EXPECT_EQ(GetRenderQueueCount(), 0) << c.what;
    manager_->DeleteObject(box);
  }
}

TEST_F(TestBoxEditing, ASelectedBoxAddsItsSixHandlePointsDrawnOverEverything) {
  CTestBoxObject* box = Box(CVector3(0, 0, 0));
  // Three different extents, so that a point placed with the wrong axis's size shows up: the half
  // sizes are 2, 3 and 4.
  box->Size = Vector(4, 6, 8, 1);
  const Vector red(1, 0, 0, 1), yellow(1, 1, 0, 1), white(1, 1, 1, 1), magenta(1, 0, 1, 1);
  struct Case {
    int32_t handle;
    // A chosen handle turns from red to yellow, but +Z has colours of its own: magenta normally
    // and white when chosen.
    Vector colours[6];  // -X, +Z, +Y, -Z, -Y, +X
  } cases[] = {
      {CTestBoxObject::FACE_POS_Y, {red, magenta, yellow, red, red, red}},
      {CTestBoxObject::FACE_POS_Z, {red, white, red, red, red, red}},
      {0, {red, magenta, red, red, red, red}},
  };
  for (const Case& c : cases) {
    // Has to come before SelectHandle, because selecting the box clears the handle.
    box->Select(SELMODE_SELECT);
    box->SelectHandle(c.handle);
    StartFrame();
    box->Render(1, 0, 0);
    ASSERT_EQ(GetRenderQueueCount(), 7) << c.handle;
    for (int i = 0; i < 6; ++i) {
      const CRenderItem* point = GetRenderQueueItem(i + 1);
      const CFaceAxis& face = kFaceAxes[i];
      EXPECT_TRUE(SameColour(point, c.colours[i])) << c.handle << " point " << i;
      EXPECT_EQ(point->depthFunction, static_cast<GLenum>(GL_ALWAYS)) << i;
      EXPECT_EQ(point->lineWidth, 5.0f) << i;
      ASSERT_NE(point->primitives, nullptr);
      EXPECT_EQ(point->primitives->kind, PRIM_POINTS) << i;
      CVector3 expected(0, 0, 0);
      // One component is set per face, for example (-2, 0, 0) for -X and (0, 0, 4) for +Z. The box
      // stands unturned at the origin, so box and world coordinates agree here.
      expected[face.axis] = face.sign * SizeOn(box->Size, face.axis) / 2.0f;
      ExpectNear(FirstVertex(point), expected, 0.0f, "point " + std::to_string(i));
    }
  }
}

TEST_F(TestBoxEditing, TheFrameShowsTheHandlePointsOverANearerSurfaceAndHidesTheWire) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel, with y counted from the bottom, so world positions can be read directly
  // as pixel positions. A larger z is nearer to the viewer.
  glOrtho(0, kWidth, 0, kHeight, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // A blue surface in front of the whole box.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDepthFunc(GL_LEQUAL);
  glColor4f(0, 0, 1, 1);
  // At z 50 the surface lies in front of the box, whose depth of 20 reaches only to z 10.
  Quad(0, 0, kWidth, kHeight, 50);
  glDisable(GL_DEPTH_TEST);

  // The half units put the handles on pixel centres: 160.5 + 50 = 210.5 falls in column 210, and
  // 120.5 + 30 = 150.5 in row 150.
  CTestBoxObject* box = Box(CVector3(160.5f, 120.5f, 0));
  box->Size = Vector(100, 60, 20, 1);
  box->Select(SELMODE_SELECT);
  box->SelectHandle(CTestBoxObject::FACE_POS_X);
  box->Render(1, 0, 0);
  gMeshEffects.EndFrame();
  FlushRenderQueue(-1.0f);
  EXPECT_TRUE(Near(Pixel(210, 120), Bytes(1, 1, 0), 8)) << "the selected +X handle";
  EXPECT_TRUE(Near(Pixel(110, 120), Bytes(1, 0, 0), 8)) << "the -X handle";
  EXPECT_TRUE(Near(Pixel(160, 150), Bytes(1, 0, 0), 8)) << "the +Y handle";
  // The lower edge lies at 120.5 - 30 = 90.5, thus row 90; column 135 is on that edge but away
  // from the -Y handle at 160. Zero tolerance means no trace of the wire may show.
  EXPECT_TRUE(Near(Pixel(135, 90), Bytes(0, 0, 1), 0)) << "the wire behind the surface";

  // Without the surface the wire shows, in the selected box's draw colour.
  Clear(0, 0, 0, 1);
  StartFrame();
  box->Render(1, 0, 0);
  gMeshEffects.EndFrame();
  FlushRenderQueue(-1.0f);
  EXPECT_TRUE(Near(Pixel(135, 90), Bytes(1, 1, 1), 8)) << "the wire";
}

TEST_F(TestBoxEditing, PickingNamesEachHandleByTheGivenNamePlusItsFaceCode) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, kWidth, 0, kHeight, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_DEPTH_TEST);
  // The quarter turn moves the handles away from where an unrotated box would have them, so
  // picking has to apply the box's matrix.
  CTestBoxObject* box = Box(CVector3(160.5f, 120.5f, 0), CVector3(0, 0, 90));
  box->Size = Vector(100, 60, 20, 1);
  const GLuint name = 1000;

  BeginPickInRect(0, 0, kWidth, kHeight);
  box->RenderPickHandles(static_cast<int32_t>(name));
  // Room for more than six names, so that a surplus name would show in the count.
  GLuint names[8] = {};
  ASSERT_EQ(EndPickList(8, names), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(names[i], name + static_cast<GLuint>(kFaceAxes[i].code)) << i;

  // The +X handle where the box's matrix puts it (window y from the top).
  const CVector3 at = box->ToGlobal(box->HandleLocalPosition(CTestBoxObject::FACE_POS_X));
  // Picking counts y from the top while the projection counts it from the bottom, hence the
  // subtraction from the height.
  BeginPickAtPoint(static_cast<int>(at.x), kHeight - static_cast<int>(at.y));
  box->RenderPickHandles(static_cast<int32_t>(name));
  EXPECT_EQ(EndPickNearest(), name + static_cast<GLuint>(CTestBoxObject::FACE_POS_X));

  // The depth test is back on and the matrix as it was.
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  GLfloat modelview[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  // In a 4x4 identity stored as 16 values the ones are at 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST_F(TestBoxEditing, BoxesAreNeverVisibleInPass11OrToAQueryWithTheTopFlagBit) {
  CTestBoxObject* box = Box(CVector3(0, 0, 0));
  box->stateFlags |= CBaseObject::STATE_GRID_GLOBAL;  // past the frustum test: the base answers true
  EXPECT_FALSE(box->IsRenderable());
  struct Case {
    // The case with pass 12 and flags 0x81 shows that the top bit decides even when other bits are
    // set.
    int32_t pass, flags;
    bool visible;
  } cases[] = {{11, 0, false}, {1, 0x80, false}, {12, 0x81, false}, {1, 0, true}};
  for (const Case& c : cases) {
    // Each query gets a frame number of its own, so no case can be answered with a result
    // belonging to the frame before.
    ++GameFrame().CurrentFrame;
    EXPECT_EQ(box->IsVisible(nullptr, c.pass, c.flags), c.visible) << c.pass << " " << c.flags;
  }
}

TEST_F(TestBoxEditing, ASphereDrawsAWireSphereOfRadiusSizeXInItsDrawColour) {
  auto* sphere = static_cast<CTestSphereObject*>(manager_->AddObject(new CTestSphereObject(), nullptr));
  // Only x is given; a radius taken from y or z would be 0 and fail the distance check below.
  sphere->SetScale(CVector3(7.5f, 0, 0));
  sphere->drawColour = Vector(0, 1, 0.5f, 1);
  sphere->Render(11, 0, 0);
  EXPECT_EQ(GetRenderQueueCount(), 0);
  sphere->Render(1, 0, 0);
  ASSERT_EQ(GetRenderQueueCount(), 1);
  const CRenderItem* item = GetRenderQueueItem(0);
  EXPECT_TRUE(SameColour(item, sphere->drawColour));
  int loops = 0;
  for (const CAGPIndexBufferRange* e = item->primitives; e; e = e->next) loops += 1;
  // All the loops hang on one queued item as a linked list of index ranges, which is why the queue
  // count above is 1.
  EXPECT_EQ(loops, 4 + 7);
  // Every vertex lies on the sphere; the meridians reach its poles.
  const int count = gMeshEffects.GetVerticesWritten();
  float top = 0.0f;
  for (int i = 0; i < count; ++i) {
    float p[3];
    // Each vertex is three floats, 12 bytes. Reading all vertices written from this item's base
    // works because the sphere is the only thing drawn since the pool was allocated.
    std::memcpy(p, gMeshEffects.GetVertexBuffer()->GetData() + item->rawBase + 12 * i, sizeof p);
    EXPECT_NEAR(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]), 7.5f, 1e-3f) << i;
    top = std::fmax(top, p[1]);
  }
  // A sphere built only from circles that miss the poles would pass the distance check but stay
  // below this height.
  EXPECT_NEAR(top, 7.5f, 1e-3f);
}

}  // namespace
}  // namespace test
