// The console program helvorin_console.
#include "frontend/console/Console_Main.h"
#include "platform/system.h"

int main(int argc, char** argv) {
  platform::Run_Main(argc, argv, [] {
    Console_Main::Console_Main_Program(platform::Command_Arguments());
    // Reached only when Console_Main_Program returns, so non-zero exit statuses do not come
    // through here.
    return 0;
  });
}
