// The desktop program helvorin.
#include "frontend/desktop/Desktop_Main.h"
#include "platform/system.h"
#include "platform/units.h"

int main(int argc, char** argv) {
  platform::Set_Command_Line(argc, argv);
  const int status = Desktop_Front_End::Gui_Main_Program(platform::Command_Arguments());
  platform::Close_All_Units();
  return status;
}
