#pragma once
// The small records that drives fill in: a file's information and one entry of a folder listing.

#include <cstdint>
#include <ctime>
#include <string>

struct CFileInfo {
  int32_t isDirectory = 0;   // 0 or 1
  uint32_t dosDateTime = 0;  // last write, local time: DOS date in the high half, DOS time in the low half
  uint32_t size = 0;         // the low 32 bits of the size
};

struct CFindResult {
  std::string name;
  bool isDirectory = false;
};

// A time as MS-DOS date and time in local time; 0 when it lies outside 1980..2107.
uint32_t ToDosDateTime(std::time_t time);
