#pragma once

namespace platform {

// Under AddressSanitizer, keeps the GL driver's modules (the GL and EGL dispatch libraries, Mesa's
// back ends, its DRI drivers and LLVM) loaded to the end of the process, so that the leak report at
// exit can name their frames and the driver's own leaks match the suppressions instead of showing as
// frames of an unloaded module. Call it after anything that may load a driver module: an OpenGL window
// or a context. Does nothing in other builds.
void KeepGLDriverModulesLoaded();

}  // namespace platform
