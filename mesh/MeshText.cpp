// The text mesh format (versions 1 to 9 read, 9 written): a line-oriented format of words and numbers.
//
// The reader works on the whole file in memory. Words are separated by white space; where the format
// is line-based (a batch's texture name, a vertex) the line is taken whole, a CR before its end dropped.
// Every count is checked against the bytes left before anything is allocated, every index against what
// it indexes; a damaged file (also one holding a NUL byte) logs its line and leaves an empty mesh.

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/log/Console.h"
#include "core/storage/InputFile.h"
#include "mesh/MeshData.h"
#include "mesh/MeshPose.h"

namespace {

// The longest word the reader takes (kind words, names); longer ones make the file damaged.
constexpr size_t kMaxWord = 255;

// Tests a fixed set of characters, so the locale plays no part and bytes above 127 count as parts
// of words.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

}  // namespace

// Reads words, numbers and lines from the text, counting lines for the messages.
class CMeshTextReader {
 public:
  // Keeps a pointer and copies nothing: the text must outlive the reader and every string_view
  // that Word, RestOfLine and NextLine hand out.
  CMeshTextReader(const char* data, size_t size) : data_(data), size_(size) {}

  // at_ stops at size_ in every loop, so the subtraction can't wrap.
  size_t Left() const { return size_ - at_; }
  int Line() const { return line_; }

  // Skips blanks, line ends included, then stops right behind the word and leaves its separator
  // unread. RestOfLine relies on this to pick up the same line after a number. At the end of the
  // text the word is empty and the result is false.
  bool Word(std::string_view& out) {
    while (at_ < size_ && IsBlank(data_[at_])) Advance();
    const size_t start = at_;
    while (at_ < size_ && !IsBlank(data_[at_])) ++at_;
    out = std::string_view(data_ + start, at_ - start);
    return !out.empty() && out.size() <= kMaxWord;
  }
  bool Int(int32_t& out) {
    std::string_view word;
    if (!Word(word)) return false;
    return ParseInt(word, out);
  }
  bool Float(float& out) {
    std::string_view word;
    if (!Word(word)) return false;
    return ParseFloat(word, out);
  }
  // A word (ignored) and a count that fits in what is left, at least minBytes a record.
  bool Count(int32_t& out, size_t minBytes) {
    std::string_view label;
    // The sign is tested before the cast, as a negative count would turn into a huge unsigned one.
    // The product is formed in 64 bits and can't overflow: 1000 records of 70 bytes need 70000
    // bytes left, or the count is refused before a caller resizes anything.
    return Word(label) && Int(out) && out >= 0 && static_cast<uint64_t>(out) * minBytes <= Left();
  }
  // The rest of the current line after blanks and tabs, without its end and a CR before it.
  std::string_view RestOfLine() {
    while (at_ < size_ && (data_[at_] == ' ' || data_[at_] == '\t')) ++at_;
    // Only blanks and tabs were skipped, so an empty rest stays empty instead of running into the
    // next line. Blanks at the end of the line are kept.
    const size_t start = at_;
    while (at_ < size_ && data_[at_] != '\n') ++at_;
    size_t end = at_;
    // Goes through Advance so that the line end is counted; a last line without one ends at size_.
    if (at_ < size_) Advance();
    if (end > start && data_[end - 1] == '\r') --end;
    return std::string_view(data_ + start, end - start);
  }
  // The next whole line; false at the end of the text.
  bool NextLine(std::string_view& out) {
    // Tells the end of the text from an empty line, which is a valid result with an empty view.
    if (at_ >= size_) return false;
    out = RestOfLine();
    return true;
  }

  static bool ParseInt(std::string_view word, int32_t& out) {
    char buffer[kMaxWord + 1];
    if (word.size() > kMaxWord) return false;
    // strtoll needs a terminated string, and a word is a slice of the text without a NUL behind
    // it.
    std::memcpy(buffer, word.data(), word.size());
    buffer[word.size()] = '\0';
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(buffer, &end, 10);
    // The whole word must be used up, so "12x" fails. errno catches numbers too large for long
    // long, the range test those too large for int32_t, such as 3000000000. out is left alone on
    // failure.
    if (end == buffer || *end != '\0' || errno != 0 || value < INT32_MIN || value > INT32_MAX) return false;
    out = static_cast<int32_t>(value);
    return true;
  }
  static bool ParseFloat(std::string_view word, float& out) {
    char buffer[kMaxWord + 1];
    if (word.size() > kMaxWord) return false;
    std::memcpy(buffer, word.data(), word.size());
    buffer[word.size()] = '\0';
    char* end = nullptr;
    const float value = std::strtof(buffer, &end);
    if (end == buffer || *end != '\0') return false;
    out = value;
    return true;
  }

  // The numbers of one line, split at blanks and tabs; missing numbers stay 0. False when a piece is
  // not a number.
  static bool LineNumbers(std::string_view line, float* out, int count) {
    // Clearing first is what makes short lines valid: "1 2" with a count of 4 gives 1, 2, 0, 0.
    // Numbers beyond count are not looked at.
    for (int i = 0; i < count; ++i) out[i] = 0.0f;
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
      while (at < line.size() && IsBlank(line[at])) ++at;
      if (at >= line.size()) break;
      const size_t start = at;
      while (at < line.size() && !IsBlank(line[at])) ++at;
      if (!ParseFloat(line.substr(start, at - start), out[i])) return false;
    }
    return true;
  }

  // The node section: a word, the node count and the node blocks.
  bool Nodes(CMeshData& mesh);

 private:
  // Needs at_ < size_. Newlines have to be passed through here, or the line numbers in the
  // messages fall behind.
  void Advance() {
    if (data_[at_] == '\n') ++line_;
    ++at_;
  }

  const char* data_;
  size_t size_;
  size_t at_ = 0;
  int line_ = 1;
};

// Fills mesh.nodes in file order. On false the nodes may be half read; ReadTextBytes then clears
// the mesh.
bool CMeshTextReader::Nodes(CMeshData& mesh) {
  int32_t count;
  // A node block holds at least 34 numbers and 3 words.
  if (!Count(count, 70) || count > kMaxHierarchySize) return false;
  mesh.nodes.resize(static_cast<size_t>(count));
  for (CMeshNode& node : mesh.nodes) {
    std::string_view type, nodeName, label;
    if (!Word(type) || !Word(nodeName)) return false;
    // Any word other than Bone and Null gives a subobject, so an unfamiliar type is not an error.
    node.type = type == "Bone"   ? CMeshNode::TYPE_BONE
                : type == "Null" ? CMeshNode::TYPE_NULL
                                 : CMeshNode::TYPE_SUBOBJECT;
    node.SetName(std::string(nodeName).c_str());
    // Both matrices are stored column by column, the first four numbers being m[0][0], m[1][0],
    // m[2][0], m[3][0]. WriteColumns has to keep the same order.
    for (Matrix* matrix : {&node.local, &node.bind}) {
      for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
          if (!Float(matrix->m[row][column])) return false;
        }
      }
    }
    if (!Word(label) || !Int(node.childCount)) return false;
    if (node.type == CMeshNode::TYPE_BONE) node.weights = std::make_unique<CMeshNodeWeights>();
  }
  if (count > 0) {
    // The child counts come straight from the file, so the tree is checked before AssignIndices
    // starts from the root. An empty section has no nodes[0] and skips both.
    if (!CheckNodeTree(mesh.nodes, false)) return false;
    mesh.nodes[0].AssignIndices(mesh.nodes, -1, 0);
  }
  return true;
}

bool CMeshData::ReadText(CInputFile& stream, const char* fileName) {
  std::string bytes(stream.GetSize(), '\0');
  // An empty file skips the read and fails in ReadTextBytes, where the first word is missing.
  if (!bytes.empty() && !stream.Read(bytes.data(), static_cast<int32_t>(bytes.size()))) {
    Clear();
    if (gConsole) gConsole->print(1, "Damaged text mesh %s: it cannot be read", fileName ? fileName : "");
    return false;
  }
  return ReadTextBytes(bytes.data(), bytes.size(), fileName);
}

// Takes the sections in a fixed order: header, nodes, materials, position table (before version
// 8), lightmap flag (from 9), vertices, edges, triangles. Old contents are dropped at the start,
// so a failed load doesn't keep the previous mesh. Names are copied, so data need only last for
// the call.
bool CMeshData::ReadTextBytes(const char* data, size_t size, const char* fileName) {
  Clear();
  CMeshTextReader in(data, size);
  const char* reason = "a missing or wrong word or number";
  int lineOfVertex = 0;  // set while a vertex line is parsed: the line it came from
  // Captures by reference: a caller sets reason just before the call, and otherwise the general
  // text is logged.
  auto damaged = [&]() {
    const int line = lineOfVertex > 0 ? lineOfVertex : in.Line();
    Clear();
    if (gConsole)
      gConsole->print(1, "Damaged text mesh %s, line %d: %s", fileName ? fileName : "", line, reason);
    return false;
  };

  // A NUL byte would end a name or a texture name when it is written back: the file is not text.
  if (const void* nul = std::memchr(data, '\0', size)) {
    const size_t at = static_cast<size_t>(static_cast<const char*>(nul) - data);
    const int line = 1 + static_cast<int>(std::count(data, data + at, '\n'));
    if (gConsole)
      gConsole->print(1, "Damaged text mesh %s, line %d: a NUL byte", fileName ? fileName : "", line);
    return false;
  }
  std::string_view first, second, kindWord, meshName;
  if (!in.Word(first) || !in.Word(second)) return damaged();
  // Without a leading "Version:" the file is version 1, and the two words already read are the
  // kind and the name, as in "Skeleton: arm".
  int32_t version = 1;
  if (first == "Version:") {
    if (!CMeshTextReader::ParseInt(second, version) || version < 1 || version > kTextVersion) {
      reason = "an unknown version";
      return damaged();
    }
    if (!in.Word(kindWord) || !in.Word(meshName)) return damaged();
  } else {
    kindWord = first;
    meshName = second;
  }
  name = std::string(meshName);
  bool withNodes = true;
  if (kindWord == "HierarchicalMesh:") {
    kind = KIND_HIERARCHICAL;
  } else if (kindWord == "Skeleton:") {
    kind = KIND_SKELETON;
  } else if (kindWord == "objlst_optimized") {
    kind = KIND_OBJLST_OPTIMIZED;
  } else if (kindWord == "objlst_import") {
    kind = KIND_OBJLST_IMPORT;
  } else if (kindWord == "xsi_import") {
    kind = KIND_XSI_SUBSCENE;
  } else {
    // Any other kind word is accepted as a mesh without a node section.
    kind = KIND_NO_MESH;
    withNodes = false;
  }
  if (withNodes && !in.Nodes(*this)) {
    reason = "a damaged node section";
    return damaged();
  }

  int32_t materialCount;
  if (!in.Count(materialCount, 2)) return damaged();
  materials.resize(static_cast<size_t>(materialCount));
  for (CMeshMaterial& material : materials) {
    if (!in.Int(material.endTriangle)) return damaged();
    if (version == 5) {
      // Version 5 has two extra numbers here; they are read and dropped to stay in step with the
      // text.
      float ignored;
      if (!in.Float(ignored) || !in.Float(ignored)) return damaged();
    }
    int32_t textureKind = 0;
    if (version >= 7 && !in.Int(textureKind)) return damaged();
    material.textureKind = textureKind == 1 ? 1 : 0;
    // Taken to the end of the line, so a texture name may hold blanks or be empty.
    material.textureName = std::string(in.RestOfLine());
    // Version 1 counts three per triangle here: 36 becomes 12.
    if (version < 2) material.endTriangle /= 3;
  }

  std::vector<CVector3> positionTable;
  if (version < 8) {
    int32_t count;
    if (!in.Count(count, 6)) return damaged();
    positionTable.resize(static_cast<size_t>(count));
    for (CVector3& p : positionTable) {
      if (!in.Float(p.x) || !in.Float(p.y) || !in.Float(p.z)) return damaged();
    }
  }
  bool withLightmap = false;
  if (version >= 9) {
    std::string_view label;
    int32_t flag;
    if (!in.Word(label) || !in.Int(flag)) return damaged();
    withLightmap = flag != 0;
  }

  int32_t vertexCount;
  if (!in.Count(vertexCount, 1)) return damaged();
  // Edges and triangles keep vertex indices in uint16_t, so this limit makes the narrowing casts
  // below lossless.
  if (vertexCount > kMaxVertices) {
    reason = "more than 65535 vertices";
    return damaged();
  }
  hasLightmapUVs = withLightmap;
  // The vertex loop writes by index and relies on the arrays having been sized here.
  AllocateVertices(vertexCount, withLightmap, false);
  // Word stops before the line end. Without this step the remainder of the count's line would be
  // taken as vertex 0 and shift all the others.
  in.RestOfLine();  // the end of the count's line
  for (int32_t i = 0; i < vertexCount; ++i) {
    std::string_view line;
    // Taken before NextLine, which moves the reader on to the following line.
    const int lineNumber = in.Line();
    if (!in.NextLine(line)) return damaged();
    lineOfVertex = lineNumber;
    CVertex32& v = vertices[static_cast<size_t>(i)];
    float n[12];
    if (!CMeshTextReader::LineNumbers(line, n, 12)) return damaged();
    CLightmapUV lightmap{};
    if (version >= 8) {
      v = CVertex32{n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]};
      lightmap = CLightmapUV{n[8], n[9]};
    } else {
      // A table index, u, v, the normal, the lightmap pair, then a position that overrides the table's.
      const float index = n[0];
      CVector3 p(0, 0, 0);
      if (!positionTable.empty()) {
        // Written as a negated range test so that a NaN, which strtof accepts, is refused too: it
        // fails both comparisons. The cast below then gets a valid index.
        if (!(index >= 0.0f && index < static_cast<float>(positionTable.size()))) {
          reason = "a position index past the position table";
          return damaged();
        }
        p = positionTable[static_cast<size_t>(index)];
      }
      // LineNumbers gives 0 for a missing number, so the pieces are counted to tell a missing
      // override from a written 0. With 8 pieces the position is the table's; with 9 only x is
      // replaced.
      const size_t pieces = [&line] {
        size_t count = 0;
        for (size_t at = 0; at < line.size();) {
          while (at < line.size() && IsBlank(line[at])) ++at;
          if (at >= line.size()) break;
          ++count;
          while (at < line.size() && !IsBlank(line[at])) ++at;
        }
        return count;
      }();
      if (pieces >= 9) p.x = n[8];
      if (pieces >= 10) p.y = n[9];
      if (pieces >= 11) p.z = n[10];
      // Reorders the old layout: "4 0.5 0.25 0 0 1" takes position 4 of the table, normal (0, 0,
      // 1) and u, v of 0.5, 0.25.
      v = CVertex32{p.x, p.y, p.z, n[3], n[4], n[5], n[1], n[2]};
      lightmap = CLightmapUV{n[6], n[7]};
    }
    // Without the flag, which exists from version 9 on, a pair found on the line is dropped.
    if (withLightmap) lightmapUVs[static_cast<size_t>(i)] = lightmap;
    // From here on damaged() reports the reader's own line again.
    lineOfVertex = 0;
  }

  int32_t edgeCount;
  if (!in.Count(edgeCount, 4)) return damaged();
  edges.resize(static_cast<size_t>(edgeCount));
  for (CMeshEdge& e : edges) {
    for (uint16_t& index : e.v) {
      int32_t value;
      if (!in.Int(value) || value < 0 || value >= vertexCount) {
        reason = "an edge index past the vertices";
        return damaged();
      }
      index = static_cast<uint16_t>(value);
    }
  }
  int32_t triangleCount;
  if (!in.Count(triangleCount, 6)) return damaged();
  triangles.resize(static_cast<size_t>(triangleCount));
  for (CMeshTriangle& t : triangles) {
    for (uint16_t& index : t.v) {
      int32_t value;
      if (!in.Int(value) || value < 0 || value >= vertexCount) {
        reason = "a triangle index past the vertices";
        return damaged();
      }
      index = static_cast<uint16_t>(value);
    }
  }
  // Passes the address of reason so that the check can supply the text for the log.
  if (!CheckConsistency(false, &reason)) return damaged();

  FinishText();
  return true;
}

void CMeshData::FinishText() {
  // Taken first, so the choice rests on what the file held and not on what the steps below leave
  // in edges. Building comes last and works on the final faces and vertices.
  const bool hadEdges = !edges.empty();
  ResolveSpecialNodes();
  RemoveDegenerateFaces();
  OptimizeVertexCache();
  if (!hadEdges) BuildEdges();
}

// ---- writing

namespace {

// The trailing blank separates the type from the name printed right after it. "Bone" and "Null"
// must match the words Nodes compares with.
const char* NodeTypeWord(int32_t type) {
  switch (type) {
    case CMeshNode::TYPE_BONE:
      return "Bone ";
    case CMeshNode::TYPE_SUBOBJECT:
      return "Subobject ";
    default:
      return "Null ";
  }
}

void WriteColumns(std::FILE* file, const Matrix& m) {
  for (int column = 0; column < 4; ++column) {
    // %g keeps six significant digits, so 1234.5678 is written as 1234.57 and a saved mesh can
    // differ slightly from the one in memory.
    for (int row = 0; row < 4; ++row) std::fprintf(file, " %g", static_cast<double>(m.m[row][column]));
    std::fprintf(file, "\n");
  }
}

}  // namespace

void CMeshData::WriteNodesText(std::FILE* file) const {
  std::fprintf(file, "Subobjects:\t%d\n", GetNodeCount());
  for (const CMeshNode& node : nodes) {
    std::fprintf(file, "%s", NodeTypeWord(node.type));
    // The reader expects a word here; with nothing written it would take the first matrix number
    // as the name.
    std::fprintf(file, "%s\n", node.HasName() ? node.GetName().c_str() : "(null)");
    WriteColumns(file, node.local);
    WriteColumns(file, node.bind);
    std::fprintf(file, " Children %d\n\n", node.childCount);
  }
}

// Writes the sections in the order ReadTextBytes takes them for kTextVersion, so both must change
// together. The labels may vary, since the reader skips them as single words.
void CMeshData::WriteText(std::FILE* file) const {
  if (!file) return;
  std::fprintf(file, "Version:\t%d\n", kTextVersion);
  const char* meshName = name.empty() ? "(null)" : name.c_str();
  switch (kind) {
    case KIND_NO_MESH:
      std::fprintf(file, "%s\t%s\n", "NoMesh:", meshName);
      break;
    case KIND_HIERARCHICAL:
      std::fprintf(file, "%s\t%s\n", "HierarchicalMesh:", meshName);
      break;
    case KIND_SKELETON:
      std::fprintf(file, "%s\t%s\n", "Skeleton:", meshName);
      break;
    case KIND_OBJLST_IMPORT:
      std::fprintf(file, "objlst_import\t%s\n", meshName);
      break;
    case KIND_OBJLST_OPTIMIZED:
      std::fprintf(file, "objlst_optimized\t%s\n", meshName);
      break;
    case KIND_XSI:
    // Both kinds share one word, which reads back as KIND_XSI_SUBSCENE.
    case KIND_XSI_SUBSCENE:
      std::fprintf(file, "xsi_import\t%s\n", meshName);
      break;
    default:
      break;
  }
  // Depends on the numeric order of the kind constants: a kind added between these two would get a
  // node section as well.
  if (kind >= KIND_HIERARCHICAL && kind <= KIND_OBJLST_OPTIMIZED) WriteNodesText(file);
  std::fprintf(file, "\nTextures: %d\n", GetMaterialCount());
  for (const CMeshMaterial& material : materials) {
    std::fprintf(file, "%d\t%d\t", material.endTriangle, material.textureKind == 1 ? 1 : 0);
    std::fprintf(file, "%s\n", material.textureName.c_str());
  }
  std::fprintf(file, "\nUVMap: %d\n", hasLightmapUVs ? 1 : 0);
  // The vertices must start on the very next line, as the reader would take an empty line as a
  // vertex. Before the other sections blank lines do no harm.
  std::fprintf(file, "\nVertices: %d\n", GetVertexCount());
  for (size_t i = 0; i < vertices.size(); ++i) {
    const CVertex32& v = vertices[i];
    std::fprintf(file, "%g\t%g\t%g", double{v.x}, double{v.y}, double{v.z});
    std::fprintf(file, "\t%g\t%g\t%g", double{v.nx}, double{v.ny}, double{v.nz});
    std::fprintf(file, "\t%g\t%g", double{v.u}, double{v.v});
    // Needs lightmapUVs to be as long as vertices whenever hasLightmapUVs is set.
    if (hasLightmapUVs) std::fprintf(file, "\t%g\t%g", double{lightmapUVs[i].u}, double{lightmapUVs[i].v});
    std::fprintf(file, "\n");
  }
  std::fprintf(file, "\nEdges: %d\n", GetEdgeCount());
  for (const CMeshEdge& e : edges) std::fprintf(file, "%u\t%u\n", unsigned{e.v[0]}, unsigned{e.v[1]});
  std::fprintf(file, "\n\nTriangles: %d\n", GetTriangleCount());
  for (const CMeshTriangle& t : triangles)
    std::fprintf(file, "%d\t%d\t%d\n", int{t.v[0]}, int{t.v[1]}, int{t.v[2]});
}
