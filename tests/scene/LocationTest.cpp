// The object's location: the matrices from position, angles and scale, their inverses, the setters
// with their refusals, decomposition and the teleports.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "tests/scene/SceneFixture.h"

namespace {

using test::ExpectSameMatrix;

using Location = test::SceneFixture;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Covers the three axis rows with their fourth column; the position row m[3] is left to the
// caller.
void ExpectRows(const Matrix& m, const float (&rows)[3][4], float tolerance, const std::string& what) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c)
      EXPECT_NEAR(m.m[r][c], rows[r][c], tolerance) << what << " [" << r << "][" << c << "]";
  }
}

// Multiplies the two matrices in full and compares with 1 on the diagonal and 0 elsewhere, so the
// position row is covered as well as the axes.
void ExpectIdentity(const Matrix& a, const Matrix& b, float tolerance, const std::string& what) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[r][k] * b.m[k][c];
      EXPECT_NEAR(sum, r == c ? 1.0f : 0.0f, tolerance) << what << " [" << r << "][" << c << "]";
    }
  }
}

bool AllFinite(const Matrix& m) {
  for (const auto& row : m.m) {
    for (float v : row) {
      // Catches NaN as well as both infinities.
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

// The object's matrix for a placement, by the setters.
Matrix Placed(CBaseObject* object, CVector3 position, CVector3 angles, CVector3 scale) {
  // Each setter brings the matrices up to date, so the value returned after the third holds the
  // whole placement. It is a copy and can serve as a reference after the object has moved on.
  object->SetPosition(position);
  object->SetRotation(angles);
  object->SetScale(scale);
  return object->renderMatrix;
}

// Row i is where axis i ends up: 90 degrees about x takes y to z and z to -y, about y takes x to
// -z, about z takes x to y. Turning about one axis per case lets a swapped sign be traced to its
// turn.
TEST_F(Location, TheLocalMatrixIsScaleThenTheThreeTurnsThenThePosition) {
  struct Case {
    CVector3 angles;
    float rows[3][4];
  } cases[] = {
      {{90, 0, 0}, {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}}},
      {{0, 90, 0}, {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}}},
      {{0, 0, 90}, {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}}},
  };
  for (const Case& c : cases) {
    CBaseObject* object = Make();
    object->SetRotation(c.angles);
    object->SetPosition(1.0f, 2.0f, 3.0f);
    ExpectRows(object->locationMatrix, c.rows, 1e-6f, "angles");
    // Compared exactly: the position comes after the turns and goes into the last row unchanged.
    EXPECT_EQ(object->locationMatrix.m[3][0], 1.0f);
    EXPECT_EQ(object->locationMatrix.m[3][1], 2.0f);
    EXPECT_EQ(object->locationMatrix.m[3][2], 3.0f);
    EXPECT_EQ(object->locationMatrix.m[3][3], 1.0f);
  }
  // The scale multiplies the rows.
  CBaseObject* object = Make();
  object->SetScale(2.0f, 3.0f, 4.0f);
  const float scaled[3][4] = {{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}};
  ExpectRows(object->locationMatrix, scaled, 0.0f, "scale");
}

// Whole turns are added or removed until the angle lies from 0 up to, but not including, 360: -725
// + 3 * 360 = 355. The tiny -1e-6 must give 0, because 360 - 1e-6 rounds to 360 in a float, which
// is outside the range.
TEST_F(Location, AnglesAreBroughtIntoZeroTo360) {
  struct Case {
    CVector3 given;
    CVector3 stored;
  } cases[] = {
      {{370, -10, 720}, {10, 350, 0}},
      {{-360, 359.5f, -1e-6f}, {0, 359.5f, 0}},
      {{-725, 1080.25f, 45}, {355, 0.25f, 45}},
  };
  for (const Case& c : cases) {
    CBaseObject* object = Make();
    object->SetRotation(c.given);
    EXPECT_NEAR(object->Rotation.x, c.stored.x, 1e-3f);
    EXPECT_NEAR(object->Rotation.y, c.stored.y, 1e-3f);
    EXPECT_NEAR(object->Rotation.z, c.stored.z, 1e-3f);
    EXPECT_EQ(object->Rotation.w, 1.0f);
  }
  // A huge angle is reduced at once, not by steps of 360.
  CBaseObject* object = Make();
  // Near 1e30 neighbouring floats lie much further apart than 360, so subtracting 360 would change
  // nothing and a loop would not end. What remains of such an angle carries no meaning, so the
  // range is all that is checked.
  object->SetRotation(CVector3(1e30f, -1e30f, 3.0e38f));
  for (float a : {object->Rotation.x, object->Rotation.y, object->Rotation.z}) {
    EXPECT_GE(a, 0.0f);
    EXPECT_LT(a, 360.0f);
  }
}

// Turns combined with uneven scales make the inverse differ from the transpose, and the last case
// mirrors. The child is reused, which works because Placed sets all three parts each time.
TEST_F(Location, TheInverseMatricesUndoTheMatrices) {
  CBaseObject* parent = Make();
  Placed(parent, {100, -20, 300}, {15, 250, 80}, {2, 0.5f, 3});
  CBaseObject* child = Make(nullptr, parent);
  struct Case {
    CVector3 position, angles, scale;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
      {{5, 6, 7}, {30, 45, 60}, {1, 1, 1}},
      {{-50, 8, 1}, {359, 181, 90}, {0.25f, 4, 2}},
      {{1, 2, 3}, {10, 20, 30}, {1, 1, -1}},
  };
  for (const Case& c : cases) {
    Placed(child, c.position, c.angles, c.scale);
    ExpectIdentity(child->locationMatrix, child->inverseLocationMatrix, 1e-5f, "local");
    // The tolerance is wider than for the local pair, because rounding from the parent's matrices,
    // with positions in the hundreds, comes on top.
    ExpectIdentity(child->renderMatrix, child->inverseRenderMatrix, 1e-3f, "global");
  }
}

// A scale of 0 has no reciprocal. The inverse gets 0 in its place, since an infinity there would
// turn into NaN as soon as it met a zero in the child's matrix products.
TEST_F(Location, AZeroScaleStaysButSpreadsNoInfinity) {
  CBaseObject* flat = Make();
  flat->SetScale(0.0f, 1.0f, 1.0f);
  CBaseObject* child = Make(nullptr, flat);
  child->SetPosition(1.0f, 2.0f, 3.0f);
  // The scale itself is kept as given and not replaced by a small number.
  EXPECT_EQ(flat->Scale.x, 0.0f);
  EXPECT_EQ(flat->inverseLocationMatrix.m[0][0], 0.0f);
  EXPECT_TRUE(AllFinite(flat->inverseRenderMatrix));
  EXPECT_TRUE(AllFinite(child->inverseRenderMatrix));
  EXPECT_TRUE(AllFinite(child->renderMatrix));
  // Moving under the flat object and back keeps finite fields.
  CBaseObject* other = Make();
  // Under the flat object an axis can lose its length, and angles taken from such a matrix are
  // where a division by zero would show.
  other->ChangeParent(flat);
  other->ChangeParent(nullptr);
  EXPECT_TRUE(std::isfinite(other->Rotation.x) && std::isfinite(other->Rotation.y) &&
              std::isfinite(other->Rotation.z));
}

TEST_F(Location, NonFiniteValuesAreRefusedWithALineAndTheOldValueKept) {
  // One matrix is spoilt in the axes and the other in the position, so both areas of the input are
  // covered.
  Matrix bad = Matrix::Identity();
  bad.m[1][2] = kNaN;
  Matrix far = Matrix::Identity();
  far.m[3][0] = kInf;
  struct Case {
    const char* what;
    std::function<void(CBaseObject*)> set;
  } cases[] = {
      {"position", [](CBaseObject* o) { o->SetPosition(kNaN, 0.0f, 0.0f); }},
      {"position", [](CBaseObject* o) { o->SetPosition(CVector3(1.0f, kInf, 0.0f)); }},
      {"rotation", [](CBaseObject* o) { o->SetRotation(CVector3(0.0f, 0.0f, -kInf)); }},
      {"scale", [](CBaseObject* o) { o->SetScale(1.0f, kNaN, 1.0f); }},
      {"location matrix", [bad](CBaseObject* o) { o->SetLocationMatrix(bad); }},
      {"global matrix", [far](CBaseObject* o) { o->SetGlobalLocation(far); }},
      {"global matrix", [bad](CBaseObject* o) { o->SetGlobalLocationMatrix(bad); }},
      {"teleport matrix", [far](CBaseObject* o) { o->TeleportToMatrix(far, CVector3(0, 0, 0)); }},
      {"teleport rotation", [](CBaseObject* o) { o->Teleport(CVector3(7, 8, 9), CVector3(kNaN, 0, 0)); }},
      {"teleport position", [](CBaseObject* o) { o->Teleport3(CVector3(kInf, 8, 9), CVector3(0, 0, 0), 1); }},
  };
  for (const Case& c : cases) {
    CBaseObject* object = Make("Barrel");
    const Matrix before = Placed(object, {7, 8, 9}, {10, 20, 30}, {2, 2, 2});
    // Every row uses the name Barrel and some expect the same text, so the line is counted before
    // and after the call and the difference has to be one.
    const int linesBefore = Count(Lines(), std::string("Barrel: ") + c.what + " is not a finite number");
    c.set(object);
    EXPECT_EQ(Count(Lines(), std::string("Barrel: ") + c.what + " is not a finite number"), linesBefore + 1)
        << c.what;
    // Tolerance zero, as a refused call must not even rebuild to something slightly different. The
    // fields are checked too, because a changed field would not show in a matrix that was not
    // updated.
    ExpectSameMatrix(object->renderMatrix, before, 0.0f, c.what);
    EXPECT_EQ(object->Scale.y, 2.0f) << c.what;
    EXPECT_EQ(object->Rotation.z, 30.0f) << c.what;
    Delete(object);
  }
}

// A setter compares its argument with the field and returns early when they are equal. After
// writing a field directly, call UpdateLocation: passing the same value to the setter does not
// bring the matrices up to date.
TEST_F(Location, ASetterGivenTheCurrentValueDoesNotUpdate) {
  CBaseObject* object = Make();
  Placed(object, {1, 2, 3}, {10, 20, 30}, {1, 1, 1});
  // The fields are written directly, so the matrices still show the old placement.
  object->Position.x = 50.0f;
  object->Rotation.y = 90.0f;
  object->Scale.z = 4.0f;
  object->SetPosition(CVector3(50.0f, 2.0f, 3.0f));
  object->SetRotation(CVector3(10.0f, 90.0f, 30.0f));
  object->SetScale(CVector3(1.0f, 1.0f, 4.0f));
  // All three calls matched the fields, so x is still the 1 from Placed and not 50.
  EXPECT_EQ(object->renderMatrix.m[3][0], 1.0f);
  // A value that differs updates.
  object->SetScale(CVector3(1.0f, 1.0f, 5.0f));
  // An update works from all the fields, so the change of scale also brings in the x that was
  // written directly.
  EXPECT_EQ(object->renderMatrix.m[3][0], 50.0f);
}

// Several angle triples describe one orientation, so the split settles on one of them: (x + 180,
// 180 - y, z + 180) is the same turn as (x, y, z), which makes (350, 100, 200) into (170, 80, 20).
// With y at 90 or 270 the x and z turns act about the same line, so z becomes 0 and x takes up
// both.
TEST_F(Location, AMatrixIsSplitIntoPositionScaleAndAngles) {
  struct Case {
    CVector3 angles, scale;
    CVector3 expectedAngles;
  } cases[] = {
      {{10, 20, 30}, {1, 2, 3}, {10, 20, 30}},
      {{30, 270, 0}, {1, 1, 1}, {30, 270, 0}},  // the pole where the normalised m02 is 1
      {{30, 90, 0}, {1, 1, 1}, {30, 90, 0}},    // and where it is -1
      {{0, 270, 40}, {1, 1, 1}, {40, 270, 0}},  // at the pole the z turn is folded into x
      {{350, 100, 200}, {2, 2, 2}, {170, 80, 20}},
  };
  for (const Case& c : cases) {
    CBaseObject* source = Make();
    const Matrix m = Placed(source, {4, 5, 6}, c.angles, c.scale);
    CBaseObject* object = Make();
    object->SetLocationMatrix(m);
    EXPECT_NEAR(object->Rotation.x, c.expectedAngles.x, 1e-3f);
    EXPECT_NEAR(object->Rotation.y, c.expectedAngles.y, 1e-3f);
    EXPECT_NEAR(object->Rotation.z, c.expectedAngles.z, 1e-3f);
    EXPECT_NEAR(object->Scale.x, c.scale.x, 1e-5f);
    EXPECT_NEAR(object->Scale.z, c.scale.z, 1e-5f);
    EXPECT_EQ(object->Position.y, 5.0f);
    // Whatever triple was chosen, it has to build the given matrix again.
    ExpectSameMatrix(object->locationMatrix, m, 1e-5f, "rebuilt");
  }
}

// The lengths of the rows are never negative, so a reflection has to be stored as a sign, and it
// is put on the z scale.
TEST_F(Location, AMirroringMatrixGivesANegativeZScaleAndTheMirroredFlag) {
  CBaseObject* object = Make();
  EXPECT_FALSE(object->IsMirrored());
  const Matrix mirror(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 10, 0, 0, 1);
  object->SetLocationMatrix(mirror);
  EXPECT_FLOAT_EQ(object->Scale.z, -1.0f);
  EXPECT_TRUE(object->IsMirrored());
  ExpectSameMatrix(object->renderMatrix, mirror, 1e-6f, "mirror");
  // A child of a mirrored object is mirrored in the world too.
  CBaseObject* child = Make(nullptr, object);
  EXPECT_TRUE(child->IsMirrored());
  // The child's own scale was 1 throughout; its flag follows the parent's, so it has to be
  // refreshed when the parent changes.
  object->SetScale(1.0f, 1.0f, 1.0f);
  EXPECT_FALSE(object->IsMirrored());
  EXPECT_FALSE(child->IsMirrored());
}

// SetGlobalLocation takes the scale from the world matrix as well: 3 under a parent of 2 gives a
// local 1.5. SetGlobalLocationMatrix takes only position and angles and leaves the object's scale
// at 0.5.
TEST_F(Location, GlobalPlacementUnderATurnedScaledParent) {
  CBaseObject* parent = Make();
  Placed(parent, {100, 0, 0}, {0, 90, 0}, {2, 2, 2});
  CBaseObject* target = Make();
  const Matrix world = Placed(target, {5, 6, 7}, {10, 20, 30}, {3, 3, 3});

  CBaseObject* child = Make(nullptr, parent);
  child->SetGlobalLocation(world);
  ExpectSameMatrix(child->renderMatrix, world, 1e-4f, "global location");
  EXPECT_NEAR(child->Scale.x, 1.5f, 1e-5f);
  ExpectIdentity(child->renderMatrix, child->inverseRenderMatrix, 1e-4f, "global location");

  CBaseObject* kept = Make(nullptr, parent);
  kept->SetScale(0.5f, 0.5f, 0.5f);
  kept->SetGlobalLocationMatrix(world);
  EXPECT_EQ(kept->Scale.x, 0.5f);
  EXPECT_NEAR(kept->Rotation.x, child->Rotation.x, 1e-3f);
  EXPECT_NEAR(kept->Rotation.y, child->Rotation.y, 1e-3f);
  EXPECT_NEAR(kept->Position.z, child->Position.z, 1e-4f);
}

// A flag as destination adds 90 degrees about y: 300 + 90 = 390, stored as 30. When the
// destination's z is within half a degree of 180, the other triple for the same orientation is
// used: (10, 20, 179.6) becomes (190, 160, 359.6), while 179.4 is kept.
TEST_F(Location, TeleportsTakeTheDestinationsPositionAndAngles) {
  struct Case {
    const char* what;
    uint32_t destinationType;
    CVector3 destinationAngles;
    CVector3 extra;
    CVector3 expected;
  } cases[] = {
      {"an object", 0, {10, 20, 30}, {0, 0, 0}, {10, 20, 30}},
      {"a flag turns a quarter more", TYPE_FLAG, {0, 300, 0}, {0, 0, 0}, {0, 30, 0}},
      {"z near 180: the equivalent triple", 0, {10, 20, 179.6f}, {0, 0, 0}, {190, 160, 359.6f}},
      {"z below the half degree: kept", 0, {10, 20, 179.4f}, {0, 0, 0}, {10, 20, 179.4f}},
  };
  for (const Case& c : cases) {
    CBaseObject* destination = Make();
    destination->typeBits |= c.destinationType;
    const Matrix world = Placed(destination, {40, 50, 60}, c.destinationAngles, {2, 2, 2});
    CBaseObject* object = Make();
    object->Teleport(destination);
    EXPECT_NEAR(object->Rotation.x, c.expected.x, 2e-3f) << c.what;
    EXPECT_NEAR(object->Rotation.y, c.expected.y, 2e-3f) << c.what;
    EXPECT_NEAR(object->Rotation.z, c.expected.z, 2e-3f) << c.what;
    EXPECT_EQ(object->Position.x, 40.0f) << c.what;
    // The destination is scaled by 2, but the object keeps its own scale.
    EXPECT_EQ(object->Scale.x, 1.0f) << c.what;
    // A flag is left out, as the object is turned away from it by the quarter.
    if (!c.destinationType) {
      // The same orientation either way: the rows are the destination's without its scale.
      for (int r = 0; r < 3; ++r) {
        // Dividing by the destination's even scale of 2 leaves its pure turn, which is what an
        // object with scale 1 shows.
        for (int k = 0; k < 3; ++k)
          EXPECT_NEAR(object->renderMatrix.m[r][k], world.m[r][k] / 2.0f, 1e-4f) << c.what;
      }
    }
  }
}

TEST_F(Location, TeleportingToNoDestinationIsLogged) {
  CBaseObject* object = Make("Guard");
  object->SetPosition(1.0f, 2.0f, 3.0f);
  // The cast gives the null the type of an object pointer and so selects the overload that takes a
  // destination object.
  object->Teleport(static_cast<CBaseObject*>(nullptr));
  EXPECT_EQ(Count(Lines(), "Guard: attempt to teleport to a NULL destination"), 1);
  EXPECT_EQ(object->Position.x, 1.0f);
}

TEST_F(Location, MovingAParentMovesItsSubtreeInTheWorld) {
  CBaseObject* parent = Make();
  CBaseObject* child = Make(nullptr, parent);
  CBaseObject* grandchild = Make(nullptr, child);
  child->SetPosition(1.0f, 0.0f, 0.0f);
  grandchild->SetPosition(0.0f, 1.0f, 0.0f);
  // Kept to show that moving an ancestor changes the world matrices below it and leaves the local
  // ones untouched.
  const Matrix local = grandchild->locationMatrix;
  parent->SetPosition(100.0f, 0.0f, 0.0f);
  parent->SetRotation(CVector3(0.0f, 0.0f, 90.0f));
  ExpectSameMatrix(grandchild->locationMatrix, local, 0.0f, "local");
  // (0, 1, 0) + (1, 0, 0) turned by 90 degrees about z: (-1, 1, 0), then moved by 100 in x.
  EXPECT_NEAR(grandchild->renderMatrix.m[3][0], 99.0f, 1e-4f);
  EXPECT_NEAR(grandchild->renderMatrix.m[3][1], 1.0f, 1e-4f);
}

}  // namespace

// Two equal trees take the same random steps; before every step the second forgets what its objects'
// local matrices were built from, so that each of its updates builds them again. Every matrix and the
// mirrored flag of every object must come out the same, bit for bit.
TEST_F(Location, AnUpdateThatBuildsNothingAgainGivesWhatAFullRebuildGives) {
  constexpr int kCount = 24;
  // A fixed seed, so a step that fails comes up again on the next run. The standard fixes the
  // engine's numbers but not those of the distribution, so steps may differ between standard
  // libraries.
  std::mt19937 random(20261216u);
  const auto uniform = [&](float low, float high) {
    return std::uniform_real_distribution<float>(low, high)(random);
  };
  std::vector<CBaseObject*> kept, rebuilt;
  for (int i = 0; i < kCount; ++i) {
    // Each object hangs under one made before it, or under the root.
    const int parent = i < 3 ? -1 : static_cast<int>(random() % static_cast<unsigned>(i));
    // The same parent index is used in both vectors, which keeps the trees equal in shape.
    kept.push_back(Make(nullptr, parent < 0 ? nullptr : kept[parent]));
    rebuilt.push_back(Make(nullptr, parent < 0 ? nullptr : rebuilt[parent]));
  }
  // Stricter than comparing floats: 0.0 and -0.0 count as different, and a NaN equals a NaN with
  // the same bits.
  const auto same = [](const Matrix& a, const Matrix& b) { return std::memcmp(&a, &b, sizeof(Matrix)) == 0; };
  const auto matches = [&](int step) {
    for (int i = 0; i < kCount; ++i) {
      const CBaseObject& a = *kept[i];
      const CBaseObject& b = *rebuilt[i];
      const bool equal =
          same(a.locationMatrix, b.locationMatrix) &&
          same(a.inverseLocationMatrix, b.inverseLocationMatrix) && same(a.renderMatrix, b.renderMatrix) &&
          same(a.inverseRenderMatrix, b.inverseRenderMatrix) && a.IsMirrored() == b.IsMirrored();
      if (!equal) {
        ADD_FAILURE() << "step " << step << ", object " << i;
        return false;
      }
    }
    return true;
  };
  for (int step = 0; step < 4000; ++step) {
    // Done for the whole tree, not only the object about to change, because an update also passes
    // through its descendants.
    for (CBaseObject* object : rebuilt) object->localBuilt = 0;
    const int i = static_cast<int>(random() % kCount);
    const int what = static_cast<int>(random() % 9);
    // Everything random is drawn before the loop over the two trees, so both get the same numbers
    // whichever operation was picked.
    const float a = uniform(-400.0f, 400.0f), b = uniform(-400.0f, 400.0f), c = uniform(-400.0f, 400.0f);
    for (CBaseObject* object : {kept[i], rebuilt[i]}) {
      switch (what) {
        case 0:
          object->SetPosition(a, b, c);
          break;
        case 1:
          object->SetRotation(CVector3(a, b, c));
          break;
        // The factors lie between -2 and 2, and an odd number of negative ones mirrors the object.
        case 2:
          // Mirrors now and then.
          object->SetScale(a / 200.0f, b / 200.0f, c / 200.0f);
          break;
        case 3:
          // A value written directly, the update asked for by hand, with and without the local matrix.
          object->Position.y = a;
          object->UpdateLocation(true, true);
          break;
        // The angle may pass 360 here, since the setter that would reduce it is not used. The
        // local matrix is not asked for, so the change may wait for a later update, and both trees
        // have to treat it alike.
        case 4:
          object->Rotation.x = std::fabs(b);
          object->UpdateLocation(false, true);
          break;
        // The rows have length 1 and stand at right angles (0.6 * 0.6 + 0.8 * 0.8 = 1), so this is
        // a pure turn with a position.
        case 5:
          // The local matrix as given, which the angles and scale split from it need not build again.
          object->SetGlobalLocation(
              Matrix(0.0f, 0.6f, 0.8f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.8f, -0.6f, 0.0f, a, b, c, 1.0f));
          break;
        // The rows have the lengths 2, 1.5 and 1, yet the object's own scale has to survive.
        case 6:
          object->SetGlobalLocationMatrix(
              Matrix(2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.5f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, a, b, c, 1.0f));
          break;
        // Nothing has changed by hand, so this is where the first tree can reuse its local matrix
        // while the second builds it anew.
        case 7:
          object->UpdateLocation(true, true);
          break;
        default:
          object->UpdateLocation(false, false);
          break;
      }
    }
    // Once the trees differ, later steps would only repeat the failure, so the first one ends the
    // run.
    if (!matches(step)) break;
  }
}
