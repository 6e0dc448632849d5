// The game program: game [window] [console]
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
  return GameMain(line);
}
