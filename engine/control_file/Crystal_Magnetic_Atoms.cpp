// Crystal-and-magnetic atoms: the atom line with its nuclear and magnetic fields, then the
// moment, the betas and the form-factor lines (with the orbital or multipole model and its
// local frame) that N_t selects; read and written.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Control_File_Text.h"

#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

#include <cmath>
#include <cstdlib>

namespace Control_File {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;

namespace {

// Reads and writes atoms whose type code N_t decides which lines follow the atom line and its
// codes. The reader fills each atom's slots in file order and stops at the first failure, leaving
// the status for the caller; the writer sends the same slots out in the same sequence. Types
// accepted here also own an entry in the job's table of orbital models, which both directions
// number with the shared counter Job.Orbital_Model_Count, so the order of atoms ties a model to
// its atom.
bool Is_Orbital_Type(const std::string& type) {
  return type == "MULT" || type == "DIPO" || type == "QUAD" || type == "HXAP" || type == "DISP";
}

// The slots that Read_Slot_Pair(n, 6, 7) fills; the two must stay in step, since the codes of
// these slots are what the moment check is given.
constexpr std::array<int, 7> Moment_Line_Slots = {6, 7, 8, 9, 10, 11, 12};

// Form-factor line pairs of a type: 5 for a multipole, 3 for an f orbital, else 2.
int Form_Factor_Pairs(const std::string& type) { return type == "MULT" ? 5 : type == "HXAP" ? 3 : 2; }

// The orbital model of atom n: exponents and local frame.
bool Read_Orbital_Model(int n) {
  // Tested before the counter moves, so a refused atom leaves the count at the table's size and no
  // index runs past it.
  if (Job.Orbital_Model_Count >= int(Job.Orbital_Models.size())) {
    Report_Error({" Too many atoms with an orbital form-factor model (at most 50) in the control file"});
    return false;
  }
  const int k = ++Job.Orbital_Model_Count;
  // The model number, counted from 1, replaces the Spc read from the atom line.
  Atom(n).Spc = k;
  auto& model = Job.Orbital_Models[std::size_t(k - 1)];
  model.Slater_Exponents = {};
  if (!Read_Data_Line("iiiiii") || !Read_Fields(model.Slater_Exponents)) return false;
  model.Frame_By_Atoms = false;
  // The frame line has two layouts and nothing on it says which. Four reals are tried first, and
  // only a failure leads to the layout with atom labels.
  if (Read_Data_Line("ffff") && Read_Fields(model.Frame_Angle, model.Frame_Axis)) {
    // An axis of zero length gives no direction, so 0 0 0 becomes 0 0 1, the z axis.
    if (std::abs(model.Frame_Axis[0]) + std::abs(model.Frame_Axis[1]) + std::abs(model.Frame_Axis[2]) <= 1.0e-7f)
      model.Frame_Axis = {0.0f, 0.0f, 1.0f};
    return true;
  }
  // At the end of the file there is no line to scan again, so the status -1 must reach the caller
  // as it is.
  if (QZTV_Strings::FindFMT_Status == -1) return false;
  // Not an angle and an axis: two integers and four atom labels.
  const int line_number = QZTV_Strings::FindFMT_Line_Number;
  // Unit 0 scans the text already in PCR_Line instead of reading on. The line number is put back
  // afterwards because this is still the same line.
  QZTV_Strings::FindFMT(0, PCR_Line, "ii6666", PCR_Format);
  QZTV_Strings::FindFMT_Line_Number = line_number;
  if (QZTV_Strings::FindFMT_Status != 0) return false;
  // Drops the report left by the failed attempt at four reals, which was no error after all.
  QZTV_Strings::FindFMT_Report = {};
  model.Frame_By_Atoms = true;
  // The line is kept as text, at most 80 characters, and the writer puts it back unchanged.
  model.Text = std::string(QZTV_Strings::Trim(std::string_view(PCR_Line).substr(0, std::min<std::size_t>(PCR_Line.size(), 80))));
  return true;
}

// The form-factor lines of a type, with their comment headers.
void Write_Form_Factor_Lines(int unit, int n) {
  const auto& atom = Atom(n);
  const std::string type(QZTV_Strings::Trim(atom.Typ));
  // One pair of lines to write: `first` and `count` name a run of slots. The starts 19, 26, 33, 40
  // and 47 must agree with the reader's 12 + 7 * j.
  struct Line {
    const char* header;  // nullptr: none
    int first, count;
    const char* marker;
  };
  std::vector<Line> lines;
  const char* exponents_header = "! Exponent(n) & Radial Model :";
  // Two exponents serve DIPO, QUAD and HXAP; MULT and DISP set their own number below.
  int exponents = 2;
  if (type == "MULT") {
    lines = {{"!   A(00+)   Zed(s1)    B(00+)   Zed(s2)    A(11-)    A(10+)    A(11+)   ", 19, 7, " <-Multipole"},
             {"!   Zed(1)    A(22-)    A(21-)    A(20+)    A(21+)    A(22+) ", 26, 7, ""},
             {"!   A(33-)    A(32-)    A(31-)    A(30+)    A(31+)    A(32+) ", 33, 7, ""},
             {"!   Zed(3)    A(44-)    A(43-)    A(42-)    A(41-)    A(40+) ", 40, 7, ""},
             {"!   A(42+)    A(43+)    A(44+)    Zed(4)", 47, 4, ""}};
    exponents_header = "! Exponents of Slater Functions (ns1,ns2,n1,n2,n3,n4):";
    exponents = 6;
  } else if (type == "DIPO") {
    lines = {{"!     Occ     A(11+)    A(11-)  Phi(11-)    A(10+)  Phi(10+)      Zeff", 19, 7, " <- p-orbital"},
             {nullptr, 26, 7, ""}};
  } else if (type == "QUAD") {
    lines = {{"!      Occ    A(22+)    A(22-)  Phi(22-)    A(21+)  Phi(21+)    A(21-)", 19, 7, " <- d-orbital"},
             {"! Phi(21-)    A(20+)  Phi(20+)      Zeff", 26, 4, ""}};
  } else if (type == "HXAP") {
    lines = {{"!      Occ    A(33+)    A(33-)  Phi(33-)    A(32+)  Phi(32+)    A(32-)", 19, 7, " <- f-orbital"},
             {"! Phi(32-)    A(31+)  Phi(31+)    A(31-)  Phi(31-)    A(30+)  Phi(30+)", 26, 7, ""},
             {"!     Zeff", 33, 1, ""}};
  } else if (type == "DISP") {
    lines = {{"!     Occ     A(11+)    A(11-)  Phi(11-)    A(10+)  Phi(10+)      Zeff", 19, 7, " <- sp-hybrid orbital"},
             {"! Phi(00+)   Zeff(p)   Zeff(s)", 26, 3, ""}};
    exponents_header = "! Exponents(np, ns) & Radial Model :";
    exponents = 3;
  } else {
    lines = {{nullptr, 19, 7, " <-FormFactor"}, {nullptr, 26, 7, ""}};
  }
  for (const Line& line : lines) {
    if (line.header != nullptr) platform::Write(unit, "(A)", line.header);
    Write_Slot_Pair(unit, n, line.first, line.count, line.marker);
  }
  if (Is_Orbital_Type(type)) {
    // Models are picked by counting, not by the atom's Spc, so the counter has to start from 0 and
    // the atoms have to come in the order they were read.
    const int k = ++Job.Orbital_Model_Count;
    if (k > int(Job.Orbital_Models.size())) return;
    const auto& model = Job.Orbital_Models[std::size_t(k - 1)];
    platform::Write(unit, "(A)", exponents_header);
    // The model holds six exponents, but only those the type uses are written: three for DISP,
    // giving the format (3I3).
    std::vector<int> values(model.Slater_Exponents.begin(), model.Slater_Exponents.begin() + exponents);
    platform::Write(unit, "(" + std::to_string(exponents) + "I3)", values);
    if (model.Frame_By_Atoms) {
      platform::Write(unit, "(A)", "! Ia  Ip   Atom1   Atom2   Atom3   Atom4  <-- Info to calculate local Cartesian frame");
      platform::Write(unit, "(A)", QZTV_Strings::Trim(model.Text));
    } else {
      platform::Write(unit, "(A)", "! Angle and axis of rotation matrix to local orthogonal frame");
      platform::Write(unit, "(F8.4,2X,3F8.4)", model.Frame_Angle, model.Frame_Axis);
    }
  } else if (type == "SASH") {
    Write_SASH_Lines(unit);
  }
}

}  // namespace

void Read_Crystal_Magnetic_Atoms(int phase) {
  const auto& ph = Phase(phase);
  // Atoms of all phases share one table; the offset turns the phase's k-th atom into its index n
  // there.
  const int offset = Atom_Offset(phase);
  for (int k = 1; k <= ph.Nat; ++k) {
    const int n = offset + k;
    auto& atom = Atom(n);
    auto& v = atom.Slots.Value;
    if (!Read_Atom_Line("64iifffffii", phase, k) ||
        !Read_Fields(atom.Atom_Label, atom.Typ, atom.Mag, atom.Vek, v[0], v[1], v[2], v[3], v[4], atom.N_t, atom.Spc))
      return;
    // Checked before N_t is used to choose the lines that follow.
    if (!Atom_Codes_Within(n, {{Integer_Field::Mag, atom.Mag}, {Integer_Field::N_t, atom.N_t}, {Integer_Field::Spc, atom.Spc}}))
      return;
    Take_Atom_Info(n);
    if (!Take_Vek(n, phase)) return;
    Warn_Atom_Values(n, phase);
    auto& c = atom.Slots.Mult;
    // The codewords of the five values just read go to the same slots of Mult.
    if (!Read_Data_Line("fffff") || !Read_Fields(c[0], c[1], c[2], c[3], c[4])) return;
    const int nt = atom.N_t;
    if (nt == 0) continue;
    // N_t -3 takes the moment lines but not the betas, which the next test gives to 2 and 3 only.
    if ((nt == 1 || std::abs(nt) == 3) && (!Read_Slot_Pair(n, 6, 7) || !Refinable_Moment_Codes(phase, k, Moment_Line_Slots)))
      return;
    if (nt == 2 || nt == 3) {
      if (!Read_Slot_Pair(n, 13, 6)) return;
      Warn_Betas(n);
    }
    if (nt == 4 || std::abs(nt) == 5) {
      const std::string type(QZTV_Strings::Trim(atom.Typ));
      // Each pair fills seven slots from 12 + 7 * j: a multipole's five pairs start at 19, 26, 33,
      // 40 and 47, and an f orbital's three end with slot 39.
      for (int j = 1; j <= Form_Factor_Pairs(type); ++j)
        if (!Read_Slot_Pair(n, 12 + 7 * j, 7)) return;
      if (type == "SASH" && !Read_SASH_Block(n)) return;
      if (Is_Orbital_Type(type) && !Read_Orbital_Model(n)) return;
    }
    // For N_t 5 the betas follow the form-factor and model lines, so this read cannot be merged
    // with the earlier one for 2 and 3.
    if (nt == 5) {
      if (!Read_Slot_Pair(n, 13, 6)) return;
      Warn_Betas(n);
    }
  }
}

void Write_Crystal_Magnetic_Atoms(int unit, int phase) {
  const auto& ph = Phase(phase);
  platform::Write(unit, "(A,A)", "!Atom   Typ    Mag Vek      X         Y    ",
                  "     Z       Biso      Occ    N_type  Spc/Fftype /Line below:Codes");
  // Only the heading depends on this choice; the moment values come from slots 6 to 12 in every
  // case. The spherical test comes first and so wins over Isy -2.
  const bool spherical = ph.Jbt < 0 && ph.Jbt != -6;
  if (spherical && ph.Hel == 2)
    platform::Write(unit, "(A,A)", "!       Mr       Mi        Chi        Phi   ", "   Theta   unused      MagPh  / Line below:Codes");
  else if (spherical)
    platform::Write(unit, "(A,A)", "!       Rm      Rphi   Rtheta        Im   ", "    Rphi     Rtheta      MagPh  / Line below:Codes");
  else if (ph.Isy == -2)
    platform::Write(unit, "(A,A)", "!       C1       C2        C3        C4   ", "     C5        C6      MagPh  / Line below:Codes");
  else
    platform::Write(unit, "(A,A)", "!       Rx       Ry        Rz        Ix   ", "     Iy        Iz      MagPh  / Line below:Codes");
  platform::Write(unit, "(A,A)", "!      beta11   beta22   beta33   beta12", "   beta13   beta23  / Line below:Codes");
  const int offset = Atom_Offset(phase);
  for (int k = 1; k <= ph.Nat; ++k) {
    const int n = offset + k;
    const auto& atom = Atom(n);
    Write_Atom_And_Codes(unit, phase, n, atom.Spc);
    const int nt = atom.N_t;
    // The order of these writes is the order in which the reader expects the lines: moment, betas,
    // form factors, then the betas of N_t 5.
    if (nt == 1 || nt == 3) Write_Slot_Pair(unit, n, 6, 7, " <-MagPar", "  ");
    if (nt == 2 || nt == 3) Write_Slot_Pair(unit, n, 13, 6, " <-Betas", "  ");
    if (nt == 4 || nt == 5) Write_Form_Factor_Lines(unit, n);
    if (nt == 5) {
      platform::Write(unit, "(A)", "! Anisotropic displacement parameters (bet11, bet22, bet33, bet12, bet13, bet23)");
      Write_Slot_Pair(unit, n, 13, 6, " <-Betas");
    }
  }
}

}  // namespace Control_File
