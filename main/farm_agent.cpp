// The computation farm's agent program: farm_agent. It serves a farm server's lightmap tasks on the
// data tree of its settings until SIGTERM. Its console lines go to its terminal (stderr) as well as to
// its log file, unless GAME_CONSOLE_STDERR is set otherwise. GAME_FARM_LISTEN_ADDRESS names the address
// it listens on (dotted IPv4, "0.0.0.0" for every interface; the loopback unless set); the servers it
// obeys are those of "NetServers.lst" in its globals folder (the local host without one).
#include <cstdlib>
#include <string>

#include "bindings/ScriptPackages.h"
#include "game/Program.h"
#include "world/farm/NetCalcProtocol.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  // Read by the console at its construction.
  setenv("GAME_CONSOLE_STDERR", "1", 0);
  // Checked (and logged when it is no address) when the agent starts listening.
  if (const char* address = std::getenv("GAME_FARM_LISTEN_ADDRESS"); address && *address)
    GetNetCalcSettings().agentListenAddress = address;
  InstallScriptPackages();
  return FarmAgentMain(line);
}
