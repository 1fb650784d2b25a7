#include "engine/exchange/Cif_Rows.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Cif_Files.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Outside_Inputs.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "scattering/QZTV_Element_Tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace Cif_Files {

Refinement_Figures Figures;

namespace Rows {

using namespace Engine_State;
using QZTV_Strings::Strip;
using QZTV_Strings::Trim;

namespace {

constexpr double Eight_Pi2 = 78.95683520871486;
constexpr int Cif_Unit = 61;
constexpr int First_Amplitude_Slot = 97;  // phase slot of mode amplitude k: 97 + k (pattern 1)

// VALX and SVALX of the parameter that drives a slot; 0 for a fixed slot.
float Value_Of(int code) {
  code = std::abs(code);
  return code > 0 && code <= Run_Dimensions::VALX.ubound() ? Run_Dimensions::VALX(code) : 0.0f;
}
float Sigma_Of(int code) {
  code = std::abs(code);
  return code > 0 && code <= Run_Dimensions::SVALX.ubound() ? Run_Dimensions::SVALX(code) : 0.0f;
}

// The number of the refined parameter that drives mode amplitude k of a phase (0: fixed).
int Amplitude_Code(int phase, int k) {
  const int slot = First_Amplitude_Slot + k;
  if (k < 1 || slot > Engine_Limits::MPAR) return 0;
  return Phase_Pattern(phase, 1).Slots.Lcode[std::size_t(slot - 1)];
}

bool Same_Label(const std::string& a, const std::string& b) {
  return QZTV_Strings::Padded(a, 6) == QZTV_Strings::Padded(b, 6);
}

// m / M of an atom's site (1 when the set-up left no multiplicity).
float Site_Fraction(int atom, int general_multiplicity) {
  const float m = float(Atom(atom).Site_Multiplicity) / float(general_multiplicity);
  return m > 0.0f && std::isfinite(m) ? m : 1.0f;
}

}  // namespace

void Lines::Write_And_Close(int unit) const {
  for (const std::string& l : text) platform::Write_Line(unit, l);
  platform::Close_Unit(unit);
}

int Open_Cif(const std::string& file_name, bool append) {
  int unit = platform::Unit_Of_File(file_name);
  if (unit > 0) platform::Close_Unit(unit);
  else unit = platform::Unit_Connected(Cif_Unit) ? platform::Get_Free_Unit_Number() : Cif_Unit;
  if (!append) return Exchange_Files::Open_For_Writing(file_name, unit);
  platform::Open_Options opt;
  opt.status = platform::File_Status::Unknown;
  opt.action = platform::File_Action::Write;
  opt.append = true;
  if (unit >= 1 && platform::Open_Unit(unit, file_name, opt) == 0) return unit;
  Exchange_Files::Report_Unwritten(file_name, unit);
  return -1;
}

std::string Block_Names::Unique(std::string name, int n) {
  for (char& c : name)
    if (c == ' ') c = '_';
  if (name.empty()) name = "phase" + std::to_string(n);
  auto seen = [&](const std::string& s) {
    const std::string u = QZTV_Strings::Upper_Case(s);
    return std::any_of(used.begin(), used.end(), [&](const std::string& x) { return x == u; });
  };
  while (seen(name)) name += "_" + std::to_string(n);
  used.push_back(QZTV_Strings::Upper_Case(name));
  return name;
}

std::string First_Word(const std::string& title) {
  const std::string_view t = QZTV_Strings::Strip(title);
  return std::string(t.substr(0, t.find(' ')));
}

std::string Value_Text(float value, float sigma) {
  return std::string(Trim(QZTV_Strings::Value_Sigma_Text(value, sigma, 40)));
}

std::array<std::array<float, 2>, 6> Cell_Values(int phase, int pattern, bool refined_allowed) {
  const auto& pp = Phase_Pattern(phase, pattern);
  const bool hexagonal = Phase(phase).Phase_Laue_Class >= 8 && Phase(phase).Phase_Laue_Class <= 12;
  std::array<std::array<float, 2>, 6> v;
  for (int j = 1; j <= 6; ++j) {
    const int code = pp.Slots.Lcode[std::size_t(4 + j)];
    const bool refined = refined_allowed && code != 0 && !(hexagonal && j >= 4);
    v[std::size_t(j - 1)] = refined ? std::array<float, 2>{Value_Of(code), Sigma_Of(code)}
                                    : std::array<float, 2>{pp.Phase_Pattern_Cell[std::size_t(j - 1)], 0.0f};
  }
  if (hexagonal) v[1] = v[0];
  return v;
}

std::array<std::string, 6> Cell_Texts(int phase, int pattern, bool refined_allowed) {
  std::array<std::string, 6> t;
  const auto v = Cell_Values(phase, pattern, refined_allowed);
  for (std::size_t j = 0; j < 6; ++j) t[j] = Value_Text(v[j][0], v[j][1]);
  return t;
}

Displacement Atom_Displacement(int phase, int atom) {
  const auto& a = Atom(atom);
  Displacement d;
  if (a.N_t == 0 || a.N_t == 1 || a.N_t == 4) {
    const int code = a.Slots.Lcode[3];
    const float b = code != 0 ? Value_Of(code) : a.Slots.Value[3];
    d.adp = "Uiso";
    d.u_text = Value_Text(float(double(b) / Eight_Pi2), float(double(Sigma_Of(code)) / Eight_Pi2));
  } else if (a.N_t == 2 || a.N_t == 3 || a.N_t == 5) {
    QZTV_Cell_Metrics::Tensor6 beta{}, sbeta{};
    for (int k = 0; k < 6; ++k) {
      beta[std::size_t(k)] = a.Slots.Value[std::size_t(12 + k)];
      sbeta[std::size_t(k)] = Sigma_Of(a.Slots.Lcode[std::size_t(12 + k)]);
    }
    const auto& cell = Phase(phase).Phase_Cell_Record;
    // The structure factors multiply the anisotropic term by the atom's isotropic one,
    // exp(-Biso s^2) = exp(-h (Biso/4 G*) h): the displacement a reader must take is the sum.
    const float biso = a.Slots.Value[3];
    if (biso != 0.0f) {
      constexpr int Row[6] = {0, 1, 2, 0, 0, 1}, Col[6] = {0, 1, 2, 1, 2, 2};
      for (int k = 0; k < 6; ++k) beta[std::size_t(k)] += 0.25f * biso * cell.GR[Row[k]][Col[k]];
    }
    d.u = QZTV_Cell_Metrics::Beta_To_U(beta, cell);
    d.su = QZTV_Cell_Metrics::Beta_To_U(sbeta, cell);
    d.adp = "Uani";
    d.aniso = true;
    d.u_text = Value_Text((d.u[0] + d.u[1] + d.u[2]) / 3.0f, (d.su[0] + d.su[1] + d.su[2]) / 3.0f);
  }
  return d;
}

std::string Coordinate_Text(int phase, int atom, int k, bool from_modes) {
  const auto& a = Atom(atom);
  float sigma = Sigma_Of(a.Slots.Lcode[std::size_t(k - 1)]);
  if (from_modes) {
    const auto& ph = Phase(phase);
    double sum = 0.0;
    const int n = std::min(ph.N_vector_modes, int(ph.Vector_Modes.size()));
    for (int e = 0; e < n; ++e) {
      const auto& mode = ph.Vector_Modes[std::size_t(e)];
      const int code = Amplitude_Code(phase, mode.Nm);
      if (code == 0 || !Same_Label(mode.Atm, a.Atom_Label)) continue;
      const double s = double(mode.Coeff) * double(mode.V[std::size_t(k - 1)]) * double(Sigma_Of(code));
      sum += s * s;
    }
    sigma = float(std::sqrt(sum));
  }
  return Value_Text(a.Slots.Value[std::size_t(k - 1)], sigma);
}

float Chemical_Occupancy(int phase, int atom, int general_multiplicity, bool unit_snap) {
  const float occ = Atom(atom).Slots.Value[4] / Site_Fraction(atom, general_multiplicity) / Phase(phase).Occupation_Multiplier;
  return unit_snap && std::fabs(occ - 1.0f) <= 0.001f ? 1.0f : occ;
}

std::string Occupancy_Text(int phase, int atom, int general_multiplicity, bool from_modes, bool unit_snap) {
  const auto& a = Atom(atom);
  const auto& ph = Phase(phase);
  const float m = Site_Fraction(atom, general_multiplicity), scale = ph.Occupation_Multiplier;
  const float occ = Chemical_Occupancy(phase, atom, general_multiplicity, unit_snap);
  float sigma = Sigma_Of(a.Slots.Lcode[4]) / m / scale;
  if (from_modes && ph.N_occupational_amplitudes > 0) {
    double sum = 0.0;
    const int n = std::min(ph.N_scalar_modes, int(ph.Scalar_Modes.size()));
    for (int e = 0; e < n; ++e) {
      const auto& mode = ph.Scalar_Modes[std::size_t(e)];
      const int code = Amplitude_Code(phase, ph.N_amplitudes + ph.N_magnetic_amplitudes + mode.Nm);
      if (code == 0 || !Same_Label(mode.Atm, a.Atom_Label)) continue;
      const double s = double(mode.Occ_funct) * double(Sigma_Of(code));
      sum += s * s;
    }
    sigma = float(std::sqrt(sum)) / m / scale;
  }
  return Value_Text(occ, sigma);
}

std::string Type_Symbol(int phase, int atom) {
  const auto& a = Atom(atom);
  const std::string typ = QZTV_Strings::Padded(a.Typ, 4);
  const std::string key = QZTV_Strings::Upper_Case(typ);
  std::string t = typ;
  auto blank_digit = [](std::string& s) {
    if (std::isdigit(static_cast<unsigned char>(s[1]))) s[1] = ' ';
  };
  for (const char* model : {"DIPO", "QUAD", "HXAP", "OCTU", "DISP", "MULT", "MPOL"})
    if (key == model) {
      t = QZTV_Strings::Padded(a.Atom_Label, 2);
      blank_digit(t);
    }
  const auto& ph = Phase(phase);
  if ((Engine_State::Phase_Kind(ph.Jbt).crystal_and_magnetic || ph.Shubnikov_Flag) && (a.N_t == 1 || a.N_t == 3)) {
    t = typ.substr(1, 2);
    blank_digit(t);
  }
  t = QZTV_Strings::Padded(t, 6);
  t[0] = char(std::toupper(static_cast<unsigned char>(t[0])));
  t[1] = char(std::tolower(static_cast<unsigned char>(t[1])));
  return t;
}

std::string Row(const std::string& label, std::initializer_list<std::string> pieces) {
  std::string row = " " + std::string(Trim(label));
  for (const std::string& p : pieces) row += " " + std::string(Trim(p));
  return row;
}

void Add_Aniso_Loop(Lines& out, int phase, int first_atom) {
  const int nat = Phase(phase).Nat;
  bool any = false;
  for (int i = 1; i <= nat; ++i) any = any || Atom(first_atom + i).N_t == 2 || Atom(first_atom + i).N_t == 3;
  if (Phase(phase).Atom_Extra_Lines == 0 || !any) return;
  out.Add({" ", "loop_", "    _atom_site_aniso_label ", "    _atom_site_aniso_U_11  ", "    _atom_site_aniso_U_22  ",
           "    _atom_site_aniso_U_33  ", "    _atom_site_aniso_U_12  ", "    _atom_site_aniso_U_13  ",
           "    _atom_site_aniso_U_23  ", "    _atom_site_aniso_type_symbol"});
  for (int i = 1; i <= nat; ++i) {
    const int a = first_atom + i;
    if (Atom(a).N_t != 2 && Atom(a).N_t != 3) continue;
    const Displacement d = Atom_Displacement(phase, a);
    std::string row = Row(Atom(a).Atom_Label, {});
    for (int k = 0; k < 6; ++k) row += " " + Value_Text(d.u[std::size_t(k)], d.su[std::size_t(k)]);
    out.Add(row + "  " + Type_Symbol(phase, a));
  }
}

void Add_Trailer(Lines& out) {
  out.Add({" ", "# The following lines are used to test the character set of files sent by     ",
           "# network email or other means. They are not part of the CIF data set.        ",
           "# abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789              ",
           "# !@#$%^&*()_+{}:\"~<>?|\\-=[];'`,./ "});
}

Cell_Formula Formula_Of(int p, int J) {
  const std::vector<Outside_Inputs::Species_Count> content = Outside_Inputs::Cell_Content(J, p, First_Atom(p));
  Cell_Formula f;
  if (content.empty()) return f;
  // The formula unit the job describes is that of the first site, which the composition takes
  // as fully occupied: Z is its multiplicity (two molecules in the asymmetric unit stay two, and
  // a half-occupied mixed site keeps its halves). Without a multiplicity, the greatest common
  // divisor of the whole counts.
  const int first_site = Phase(p).Nat >= 1 ? Atom(First_Atom(p) + 1).Site_Multiplicity : 0;
  const int z = first_site >= 1 ? first_site : Outside_Inputs::Formula_Units(content);
  f.z = std::to_string(z);
  // Species of one element (Fe2+, Fe3+) count together; the element is the label's letters.
  std::map<std::string, double> elements;
  for (const auto& c : content) {
    const std::string name = Outside_Inputs::Element_Name(Outside_Inputs::Species_Label(c.Species, J));
    std::size_t n = 0;
    while (n < name.size() && n < 2 && std::isalpha(static_cast<unsigned char>(name[n]))) ++n;
    elements[name.substr(0, n)] += double(c.Count) / z;
  }
  std::vector<std::string> order;
  const bool carbon = elements.count("C") != 0;
  if (carbon) order = {"C"};
  if (carbon && elements.count("H") != 0) order.push_back("H");
  for (const auto& e : elements)
    if (std::find(order.begin(), order.end(), e.first) == order.end()) order.push_back(e.first);
  std::string sum;
  double weight = 0.0;
  for (const std::string& e : order) {
    const double count = elements[e];
    weight += count * double(QZTV_Element_Tables::Element_Atomic_Weight(QZTV_Strings::Upper_Case(e)));
    std::string number;
    if (std::abs(count - std::round(count)) < 5.0e-4) {
      if (std::lround(count) != 1) number = std::to_string(std::lround(count));
    } else {
      number = std::string(Strip(platform::Format("(F12.3)", float(count))));
      while (number.back() == '0') number.pop_back();
    }
    sum += (sum.empty() ? "" : " ") + e + number;
  }
  f.sum = "'" + sum + "'";
  if (weight > 0.0) f.weight = std::string(Strip(platform::Format("(F12.2)", float(weight))));
  return f;
}

std::string Hermann_Mauguin_With_Setting(const QZTV_Symmetry::SpaceGroup_Type& g) {
  std::string hm(Trim(g.HM_Symbol));
  const std::size_t colon = hm.find(':');
  if (colon != std::string::npos) {
    std::string base(Trim(hm.substr(0, colon)));
    return base + " :" + std::string(Strip(hm.substr(colon + 1)));
  }
  // The tabulated rows of the second origin and of hexagonal axes carry no qualifier: it is the
  // setting choice of the row.
  const std::string choice(Strip(g.Setting_Choice));
  if (!hm.empty() && !choice.empty() && (choice[0] == '2' || choice[0] == 'H')) hm += std::string(" :") + choice[0];
  return hm;
}

namespace {

// Whether the group that the record's name builds holds the record's own operators (modulo
// the cell): a name in another setting would give readers another cell.
bool Name_Gives_Operators(const QZTV_Symmetry::SpaceGroup_Type& g) {
  const std::string hm(Trim(g.HM_Symbol)), hall(Trim(g.Hall_Symbol));
  if (hm.empty() && hall.empty()) return false;
  QZTV_Symmetry::SpaceGroup_Type built;
  QZTV_Symmetry::Init_Err_Symmetry();
  if (!hall.empty())
    QZTV_Symmetry::Set_SpaceGroup(hall, built, std::nullopt, std::nullopt, "HAL");
  else
    QZTV_Symmetry::Set_SpaceGroup(hm, built);
  if (QZTV_Symmetry::Symmetry_Error || built.Multiplicity != g.Multiplicity) return false;
  const int n = std::min(g.Multiplicity, int(g.Operators.size()));
  for (int i = 0; i < n; ++i) {
    const auto& a = g.Operators[std::size_t(i)];
    const bool found = std::any_of(built.Operators.begin(), built.Operators.end(), [&](const auto& b) {
      if (a.Rotation != b.Rotation) return false;
      for (std::size_t c = 0; c < 3; ++c) {
        const float d = a.Translation[c] - b.Translation[c];
        if (std::abs(d - std::round(d)) > 2.0e-4f) return false;
      }
      return true;
    });
    if (!found) return false;
  }
  return true;
}

}  // namespace

// The symmetry lines, the operator loop and the cell lines of a phase block (full and simple CIF).
// Readers take the group from different items: some from the Hermann-Mauguin name alone (so it
// carries the origin or axes choice), some from the Hall symbol, some from the operators under
// the current or the older item names; every one of them is written, all telling one setting.
void Add_Symmetry_And_Cell(Lines& o, int p, int J) {
  // A group given operator by operator (a magnetic phase's list of operators, or a magnetic
  // group in a setting of its own) may have no name, or the name of its parent group in another
  // setting; the readers that take the group from its name alone would build another cell. Such
  // a list that is a tabulated setting is named from the table; any other has no name.
  QZTV_Symmetry::SpaceGroup_Type named = Phase(p).Phase_Space_Group;
  // Building a group sets the module's error and lattice state: the writer leaves both as they were.
  const bool error = QZTV_Symmetry::Symmetry_Error;
  const std::string message = QZTV_Symmetry::Symmetry_Error_Message;
  const QZTV_Symmetry::Lattice_State_Type lattice = QZTV_Symmetry::Lattice_State;
  const bool unnamed = Trim(named.HM_Symbol).empty() && Trim(named.Hall_Symbol).empty();
  if (named.Multiplicity > 1 && (unnamed || !Name_Gives_Operators(named))) {
    // Rebuilt from its operators as generators, the record gets its lattice and is identified.
    QZTV_Symmetry::SpaceGroup_Type copy;
    const int n = std::min(named.Multiplicity, int(named.Operator_Texts.size()));
    std::vector<std::string> texts(named.Operator_Texts.begin(), named.Operator_Texts.begin() + n);
    QZTV_Symmetry::Set_SpaceGroup("", copy, std::span<const std::string>(texts), n, "GEN");
    named.HM_Symbol.clear();
    named.Hall_Symbol.clear();
    const bool identified = copy.Number >= 1 && copy.Number <= 230 && Trim(copy.HM_Symbol) != "Unknown";
    if (identified && Trim(named.Crystal_System).empty()) named.Crystal_System = copy.Crystal_System;
    copy.Operators = named.Operators;
    copy.Multiplicity = named.Multiplicity;
    if (identified && Name_Gives_Operators(copy)) {
      named.HM_Symbol = copy.HM_Symbol;
      named.Hall_Symbol = copy.Hall_Symbol;
      named.Number = copy.Number;
      named.Setting_Choice = copy.Setting_Choice;
    } else {
      // The tabulated group (the identified one, or the number the phase carries) with its
      // origin moved: the Hall symbol takes the shift "(p q r)" in twelfths, which readers (this
      // program too) build the operators from; the Hermann-Mauguin name, which cannot tell the
      // origin, stays unknown.
      std::string base = identified ? std::string(Trim(copy.Hall_Symbol)) : std::string();
      if (base.empty() && named.Number >= 1 && named.Number <= 230) {
        QZTV_Symmetry::SpaceGroup_Type tabulated;
        QZTV_Symmetry::Set_SpaceGroup(std::to_string(named.Number), tabulated);
        if (!QZTV_Symmetry::Symmetry_Error) base = std::string(Trim(tabulated.Hall_Symbol));
      }
      for (int k = 0; !base.empty() && k < 12 * 12 * 12 && Trim(named.Hall_Symbol).empty(); ++k) {
        copy.HM_Symbol.clear();
        copy.Hall_Symbol = base + " (" + std::to_string(k / 144) + " " + std::to_string(k / 12 % 12) + " " +
                           std::to_string(k % 12) + ")";
        if (Name_Gives_Operators(copy)) named.Hall_Symbol = copy.Hall_Symbol;
      }
    }
  }
  QZTV_Symmetry::Symmetry_Error = error;
  QZTV_Symmetry::Symmetry_Error_Message = message;
  QZTV_Symmetry::Lattice_State = lattice;
  const auto& g = named;
  const std::string system(Trim(g.Crystal_System));
  // A name the group does not have is unknown ("?"), not empty: readers take an empty name for
  // a group of its own (P 1) and build the cell from it instead of from the operators.
  const auto name = [](const std::string& text) { return text.empty() ? std::string("?") : "'" + text + "'"; };
  const std::string hm = name(Hermann_Mauguin_With_Setting(g)), hall = name(std::string(Trim(g.Hall_Symbol)));
  o.Add({"_symmetry_cell_setting                " + (system.empty() ? std::string("?") : system),
         "_symmetry_space_group_name_H-M       " + hm, "_symmetry_space_group_name_Hall      " + hall,
         "_space_group_name_H-M_alt            " + hm, "_space_group_name_Hall               " + hall});
  if (g.Number >= 1 && g.Number <= 230) o.Add("_space_group_IT_number               " + std::to_string(g.Number));
  const int n_ops = std::min(g.Multiplicity, int(g.Operator_Texts.size()));
  for (const char* item : {"    _symmetry_equiv_pos_as_xyz   #<--must include 'x,y,z'", "    _space_group_symop_operation_xyz"}) {
    o.Add({" ", "loop_", item});
    for (int k = 1; k <= n_ops; ++k) o.Add("'" + std::string(Trim(g.Operator_Texts[std::size_t(k - 1)])) + "'");
  }
  o.Add(" ");
  const auto cell = Cell_Texts(p, J, std::abs(Pattern(J).Job) < 2);
  const char* tags[6] = {"_cell_length_a                       ", "_cell_length_b                       ",
                         "_cell_length_c                       ", "_cell_angle_alpha                    ",
                         "_cell_angle_beta                     ", "_cell_angle_gamma                    "};
  for (int j = 0; j < 6; ++j) o.Add(tags[j] + std::string(Strip(cell[std::size_t(j)])));
  const auto& vol = Figures.Volume[std::size_t(p)][std::size_t(J)];
  o.Add({"_cell_volume                         " + std::string(Strip(Value_Text(vol[0], std::sqrt(std::max(vol[1], 0.0f))))),
         "_cell_formula_units_Z                " + Formula_Of(p, J).z, "_cell_measurement_temperature        ?"});
}

// The atom-site loop of a phase (full and simple CIF): label, x, y, z, U, occupancy, ADP type
// and type symbol.
void Add_Atom_Sites(Lines& o, int p, int first_atom, bool from_modes) {
  if (Phase(p).Nat < 1) return;
  o.Add({"loop_", "    _atom_site_label", "    _atom_site_fract_x", "    _atom_site_fract_y", "    _atom_site_fract_z",
         "    _atom_site_U_iso_or_equiv", "    _atom_site_occupancy", "    _atom_site_adp_type",
         "    _atom_site_type_symbol"});
  const int general = Phase(p).Phase_Space_Group.Multiplicity;
  for (int i = 1; i <= Phase(p).Nat; ++i) {
    const int a = first_atom + i;
    const Displacement d = Atom_Displacement(p, a);
    o.Add(Row(Atom(a).Atom_Label,
              {Coordinate_Text(p, a, 1, from_modes), Coordinate_Text(p, a, 2, from_modes),
               Coordinate_Text(p, a, 3, from_modes), d.u_text, Occupancy_Text(p, a, general, from_modes, false)}) +
          " " + d.adp + " " + Type_Symbol(p, a));
  }
}

void Add_Profile_Agreement(Lines& o, const Pattern_Figures& fig) {
  auto F = [](const char* tag, float x) { return platform::Format("(A,F12.4)", tag, x); };
  o.Add({"#  The following profile R-factors are NOT CORRECTED for background",
         "#  The sum is extended to all non-excluded points.", "#  These are the current CIF standard", " ",
         F("_pd_proc_ls_prof_R_factor          ", fig.Rp), F("_pd_proc_ls_prof_wR_factor         ", fig.Rwp),
         F("_pd_proc_ls_prof_wR_expected       ", fig.Rexp), " ",
         "#  The following profile R-factors are CORRECTED for background",
         "#  The sum is extended to all non-excluded points.",
         "#  These items are not in the current CIF standard, but are defined above", " ",
         F("_pd_proc_ls_prof_cR_factor          ", fig.Conv_Rp), F("_pd_proc_ls_prof_cwR_factor         ", fig.Conv_Rwp),
         F("_pd_proc_ls_prof_cwR_expected       ", fig.Conv_Rexp), " ",
         "#  The following items are not in the CIF standard, but are defined above", " ",
         F("_pd_proc_ls_prof_chi2           ", fig.Chi2), F("_pd_proc_ls_prof_echi2          ", fig.Bragg_Chi2)});
}

int First_Atom(int phase) {
  int o = 0;
  for (int j = 1; j < phase; ++j) o += Phase(j).Nat;
  return o;
}

}  // namespace Rows
}  // namespace Cif_Files
