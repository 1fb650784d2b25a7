#include "engine/scattering/Species_Scattering.h"

#include "engine/services/Engine_Units.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Species_Form_Factor_Arrays.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "scattering/QZTV_Element_Tables.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

namespace Species_Scattering {

namespace {

namespace ET = QZTV_Element_Tables;
using Engine_State::Species_Form_Factor_Arrays;
using QZTV_Strings::Lower_Case;
using QZTV_Strings::Upper_Case;

constexpr int Out = Engine_Units::Out_Unit;

// Codes 1-8 are objects of any radiation, 9 (MPOL) and 10-15 refinable magnetic form factors
// of neutron patterns.
constexpr std::string_view Object_Codes = "SPHSPARAELLICYLISASHTORESPHEANOMMPOLDIPOQUADHXAPOCTUDISPMULT";
constexpr int Mpol_Code = 9;

// The text blank-padded or cut to n characters.
std::string Fixed(std::string_view text, std::size_t n) {
  std::string s(text.substr(0, std::min(n, text.size())));
  s.resize(n, ' ');
  return s;
}

// The 4-character field with its text moved to the left.
std::string Left_Adjusted4(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return Fixed(first == std::string_view::npos ? std::string_view() : text.substr(first), 4);
}

bool Is_Digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Two characters of a label followed by two blanks, a digit in second place made a blank.
std::string Two_Character_Key(std::string_view two) {
  std::string key = Fixed(two, 2) + "  ";
  if (Is_Digit(key[1])) key[1] = ' ';
  return key;
}

// Code number 1..15 of the 4-character field, 0 when it holds none of the codes in [first, last].
int Object_Code(std::string_view typ, int first, int last) {
  const std::string t = Fixed(typ, 4);
  for (int d = first; d <= last; ++d)
    if (Object_Codes.substr(std::size_t(4 * (d - 1)), 4) == t) return d;
  return 0;
}

std::string_view Code_Text(int d) { return Object_Codes.substr(std::size_t(4 * (d - 1)), 4); }

void Line(std::string_view text) { platform::Write_Line(Out, text); }

// " NAME " then the values in fields 9 wide with 4 decimals.
void Values_Line(std::string_view prefix, const float* values, int n) {
  std::string text(prefix);
  for (int i = 0; i < n; ++i) text += platform::Format("(f9.4)", values[i]);
  Line(text);
}

// The not-found message of the listing and the screen, then the stop.  For the type of an atom
// (atom > 0, its global number) the atom and its line of the control file are named: a
// misspelt element is mended there.
[[noreturn]] void Not_Found(std::string_view text, std::string_view stop, int atom = 0) {
  const std::string line(QZTV_Strings::Trim(text));
  Line(line);
  Run_IO::Write_Screen_Line(line);
  if (atom > 0) {
    const auto& a = Engine_State::Atom(atom);
    const std::string place = " => The type \"" + std::string(QZTV_Strings::Trim(a.Typ)) + "\" of atom " +
                              std::string(QZTV_Strings::Trim(a.Atom_Label)) +
                              " names no element, ion or object of the scattering tables";
    Line(place);
    Run_IO::Write_Screen_Line(place);
    Run_IO::Write_Control_File_Place(a.Control_Line);
  }
  Run_IO::Stop_With_Message(stop, 1);
  std::abort();  // not reached: a stop with flag 1 ends the program
}

void Coefficients_Not_Found(std::string_view name, int atom = 0) {
  Not_Found(" => Scattering coefficients NOT FOUND for * " + Fixed(name, 4) + " *",
            " Some scattering coefficients NOT FOUND", atom);
}

// The species lists of one pattern while a phase is built.
struct Builder {
  Species_Form_Factor_Arrays& s;
  int count;

  // Species number (1..count) whose name equals the 4-character key, 0 when none.
  int Find(std::string_view key) const {
    const std::string k = Fixed(key, 4);
    for (int i = 1; i <= count; ++i)
      if (Fixed(s.Species_Name[std::size_t(i - 1)], 4) == k) return i;
    return 0;
  }

  // A new species with all its data cleared; a 31st ends the run.
  int Open() {
    ++count;
    if (count > Engine_Limits::N_SPE) {
      Run_IO::Write_Screen_Line(platform::Format("(a,i2)", " => Maximum number of chemical species: ", Engine_Limits::N_SPE));
      Run_IO::Stop_With_Message(" Too many chemical species", 1);
      std::abort();
    }
    const std::size_t k = std::size_t(count - 1);
    s.Species_Name[k].clear();
    s.Species_Values[k].fill(0.0f);
    s.Table_Abscissae[k].fill(0.0f);
    s.Table_Count[k] = 0;
    s.Species_Kind[k] = 0;
    s.Species_Fp[k] = 0.0f;
    s.Species_Fpp[k] = 0.0f;
    return count;
  }
};

// Positions 1-11 of species k from X-ray form-factor entry `row`.
void Copy_Xray_Entry(Species_Form_Factor_Arrays& s, int k, int row) {
  const auto& e = ET::Xray_Form[std::size_t(row - 1)];
  auto& v = s.Species_Values[std::size_t(k - 1)];
  for (int i = 0; i < 4; ++i) {
    v[std::size_t(2 * i)] = e.a[std::size_t(i)];
    v[std::size_t(2 * i + 1)] = e.b[std::size_t(i)];
  }
  v[8] = e.c;
  v[9] = e.a[0] + e.a[1] + e.a[2] + e.a[3] + e.c;
  v[10] = float(e.Z);
}

// Where the f' and f'' of the species a phase opened came from, for the lines after its table.
struct Dispersion_Sources {
  float lambda = 0.0f;
  int column = 0;
  bool line = false, curve = false;
  std::string beside_curve;  // species that took the line table where the others took the curve
};

// A wavelength within this of the K-alpha1 line of the column's anode (K-alpha1, K-alpha2 or
// their mean) takes the values tabulated at the line; any other wavelength those of Sasaki's
// tables at itself.  The window is measured from the anode's K-alpha1 (International Tables),
// not from the wavelength that picks the column: silver's, 0.556363 A, lies 0.003 A short of
// Ag K-alpha1 and would leave Ag K-alpha2 (0.56381 A) outside.
constexpr float Line_Tolerance = 0.005f;
constexpr std::string_view Line_Names[5] = {"Cr", "Fe", "Cu", "Mo", "Ag"};
constexpr float Line_Kalpha1[5] = {2.28970f, 1.93604f, 1.54056f, 0.70930f, 0.55941f};

bool On_The_Line(float lambda, int column) {
  return lambda <= 0.0f || std::abs(lambda - Line_Kalpha1[std::size_t(column - 1)]) <= Line_Tolerance;
}

// f' and f'' of atomic number z: at the column's line when lambda is that line (or 0: not
// given), else at lambda itself from the energy-dependent table, the line's for an element or a
// wavelength that table does not hold; no column gives none (neutrons, electrons).
void Set_Dispersion(Species_Form_Factor_Arrays& s, int k, int z, int column, float lambda, Dispersion_Sources& used) {
  float fp = 0.0f, fpp = 0.0f;
  if (column >= 1 && column <= 5 && z >= 1 && z <= ET::Num_Anomalous) {
    if (!On_The_Line(lambda, column) && ET::Anomalous_At_Wavelength(z, lambda, fp, fpp)) {
      used.curve = true;
    } else {
      const auto& a = ET::Anomalous_Table[std::size_t(z - 1)];
      fp = a.Fp[std::size_t(column - 1)];
      fpp = a.Fpp[std::size_t(column - 1)];
      used.line = true;
      if (!On_The_Line(lambda, column))
        used.beside_curve += " " + Upper_Case(QZTV_Strings::Trim(s.Species_Name[std::size_t(k - 1)]));
    }
    used.lambda = lambda;
    used.column = column;
  }
  s.Species_Fp[std::size_t(k - 1)] = fp;
  s.Species_Fpp[std::size_t(k - 1)] = fpp;
}

// The source of the Dfp and Dfpp columns just listed.
void Dispersion_Source_Lines(const Dispersion_Sources& used) {
  if (!used.line && !used.curve) return;
  const std::size_t c = std::size_t(used.column - 1);
  const std::string line_text =
      platform::Format("(a,f7.5,a)", std::string(Line_Names[c]) + " K-alpha1 line (", Line_Kalpha1[c], " A)");
  Line("");
  if (used.curve) {
    Line(platform::Format("(a,f8.5,a)", " => Dfp, Dfpp at the wavelength", used.lambda, " A, interpolated in " +
                                                                                          std::string(ET::Anomalous_Curve_Source)));
    if (used.line)
      Line(" => Dfp, Dfpp of" + used.beside_curve + ": not in those tables at this wavelength, those of the " + line_text);
  } else {
    Line(" => Dfp, Dfpp tabulated at the " + line_text);
  }
}

void Xray_Species_Line(const Species_Form_Factor_Arrays& s, int k, std::string_view key) {
  const std::size_t i = std::size_t(k - 1);
  std::string text = " " + Upper_Case(Fixed(key, 4)) + " ";
  for (int j = 0; j < 11; ++j) text += platform::Format("(f9.4)", s.Species_Values[i][std::size_t(j)]);
  text += platform::Format("(2f9.4)", s.Species_Fp[i], s.Species_Fpp[i]);
  Line(text);
}

bool Crystal_And_Magnetic(int jbt) { return std::abs(jbt) == 10 || std::abs(jbt) == 15 || jbt == -6; }
bool Carries_Moment(int n_t) { return n_t == 1 || n_t == 3; }

void Xray_Phase(Builder& b, int pattern, int offset, int nat, int column, float lambda, int radiation, bool cm) {
  Dispersion_Sources used;
  Line("");
  Line(" => X-ray scattering coeff. (A1, B1, A2,...C, f(0), Z, Dfp,Dfpp)");
  Line("");
  if (radiation == 4) {
    Line("    These coefficients are used together with the Mott-Bethe formula { fe(s) = 0.023934 * (Z-fx(s))/s^2 } ");
    Line("    for calculating Electron Diffraction Scattering Factors.");
    Line("    The coefficients {a(i), b(i)} below correspond to the calculation of fx(s)= Sum{a(i)exp(-b(i)*s^2)}+c  ");
    Line("");
  }
  auto& s = b.s;
  for (int i = 1; i <= nat; ++i) {
    const auto& atom = Engine_State::Atom(offset + i);
    int& species = Engine_State::Atom_Species(offset + i)[std::size_t(pattern - 1)][0];
    std::string key = Left_Adjusted4(Lower_Case(atom.Typ));
    if (cm && Carries_Moment(atom.N_t)) key = Two_Character_Key(key.substr(1, 2));
    if (int k = b.Find(key)) {
      species = k;
      continue;
    }
    if (int row = ET::Xray_Form_Row(key)) {
      const int k = b.Open();
      species = k;
      Copy_Xray_Entry(s, k, row);
      s.Species_Name[std::size_t(k - 1)] = ET::Xray_Form[std::size_t(row - 1)].Symb;
      Set_Dispersion(s, k, ET::Xray_Form[std::size_t(row - 1)].Z, radiation == 4 ? 0 : column, lambda, used);
      Xray_Species_Line(s, k, key);
      continue;
    }
    const int d = Object_Code(atom.Typ, 1, 8);
    if (d == 0) Coefficients_Not_Found(atom.Typ, offset + i);
    // An object scatters with its chemical species (named by its label) times its own form
    // factor; without a known species it keeps f = 1.
    const std::string object_key = Lower_Case(Fixed(atom.Atom_Label, 2)) + "  ";
    const std::string object_line = " " + std::string(Code_Text(d)) + "   Form-factor of an user-supplied object";
    int k = b.Find(object_key);
    bool listed = k != 0;
    if (k == 0) {
      k = b.Open();
      s.Species_Fp[std::size_t(k - 1)] = 1.0f;
      if (int row = ET::Xray_Form_Row(object_key)) {
        Copy_Xray_Entry(s, k, row);
        s.Species_Name[std::size_t(k - 1)] = ET::Xray_Form[std::size_t(row - 1)].Symb;
        Set_Dispersion(s, k, ET::Xray_Form[std::size_t(row - 1)].Z, column, lambda, used);
        listed = true;
      }
    }
    species = -k;
    Line(object_line);
    if (listed) {
      Line(" => X-ray chemical Species form-factor associated to the object:");
      Xray_Species_Line(s, k, object_key);
    }
  }
  Dispersion_Source_Lines(used);
}

void Neutron_Nuclear_Phase(Builder& b, int pattern, int offset, int nat, bool cm) {
  Line(" => Scattering lengths:");
  Line("");
  auto& s = b.s;
  for (int i = 1; i <= nat; ++i) {
    const auto& atom = Engine_State::Atom(offset + i);
    int& species = Engine_State::Atom_Species(offset + i)[std::size_t(pattern - 1)][0];
    std::string key = Left_Adjusted4(atom.Typ);
    if (cm && Carries_Moment(atom.N_t)) key = Two_Character_Key(key.substr(1, 2));
    if (int k = b.Find(key)) {
      species = k;
      continue;
    }
    if (int row = ET::Element_Row(Upper_Case(key.substr(0, 2)))) {
      const int k = b.Open();
      species = k;
      s.Species_Fp[std::size_t(k - 1)] = ET::Element_Table[std::size_t(row - 1)].Fermi_Length;
      s.Species_Name[std::size_t(k - 1)] = std::string(QZTV_Strings::Trim(key));
      Line(platform::Format("(1x,a4,1x,f8.4)", key, s.Species_Fp[std::size_t(k - 1)]));
      continue;
    }
    const std::string object_key = Upper_Case(Two_Character_Key(Fixed(atom.Atom_Label, 2)));
    const int d = Object_Code(atom.Typ, 1, 15);
    if (d == 0)
      Not_Found(" => Scattering length NOT FOUND for *" + key + " *", " Some scattering length NOT FOUND", offset + i);
    int k = b.Find(object_key);
    bool listed = k != 0;
    if (k == 0) {
      k = b.Open();
      if (int row = ET::Element_Row(object_key.substr(0, 2))) {
        const auto& e = ET::Element_Table[std::size_t(row - 1)];
        s.Species_Fp[std::size_t(k - 1)] = e.Fermi_Length;
        s.Species_Name[std::size_t(k - 1)] = e.Symbol;
        listed = true;
      }
    }
    species = -k;
    const bool magnetic = d >= Mpol_Code;
    Line(" " + Fixed(atom.Atom_Label, 6) + "   " + std::string(Code_Text(d)) + " " +
         (magnetic ? "  User-supplied Refinable Magnetic Form-factor  " : "  Form-factor of an user-supplied object"));
    if (listed)
      Line(platform::Format("(a,a4,1x,f9.4)",
                            magnetic ? " => Associated Fermi length: " : " => Fermi length of the Chemical Species of the object: ",
                            object_key, s.Species_Fp[std::size_t(k - 1)]));
  }
}

void Copy_Magnetic_Row(Species_Form_Factor_Arrays& s, int k, int group, const ET::Mag_Form_Coeff_Type& row) {
  for (int j = 0; j < 7; ++j) s.Species_Values[std::size_t(k - 1)][std::size_t(7 * group + j)] = row.Coeff[std::size_t(j)];
}

void Neutron_Magnetic_Phase(Builder& b, int pattern, int offset, int nat) {
  Line("");
  Line(" => Magnetic form-factor coeff. (A,a,B,b,C,c,D)");
  Line("");
  auto& s = b.s;
  for (int i = 1; i <= nat; ++i) {
    const auto& atom = Engine_State::Atom(offset + i);
    int& species = Engine_State::Atom_Species(offset + i)[std::size_t(pattern - 1)][1];
    const std::string key = Fixed(atom.Typ, 4);
    if (int k = b.Find(key)) {
      species = k;
      continue;
    }
    if (int row = ET::Magnetic_j0_Row(key)) {
      const int k = b.Open();
      species = k;
      Copy_Magnetic_Row(s, k, 0, ET::Magnetic_j0[std::size_t(row - 1)]);
      s.Species_Name[std::size_t(k - 1)] = ET::Magnetic_j0[std::size_t(row - 1)].Symb;
      Values_Line(" " + Fixed(s.Species_Name[std::size_t(k - 1)], 4) + " ", s.Species_Values[std::size_t(k - 1)].data(), 7);
      continue;
    }
    const std::string label = Fixed(atom.Atom_Label, 3);
    const std::string ion_key = Upper_Case(Is_Digit(label[1]) ? "M" + label.substr(0, 2) + " " : "M" + label);
    const int d = Object_Code(atom.Typ, Mpol_Code, 15);
    if (d == 0) Coefficients_Not_Found(atom.Typ, offset + i);
    if (d != Mpol_Code) continue;  // the orbital models handle the atom
    if (int k = b.Find(ion_key)) {
      species = -k;
      Line(" => Spin component of the magnetic moment <j0> :");
      Values_Line(" " + Fixed(s.Species_Name[std::size_t(k - 1)], 4) + " ", s.Species_Values[std::size_t(k - 1)].data(), 7);
      continue;
    }
    const int row = ET::Magnetic_j0_Row(ion_key);
    if (row == 0) Coefficients_Not_Found(atom.Typ, offset + i);
    const int k = b.Open();
    species = -k;
    Copy_Magnetic_Row(s, k, 0, ET::Magnetic_j0[std::size_t(row - 1)]);
    int groups = 1;
    if (row <= ET::Num_Magnetic_j2) {
      Copy_Magnetic_Row(s, k, 1, ET::Magnetic_j2[std::size_t(row - 1)]);
      Copy_Magnetic_Row(s, k, 2, ET::Magnetic_j4[std::size_t(row - 1)]);
      groups = 3;
      if (row > ET::Magnetic_j6_Offset) {
        Copy_Magnetic_Row(s, k, 3, ET::Magnetic_j6[std::size_t(row - ET::Magnetic_j6_Offset - 1)]);
        groups = 4;
      }
    }
    s.Species_Name[std::size_t(k - 1)] = ET::Magnetic_j0[std::size_t(row - 1)].Symb;
    Line(" MPOL   Magnetic Form-factor of an user-supplied object");
    static constexpr std::string_view Group_Text[4] = {"<j0>: ", "<j2>: ", "<j4>: ", "<j6>: "};
    for (int g = 0; g < groups; ++g)
      Values_Line(" " + Fixed(s.Species_Name[std::size_t(k - 1)], 4) + " " + std::string(Group_Text[g]),
                  s.Species_Values[std::size_t(k - 1)].data() + 7 * g, 7);
  }
}

}  // namespace

void Start_Species() {
  Engine_State::Species_Form_Factors.for_all([](Engine_State::Species_Form_Factor_Arrays& s) { s.Species_Count = 0; });
}

void Set_Scattering_Factors(int pattern, int phase, int nat, int nsc_count, int column, int radiation, float lambda) {
  auto& s = Engine_State::Species_Form_Factors(pattern);
  // The additional scattering factors come first, even when no atom uses them.
  Builder b{s, std::max(s.Species_Count, nsc_count)};
  int offset = 0;
  for (int n = 1; n < phase; ++n) offset += Engine_State::Phase(n).Nat;
  const int jbt = Engine_State::Phase(phase).Jbt;
  const bool cm = Crystal_And_Magnetic(jbt);

  Line(" => Scattering coefficients from internal table");
  Line("");
  if (radiation != 1 && radiation != 3) {
    Xray_Phase(b, pattern, offset, nat, column, lambda, radiation, cm);
  } else {
    const bool magnetic_only = std::abs(jbt) == 1 || std::abs(jbt) == 5;
    if (!magnetic_only) Neutron_Nuclear_Phase(b, pattern, offset, nat, cm);
    if (magnetic_only || cm) Neutron_Magnetic_Phase(b, pattern, offset, nat);
  }
  s.Species_Count = b.count;
}

void Xray_Coefficients_By_Label(int species, int pattern) {
  auto& s = Engine_State::Species_Form_Factors(pattern);
  const std::size_t k = std::size_t(species - 1);
  const std::string key = Lower_Case(Fixed(s.Species_Name[k], 4));
  const int row = ET::Xray_Form_Row(key);
  if (row == 0) Coefficients_Not_Found(s.Species_Name[k]);
  Copy_Xray_Entry(s, species, row);
  s.Species_Name[k] = std::string(QZTV_Strings::Trim(key));
}

void Interpolate_Species_Table(int pattern, float x, int species, float& result) {
  const auto& s = Engine_State::Species_Form_Factors(pattern);
  const std::size_t k = std::size_t(species - 1);
  const int n = s.Table_Count[k];
  if (n < 1) return;
  const auto& xs = s.Table_Abscissae[k];
  const auto& ys = s.Species_Values[k];
  if (xs[0] >= x) {
    result = ys[0];
    return;
  }
  if (x >= xs[std::size_t(n - 1)]) {
    result = ys[std::size_t(n - 1)];
    return;
  }
  for (std::size_t i = 0; i + 1 < std::size_t(n); ++i) {
    if (xs[i] <= x && x < xs[i + 1]) {
      const float slope = (ys[i + 1] - ys[i]) / (xs[i + 1] - xs[i]);
      const float step = (x - xs[i]) * slope;
      result = step + ys[i];
      return;
    }
  }
}

}  // namespace Species_Scattering
