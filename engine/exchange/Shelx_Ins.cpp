// The SHELX instruction file of phase 1 (Job_Code.ins, one per job: every pattern that asks
// for it rewrites it), and the cell content that the charge-flipping and density-analysis
// inputs share with it.  Layouts follow the published SHELX conventions: LATT numbers, a fixed
// site-occupation factor written as 10 + value, U33, U23, U13, U12 on the continuation line of
// an anisotropic atom, lines of at most 80 characters continued by " =", HKLF as the last
// instruction before END, and the Z of ZERR the formula units that UNIT implies.
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Outside_Inputs.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

namespace Outside_Inputs {

using Engine_State::Atom;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

constexpr int Ins_Unit = 21;
constexpr int Shelx_Line_Length = 80;

// SHELX lattice numbers by the symmetry module's lattice type (P A B C I R F); an
// unconventional centring has none of its own and is written primitive.
int Shelx_Lattice_Number(int type) {
  switch (type) {
    case 2: return 5;  // A
    case 3: return 6;  // B
    case 4: return 7;  // C
    case 5: return 2;  // I
    case 6: return 3;  // R
    case 7: return 4;  // F
    default: return 1;
  }
}

// The lines of an instruction whose items would pass the 80 characters of a SHELX line: each
// line but the last ends with " =", and each continuation begins with a blank.
std::vector<std::string> Continued_Lines(std::string line, const std::vector<std::string>& items) {
  std::vector<std::string> lines;
  bool has_item = false;
  for (const std::string& item : items) {
    if (has_item && line.size() + item.size() + 2 > std::size_t(Shelx_Line_Length)) {
      lines.push_back(line + " =");
      line = " ";
    }
    line += item;
    has_item = true;
  }
  lines.push_back(line);
  return lines;
}

float Slot(int atom, int slot) { return Atom(atom).Slots.Value[std::size_t(slot - 1)]; }

// Z of ZERR, the formula units in the cell: the greatest common divisor of the UNIT counts, so
// that UNIT / Z is the formula (PbSO4 with UNIT 4 4 16 has Z = 4); 1 when no count is whole.
int Formula_Units(const std::vector<Species_Count>& content) {
  int z = 0;
  for (const Species_Count& c : content) z = std::gcd(z, std::abs(Whole_Count(c.Count)));
  return std::max(z, 1);
}

}  // namespace

bool Open_Job_File_Or_Stop(int code, int pattern) {
  // The opener's flag is sticky: only this open may decide.
  Run_IO::IO_Error_Flag = false;
  Run_IO::Open_Job_File(code, pattern, 1);
  if (!Run_IO::IO_Error_Flag) return true;
  Run_IO::Stop_With_Message(Run_IO::IO_Error_Message, 1);
  return false;
}

std::vector<Species_Count> Cell_Content(int n) {
  const auto& ph = Phase(1);
  const float points = float(ph.Phase_Space_Group.Lattice_Count);
  std::vector<Species_Count> content;
  for (int j = 1; j <= ph.Nat; ++j) {
    const int s = std::abs(Engine_State::Atom_Species[std::size_t(j - 1)][std::size_t(n - 1)][0]);
    std::size_t k = 0;
    while (k < content.size() && content[k].Species != s) ++k;
    if (k == content.size()) content.push_back({s, 0.0f});
    content[k].Count += float(ph.Cen) * points * float(ph.Nsym) * Slot(j, 5);
  }
  return content;
}

int Whole_Count(float count) { return int(std::lround(count)); }

std::string Species_Label(int s, int n) {
  if (s < 1 || s > Engine_Limits::N_SPE) return {};
  return std::string(QZTV_Strings::Trim(Engine_State::Species_Form_Factors(n).Species_Name[std::size_t(s - 1)]));
}

void Write_Shelx_Ins(int n) {
  if (!Open_Job_File_Or_Stop(17, 0)) return;
  const auto& ph = Phase(1);
  const auto& cell = ph.Phase_Cell_Record;
  const auto& group = ph.Phase_Space_Group;
  const auto& pp = Phase_Pattern(1, n);
  const int u = Ins_Unit;

  platform::Write(u, "(A,A)", "TITL ", Exchange_Files::Title_Text());
  const bool intensity_wavelength = std::abs(pp.Irf) == 4 || Engine_State::Job.Cry == 4;
  const float lambda = intensity_wavelength ? pp.Integrated.Lambda : Engine_State::Pattern(n).Lambda1;
  platform::Write(u, "(A,F8.4,6F10.4)", "CELL ", lambda, cell.Cell_Lengths, cell.Cell_Angles);
  const std::vector<Species_Count> content = Cell_Content(n);
  platform::Write(u, "(A,I4,6F10.4)", "ZERR ", Formula_Units(content), 0.001f, 0.001f, 0.001f, 0.0f, 0.0f, 0.0f);
  QZTV_Symmetry::Set_Lattice_From_Symbol(ph.Phase_SpG_Symbol);
  const int latt = Shelx_Lattice_Number(QZTV_Symmetry::Lattice_State.Type);
  platform::Write(u, "(A,I3)", "LATT ", ph.Cen == 1 ? -latt : latt);
  const int nsym = std::min(ph.Nsym, int(group.Operator_Texts.size()));
  for (int i = 2; i <= nsym; ++i)
    platform::Write(u, "(A,A)", "SYMM ",
                    QZTV_Strings::Padded(group.Operator_Texts[std::size_t(i - 1)], QZTV_Symmetry::Operator_Text_Length));

  std::vector<std::string> names, counts;
  for (const Species_Count& c : content) {
    names.push_back("  " + Species_Label(c.Species, n));
    const int count = Whole_Count(c.Count);
    counts.push_back(std::abs(count) < 10000 ? platform::Format("(I4)", count) : " " + std::to_string(count));
  }
  for (const std::string& line : Continued_Lines("SFAC", names)) platform::Write_Line(u, line);
  for (const std::string& line : Continued_Lines("UNIT ", counts)) platform::Write_Line(u, line);
  for (const char* fixed : {"OMIT  ", "L.S.  3 ", "WGHT  0.000 ", "FMAP  2  -3  28  60  0 ",
                            "GRID -2  -2  -2   2   2   2", "FVAR  1.0"})
    platform::Write_Line(u, fixed);

  // The first atom is taken as fully occupied and every occupancy scaled alike; a first atom
  // of occupancy 0 (or no site multiplicity) gives no scale, and the occupancies stay.
  float F = 1.0f;
  if (ph.Nat >= 1) {
    const float d = float(group.Multiplicity) * Slot(1, 5);
    if (d != 0.0f && Atom(1).Site_Multiplicity != 0) F = float(Atom(1).Site_Multiplicity) / d;
  }
  for (int j = 1; j <= ph.Nat; ++j) {
    const auto& a = Atom(j);
    const int s = std::abs(Engine_State::Atom_Species[std::size_t(j - 1)][std::size_t(n - 1)][0]);
    int sfac = 1;
    while (sfac <= int(content.size()) && content[std::size_t(sfac - 1)].Species != s) ++sfac;
    const std::string label = QZTV_Strings::Padded(a.Atom_Label, 6);
    const float sof = Slot(j, 5) * F + 10.0f;
    if (a.N_t == 2 && std::abs(ph.Jbt) != 4) {
      const QZTV_Cell_Metrics::Tensor6 beta{Slot(j, 13), Slot(j, 14), Slot(j, 15), Slot(j, 16), Slot(j, 17), Slot(j, 18)};
      const auto U = QZTV_Cell_Metrics::Beta_To_U(beta, cell);
      platform::Write(u, "(A,1X,I2,1X,6F12.5,A)", label, sfac, Slot(j, 1), Slot(j, 2), Slot(j, 3), sof, U[0], U[1], " = ");
      platform::Write(u, "(A,4F12.5)", "          ", U[2], U[5], U[4], U[3]);
    } else {
      platform::Write(u, "(A,1X,I2,1X,5F12.5)", label, sfac, Slot(j, 1), Slot(j, 2), Slot(j, 3), sof,
                      Slot(j, 4) / QZTV_Cell_Metrics::Eight_Pi2);
    }
  }
  // Readers of the format take HKLF as the end of the instructions: nothing after it but END
  // is read, so it follows the atoms.
  platform::Write_Line(u, "HKLF 3");
  platform::Write_Line(u, "END  ");
  platform::Close_Unit(u);
}

}  // namespace Outside_Inputs
