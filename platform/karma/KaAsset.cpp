// The physics asset reader: a line-oriented text of asset, part and joint blocks, checked whole before
// any of it is handed back, and the database that answers look-ups by name.
#include "platform/karma/KaAsset.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

// The limit counts bytes, not characters, since `Name` compares it with the size of the UTF-8
// text; a name in a non-Latin script reaches it sooner.
constexpr size_t kMaxNameLength = 127;
constexpr size_t kMaxPartsPerAsset = 256;
constexpr size_t kMaxJointsPerAsset = 256;
// The bounds are signed to match the `int64_t` the count is parsed into, so a negative count is
// read as a number and then refused by range. `McdGMCreateGeometry` applies the same two bounds
// again.
constexpr int64_t kMinConvexPoints = 4;
constexpr int64_t kMaxConvexPoints = 4096;
// The longest statement: "shape convex n" with every point on the same line.
constexpr size_t kMaxWordsPerLine = 3 * kMaxConvexPoints + 3;
// An echoed word is cut to this length in messages.
constexpr size_t kMaxEchoLength = 40;
// The largest cone or twist angle (radians).
constexpr float kPi = 3.14159265f;

// Indexed by `KaJointKind`: both look-up functions cast between the enum and the position here, so
// the order must follow the enum. Entry 0 stands for `KA_JOINT_OTHER` and has no keyword.
const char* const kJointKeywords[] = {"",         "ballandsocket", "hinge",   "prismatic", "skeletal",
                                      "carwheel", "angular3",      "spring6", "fixedpath", "conelimit"};
// This also sizes `kKindStatements`. A keyword added here without a mask there leaves a zero mask,
// and a joint of that kind would then refuse even `parts` and could not be closed.
constexpr int32_t kJointKindCount = sizeof kJointKeywords / sizeof kJointKeywords[0];

// The statements of a part block, in the order of `kPartKeywords`.
enum PartStatement { kShape, kMass, kCom, kPartPosition, kRotation, kBody, kDamping, kPartStatementCount };
// The array size comes from the enum, so a forgotten keyword leaves a null pointer that
// `KeywordIndex` would compare against. Extend the enum and the list together and in the same
// order.
const char* const kPartKeywords[kPartStatementCount] = {"shape",    "mass", "com",    "position",
                                                        "rotation", "body", "damping"};

// The statements of a joint block, in the order of `kJointStatementKeywords`.
enum JointStatement {
  kParts,
  kJointPosition,
  kAxis,
  kOrthogonal,
  kLimit,
  kStops,
  kDrive,
  kSteering,
  kSpin,
  kSteeringLock,
  kSuspension,
  kCone,
  kSpring,
  kJointStatementCount
};
const char* const kJointStatementKeywords[kJointStatementCount] = {
    "parts",    "position", "axis",         "orthogonal", "limit", "stops", "drive",
    "steering", "spin",     "steeringlock", "suspension", "cone",  "spring"};

// One bit per statement in a `uint32_t`, so a joint block can have at most 32 kinds of statement.
constexpr uint32_t Bit(JointStatement statement) {
  return 1u << statement;
}
// `kPlaced` and `kOriented` are the shared bases: every readable kind takes parts and a position,
// and all but ballandsocket take the two axes as well.
constexpr uint32_t kPlaced = Bit(kParts) | Bit(kJointPosition);
constexpr uint32_t kOriented = kPlaced | Bit(kAxis) | Bit(kOrthogonal);
// The statements each joint kind takes, by kind.
constexpr uint32_t kKindStatements[kJointKindCount] = {
    0,                                                                                // other: never read
    kPlaced,                                                                          // ballandsocket
    kOriented | Bit(kLimit) | Bit(kStops) | Bit(kDrive),                              // hinge
    kOriented | Bit(kLimit) | Bit(kStops) | Bit(kDrive),                              // prismatic
    kOriented | Bit(kCone),                                                           // skeletal
    kOriented | Bit(kSteering) | Bit(kSpin) | Bit(kSteeringLock) | Bit(kSuspension),  // carwheel
    kOriented | Bit(kSpring),                                                         // angular3
    kOriented | Bit(kSpring),                                                         // spring6
    kOriented,                                                                        // fixedpath
    kOriented | Bit(kCone),                                                           // conelimit
};

// Returns the position of the word in the list, which the callers use as the enum value, or -1
// when it is absent. The match is exact and case-sensitive.
template <size_t N>
int32_t KeywordIndex(const char* const (&keywords)[N], std::string_view word) {
  for (size_t i = 0; i < N; ++i)
    if (word == keywords[i]) return static_cast<int32_t>(i);
  return -1;
}

// Counting '\r' as a blank lets text with CRLF line ends read the same as text with LF. '\n' is
// left out because it ends the line.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}
// The cast keeps bytes of 0x80 and above, as in UTF-8 names, from turning negative where `char` is
// signed and passing for control characters. Tab does count as one here, so callers must deal with
// blanks first.
bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}

// `text` points into the caller's buffer and is valid only while that buffer is. `quoted` is kept
// because the quotes themselves are dropped: without it a quoted "box" or "none" could not be told
// from the bare keyword.
struct Word {
  std::string_view text;
  bool quoted = false;
};

// A word for a message: quoted, cut short when long.
std::string Echo(const Word& word) {
  std::string text = word.quoted ? "'\"" : "'";
  text.append(word.text.substr(0, kMaxEchoLength));
  if (word.text.size() > kMaxEchoLength) text += "...";
  text += word.quoted ? "\"'" : "'";
  return text;
}

std::string Quoted(const std::string& name) {
  return "'" + name + "'";
}

// Normalises a vector in place; false when it has no length.
template <size_t N>
bool Normalise(float (&v)[N]) {
  // Summing in double means the square of a large float cannot overflow, nor that of a tiny one
  // vanish, so for finite input only an all-zero vector fails. For example (0, 3, 4) has length 5
  // and becomes (0, 0.6, 0.8). On failure the vector is left as it was.
  double squared = 0;
  for (float c : v) squared += static_cast<double>(c) * c;
  const double length = std::sqrt(squared);
  if (!(length > 0) || !std::isfinite(length)) return false;
  for (float& c : v) c = static_cast<float>(c / length);
  return true;
}

float Dot(const float a[3], const float b[3]) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The engine's 4x4 transform of a unit quaternion (w, x, y, z) and a position: rows 0 to 2 are the
// images of the local axes, row 3 the position.
void MakeTransform(const float q[4], const float position[3], float out[16]) {
  // The formulas hold only for a unit quaternion, which `ReadPartLine` ensures; another length
  // would add scale or skew. For q = (0.7071, 0, 0, 0.7071), a quarter turn about z, row 0 comes
  // out as (0, 1, 0): local x points along y. The default (1, 0, 0, 0) gives the identity.
  const float w = q[0], x = q[1], y = q[2], z = q[3];
  const float rows[3][3] = {
      {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
      {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
      {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)},
  };
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[r * 4 + c] = rows[r][c];
    out[r * 4 + 3] = 0;
  }
  for (int c = 0; c < 3; ++c) out[12 + c] = position[c];
  out[15] = 1;
}

// Reads one text once. `NextLine` cuts a line into words, and `Read` passes them to the handler of
// the block that is open. An `end` line checks the draft and moves it up a level: parts into the
// asset, joints into a waiting list, and the asset with its resolved joints into the tree. The
// first fault stops the reading, so handlers may leave half-filled drafts behind. `Read` moves the
// tree out, so a reader cannot be used for a second text.
class CAssetTextReader {
 public:
  // A UTF-8 byte order mark before the first line is passed over.
  explicit CAssetTextReader(const char* text)
      : next_(std::strncmp(text, "\xEF\xBB\xBF", 3) == 0 ? text + 3 : text) {}

  std::unique_ptr<KaAssetTree> Read();
  // Not const, so that `KaReadAssetText` can move the message out.
  std::string& Error() { return error_; }

 private:
  enum class Block { kNone, kAsset, kPart, kJoint };
  // `kRead` also covers a line without words (blank or comment only), so callers must check
  // `words_` before taking the first word.
  enum class Line { kRead, kEnd, kFault };

  // A part while its block is open.
  struct PartDraft {
    KaAssetPart part;
    float rotation[4] = {1, 0, 0, 0};
    float position[3] = {0, 0, 0};
    int64_t seen[kPartStatementCount] = {};  // the line of each statement, 0 when not given
  };
  // A joint while its block is open, and until its asset closes (its part names are resolved then, so
  // that a joint may come before the parts it names).
  struct JointDraft {
    KaAssetJoint joint;
    std::string first;
    std::string second;
    int64_t seen[kJointStatementCount] = {};
  };

  Line NextLine();
  // The result is always false, which lets a handler record the message and give up in a single
  // `return Fail(...)`. `Fault` does the same for functions that return a `Line`.
  bool Fail(const std::string& message) { return FailAt(line_, message); }
  bool FailAt(int64_t line, const std::string& message);
  Line Fault(const std::string& message) {
    Fail(message);
    return Line::kFault;
  }

  bool ReadTopLine();
  bool ReadAssetLine();
  bool ReadPartLine();
  bool ReadJointLine();
  bool ReadShape();
  bool ReadConvexPoints();
  bool ClosePart();
  bool CloseJoint();
  bool CloseAsset();

  const std::string& Keyword() const;
  bool Arguments(size_t count);
  bool Name(const Word& word, std::string* out);
  bool Number(const Word& word, float* out);
  bool Numbers(size_t first, float* out, size_t count);
  bool NotNegative(const float* values, size_t count, const char* what);
  bool Flag(const Word& word, bool* out);

  const char* next_;  // the start of the next line; never moves past the terminator
  // Raised before each line is split, so the first line is 1. That leaves 0 free to mean "not
  // given" in the `seen` arrays.
  int64_t line_ = 0;
  // Refilled by every `NextLine`, including the calls inside `ReadConvexPoints`; references to its
  // words must not be used past such a call.
  std::vector<Word> words_;
  // A copy of the first word with any quotes dropped. It changes with the next line that has
  // words, so a reference from `Keyword()` follows it: after a convex shape spread over several
  // lines it holds a number, not `shape`.
  std::string keyword_;
  std::string error_;

  std::unique_ptr<KaAssetTree> tree_ = std::make_unique<KaAssetTree>();
  // Covers the whole text, so a repeated asset name within one text is an error, whereas
  // `KaAssetDBLoad` lets a later text replace an asset.
  std::set<std::string> assetNames_;
  Block block_ = Block::kNone;
  // The first line of the latest part or joint. It is out of date once that block closes, which is
  // why the asset keeps its own `assetLine_`.
  int64_t blockLine_ = 0;
  int64_t assetLine_ = 0;
  KaAsset asset_;
  std::vector<JointDraft> joints_;
  PartDraft part_;
  JointDraft joint_;
};

// Takes the line explicitly because some faults show only at an `end` line, while the statement to
// blame stands further up; `CloseJoint` and `CloseAsset` pass the line kept in `seen`.
bool CAssetTextReader::FailAt(int64_t line, const std::string& message) {
  error_ = "line " + std::to_string(line) + ": " + message;
  return false;
}

// Splits one line into `words_` and moves `next_` past it. On a fault `next_` stays put, but
// `line_` already counts the faulty line, so the message names the right one.
CAssetTextReader::Line CAssetTextReader::NextLine() {
  // Tested before counting, so a newline at the very end of the text does not produce one more,
  // empty line.
  if (*next_ == '\0') return Line::kEnd;
  ++line_;
  words_.clear();
  const char* p = next_;
  for (;;) {
    const char c = *p;
    if (c == '\0' || c == '\n') break;
    if (IsBlank(c)) {
      ++p;
      continue;
    }
    // A comment may also begin right after a bare word, because the word loop below stops at '#':
    // `box#x` gives the word `box`. Inside quotes '#' is an ordinary character.
    if (c == '#') {
      while (*p != '\0' && *p != '\n') ++p;
      break;
    }
    // Must come after the blank test, since tab, '\r', '\v' and '\f' are below 0x20 too.
    if (IsControl(c)) return Fault("a control character in the text");
    // Checked before a word is added, so `words_` holds at most 3 * 4096 + 3 = 12291 entries
    // however long the line is.
    if (words_.size() == kMaxWordsPerLine) return Fault("too many words on one line");
    // A quoted word may hold blanks and '#', but there is no escape, so it cannot hold a quote. An
    // empty pair of quotes does give a word, with empty text, which `Name` refuses.
    if (c == '"') {
      const char* start = ++p;
      while (*p != '"' && *p != '\0' && *p != '\n') {
        if (IsControl(*p) && *p != '\t') return Fault("a control character in a quoted name");
        ++p;
      }
      if (*p != '"') return Fault("a quoted name is not closed on its line");
      words_.push_back({std::string_view(start, static_cast<size_t>(p - start)), true});
      ++p;
      // The closing quote must be followed by a blank, a comment or the end of the line; otherwise
      // `"a"b` would quietly become two words.
      if (*p != '\0' && *p != '\n' && *p != '#' && !IsBlank(*p))
        return Fault("a quoted name runs into the next word");
    } else {
      const char* start = p;
      // The first character has already been tested and is none of the stops, so a bare word has
      // at least one character. `ReadConvexPoints` relies on this when it looks at `text[0]`.
      while (*p != '\0' && *p != '\n' && *p != '#' && !IsBlank(*p)) {
        if (*p == '"') return Fault("a quote inside a word");
        if (IsControl(*p)) return Fault("a control character in the text");
        ++p;
      }
      words_.push_back({std::string_view(start, static_cast<size_t>(p - start)), false});
    }
  }
  // At the terminator the pointer stays on it, so the next call answers `kEnd`.
  next_ = *p == '\n' ? p + 1 : p;
  if (!words_.empty()) keyword_.assign(words_[0].text);
  return Line::kRead;
}

const std::string& CAssetTextReader::Keyword() const {
  return keyword_;
}

// The statement's word count after its keyword must be `count`.
bool CAssetTextReader::Arguments(size_t count) {
  // Needs at least one word, or the unsigned subtraction would wrap; `Read` passes over lines
  // without words before any handler runs.
  const size_t given = words_.size() - 1;
  if (given < count)
    return Fail("missing argument to '" + Keyword() + "' (" + std::to_string(count) + " expected, " +
                std::to_string(given) + " given)");
  // Index 0 is the keyword, so the first word too many is at `count + 1`: for `mass 2 3` with a
  // count of 1 the message shows `3`.
  if (given > count) return Fail("extra argument " + Echo(words_[count + 1]) + " to '" + Keyword() + "'");
  return true;
}

// Bare and quoted names are treated alike. The text is copied, so names outlive the caller's
// buffer.
bool CAssetTextReader::Name(const Word& word, std::string* out) {
  if (word.text.empty()) return Fail("an empty name");
  if (word.text.size() > kMaxNameLength)
    return Fail("the name " + Echo(word) + " is longer than " + std::to_string(kMaxNameLength) +
                " characters");
  out->assign(word.text);
  return true;
}

// `std::from_chars` ignores the locale and takes neither a leading '+' nor blanks. Reading as
// double shows values beyond float range before the cast: `1e39` parses but exceeds `FLT_MAX`, and
// `inf` and `nan` parse but are not finite. `12x` stops before the end and is no number at all.
bool CAssetTextReader::Number(const Word& word, float* out) {
  if (word.quoted) return Fail(Echo(word) + " is not a number");
  const char* begin = word.text.data();
  const char* end = begin + word.text.size();
  double value = 0;
  const auto [stop, status] = std::from_chars(begin, end, value);
  if (status == std::errc::invalid_argument || stop != end) return Fail(Echo(word) + " is not a number");
  if (status != std::errc() || !std::isfinite(value) || std::fabs(value) > FLT_MAX)
    return Fail(Echo(word) + " is not a finite number");
  *out = static_cast<float>(value);
  return true;
}

// `first` is an index into `words_`, with the keyword at 0. There is no bounds check, so the word
// count must be checked before the call.
bool CAssetTextReader::Numbers(size_t first, float* out, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (!Number(words_[first + i], &out[i])) return false;
  return true;
}

// Relies on `Number` having refused NaN, which would pass this comparison.
bool CAssetTextReader::NotNegative(const float* values, size_t count, const char* what) {
  for (size_t i = 0; i < count; ++i)
    if (values[i] < 0) return Fail(std::string("a negative ") + what + " in '" + Keyword() + "'");
  return true;
}

bool CAssetTextReader::Flag(const Word& word, bool* out) {
  if (!word.quoted && (word.text == "0" || word.text == "1")) {
    *out = word.text == "1";
    return true;
  }
  return Fail("'" + Keyword() + "' takes 0 or 1, not " + Echo(word));
}

std::unique_ptr<KaAssetTree> CAssetTextReader::Read() {
  for (;;) {
    const Line got = NextLine();
    if (got == Line::kFault) return nullptr;
    if (got == Line::kEnd) break;
    if (words_.empty()) continue;
    // `keyword_` does not keep the quotes, so without this test a quoted "end" would close a
    // block.
    if (words_[0].quoted) {
      Fail("a quoted name " + Echo(words_[0]) + " where a keyword belongs");
      return nullptr;
    }
    bool ok = false;
    switch (block_) {
      case Block::kNone:
        ok = ReadTopLine();
        break;
      // From here on each handler sees a line with at least one word and a bare keyword in front.
      // A handler may read further lines itself, as the convex shape does.
      case Block::kAsset:
        ok = ReadAssetLine();
        break;
      case Block::kPart:
        ok = ReadPartLine();
        break;
      case Block::kJoint:
        ok = ReadJointLine();
        break;
    }
    if (!ok) return nullptr;
  }
  const std::string begun = " begun on line " + std::to_string(blockLine_) + " ('end' is missing)";
  switch (block_) {
    case Block::kNone:
      // Reached only with every block closed. A text without any asset gives an empty tree, not
      // null.
      return std::move(tree_);
    case Block::kAsset:
      Fail("the text ends inside asset " + Quoted(asset_.name) + " begun on line " +
           std::to_string(assetLine_) + " ('end' is missing)");
      break;
    case Block::kPart:
      Fail("the text ends inside part " + Quoted(part_.part.name) + begun);
      break;
    case Block::kJoint:
      Fail("the text ends inside joint " + Quoted(joint_.joint.name) + begun);
      break;
  }
  return nullptr;
}

bool CAssetTextReader::ReadTopLine() {
  const std::string& keyword = Keyword();
  if (keyword == "asset") {
    if (!Arguments(1)) return false;
    std::string name;
    if (!Name(words_[1], &name)) return false;
    // The set takes a copy, so `name` is still whole for the message and for the move below.
    if (!assetNames_.insert(name).second) return Fail("a second asset " + Quoted(name));
    asset_ = KaAsset();
    asset_.name = std::move(name);
    joints_.clear();
    block_ = Block::kAsset;
    assetLine_ = line_;
    return true;
  }
  if (keyword == "end") return Fail("'end' without an open block");
  if (keyword == "part" || keyword == "joint") return Fail("'" + keyword + "' outside an asset");
  return Fail("unknown keyword " + Echo(words_[0]));
}

bool CAssetTextReader::ReadAssetLine() {
  const std::string& keyword = Keyword();
  if (keyword == "end") return Arguments(0) && CloseAsset();
  if (keyword == "part") {
    if (!Arguments(1)) return false;
    part_ = PartDraft();
    if (!Name(words_[1], &part_.part.name)) return false;
    const std::string& name = part_.part.name;
    // The name is reserved because `CloseAsset` compares only the text: a part called "world"
    // could never be reached by a joint, even in quotes.
    if (name == "world") return Fail("a part may not be named 'world' (it stands for the world in joints)");
    if (asset_.FindPart(name) >= 0)
      return Fail("a second part " + Quoted(name) + " in asset " + Quoted(asset_.name));
    // The count is of closed parts, so the 256th may still open and the 257th is refused.
    if (asset_.parts.size() == kMaxPartsPerAsset)
      return Fail("asset " + Quoted(asset_.name) + " has more than " + std::to_string(kMaxPartsPerAsset) +
                  " parts");
    block_ = Block::kPart;
    blockLine_ = line_;
    return true;
  }
  if (keyword == "joint") {
    if (!Arguments(2)) return false;
    joint_ = JointDraft();
    if (!Name(words_[1], &joint_.joint.name)) return false;
    const std::string& name = joint_.joint.name;
    // `joints_` holds only the closed joints of this asset. The new one is still in `joint_` and
    // cannot clash with itself.
    for (const JointDraft& other : joints_)
      if (other.joint.name == name)
        return Fail("a second joint " + Quoted(name) + " in asset " + Quoted(asset_.name));
    if (joints_.size() == kMaxJointsPerAsset)
      return Fail("asset " + Quoted(asset_.name) + " has more than " + std::to_string(kMaxJointsPerAsset) +
                  " joints");
    // The word is copied into a string because a view has no terminator and the look-up uses
    // `strcmp`. Refusing `KA_JOINT_OTHER` here also means `ReadJointLine` always has a kind with a
    // keyword.
    const KaJointKind kind =
        words_[2].quoted ? KA_JOINT_OTHER : KaJointKindFromKeyword(std::string(words_[2].text).c_str());
    if (kind == KA_JOINT_OTHER) return Fail("unknown joint kind " + Echo(words_[2]));
    joint_.joint.kind = kind;
    block_ = Block::kJoint;
    blockLine_ = line_;
    return true;
  }
  if (keyword == "asset")
    return Fail("'asset' inside asset " + Quoted(asset_.name) + " (assets do not nest)");
  return Fail("unknown keyword " + Echo(words_[0]) + " in asset " + Quoted(asset_.name));
}

bool CAssetTextReader::ReadPartLine() {
  const std::string& keyword = Keyword();
  KaAssetPart& part = part_.part;
  if (keyword == "end") return Arguments(0) && ClosePart();
  const int32_t statement = KeywordIndex(kPartKeywords, keyword);
  if (statement < 0) return Fail("unknown keyword " + Echo(words_[0]) + " in part " + Quoted(part.name));
  // A statement may be given once per block, in any order. The line is stored before the arguments
  // are read, which does no harm since a bad argument ends the whole reading.
  if (part_.seen[statement])
    return Fail("'" + keyword + "' given twice in part " + Quoted(part.name) + " (first on line " +
                std::to_string(part_.seen[statement]) + ")");
  part_.seen[statement] = line_;
  switch (statement) {
    case kShape:
      return ReadShape();
    case kMass:
      if (!Arguments(1) || !Numbers(1, &part.mass, 1)) return false;
      if (!(part.mass > 0)) return Fail("a mass must be above 0");
      return true;
    case kCom:
      return Arguments(3) && Numbers(1, part.centerOfMass, 3);
    case kPartPosition:
      return Arguments(3) && Numbers(1, part_.position, 3);
    case kRotation:
      // The order is w, x, y, z. Any length but 0 is accepted and scaled away: `rotation 2 0 0 0`
      // becomes (1, 0, 0, 0).
      if (!Arguments(4) || !Numbers(1, part_.rotation, 4)) return false;
      if (!Normalise(part_.rotation)) return Fail("a rotation quaternion of length 0");
      return true;
    case kBody:
      return Arguments(1) && Flag(words_[1], &part.hasBody);
    case kDamping:
      if (!Arguments(2) || !Numbers(1, &part.linearDamping, 1) || !Numbers(2, &part.angularDamping, 1))
        return false;
      if (part.linearDamping < 0 || part.angularDamping < 0) return Fail("a negative damping");
      return true;
  }
  return false;
}

bool CAssetTextReader::ReadShape() {
  if (words_.size() < 2) return Fail("missing argument to 'shape' (a shape kind)");
  KaAssetShape& shape = part_.part.shape;
  const Word& kind = words_[1];
  // Unused sizes are 0; the statement checks its own argument count after the kind.
  auto sizes = [&](McdGeometryType type, size_t count) {
    shape.type = type;
    shape.size[0] = shape.size[1] = shape.size[2] = 0;
    // The two words taken off are `shape` and the kind, and the function has already made sure
    // both exist. `shape box 1 2` has four words, so the message says 3 expected, 2 given.
    if (words_.size() - 2 < count)
      return Fail("missing argument to 'shape " + std::string(kind.text) + "' (" + std::to_string(count) +
                  " expected, " + std::to_string(words_.size() - 2) + " given)");
    if (words_.size() - 2 > count)
      return Fail("extra argument " + Echo(words_[count + 2]) + " to 'shape " + std::string(kind.text) + "'");
    return Numbers(2, shape.size, count);
  };
  if (!kind.quoted && kind.text == "box") {
    if (!sizes(MCD_BOX, 3)) return false;
    if (!(shape.size[0] > 0 && shape.size[1] > 0 && shape.size[2] > 0))
      return Fail("a box edge length must be above 0");
    return true;
  }
  if (!kind.quoted && kind.text == "sphere") {
    if (!sizes(MCD_SPHERE, 1)) return false;
    if (!(shape.size[0] > 0)) return Fail("a radius must be above 0");
    return true;
  }
  if (!kind.quoted && kind.text == "cylinder") {
    if (!sizes(MCD_CYLINDER, 2)) return false;
    if (!(shape.size[0] > 0)) return Fail("a radius must be above 0");
    if (!(shape.size[1] > 0)) return Fail("a cylinder length must be above 0");
    return true;
  }
  if (!kind.quoted && kind.text == "capsule") {
    if (!sizes(MCD_CAPSULE, 2)) return false;
    if (!(shape.size[0] > 0)) return Fail("a radius must be above 0");
    // Unlike a cylinder, a capsule may have length 0; only a negative one is refused.
    if (shape.size[1] < 0) return Fail("a negative capsule length");
    return true;
  }
  if (!kind.quoted && kind.text == "convex") return ReadConvexPoints();
  return Fail("unknown shape " + Echo(kind));
}

// "shape convex n" and 3n numbers, on this line and as many lines after it as they take.
bool CAssetTextReader::ReadConvexPoints() {
  KaAssetShape& shape = part_.part.shape;
  shape.type = MCD_CONVEX;
  shape.size[0] = shape.size[1] = shape.size[2] = 0;
  if (words_.size() < 3) return Fail("missing argument to 'shape convex' (a point count)");
  // A reference into `words_`, good only until the loop below calls `NextLine`; the loop therefore
  // works from `count` and `needed`.
  const Word& countWord = words_[2];
  int64_t count = 0;
  const char* begin = countWord.text.data();
  const char* end = begin + countWord.text.size();
  // `4.5` stops at the point and is reported as not whole. `-5`, or a number too large for 64
  // bits, is a whole number and falls to the range message instead.
  const auto [stop, status] = std::from_chars(begin, end, count);
  if (countWord.quoted || status == std::errc::invalid_argument || stop != end)
    return Fail("the point count " + Echo(countWord) + " is not a whole number");
  if (status != std::errc() || count < kMinConvexPoints || count > kMaxConvexPoints)
    return Fail("a convex shape takes " + std::to_string(kMinConvexPoints) + " to " +
                std::to_string(kMaxConvexPoints) + " points, not " + Echo(countWord));
  // At most 4096 * 3 = 12288 numbers, so the range check above also bounds the memory reserved
  // here.
  const size_t needed = static_cast<size_t>(count) * 3;
  shape.points.clear();
  shape.points.reserve(needed);
  // Skips `shape convex n` on the opening line; later lines hold nothing but numbers and start at
  // 0.
  size_t first = 3;
  for (;;) {
    // Lines may break anywhere, even within a point, as only the total counts. The whole line is
    // gone through before the total is accepted, so a surplus number on the last line is an error.
    // A line without words adds nothing.
    for (size_t i = first; i < words_.size(); ++i) {
      if (shape.points.size() == needed)
        return Fail("extra argument " + Echo(words_[i]) + " to 'shape convex'");
      float value = 0;
      if (!Number(words_[i], &value)) return false;
      shape.points.push_back(value);
    }
    // Returns without reading ahead, so the line after the last number is left for `Read`.
    if (shape.points.size() == needed) return true;
    const std::string shortBy = "announces " + std::to_string(count) + " points (" + std::to_string(needed) +
                                " numbers) but gives " + std::to_string(shape.points.size());
    const Line got = NextLine();
    if (got == Line::kFault) return false;
    if (got == Line::kEnd) return Fail("the text ends inside a convex shape that " + shortBy);
    first = 0;
    if (words_.empty()) continue;
    // A keyword where the points should go on: the count promised more than the text holds.
    const Word& lead = words_[0];
    // Digits, signs and points go on to `Number`; a leading letter means the next statement has
    // begun. With 4 points announced and 9 numbers given, an `end` line is reported as a shape
    // short of its 12 numbers, not as a bad number.
    if (lead.quoted || (lead.text[0] >= 'a' && lead.text[0] <= 'z') ||
        (lead.text[0] >= 'A' && lead.text[0] <= 'Z'))
      return Fail("a convex shape " + shortBy);
  }
}

bool CAssetTextReader::ClosePart() {
  KaAssetPart& part = part_.part;
  // Only the shape is required; other statements left out keep the values the draft started with.
  if (!part_.seen[kShape]) return Fail("part " + Quoted(part.name) + " has no shape");
  // Built at the end of the block because `position` and `rotation` may come in either order.
  MakeTransform(part_.rotation, part_.position, part.transform);
  asset_.parts.push_back(std::move(part));
  block_ = Block::kAsset;
  return true;
}

bool CAssetTextReader::ReadJointLine() {
  const std::string& keyword = Keyword();
  KaAssetJoint& joint = joint_.joint;
  if (keyword == "end") return Arguments(0) && CloseJoint();
  const int32_t statement = KeywordIndex(kJointStatementKeywords, keyword);
  if (statement < 0) return Fail("unknown keyword " + Echo(words_[0]) + " in joint " + Quoted(joint.name));
  // The mask of the joint's kind decides first, so `cone` in a hinge is refused before its
  // arguments are looked at.
  if (!(kKindStatements[joint.kind] & Bit(static_cast<JointStatement>(statement))))
    return Fail("'" + keyword + "' does not apply to a " + KaJointKindKeyword(joint.kind) + " joint");
  if (joint_.seen[statement])
    return Fail("'" + keyword + "' given twice in joint " + Quoted(joint.name) + " (first on line " +
                std::to_string(joint_.seen[statement]) + ")");
  joint_.seen[statement] = line_;
  KaJointLimit& limit = joint.limit;
  switch (statement) {
    case kParts:
      if (!Arguments(2) || !Name(words_[1], &joint_.first) || !Name(words_[2], &joint_.second)) return false;
      // This also refuses "world" given twice, so a joint always has at least one real part.
      if (joint_.first == joint_.second)
        return Fail("joint " + Quoted(joint.name) + " joins " + Quoted(joint_.first) + " to itself");
      return true;
    case kJointPosition:
      return Arguments(3) && Numbers(1, joint.position, 3);
    case kAxis:
      if (!Arguments(3) || !Numbers(1, joint.axis, 3)) return false;
      if (!Normalise(joint.axis)) return Fail("an axis of length 0");
      return true;
    case kOrthogonal:
      if (!Arguments(3) || !Numbers(1, joint.orthogonal, 3)) return false;
      if (!Normalise(joint.orthogonal)) return Fail("an orthogonal axis of length 0");
      return true;
    case kLimit: {
      if (!Arguments(2)) return false;
      limit.present = true;
      const Word& lower = words_[1];
      const Word& upper = words_[2];
      // A bare `none` leaves that end open: `limit none 0.5` has only an upper end. A quoted
      // "none" goes on to `Number` and fails there. `limit none none` is accepted and still counts
      // as a limit.
      limit.hasLower = lower.quoted || lower.text != "none";
      limit.hasUpper = upper.quoted || upper.text != "none";
      if (limit.hasLower && !Number(lower, &limit.lower)) return false;
      if (limit.hasUpper && !Number(upper, &limit.upper)) return false;
      if (limit.hasLower && limit.hasUpper && limit.lower > limit.upper)
        return Fail("a limit whose lower end is above its upper end");
      return true;
    }
    case kStops:
      if (!Arguments(2) || !Numbers(1, &limit.stiffness, 1) || !Numbers(2, &limit.damping, 1)) return false;
      return NotNegative(&limit.stiffness, 1, "stiffness") && NotNegative(&limit.damping, 1, "damping");
    case kDrive:
      if (!Arguments(2) || !Numbers(1, &limit.driveVelocity, 1) || !Numbers(2, &limit.driveForce, 1))
        return false;
      // A drive marks the limit record as present even without a `limit` statement. It does not
      // satisfy the `stops` rule in `CloseJoint`, which looks at the statement itself.
      limit.present = true;
      limit.driven = true;
      return NotNegative(&limit.driveForce, 1, "force");
    case kSteering:
      // Only the second value, the force, must not be negative; the first may have either sign.
      return Arguments(2) && Numbers(1, joint.steeringDrive, 2) &&
             NotNegative(&joint.steeringDrive[1], 1, "force");
    case kSpin:
      return Arguments(2) && Numbers(1, joint.spinDrive, 2) && NotNegative(&joint.spinDrive[1], 1, "force");
    case kSteeringLock:
      return Arguments(1) && Flag(words_[1], &joint.steeringLocked);
    case kSuspension:
      return Arguments(3) && Numbers(1, joint.suspension, 3) && NotNegative(joint.suspension, 3, "value");
    case kCone: {
      if (!Arguments(2) || !Numbers(1, &joint.coneAngle, 1) || !Numbers(2, &joint.twistAngle, 1))
        return false;
      // Compared as floats: an angle written 3.14159265 rounds to the same value as `kPi` and
      // passes, while 3.1416 is refused.
      if (!(joint.coneAngle >= 0 && joint.coneAngle <= kPi && joint.twistAngle >= 0 &&
            joint.twistAngle <= kPi))
        return Fail("cone and twist angles lie between 0 and pi");
      return true;
    }
    case kSpring:
      if (!Arguments(2) || !Numbers(1, &joint.stiffness, 1) || !Numbers(2, &joint.damping, 1)) return false;
      return NotNegative(&joint.stiffness, 1, "stiffness") && NotNegative(&joint.damping, 1, "damping");
  }
  return false;
}

bool CAssetTextReader::CloseJoint() {
  KaAssetJoint& joint = joint_.joint;
  if (!joint_.seen[kParts]) return Fail("joint " + Quoted(joint.name) + " names no parts");
  // Checked at the end of the block so that `stops` may stand before its `limit`.
  if (joint_.seen[kStops] && !joint_.seen[kLimit])
    return FailAt(joint_.seen[kStops], "'stops' without a 'limit'");
  // The orthogonal axis is made exactly orthogonal to the axis; without one, one is chosen.
  float* axis = joint.axis;
  float* orthogonal = joint.orthogonal;
  if (!joint_.seen[kOrthogonal]) {
    // The coordinate axis with the smallest component of the joint axis is the one furthest from
    // it. In a unit axis that component squared is at most 1/3, so plenty remains after the
    // projection and the length test below does not fail for a chosen axis. For (0, 0, 1) the
    // choice is (1, 0, 0).
    int32_t least = 0;
    for (int32_t i = 1; i < 3; ++i)
      if (std::fabs(axis[i]) < std::fabs(axis[least])) least = i;
    for (int32_t i = 0; i < 3; ++i) orthogonal[i] = i == least ? 1.0f : 0.0f;
  }
  // Takes away the part that lies along the axis, which is right only because the axis has unit
  // length. With axis (0, 0, 1) and orthogonal (0.6, 0, 0.8), `along` is 0.8, the rest is (0.6, 0,
  // 0), and it normalises to (1, 0, 0).
  const float along = Dot(axis, orthogonal);
  float rest[3] = {orthogonal[0] - along * axis[0], orthogonal[1] - along * axis[1],
                   orthogonal[2] - along * axis[2]};
  // Between unit vectors the length of `rest` is the sine of their angle, so the squared bound
  // refuses angles below about 0.001 radians, where the direction left over would be mostly
  // rounding error.
  if (!(Dot(rest, rest) > 1e-6f) || !Normalise(rest))
    return FailAt(joint_.seen[kOrthogonal], "an orthogonal axis along the axis");
  for (int32_t i = 0; i < 3; ++i) orthogonal[i] = rest[i];
  joints_.push_back(std::move(joint_));
  block_ = Block::kAsset;
  return true;
}

// Joints are resolved here, when all parts are known. The stored indices are positions in the
// asset's `parts`, so that list must keep its order afterwards.
bool CAssetTextReader::CloseAsset() {
  for (JointDraft& draft : joints_) {
    int32_t* ends[2] = {&draft.joint.firstPart, &draft.joint.secondPart};
    const std::string* names[2] = {&draft.first, &draft.second};
    for (int32_t i = 0; i < 2; ++i) {
      // Must come before the look-up: -1 means the world in a joint but "not found" from
      // `FindPart`.
      if (*names[i] == "world") {
        *ends[i] = -1;
        continue;
      }
      *ends[i] = asset_.FindPart(*names[i]);
      if (*ends[i] < 0)
        return FailAt(draft.seen[kParts], "joint " + Quoted(draft.joint.name) + " names part " +
                                              Quoted(*names[i]) + ", which asset " + Quoted(asset_.name) +
                                              " does not have");
    }
    asset_.joints.push_back(std::move(draft.joint));
  }
  joints_.clear();
  tree_->assets.push_back(std::move(asset_));
  // The move leaves the asset's contents unspecified, so it is put back to a fresh one.
  asset_ = KaAsset();
  block_ = Block::kNone;
  return true;
}

}  // namespace

// Does not return null: `KA_JOINT_OTHER` and values out of range give an empty string, so the
// result can be joined into a message as it is.
const char* KaJointKindKeyword(KaJointKind kind) {
  return kind >= 0 && kind < kJointKindCount ? kJointKeywords[kind] : "";
}

// The search starts at 1 to pass over the empty entry; null, an empty keyword and an unknown one
// all end as `KA_JOINT_OTHER`.
KaJointKind KaJointKindFromKeyword(const char* keyword) {
  if (!keyword) return KA_JOINT_OTHER;
  for (int32_t i = 1; i < kJointKindCount; ++i)
    if (std::strcmp(keyword, kJointKeywords[i]) == 0) return static_cast<KaJointKind>(i);
  return KA_JOINT_OTHER;
}

// Returns the index, or -1 when no part has the name. The scan is linear, and the reader runs it
// for every new part and for both ends of each joint.
int32_t KaAsset::FindPart(const std::string& partName) const {
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i].name == partName) return static_cast<int32_t>(i);
  return -1;
}

// `malloc(0)` may return null, so one byte is asked for instead; a null result then always means
// that memory ran out. Release the block with `KaMemoryFree`.
void* KaMemoryAllocate(size_t bytes) {
  return std::malloc(bytes ? bytes : 1);
}

void KaMemoryFree(void* block) {
  std::free(block);
}

// The text must end in a zero byte and stay unchanged during the call; the tree keeps copies, so
// it may go afterwards. `error` may be null; otherwise it is emptied on success and holds the line
// and reason on failure.
std::unique_ptr<KaAssetTree> KaReadAssetText(const char* text, std::string* error) {
  if (!text) {
    if (error) *error = "no text";
    return nullptr;
  }
  CAssetTextReader reader(text);
  std::unique_ptr<KaAssetTree> tree = reader.Read();
  if (error) *error = tree ? std::string() : std::move(reader.Error());
  return tree;
}

// The caller owns the database and gives it back through `KaAssetDBDestroy`, which also ends every
// pointer that `KaAssetDBLookup` returned from it.
KaAssetDB* KaAssetDBCreate() {
  return new KaAssetDB();
}

void KaAssetDBDestroy(KaAssetDB* database) {
  delete database;
}

// Moves the assets over and leaves the tree empty, so the caller cannot go on using its contents.
// With a null database the tree is left untouched.
void KaAssetDBLoad(KaAssetDB* database, KaAssetTree& tree) {
  if (!database) return;
  for (KaAsset& asset : tree.assets) {
    bool replaced = false;
    for (KaAsset& held : database->assets) {
      if (held.name == asset.name) {
        // The new asset takes the old one's place in the same object, so a pointer from an earlier
        // look-up now shows the new contents. Look assets up again after a load.
        held = std::move(asset);
        replaced = true;
        break;
      }
    }
    if (!replaced) database->assets.push_back(std::move(asset));
  }
  tree.assets.clear();
}

// Returns a pointer into the database, not a copy, or null when either argument is null or no
// asset has exactly this name.
const KaAsset* KaAssetDBLookup(const KaAssetDB* database, const char* name) {
  if (!database || !name) return nullptr;
  for (const KaAsset& asset : database->assets)
    if (asset.name == name) return &asset;
  return nullptr;
}

// Sizes are handed on as they stand, relying on the checks in `ReadShape`. The part's transform,
// mass and other values play no role here. Null means that no geometry was made.
McdGeometry* McdGMCreateGeometry(const KaAssetPart& part) {
  const KaAssetShape& shape = part.shape;
  switch (shape.type) {
    case MCD_BOX:
      return McdBoxCreate(shape.size[0], shape.size[1], shape.size[2]);
    case MCD_SPHERE:
      return McdSphereCreate(shape.size[0]);
    case MCD_CYLINDER:
      return McdCylinderCreate(shape.size[0], shape.size[1]);
    case MCD_CAPSULE:
      return McdCapsuleCreate(shape.size[0], shape.size[1]);
    case MCD_CONVEX: {
      // The division drops an incomplete last point: 13 numbers count as 4 points. The upper bound
      // also keeps the cast to `int32_t` below from losing anything.
      const size_t count = shape.points.size() / 3;
      if (count < static_cast<size_t>(kMinConvexPoints) || count > static_cast<size_t>(kMaxConvexPoints))
        return nullptr;
      return McdConvexMeshCreateHull(shape.points.data(), static_cast<int32_t>(count));
    }
    // No `shape` statement produces this type. Listing it instead of using a `default` lets
    // compilers warn when a new type is not handled.
    case MCD_TRIANGLE_LIST:
      break;
  }
  return nullptr;
}
