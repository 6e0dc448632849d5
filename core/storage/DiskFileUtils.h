#pragma once
// Free functions on real disk paths, outside the mounted file system: copying files and folder trees,
// existence tests, deleting a folder tree, making the folders of a path, reading a whole file, and
// packing or unpacking a whole file with the length-prefixed compressed stream (GzlStream).
//
// Paths are disk paths as the engine writes them: "\\" and "/" both separate, and a name is found
// without regard to letter case (the engine was written for a case-insensitive system). Each function
// keeps its own result convention, given with it. They keep no state: any thread.
//
// Before anything changes on the disk, the path it changes is made absolute and folded ("." and ".."
// steps) and refused (logged) when one of its folders is a symbolic link; every file written is written
// whole beside its place and renamed over it (CReplaceFile).

#include <cstddef>
#include <cstdio>
#include <memory>

// Copies the source file to the destination. 1 (nothing done) when the two names are the same text or
// the source does not open; 1 when the destination does not open or a write fails; 0 on success.
int CopyDiskFile(const char* source, const char* destination);
// Copies the rest of the source stream to the destination stream: 1 when either is null or a write
// fails, else 0.
int CopyStream(std::FILE* source, std::FILE* destination);
// An entry matches the path; its last component may hold the wildcards "*" and "?".
bool DiskFileExists(const char* path);
// Deletes the folder and everything in it; a link inside is removed itself, never what it points to.
// 0 on success, -1 on failure; 0 at once (nothing deleted) for a path shorter than 6 characters, as
// given or once folded ("\\tmp\\.." is the disk's root).
int RemoveDirectoryTree(const char* path);
// Replaces the destination tree by a copy of the source tree (nothing when the names are equal).
// Linked folders are not followed. 0 on success, -1 when something could not be copied.
int CopyDirectoryTree(const char* source, const char* destination);
// Either path cannot be examined, or the first file was modified before the second.
bool IsOlderOrMissing(const char* first, const char* second);
// Creates every folder of the path; the last component is a file name unless the path ends with a
// separator. Existing folders are no error.
void MakeDirectoryPath(const char* path);
// The whole file in a new buffer of its size + 1 whose last byte is 0 (so a text is terminated); null
// when the file does not open. size (may be null) receives the file's size. mode: the C library's.
std::unique_ptr<char[]> ReadWholeDiskFile(const char* path, const char* mode, size_t* size = nullptr);
// Does nothing (the scene export calls it before deleting an old scripts file).
void NoOpFileHook();
// Unpacks a compressed stream file into a plain file: exactly the length its prefix announces, after
// which the member must end, its CRC-32 and stored length match and the prefix cover exactly the file.
// The output is written beside the destination and put in place only when whole (as a working copy,
// not synced to the disk). 1 on success; 0, the destination as it was, when either file does not open or
// the stream is short, damaged or cut (logged).
int GzipUnpackFile(const char* source, const char* destination);
// Packs a plain file into a compressed stream file, which replaces the destination whole (synced to the
// disk) when complete. 0 on success; 1, the destination as it was, when the source does not open, the
// destination cannot be created or a write fails.
int GzipPackFile(const char* source, const char* destination);
