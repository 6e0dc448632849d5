// The physics asset reader, its database and the geometry made from a part.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/karma/KaAsset.h"

namespace {

// Lets a caller leave out the error text by giving the reader a local string in its place. The
// pointer handed on by c_str() is valid only during the call, so the tree must not refer back to
// the text.
std::unique_ptr<KaAssetTree> ReadAsset(const std::string& text, std::string* error = nullptr) {
  std::string ignored;
  return KaReadAssetText(text.c_str(), error ? error : &ignored);
}

// Takes a pointer to the first of three floats, so it can also check one row of a 4 by 4
// transform.
void ExpectNear3(const float* actual, float x, float y, float z) {
  EXPECT_NEAR(actual[0], x, 1e-6f);
  EXPECT_NEAR(actual[1], y, 1e-6f);
  EXPECT_NEAR(actual[2], z, 1e-6f);
}

// Two parts, p and q, in asset a, which is left open: what a case adds starts on line 8.
const std::string kTwoPartsAsset = "asset a\npart p\nshape sphere 1\nend\npart q\nshape sphere 1\nend\n";

TEST(KaAssetText, ReadsEveryPropertyOfPartsAndJoints) {
  // Exercises quoted names, comments at the end of a line and on their own, a convex point list
  // spread over several lines, and a part and a joint that share a name.
  const std::string text = R"(# A small car.
asset "small car"
  part chassis
    shape box 2 0.5 4
    mass 800
    com 0 -0.25 0.5
    position 0 1 0
    rotation 2 0 0 2      # a quarter turn about z, normalised on read
    damping 0.1 0.2
  end
  part "front wheel"
    shape cylinder 0.4 0.3
    position 1 0.4 1.5
  end
  part antenna
    shape capsule 0.02 1
    body 0
  end
  part bumper
    shape convex 4 0 0 0
      1 0 0  0 1 0
      # the last point
      0 0 1
  end
  part ball
    shape sphere 0.25
  end
  joint "front wheel" carwheel
    parts chassis "front wheel"
    position 1 0.4 1.5
    axis 0 2 0
    orthogonal 1 0 0
    steering 0.5 100
    spin -3 50
    steeringlock 1
    suspension 2000 40 0.15
  end
  joint door hinge
    parts world chassis
    axis 0 0 1
    limit -1.5 none
    stops 100 5
    drive 0.5 30
  end
  joint neck conelimit
    parts chassis ball
    cone 0.5 0.25
  end
  joint tow spring6
    parts ball world
    spring 300 2
  end
end
)";
  std::string error;
  const std::unique_ptr<KaAssetTree> tree = ReadAsset(text, &error);
  ASSERT_TRUE(tree) << error;
  EXPECT_EQ(error, "");
  ASSERT_EQ(tree->assets.size(), 1u);
  const KaAsset& asset = tree->assets[0];
  EXPECT_EQ(asset.name, "small car");
  ASSERT_EQ(asset.parts.size(), 5u);
  ASSERT_EQ(asset.joints.size(), 4u);

  const KaAssetPart& chassis = asset.parts[0];
  EXPECT_EQ(chassis.shape.type, MCD_BOX);
  ExpectNear3(chassis.shape.size, 2, 0.5f, 4);
  EXPECT_FLOAT_EQ(chassis.mass, 800);
  ExpectNear3(chassis.centerOfMass, 0, -0.25f, 0.5f);
  EXPECT_TRUE(chassis.hasBody);
  EXPECT_FLOAT_EQ(chassis.linearDamping, 0.1f);
  EXPECT_FLOAT_EQ(chassis.angularDamping, 0.2f);
  // The local x axis turns onto y, y onto -x; row 3 holds the position.
  ExpectNear3(&chassis.transform[0], 0, 1, 0);
  // The quaternion is written with w first: 2 0 0 2 divided by its length, the root of 8, is
  // 0.7071 0 0 0.7071, which turns by 90 degrees about z.
  ExpectNear3(&chassis.transform[4], -1, 0, 0);
  ExpectNear3(&chassis.transform[8], 0, 0, 1);
  ExpectNear3(&chassis.transform[12], 0, 1, 0);
  for (int column : {3, 7, 11}) EXPECT_FLOAT_EQ(chassis.transform[column], 0);
  EXPECT_FLOAT_EQ(chassis.transform[15], 1);

  EXPECT_EQ(asset.parts[1].name, "front wheel");
  EXPECT_EQ(asset.parts[1].shape.type, MCD_CYLINDER);
  EXPECT_FLOAT_EQ(asset.parts[1].shape.size[0], 0.4f);
  EXPECT_FLOAT_EQ(asset.parts[1].shape.size[1], 0.3f);
  ExpectNear3(&asset.parts[1].transform[12], 1, 0.4f, 1.5f);
  EXPECT_EQ(asset.parts[2].shape.type, MCD_CAPSULE);
  // Switching the body off does not remove the part; it keeps its shape and its index, so the
  // indices of later parts do not shift.
  EXPECT_FALSE(asset.parts[2].hasBody);
  EXPECT_EQ(asset.parts[3].shape.type, MCD_CONVEX);
  // Four points give twelve floats in the order written; the comment between the lines of the list
  // adds nothing to it.
  EXPECT_EQ(asset.parts[3].shape.points, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(asset.parts[4].shape.type, MCD_SPHERE);
  EXPECT_FLOAT_EQ(asset.parts[4].shape.size[0], 0.25f);

  const KaAssetJoint& wheel = asset.joints[0];
  EXPECT_EQ(wheel.name, "front wheel");
  EXPECT_EQ(wheel.kind, KA_JOINT_CAR_WHEEL);
  // Parts are held as indices into asset.parts, in the order the joint names them, not as pointers
  // or names.
  EXPECT_EQ(wheel.firstPart, 0);
  EXPECT_EQ(wheel.secondPart, 1);
  ExpectNear3(wheel.position, 1, 0.4f, 1.5f);
  // The axis was written as 0 2 0 and comes out at unit length.
  ExpectNear3(wheel.axis, 0, 1, 0);
  ExpectNear3(wheel.orthogonal, 1, 0, 0);
  EXPECT_FLOAT_EQ(wheel.steeringDrive[0], 0.5f);
  EXPECT_FLOAT_EQ(wheel.steeringDrive[1], 100);
  EXPECT_FLOAT_EQ(wheel.spinDrive[0], -3);
  EXPECT_FLOAT_EQ(wheel.spinDrive[1], 50);
  EXPECT_TRUE(wheel.steeringLocked);
  ExpectNear3(wheel.suspension, 2000, 40, 0.15f);

  const KaAssetJoint& door = asset.joints[1];
  EXPECT_EQ(door.kind, KA_JOINT_HINGE);
  // An index of -1 stands for the world, which can be on either side: first here, second in the
  // tow joint.
  EXPECT_EQ(door.firstPart, -1);
  EXPECT_EQ(door.secondPart, 0);
  EXPECT_TRUE(door.limit.present);
  EXPECT_TRUE(door.limit.hasLower);
  EXPECT_FLOAT_EQ(door.limit.lower, -1.5f);
  // The word none leaves that end of the range open, so the flag decides whether the upper value
  // means anything.
  EXPECT_FALSE(door.limit.hasUpper);
  // The stops and drive lines have no structure of their own; their values land in the same limit
  // record as the range.
  EXPECT_FLOAT_EQ(door.limit.stiffness, 100);
  EXPECT_FLOAT_EQ(door.limit.damping, 5);
  EXPECT_TRUE(door.limit.driven);
  EXPECT_FLOAT_EQ(door.limit.driveVelocity, 0.5f);
  EXPECT_FLOAT_EQ(door.limit.driveForce, 30);

  EXPECT_EQ(asset.joints[2].kind, KA_JOINT_CONE_LIMIT);
  EXPECT_FLOAT_EQ(asset.joints[2].coneAngle, 0.5f);
  EXPECT_FLOAT_EQ(asset.joints[2].twistAngle, 0.25f);
  EXPECT_EQ(asset.joints[3].kind, KA_JOINT_SPRING6);
  EXPECT_EQ(asset.joints[3].firstPart, 4);
  EXPECT_EQ(asset.joints[3].secondPart, -1);
  EXPECT_FLOAT_EQ(asset.joints[3].stiffness, 300);
  EXPECT_FLOAT_EQ(asset.joints[3].damping, 2);
}

TEST(KaAssetText, MinimalBlocksTakeTheDefaults) {
  const std::unique_ptr<KaAssetTree> tree = ReadAsset(
      kTwoPartsAsset + "joint j ballandsocket\nparts p q\nend\njoint h hinge\nparts q p\nend\nend\n");
  ASSERT_TRUE(tree);
  const KaAsset& asset = tree->assets[0];
  // A default-constructed part supplies the expected transform, so the test follows the
  // structure's own default instead of repeating it.
  const KaAssetPart defaults;
  const KaAssetPart& part = asset.parts[0];
  EXPECT_TRUE(part.hasBody);
  EXPECT_FLOAT_EQ(part.mass, 1);
  ExpectNear3(part.centerOfMass, 0, 0, 0);
  // A byte comparison is stricter than a float one: even a -0 in place of 0 would fail, so the
  // reader must leave an unset transform exactly as constructed.
  EXPECT_EQ(0, std::memcmp(part.transform, defaults.transform, sizeof part.transform));
  EXPECT_FLOAT_EQ(part.linearDamping, 0);
  EXPECT_FLOAT_EQ(part.angularDamping, 0);
  // The expected axes, x and y, are already of unit length and at right angles, so a joint that
  // sets neither still has a usable frame.
  for (const KaAssetJoint& joint : asset.joints) {
    ExpectNear3(joint.position, 0, 0, 0);
    ExpectNear3(joint.axis, 1, 0, 0);
    ExpectNear3(joint.orthogonal, 0, 1, 0);
    EXPECT_FALSE(joint.limit.present);
    EXPECT_FALSE(joint.limit.driven);
  }
}

TEST(KaAssetText, JointsMayComeBeforeThePartsTheyName) {
  // The part named late is not known yet when the parts line is read, so names can only be turned
  // into indices after the later blocks have been read.
  const std::unique_ptr<KaAssetTree> tree =
      ReadAsset("asset a\njoint j hinge\nparts late world\nend\npart late\nshape sphere 1\nend\nend\n");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->assets[0].joints[0].firstPart, 0);
  EXPECT_EQ(tree->assets[0].joints[0].secondPart, -1);
}

// The orthogonal axis comes out of unit length and at right angles to the axis, given or not.
TEST(KaAssetText, OrthogonalAxisIsMadeOrthogonalToTheAxis) {
  struct Case {
    const char* lines;
    float axis[3];
    float orthogonal[3];
  };
  // With no orthogonal line, x is expected for an axis along y or z. With one, the share along the
  // axis is taken out and the rest scaled: 0 2 5 against the axis 0 0 1 leaves 0 2 0, which
  // becomes 0 1 0.
  const Case cases[] = {
      {"axis 0 3 0\n", {0, 1, 0}, {1, 0, 0}},
      {"axis 0 0 -1\n", {0, 0, -1}, {1, 0, 0}},
      {"axis 1 0 0\northogonal 1 1 0\n", {1, 0, 0}, {0, 1, 0}},
      {"axis 0 0 1\northogonal 0 2 5\n", {0, 0, 1}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string error;
    const std::unique_ptr<KaAssetTree> tree =
        ReadAsset(kTwoPartsAsset + "joint j prismatic\nparts p q\n" + c.lines + "end\nend\n", &error);
    ASSERT_TRUE(tree) << error;
    const KaAssetJoint& joint = tree->assets[0].joints[0];
    ExpectNear3(joint.axis, c.axis[0], c.axis[1], c.axis[2]);
    ExpectNear3(joint.orthogonal, c.orthogonal[0], c.orthogonal[1], c.orthogonal[2]);
  }
}

TEST(KaAssetText, TextWithoutAssetsGivesAnEmptyTree) {
  for (const char* text : {"", "\n\n", "# only a comment\n   \t\n# another"}) {
    // The preset text shows that a successful read clears the error string instead of leaving the
    // old message in it.
    std::string error = "stale";
    const std::unique_ptr<KaAssetTree> tree = ReadAsset(text, &error);
    ASSERT_TRUE(tree) << error;
    EXPECT_TRUE(tree->assets.empty());
    EXPECT_EQ(error, "");
  }
}

TEST(KaAssetText, PassesOverAByteOrderMark) {
  // The literal is split after the mark because a hex escape takes in every hex digit that
  // follows, and the a of asset is one.
  const std::unique_ptr<KaAssetTree> tree = ReadAsset(
      "\xEF\xBB\xBF"
      "asset a\nend\n");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->assets[0].name, "a");
  // Only before the first line.
  EXPECT_FALSE(
      ReadAsset("asset a\nend\n\xEF\xBB\xBF"
                "asset b\nend\n"));
}

TEST(KaAssetText, RefusesTheWholeTextWithTheLineOfTheFault) {
  // The line is counted from 1 over the whole text, and the reason needs to be only a part of the
  // message.
  struct Case {
    std::string text;
    int line;
    const char* reason;
  };
  const std::string part = "asset a\npart p\n";  // a part's statements start on line 3
  const Case cases[] = {
      // Blocks cut short, out of place or not closed.
      {part + "shape box 1 1 1\n", 3, "ends inside part 'p'"},
      {"asset a\n", 1, "ends inside asset 'a'"},
      {kTwoPartsAsset + "joint j hinge\nparts p q\n", 9, "ends inside joint 'j'"},
      {"end\n", 1, "'end' without an open block"},
      {"part p\n", 1, "'part' outside an asset"},
      {"asset a\nasset b\n", 2, "assets do not nest"},
      {"asset a\nend now\n", 2, "extra argument 'now'"},
      // Unknown words.
      {part + "shape sphere 1\nbodyy 1\nend\nend\n", 4, "unknown keyword 'bodyy'"},
      {"Asset a\nend\n", 1, "unknown keyword 'Asset'"},
      {kTwoPartsAsset + "joint j slider\n", 8, "unknown joint kind 'slider'"},
      {part + "shape cone 1 2\n", 3, "unknown shape 'cone'"},
      {"asset a\n\"part\" p\n", 2, "where a keyword belongs"},
      // Argument counts and numbers.
      {part + "mass\n", 3, "missing argument to 'mass'"},
      {part + "shape box 1 1\n", 3, "missing argument to 'shape box'"},
      {part + "com 1 2 3 4\n", 3, "extra argument '4' to 'com'"},
      {part + "shape sphere 1 2\n", 3, "extra argument '2' to 'shape sphere'"},
      {part + "mass 1.2.3\n", 3, "'1.2.3' is not a number"},
      {part + "mass \"1\"\n", 3, "is not a number"},
      {part + "mass inf\n", 3, "'inf' is not a finite number"},
      {part + "com 0 nan 0\n", 3, "'nan' is not a finite number"},
      {part + "mass 1e39\n", 3, "'1e39' is not a finite number"},
      {part + "body 2\n", 3, "'body' takes 0 or 1"},
      // Convex counts.
      {part + "shape convex 3 0 0 0 1 0 0 0 1 0\n", 3, "takes 4 to 4096 points"},
      {part + "shape convex 4097\n", 3, "takes 4 to 4096 points"},
      {part + "shape convex -4\n", 3, "takes 4 to 4096 points"},
      {part + "shape convex 99999999999999999999\n", 3, "takes 4 to 4096 points"},
      {part + "shape convex 4.5\n", 3, "not a whole number"},
      {part + "shape convex 4 0 0 0 1 0 0\n0 1 0\nend\nend\n", 5,
       "announces 4 points (12 numbers) but gives 9"},
      {part + "shape convex 4 0 0 0\n1 0 0\n", 4, "ends inside a convex shape"},
      {part + "shape convex 4 0 0 0 1 0 0\n0 1 0 0 0 1 7\n", 4, "extra argument '7' to 'shape convex'"},
      // Values out of their range.
      {part + "mass 0\n", 3, "mass must be above 0"},
      {part + "mass -2\n", 3, "mass must be above 0"},
      {part + "shape sphere -1\n", 3, "radius must be above 0"},
      {part + "shape box 1 -1 1\n", 3, "box edge length must be above 0"},
      {part + "shape cylinder 1 0\n", 3, "cylinder length must be above 0"},
      {part + "shape capsule 1 -0.5\n", 3, "negative capsule length"},
      {part + "damping 0 -1\n", 3, "negative damping"},
      {part + "rotation 0 0 0 0\n", 3, "rotation quaternion of length 0"},
      {kTwoPartsAsset + "joint j hinge\nparts p q\naxis 0 0 0\n", 10, "axis of length 0"},
      {kTwoPartsAsset + "joint j hinge\nparts p q\naxis 0 1 0\northogonal 0 -2 0\nend\n", 11,
       "orthogonal axis along"},
      {kTwoPartsAsset + "joint j hinge\nlimit 1 -1\n", 9, "lower end is above its upper end"},
      {kTwoPartsAsset + "joint j carwheel\nsuspension 1 -1 1\n", 9, "negative value"},
      {kTwoPartsAsset + "joint j hinge\ndrive 1 -1\n", 9, "negative force"},
      {kTwoPartsAsset + "joint j skeletal\ncone 4 0\n", 9, "between 0 and pi"},
      // Names.
      {"asset a\nend\nasset a\nend\n", 3, "a second asset 'a'"},
      {kTwoPartsAsset + "part p\n", 8, "a second part 'p' in asset 'a'"},
      {kTwoPartsAsset + "joint j hinge\nparts p q\nend\njoint j hinge\n", 11, "a second joint 'j'"},
      {"asset a\npart world\n", 2, "may not be named 'world'"},
      {"asset \"a\nend\n", 1, "not closed"},
      {"asset a\"b\nend\n", 1, "a quote inside a word"},
      {"asset \"\"\nend\n", 1, "an empty name"},
      // Joints that cannot be made.
      {kTwoPartsAsset + "joint j hinge\nparts p r\nend\nend\n", 9,
       "names part 'r', which asset 'a' does not have"},
      {kTwoPartsAsset + "joint j hinge\nparts p p\n", 9, "joins 'p' to itself"},
      {kTwoPartsAsset + "joint j hinge\nparts world world\n", 9, "joins 'world' to itself"},
      {kTwoPartsAsset + "joint j ballandsocket\nparts p q\nlimit 0 1\n", 10,
       "'limit' does not apply to a ballandsocket"},
      {kTwoPartsAsset + "joint j hinge\ncone 0.5 0.5\n", 9, "'cone' does not apply to a hinge"},
      {kTwoPartsAsset + "joint j spring6\nsteeringlock 1\n", 9, "'steeringlock' does not apply to a spring6"},
      {kTwoPartsAsset + "joint j hinge\nparts p q\nstops 1 1\nend\n", 10, "'stops' without a 'limit'"},
      {kTwoPartsAsset + "joint j hinge\nend\n", 9, "joint 'j' names no parts"},
      {part + "mass 1\nend\n", 4, "part 'p' has no shape"},
      {part + "mass 1\nmass 2\n", 4, "'mass' given twice in part 'p' (first on line 3)"},
      // Line ends of either kind count once.
      {"asset a\r\npart p\r\nshape sphere -1\r\n", 3, "radius must be above 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    // A refusal returns no tree at all, even when earlier assets in the text were complete, as in
    // the case of the second asset 'a'.
    EXPECT_FALSE(ReadAsset(c.text, &error));
    EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
}

TEST(KaAssetText, NamesCountsAndPointsAreBounded) {
  struct Case {
    std::string body;  // inside asset a, from line 2
    int refusedLine;   // 0: accepted
  };
  std::string parts256, joints257, points4096 = "part hull\nshape convex 4096";
  // Each part takes three lines, which the refused line numbers below rely on.
  for (int i = 0; i < 256; ++i) parts256 += "part p" + std::to_string(i) + "\nshape sphere 1\nend\n";
  for (int i = 0; i < 257; ++i) joints257 += "joint j" + std::to_string(i) + " hinge\nparts p0 p1\nend\n";
  // The coordinates repeat, and z is 1 throughout, so these points are flat. The reader still
  // accepts them, as it checks how many there are and not whether they span a volume.
  for (int i = 0; i < 4096; ++i)
    points4096 += " " + std::to_string(i % 7) + " " + std::to_string(i % 5) + " 1";
  points4096 += "\nend\n";
  const Case cases[] = {
      {"part " + std::string(127, 'n') + "\nshape sphere 1\nend\n", 0},
      {"part " + std::string(128, 'n') + "\nshape sphere 1\nend\n", 2},
      {parts256, 0},
      {parts256 + "part extra\n", 2 + 3 * 256},
      {"part p0\nshape sphere 1\nend\npart p1\nshape sphere 1\nend\n" + joints257, 8 + 3 * 256},
      {points4096, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    const std::unique_ptr<KaAssetTree> tree = ReadAsset("asset a\n" + c.body + "end\n", &error);
    if (c.refusedLine == 0) {
      EXPECT_TRUE(tree) << error;
    } else {
      EXPECT_FALSE(tree);
      EXPECT_EQ(error.rfind("line " + std::to_string(c.refusedLine) + ": ", 0), 0u) << error;
    }
  }
}

TEST(KaAssetText, ReadsNothingBeyondTheTerminator) {
  // A text cut inside a quoted name at the very end of its buffer.
  const char cut[] = "asset \"abc";
  // The block is exactly as long as the text with its terminator, 11 bytes, so a read past the
  // terminator would leave the allocation, where a memory checker can notice it.
  char* buffer = static_cast<char*>(KaMemoryAllocate(sizeof cut));
  ASSERT_TRUE(buffer);
  std::memcpy(buffer, cut, sizeof cut);
  std::string error;
  EXPECT_FALSE(KaReadAssetText(buffer, &error));
  EXPECT_EQ(error, "line 1: a quoted name is not closed on its line");
  KaMemoryFree(buffer);

  // What follows the terminator is not read.
  const char text[] = "asset a\nend\n\0asset b\nend\n";
  const std::unique_ptr<KaAssetTree> tree = KaReadAssetText(text, &error);
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->assets.size(), 1u);
  EXPECT_EQ(tree->assets[0].name, "a");

  // The successful read above left the string empty, so text in it now must come from the refusal
  // of the null pointer.
  EXPECT_FALSE(KaReadAssetText(nullptr, &error));
  EXPECT_FALSE(error.empty());
}

TEST(KaAssetJointKind, KeywordsAndKindsCorrespond) {
  // Walks the enum by number, so the kinds must stay consecutive between these two ends. A kind
  // placed after the last one would not be checked here.
  for (int32_t kind = KA_JOINT_BALL_AND_SOCKET; kind <= KA_JOINT_CONE_LIMIT; ++kind) {
    const char* keyword = KaJointKindKeyword(static_cast<KaJointKind>(kind));
    ASSERT_STRNE(keyword, "");
    EXPECT_EQ(KaJointKindFromKeyword(keyword), kind) << keyword;
  }
  EXPECT_STREQ(KaJointKindKeyword(KA_JOINT_HINGE), "hinge");
  EXPECT_STREQ(KaJointKindKeyword(KA_JOINT_OTHER), "");
  // A value outside the enum gives the empty keyword too, not a read past the end of a table.
  EXPECT_STREQ(KaJointKindKeyword(static_cast<KaJointKind>(42)), "");
  // Keywords match whole and with their case. The word other is not one of them, although its
  // lookup gives the same kind as any unknown word.
  for (const char* unknown : {"", "Hinge", "hinge2", "other"})
    EXPECT_EQ(KaJointKindFromKeyword(unknown), KA_JOINT_OTHER);
  EXPECT_EQ(KaJointKindFromKeyword(nullptr), KA_JOINT_OTHER);
}

TEST(KaAssetDB, LoadMovesAssetsInAndReplacesOnesOfTheSameName) {
  const std::string sphere = "part p\nshape sphere 1\nend\n";
  std::unique_ptr<KaAssetTree> first = ReadAsset("asset a\n" + sphere + "end\nasset b\nend\n");
  // This asset has the name of one in the first tree but two parts instead of one, so the part
  // count tells which of them the database holds.
  std::unique_ptr<KaAssetTree> second =
      ReadAsset("asset a\n" + sphere + "part q\nshape sphere 1\nend\nend\n");
  ASSERT_TRUE(first && second);
  KaAssetDB* database = KaAssetDBCreate();
  KaAssetDBLoad(database, *first);
  // Loading takes the assets out of the tree, so the caller is left with an empty one and must
  // look them up in the database from then on.
  EXPECT_TRUE(first->assets.empty());
  ASSERT_TRUE(KaAssetDBLookup(database, "a"));
  EXPECT_EQ(KaAssetDBLookup(database, "a")->parts.size(), 1u);
  KaAssetDBLoad(database, *second);
  // The new a takes the place of the old one and b is untouched: two assets before and two after.
  EXPECT_EQ(database->assets.size(), 2u);
  ASSERT_TRUE(KaAssetDBLookup(database, "a"));
  EXPECT_EQ(KaAssetDBLookup(database, "a")->parts.size(), 2u);
  EXPECT_EQ(KaAssetDBLookup(database, "a")->FindPart("q"), 1);
  // Part names, like asset names, are compared with their case, and a miss gives -1. That is also
  // the index joints use for the world, so a caller has to tell the two apart before the lookup.
  EXPECT_EQ(KaAssetDBLookup(database, "a")->FindPart("Q"), -1);
  EXPECT_TRUE(KaAssetDBLookup(database, "b"));
  EXPECT_FALSE(KaAssetDBLookup(database, "A"));
  EXPECT_FALSE(KaAssetDBLookup(database, "c"));
  EXPECT_FALSE(KaAssetDBLookup(database, nullptr));
  KaAssetDBDestroy(database);
}

TEST(KaAssetGeometry, EachShapeMakesItsGeometry) {
  const std::unique_ptr<KaAssetTree> tree = ReadAsset(R"(asset shapes
part box
  shape box 2 4 6
end
part ball
  shape sphere 0.5
end
part can
  shape cylinder 0.5 2
end
part pill
  shape capsule 0.5 2
end
part corner
  shape convex 4 0 0 0 1 0 0 0 1 0 0 0 1
end
part flat
  shape convex 4 0 0 0 1 0 0 0 1 0 1 1 0
end
end
)");
  ASSERT_TRUE(tree);
  const std::vector<KaAssetPart>& parts = tree->assets[0].parts;
  const McdGeometryType types[] = {MCD_BOX, MCD_SPHERE, MCD_CYLINDER, MCD_CAPSULE, MCD_CONVEX};
  // Upper corners of the bounds about the part's own origin. Box sizes are full edges, so 2 4 6
  // gives 1 2 3. Cylinder and capsule lie along z, and the capsule's length leaves out its round
  // caps: 2 / 2 + 0.5 = 1.5.
  const float maxima[][3] = {{1, 2, 3}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 1}, {0.5f, 0.5f, 1.5f}, {1, 1, 1}};
  // The first five parts have a geometry; the sixth is flat and is checked after the loop.
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(parts[i].name);
    McdGeometry* geometry = McdGMCreateGeometry(parts[i]);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(McdGeometryGetType(geometry), types[i]);
    float bounds[6];
    McdGeometryGetBounds(geometry, bounds);
    // The upper corner is in the last three of the six floats.
    ExpectNear3(&bounds[3], maxima[i][0], maxima[i][1], maxima[i][2]);
    // The geometry belongs to the caller, so each round destroys its own.
    McdGeometryDestroy(geometry);
  }
  // Four points in one plane span no volume.
  EXPECT_FALSE(McdGMCreateGeometry(parts[5]));
}

}  // namespace
