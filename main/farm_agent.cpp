// The computation farm's agent program: farm_agent. It serves a farm server's lightmap tasks on the
// data tree of its settings until SIGTERM.
#include <string>

#include "bindings/ScriptPackages.h"
#include "game/Program.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  InstallScriptPackages();
  return FarmAgentMain(line);
}
