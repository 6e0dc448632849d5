#include "platform/window/GLDriverModules.h"

// GCC marks an AddressSanitizer build with __SANITIZE_ADDRESS__; clang before 17 only through
// __has_feature (the fuzz tree is such a build).
#if defined(__SANITIZE_ADDRESS__)
#define KEEP_GL_DRIVER_MODULES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEEP_GL_DRIVER_MODULES 1
#endif
#endif

#if defined(KEEP_GL_DRIVER_MODULES)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

namespace platform {

#if defined(KEEP_GL_DRIVER_MODULES)
namespace {

constexpr const char* kDriverModules[] = {"libGL",   "libEGL",  "libglapi", "libgallium",
                                          "_dri.so", "libLLVM", "libOpenGL"};

int PinDriverModule(dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (!name || !*name) return 0;
  for (const char* module : kDriverModules) {
    if (std::strstr(name, module)) {
      // RTLD_NOLOAD only raises the count of a loaded module; RTLD_NODELETE keeps it past dlclose.
      dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
      break;
    }
  }
  return 0;
}

}  // namespace

void KeepGLDriverModulesLoaded() {
  dl_iterate_phdr(PinDriverModule, nullptr);
}
#else
void KeepGLDriverModulesLoaded() {}
#endif

}  // namespace platform
