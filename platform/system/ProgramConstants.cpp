/*
 * Tells whether an address falls inside a non-writable loaded segment of the main program, using
 * ranges gathered from its ELF headers on the first query and kept until the process ends.
 */
#include "platform/system/ProgramConstants.h"

#include <link.h>

#include <cstdint>

namespace {

// The program's loaded segments that are not writable (code and read-only data).
struct CReadOnlySegments {
  static constexpr int kMax = 8;
  uintptr_t begin[kMax] = {};
  uintptr_t end[kMax] = {};
  int count = 0;
};

int CollectProgramSegments(dl_phdr_info* info, size_t, void* data) {
  auto* segments = static_cast<CReadOnlySegments*>(data);
  for (int i = 0; i < info->dlpi_phnum && segments->count < CReadOnlySegments::kMax; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_W) || header.p_memsz == 0) continue;
    // p_vaddr is relative to the load address: dlpi_addr 0x5000, p_vaddr 0x1000 and p_memsz 0x200
    // give 0x6000 up to, but excluding, 0x6200.
    const uintptr_t begin = info->dlpi_addr + header.p_vaddr;
    segments->begin[segments->count] = begin;
    segments->end[segments->count] = begin + header.p_memsz;
    ++segments->count;
  }
  return 1;  // the first object reported is the program itself; the libraries are left out
}

const CReadOnlySegments& ProgramSegments() {
  // The language runs this initializer once even when threads race here; later calls only read the
  // result.
  static const CReadOnlySegments segments = [] {
    CReadOnlySegments found;
    dl_iterate_phdr(CollectProgramSegments, &found);
    return found;
  }();
  return segments;
}

}  // namespace

bool IsProgramConstant(const void* address) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  const CReadOnlySegments& segments = ProgramSegments();
  for (int i = 0; i < segments.count; ++i) {
    if (at >= segments.begin[i] && at < segments.end[i]) return true;
  }
  return false;
}
