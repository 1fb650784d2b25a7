// The listing of a phase's groups after each full set-up (screen and .out), the conversion of
// the displacement parameters of its free atoms, the principal axes of the T and L tensors of
// TLS groups, and the derivatives of a member's offset by the group's parameters.
#include "engine/rigid_bodies/Rigid_Bodies.h"
#include "engine/rigid_bodies/Rigid_Body_Internal.h"
#include "engine/rigid_bodies/Rigid_Body_Math.h"

#include "engine/services/Engine_Units.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_3D.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>

namespace Rigid_Bodies {

using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using namespace rb_math;
using namespace rb_detail;

namespace {

using Engine_Units::Out_Unit;
// The second output unit of Write_TLS_Eigen, which writes to it only when the current cycle is the
// last one.
constexpr int Sum_Unit = 8;
constexpr float Two_Pi_Squared = 19.739208802178716f;
constexpr float Square_Degrees = 3282.8064f;  // (180/pi)^2
constexpr float Degrees = 57.29578f;

// A line on the screen and on the .out listing.
void Both(const std::string& line) {
  Run_IO::Write_Screen_Line(line);
  platform::Write(Out_Unit, "(A)", line);
}

void List_TLS_Block(const Rigid_Group_Type& G, int g, const Cell_Type& cell) {
  // Centre_Of_Mass is a Cartesian offset from the group origin, while Origin is fractional, so the
  // offset is turned into fractional components before the two are added.
  const Vec3 c = Add(Mat_Vec(cell.Orth_Cr_cel, G.Centre_Of_Mass), G.Origin);
  const auto& T = G.T;
  const auto& S = G.S;
  std::array<float, 6> L{};
  // L holds squared radians and is scaled for print in a local copy; the group keeps its radians,
  // which the structure factor needs. An L11 of 0.001 prints as 3.28 square degrees.
  for (int k = 0; k < 6; ++k) L[std::size_t(k)] = G.L[std::size_t(k)] * Square_Degrees;
  std::array<float, 9> s{};
  // S is linear in the angle, so it takes the plain degree factor and not its square.
  for (int k = 0; k < 9; ++k) s[std::size_t(k)] = S[std::size_t(k)] * Degrees;
  // Rows: T11 T12 T13 | L11 L12 L13 | S11 S12 S13, then T22 T23 | L22 L23 | S21 S22 S23, then
  // T33 | L33 | S31 S32 S33.
  const std::array<float, 3> t1{T[0], T[3], T[4]}, l1{L[0], L[3], L[4]}, s1{s[0], s[3], s[4]};
  // T and L are stored as 11, 22, 33, 12, 13, 23, so the second row of the upper triangle is
  // elements 1 and 5.
  const std::array<float, 2> t2{T[1], T[5]}, l2{L[1], L[5]};
  // S is not symmetric: after the same six places as T it keeps 21, 31 and 32 in elements 6, 7 and
  // 8, which is why its lower rows start there.
  const std::array<float, 3> s2{s[6], s[1], s[5]}, s3{s[7], s[8], s[2]};
  Run_IO::Write_Screen_Line(platform::Format("(2A,3F7.3)", " ==> TLS option: coord.", " of centre of mass:", c));
  Run_IO::Write_Screen_Line(platform::Format(
      "(1X,2X,'|',3(f6.4,1X),'|',1X,2X,'|', 3(f6.2,1X),'|',1X,2X,'|',3(f6.4,1X),'|')", t1, l1, s1));
  Run_IO::Write_Screen_Line(platform::Format(
      "(1X,'T=|',7X,2(f6.4,1X),'|',1X,'L=|',7X,2(f6.2,1X),'|',1X,'S=|',3(f6.4,1X),'|')", t2, l2, s2));
  Run_IO::Write_Screen_Line(platform::Format(
      "(1X,2X,'|',14X,(f6.4,1X),'|',1X,2X,'|',14X,(f6.2,1X),'|',1X,2X,'|', 3(f6.4,1X),'|')", T[2], L[2], s3));
  platform::Write(Out_Unit, "(2A,3F6.3)", " ==> TLS option: coord. ", "of centre of mass:", c);
  // The three rows of the .out listing are one format, joined from its two halves.
  const std::string rows =
      std::string("('    |',3(f6.4,' '),'|    |', 3(f6.2,' '),'|    |',3(f6.4,' '),'|',/, ' T= |       ',2(f6.4,' "
                  "'),'| L= |       ',2(f6.2,' '),'| S= |', 3(f6.4,' '),'|'/") +
      " '    |              ',(f6.4,' '),'|    |              ',(f6.2,' '),'|    |', 3(f6.4,' '),'|')";
  // One call writes all three rows, so the arguments must follow the rows of the format: first T,
  // L and S of row 1, then of row 2, then of row 3.
  platform::Write(Out_Unit, rows, t1, l1, s1, t2, l2, s2, T[2], L[2], s3);
  // The unscaled G.L goes in here, not the local copy in degrees, because Write_TLS_Eigen applies
  // the degree factor itself.
  Write_TLS_Eigen(G.Letters, G.T, G.L, g, Out_Unit, Sum_Unit, Job.Current_Cycle, Job.NCY);
}

// A negative Kind asks for the detailed listing. Kinds -1, -3 and -5 get the standard heading and
// a column title, -2 names its reference atoms, and -4 and the kinds from 0 up print nothing here.
void List_Group_Head(int g, const Cell_Type& cell) {
  const Rigid_Group_Type& G = Rigid_Group_Table(g);
  const int k = G.Kind;
  if (k == -2) {
    // A satellite with a single reference atom has 0 as its second, which is no atom to take a
    // label from, so the first label is printed twice.
    const int second = G.Ref_Atom_2 != 0 ? G.Ref_Atom_2 : G.Ref_Atom_1;
    Both(platform::Format("(A,A2,A,I2,A,A,A,A,A,I2)", " ==> Satellite group ", G.Letters, " Nr ", g,
                          "  -> reference atoms : (", Label_Text(G.Ref_Atom_1), ",", Label_Text(second),
                          ") of group Nr ", G.Ref_Group));
  }
  const bool standard = k == -1 || k == -3 || k == -5;
  if (standard) {
    Run_IO::Write_Screen_Line("");
    Run_IO::Write_Screen_Line(
        platform::Format("(1X,A,A2,A,I2)", "==> Standard option : rigid-body group ", G.Letters, " Nr ", g));
    platform::Write(Out_Unit, "(/,A,A2,A,I2)", " ==> Standard option : rigid-body group ", G.Letters, " Nr ", g);
    if (k == -3) Both(" ==> Generating spherical coordinates");
  }
  if (k < 0 && k != -4)
    Both(platform::Format("(A,A2,A,3F6.3,3(A,F6.3))", " ", G.Letters, " :", G.Origin, "    Theta :", G.Theta,
                          "  Phi :", G.Phi, "  Chi :", G.Chi));
  if (k == -5) List_TLS_Block(G, g, cell);
  if (standard) Both(" Nr   X     Y     Z     Biso      D     Alpha     Rz");
}

void Zero_Distance(const std::string& first, const std::string& second) {
  Both(" **** The distance (" + first + ")-(" + second + ") is zero ****");
}

// Lists the satellite atom with its distance to the first reference atom and, when there is a
// second one, the angle at the first between the atom and the second. Coinciding atoms are only
// reported; the run goes on.
void List_Satellite_Atom(int a, const Rigid_Group_Type& G, const Cell_Type& cell) {
  const Vec3 x = Slot_Vector(a, 1);
  const float b = Slot(a, 4);
  const int n = Label_Number(a);
  const bool two = G.Ref_Atom_2 != 0;
  // The positions are fractional, so their difference is made Cartesian before its length is
  // taken.
  const float d1 = Norm(Mat_Vec(cell.Cr_Orth_cel, Sub(G.Ref_Point_1, x)));
  if (d1 < 1.0e-6f) Zero_Distance(Label_Text(a), Label_Text(G.Ref_Atom_1));
  float angle = 0.0f;
  if (two) {
    const float d12 = Norm(Mat_Vec(cell.Cr_Orth_cel, Sub(G.Ref_Point_2, G.Ref_Point_1)));
    const float d2 = Norm(Mat_Vec(cell.Cr_Orth_cel, Sub(G.Ref_Point_2, x)));
    if (d12 < 1.0e-6f) {
      Both(" *** PB of distance in the main chain ***");
      Zero_Distance(Label_Text(G.Ref_Atom_1), Label_Text(G.Ref_Atom_2));
    }
    if (d2 < 1.0e-6f) Zero_Distance(Label_Text(a), Label_Text(G.Ref_Atom_2));
    // Both lengths are divisors in the cosine below, so a zero distance leaves the angle at 0 and
    // the short line is printed.
    if (d1 >= 1.0e-6f && d12 >= 1.0e-6f) {
      // Law of cosines at the first reference atom: with all three distances 1.5 the cosine is
      // 2.25 / 4.5 = 0.5 and the angle 60 degrees. The clamp keeps rounding on a straight line of
      // atoms from pushing the value outside the range of the arc cosine.
      const float c = std::clamp((d1 * d1 + d12 * d12 - d2 * d2) / (2.0f * d12 * d1), -1.0f, 1.0f);
      angle = QZTV_Math_General::Acosd_sp(c);
    }
  }
  const float rz = Internal_Coordinates(a)[2];
  if (std::fabs(angle) <= 1.0e-7f || !two)
    Both(platform::Format("(1X,I2,3F6.3,F8.3,2(A,I2),2(A,F6.3))", n, x, b, " D(", n, "-", Label_Number(G.Ref_Atom_1),
                          ") :", d1, "                      RZ:", rz));
  else
    Both(platform::Format(
        "(' ',i2,3f6.3,f8.3,' D(',i2,'-',i2,') :',f6.3,' (',i2,'-',i2,'-',i2,') :',f8.3,' RZ:',f6.3)", n, x, b, n,
        G.Ref_Atom_1, d1, n, Label_Number(G.Ref_Atom_1), Label_Number(G.Ref_Atom_2), angle, rz));
}

void List_Group_Atom(int a, int g, const Cell_Type& cell) {
  const Rigid_Group_Type& G = Rigid_Group_Table(g);
  if (G.Kind == -1 || G.Kind == -3 || G.Kind == -5)
    Both(platform::Format("(1X,I2,3F6.3,4F8.3)", Label_Number(a), Slot_Vector(a, 1), Slot(a, 4), Internal_Coordinates(a)));
  else if (G.Kind == -2)
    List_Satellite_Atom(a, G, cell);
}

// Uij (a Cartesian tensor) become beta = 2 pi^2 Q U Q^T, Q turning orthonormal components into
// fractional ones: reciprocal vectors go by Q^T, so h^T beta h = 2 pi^2 q^T U q with q the
// orthonormal form of h.
void Uij_To_Betas(int a, const Cell_Type& cell) {
  const Mat3& q = cell.Orth_Cr_cel;
  // The six slots from 13 hold 11, 22, 33, 12, 13, 23. All are read before the loop at the end
  // overwrites the same slots with betas.
  const float u11 = Slot(a, 13), u22 = Slot(a, 14), u33 = Slot(a, 15);
  const float u12 = Slot(a, 16), u13 = Slot(a, 17), u23 = Slot(a, 18);
  const Mat3 u{{{u11, u12, u13}, {u12, u22, u23}, {u13, u23, u33}}};
  Mat3 qt{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) qt[i][j] = q[j][i];
  // For a cubic cell of edge 4, Q is 1/4 on the diagonal, so a U11 of 0.01 gives 19.739 * 0.01 /
  // 16 = 0.0123 for beta 11.
  const Mat3 beta = Mat_Mul(Mat_Mul(q, u), qt);
  const int index[6][2] = {{0, 0}, {1, 1}, {2, 2}, {0, 1}, {0, 2}, {1, 2}};
  // The off-diagonal betas are stored once, not doubled; Beta_Exponent in the structure factor
  // supplies their factor 2.
  for (int k = 0; k < 6; ++k) Slot(a, 13 + k) = Two_Pi_Squared * beta[index[k][0]][index[k][1]];
}

// Slots 6 and 8 decide by a negative value whether the isotropic and the anisotropic line are
// printed; slot 7 tells the form of the anisotropic values, 1 for Uij and 0 for betas. The
// conversion does not depend on the printing, since the structure factor reads these slots as
// betas.
bool List_Free_Atom(int a, const Cell_Type& cell) {
  if (Slot(a, 6) < 0.0f)
    Both(platform::Format("(1X,A,3F6.3,A,F6.3)", Label_Text(a), Slot_Vector(a, 1), "  Biso:", Slot(a, 4)));
  float sum = 0.0f;
  for (int j = 13; j <= 18; ++j) sum += std::fabs(Slot(a, j));
  // An atom without anisotropic terms leaves before its form flag is looked at, so that flag is
  // neither checked nor reset.
  if (sum < 1.0e-7f) return true;
  // The flag is kept in a float slot, so it is rounded to a whole number before the comparison.
  const long k = std::lround(Slot(a, 7));
  bool converted = false;
  if (k == 1) {
    Uij_To_Betas(a, cell);
    converted = true;
    Job.Dum = 1;
  } else if (k != 0) {
    Run_IO::Write_Screen_Line("Error in converting atomic temperature factors");
    Stop("Parameter xl(iat,15) is 1 (Uij)");
    // Stop may return, so the false is handed up through List_Phase_Groups to end the listing
    // there.
    return false;
  }
  // Converted once: the slots hold betas from now on.
  Slot(a, 7) = 0.0f;
  if (Slot(a, 8) < 0.0f) {
    if (converted) Both(platform::Format("(3A)", "==> Converting ", "Uij", " factors into Betaij factors"));
    std::array<float, 6> betas{};
    for (int j = 0; j < 6; ++j) betas[std::size_t(j)] = Slot(a, 13 + j);
    Both(platform::Format("(A,6F10.5)", " Betaij: ", betas));
  }
  return true;
}

}  // namespace

namespace rb_detail {

// Runs after the groups of the phase are set up, since it takes Current_First_Group + 1 to
// N_Groups as the phase's groups. It also changes atom slots through List_Free_Atom, so it has to
// run even when no group asks for a listing.
bool List_Phase_Groups(int phase, int nat, int first_atom) {
  const Cell_Type& cell = Phase(phase).Phase_Cell_Record;
  bool any_detailed = false;
  for (int g = Current_First_Group + 1; g <= N_Groups; ++g) any_detailed = any_detailed || Rigid_Group_Table(g).Kind < 0;
  if (any_detailed) {
    Run_IO::Write_Screen_Line("");
    Run_IO::Write_Screen_Line(platform::Format("(A,I2)", "==========> Phase ", phase));
    platform::Write(Out_Unit, "(/,A,I2)", " ==========> Phase ", phase);
  }
  for (int g = Current_First_Group + 1; g <= N_Groups; ++g) {
    const Rigid_Group_Type& G = Rigid_Group_Table(g);
    // The mass lines depend on the size of Kind and not on its sign, so a group without detailed
    // listing gets them too.
    if (std::abs(G.Kind) != 3 || G.IPG != 1) continue;
    platform::Write(Out_Unit, "(/,A,I2,A,F8.1,A)", " => Mass of RBG no.: ", g, " is ", G.Mass, " atomic units");
    platform::Write(Out_Unit, "(A,3F9.4,/)", " => Fractional coordinates of the Center of Mass:",
                    Add(Mat_Vec(cell.Orth_Cr_cel, G.Centre_Of_Mass), G.Origin));
  }
  int g = Current_First_Group;
  for (int a = first_atom + 1; a <= first_atom + nat; ++a) {
    // Label number 1 opens the next group, so groups must follow each other in the atom list as in
    // the table. With Current_First_Group 4, the label numbers 1 2 3 0 1 2 give group 5, a free
    // atom, then group 6.
    if (Label_Number(a) == 1) List_Group_Head(++g, cell);
    if (Label_Number(a) >= 1)
      List_Group_Atom(a, g, cell);
    else if (!List_Free_Atom(a, cell))
      return false;
  }
  return true;
}

}  // namespace rb_detail

// ---------------------------------------------------------------------------------------
// Principal axes of T and L
// ---------------------------------------------------------------------------------------

void Write_TLS_Eigen(std::string_view letters, const std::array<float, 6>& T, const std::array<float, 6>& L, int g,
                     int out_unit, int sum_unit, int cycle, int last_cycle) {
  const bool last = cycle == last_cycle;
  const std::string title = "    Eigen Value ---->    Eigen vector(Orth. syst.)";
  // Rebuilds the symmetric matrix from its six stored elements and prints one axis a line. The
  // scale multiplies the whole matrix, so it changes the eigenvalues but not the directions.
  auto report = [&](const std::array<float, 6>& t, float scale, std::string_view heading) {
    const Mat3 m{{{t[0] * scale, t[3] * scale, t[4] * scale},
                  {t[3] * scale, t[1] * scale, t[5] * scale},
                  {t[4] * scale, t[5] * scale, t[2] * scale}}};
    Vec3 values{};
    Mat3 vectors{};
    QZTV_Math_3D::Jacobi_Diagonalize_3x3(m, values, vectors);
    const std::string head =
        platform::Format("(A,I2,3A)", QZTV_Strings::Trim(heading), g, "(", QZTV_Strings::Padded(letters, 2), ")");
    platform::Write(out_unit, "(A)", head);
    platform::Write(out_unit, "(A)", title);
    if (last) {
      platform::Write(sum_unit, "(A)", head);
      platform::Write(sum_unit, "(A)", title);
    }
    for (int i = 0; i < 3; ++i) {
      // The eigenvector of value i is column i of the matrix, hence the fixed second index.
      const std::string row = platform::Format("(3X,F10.4,A,3(1X,F10.5))", values[std::size_t(i)], "   ----",
                                               vectors[0][i], vectors[1][i], vectors[2][i]);
      platform::Write(out_unit, "(A)", row);
      if (last) platform::Write(sum_unit, "(A)", row);
    }
  };
  if (last) platform::Write(sum_unit, "(/,A,/)", " => TL-tensors of RBG defined for the refined phase(s) below:");
  // T is printed a hundred times enlarged, so 0.025 square angstroms shows as 2.5.
  report(T, 100.0f, " => Diagonalization of T-tensor(100xAngstroms**2) of RBG no.");
  report(L, Square_Degrees, " => Diagonalization of L-tensor(degrees**2) of RBG no. ");
  if (last) platform::Write(sum_unit, "(A)", " ");
}

// ---------------------------------------------------------------------------------------
// Derivatives of a member's offset
// ---------------------------------------------------------------------------------------

void Group_Atom_Jacobian(int g, int a, std::array<std::array<float, 6>, 3>& D) {
  // Rows: the derivatives of the offset by each internal coordinate; kept for a KIND that
  // reads none.
  static Mat3 jacobian{};
  // Fills D with x, y, z as rows and, as columns, Theta, Phi, Chi and the three internal
  // coordinates. The offset is the Euler matrix times the internal vector u, so an angle column
  // differentiates the matrix and a coordinate column differentiates u.
  const Rigid_Group_Type& G = Rigid_Group_Table(g);
  const Vec3& ic = Internal_Coordinates(a);
  const float r = ic[0], ct = std::cos(ic[1]), st = std::sin(ic[1]), cp = std::cos(ic[2]), sp = std::sin(ic[2]);
  Vec3 u{};
  QZTV_Math_3D::Get_Cartesian_From_Spherical(r, ic[1], ic[2], u);
  // Mag tells which coordinates are refined: 0 spherical, 1 Cartesian, 2 cylindrical. The vector u
  // is formed from the spherical triple in each case.
  switch (Atom(a).Mag) {
    case 0:
      // The rows belong to the radius, the polar angle and the azimuth. At radius 2, polar angle
      // 90 degrees and azimuth 0 they are (1, 0, 0), (0, 0, -2) and (0, 2, 0).
      jacobian = {{{st * cp, st * sp, ct}, {r * ct * cp, r * ct * sp, -r * st}, {-r * st * sp, r * st * cp, 0.0f}}};
      break;
    case 1:
      jacobian = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
      break;
    case 2: {
      // Radius and azimuth come straight from the atom's slots, the azimuth in radians; the third
      // coordinate runs along z and has a constant unit row.
      const float rho = Slot(a, 9), phi = Slot(a, 10);
      jacobian = {{{std::cos(phi), std::sin(phi), 0.0f}, {-rho * std::sin(phi), rho * std::cos(phi), 0.0f},
                   {0.0f, 0.0f, 1.0f}}};
      break;
    }
    default:
      break;
  }
  const std::array<Vec3, 6> columns{Mat_Vec(G.Euler_dTheta, u), Mat_Vec(G.Euler_dPhi, u), Mat_Vec(G.Euler_dChi, u),
                                    Mat_Vec(G.Euler_Matrix, jacobian[0]), Mat_Vec(G.Euler_Matrix, jacobian[1]),
                                    Mat_Vec(G.Euler_Matrix, jacobian[2])};
  // The products are columns but D is indexed by row first. Rigid_Body_Strfac relies on this
  // column order when it adds 0 to 2 to the group's header atom and 3 to 5 to the member.
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 6; ++j) D[std::size_t(i)][std::size_t(j)] = columns[std::size_t(j)][std::size_t(i)];
}

}  // namespace Rigid_Bodies
