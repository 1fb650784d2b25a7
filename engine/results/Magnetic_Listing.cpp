// The listing of the magnetic moments of a phase: the block headers of its model, the lines
// of every magnetic atom with moduli and standard deviations, spherical moments turned into
// components along the cell axes, the MOMR, MOMI, SPHR, SPHI and SIGM records, the stored
// moments, and the restraint summary with the magnetisation of the cell.
#include "engine/results/Magnetic_Results.h"
#include "engine/results/Magnetic_Results_Support.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/results/Cycle_Results.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace Cycle_Results {

namespace MR = Magnetic_Results_Support;

namespace {

using namespace Engine_State;
using QZTV_Strings::Padded;
using Vec3 = MR::Vec3;

// Azimuth and polar angle are kept in degrees with their deviations, so the factor is applied to
// the angles and again to the derivatives taken by them.
constexpr double Deg_To_Rad = 0.017453292519943295;

// Covariance of two magnetic slots of an atom (zero when either is fixed).
double Covariance(const Atom_Record& atom, int k, int l) {
  // Lcode is the number of the refined parameter behind the slot and Mult the factor with which
  // the slot follows it. Two slots tied to one parameter are fully correlated: factors 1 and -1 on
  // a variance of 0.04 give a covariance of -0.04.
  const int nk = atom.Slots.Lcode[std::size_t(k - 1)], nl = atom.Slots.Lcode[std::size_t(l - 1)];
  // The test also keeps a code of 0 from being used as an index into RJAC.
  if (nk == 0 || nl == 0) return 0.0;
  return double(atom.Slots.Mult[std::size_t(k - 1)]) * atom.Slots.Mult[std::size_t(l - 1)] * Run_Dimensions::RJAC(nk, nl);
}

// Variance of the modulus times the modulus, squared: sum of g_k g_l C(k, l) with g the moment
// in the metric of unit vectors along the axes, over three slots from `first`.
double Modulus_Variance(const MR::Call& call, const Atom_Record& atom, int first) {
  const auto& v = atom.Slots.Value;
  const float ca = call.cos_angles[0], cb = call.cos_angles[1], cg = call.cos_angles[2];
  // The metric has ones on the diagonal and the cosines of the cell angles elsewhere, since moment
  // components refer to unit vectors. For right angles it is the unit matrix and g is the moment
  // itself.
  const double G[3][3] = {{1.0, cg, cb}, {cg, 1.0, ca}, {cb, ca, 1.0}};
  double g[3];
  for (int i = 0; i < 3; ++i) {
    g[i] = 0.0;
    for (int j = 0; j < 3; ++j) g[i] += G[i][j] * v[std::size_t(first - 1 + j)];
  }
  // The derivative of the modulus M by component k is g_k / M, so callers take sqrt(V) / M. On
  // right-angled axes a moment (3, 4, 0) with independent deviations of 0.1 gives V = 25 * 0.01 =
  // 0.25, and 0.5 / 5 = 0.1 for the modulus.
  double V = 0.0;
  for (int k = 0; k < 3; ++k)
    for (int l = 0; l < 3; ++l) V += g[k] * g[l] * Covariance(atom, first + k, first + l);
  return V;
}

// Components along the cell axes of a spherical moment (modulus, azimuth, polar angle in three
// slots from `first`) with their standard deviations to first order.
void Spherical_Components(const MR::Call& call, const Atom_Record& atom, int first, Vec3& M, Vec3& S) {
  const auto& v = atom.Slots.Value;
  // The index first - 1 is the modulus, as values count from 0 while first is a slot number. For
  // first = 6 the three numbers are v[5], v[6] and v[7].
  const double rm = v[std::size_t(first - 1)], phi = v[std::size_t(first)] * Deg_To_Rad,
               theta = v[std::size_t(first + 1)] * Deg_To_Rad;
  const double st = std::sin(theta), ct = std::cos(theta), sp = std::sin(phi), cp = std::cos(phi);
  // Cartesian vectors of the moment and of its derivatives by Rm, Rphi, Rtheta (per degree).
  const double cart[4][3] = {{rm * st * cp, rm * st * sp, rm * ct},
                             {st * cp, st * sp, ct},
                             {-rm * st * sp * Deg_To_Rad, rm * st * cp * Deg_To_Rad, 0.0},
                             {rm * ct * cp * Deg_To_Rad, rm * ct * sp * Deg_To_Rad, -rm * st * Deg_To_Rad}};
  // Row 0 is the moment and rows 1 to 3 its derivatives. The change of axes is linear, so one loop
  // converts all four rows.
  double axes[4][3];
  for (int r = 0; r < 4; ++r)
    for (int i = 0; i < 3; ++i) {
      double u = 0.0;
      for (int j = 0; j < 3; ++j) u += double(call.orth_cr[std::size_t(i)][std::size_t(j)]) * cart[r][j];
      // The matrix yields components in units of the cell edges; multiplying by the edge length
      // refers them to unit vectors, the convention of the components model and of Moment_Modulus.
      axes[r][i] = call.abc[std::size_t(i)] * u;
    }
  // The deviation of each component sums the derivative products over all nine slot pairs, with k
  // + 1 stepping over the moment in row 0. The absolute value keeps the root defined when rounding
  // or the matrix leaves a negative sum.
  for (int i = 0; i < 3; ++i) {
    double V = 0.0;
    for (int k = 0; k < 3; ++k)
      for (int l = 0; l < 3; ++l) V += axes[k + 1][i] * axes[l + 1][i] * Covariance(atom, first + k, first + l);
    M[std::size_t(i)] = float(axes[0][i]);
    S[std::size_t(i)] = float(std::sqrt(std::fabs(V)));
  }
}

// The imaginary part is listed unless the atom's propagation vector is equivalent to its
// opposite; a vector number outside the phase's list refers to no vector and counts as not
// equivalent.
bool Imaginary_Listed(int phase, const Atom_Record& atom) {
  const auto& ph = Phase(phase);
  // Slots 9 to 11 are taken as an imaginary part only in phases with this setting; in others the
  // answer is no whatever the vector.
  if (ph.Atom_Extra_Lines != 2) return false;
  // An atom with vector number 0 is tied to no vector, so no equivalence can suppress its
  // imaginary part.
  if (atom.Vek == 0) return true;
  int j = atom.Vek;
  // A negative number points to the opposite vector. With the flag at Y the opposites fill the
  // second half of the list, so -1 among 4 vectors becomes 3; otherwise the opposite comes right
  // after its vector and -1 becomes 2.
  if (atom.Vek < 0) j = QZTV_Strings::Trim(ph.Minus_K_Flag) == "Y" ? -atom.Vek + ph.Nvk / 2 : -atom.Vek + 1;
  if (j < 1 || j > ph.Nvk || j > Engine_Limits::N_EQ) return true;
  return ph.Kvec_Equiv[std::size_t(j - 1)] != 1;
}

int Truncated(float factor, float sigma) {
  // The factor turns a deviation into units of the last printed decimal, to stand in brackets
  // after the value: 1000 * 0.0237 = 23.7 is cut to 23.
  const float x = factor * sigma;
  // Converting a float outside the range of int is undefined, hence the clamp. Its bound is the
  // largest float below 2^31, as 2147483647 itself would round up to 2^31. Infinities and NaN give
  // 0.
  return std::isfinite(x) ? int(std::clamp(x, -2147483520.0f, 2147483520.0f)) : 0;
}

// A field of a .sum line that grows past its width for a number it cannot hold (a deviation of
// a moment of 1 muB or more, a magnetic phase of 1e8), instead of a row of asterisks.
std::string Widened(float v, int w, int d) {
  // The fixed format is tried first, and an asterisk in its text signals overflow. In F7.4,
  // 12.3456 fits its seven characters, while 1234.5 needs nine and goes to the free form, which
  // may push the rest of the line to the right.
  const std::string t = platform::Format("(F" + std::to_string(w) + "." + std::to_string(d) + ")", v);
  if (t.find('*') == std::string::npos) return t;
  return platform::Free_Form_Number({platform::Out_Item::Kind::Real4, 0, double(v)}, w, d);
}
std::string Widened(int v, int w) {
  // The same test for whole numbers: a deviation of 1.2 with a factor of 1000 becomes 1200, too
  // wide for I3, and is written in full.
  const std::string t = platform::Format("(I" + std::to_string(w) + ")", v);
  if (t.find('*') == std::string::npos) return t;
  return platform::Free_Form_Number({platform::Out_Item::Kind::Integer, v}, w, -1);
}
// Unlike Truncated this rounds to the nearest whole number, so 23.7 gives 24. Basis_Lines uses it
// for its bracketed deviations.
int Rounded(float factor, float sigma) { return int(std::lround(factor * sigma)); }

void Components_Lines(const MR::Call& call, const Atom_Record& atom, std::vector<float>& occupancies) {
  // In all the line writers v counts from 0 but d and s by slot number, so v[5], d[6] and s[6]
  // belong together. Shifting one index alone would pair a value with its neighbour's deviation.
  const auto& v = atom.Slots.Value;
  const auto& d = call.shift;
  const auto& s = call.sigma;
  const std::string label = Padded(atom.Atom_Label, 6);
  const float M = Moment_Modulus(call.cr_orth, call.abc, {v[5], v[6], v[7]});
  double V = Modulus_Variance(call, atom, 6);
  // A true variance cannot be negative, so a negative sum is reported on the screen, and its size
  // is used to keep the root below defined.
  if (V < 0.0) {
    Run_IO::Write_Screen_Line(" Something is going wrong in magnetic moment!");
    V = std::fabs(V);
  }
  // A zero moment has no direction to carry a deviation of its length.
  float sM = M > 0.0f ? float(std::sqrt(V) / M) : 0.0f;
  // The cap holds the bracketed deviation of the modulus to four digits, as 10000 * 0.9999 is
  // 9999. The capped number also goes to the .rpa and the .out.
  if (std::fabs(sM) > 0.9f) sM = 0.9999f;
  // The factors match the decimals of the values: 1000 for the F7.3 components and 10000 for the
  // modulus and phase with four decimals. A component of 2.145 with a deviation of 0.023 reads
  // 2.145(23).
  if (last_call)
    platform::Write(Sum_Unit, "(1X,A,1X,3(F7.3,'(',A,')',1X),2X,2(A,'(',A,')',3X))", label, v[5],
                    Widened(Truncated(1000.0f, s[6]), 3), v[6], Widened(Truncated(1000.0f, s[7]), 3), v[7],
                    Widened(Truncated(1000.0f, s[8]), 3), Widened(M, 7, 4), Widened(Truncated(10000.0f, sM), 4),
                    Widened(v[11], 7, 4), Widened(Truncated(10000.0f, s[12]), 4));
  if (Rpa_Records()) {
    platform::Write(Rpa_Unit, "(A,A,5F10.5)", "MOMR ", label, v[5], v[6], v[7], M, v[11]);
    platform::Write(Rpa_Unit, "(A,5F10.5)", "SIGM     ", s[6], s[7], s[8], sM, s[12]);
  }
  if (full_listing)
    platform::Write(Out_Unit, "(1X,A,2X,3(3F7.3,1X),2(F8.4,1X),3F7.4)", label, v[5], d[6], s[6], v[6], d[7], s[7], v[7], d[8],
                    s[8], M, sM, v[11], d[12], s[12]);
  // The real part is stored on every call, outside the listing flags, and before the early return
  // for atoms without an imaginary part.
  MR::Store_Moment(call, call.m, {v[5], v[6], v[7]}, {s[6], s[7], s[8]});
  // Slot 5 supplies the weight that Write_Magnetic_Summary gives this atom. The vector is not
  // grown here, so the caller must size it to at least call.m elements.
  occupancies[std::size_t(call.m - 1)] = v[4];

  if (!Imaginary_Listed(call.phase, atom)) return;
  const float I = Moment_Modulus(call.cr_orth, call.abc, {v[8], v[9], v[10]});
  // The tiny limit avoids dividing by a vanishing modulus, whose deviation is then listed as 0.
  const float sI = I < 1.0e-12f ? 0.0f : float(std::sqrt(std::fabs(Modulus_Variance(call, atom, 9))) / I);
  if (last_call)
    platform::Write(Sum_Unit, "(6X,3(F7.3,'(',A,')',1X),2X,A,'(',A,')',A)", v[8], Widened(Truncated(1000.0f, s[9]), 3),
                    v[9], Widened(Truncated(1000.0f, s[10]), 3), v[10], Widened(Truncated(1000.0f, s[11]), 3),
                    Widened(I, 7, 4), Widened(Truncated(10000.0f, sI), 4), "-> Imag. components");
  if (Rpa_Records()) {
    platform::Write(Rpa_Unit, "(A,A,4F10.5)", "MOMI ", label, v[8], v[9], v[10], I);
    platform::Write(Rpa_Unit, "(A,4F10.5)", "SIGM     ", s[9], s[10], s[11], sI);
  }
  if (full_listing)
    platform::Write(Out_Unit, "(9X,3(3F7.3,1X),2(F8.4,1X),3F7.4,A)", v[8], d[9], s[9], v[9], d[10], s[10], v[10], d[11], s[11],
                    I, sI, v[11], d[12], s[12], "-> Imaginary components");
}

void Spherical_Lines(const MR::Call& call, const Atom_Record& atom, std::vector<float>& occupancies) {
  const auto& v = atom.Slots.Value;
  const auto& d = call.shift;
  const auto& s = call.sigma;
  const std::string label = Padded(atom.Atom_Label, 6);
  if (full_listing)
    platform::Write(Out_Unit, "(1X,A,2X,3(3F8.3,1X),3F7.4)", label, v[5], d[6], s[6], v[6], d[7], s[7], v[7], d[8], s[8],
                    v[11], d[12], s[12]);
  // Decided once, ahead of the .sum block, because both files need the answer further down.
  const bool imaginary = Imaginary_Listed(call.phase, atom);
  if (last_call) {
    platform::Write(Sum_Unit, "(1X,A,1X,3(F8.3,'(',F6.3,')',1X),2X,A,'(',A,')')", label, v[5], s[6], v[6], s[7], v[7],
                    s[8], Widened(v[11], 7, 4), Widened(Truncated(10000.0f, s[12]), 4));
    if (Rpa_Records()) {
      platform::Write(Rpa_Unit, "(A,A,4F10.5)", "SPHR ", label, v[5], v[6], v[7], v[11]);
      platform::Write(Rpa_Unit, "(A,4F10.5)", "SIGM     ", s[6], s[7], s[8], s[12]);
    }
    // A second .sum line gives the same moment along the cell axes. These components are what is
    // stored, so the summary can treat spherical and component moments alike.
    Vec3 M{}, S{};
    Spherical_Components(call, atom, 6, M, S);
    platform::Write(Sum_Unit, "(1X,A,1X,3(F8.3,'(',F6.3,')',1X))", "    ", M[0], S[0], M[1], S[1], M[2], S[2]);
    // For this model the store and the occupancy are filled on the last call only, which is enough
    // because the magnetisation is worked out only then.
    MR::Store_Moment(call, call.m, M, S);
    occupancies[std::size_t(call.m - 1)] = v[4];
  }
  if (!imaginary) return;
  if (full_listing)
    platform::Write(Out_Unit, "(9X,3(3F8.3,1X),A)", v[8], d[9], s[9], v[9], d[10], s[10], v[10], d[11], s[11],
                    "-> Imaginary components");
  if (!last_call) return;
  platform::Write(Sum_Unit, "(8X,3(F8.3,'(',F6.3,')',1X),'-> Imag. components')", v[8], s[9], v[9], s[10], v[10], s[11]);
  if (Rpa_Records()) {
    platform::Write(Rpa_Unit, "(A,A,3F10.5)", "SPHI ", label, v[8], v[9], v[10]);
    platform::Write(Rpa_Unit, "(A,3F10.5)", "SIGM     ", s[9], s[10], s[11]);
  }
  // The imaginary part is converted in the same way from slots 9 to 11, but it is only printed;
  // the stored moment remains the real part.
  Vec3 M{}, S{};
  Spherical_Components(call, atom, 9, M, S);
  platform::Write(Sum_Unit, "(6X,3(F8.3,'(',F6.3,')',1X),'-> Imag. components',/)", M[0], S[0], M[1], S[1], M[2], S[2]);
}

void Conical_Lines(const MR::Call& call, int i, const Atom_Record& atom) {
  const auto& v = atom.Slots.Value;
  const auto& d = call.shift;
  const auto& s = call.sigma;
  const std::string label = Padded(atom.Atom_Label, 6);
  // The first atom also carries the two angles of the cone axis, in slots 9 and 10, which is why
  // it has extra fields here and a second header line in Write_Magnetic_Headers.
  if (i == 1) {
    if (full_listing)
      platform::Write(Out_Unit, "(1X,A,2X,9F10.6,/,9X,6F10.6)", label, v[5], d[6], s[6], v[6], d[7], s[7], v[7], d[8], s[8],
                      v[8], d[9], s[9], v[9], d[10], s[10]);
    if (last_call)
      platform::Write(Sum_Unit, "(1X,A,2X,5(1X,F9.4),/,9X,5(1X,F9.4))", label, v[5], v[6], v[7], v[8], v[9], s[6], s[7],
                      s[8], s[9], s[10]);
  } else {
    if (full_listing)
      platform::Write(Out_Unit, "(1X,A,2X,9F10.6)", label, v[5], d[6], s[6], v[6], d[7], s[7], v[7], d[8], s[8]);
    if (last_call)
      platform::Write(Sum_Unit, "(1X,A,2X,3(1X,F9.4),/,9X,3(1X,F9.4))", label, v[5], v[6], v[7], s[6], s[7], s[8]);
  }
}

void Helix_Lines(const MR::Call& call, const Atom_Record& atom) {
  const auto& v = atom.Slots.Value;
  const auto& d = call.shift;
  const auto& s = call.sigma;
  const std::string label = Padded(atom.Atom_Label, 6);
  // The six parameters are slots 6 to 10 and 12; slot 11 is passed over, so the last group is
  // v[11] with d[12] and s[12].
  if (full_listing)
    platform::Write(Out_Unit, "(1X,A,9F10.6,/,9X,9F10.6,/,9X,9F10.6,/,9X,9F10.6)", label, v[5], d[6], s[6], v[6], d[7], s[7],
                    v[7], d[8], s[8], v[8], d[9], s[9], v[9], d[10], s[10], v[11], d[12], s[12]);
  if (last_call)
    platform::Write(Sum_Unit, "(1X,A,6(1X,F9.4),/,9X,6(1X,F9.4))", label, v[5], v[6], v[7], v[8], v[9], v[11], s[6], s[7],
                    s[8], s[9], s[10], s[12]);
}

void Basis_Lines(const MR::Call& call, const Atom_Record& atom) {
  const auto& v = atom.Slots.Value;
  const auto& d = call.shift;
  const auto& s = call.sigma;
  const std::string label = Padded(atom.Atom_Label, 6);
  // Coefficients C1..C9 sit in slots 6..11 and 13..15, the magnetic phase in slot 12.
  static constexpr std::array<int, 10> slots{6, 7, 8, 9, 10, 11, 13, 14, 15, 12};
  if (full_listing) {
    std::vector<float> items;
    // Ten slots of three numbers make thirty items: three coefficients to a line on three lines,
    // then the phase alone on the fourth.
    for (int k : slots) {
      items.push_back(v[std::size_t(k - 1)]);
      items.push_back(d[std::size_t(k)]);
      items.push_back(s[std::size_t(k)]);
    }
    platform::Write(Out_Unit, "(3X,A,9F10.6,/,9X,9F10.6,/,9X,9F10.6,/,9X,9F10.6)", label, items);
  }
  if (last_call) {
    const char* layout =
        "(3X,A,3(1X,A,I1,A,F9.4,A,I4,A),/,9X,3(1X,A,I1,A,F9.4,A,I4,A),/,9X,3(1X,A,I1,A,F9.4,A,I4,A),/,10X,A,F9.4,A,I4,A)";
    // The coefficient number goes through the table to its slot, then down by one for the value:
    // C(7) finds slot 13 and reads v[12]. The deviation is indexed by the slot directly, so sC(7)
    // reads s[13].
    auto C = [&](int c) { return v[std::size_t(slots[std::size_t(c - 1)] - 1)]; };
    auto sC = [&](int c) { return Rounded(10000.0f, s[std::size_t(slots[std::size_t(c - 1)])]); };
    platform::Write(Sum_Unit, layout, label, "C", 1, "=", C(1), "(", sC(1), ")", "C", 2, "=", C(2), "(", sC(2), ")", "C", 3,
                    "=", C(3), "(", sC(3), ")", "C", 4, "=", C(4), "(", sC(4), ")", "C", 5, "=", C(5), "(", sC(5), ")", "C", 6,
                    "=", C(6), "(", sC(6), ")", "C", 7, "=", C(7), "(", sC(7), ")", "C", 8, "=", C(8), "(", sC(8), ")", "C", 9,
                    "=", C(9), "(", sC(9), ")", "Phase/2pi=", v[11], "(", Rounded(10000.0f, s[12]), ")");
  }
}

}  // namespace

void MR::Store_Moment(const Call& call, int m, const Vec3& components, const Vec3& sigmas) {
  // The moments are kept by phase and atom number, both counted from 1, and serve as the link
  // between the atom lines and Write_Magnetic_Summary.
  auto& M = Moment_Components[std::size_t(call.phase - 1)];
  auto& S = Moment_Sigmas[std::size_t(call.phase - 1)];
  // The lists grow when needed and never shrink, so entries beyond the atoms of the present call
  // may be left from before; the summary limits its loop by the number of atoms it is given.
  if (int(M.size()) < m) M.resize(std::size_t(m));
  if (int(S.size()) < m) S.resize(std::size_t(m));
  M[std::size_t(m - 1)] = components;
  S[std::size_t(m - 1)] = sigmas;
}

void MR::Write_Atom_Lines(const Call& call, int i, std::vector<float>& occupancies) {
  // Atoms are counted from i = 1, so first_atom is the number just before the first one: with
  // first_atom 10, i = 1 is atom 11.
  const auto& atom = Atom(call.first_atom + i);
  // Only the spherical and component models store a moment and an occupancy; the other three write
  // their lines and leave both untouched.
  switch (call.model) {
    case Magnetic_Model::Conical: Conical_Lines(call, i, atom); break;
    case Magnetic_Model::Helix: Helix_Lines(call, atom); break;
    case Magnetic_Model::Basis_Functions: Basis_Lines(call, atom); break;
    case Magnetic_Model::Spherical: Spherical_Lines(call, atom, occupancies); break;
    case Magnetic_Model::Components: Components_Lines(call, atom, occupancies); break;
  }
}

void Write_Magnetic_Headers(int phase, bool spherical_moments) {
  const auto& ph = Phase(phase);
  // The tests run from the special to the general and the first match wins, so a conical phase
  // gets its own header even with spherical moments. The choice has to agree with the model given
  // to Write_Atom_Lines, or the columns will not match their titles.
  if (Engine_State::Phase_Kind(ph.Jbt).conical_spiral) {
    if (full_listing)
      platform::Write(Out_Unit, "(/,3(A,/))", " =>   Magnetic Parameters of the Conical Structure:",
                      " Atom       Moment      dmom     Sigmom   ConeAng  dConeAng  SigConeAng  MagPh    dMagPh   SigMagPh",
                      "             PhiAx    dPhiAx   SigPhiAx   ThetaAx  dThetaAx  SigThetaAx   (First atom only)");
    if (last_call)
      platform::Write(Sum_Unit, "(/,A,/,/,2(A,/))", " ==>  Magnetic Parameters of the Conical Structure:",
                      " Atom        Moment   ConeAng     MagPh     PhiAx   ThetaAx",
                      "              Sigma     Sigma     Sigma     Sigma     Sigma");
  } else if (spherical_moments && ph.Hel == 2) {
    if (full_listing) {
      platform::Write(Out_Unit, "(/,/,A,/,A,/,A)", " => Magnetic moment parameters, shifts, and standard deviations",
                      "  Atom     Mr       dMr       sMr        Mi       dMi       sMi       Chi      dChi      sChi",
                      "          Phi      dPhi      sPhi      Theta     dThet    sTheta      Phas    dPhas     sPhas");
      // Nesting this under full_listing drops nothing, since Start_Listing_Call turns full_listing
      // on for each last call.
      if (last_call)
        platform::Write(Sum_Unit, "(/,/,A,/,A,/,A)", " => Magnetic moment parameters and standard deviations",
                        "   Atom       Mr        Mi       Chi       Phi     Theta      Phas",
                        "             sMr       sMi      sChi      sPhi    sTheta     sPhas");
    }
  } else if (spherical_moments) {
    if (full_listing) {
      platform::Write(Out_Unit, "(/,/,A,/,/,A)", " => Magnetic moment parameters, shifts, and standard deviations",
                      " Atom         Mom     dMo     sMo      Ph      dPh     sPh     Tet      dTe     sTe   MPhas dMPhas sMPhas ");
      if (last_call)
        platform::Write(Sum_Unit, "(/,A,/,/,A,/,A,/)", " ==> MAGNETIC MOMENT PARAMETERS:",
                        "  Name        Mom     sMo     Phi     sPhi     Tet     sTet     MPhas   sMPhas",
                        "          Mx      sMx      My      sMy      Mz      sMz");
    }
  } else if (ph.Isy == -2) {
    if (full_listing)
      platform::Write(Out_Unit, "(/,5(A,/))", " =>   Coefficients of basis vectors, shifts, and standard deviations:",
                      " Atom        C1       dC1       sC1       C2       dC2       sC2        C3       dC3       sC3",
                      "             C4       dC4       sC4       C5       dC5       sC5        C6       dC6       sC6",
                      "             C7       dC7       sC7       C8       dC8       sC8        C9       dC9       sC9",
                      "          MPhas     dMPhas   sMPhas");
    if (last_call) {
      platform::Write(Sum_Unit, "(/,/,A,/)", " ==>  COEFFICIENTS OF BASIS VECTORS: ");
      platform::Write(Sum_Unit, "(A)", "  =>  Real(0)-Imaginary(1) indicators of basis functions coefficients");
      // The count is held to the size of the flag array, so a larger N_Bas cannot read past it; a
      // zero or negative count writes no indicator line.
      const int n = std::clamp(ph.N_Bas, 0, int(ph.Coef_Imag_Flags.size()));
      if (n > 0) {
        platform::Out_List items;
        for (int i = 1; i <= n; ++i) {
          // Each function contributes five items, matching the group (A,I1,A,I1,A) of the format.
          // They are gathered first so that one write puts up to nine on a line.
          const auto group = platform::Make_Out_List("  C", i, ":", ph.Coef_Imag_Flags[std::size_t(i - 1)], "  ");
          items.insert(items.end(), group.begin(), group.end());
        }
        platform::Write_List(Sum_Unit, "(6X,9(A,I1,A,I1,A))", items);
      }
      platform::Write(Sum_Unit, "(A)", " ");
    }
  } else if (Engine_State::Phase_Kind(ph.Jbt).magnetic_modes && ph.N_magnetic_amplitudes > 0) {
    const char* title = " => Magnetic Moment Components and Standard Deviations";
    const char* columns = " Atom        Mx     sMx       My     sMy       Mz     sMz       M        sM";
    if (full_listing) platform::Write(Out_Unit, "(/,/,A,/,/,A)", title, columns);
    if (last_call) platform::Write(Sum_Unit, "(/,A,/,/,A,/)", title, columns);
  } else {
    if (full_listing)
      platform::Write(Out_Unit, "(/,/,A,/,/,A)", " => Magnetic moment parameters, shifts, and standard deviations",
                      " Atom        Mx     dMx    sMx     My     dMy    sMy     Mz     dMz    sMz      M         sM   MPhas dMPhas sMPhas");
    if (last_call)
      platform::Write(Sum_Unit, "(/,A,/,/,A,/)", " ==> MAGNETIC MOMENT PARAMETERS:",
                      "  Name     Mx   sMx    My    sMy    Mz    sMz       M    sM     MPhas   sMPhas");
  }
}

void Write_Magnetic_Summary(int phase, int magnetic_atoms, const std::vector<float>& occupancies,
                            const QZTV_Cell_Metrics::Cell_Type* in_cell) {
  const auto& ph = Phase(phase);
  if (ph.Mom != 0) {
    const auto& st = ph.Restraint_Stats[2];
    const float chi2 = Job.Global_Chi2_Bragg, S2 = Job.Weighted_Residual_Sum;
    // The stored mean times the number of restraints gives back the sum, which is then scaled by
    // chi2: a mean of 0.5 over 4 restraints with chi2 = 2 gives SM = 4.
    const float SM = chi2 * st.Mean * float(st.Applied);
    for (int unit : {Out_Unit, Sum_Unit}) {
      // Each file keeps its own gate inside the shared loop, so an intermediate cycle may write
      // this block to the .out alone.
      if (unit == Out_Unit ? !full_listing : !last_call) continue;
      platform::Write(unit, "(/,A,/,A,I2,A,G12.3,4X,A,F12.5,/,A,G12.3,/,A,G12.3)", " => Restraints(mag):",
                      "         Sum{W(Mobs-Mcal)**2}/", st.Applied, " =", st.Mean, " SM/S2 =", SM / S2,
                      "    SM=Chi2*Sum{W(Mobs-Mcal)**2} =", SM, "    S2=     Sum{w(yobs-ycal)**2} =", S2);
      platform::Write(unit, "(A,I2,A,F10.4)", "   Rms=Sqrt{Sum[Mobs-Mcal]**2/", st.Applied, "}=", st.Rms);
    }
  }
  // The magnetisation needs the operators of a magnetic group and the moments of the last call, so
  // the atom lines of this phase must have been written before.
  if (!ph.Shubnikov_Flag || !last_call) return;
  const auto& group = ph.Phase_Magnetic_Group;
  // The multiplicity is cut to the operators actually held; the averages below divide by this same
  // number, so sum and divisor stay in step.
  const int nop = std::min(group.General_Multiplicity, int(group.Moment_Operators.size()));
  // A group record without operators has no magnetisation to average.
  if (nop <= 0) return;
  const auto& M = Moment_Components[std::size_t(phase - 1)];
  const auto& S = Moment_Sigmas[std::size_t(phase - 1)];
  // The shortest of the four lengths ends the loop, as models that store no moment can leave these
  // lists shorter than the number of atoms. With nothing stored the magnetisation is listed as
  // zero.
  const int count = std::min({magnetic_atoms, int(M.size()), int(S.size()), int(occupancies.size())});
  std::array<double, 3> sum{}, Q{};
  for (int m = 0; m < count; ++m) {
    const float o = occupancies[std::size_t(m)];
    for (int g = 0; g < nop; ++g) {
      const auto& R = group.Moment_Operators[std::size_t(g)].Rotation;
      for (int i = 0; i < 3; ++i) {
        double rm = 0.0, rs = 0.0;
        for (int j = 0; j < 3; ++j) {
          rm += R[std::size_t(i)][std::size_t(j)] * double(M[std::size_t(m)][std::size_t(j)]);
          rs += R[std::size_t(i)][std::size_t(j)] * double(S[std::size_t(m)][std::size_t(j)]);
        }
        // Every operator turns the moment and the results are added with the occupancy as weight.
        // With the identity and a reversal of the first component, a moment (1, 0, 2) at occupancy
        // 0.5 adds up to (0, 0, 2), and the division by 2 operators leaves (0, 0, 1).
        sum[std::size_t(i)] += o * rm;
        // The deviations are added as squares, each contribution being taken as independent; the
        // root is drawn once after the loops and then divided by the number of operators.
        Q[std::size_t(i)] += (o * rs) * (o * rs);
      }
    }
  }
  Vec3 Mc{}, Sc{};
  for (int i = 0; i < 3; ++i) {
    Mc[std::size_t(i)] = float(sum[std::size_t(i)] / nop);
    Sc[std::size_t(i)] = float(std::sqrt(Q[std::size_t(i)]) / nop);
  }
  // A cell handed in by the caller takes precedence; a null pointer selects the cell stored with
  // the phase.
  const auto& cell = in_cell ? *in_cell : ph.Phase_Cell_Record;
  const float modulus = Moment_Modulus(cell.Cr_Orth_cel, cell.Cell_Lengths, Mc);
  // The deviation in brackets is the length of the vector formed by the three component
  // deviations, worked out in the same cell as the modulus.
  const float sigma = Moment_Modulus(cell.Cr_Orth_cel, cell.Cell_Lengths, Sc);
  // No flag is tested in these loops, because the function has already returned unless last_call
  // is set, and Start_Listing_Call then has full_listing set too.
  for (int unit : {Out_Unit, Sum_Unit})
    platform::Write(unit, "(/,A)", "                                            Ma  (sMa)        Mb  (sMb)        Mc  (sMc)");
  for (int unit : {Out_Unit, Sum_Unit})
    platform::Write(unit, "(A,3(F8.3,'(',F6.3,')',1X))", " => Vector Magnetization per unit cell:", Mc[0], Sc[0], Mc[1],
                    Sc[1], Mc[2], Sc[2]);
  for (int unit : {Out_Unit, Sum_Unit})
    platform::Write(unit, "(A,F8.3,A,F6.3,A)", " => Module of Magnetization per unit cell:", modulus, "(", sigma, ")");
}

}  // namespace Cycle_Results
