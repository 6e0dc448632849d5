// Transform blocks: joints between placed pieces and the run records their ends are merged into.

#include "math/MatrixBlock.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <memory>

#include "tests/math/MathTestSupport.h"

namespace {

using test::Translation;

// Slot s of a run record takes marker kSlotMarker[s].
constexpr int kSlotMarker[4] = {0, 2, 1, 3};

// A piece whose low ends (markers 0 and 2) sit at its bottom corners x = 0 and x = width and whose high
// ends (markers 1 and 3) at the top, `height` above them.
CMatrixBlock Piece(float height, float width = 1) {
  CMatrixBlock block;
  block.SetMarkers(Translation(0, 0, 0), Translation(0, height, 0), Translation(width, 0, 0),
                   Translation(width, height, 0));
  block.Setup(Translation(500, 500, 500));  // never read by the operations below
  return block;
}

// A block with each marker at its own point.
CMatrixBlock Markers(const CVector3 (&p)[4]) {
  CMatrixBlock block;
  block.SetMarkers(Translation(p[0].x, p[0].y, p[0].z), Translation(p[1].x, p[1].y, p[1].z),
                   Translation(p[2].x, p[2].y, p[2].z), Translation(p[3].x, p[3].y, p[3].z));
  return block;
}

bool SameMatrix(const Matrix& a, const Matrix& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(MatrixBlock, SetMarkersTakesItsArgumentsByValue) {
  CMatrixBlock block = Piece(10);
  const Matrix m1 = block.marker[1];
  block.SetMarkers(block.marker[3], block.marker[2], block.marker[1], block.marker[0]);  // reversed in place
  EXPECT_TRUE(SameMatrix(block.marker[2], m1));
  EXPECT_EQ(block.marker[0].m[3][0], 1);
  EXPECT_EQ(block.marker[0].m[3][1], 10);
}

TEST(MatrixBlock, CountJoints) {
  const CMatrixBlock tall = Piece(10), shortPiece = Piece(1);
  struct Case {
    const char* what;
    const CMatrixBlock& self;
    const CMatrixBlock& other;
    Matrix a, b;
    int joints;
  } cases[] = {
      {"stacked: both high ends meet the other's low ends", tall, tall, Matrix::Identity(),
       Translation(0, 10, 0), 2},
      {"stacked one unit apart", tall, tall, Matrix::Identity(), Translation(0, 11, 0), 2},
      {"stacked the other way round: the low ends meet its high ends", tall, tall, Translation(0, 10, 0),
       Matrix::Identity(), 2},
      {"far apart", tall, tall, Matrix::Identity(), Translation(0, 30, 0), 0},
      {"side by side: ends of the same kind never join", tall, tall, Matrix::Identity(), Translation(1, 0, 0),
       0},
      {"a piece with itself", tall, tall, Matrix::Identity(), Matrix::Identity(), 0},
      {"a short piece with itself: its own ends are within 1.1", shortPiece, shortPiece, Matrix::Identity(),
       Matrix::Identity(), 4},
  };
  for (const Case& c : cases) EXPECT_EQ(c.self.CountJoints(c.other, c.a, c.b), c.joints) << c.what;
}

TEST(MatrixBlock, JointDistanceIsAtMost1Point1) {
  const CVector3 mine[4] = {{50, 0, 0}, {60, 0, 0}, {70, 0, 0}, {0, 0, 0}};       // high end 3 at the origin
  const CVector3 theirs[4] = {{-50, 0, 0}, {-60, 0, 0}, {0, 0, 0}, {-70, 0, 0}};  // low end 2 at the origin
  const CMatrixBlock a = Markers(mine), b = Markers(theirs);
  EXPECT_EQ(a.CountJoints(b, Matrix::Identity(), Translation(1.1f, 0, 0)), 1);
  EXPECT_EQ(a.CountJoints(b, Matrix::Identity(), Translation(0, 0, -1.1f)), 1);
  EXPECT_EQ(a.CountJoints(b, Matrix::Identity(), Translation(1.1001f, 0, 0)), 0);
}

TEST(MatrixBlock, EachEndCountsOnce) {
  // Our high end 3 meets both of the other's low ends: one joint.
  const CVector3 mine[4] = {{50, 0, 0}, {60, 0, 0}, {70, 0, 0}, {0, 0, 0}};
  const CVector3 theirs[4] = {{0.5f, 0, 0}, {-60, 0, 0}, {-0.5f, 0, 0}, {-70, 0, 0}};
  EXPECT_EQ(Markers(mine).CountJoints(Markers(theirs), Matrix::Identity(), Matrix::Identity()), 1);
}

TEST(MatrixBlock, PlacementRotatesMarkerPositions) {
  // Rotated 90 degrees about y, the piece's ends at x = 3 turn to z = -3.
  const CMatrixBlock piece = Piece(10, 3);
  const Matrix turned = test::RotationY(90);
  EXPECT_EQ(piece.CountJoints(piece, turned, test::Product(turned, Translation(0, 10, 0))), 2);
  EXPECT_EQ(piece.CountJoints(piece, turned, Translation(0, 10, 0)), 1);  // only the ends at x = z = 0 meet
}

TEST(MatrixBlockChain, FirstMergeCrossesTheMiddleMarkers) {
  const CMatrixBlock piece = Piece(10);
  CMatrixBlockChain run;
  EXPECT_EQ(run.filled, 0);
  EXPECT_EQ(run.GetNext(), nullptr);
  run.TransformAll(piece, Translation(0, 5, 0));
  EXPECT_EQ(run.filled, 1);
  // slot 0 <- marker 0, slot 1 <- marker 2, slot 2 <- marker 1, slot 3 <- marker 3, each times the matrix.
  for (int s = 0; s < 4; ++s) {
    EXPECT_TRUE(SameMatrix(run.slot[s], test::Product(piece.marker[kSlotMarker[s]], Translation(0, 5, 0))))
        << s;
  }
  EXPECT_EQ(run.slot[1].m[3][0], 1);
  EXPECT_EQ(run.slot[1].m[3][1], 5);
  EXPECT_EQ(run.slot[2].m[3][1], 15);
}

TEST(MatrixBlockChain, LaterMergesKeepTheLowestAndHighestEnds) {
  const CMatrixBlock piece = Piece(10);
  struct Case {
    const char* what;
    Matrix second;
    bool lowReplaced, highReplaced;
  } cases[] = {
      {"the same placement again", Matrix::Identity(), false, false},
      {"one unit higher", Translation(0, 1, 0), false, true},
      {"one unit lower", Translation(0, -1, 0), true, false},
      {"beside at the same height: only height decides", Translation(7, 0, -3), false, false},
  };
  for (const Case& c : cases) {
    CMatrixBlockChain run;
    run.TransformAll(piece, Matrix::Identity());
    CMatrixBlockChain before;
    before.TransformAll(piece, Matrix::Identity());
    run.TransformAll(piece, c.second);
    for (int s = 0; s < 4; ++s) {
      const bool replaced = s < 2 ? c.lowReplaced : c.highReplaced;
      const Matrix expected =
          replaced ? test::Product(piece.marker[kSlotMarker[s]], c.second) : before.slot[s];
      EXPECT_TRUE(SameMatrix(run.slot[s], expected)) << c.what << " slot " << s;
    }
  }
}

TEST(MatrixBlockChain, AppendLinksAtTheEndAndDeleteFollowingClearsTheLink) {
  CMatrixBlockChain first;
  auto second = std::make_unique<CMatrixBlockChain>();
  CMatrixBlockChain* secondRaw = second.get();
  first.Append(std::move(second));
  EXPECT_EQ(first.GetNext(), secondRaw);
  auto third = std::make_unique<CMatrixBlockChain>();
  CMatrixBlockChain* thirdRaw = third.get();
  first.Append(std::move(third));
  EXPECT_EQ(secondRaw->GetNext(), thirdRaw);
  EXPECT_EQ(thirdRaw->GetNext(), nullptr);
  first.DeleteFollowing();
  EXPECT_EQ(first.GetNext(), nullptr);
}

TEST(MatrixBlockChain, LongListsAreFreedWithoutDeepRecursion) {
  // Built and freed on a thread with a 256 KB stack (64 KB of it thread-local storage), which recursive
  // freeing of 50000 records would overflow.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  auto body = [](void*) -> void* {
    auto head = std::make_unique<CMatrixBlockChain>();
    CMatrixBlockChain* last = head.get();
    for (int i = 0; i < 50000; ++i) {
      last->Append(std::make_unique<CMatrixBlockChain>());
      last = last->GetNext();
    }
    head.reset();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, body, nullptr), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

}  // namespace
