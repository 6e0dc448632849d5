// Triangle reordering for the 24-entry vertex FIFO, checked against a count of our own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh/MeshData.h"
#include "mesh/VertexCacheFifo.h"
#include "tests/mesh/MeshFixture.h"

namespace {

using test::MeshFixture;

// Misses of a triangle order for a FIFO of 24, emptied at every batch start.
int CountMisses(const std::vector<CMeshTriangle>& triangles, const std::vector<int>& batchEnds) {
  CVertexCacheFifo cache(24);
  int misses = 0;
  size_t begin = 0;
  for (int end : batchEnds) {
    // The ends are exclusive and ascending: {30, 31, 72} walks triangles 0 to 29, then 30 alone,
    // then 31 to 71.
    cache.Clear();
    for (size_t i = begin; i < static_cast<size_t>(end); ++i) {
      // Touch returns true on a hit, so a triangle adds between zero and three misses.
      for (uint16_t v : triangles[i].v) misses += cache.Touch(v) ? 0 : 1;
    }
    begin = static_cast<size_t>(end);
  }
  return misses;
}

// A grid of quads, two triangles each, row after row.
void MakeGrid(CMeshData& mesh, int quads) {
  // A row of n quads needs n + 1 vertices. 64 quads give 65 * 65 = 4225 vertices, which 16-bit
  // indices can still name.
  const int side = quads + 1;
  mesh.AllocateVertices(side * side, false, false);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x)
      mesh.vertices[y * side + x] = CVertex32{float(x), float(y), 0, 0, 0, 1, 0, 0};
  }
  for (int y = 0; y < quads; ++y) {
    for (int x = 0; x < quads; ++x) {
      const uint16_t a = static_cast<uint16_t>(y * side + x);
      const uint16_t b = static_cast<uint16_t>(a + 1);
      const uint16_t c = static_cast<uint16_t>(a + side);
      const uint16_t d = static_cast<uint16_t>(c + 1);
      // Both halves share the edge from b to c and wind the same way.
      mesh.triangles.push_back({{a, b, c}});
      mesh.triangles.push_back({{b, d, c}});
    }
  }
}

// Takes a copy, so the caller's order survives. Two lists are equal after this when they hold the
// same triangles in whatever order. Corners are not rotated: {0, 1, 2} and {1, 2, 0} stay
// different, so a reordering that turned a triangle would show.
std::vector<CMeshTriangle> Sorted(std::vector<CMeshTriangle> triangles) {
  std::sort(triangles.begin(), triangles.end(), [](const CMeshTriangle& l, const CMeshTriangle& r) {
    return std::lexicographical_compare(l.v, l.v + 3, r.v, r.v + 3);
  });
  return triangles;
}

TEST(VertexCacheFifo, AHitDoesNotMoveToTheFront) {
  CVertexCacheFifo cache(3);
  EXPECT_FALSE(cache.Touch(1));
  EXPECT_FALSE(cache.Touch(2));
  EXPECT_FALSE(cache.Touch(3));
  EXPECT_TRUE(cache.Touch(1));  // still the oldest
  EXPECT_EQ(cache.GetFromBack(0), 1);
  // A cache that renewed an entry on a hit would drop 2 here instead of 1.
  EXPECT_FALSE(cache.Touch(4));  // pushes 1 out
  EXPECT_FALSE(cache.Contains(1));
  EXPECT_EQ(cache.GetFromBack(0), 2);
  cache.Clear();
  // An empty slot reads as -1, which no 16-bit vertex index can equal.
  EXPECT_EQ(cache.GetFromBack(2), -1);
}

TEST_F(MeshFixture, ReorderingAGridLowersTheMissesAndTheLogMatchesAnIndependentCount) {
  CMeshData mesh;
  MakeGrid(mesh, 64);
  CMeshMaterial all;
  all.endTriangle = mesh.GetTriangleCount();
  mesh.materials = {all};
  const std::vector<CMeshTriangle> original = mesh.triangles;
  const int before = CountMisses(original, {all.endTriangle});
  EXPECT_EQ(mesh.CountVertexCacheMisses(), before);

  mesh.OptimizeVertexCache();
  const int after = CountMisses(mesh.triangles, {all.endTriangle});
  EXPECT_LT(after, before);
  EXPECT_EQ(Sorted(mesh.triangles), Sorted(original));
  const int indices = 3 * mesh.GetTriangleCount();
  char expected[200];
  // The two miss rates are shares of the index count, but the reduction is relative to the count
  // after: 200 misses lowered to 100 read as reduced by 100%, not 50%. Integer division drops the
  // fraction in all three.
  std::snprintf(expected, sizeof(expected),
                "Vertex misses - before: %d (%d%%), after: %d (%d%%), reduced by %d%%", before,
                before * 100 / indices, after, after * 100 / indices, (before - after) * 100 / after);
  EXPECT_EQ(FindLogged("Vertex misses"), expected);
}

TEST(VertexCache, BatchesKeepTheirTrianglesAndFlagsFollowThem) {
  CMeshData mesh;
  MakeGrid(mesh, 6);  // 72 triangles
  // Each flag is the triangle's own original index, so after reordering the flag tells where its
  // triangle came from. The 72 values fit a byte.
  for (int i = 0; i < mesh.GetTriangleCount(); ++i) mesh.triangleFlags.push_back(static_cast<uint8_t>(i));
  CMeshMaterial first, single, rest;
  first.endTriangle = 30;
  single.endTriangle = 31;
  rest.endTriangle = 72;
  mesh.materials = {first, single, rest};
  const std::vector<CMeshTriangle> original = mesh.triangles;
  mesh.OptimizeVertexCache();
  const std::vector<CMeshTriangle> head(mesh.triangles.begin(), mesh.triangles.begin() + 30);
  EXPECT_EQ(Sorted(head), Sorted(std::vector<CMeshTriangle>(original.begin(), original.begin() + 30)));
  EXPECT_EQ(mesh.triangles[30], original[30]);  // a batch of one stays as it is
  for (int i = 0; i < mesh.GetTriangleCount(); ++i) {
    EXPECT_EQ(mesh.triangles[i], original[mesh.triangleFlags[i]]) << i;
  }
  // The batches are counted from an empty cache again, and an equal count is accepted, since small
  // batches may leave little to gain.
  EXPECT_LE(CountMisses(mesh.triangles, {30, 31, 72}), CountMisses(original, {30, 31, 72}));
}

TEST(VertexCache, ATriangleStartingAtTheLastSixteenBitVertexIsEmitted) {
  CMeshData mesh;
  // 65536 vertices make 65535 a valid index, the largest a uint16_t can hold.
  mesh.AllocateVertices(65536, false, false);
  mesh.triangles = {{{65535, 0, 1}}, {{2, 65535, 1}}, {{0, 1, 2}}};
  CMeshMaterial all;
  all.endTriangle = 3;
  mesh.materials = {all};
  mesh.OptimizeVertexCache();  // never ends when vertex 65535 marks a triangle as taken
  EXPECT_EQ(mesh.GetTriangleCount(), 3);
  EXPECT_EQ(mesh.triangles[0], (CMeshTriangle{{65535, 0, 1}}));
  EXPECT_EQ(Sorted(mesh.triangles), Sorted({{{65535, 0, 1}}, {{2, 65535, 1}}, {{0, 1, 2}}}));
}

}  // namespace
