/*
 * Packs a local time into DOS date and time fields, refusing years that seven bits counted from
 * 1980 cannot hold.
 */
#include "core/storage/FileInfo.h"

uint32_t ToDosDateTime(std::time_t time) {
  std::tm local{};
  if (!localtime_r(&time, &local)) return 0;
  const int year = local.tm_year + 1900;
  if (year < 1980 || year > 2107) return 0;
  const uint32_t date = (static_cast<uint32_t>(year - 1980) << 9) |
                        (static_cast<uint32_t>(local.tm_mon + 1) << 5) | static_cast<uint32_t>(local.tm_mday);
  // Seconds are halved to fit five bits, so 59 is stored as 29.
  const uint32_t dayTime = (static_cast<uint32_t>(local.tm_hour) << 11) |
                           (static_cast<uint32_t>(local.tm_min) << 5) |
                           static_cast<uint32_t>(local.tm_sec / 2);
  return (date << 16) | dayTime;
}
