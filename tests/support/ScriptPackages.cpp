// Linked into every test executable that links the script packages: the program's main installs them
// before the script system starts, and so does this file for the tests, while the executable starts.
#include "bindings/ScriptPackages.h"

namespace {

const bool gInstalled = (InstallScriptPackages(), true);

}  // namespace
