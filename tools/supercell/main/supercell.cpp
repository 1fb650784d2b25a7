// The supercell tool: searches supercells and propagation vectors that index a short list of
// observed peaks.
#include "platform/system.h"
#include "tools/supercell/Supercell_Main.h"

int main(int argc, char** argv) {
  platform::Run_Main(argc, argv, [] { return supercell_main::Supercell_Main(); });
}
