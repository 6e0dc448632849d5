// Property text of many objects of one reflected class (names, vectors, ints, floats, flags, an enum,
// an unsigned, strings), written and read back through the engine and, in the same run, by the C
// library alone:
//   write: CPropertyList::Write of every object to a COutputFile, against one snprintf a line of the
//          same text with the kinds' formats, written to a C stream (the files' opening and closing left out:
//          the output handle replaces its file safely on closing);
//   read:  opening the file with CInputFile and CPropertyList::Read of every block, against fopen,
//          fgets of every line and strtod of every number on it.
// Prints both times per object and, on the last line, the read ratio engine / baseline; the line
// before it gives the write ratio.
//   bench_property_text [--objects=4000] [--rounds=7]

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/TextBaseline.h"
#include "core/reflection/Item.h"
#include "core/storage/FileSystem.h"
#include "core/storage/InputFile.h"
#include "core/storage/OutputFile.h"
#include "properties/PropertyListBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

const char* Option(int argc, char** argv, const char* name) {
  const size_t length = std::strlen(name);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') return argv[i] + length + 1;
  }
  return nullptr;
}

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;
};

const char* const kModes[] = {"Static", "Dynamic", "Kinematic", nullptr};

// The fields of a typical scene object, on a base class with the identity fields.
class CBenchBase : public CItem {
 public:
  CPropertyList* GetPropertyList() const override { return &List(); }
  static CPropertyList& List() {
    static CPropertyList list;
    if (list.IsEmpty()) {
      list.SetParent(&GetItemPropertyList());
      CPropertyListBuilder b(list);
      PROPERTY_FIXED_STRING(b, CBenchBase, Name).SetFlags(CPropertyDesc::FLAG_IDENTITY);
      PROPERTY_FIXED_STRING(b, CBenchBase, Template_name).SetFlags(CPropertyDesc::FLAG_IDENTITY);
      PROPERTY_INT(b, CBenchBase, Version);
    }
    return list;
  }
  char Name[64] = {};
  char Template_name[64] = {};
  int32_t Version = 0;
};

class CBenchObject : public CBenchBase {
 public:
  CPropertyList* GetPropertyList() const override { return &List(); }
  static CPropertyList& List() {
    static CPropertyList list;
    if (list.IsEmpty()) {
      list.SetParent(&CBenchBase::List());
      CPropertyListBuilder b(list);
      b.Group("Placement");
      PROPERTY_VECTOR(b, CBenchObject, Position);
      PROPERTY_VECTOR(b, CBenchObject, Rotation);
      PROPERTY_VECTOR(b, CBenchObject, Scale);
      b.Group("Physics");
      PROPERTY_FLOAT(b, CBenchObject, Mass);
      PROPERTY_FLOAT(b, CBenchObject, Friction);
      PROPERTY_FLOAT(b, CBenchObject, Bounciness);
      PROPERTY_ENUM(b, CBenchObject, Physics_mode, kModes);
      PROPERTY_BOOL(b, CBenchObject, Collides);
      b.Group("Look");
      PROPERTY_BOOL(b, CBenchObject, Visible);
      PROPERTY_BOOL(b, CBenchObject, Casts_shadows);
      PROPERTY_VECTOR(b, CBenchObject, Colour);
      PROPERTY_FLOAT(b, CBenchObject, Fade_distance);
      PROPERTY_UNSIGNED(b, CBenchObject, Render_flags, 8);
      PROPERTY_INT(b, CBenchObject, Sector);
      PROPERTY_INT(b, CBenchObject, Health);
      PROPERTY_FIXED_STRING(b, CBenchObject, Sound_material);
      PROPERTY_DYNAMIC_STRING(b, CBenchObject, Script_line, 1);
    }
    return list;
  }
  Vec4 Position, Rotation, Scale;
  float Mass = 0, Friction = 0, Bounciness = 0;
  int32_t Physics_mode = 0, Collides = 0, Visible = 0, Casts_shadows = 0;
  Vec4 Colour;
  float Fade_distance = 0;
  uint32_t Render_flags = 0;
  int32_t Sector = 0, Health = 0;
  char Sound_material[32] = {};
  CDynamicString Script_line;
};

void MakeObjects(std::vector<CBenchObject>& objects) {
  std::mt19937 random(1956);
  std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f), unit(0.0f, 1.0f);
  for (size_t i = 0; i < objects.size(); ++i) {
    CBenchObject& o = objects[i];
    std::snprintf(o.Name, sizeof o.Name, "crate_%zu", i);
    std::snprintf(o.Template_name, sizeof o.Template_name, "props\\crates\\crate_%zu", i % 7);
    o.Version = 3;
    o.Position = {coordinate(random), coordinate(random), coordinate(random), 1.0f};
    o.Rotation = {unit(random) * 360.0f, 0.0f, unit(random) * 90.0f, 0.0f};
    o.Scale = {1.0f, 1.0f, 1.0f + unit(random), 0.0f};
    o.Mass = 10.0f + unit(random) * 90.0f;
    o.Friction = unit(random);
    o.Bounciness = unit(random) * 0.5f;
    o.Physics_mode = static_cast<int32_t>(random() % 3);
    o.Collides = 1;
    o.Visible = static_cast<int32_t>(random() % 2);
    o.Casts_shadows = 1;
    o.Colour = {unit(random), unit(random), unit(random), 1.0f};
    o.Fade_distance = 150.0f;
    o.Render_flags = static_cast<uint32_t>(random());
    o.Sector = static_cast<int32_t>(random() % 64);
    o.Health = 100;
    std::snprintf(o.Sound_material, sizeof o.Sound_material, "wood");
    o.Script_line.Set(i % 3 == 0 ? "OnUse(self)" : "");
  }
}

// The lines CPropertyList::Write makes for one object, with the kinds' formats: one snprintf a line.
void BaselineWrite(std::FILE* file, const CBenchObject& o) {
  char line[512];
  auto put = [&](int n) { std::fwrite(line, 1, static_cast<size_t>(n), file); };
  auto vector = [&](const char* name, const Vec4& v) {
    put(std::snprintf(line, sizeof line, "    %s %.16g %.16g %.16g %.16g\n", name, static_cast<double>(v.x),
                      static_cast<double>(v.y), static_cast<double>(v.z), static_cast<double>(v.w)));
  };
  auto real = [&](const char* name, float f) {
    put(std::snprintf(line, sizeof line, "    %s %.6f\n", name, static_cast<double>(f)));
  };
  auto integer = [&](const char* name, int32_t i) {
    put(std::snprintf(line, sizeof line, "    %s %d\n", name, i));
  };
  auto text = [&](const char* name, const char* t) {
    put(std::snprintf(line, sizeof line, "    %s %s\n", name, t));
  };
  text("Name", o.Name);
  text("Template_name", o.Template_name);
  integer("Version", o.Version);
  vector("Position", o.Position);
  vector("Rotation", o.Rotation);
  vector("Scale", o.Scale);
  real("Mass", o.Mass);
  real("Friction", o.Friction);
  real("Bounciness", o.Bounciness);
  integer("Physics_mode", o.Physics_mode);
  integer("Collides", o.Collides);
  integer("Visible", o.Visible);
  integer("Casts_shadows", o.Casts_shadows);
  vector("Colour", o.Colour);
  real("Fade_distance", o.Fade_distance);
  put(std::snprintf(line, sizeof line, "    %s %u\n", "Render_flags", o.Render_flags));
  integer("Sector", o.Sector);
  integer("Health", o.Health);
  text("Sound_material", o.Sound_material);
  text("Script_line", o.Script_line.c_str());
  std::fputs("end-variables\n", file);
}

bool Same(const CBenchObject& a, const CBenchObject& b) {
  auto same = [](const Vec4& p, const Vec4& q) { return std::memcmp(&p, &q, sizeof p) == 0; };
  return std::strcmp(a.Name, b.Name) == 0 && std::strcmp(a.Template_name, b.Template_name) == 0 &&
         a.Version == b.Version && same(a.Position, b.Position) && same(a.Rotation, b.Rotation) &&
         same(a.Scale, b.Scale) && same(a.Colour, b.Colour) && a.Physics_mode == b.Physics_mode &&
         a.Visible == b.Visible && a.Render_flags == b.Render_flags && a.Sector == b.Sector &&
         std::strcmp(a.Sound_material, b.Sound_material) == 0 &&
         std::strcmp(a.Script_line.c_str(), b.Script_line.c_str()) == 0 &&
         std::fabs(a.Mass - b.Mass) < 1e-4f && std::fabs(a.Friction - b.Friction) < 1e-6f;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Min(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

}  // namespace

int main(int argc, char** argv) {
  const int count = Option(argc, argv, "--objects") ? std::atoi(Option(argc, argv, "--objects")) : 4000;
  const int rounds = Option(argc, argv, "--rounds") ? std::atoi(Option(argc, argv, "--rounds")) : 7;

  std::string pattern = (std::filesystem::temp_directory_path() / "bench_property_text_XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::fprintf(stderr, "cannot make a folder in %s\n", pattern.c_str());
    return 1;
  }
  const std::filesystem::path folder = pattern;
  CFileSystem fileSystem;
  gFileSystem = &fileSystem;
  if (!fileSystem.MountDirectory("locals", folder.c_str())) {
    std::fprintf(stderr, "cannot mount %s\n", folder.c_str());
    return 1;
  }

  std::vector<CBenchObject> objects(static_cast<size_t>(count));
  MakeObjects(objects);
  const CPropertyList& list = CBenchObject::List();
  const std::string path = (folder / "objects.txt").string();
  const std::string baselinePath = (folder / "baseline.txt").string();

  std::vector<double> writeRatios, readRatios, engineWrite, baseWrite, engineRead, baseRead;
  std::vector<char> line(65536);
  bool ok = true;
  for (int round = 0; round < rounds; ++round) {
    {
      COutputFile out("objects", 0, "txt", "locals");
      ok &= out.IsOpen();
      const Clock::time_point start = Clock::now();
      for (const CBenchObject& o : objects) {
        list.Write(&o, out);
        out.Printf("end-variables\n");
      }
      engineWrite.push_back(Seconds(start) / count);
      ok &= out.Close();
    }
    {
      std::FILE* file = std::fopen(baselinePath.c_str(), "w");
      ok &= file != nullptr;
      const Clock::time_point start = Clock::now();
      for (const CBenchObject& o : objects) BaselineWrite(file, o);
      baseWrite.push_back(Seconds(start) / count);
      std::fclose(file);
    }
    writeRatios.push_back(engineWrite.back() / baseWrite.back());

    std::vector<CBenchObject> back(static_cast<size_t>(count));
    Clock::time_point start = Clock::now();
    {
      CInputFile in("objects", 0, "txt", "locals");
      ok &= in.IsOpen();
      for (CBenchObject& o : back) ok &= list.Read(&o, in);
    }
    engineRead.push_back(Seconds(start) / count);
    start = Clock::now();
    ok &= bench::ReadTextWithTheCLibrary(path.c_str(), line.data(), static_cast<int>(line.size()));
    baseRead.push_back(Seconds(start) / count);
    readRatios.push_back(engineRead.back() / baseRead.back());
    for (int i = 0; i < count; ++i) ok &= Same(objects[static_cast<size_t>(i)], back[static_cast<size_t>(i)]);
  }
  const auto bytes = std::filesystem::file_size(path);
  const bool sameText = std::filesystem::file_size(baselinePath) == bytes;

  gFileSystem = nullptr;
  std::error_code error;
  std::filesystem::remove_all(folder, error);

  std::printf("property text: %d objects, %ju bytes, %d rounds%s%s\n", count, static_cast<uintmax_t>(bytes),
              rounds, ok ? "" : "  (A READ OR WRITE FAILED OR READ BACK DIFFERENT VALUES)",
              sameText ? "" : "  (THE BASELINE WROTE OTHER TEXT)");
  std::printf("  CPropertyList::Write      median %8.3f us per object\n", Median(engineWrite) * 1e6);
  std::printf("  snprintf + fwrite         median %8.3f us per object\n", Median(baseWrite) * 1e6);
  std::printf("  CPropertyList::Read       median %8.3f us per object\n", Median(engineRead) * 1e6);
  std::printf("  fgets + strtod            median %8.3f us per object\n", Median(baseRead) * 1e6);
  std::printf("  write ratio per round     min %.2f  median %.2f\n", Min(writeRatios), Median(writeRatios));
  std::printf("  read ratio per round      min %.2f  median %.2f\n", Min(readRatios), Median(readRatios));
  std::printf("property text write / snprintf: %.2fx\n", Median(writeRatios));
  std::printf("property text read / fgets+strtod: %.2fx\n", Median(readRatios));
  return ok && sameText ? 0 : 1;
}
