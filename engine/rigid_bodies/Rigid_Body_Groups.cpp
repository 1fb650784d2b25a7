// The set-up of the rigid-body groups of a phase, full and fast.  Both walk the phase's atoms
// in order: a header atom (label number 1) opens a group and decodes its code, every group atom
// gets its position from the group's origin, orientation and its internal coordinates; the
// full set-up also reads the TLS tensors, orients three-point groups, builds the Euler
// derivative matrices and the centres of mass, opens the orientation file and lists the
// groups.  The fast one (the searches) only places the atoms.
#include "engine/rigid_bodies/Element_Mass_Table.h"
#include "engine/rigid_bodies/Rigid_Bodies.h"
#include "engine/rigid_bodies/Rigid_Body_Internal.h"
#include "engine/rigid_bodies/Rigid_Body_Math.h"

#include "crystal/QZTV_Geometry.h"
#include "engine/services/Engine_Limits.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Engine_Units::Out_Unit;

namespace Rigid_Bodies {

using Engine_Limits::NATS;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using namespace rb_math;

platform::Array1<Rigid_Group_Type> Rigid_Group_Table(1, Max_Groups);
int N_Groups = 0;
int Current_First_Group = 0;
int Zmatrix_Before = 0;
int Zmatrix_Count = 0;
platform::Array1<int> Zmatrix_First_Atom(1, Max_Groups);
platform::Array1<int> Zmatrix_Atom_Count(1, Max_Groups);
platform::Array1<std::string> Label_Letters(1, NATS, "  ");
platform::Array1<int> Label_Number(1, NATS);
platform::Array1<Vec3> Internal_Coordinates(1, NATS);
platform::Array1<Vec3> Group_Cartesian(1, NATS);

namespace rb_detail {

float& Slot(int a, int j) { return Atom(a).Slots.Value[std::size_t(j - 1)]; }
Vec3 Slot_Vector(int a, int j) { return {Slot(a, j), Slot(a, j + 1), Slot(a, j + 2)}; }
void Set_Slot_Vector(int a, int j, const Vec3& v) {
  for (int k = 0; k < 3; ++k) Slot(a, j + k) = v[std::size_t(k)];
}
std::string Label_Text(int a) { return QZTV_Strings::Padded(Atom(a).Atom_Label, 6); }
std::string Type_Text(int a) { return QZTV_Strings::Padded(Atom(a).Typ, 4); }
void Stop(std::string_view text) { Run_IO::Stop_With_Message(text, 1); }

bool Atom_Mass(int a, float& mass) {
  std::string symbol = Type_Element_Symbol(Type_Text(a));
  int missing = 0;
  mass = 0.0f;
  Element_Index(symbol, mass, missing);
  return missing == 0;
}

}  // namespace rb_detail

using namespace rb_detail;

// ---------------------------------------------------------------------------------------
// Labels and masses
// ---------------------------------------------------------------------------------------

bool Label_Species_Number(std::string_view label, std::string& letters, int& number, int length) {
  const std::string text = QZTV_Strings::Padded(label, std::size_t(std::max(length, 0)));
  const std::string_view used = QZTV_Strings::Trim(text);
  number = 0;
  const std::size_t digit = used.find_first_of("0123456789");
  if (digit == std::string_view::npos) {
    letters = QZTV_Strings::Padded(used.substr(0, 2), 2);
    return true;
  }
  letters = QZTV_Strings::Padded(used.substr(0, std::min<std::size_t>(digit, 2)), 2);
  int value = 0;
  if (platform::List_Read(used.substr(digit), value) != 0) return false;
  number = value;
  return true;
}

void Element_Index(std::string& symbol, float& mass, int& missing) {
  symbol = QZTV_Strings::Padded(symbol, 2);
  for (char& c : symbol)
    if (c >= 'a') c = char(c - 32);
  for (int i = 0; i < Element_Mass_Count; ++i)
    if (Element_Mass_Symbols.substr(std::size_t(2 * i), 2) == symbol) {
      mass = Element_Masses[std::size_t(i)];
      missing = 0;
      return;
    }
  missing = 1;
}

std::string Type_Element_Symbol(std::string_view type) {
  const std::string_view head = type.substr(0, std::min<std::size_t>(type.size(), 2));
  const std::size_t end = head.find_first_of("0123456789+-");
  return QZTV_Strings::Padded(head.substr(0, end), 2);
}

// ---------------------------------------------------------------------------------------
// The set-up
// ---------------------------------------------------------------------------------------

namespace {

// Shown once per process.
bool Banner_Shown = false;

void Write_Banner() {
  if (Banner_Shown) return;
  Banner_Shown = true;
  const std::string banner = "Rigid-body-constraints / TLS option  Version 2.0 (January 2005)";
  const std::string second =
      QZTV_Strings::Padded("Groups of atoms: origin, Euler angles and internal coordinates; T, L, S", 72);
  const std::string rule(72, '=');
  Run_IO::Write_Screen_Line("");
  Run_IO::Write_Screen_Line(platform::Format("(8X,A)", banner));
  Run_IO::Write_Screen_Line("");
  Run_IO::Write_Screen_Line(platform::Format("(4X,A)", second));
  Run_IO::Write_Screen_Line("    " + rule);
  platform::Write(Out_Unit, "(/,8X,A,/,/,4X,A,/,4X,A,/)", banner, second, rule);
}

// The orientation file of the phase, opened until its atom lines are written; the run goes
// on without it when it cannot be opened.
void Open_Orientation_File(int phase) {
  if (Phase(phase).Ort_Written) return;
  const std::string name = std::string(QZTV_Strings::Trim(Run_IO::Job_Code)) + std::to_string(phase) + ".ort";
  if (platform::Open_Unit(139 + phase, name, {platform::File_Status::Unknown}) != 0) {
    const std::string reason = platform::Iostat_Message(platform::IOSTAT_OS);
    Run_IO::Write_Screen_Line(" => The orientation file could not be opened: " + name);
    platform::Note_Unwritten(name, reason);  // the run ends with a non-zero status, naming it
  }
}

// A code and its two decimals: m = nint(100 |p|) gives the whole part m / 100 and the decimals
// m mod 100, so that 2.53 reads as 2 and 53 (rounding p itself first would read kind 3 and -47).
void Split_Code(float p, int& whole, int& decimals) {
  const long m = std::lround(100.0f * std::fabs(p));
  whole = int(m / 100);
  decimals = int(m % 100);
}

// What the set-up of one phase keeps while it walks the atoms.
struct Walk {
  bool full = true;
  int pattern = 1, phase = 1, nat = 0, first = 0;
  int tls_base = TLS_Slot_Base;
  Mat3 frame{};  // the three-point frame of the current kind-3 group
  const Cell_Type* cell = nullptr;
};

int Job_Atom_Count(const Walk& w) {
  int total = 0;
  for (int p = 1; p <= std::min(Job.Nph, Engine_Limits::NPHT); ++p) total += Phase(p).Nat;
  return std::max(total, w.first + w.nat);
}

bool Satellite_Error(int g) {
  Run_IO::Write_Screen_Line(platform::Format("(A,I2,A)", " => The satellite group No", g, " has not a reference group"));
  Run_IO::Write_Screen_Line("   or the reference group is not correct");
  Stop(" Satellite group without ref. group");
  return false;
}

// The satellite's reference atoms: atom 1 must lie in its reference group, an earlier group of
// the phase; the origin and the orientation follow from them.
bool Set_Satellite(Walk& w, int a, int g) {
  Rigid_Group_Type& G = Rigid_Group_Table(g);
  G.Ref_Group = G.IPG;
  Split_Code(Slot(a, 16), G.Ref_Atom_1, G.Ref_Atom_2);
  int count = Current_First_Group;
  bool found = false;
  for (int b = w.first + 1; b <= w.first + w.nat && !found; ++b) {
    std::string letters;
    int number = 0;
    Label_Species_Number(Atom(b).Atom_Label, letters, number, 6);
    if (number == 1) ++count;
    found = b == G.Ref_Atom_1 && count == G.Ref_Group;
  }
  if (!found || (G.Ref_Atom_2 != 0 && G.Ref_Atom_2 > Job_Atom_Count(w))) return Satellite_Error(g);
  if (count >= g) {
    Stop("Put Main Group before its satellites");
    return false;
  }
  G.Ref_Point_1 = Slot_Vector(G.Ref_Atom_1, 1);
  Set_Slot_Vector(a, 12, G.Ref_Point_1);
  if (G.Ref_Atom_2 != 0) {
    G.Ref_Point_2 = Slot_Vector(G.Ref_Atom_2, 1);
    float r = 0.0f, theta = 0.0f, phi = 0.0f;
    QZTV_Math_3D::Get_Spherical_From_Cartesian(Mat_Vec(w.cell->Cr_Orth_cel, Sub(G.Ref_Point_1, G.Ref_Point_2)), r,
                                               theta, phi);
    Slot(a, 7) = theta;
    Slot(a, 8) = phi;
  } else {
    Slot(a, 7) = Rigid_Group_Table(G.Ref_Group).Theta;
    Slot(a, 8) = Rigid_Group_Table(G.Ref_Group).Phi;
  }
  return true;
}

// Phi, Theta and Chi of the frame of the header's three points, written into its slots.  Points
// on one line fix no frame: the group then keeps the angles its slots hold.
void Set_Three_Point_Frame(Walk& w, int a, int g) {
  float phi = Slot(a, 8), theta = Slot(a, 7), chi = Slot(a, 15);
  QZTV_Geometry::Clear_Module_Error();
  QZTV_Geometry::Frame_Orientation(Slot_Vector(a, 1), Slot_Vector(a, 9), Slot_Vector(a, 12), w.cell->Cr_Orth_cel, phi,
                                   theta, chi, &w.frame);
  if (QZTV_Geometry::Geometry_Error) w.frame = QZTV_Geometry::Euler_Rotation_Matrix(phi, theta, chi);
  Slot(a, 8) = phi;
  Slot(a, 7) = theta;
  Slot(a, 15) = chi;
  Slot(a, 6) = Slot(a, 6) < 0.0f ? -1.0f : 1.0f;
  Rigid_Group_Table(g).Chi = chi;
}

bool Set_TLS_Tensors(Walk& w, int g) {
  Rigid_Group_Type& G = Rigid_Group_Table(g);
  G.TLS_Flag = 1;
  G.T = {};
  G.L = {};
  G.S = {};
  if (w.tls_base > TLS_Last_Base) {
    Run_IO::Write_Screen_Line("==> Dimension of MPAR = " + std::to_string(Engine_Limits::MPAR) +
                              " too low ! Dimension required : " + std::to_string(w.tls_base + 21));
    Stop("Dimension out of range with TLS option");
    return false;
  }
  auto& slots = Engine_State::Phase_Pattern(w.phase, w.pattern).Slots.Value;
  auto slot = [&](int k) -> float& { return slots[std::size_t(w.tls_base + k - 1)]; };
  for (int k = 0; k < 6; ++k) G.T[std::size_t(k)] = slot(k + 1);
  for (int k = 0; k < 6; ++k) G.L[std::size_t(k)] = slot(k + 7);
  for (int k = 0; k < 9; ++k) G.S[std::size_t(k)] = slot(k + 13);
  // The trace of S is undetermined by the data: S22 follows the other two.
  G.S[1] = -(G.S[0] + G.S[2]);
  slot(14) = G.S[1];
  w.tls_base += 21;
  return true;
}

// A header atom: the group's code and orientation.
bool Open_Group(Walk& w, int a, const std::string& letters) {
  const int g = ++N_Groups;
  if (N_Groups > Max_Groups) {
    Stop(platform::Format("(A,I3)", "  Number of groups greater than maximum: ", Max_Groups));
    return false;
  }
  Rigid_Group_Type& G = Rigid_Group_Table(g);
  if (w.full) G = Rigid_Group_Type{};
  G.Letters = letters;
  float& p6 = Slot(a, 6);
  if (std::abs(Job.Cry) >= 2) p6 = std::fabs(p6);
  int kind = 0;
  Split_Code(p6, kind, G.IPG);
  if (p6 < 0.0f) kind = -kind;
  G.Chi = 0.0f;
  G.Mass = 0.0f;
  G.Centre_Of_Mass = {};
  if (kind == 0) {
    kind = 1;
    p6 = 1.0f;
  }
  G.Kind = kind;
  switch (std::abs(kind)) {
    case 1:
      G.Chi = Slot(a, 15);
      break;
    case 2:
      if (!Set_Satellite(w, a, g)) return false;
      G.Chi = Slot(a, 15);
      break;
    case 3:
      if (w.full) Set_Three_Point_Frame(w, a, g);
      break;
    case 4:
      ++Zmatrix_Count;
      Zmatrix_First_Atom(Zmatrix_Count) = a;
      Zmatrix_Atom_Count(Zmatrix_Count) = 0;
      G.Chi = Slot(a, 15);
      break;
    case 5:
      G.Chi = Slot(a, 15);
      if (w.full && !Set_TLS_Tensors(w, g)) return false;
      break;
    default:
      if (!w.full) break;
      Run_IO::Write_Screen_Line(platform::Format("(A,I2,A)", " => Group No", g, " unknown option"));
      Stop(" abs(P6) must be equal to: 1, 2, 3, 4 OR 5");
      return false;
  }
  G.Theta = Slot(a, 7);
  G.Phi = Slot(a, 8);
  G.Rotation = Mat_Mul(Rz(G.Phi), Ry(G.Theta));
  G.Chi_Rotation = Rz(G.Chi);
  if (w.full) {
    G.Euler_Matrix = Mat_Mul(G.Rotation, G.Chi_Rotation);
    G.Euler_dTheta = Mat_Mul(Mat_Mul(Rz(G.Phi), dRy(G.Theta)), G.Chi_Rotation);
    G.Euler_dPhi = Mat_Mul(Mat_Mul(dRz(G.Phi), Ry(G.Theta)), G.Chi_Rotation);
    G.Euler_dChi = Mat_Mul(G.Rotation, dRz(G.Chi));
  }
  G.Origin = std::abs(kind) == 2 ? G.Ref_Point_1 : Slot_Vector(a, 12);
  return true;
}

// Internal coordinates (r, theta, phi) of a member from slots 9-11 as its KIND reads them;
// any other KIND keeps the stored ones.
void Read_Internal_Coordinates(int a) {
  const Vec3 s = Slot_Vector(a, 9);
  Vec3& ic = Internal_Coordinates(a);
  switch (Atom(a).Mag) {
    case 0:
      ic = s;
      break;
    case 1:
      QZTV_Math_3D::Get_Spherical_From_Cartesian(s, ic[0], ic[1], ic[2]);
      break;
    case 2: {
      Vec3 xyz{};
      QZTV_Math_3D::Get_Cartesian_From_Cylindrical(s[0], s[1], s[2], xyz);
      QZTV_Math_3D::Get_Spherical_From_Cartesian(xyz, ic[0], ic[1], ic[2]);
      break;
    }
    default:
      break;
  }
}

bool Add_To_Centre_Of_Mass(int a, int g) {
  const Rigid_Group_Type& G = Rigid_Group_Table(g);
  Rigid_Group_Type& R = Rigid_Group_Table(std::abs(G.Kind) == 2 ? G.Ref_Group : g);
  if (R.IPG != 1) return true;
  float m = 0.0f;
  if (!Atom_Mass(a, m)) {
    Run_IO::Write_Screen_Line(
        platform::Format("(3A)", " => Undefined atom : ", Type_Text(a), " in centre of mass calculations"));
    Stop(" Problem with IPG=1 option");
    return false;
  }
  const Vec3& gc = Group_Cartesian(a);
  for (int k = 0; k < 3; ++k)
    R.Centre_Of_Mass[std::size_t(k)] = (R.Centre_Of_Mass[std::size_t(k)] * R.Mass + gc[std::size_t(k)] * m) / (R.Mass + m);
  R.Mass += m;
  return true;
}

// A group atom (the header included): its position from the group.
bool Place_Member(Walk& w, int a, const std::string& letters) {
  const int g = N_Groups;
  const bool open = g > Current_First_Group;
  if (!open || Rigid_Group_Table(g).Letters != letters) {
    const std::string group_letters = open ? Rigid_Group_Table(g).Letters : std::string("  ");
    const std::string label(QZTV_Strings::Trim(Label_Text(a)));
    Run_IO::Write_Screen_Line(" =>PB : Atoms in a group must have the same label i.e \"" + group_letters + "\"");
    // A molecule read from a file labels its atoms by element (C1 ... N10): the user must see
    // which atom broke the rule and what the rule is.
    Run_IO::Write_Screen_Line(
        " =>PB : atom " + label + " (atom " + std::to_string(a - w.first) + " of the phase) has the letters \"" +
        std::string(QZTV_Strings::Trim(letters)) + "\", " +
        (open ? "but the open group has \"" + std::string(QZTV_Strings::Trim(group_letters)) + "\""
              : std::string("but no group is open (a group starts with the number 1)")));
    Run_IO::Write_Screen_Line(
        " =>PB : a group's atoms are labelled by the letters of the group and their number: X1 opens group X, X2, X3 ... "
        "follow, a number 0 marks an atom outside any group");
    Stop("  Atoms in a group must have the same label: " + label);
    return false;
  }
  const Rigid_Group_Type& G = Rigid_Group_Table(g);
  const Mat3& orth = w.cell->Orth_Cr_cel;
  Vec3& ic = Internal_Coordinates(a);
  Vec3 v{};
  switch (std::abs(G.Kind)) {
    case 1:
    case 2:
    case 5: {
      Read_Internal_Coordinates(a);
      QZTV_Math_3D::Get_Cartesian_From_Spherical(ic[0], ic[1], ic[2] + G.Chi, v);
      const Vec3 gc = Mat_Vec(G.Rotation, v);
      if (w.full) Group_Cartesian(a) = gc;
      Set_Slot_Vector(a, 1, Add(G.Origin, Mat_Vec(orth, gc)));
      break;
    }
    case 3: {
      if (!w.full) return true;
      const Vec3 u = Mat_T_Vec(w.frame, Mat_Vec(w.cell->Cr_Orth_cel, Sub(Slot_Vector(a, 1), G.Origin)));
      QZTV_Math_3D::Get_Spherical_From_Cartesian(u, ic[0], ic[1], ic[2]);
      Set_Slot_Vector(a, 9, ic);
      // The slots now hold spherical coordinates, and the next set-up reads them as such.
      Atom(a).Mag = 0;
      QZTV_Math_3D::Get_Cartesian_From_Spherical(ic[0], ic[1], ic[2] + G.Chi, v);
      Group_Cartesian(a) = Mat_Vec(G.Rotation, v);
      Vec3 frame_offset{};
      QZTV_Math_3D::Get_Cartesian_From_Spherical(ic[0], ic[1], ic[2], frame_offset);
      Set_Slot_Vector(a, 1, Add(G.Origin, Mat_Vec(orth, Mat_Vec(w.frame, frame_offset))));
      break;
    }
    case 4:
      ++Zmatrix_Atom_Count(Zmatrix_Count);
      return true;
    default:
      return true;
  }
  return !w.full || Add_To_Centre_Of_Mass(a, g);
}

bool Set_Up(Walk& w) {
  Phase(w.phase).Setup_Done = w.full ? Setup_Full : Setup_Fast;
  if (w.nat > NATS || w.first + w.nat > NATS) {
    Stop(platform::Format("(A,I3)", " Number of atoms greater than the maximum:", NATS));
    return false;
  }
  Current_First_Group = w.phase == 1 ? 0 : Phase(w.phase).First_Group;
  Zmatrix_Before = 0;
  for (int q = 1; q < w.phase; ++q) Zmatrix_Before += Phase(q).Zmatrix_Groups;
  N_Groups = Current_First_Group;
  Zmatrix_Count = Zmatrix_Before;
  w.cell = &Phase(w.phase).Phase_Cell_Record;
  if (w.full) Open_Orientation_File(w.phase);

  for (int a = w.first + 1; a <= w.first + w.nat; ++a) {
    std::string letters;
    int number = 0;
    if (!Label_Species_Number(Atom(a).Atom_Label, letters, number, 6)) {
      Run_IO::Write_Screen_Line(" =>PB : the label \"" + Label_Text(a) + "\" of atom " + std::to_string(a - w.first) +
                                " has no integer after its letters");
      Stop(" Wrong atom label: " + std::string(QZTV_Strings::Trim(Label_Text(a))));
      return false;
    }
    Label_Letters(a) = letters;
    Label_Number(a) = number;
    if (number == 0) {
      if (w.full) Group_Cartesian(a) = Mat_Vec(w.cell->Cr_Orth_cel, Slot_Vector(a, 1));
      continue;
    }
    if (number == 1 && !Open_Group(w, a, letters)) return false;
    if (!Place_Member(w, a, letters)) return false;
  }
  // Every later phase numbers its groups after these, whether or not the phases between have
  // groups of their own (a phase slot not made is no phase of the job).
  for (int q = w.phase + 1; q <= Engine_Limits::NPHT; ++q)
    if (Phase.made(q)) Phase(q).First_Group = N_Groups;
  Phase(w.phase).Zmatrix_Groups = Zmatrix_Count - Zmatrix_Before;
  return true;
}

}  // namespace

void Set_Rigid_Body_Groups(int pattern, int phase, int nat, int first_atom) {
  Write_Banner();
  Walk w;
  w.full = true;
  w.pattern = pattern;
  w.phase = phase;
  w.nat = nat;
  w.first = first_atom;
  if (Set_Up(w)) List_Phase_Groups(phase, nat, first_atom);
}

void Set_Rigid_Body_Groups_Fast(int phase, int nat, int first_atom) {
  Walk w;
  w.full = false;
  w.phase = phase;
  w.nat = nat;
  w.first = first_atom;
  Set_Up(w);
}

}  // namespace Rigid_Bodies
