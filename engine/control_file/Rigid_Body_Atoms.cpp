// Rigid-body phases: free atoms and groups of atoms, a group opened by the atom whose label
// number is 1 (its position and orientation) and followed by atoms in internal coordinates
// (spherical, Cartesian or cylindrical, converted on request); read and written.
#include "engine/control_file/Control_File.h"
#include "engine/control_file/Integer_Fields.h"
#include "engine/control_file/Control_File_Text.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Strings.h"

#include <cmath>

namespace Control_File {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;

namespace {

constexpr float To_Degrees = 57.29577951308232f;

// KIND (held in Mag) and DEG (held in Vek) of an atom.
int& Kind(int n) { return Atom(n).Mag; }
int& Deg(int n) { return Atom(n).Vek; }

// The kind that a conversion request leaves (0 for no request).
int Target_Kind(int kind) {
  switch (kind) {
    case -1: case -21: return 1;
    case -2: case -12: return 2;
    case -10: case -20: return 0;
    default: return kind;
  }
}

bool Valid_Kind(int kind) { return (kind >= 0 && kind <= 3) || Target_Kind(kind) != kind; }

enum class Role { Free, First, Member };

Role Role_Of(const std::string& label) {
  if (Label_Has_No_Digit(label)) return Role::Free;
  return Label_Number_Is_One(label) ? Role::First : Role::Member;
}

// Slots 9..11 turned from one kind of internal coordinates into another.
void Convert(int n) {
  auto& v = Atom(n).Slots.Value;
  const std::string_view unit = Deg(n) >= 1 ? "D" : "";
  QZTV_Math_3D::Vector3 xyz{};
  float a = v[8], b = v[9], c = v[10];
  switch (Kind(n)) {
    case -1:
      QZTV_Math_3D::Get_Cartesian_From_Spherical(a, b, c, xyz, unit);
      a = xyz[0], b = xyz[1], c = xyz[2];
      break;
    case -2:
      QZTV_Math_3D::Get_Cartesian_From_Spherical(a, b, c, xyz, unit);
      QZTV_Math_3D::Get_Cylindrical_From_Cartesian(xyz, a, b, c, unit);
      break;
    case -10:
      QZTV_Math_3D::Get_Spherical_From_Cartesian({a, b, c}, a, b, c, unit);
      break;
    case -12:
      QZTV_Math_3D::Get_Cylindrical_From_Cartesian({a, b, c}, a, b, c, unit);
      break;
    case -20:
      QZTV_Math_3D::Get_Cartesian_From_Cylindrical(a, b, c, xyz, unit);
      QZTV_Math_3D::Get_Spherical_From_Cartesian(xyz, a, b, c, unit);
      break;
    case -21:
      QZTV_Math_3D::Get_Cartesian_From_Cylindrical(a, b, c, xyz, unit);
      a = xyz[0], b = xyz[1], c = xyz[2];
      break;
    default:
      return;
  }
  v[8] = a, v[9] = b, v[10] = c;
}

// The angles of slot values scaled (radians to degrees): the group's orientation for a first
// atom, the internal angles by the kind.
template <class Values>
void Scale_Angle_Values(Values& v, bool first, int kind) {
  if (first) {
    v[6] *= To_Degrees;
    v[7] *= To_Degrees;
    v[14] *= To_Degrees;
  }
  if (kind == -20 || kind == -10 || kind == 0 || kind == 3) {
    v[9] *= To_Degrees;
    v[10] *= To_Degrees;
  } else if (kind == -12 || kind == -2 || kind == 2) {
    v[9] *= To_Degrees;
  }
}
void Scale_Angles(int n, bool first, int kind) { Scale_Angle_Values(Atom(n).Slots.Value, first, kind); }

// The annealing parameters that are rigid-body angles follow their atoms into degrees.
void Scale_Annealing_Angles() {
  using namespace Run_Dimensions;
  if (Job.Cry != 3 || !NAMPAR.allocated()) return;
  // Limits are numbered by limit; names and box limits by the parameter each limit bounds.
  for (int i = 1; i <= Job.Nre; ++i) {
    const int k = ILI.allocated() && i <= ILI.ubound() ? ILI(i) : 0;
    if (k < NAMPAR.lbound() || k > NAMPAR.ubound()) continue;
    const std::string name = Padded(NAMPAR(k), 20);
    if (name.compare(0, 5, "PhiIn") != 0 && name.compare(1, 4, "hRGB") != 0) continue;
    if (!VL_Ch.allocated() || i > VL_Ch.ubound() || !VL_Ch(i)) continue;
    VL_Ch(i) = false;
    for (auto* a : {&VLIM1, &VLIM2, &VALX, &SVALX})
      if (a->allocated() && k >= a->lbound() && k <= a->ubound()) (*a)(k) *= To_Degrees;
    if (DVX.allocated() && i <= DVX.ubound()) DVX(i) *= To_Degrees;
  }
}

std::string Atom_Message(std::string_view text, int n, int phase) {
  return platform::Format("(A,A,A,I3)", text, std::string(QZTV_Strings::Trim(Atom(n).Atom_Label)), " in Phase: ", phase);
}

}  // namespace

void Read_Rigid_Body_Atoms(int phase) {
  const auto& ph = Phase(phase);
  const int offset = Atom_Offset(phase);
  int group = 0;  // the first atom of the current group
  for (int j = 1; j <= ph.Nat; ++j) {
    const int n = offset + j;
    auto& atom = Atom(n);
    auto& v = atom.Slots.Value;
    auto& c = atom.Slots.Mult;
    atom.N_t = 0;
    if (!Read_Atom_Line("64ffffffffi", phase, j) ||
        !Read_Fields(atom.Atom_Label, atom.Typ, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], atom.Spc) ||
        !Atom_Codes_Within(n, {{Integer_Field::Spc, atom.Spc}}))
      return;
    Take_Atom_Info(n);
    const Role role = Role_Of(Padded(atom.Atom_Label, 6));
    if (role == Role::Free) {
      // A real far from any type code would not round to an integer.
      atom.N_t = std::fabs(v[5]) < 100.0f ? int(std::lround(v[5])) : 100;
      if (!Atom_Type_Known(n)) return;
      if (!Read_Data_Line("ffffff") || !Read_Fields(c[0], c[1], c[2], c[3], c[4])) return;
      if (atom.N_t == 2 || std::abs(atom.N_t) == 4 || std::abs(atom.N_t) == 5) {
        if (!Read_Nuclear_Extra_Lines(n)) return;
      }
      Deg(n) = 0;
      Kind(n) = 0;
    } else if (role == Role::First) {
      if (!Read_Data_Line("ffffffff") || !Read_Fields(std::span<float>(c.data(), 8))) return;
      if (!Read_Data_Line("ffffffffii") || !Read_Fields(std::span<float>(v.data() + 8, 8), Deg(n), Kind(n))) return;
      if (!Field_Within(Integer_Field::Rigid_Body_Deg, Deg(n),
                        " of the group " + std::string(QZTV_Strings::Trim(atom.Atom_Label)) + platform::Format("(A,I0)", " in phase ", phase)))
        return;
      if (!Valid_Kind(Kind(n))) {
        Report_Error({Atom_Message(" Wrong KIND of internal coordinates of group atom ", n, phase)});
        return;
      }
      // A Z-matrix group (P6 4) gives a distance, a bond angle and a torsion angle: only the
      // kinds that read slots 10 and 11 as angles read it right (3, or 0 alike); Cartesian or
      // cylindrical kinds would take the degrees of DEG 1 as radians, and a conversion would
      // turn the triple into other coordinates.
      if (std::lround(std::fabs(v[5])) == 4 &&
          !Code_Known(Kind(n), Kind(n) == 3 || Kind(n) == 0,
                      " => KIND of the Z-matrix group " + std::string(QZTV_Strings::Trim(atom.Atom_Label)),
                      "does not read distance, bond angle and torsion angle: a Z-matrix group (P6 4) takes KIND 3"))
        return;
      if (!Read_Data_Line("fffffff") || !Read_Fields(std::span<float>(c.data() + 8, 7))) return;
      group = n;
    } else {
      if (group == 0) {
        Report_Error({Atom_Message(" No group (label number 1) before the group atom ", n, phase)});
        return;
      }
      Deg(n) = Deg(group);
      Kind(n) = Kind(group);
      if (!Read_Data_Line("ffffffff") || !Read_Fields(c[0], c[1], c[2], c[3], c[4])) return;
      if (!Read_Data_Line("ffffffff") || !Read_Fields(v[8], v[9], v[10])) return;
      if (!Read_Data_Line("fffffff") || !Read_Fields(c[8], c[9], c[10])) return;
    }
    Warn_Atom_Values(n, phase);
    Convert(n);
    if (Deg(n) < 0) Scale_Angles(n, role == Role::First, Kind(n));
  }
  for (int j = 1; j <= ph.Nat; ++j) {
    const int n = offset + j;
    Deg(n) = std::abs(Deg(n));
    Kind(n) = Target_Kind(Kind(n));
  }
}

std::vector<float> Rigid_Body_Values_As_Declared(int n) {
  auto v = Atom(n).Slots.Value;
  if (Deg(n) > 0) Scale_Angle_Values(v, Role_Of(Padded(Atom(n).Atom_Label, 6)) == Role::First, Kind(n));
  return std::vector<float>(v.begin(), v.end());
}

void Write_Rigid_Body_Atoms(int unit, int phase) {
  const auto& ph = Phase(phase);
  const int offset = Atom_Offset(phase);
  platform::Write(unit, "(A)", "!Atom   Typ       x        y        z         B      Occ       P6     THETA     PHI  Spc");
  bool z_matrix = false;
  for (int j = 1; j <= ph.Nat; ++j) z_matrix = z_matrix || std::lround(Atom(offset + j).Slots.Value[5]) == 4;
  platform::Write(unit, "(A)",
                  z_matrix ? "!     dist   Bond-ang  Torsion-ang  X0       Y0       Z0      CHI    Connectiv DEG  KIND"
                           : "!    r/xc/rho the/yc/phi phi/zc/z   X0       Y0       Z0      CHI    P16:SAT   DEG  KIND");
  for (int j = 1; j <= ph.Nat; ++j) {
    const int n = offset + j;
    auto& atom = Atom(n);
    auto& v = atom.Slots.Value;
    const auto& c = atom.Slots.Mult;
    const std::string label = Padded(atom.Atom_Label, 6), type = Padded(atom.Typ, 4);
    const std::string info(QZTV_Strings::Trim(atom.Atom_Info));
    const Role role = Role_Of(label);
    const int deg = Deg(n), kind = Kind(n);
    if (deg > 0) {
      // The run set-up works in radians; the file keeps degrees.
      Scale_Angles(n, role == Role::First, kind);
      Scale_Annealing_Angles();
    }
    const auto slots = [](const auto& a, int first, int count) {
      return std::vector<float>(a.begin() + first - 1, a.begin() + first - 1 + count);
    };
    if (role == Role::Free) {
      std::vector<float> position;
      for (int s = 1; s <= 5; ++s) position.push_back(v[std::size_t(s - 1)] * Output_Factor(phase, s));
      platform::Write(unit, "(A,1X,A,2X,5F9.5,20X,4I3,2X,A/13X,5F9.2)", label, type, position, atom.N_t, 0, 0, atom.Spc,
                      info, slots(c, 1, 5));
      // A free atom with N_t 3 has no betas lines in this layout.
      if (atom.N_t != 3) Write_Nuclear_Extra_Lines(unit, n, "(4X,6F9.5/4X,6F9.2)");
    } else if (role == Role::First) {
      const char* format = nullptr;
      if (deg <= 0)
        format = "(a,1x,a,2x,8f9.5,i3,2x,a/13x,8f9.2/4x,8f9.5,2i6/ 4x,7f9.2)";
      else if (kind == 0 || kind == 3)
        format = "(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A/13X,8F9.2/4X,F9.5,2F9.3,3F9.5,2F9.3,2I6/4X,7F9.2)";
      else if (kind == 1)
        format = "(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A/13X,8F9.2/4X,6F9.5,2F9.3,2I6/4X,7F9.2)";
      else if (kind == 2)
        format = "(A,1X,A,2X,6F9.5,2F9.3,I3,2X,A/13X,8F9.2/4X,F9.5,F9.3,4F9.5,2F9.3,2I6/4X,7F9.2)";
      if (format == nullptr) continue;
      std::vector<float> group = slots(v, 9, 8);
      for (int s = 1; s <= 3; ++s) group[std::size_t(s + 2)] *= Output_Factor(phase, s);
      platform::Write(unit, format, label, type, slots(v, 1, 8), atom.Spc, info, slots(c, 1, 8), group, deg, kind,
                      slots(c, 9, 7));
    } else {
      platform::Write(unit, "(A,1X,A,2X,5F9.5,8X,3I4,7X,I3,2X,A)", label, type, slots(v, 1, 5), int(std::lround(v[5])),
                      int(std::lround(v[6])), int(std::lround(v[7])), atom.Spc, info);
      const char* format = nullptr;
      if (deg <= 0 || kind == 1)
        format = "(13X,5F9.2/4X,3F9.5/4X,3F9.2)";
      else if (kind == 0 || kind == 3)
        format = "(13X,5F9.2/4X,F9.5,2F9.3/4X,3F9.2)";
      else if (kind == 2)
        format = "(13X,5F9.2/4X,F9.5,F9.3,F9.5/4X,3F9.2)";
      if (format != nullptr) platform::Write(unit, format, slots(c, 1, 5), slots(v, 9, 3), slots(c, 9, 3));
    }
  }
}

}  // namespace Control_File
