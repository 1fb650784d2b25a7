// The desktop program helvorin.
#include "frontend/desktop/Desktop_Main.h"
#include "platform/system.h"

// Command_Arguments is called inside the lambda, so not before Run_Main has received argc and
// argv.
int main(int argc, char** argv) {
  platform::Run_Main(argc, argv, [] { return Desktop_Front_End::Gui_Main_Program(platform::Command_Arguments()); });
}
