// Selection-mode picking on llvmpipe: names of the quads under a point or inside a rectangle, the
// nearest hit, the name lists, buffer overflow and the state the bracket restores.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>

#include "render/camera/Picking.h"
#include "tests/render/camera/CameraFixture.h"

namespace {

class Picking : public test::CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    if (HasFatalFailure()) return;
    PixelProjection();
    gPickDepth = 0;
  }
  // A 3 x 3 grid of 80 x 60 quads with gaps of 20 pixels, named 1 to 9 row by row from the top; cell
  // (column, row) spans x 100c + 10 .. 100c + 90 and, from the top, y 80r + 10 .. 80r + 70.
  static void DrawGrid() {
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        glLoadName(static_cast<GLuint>(1 + column + 3 * row));
        const float top = static_cast<float>(kHeight - (80 * row + 10));
        Quad(100.0f * column + 10, top - 60, 100.0f * column + 90, top);
      }
    }
  }
  static GLint ProjectionDepth() {
    GLint depth = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    return depth;
  }
};

TEST_F(Picking, PointPickReturnsTheCellUnderTheCursor) {
  struct Row {
    int x, y;
    GLuint name;
  } rows[] = {{50, 40, 1},  {150, 120, 5}, {250, 200, 9},
              {150, 40, 2}, {50, 200, 7},  {95, 40, 0},  // between two cells
              {150, 75, 0},                              // between two rows
              {300, 235, 0}};
  const GLint depth = ProjectionDepth();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.x << ", " << row.y);
    BeginPickAtPoint(row.x, row.y);
    EXPECT_EQ(gSelectionPicking, 1);
    EXPECT_EQ(gPickDepth, 1);
    DrawGrid();
    EXPECT_EQ(EndPickNearest(), row.name);
    EXPECT_EQ(gSelectionPicking, 0);
    EXPECT_EQ(gPickDepth, 0);
    EXPECT_EQ(ProjectionDepth(), depth);
    GLint mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    EXPECT_EQ(mode, GL_RENDER);
  }
}

TEST_F(Picking, RectanglePickListsEveryCellItTouches) {
  GLuint names[16] = {};
  // From the top left of the centre cell to the bottom right of the last one.
  BeginPickInRect(140, 100, 120, 100);
  DrawGrid();
  const int count = EndPickList(16, names);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(names[0], 5u);
  EXPECT_EQ(names[1], 6u);
  EXPECT_EQ(names[2], 8u);
  EXPECT_EQ(names[3], 9u);
}

TEST_F(Picking, ListStopsAtTheCountAcrossRecords) {
  const auto twoRecordsOfTwo = [] {
    glLoadName(11);
    glPushName(12);
    Quad(0, 0, kWidth, kHeight);
    glPopName();
    glLoadName(21);
    glPushName(22);
    Quad(0, 0, kWidth, kHeight);
    glPopName();
  };
  GLuint names[8] = {};
  BeginPickInRect(0, 0, kWidth, kHeight);
  twoRecordsOfTwo();
  EXPECT_EQ(EndPickList(3, names), 3);
  EXPECT_EQ(names[0], 11u);
  EXPECT_EQ(names[1], 12u);
  EXPECT_EQ(names[2], 21u);
  EXPECT_EQ(names[3], 0u);
  BeginPickInRect(0, 0, kWidth, kHeight);
  twoRecordsOfTwo();
  EXPECT_EQ(EndPickList(8, names), 4);
  EXPECT_EQ(names[3], 22u);
}

TEST_F(Picking, PointIsMeasuredFromTheTopOfTheViewport) {
  // A viewport of height 600: the point (100, 20) is GL's (100, 580).
  glViewport(0, 0, 800, 600);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 800, 0, 600, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  const auto draw = [] {
    glLoadName(7);
    Quad(99, 579, 101, 581);
    glLoadName(8);
    Quad(99, 19, 101, 21);
  };
  BeginPickAtPoint(100, 20);
  draw();
  EXPECT_EQ(EndPickNearest(), 7u);
  BeginPickAtPoint(100, 580);
  draw();
  EXPECT_EQ(EndPickNearest(), 8u);
  BeginPickInRect(90, 10, 20, 20);  // centred on (100, 20) from the top
  draw();
  EXPECT_EQ(EndPickNearest(), 7u);
}

TEST_F(Picking, NearestIsTheSmallestDepthAndNameZeroNeverWins) {
  struct Row {
    const char* name;
    GLuint first, second;
    float firstZ, secondZ;  // larger z is nearer under this projection
    GLuint nearest;
  } rows[] = {
      {"second nearer", 3, 4, -0.5f, 0.5f, 4},
      {"first nearer", 3, 4, 0.5f, -0.5f, 3},
      {"equal depths: the first", 3, 4, 0.25f, 0.25f, 3},
      {"nearer one named 0", 0, 4, 0.5f, -0.5f, 4},
      {"only name 0", 0, 0, 0.5f, -0.5f, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BeginPickAtPoint(160, 120);
    glLoadName(row.first);
    Quad(100, 100, 200, 200, row.firstZ);
    glLoadName(row.second);
    Quad(100, 100, 200, 200, row.secondZ);
    EXPECT_EQ(EndPickNearest(), row.nearest);
  }
}

TEST_F(Picking, OverflowedBufferGivesNoHits) {
  // 6000 records of one name are 24000 values, more than the buffer holds.
  const auto many = [] {
    for (GLuint i = 1; i <= 6000; ++i) {
      glLoadName(i);
      Quad(0, 0, kWidth, kHeight);
    }
  };
  GLuint names[4] = {};
  BeginPickInRect(0, 0, kWidth, kHeight);
  many();
  EXPECT_EQ(EndPickList(4, names), 0);
  BeginPickInRect(0, 0, kWidth, kHeight);
  many();
  EXPECT_EQ(EndPickNearest(), 0u);
  // A bracket afterwards works again.
  BeginPickInRect(0, 0, kWidth, kHeight);
  glLoadName(5);
  Quad(0, 0, 10, 10);
  EXPECT_EQ(EndPickNearest(), 5u);
}

}  // namespace
