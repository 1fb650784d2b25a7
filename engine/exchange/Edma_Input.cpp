// The keyword input of the density analysis ("edma.input", the name that program reads) that
// locates atoms in the map the charge-flipping program writes from Job_Code.spf.
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Outside_Inputs.h"
#include "platform/format.h"
#include "platform/units.h"

namespace Outside_Inputs {

namespace {
constexpr int Edma_Unit = 32;
}  // namespace

void Write_Edma_Input(int n) {
  if (!Open_Job_File_Or_Stop(26, 0)) return;
  const int u = Edma_Unit;
  const auto line = [u](std::string_view text) { platform::Write_Line(u, text); };
  line("# EDMA input file from Helvorin");
  line("");
  platform::Write(u, "(A,A)", "title ", Exchange_Files::Title_Text());
  for (const char* t : {"# keywords describing the file output", "", "inputfile superflip.xplor",
                        "outputbase superflip", "export edma.ins", "centerofcharge yes"})
    line(t);
  line(Composition_Line(n));
  for (const char* t : {"numberofatoms composition", "plimit 1.5 sigma", "", "# keywords describing crystallographic data"})
    line(t);
  Write_Cell_And_Symmetry(u);
  platform::Close_Unit(u);
}

}  // namespace Outside_Inputs
