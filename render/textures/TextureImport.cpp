/*
 * Brings a source picture into the game's texture folder as a TGA and registers it with the
 * texture manager. An import settles on a copy already in place, a TGA copied byte for byte, or a
 * PIC converted to TGA; conversion tries the built-in PIC reader first and starts the external
 * converter only when that yields no image. The session number, the warnings switch and the last
 * located folder are shared by all imports, so one answer from the user carries over to the
 * textures that follow. BeginImportSession is meant to precede a batch: it makes earlier imports
 * count as stale and turns warnings on.
 */
#include "render/textures/TextureImport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log/Console.h"
#include "core/settings/MainFeel.h"
#include "core/storage/DiskFileUtils.h"
#include "core/storage/NativePath.h"
#include "core/storage/ReplaceFile.h"
#include "platform/window/MessageBox.h"
#include "render/textures/PicImage.h"
#include "render/textures/TextureManager.h"

extern char** environ;

namespace {

constexpr size_t kPathSize = 260;

// Compared with a texture's importSession: when equal, the texture was already brought in during
// this session and is reused without a question.
int gImportSession = 0;
bool gImportWarnings = true;
std::string gLastImportFolder;  // the folder (without drive) of the file last located

std::string NativeOf(const std::string& path) {
  std::string native;
  ResolveNativePath(path, native, nullptr);
  return native;
}

// The file name without folder and extension.
std::string BaseName(const std::string& path) {
  // The folder is cut off before the dot is searched, so a dot in a folder name does no harm:
  // "c:\art.v2\wall.old.pic" gives "wall.old".
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The folder with its separator, without a drive ("c:").
std::string FolderOf(const std::string& path) {
  // "c:\art\wall.pic" gives "\art\"; a bare file name gives an empty string.
  const size_t slash = path.find_last_of("\\/");
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  if (folder.size() >= 2 && folder[1] == ':') folder.erase(0, 2);
  return folder;
}

bool EndsWithNoCase(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, end) == 0;
}

bool CopySource(const std::string& source, const std::string& destination) {
  return CopyDiskFile(source.c_str(), destination.c_str()) == 0;
}

int Ask(const char* text, const char* caption) {
  return platform::ShowMessageBox(text, caption, platform::MB_YESNO | platform::MB_SYSTEMMODAL);
}

// Writes the PIC's pixels as a 32-bit TGA, whole beside its place and then renamed over it.
bool WritePicAsTga(const PicImage& pic, const char* tgaPath) {
  CReplaceFile file;
  if (!file.Open(NativeOf(tgaPath), true)) return false;
  // The zeros matter: no ID field, no colour map and origin 0,0, so the pixels follow the 18 bytes
  // directly.
  uint8_t header[18] = {};
  header[2] = 2;
  // Sizes are stored low byte first: a width of 640 (0x0280) becomes 0x80, 0x02.
  header[12] = static_cast<uint8_t>(pic.width);
  header[13] = static_cast<uint8_t>(pic.width >> 8);
  header[14] = static_cast<uint8_t>(pic.height);
  header[15] = static_cast<uint8_t>(pic.height >> 8);
  header[16] = 32;
  // The low bits give the number of alpha bits; 0x20 stays clear, which declares the bottom row
  // first.
  header[17] = pic.alpha ? 8 : 0;
  // The cast comes first so that the whole product is computed in size_t.
  const size_t bytes = static_cast<size_t>(pic.width) * pic.height * 4;
  if (std::fwrite(header, 1, sizeof header, file.GetFile()) != sizeof header ||
      std::fwrite(pic.pixels.get(), 1, bytes, file.GetFile()) != bytes) {
    file.SetFailed();
  }
  return file.Commit();
}

}  // namespace

std::string GetTextureConverterPath() {
  char path[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length. Without a
  // usable result the converter is looked for in the current directory.
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string exe = n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
  const size_t slash = exe.rfind('/');
  return (slash == std::string::npos ? std::string("./") : exe.substr(0, slash + 1)) + "soft2tga";
}

// Waits for the program to end and returns its exit code, or -1 when it could not be started or
// did not exit normally, for instance when killed by a signal.
int RunTextureConverter(const char* program, const char* picPath, const char* tgaPath) {
  if (!program || !picPath || !tgaPath) return -1;
  const std::string pic = NativeOf(picPath);
  const std::string tga = NativeOf(tgaPath);
  // An argument vector: the paths reach the program as they are, whatever they contain.
  char* const argv[] = {const_cast<char*>(program), const_cast<char*>(pic.c_str()),
                        const_cast<char*>(tga.c_str()), const_cast<char*>("-R"), nullptr};
  pid_t pid = 0;
  // posix_spawn does not search PATH, so program has to be a path to the file.
  if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait while the child is still running; only then is it repeated.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Returns 0 on success, -1 when the PIC cannot be opened, 1 when no TGA could be written,
// otherwise the converter's own result.
int ConvertPicToTga(const char* converterPath, const char* picPath, const char* tgaPath) {
  if (!picPath || !tgaPath) return -1;
  std::FILE* probe = std::fopen(NativeOf(picPath).c_str(), "rb");
  if (!probe) return -1;
  std::fclose(probe);
  // A PIC the built-in reader understands never reaches the converter, even when writing its TGA
  // fails.
  if (std::unique_ptr<PicImage> pic = ReadPicImage(picPath)) return WritePicAsTga(*pic, tgaPath) ? 0 : 1;
  const int result = RunTextureConverter(converterPath, picPath, tgaPath);
  if (result != 0) return result;
  return DiskFileExists(NativeOf(tgaPath).c_str()) ? 0 : 1;
}

int32_t CTextureManager::BeginImportSession() {
  gImportWarnings = true;
  return ++gImportSession;
}

// Returns the texture's id, 0 for the dummy, or -1 for a name that is too long. The checks that
// need no file work come first, then the existing copy, then the candidates.
int32_t CTextureManager::ImportTexture(const char* sourcePath, int32_t kind) {
  const std::string source = sourcePath ? sourcePath : "";
  const std::string base = BaseName(source);
  const std::string registration = base + ".tga";
  const std::string destination = std::string(gMainFeel ? gMainFeel->Main_data_directory : ".") + "\\" +
                                  GetTextureKindDirectory(kind) + base + ".tga";
  if (source.empty()) return RegisterTexture(registration.c_str(), kind);
  // One place is kept for the terminating zero: a base of 255 characters plus ".tga" makes 259 and
  // passes, 256 makes 260 and is refused.
  if (registration.size() >= kPathSize || destination.size() >= kPathSize) {
    // Neither the texture record nor the destination can hold the name: a cut name would import and
    // register another texture.
    if (gConsole)
      gConsole->print(1, "A texture name of %zu characters is too long to import: %s", base.size(),
                      source.c_str());
    return -1;
  }

  if (source == "system\\dummy.tga") {
    if (gImportWarnings) {
      char text[1024];
      std::snprintf(text, sizeof text, "%s\n%s\n%s\n\n%s", "Material without a texture found.",
                    "In fact its not a big deal, as there MAY be no face using it.",
                    "dummy.tga will be used instead.", "Do you want to receive subsequent warnings?");
      if (Ask(text, "Warning") == platform::IDNO) gImportWarnings = false;
    }
    return 0;
  }

  // A negative index means not found, so it must be tested before GetTexture.
  const int32_t known = FindTextureByName(registration.c_str());
  if (known >= 0 && GetTexture(known)->importSession == gImportSession) return known;

  // Any answer but YES goes on to import again over the present copy.
  if (DiskFileExists(NativeOf(destination).c_str())) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "Texture %s has already been imported.\nDo you want to leave current copy of texture?",
                  registration.c_str());
    if (Ask(text, "Teksturka juz zaimportowana:)") == platform::IDYES)
      return RegisterTexture(registration.c_str(), kind);
  }

  const std::string converter = GetTextureConverterPath();
  // The candidates come from the folder located last, not from the source's own, so a batch from
  // one moved folder has to be located only once.
  std::string picCandidate = gLastImportFolder + base + ".pic";
  std::string tgaCandidate = gLastImportFolder + base + ".tga";
  MakeDirectoryPath(NativeOf(destination).c_str());
  bool located = false;  // the source path has been offered as the located file
  // The TGA is preferred; the PIC is converted only when the copy fails.
  if (!CopySource(tgaCandidate, destination) &&
      ConvertPicToTga(converter.c_str(), picCandidate.c_str(), destination.c_str()) != 0) {
    // Each pass tries both candidates again, since a located file changes them.
    while (!CopySource(tgaCandidate, destination)) {
      // With warnings off a failure also leaves the loop, and the name is registered below without
      // a dialog.
      if (ConvertPicToTga(converter.c_str(), picCandidate.c_str(), destination.c_str()) == 0 ||
          !gImportWarnings)
        break;
      char text[1024];
      std::snprintf(text, sizeof text, "%s %s\n%s\n%s", "Import texture failed:", source.c_str(),
                    "Choose YES to locate it on your own.", "Choose NO to use old texture or dummy.");
      // A second YES counts as NO once the source has been offered, which keeps the loop from
      // repeating forever.
      const bool locate = Ask(text, "Warning") == platform::IDYES && !located;
      if (locate && DiskFileExists(NativeOf(source).c_str())) {
        // The located file is the source path itself; its kind decides which candidate it is.
        located = true;
        const std::string folder = FolderOf(source);
        gLastImportFolder = folder.size() < kPathSize ? folder : std::string();
        // For "c:\art\wall.pic" the PIC candidate is that path and the TGA candidate is
        // "\art\wall.tga".
        picCandidate = EndsWithNoCase(source, ".pic") ? source : folder + base + ".pic";
        tgaCandidate = EndsWithNoCase(source, ".pic") ? folder + base + ".tga" : source;
        continue;
      }
      const int32_t id = RegisterTexture(registration.c_str(), kind);
      std::snprintf(text, sizeof text, "%s %s\n%s", GetTexture(id)->name, "will be used.\n",
                    "Do you want to receive subsequent warnings?");
      if (Ask(text, "Warning") == platform::IDNO) gImportWarnings = false;
      return id;
    }
  }
  const int32_t id = RegisterTexture(registration.c_str(), kind);
  // Marks the texture so that a later import in this session returns at the lookup above.
  GetTexture(id)->importSession = gImportSession;
  return id;
}
