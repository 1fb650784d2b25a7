// The chemical content of a phase's cell: its multiple-cell matrix, the occupations normalised
// to the first site, the cell mass, ATZ for quantitative analysis and the density; and the
// layered-structure option, which turns coordinates given in angstroms into fractions.
#include "engine/setup/Setup_Phase_Stages.h"

#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "scattering/QZTV_Element_Tables.h"
#include "symmetry/QZTV_Symmetry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace Setup_Phase {

namespace {

using namespace Engine_State;
namespace SY = QZTV_Symmetry;
using platform::Format;
using platform::Write;
using QZTV_Strings::Padded;

SY::Vec3 Position(int n) {
  const auto& v = Atom(n).Slots.Value;
  return {v[0], v[1], v[2]};
}

// The first two atoms of the phase share a site (1.0 apart when there are fewer than two).
bool First_Two_Share_Site(int phase) {
  if (Phase(phase).Nat < 2) return false;
  const int o = First_Atom_Offset(phase);
  const auto a = Position(o + 1), b = Position(o + 2);
  return std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) < 0.001f;
}

// The element symbol of an atom for its weight: by N_t from its species or label, upper case,
// the second character blank unless a letter.
std::string Element_Symbol(const Atom_Record& atom) {
  const std::string typ = Padded(atom.Typ, 4), label = Padded(atom.Atom_Label, 6);
  std::string s = atom.N_t == 1 || atom.N_t == 3 ? typ.substr(1, 2) : atom.N_t == 4 ? label.substr(0, 2) : typ.substr(0, 2);
  s = QZTV_Strings::Upper_Case(s);
  if (s[1] < 'A' || s[1] > 'Z') s[1] = ' ';
  return s;
}

void Multiple_Cell_Lines(int phase) {
  const auto& ph = Phase(phase);
  if (std::abs(ph.Jdi) != 2) return;
  Write(Out, "(A)", " => Transformation Matrix for Multiple Cell coordinate calculations: ");
  Write(Out, "(A)", ph.Jdi == 2 ? "    International Tables convention :   (a',b',c') = (a, b, c) . M "
                                : "    Transpose of International Tables convention :   (a',b',c')t = M . (a, b, c)t  ");
  for (int i = 0; i < 3; ++i)
    Write(Out, "(3F6.1,F8.5)", ph.Cell_Transform[std::size_t(i)], ph.Cell_Transform_Origin[std::size_t(i)]);
}

// Coordinates of a layered structure given in angstroms along the layer axis become fractions
// of the cell edge (for a rigid body, the origin of each body).
void Layer_Division(int phase) {
  const auto& ph = Phase(phase);
  const int axis = ph.Layer_Axis;
  if (axis < 1 || axis > 3) return;
  const float edge = ph.Phase_Cell_Record.Cell_Lengths[std::size_t(axis - 1)];
  const bool rigid = std::abs(ph.Jbt) == 4;
  const int o = First_Atom_Offset(phase);
  for (int n = o + 1; n <= o + ph.Nat; ++n) {
    auto& v = Atom(n).Slots.Value;
    if (!rigid)
      v[std::size_t(axis - 1)] /= edge;
    else if (Control_File::Label_Number_Is_One(Padded(Atom(n).Atom_Label, 6)))
      v[std::size_t(10 + axis)] /= edge;
  }
}

// Items of a listing, `per_line` to a line after `lead`.
void Item_Lines(const std::vector<std::string>& items, const std::string& lead, std::size_t per_line) {
  for (std::size_t i = 0; i < items.size(); i += per_line) {
    std::string line = lead;
    for (std::size_t j = i; j < std::min(items.size(), i + per_line); ++j) line += items[j];
    Write(Out, "(A)", line);
  }
}

// An occupancy is the fraction of the site occupied times m/M: one above m/M puts more than one
// atom on the site (most often a site fraction given as 1.0 on a special position), and the
// refinement then runs to a wrong structure with no error.  A warning names the atom's line.
void Warn_Occupancy_Above_Site(int phase, int n, int m, int big_m) {
  const auto& atom = Atom(n);
  const float occ = atom.Slots.Value[4], site = float(m) / float(big_m);
  if (!(occ > 1.01f * site)) return;
  const std::string lines[] = {
      Format("(A,A,A,I0,A,A,A,F7.5,A,I0,A,I0,A)", " => Warning! Atom ", std::string(QZTV_Strings::Trim(atom.Atom_Label)), " of phase ",
             phase, ": its occupancy Occ = ", Control_File::Value_Text(occ),
             " is above what its site holds, m/M = ", site, " (multiplicity ", m, " of ", big_m, ")"),
      " => Occ is the fraction of the site occupied times m/M: a fully occupied site takes m/M"};
  for (const std::string& line : lines) {
    Run_IO::Write_Screen_Line(line);
    Write(Out, "(A)", line);
  }
  Run_IO::Write_Control_File_Place(atom.Control_Line);
}

void Composition(int phase) {
  auto& ph = Phase(phase);
  const auto& spg = ph.Phase_Space_Group;
  const int o = First_Atom_Offset(phase), nat = ph.Nat;
  const float big_m = float(spg.Multiplicity);
  const bool sites = (ph.Jbt == 0 || std::abs(ph.Jbt) == 10) && ph.Layer_Axis == 0 && spg.Multiplicity > 0;
  float w = 0.0f, sum = 0.0f;
  for (int i = 1; i <= nat; ++i) {
    const int m = Site_Multiplicity(phase, Position(o + i));
    const float n = Atom(o + i).Slots.Value[4] * big_m / float(m);
    if (sites && m > 0) Warn_Occupancy_Above_Site(phase, o + i, m, spg.Multiplicity);
    sum += n;
    if (i == 1 || (i == 2 && First_Two_Share_Site(phase))) w += n;
  }
  Write(Out, "(A)", "");
  Write(Out, "(A)", " => IT IS ASSUMED THAT THE FIRST GIVEN SITE IS FULLY OCCUPIED ");
  Write(Out, "(A)", "    OR THE FIRST AND SECOND ATOMS ARE IN THE SAME SITE WITH TOTAL FULL OCCUPATION");
  Write(Out, "(A)", "  (If this is not the case, change the order of atoms to obtain correct values for the content of the unit cell)");
  if (nat > 0) {
    const float mean = sum / float(nat);
    if (mean < 0.9999999f)
      Write(Out, "(A)", "    The phase contains sites partially occupied");
    else if (mean >= 1.0f)
      Write(Out, "(A,F8.4)", "    The given occupation factors have been obtained mutiplying m/M by ", w);
  }
  Layer_Division(phase);
  float mass = 0.0f, atz = 0.0f;
  Phase_Cell_Mass(phase, mass, atz, true);
  ph.ATZ_Given = ph.ATZ >= 2.0f && Run_IO::Sequential_Run == 0;
  if (ph.ATZ_Given) {
    Write(Out, "(A,F14.2,A,F14.2)", " => The given value of ATZ is", ph.ATZ, " the program has calculated: ", atz);
    Write(Out, "(A)", "    The value of ATZ given in the input PCR file will be used for quantitative analysis");
  } else {
    ph.ATZ = atz;
    Write(Out, "(A,F10.2)", " => The suggested value of ATZ is", atz);
    Write(Out, "(A)", "    This value will be used for quantitative analysis and ouput to the PCR/NEW file");
  }
  std::vector<std::string> content, occupations;
  for (int i = 1; i <= nat; ++i) {
    const auto& atom = Atom(o + i);
    const float n = Normalised_Occupation[std::size_t(i - 1)];
    const char* tail = i == nat ? "   " : " + ";
    content.push_back(Format("(F8.4,1X,A,A)", float(atom.Site_Multiplicity) * n, Padded(atom.Typ, 4), tail));
    occupations.push_back(Format("(5X,F8.4,1X,A,A)", 100.0f * n, Padded(atom.Atom_Label, 6), i == nat ? "   " : " : "));
  }
  Write(Out, "(A)", " => The chemical content of the unit cell is: ");
  Item_Lines(content, "     ", 10);
  Write(Out, "(A)", " => The normalized site occupation numbers in % are: ");
  Item_Lines(occupations, "", 10);
  const float rho = 1.66058f * mass / ph.Phase_Cell_Record.Cell_Volume;
  Write(Out, "(A,F8.3,A)", " => The density (volumic mass) of the compound is: ", rho, " g/cm3");
  Write(Sum, "(A,I2,A,F8.3,A)", " => The density (volumic mass) of phase", phase, " is: ", rho, " g/cm3");
}

}  // namespace

void Phase_Cell_Mass(int phase, float& mass, float& atz, const bool& verbose) {
  auto& ph = Phase(phase);
  const auto& spg = ph.Phase_Space_Group;
  const int o = First_Atom_Offset(phase), nat = ph.Nat;
  mass = 0.0f;
  atz = 0.0f;
  if (nat <= 0) {
    // No atoms: nothing weighs, and the occupations are taken as given.
    ph.Occupation_Multiplier = 1.0f;
    return;
  }
  const float big_m = float(spg.Multiplicity);
  float s = Atom(o + 1).Slots.Value[4];
  if (First_Two_Share_Site(phase)) s += Atom(o + 2).Slots.Value[4];
  const float f = big_m * s / float(Site_Multiplicity(phase, Position(o + 1)));
  ph.Occupation_Multiplier = f;
  for (int i = 1; i <= nat; ++i) {
    auto& atom = Atom(o + i);
    const int m = Site_Multiplicity(phase, Position(o + i));
    atom.Site_Multiplicity = m;
    float n = atom.Slots.Value[4] / (float(m) / big_m);
    const std::string symbol = Element_Symbol(atom);
    float g = 1.0f;
    if (atom.N_t == 4 && QZTV_Strings::Trim(atom.Typ) != "MULT") g = atom.Slots.Value[19];
    n /= f;
    Normalised_Occupation[std::size_t(i - 1)] = n;
    const float weight = QZTV_Element_Tables::Element_Atomic_Weight(symbol);
    mass += float(m) * n * g * weight;
    if (verbose)
      Write(Out, "(A,A,A,A,A,F10.4)", "      -> Atom: ", Padded(atom.Typ, 4), ",  Chemical element: ", symbol,
            "  Atomic Mass: ", g * weight);
  }
  atz = f * f * mass;
}

void Phase_Composition_Stage(int phase) {
  const auto& ph = Phase(phase);
  Multiple_Cell_Lines(phase);
  const int a = std::abs(ph.Jbt);
  if (ph.Jbt == 0 || a == 1 || a == 4 || a == 6 || a == 10) Composition(phase);
  QZTV_Math_General::Set_Epsg_Default();
}

}  // namespace Setup_Phase
