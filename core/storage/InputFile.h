#pragma once
// CInputFile: the read handle on the file system.
//
// Opening joins name, extension and mount with CFileSystem::MakePath and asks the file system for a
// stream, which the handle then owns. A closed handle holds the shared null stream: size 0, at its end,
// every read and seek failing. A handle is used by one thread at a time; several threads may each use
// handles of their own.
//
// Scanf is the engine's own scanf-style reader, working directly on the stream. Its arguments are
// typed: integers and floating values are stored by their own type; "%s", "%c" and "%[" take a char
// array (bounded by its size: the rest of an over-long word is read and dropped), a std::string*, a
// CScanBuffer, or a char* with an explicit width. A char* without a width, an argument of the wrong
// kind or a missing argument is logged and ends the call.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "core/storage/FileStream.h"

// A character buffer of known size for Scanf.
struct CScanBuffer {
  char* data;
  size_t size;
};

// One Scanf destination, as the reader sees it.
struct CScanArg {
  enum EKind : uint8_t { KIND_INTEGER, KIND_FLOAT, KIND_CHARS, KIND_STRING };
  void* pointer = nullptr;
  size_t capacity = 0;  // bytes of a char buffer; 0 when unknown
  uint8_t kind = KIND_INTEGER;
  uint8_t size = 0;  // bytes of a numeric destination
  bool isSigned = false;
};

template <typename T>
CScanArg MakeScanArg(T&& value) {
  using U = std::remove_cvref_t<T>;
  CScanArg arg;
  if constexpr (std::is_array_v<U>) {
    static_assert(std::is_same_v<std::remove_cv_t<std::remove_extent_t<U>>, char>,
                  "Scanf buffers are char arrays");
    arg.kind = CScanArg::KIND_CHARS;
    arg.pointer = value;
    arg.capacity = std::extent_v<U>;
  } else if constexpr (std::is_same_v<U, CScanBuffer>) {
    arg.kind = CScanArg::KIND_CHARS;
    arg.pointer = value.data;
    arg.capacity = value.size;
  } else if constexpr (std::is_same_v<U, char*>) {
    arg.kind = CScanArg::KIND_CHARS;
    arg.pointer = value;
  } else if constexpr (std::is_same_v<U, std::string*>) {
    arg.kind = CScanArg::KIND_STRING;
    arg.pointer = value;
  } else if constexpr (std::is_pointer_v<U> && std::is_floating_point_v<std::remove_pointer_t<U>>) {
    arg.kind = CScanArg::KIND_FLOAT;
    arg.pointer = value;
    arg.size = sizeof(std::remove_pointer_t<U>);
  } else if constexpr (std::is_pointer_v<U> && std::is_integral_v<std::remove_pointer_t<U>> &&
                       !std::is_same_v<std::remove_pointer_t<U>, bool> &&
                       !std::is_const_v<std::remove_pointer_t<U>>) {
    arg.kind = CScanArg::KIND_INTEGER;
    arg.pointer = value;
    arg.size = sizeof(std::remove_pointer_t<U>);
    arg.isSigned = std::is_signed_v<std::remove_pointer_t<U>>;
  } else {
    static_assert(sizeof(U) == 0, "unsupported Scanf destination");
  }
  return arg;
}

class CInputFile {
 public:
  CInputFile();
  // Opens at once when name is not null. mode: 0 text, 1 binary.
  CInputFile(const char* name, int mode, const char* extension = nullptr, const char* mount = nullptr);
  ~CInputFile();
  CInputFile(const CInputFile&) = delete;
  CInputFile& operator=(const CInputFile&) = delete;

  // Closes what is open and opens the file; false (and closed) when it cannot be opened. While the game
  // runs unpaused, logs "Runtime file access: %s" (type 2) first.
  bool Open(const char* name, int mode, const char* extension = nullptr, const char* mount = nullptr);
  void Close();
  bool IsOpen() const;

  uint32_t GetSize() const { return stream_->GetSize(); }
  // DOS date in the high half, time in the low half.
  uint32_t GetFileTime() const { return stream_->GetDosDateTime(); }
  // Backward seeks are expensive (an archive entry).
  bool IsCompressed() const { return stream_->IsCompressed(); }
  bool IsEof() { return stream_->IsEof(); }
  int32_t Tell() { return stream_->Tell(); }
  // True only when all count bytes were read.
  bool Read(void* buffer, int32_t count) { return stream_->Read(buffer, count); }
  // The C library stream of a loose file; null otherwise.
  std::FILE* GetData() { return stream_->GetData(); }
  // origin 0 start, 1 current position, 2 end; false (position unchanged) for a target outside the file.
  bool Seek(int32_t offset, int origin);

  // Reads one line without its end (LF or CR LF; a lone CR stays in the line) into buffer, at most
  // size - 1 characters; a longer line arrives in pieces. False only when the stream was already at its
  // end.
  bool ReadLine(char* buffer, int32_t size);
  // Reads a UTF-16 line ended by CR (every LF is dropped), keeping at most bytes / 2 - 1 units of it.
  // False at the end of the stream; a line the end cut short stays in the buffer, terminated.
  bool ReadWideLine(char16_t* buffer, int32_t bytes);
  // Reads by the format; the number of assigned conversions (never negative).
  template <typename... TArgs>
  int Scanf(const char* format, TArgs&&... args) {
    const CScanArg list[] = {MakeScanArg(args)..., CScanArg{}};
    return ScanArgs(format, list, sizeof...(TArgs));
  }
  int ScanArgs(const char* format, const CScanArg* args, size_t count);
  // Reads the next white-space-delimited word into `word` exactly as Scanf("%s", &word) does, without
  // going through a format; false (the word empty) when only white space was left.
  bool ReadWord(std::string& word);

  CFileStream& GetStream() { return *stream_; }

  // Tells whether the game is running and not paused; the game fills it in at start-up (null: no game).
  using TGameRunningQuery = bool (*)();
  static void SetGameRunningQuery(TGameRunningQuery query);

 private:
  CStreamPtr stream_;
};
