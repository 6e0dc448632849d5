// Scene containers: a selection of objects written to one text file ("objcnt") and read into another
// scene under fresh ids. Both go through the mounted file system only, never to an arbitrary path.

#include <pwd.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "core/log/Console.h"
#include "core/reflection/PropertyList.h"
#include "core/settings/EditFeel.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "scene/BaseObject.h"
#include "scene/ObjectManager.h"
#include "scene/SceneIterator.h"
#include "scene/TerrainManager.h"
#include "scene/loader/SceneLoader.h"
#include "scene/templates/BaseTemplate.h"

namespace {

// Written by the export and handed to LoadTileText by the import. A container without a version
// line counts as version 1.
constexpr int32_t kFormatVersion = 2;
// Slots per side of the terrain grid, so slot numbers run from 0 to 63; an error text in
// ImportContainer spells that range out.
constexpr int32_t kGridSize = 64;
// A count beyond this cannot come from a real export.
constexpr int32_t kMaxCount = 10'000'000;
// Length without the terminating zero; character buffers add one.
constexpr size_t kTokenSize = 255;
constexpr float kRadiansToDegrees = 57.29578f;

// Without a file system no path counts as mounted, so export and import both refuse.
bool IsInsideMounts(const char* path) {
  if (!gFileSystem) return false;
  std::string resolved = CFileSystem::MakePath(path);
  return gFileSystem->FindMountPoint(resolved) != nullptr;
}

bool IsUsablePath(const char* path) {
  // The order matters: null and empty are ruled out before the path is handed on.
  return path && *path && CSceneLoader::IsSafeScenePath(path) && IsInsideMounts(path);
}

// The entry's strings lie in the local buffer, so the name is copied into a string before
// returning. A failed lookup and a user without an entry (found stays null) both give "".
std::string UserName() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[1024];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || !found) return "";
  return std::string(found->pw_name).substr(0, 255);
}

void SkipLine(CInputFile& file) {
  char line[kTokenSize + 1];
  if (!file.ReadLine(line, sizeof line)) return;
  // A completely filled buffer is taken to mean that the line goes on. A line of 600 characters is
  // read as 255, 255 and 90, and the short piece ends the loop.
  while (std::strlen(line) == kTokenSize && file.ReadLine(line, sizeof line)) {
  }
}

bool ReadToken(CInputFile& file, std::string& token) {
  if (!file.ReadWord(token)) return false;
  // An overlong word is cut after it has been read, so its tail does not turn up as the next
  // token.
  if (token.size() > kTokenSize) token.resize(kTokenSize);
  return true;
}

// The local transform of an object from a row-major world matrix, as the container gives it.
void ApplyLocationMatrix(CBaseObject* object, const float (&m)[16]) {
  const float r0[3] = {m[0], m[1], m[2]}, r1[3] = {m[4], m[5], m[6]}, r2[3] = {m[8], m[9], m[10]};
  object->Position = Vector(m[12], m[13], m[14], m[15]);
  float sx = std::sqrt(r0[0] * r0[0] + r0[1] * r0[1] + r0[2] * r0[2]);
  float sy = std::sqrt(r1[0] * r1[0] + r1[1] * r1[1] + r1[2] * r1[2]);
  float sz = std::sqrt(r2[0] * r2[0] + r2[1] * r2[1] + r2[2] * r2[2]);
  // The 4x4 determinant along the fourth column; terms with a zero entry there are skipped.
  float det = 0.0f;
  // For a usual matrix this column is 0, 0, 0, 1. Just the last row then counts, with sign +1
  // since (3 + 3) is even, and the result is the determinant of the three axes.
  const float column[4] = {m[3], m[7], m[11], m[15]};
  for (int row = 0; row < 4; ++row) {
    if (column[row] == 0.0f) continue;
    float minor[9];
    int k = 0;
    for (int r = 0; r < 4; ++r) {
      if (r == row) continue;
      for (int c = 0; c < 3; ++c) minor[k++] = m[r * 4 + c];
    }
    const float sign = ((row + 3) % 2 == 0) ? 1.0f : -1.0f;
    det += sign * column[row] *
           Determinant3x3(minor[0], minor[1], minor[2], minor[3], minor[4], minor[5], minor[6], minor[7],
                          minor[8]);
  }
  // A mirrored matrix is no pure rotation, so the mirroring goes into the z scale, before its
  // inverse is taken. With axes 1, 1, -1 the determinant is -1, sz becomes -1 and r22 becomes (-1)
  // * (-1) = 1, which leaves no rotation.
  if (det < 0.0f) sz = -sz;
  // An axis scaled to zero gets the inverse 0, so its row becomes zeros instead of a division by
  // zero.
  const float ix = sx != 0.0f ? 1.0f / sx : 0.0f, iy = sy != 0.0f ? 1.0f / sy : 0.0f;
  const float iz = sz != 0.0f ? 1.0f / sz : 0.0f;
  const float r00 = r0[0] * ix, r01 = r0[1] * ix, r02 = r0[2] * ix;
  const float r10 = r1[0] * iy, r12 = r1[2] * iy;
  const float r20 = r2[0] * iz, r22 = r2[2] * iz;
  float ax, ay, az;
  // r02 is minus the sine of the y angle: -0.5 gives 30 degrees. Close to -1 or 1 the x and z
  // turns act about the same axis and the usual atan2 arguments are near zero, so the other
  // branches set z to 0 and put the whole turn into x.
  if (r02 > -0.999999f && r02 < 0.999999f) {
    ax = std::atan2(r12, r22);
    ay = std::asin(-r02);
    az = std::atan2(r01, r00);
  } else if (r02 <= -0.999999f) {
    ax = std::atan2(r10, r20);
    ay = static_cast<float>(M_PI / 2.0);
    az = 0.0f;
  } else {
    ax = std::atan2(-r10, -r20);
    ay = static_cast<float>(3.0 * M_PI / 2.0);
    az = 0.0f;
  }
  float angles[3] = {ax * kRadiansToDegrees, ay * kRadiansToDegrees, az * kRadiansToDegrees};
  // Brings the negative results of atan2 and asin into the range from 0: -30 becomes 330.
  for (float& a : angles) {
    if (a < 0.0f) a += 360.0f;
  }
  object->Scale = Vector(sx, sy, sz, 1.0f);
  object->Rotation = Vector(angles[0], angles[1], angles[2], 1.0f);
  object->UpdateProperties();
  object->UpdateLocation(true, true);
}

// A slot that a container's terrain is placed against: it holds a tile, or a flagging import marked it.
bool IsFilled(const CTerrainManager& terrain, int x, int z) {
  // The cell is used without a test for null, so callers pass slots within the grid: FindSlots by
  // its loops, ImportContainer after its range check.
  return terrain.GetTile(x, z) || terrain.GetTileCell(x, z)->Filled;
}

// The slots an export writes (selected, with a tile) or an import places against (filled): how many,
// and the first of them, slots z outer and x inner, which anchors a container's terrain (-1 without
// one).
struct CTileSlots {
  int32_t count = 0, x = -1, z = -1;
};

CTileSlots FindSlots(const CTerrainManager& terrain, bool exported) {
  CTileSlots found;
  for (int z = 0; z < kGridSize; ++z) {
    for (int x = 0; x < kGridSize; ++x) {
      const bool counts =
          exported ? terrain.GetTile(x, z) && terrain.GetTileCell(x, z)->Selected : IsFilled(terrain, x, z);
      if (!counts) continue;
      // The old count is compared, so just the first match is stored. With tiles at (5, 2) and (1,
      // 3) the anchor is (5, 2), because rows are walked by z first.
      if (found.count++ == 0) {
        found.x = x;
        found.z = z;
      }
    }
  }
  return found;
}

bool InGrid(int32_t x, int32_t z) {
  return x >= 0 && x < kGridSize && z >= 0 && z < kGridSize;
}

}  // namespace

// The arguments are the matrix row by row. The result is negative when the axes are mirrored and 0
// when they lie in one plane; a diagonal of 2, 3, 4 gives 24.
float Determinant3x3(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
  return a * e * i + b * f * g + c * d * h - c * e * g - b * d * i - a * f * h;
}

// Writes the header and counts, then one block per object, then the tiles. The order is part of
// the format, because ImportContainer reads front to back and acts on each keyword as it comes.
// Needs a console.
bool CSceneLoader::ExportContainer(const char* path) {
  const char* shown = path ? path : "";
  gConsole->AutoShow(true);
  gConsole->print("%s", "");
  gConsole->PushStateString("SAVE SCENE");
  gConsole->BeginProgress("Exporting objects");
  // Returns after this point go through here, so that the console's state string, progress display
  // and automatic showing are undone on each path.
  auto finish = [](bool result) {
    gConsole->PopStateString();
    gConsole->EndProgress();
    gConsole->AutoShow(false);
    return result;
  };
  gConsole->print("Opening container file %s", shown);
  CObjectManager* manager = gObjectManager;
  if (!manager || !IsUsablePath(path)) {
    gConsole->print(
        1, "Error: cannot export a container to '%s' (no scene, or an empty, unsafe or unmounted path).",
        shown);
    return finish(false);
  }
  COutputFile file;
  if (!file.Open(path, 0)) {
    gConsole->print(1, "Error: cannot open the container file %s for writing.", shown);
    return finish(false);
  }
  // A file of the container's name plus "_scripts" is removed once the container itself could be
  // opened; this function writes none in its place.
  const std::string scripts = std::string(path) + "_scripts";
  if (gFileSystem->FileExists(scripts.c_str(), "vs", nullptr))
    gFileSystem->KillFile(scripts.c_str(), "vs", nullptr, false);

  std::vector<CBaseObject*> objects;
  {
    CSceneIterator walk(1);
    while (CBaseObject* object = walk.Next()) {
      // The objects are gathered before the first line is written, because the header needs their
      // number and each parent line needs to know whether the parent travels too.
      if (object == manager->GetRoot() || (object->stateFlags & CBaseObject::STATE_GROUP_MEMBER)) continue;
      objects.push_back(object);
    }
  }
  const std::set<const CBaseObject*> exported(objects.begin(), objects.end());

  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  file.Printf("objcnt\n");
  // The blank after the semicolon is needed: the import compares the whole word with ";" before it
  // skips the line.
  file.Printf("; file %s\n", path);
  file.Printf("; version %.1f\n; date %d-%d-%d %d:%d\n", 0.5, local.tm_year + 1900, local.tm_mon + 1,
              local.tm_mday, local.tm_hour, local.tm_min);
  file.Printf("; user %s\n", UserName().c_str());
  const auto count = static_cast<int32_t>(objects.size());
  CTerrainManager& terrain = manager->GetTerrain();
  // The tile count has to precede the tiles, as the import skips tiles beyond the announced number
  // and, in mode 2, compares it with the scene.
  const CTileSlots tiles = FindSlots(terrain, true);
  file.Printf("%s %d\n", "object-count", count);
  file.Printf("%s %d\n", "terrain-count", tiles.count);
  file.Printf("%s %d\n", "Format-version", kFormatVersion);
  int32_t written = 0;
  for (CBaseObject* object : objects) {
    file.Printf("%s %d\n", "object", object->id);
    // Has to stand before the parent line, where the import creates the object and must already
    // know its template.
    if (object->baseTemplate) file.Printf("  %s %s\n", "based-on-template", object->baseTemplate->Name);
    // A lamp on table 12 is written with parent 12 if the table is exported as well. Exported
    // alone it gets parent 0, the root, and below a Location-matrix that keeps its place in the
    // world.
    const bool parentExported = object->belongsTo && exported.count(object->belongsTo) != 0;
    if (object->belongsTo) file.Printf("  %s %d\n", "parent", parentExported ? object->belongsTo->id : 0);
    file.Printf("  %s\n", "variables");
    object->GetPropertyList()->Write(object, file);
    file.Printf("  %s\n", "end-variables");
    if (!parentExported) {
      file.Printf("  %s ", "Location-matrix");
      for (int r = 0; r < 4; ++r) {
        // Sixteen digits are more than a float needs, so the same value is read back.
        for (int c = 0; c < 4; ++c) file.Printf("%.16g ", static_cast<double>(object->renderMatrix.m[r][c]));
      }
      file.Printf("\n");
    }
    ++written;
    if (count > 0) gConsole->ShowProgress(static_cast<float>(written) * 100.0f / static_cast<float>(count));
  }
  // The selected tiles travel inline, after the slot of the first of them.
  if (tiles.count > 0) {
    file.Printf("%s %d %d\n", "terrain", tiles.x, tiles.z);
    terrain.ExportText(file);
  }
  gConsole->print("Closing container file %s", shown);
  // Output may still be pending until the file is closed, so success is decided here and not by
  // the single writes.
  if (!file.Close()) {
    gConsole->print(1, "Error: the container file %s could not be written completely.", shown);
    return finish(false);
  }
  return finish(true);
}

// Objects are imported in every mode; the mode decides about terrain. 0 skips it, 1 marks the
// container's slots as filled, 2 checks that its tiles match the scene's filled slots, 3 creates
// the tiles, shifted to the scene's first filled slot. Skipped objects or tiles do not make the
// result false, and what was imported before reading stopped stays in the scene.
bool CSceneLoader::ImportContainer(const char* path, int mode) {
  CObjectManager* manager = gObjectManager;
  const char* shown = path ? path : "";
  if (!manager) return false;
  CTerrainManager& terrain = manager->GetTerrain();
  // Modes 2 and 3 place the container's first tile on the scene's first filled slot.
  const CTileSlots sceneTiles = FindSlots(terrain, false);
  // Without a filled slot there is nothing to shift against. Tested before any list or console
  // state is touched, so that this return needs no cleanup.
  if ((mode == 2 || mode == 3) && sceneTiles.count == 0) {
    gConsole->print(1, "Error: container %s: no terrain tile in the scene to import terrain against.", shown);
    return false;
  }
  int32_t tilesMade = 0;
  manager->ClearTemporaryList();
  // The name index stays empty while objects are created and renamed, and is built again after
  // reading.
  manager->ClearNameIndex();
  if (gEditFeel && gEditFeel->Unselect_before_adding_new_object && manager->GetRoot())
    manager->GetRoot()->Select(SELMODE_UNSELECT | SELMODE_DOWNTREE);
  // From here the list gathers the objects created below, which may be selected at the end.
  manager->ClearTemporaryList();
  // Taken once and used for the whole container, so that ids keep their relation: with a counter
  // of 500, object 12 becomes 512 and its parent 7 becomes 507.
  const int32_t offset = CObjectManager::GetObjectIdCounter();

  gConsole->AutoShow(true);
  gConsole->print("%s", "");
  gConsole->PushStateString("LOAD SCENE");
  gConsole->print("Opening container file %s", shown);
  gConsole->BeginProgress("Reading");

  bool result = false;
  std::vector<CBaseObject*> imported;
  CInputFile file;
  if (!IsUsablePath(path)) {
    gConsole->print(1, "Error: cannot import a container from '%s' (an empty, unsafe or unmounted path).",
                    shown);
  } else if (!file.Open(path, 0)) {
    gConsole->print(1, "Error: container file %s not found.", shown);
  } else {
    std::string token;
    if (!ReadToken(file, token) || token != "objcnt") {
      gConsole->print(1, "Error: %s is not a container file.", shown);
    } else {
      // Damaged means the file cannot be read on, stopped that it does not fit the scene; both end
      // the loop and make the result false. With inObject false, the keywords of an object block
      // match no branch and are skipped as lines.
      bool inObject = false, damaged = false, stopped = false;
      int32_t objectCount = 0, terrainCount = 0, tilesRead = 0, fileId = 0, version = 1;
      // The container's own anchor slot, from its "terrain" line (else its first tile).
      int32_t anchorX = -1, anchorZ = -1;
      std::string templateName;
      CBaseObject* current = nullptr;
      auto readCount = [&](const char* keyword, int32_t& out) {
        if (file.Scanf("%d", &out) != 1 || out < 0 || out > kMaxCount) {
          gConsole->print(1, "Error: container %s: %s is missing or impossible; reading stops.", shown,
                          keyword);
          return false;
        }
        return true;
      };
      while (!damaged && !stopped && ReadToken(file, token)) {
        if (token == ";") {
          inObject = false;
          SkipLine(file);
        } else if (token == "object-count") {
          damaged = !readCount("object-count", objectCount);
        } else if (token == "terrain-count") {
          damaged = !readCount("terrain-count", terrainCount);
          // An export writes the counts first, so a container that does not fit is turned down
          // before any of its objects is created.
          if (!damaged && mode == 2 && terrainCount != sceneTiles.count) {
            gConsole->print(1,
                            "Error: container %s holds %d terrain tiles where the scene has %d filled slots.",
                            shown, terrainCount, sceneTiles.count);
            stopped = true;
          }
        } else if (token == "Format-version") {
          if (file.Scanf("%d", &version) != 1) version = 1;
        } else if (token == "object") {
          inObject = true;
          // Cleared for each block, so that one lacking its own lines cannot use the template or
          // object of the block before.
          current = nullptr;
          templateName.clear();
          fileId = 0;
          if (file.Scanf("%d", &fileId) != 1) {
            gConsole->print(1, "Error: container %s: an object without its id; reading stops.", shown);
            damaged = true;
          } else if (fileId < 1 || fileId > CObjectManager::kMaxObjectId) {
            // An export writes the ids of scene objects, never the root's 0 or one outside the counter.
            gConsole->print(1, "Error: container %s: object id %d is outside 1..%d; the object is skipped.",
                            shown, fileId, CObjectManager::kMaxObjectId);
            inObject = false;
          } else if (static_cast<int64_t>(fileId) + offset > CObjectManager::kMaxObjectId) {
            // Shifted by the counter, the id must leave the counter room above it.
            gConsole->print(
                1, "Error: container %s: object %d cannot take the id %lld beyond %d; the object is skipped.",
                shown, fileId, static_cast<long long>(fileId) + offset, CObjectManager::kMaxObjectId);
            inObject = false;
          }
        } else if (inObject && token == "based-on-template") {
          ReadToken(file, templateName);
        } else if (inObject && token == "parent") {
          int32_t parentId = 0;
          if (file.Scanf("%d", &parentId) != 1) {
            gConsole->print(1, "Error: container %s: object %d has a damaged parent line.", shown, fileId);
            // Ends the block: its remaining keywords are no longer recognised until the next
            // object line.
            inObject = false;
            continue;
          }
          // A parent is the root (0) or an object of this container, whose id is shifted like its own.
          const int64_t shiftedParent = parentId > 0 ? static_cast<int64_t>(parentId) + offset : parentId;
          if (parentId < 0 || shiftedParent > CObjectManager::kMaxObjectId) {
            gConsole->print(1,
                            "Error: container %s: object %d names the parent %d, which no imported object "
                            "can have; the object is skipped.",
                            shown, fileId, parentId);
            inObject = false;
            continue;
          }
          parentId = static_cast<int32_t>(shiftedParent);
          // The id is free unless the file repeats it (or a block its parent line).
          if (CBaseObject* holder = manager->FindObjectByID(fileId + offset)) {
            gConsole->print(
                1,
                "Error: container %s: object %d cannot take the id %d, which %s has; the object is "
                "skipped.",
                shown, fileId, fileId + offset, holder->Name);
            inObject = false;
            continue;
          }
          // The parent must already exist, so it has to come before its children in the file. If
          // it was skipped, its children find no parent and are skipped as well.
          CBaseObject* parent = parentId == 0 ? manager->GetRoot() : manager->FindObjectByID(parentId);
          if (parent) current = manager->CreateObjectFromTemplateName(templateName.c_str(), parent);
          if (current) {
            // Replaces the id given at creation with the shifted one, under which later parent
            // lines look for this object.
            current->SetId(fileId + offset);
            manager->AddObjectToTemporaryList(current);
          } else {
            gConsole->print(1, "Error: container %s: object %d (template '%s') could not be created.", shown,
                            fileId, templateName.c_str());
            inObject = false;
          }
        } else if (inObject && token == "Location-matrix") {
          float m[16];
          int readNumbers = 0;
          while (readNumbers < 16 && file.Scanf("%f", &m[readNumbers]) == 1) ++readNumbers;
          // A short row of numbers, an infinity or a NaN is refused here, because it would spread
          // into scale and rotation. The numbers are read even when there is no object to take
          // them.
          bool finite = readNumbers == 16;
          for (int k = 0; finite && k < 16; ++k) finite = std::isfinite(m[k]);
          if (!finite) {
            gConsole->print(1, "Error: container %s: object %d has a damaged Location-matrix; reading stops.",
                            shown, fileId);
            damaged = true;
          } else if (current) {
            ApplyLocationMatrix(current, m);
          }
        } else if (inObject && token == "variables") {
          if (!current) continue;
          if (!current->GetPropertyList()->Read(current, file)) {
            gConsole->print(1, "Error: container %s ends inside the variables of object %d.", shown, fileId);
            damaged = true;
          }
          // Added even if its variables broke off: the object is already in the scene, and its
          // name still has to enter the index.
          imported.push_back(current);
          const auto number = static_cast<int32_t>(imported.size());
          gConsole->print("Loading object %d of %d", number, objectCount);
          // Reading fills the second half of the bar: with four objects the first shows (1 + 4) *
          // 50 / 4 = 62.5 percent and the last 100.
          if (objectCount > 0)
            gConsole->ShowProgress(static_cast<float>(number + objectCount) * 50.0f /
                                   static_cast<float>(objectCount));
          // Applies the position from the variables. A Location-matrix, which an export writes
          // after them, then replaces it.
          current->UpdateLocation(true, true);
          current->UpdateProperties();
        } else if (token == "terrain" || token == "terrain-object") {
          // The lines of the tile-template list and of a tile's text form that nothing reads are skipped
          // as lines of no keyword.
          if (mode == 0) {
            SkipLine(file);
            continue;
          }
          int32_t x = -1, z = -1;
          if (file.Scanf("%d %d", &x, &z) != 2) {
            gConsole->print(1, "Error: container %s: a %s line without its slot; skipped.", shown,
                            token.c_str());
            SkipLine(file);
            continue;
          }
          // Gives the anchor slot and no tile, so it does not count towards terrain-count.
          if (token == "terrain") {
            anchorX = x;
            anchorZ = z;
            // The slot comes straight from the file and has not been checked yet, hence the grid
            // test.
            if (mode == 1 && InGrid(x, z)) terrain.GetTileCell(x, z)->Filled = 1;
            SkipLine(file);
            continue;
          }
          // Counts before comparing: with a terrain-count of 2 the third tile is skipped. Without
          // a terrain-count line the limit is 0 and all tiles are skipped.
          if (++tilesRead > terrainCount) {
            gConsole->print(1, "Error: container %s: terrain tile (%d, %d) beyond terrain-count %d; skipped.",
                            shown, x, z, terrainCount);
            SkipLine(file);
            continue;
          }
          if (anchorX < 0) {
            anchorX = x;
            anchorZ = z;
          }
          // Wide, so that no slot number of a damaged file overflows the shift.
          const int64_t shiftedX = mode >= 2 ? int64_t{x} + sceneTiles.x - anchorX : x;
          // With the scene's first filled slot at (10, 4) and the container's anchor at (2, 3),
          // the tile (5, 3) lands on x = 5 + 10 - 2 = 13 and z = 3 + 4 - 3 = 4. Mode 1 keeps the
          // slots of the file.
          const int64_t shiftedZ = mode >= 2 ? int64_t{z} + sceneTiles.z - anchorZ : z;
          if (shiftedX < 0 || shiftedX >= kGridSize || shiftedZ < 0 || shiftedZ >= kGridSize) {
            gConsole->print(1, "Error: container %s: terrain cell (%lld, %lld) outside 0..63; skipped.",
                            shown, static_cast<long long>(shiftedX), static_cast<long long>(shiftedZ));
            SkipLine(file);
            continue;
          }
          x = static_cast<int32_t>(shiftedX);
          z = static_cast<int32_t>(shiftedZ);
          if (mode == 1) {
            // Just a mark, no tile. FindSlots counts it from then on, so a later import in mode 2
            // or 3 can be placed against it.
            terrain.GetTileCell(x, z)->Filled = 1;
          } else if (mode == 2) {
            if (!IsFilled(terrain, x, z)) {
              gConsole->print(
                  1, "Error: container %s: terrain tile falls on slot (%d, %d), which is not filled.", shown,
                  x, z);
              stopped = true;
            }
          } else if (terrain.GetTile(x, z)) {
            gConsole->print(1, "One of the terrain blocks is overlapping!");
          } else if (terrain.CreateTile(x, z)) {
            // Counted before its text is read, so that a tile that turns out damaged still leads
            // to the bounds update at the end.
            ++tilesMade;
            if (!terrain.LoadTileText(x, z, file, version)) {
              gConsole->print(1, "Error: container %s: terrain tile (%d, %d) is damaged; reading stops.",
                              shown, x, z);
              damaged = true;
            }
            // LoadTileText has consumed the tile's text; the SkipLine below would swallow the line
            // after it.
            continue;
          } else {
            gConsole->print(1, "Error: container %s: terrain tile (%d, %d) could not be made; skipped.",
                            shown, x, z);
          }
          SkipLine(file);
        } else {
          SkipLine(file);
        }
      }
      result = !damaged && !stopped;
      if (damaged)
        gConsole->print(1, "Error: container %s is damaged; %d objects were imported.", shown,
                        static_cast<int>(imported.size()));
    }
    manager->GenerateObjectId();
    gConsole->print("Closing container file %s", shown);
    file.Close();
  }
  // Modes 1 and 2 create no tiles. A failed import still updates the bounds if it made some before
  // it stopped.
  if ((mode == 0 || mode == 3) && (result || tilesMade > 0)) UpdateTerrainBounds(terrain);
  manager->BuildNameIndex();
  for (CBaseObject* object : imported) manager->AddToNameIndex(object);
  gConsole->PopStateString();
  gConsole->EndProgress();
  gConsole->AutoShow(false);
  if (result && gEditFeel && gEditFeel->Select_created_object) {
    for (CBaseObject* object = manager->GetTemporaryList().GetFirst(); object;
         object = object->Temporary_next)
      object->Select(SELMODE_SELECT);
  }
  // The list must not keep the imported objects: PerformSceneChange deletes what it still finds
  // there.
  manager->ClearTemporaryList();
  return result;
}
