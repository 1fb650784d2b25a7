// The keyword input of the charge-flipping program (Job_Code.spf): the cell, symmetry and
// composition of phase 1 and the pattern's reflection file; with the pieces it shares with the
// input of the density analysis that reads its map.
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Outside_Inputs.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <string>

namespace Outside_Inputs {

using Engine_State::Phase;

namespace {
constexpr int Spf_Unit = 31;
constexpr std::size_t Operator_Field = 48;
}  // namespace

std::string Element_Name(const std::string& label) {
  const std::string t(QZTV_Strings::Trim(label));
  if (t.size() < 2) return QZTV_Strings::Upper_Case(t);
  return QZTV_Strings::Upper_Case(t.substr(0, 1)) + QZTV_Strings::Lower_Case(t.substr(1, 3));
}

std::string Composition_Line(int n) {
  std::string text;
  for (const Species_Count& c : Cell_Content(n))
    text += "  " + Element_Name(Species_Label(c.Species, n)) + std::to_string(Whole_Count(c.Count));
  return text.empty() ? "#composition C62 H46 N14 (cell content !)" : "composition " + text;
}

std::string Operator_Line(const std::string& text) {
  std::string line;
  for (char ch : QZTV_Strings::Trim(text)) line += ch == ',' ? std::string("  ") : std::string(1, ch);
  if (line.size() < Operator_Field) line.resize(Operator_Field, ' ');
  return line;
}

void Write_Cell_And_Symmetry(int unit) {
  const auto& ph = Phase(1);
  const auto& cell = ph.Phase_Cell_Record;
  const auto& group = ph.Phase_Space_Group;
  platform::Write(unit, "(A,6F10.4)", "cell ", cell.Cell_Lengths, cell.Cell_Angles);
  platform::Write_Line(unit, "");
  platform::Write(unit, "(2A)", "# Space group  ", std::string(QZTV_Strings::Trim(group.HM_Symbol)));
  platform::Write_Line(unit, "");
  platform::Write_Line(unit, "symmetry");
  const int multip = std::min(group.Multiplicity, int(group.Operator_Texts.size()));
  for (int i = 1; i <= multip; ++i) platform::Write_Line(unit, Operator_Line(group.Operator_Texts[std::size_t(i - 1)]));
  platform::Write_Line(unit, "endsymmetry");
}

void Write_Superflip_Input(int n) {
  // The opener sets the pattern suffix of the pattern it is given; the name of this file has
  // none, but the reflection file it names does.
  if (!Open_Job_File_Or_Stop(25, n)) return;
  const int u = Spf_Unit;
  const auto line = [u](std::string_view text) { platform::Write_Line(u, text); };
  line("# Superflip input file from Helvorin");
  line("");
  platform::Write(u, "(A,A)", "title ", Exchange_Files::Title_Text());
  for (const char* t : {"perform CF", "terminal yes", "# keywords describing the file output", "",
                        "outputfile superflip.xplor", "outputformat xplor", "",
                        "# keywords describing crystallographic data", "", "dimension 3", "realdimension 3",
                        "voxel  AUTO"})
    line(t);
  Write_Cell_And_Symmetry(u);
  for (const char* t : {"", "# keywords influencing the algorithm", "", "derivesymmetry yes", "searchsymmetry average",
                        "delta AUTO", "weakratio   0.00", "biso        2.500", "randomseed  AUTO", "maxcycles 10000",
                        "normalize no"})
    line(t);
  line(Composition_Line(n));
  for (const char* t : {"polish yes", "coverage yes", "convergencemode normal       0.80", "expandedlog no",
                        "bestdensities 1", "repeatmode  1", "", "# Reflection list, as intensities (F**2)", "",
                        "dataformat shelx"})
    line(t);
  // The reflection file of phase 1 as the end-of-run outputs write it: with the phase number in
  // a job of several phases, the pattern suffix in a job of several patterns.
  std::string reflections = Fourier_File_Name(n, 1);
  if (reflections.empty()) reflections = Exchange_Files::Job_Stem() + ".fou";
  platform::Write(u, "(2A)", "fbegin  ", reflections);
  line("endf");
  platform::Close_Unit(u);
}

}  // namespace Outside_Inputs
