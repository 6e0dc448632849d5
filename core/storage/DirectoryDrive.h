#pragma once
// CDirectoryDrive: a disk folder mounted under a name.
//
// The root is an absolute engine path ("\\" separators, normalised, no trailing separator). Each path
// below it is found without regard to case (see NativePath.h). Opening, information and listing refuse
// paths that climb above the root; Exists answers for any path.

#include <string>

#include "core/storage/FileDrive.h"

struct CNativeFileInfo;

class CDirectoryDrive final : public CFileDrive {
 public:
  // Ready when the root is an existing folder; otherwise logs "Nie mozna pobrac informacji o katalogu?".
  explicit CDirectoryDrive(std::string root);

  CStreamPtr OpenFile(std::string_view path, bool binary) override;
  bool Exists(std::string_view path) override;
  // Lists the folder sorted without regard to case, "." and ".." left out; the pattern applies to files
  // and folders alike ("*" and "*.*" take every entry).
  bool FindFirst(CFileFinder& finder, CFindResult& out) override;
  bool FindNext(CFileFinder& finder, CFindResult& out) override;
  bool GetFileInfo(std::string_view path, CFileInfo& out) override;

  // The Linux path of a drive path for writing: existing components matched without regard to case,
  // the rest as given. False (with the "Proba dostepu" message) when the path climbs above the root, and
  // (with the link message) when one of its components is a symbolic link.
  bool FindWritePath(std::string_view path, std::string& native);
  // The root's Linux spelling.
  const std::string& GetNativeRoot() const { return nativeRoot_; }
  // Closes the finder's open listing; true when one was open.
  static bool CloseFind(CFileFinder& finder);

 private:
  // root + path normalised against the root; false (with the "Proba dostepu" message) above the root.
  bool Contain(std::string_view path, std::string& full, std::string_view shownPath);
  // The Linux file of a contained engine path.
  bool Resolve(const std::string& full, std::string& native, CNativeFileInfo* info);

  std::string nativeRoot_;
};
