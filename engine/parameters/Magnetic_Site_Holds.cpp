// Moment components that the magnetic symmetry of an atom's site fixes at zero.  A refined
// one has no derivative but rounding noise: left in the normal equations it runs away in the
// first cycle instead of stopping the refinement.  It is held at zero, as a coordinate fixed
// by the site symmetry is, with a line that names it, whether the parameters are numbered by
// hand or automatically.
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Magnetic_Vectors.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "numerics/QZTV_Math_General.h"
#include "engine/services/Run_IO.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace Refinement_Codes {

using namespace Engine_State;
using QZTV_Symmetry::Mat3I;

namespace {

Mat3I Scaled(Mat3I m, int factor) {
  for (auto& row : m)
    for (int& v : row) v *= factor;
  return m;
}

// The rotation of a signed index of the rotation table; none for an index outside it.
std::optional<Mat3I> Table_Rotation(int index) {
  const int n = std::abs(index);
  if (n < 1 || n > int(QZTV_Symmetry::Rotation_Matrices.size())) return std::nullopt;
  return Scaled(QZTV_Symmetry::Rotation_Matrices[std::size_t(n - 1)], index < 0 ? -1 : 1);
}

// One member of a site's stabiliser as the structure factor sees it: the rotation it applies
// to the moment and the lattice translation L (centring vectors included) that brings the
// image of the site back onto it, s x = x + L.  A moment Fourier component with vector k picks
// up exp(2 pi i k.L) on that translation, so the member acts on it as exp(2 pi i k.L) M.
struct Stabiliser_Member {
  Mat3I Moment{};
  Vec3 Lattice{};
};

// On the time-reversal route the structure factor sums over the operators the control file
// lists (the crystal group without centring copies and, with the centre at the origin, without
// the centre), their copies through the centre carrying its time reversal, and takes the
// centrings through the reflection conditions.  A member is a listed operator or a copy whose
// image of the site is the site plus a centring vector plus a whole lattice vector.
std::optional<std::vector<Stabiliser_Member>> Time_Reversal_Stabiliser(const Phase_Record& ph, const Vec3& x) {
  const int nsym = std::clamp(ph.Nsym, 0, Engine_Limits::N_EQ);
  const int centre = ph.Cen == 2 ? ph.TimeRev_Ops[std::size_t(nsym)] : 0;
  std::vector<Vec3> centrings = ph.Phase_Space_Group.Centring_Vectors;
  if (centrings.empty()) centrings.push_back(Vec3{});
  std::vector<Stabiliser_Member> members;
  for (int k = 0; k < nsym; ++k) {
    const auto r = Table_Rotation(ph.Sym_Rot_Index[std::size_t(k)]);
    const auto m = Table_Rotation(ph.Mag_Rot_Index[std::size_t(k)][0]);
    if (!r || !m) return std::nullopt;
    const Vec3& t = ph.Sym_Trans[std::size_t(k)];
    for (int sign : {1, -1}) {
      if (sign == -1 && centre == 0) break;
      Vec3 d{};
      for (int i = 0; i < 3; ++i) {
        float y = 0.0f;
        for (int j = 0; j < 3; ++j) y += float((*r)[std::size_t(i)][std::size_t(j)]) * x[std::size_t(j)];
        d[std::size_t(i)] = float(sign) * (y + t[std::size_t(i)]) - x[std::size_t(i)];
      }
      for (const Vec3& c : centrings) {
        Vec3 lattice{};
        float off = 0.0f;
        for (int i = 0; i < 3; ++i) {
          const float e = d[std::size_t(i)] - c[std::size_t(i)];
          lattice[std::size_t(i)] = c[std::size_t(i)] + std::round(e);
          off += std::fabs(e - std::round(e));
        }
        if (off > 0.001f) continue;
        members.push_back({sign == 1 ? *m : Scaled(*m, centre), lattice});
        break;
      }
    }
  }
  return members;
}

// The stabiliser of the site with the propagation vectors its moment scatters with (k = 0 for
// the main reflections and on the magnetic-group route, whose operators carry every
// translation of the magnetic cell); none when it cannot be told.
struct Site_Symmetry {
  std::vector<Stabiliser_Member> Members;
  std::vector<Vec3> Vectors;
};

std::optional<Site_Symmetry> Site_Symmetry_Of(int phase, int g, const Vec3& x) {
  const Phase_Record& ph = Phase(phase);
  Site_Symmetry site;
  if (ph.Jbt == 10 && ph.Isy == 2) {
    const auto& group = ph.Phase_Magnetic_Group;
    int order = 0;
    std::vector<int> operators;
    std::vector<Vec3> translations;
    QZTV_Magnetic_Symmetry::Magnetic_Site_Stabilizer(x, group, order, operators, translations);
    if (order < 1) return std::nullopt;
    for (int k = 0; k < std::min(order, int(operators.size())); ++k) {
      const int op = operators[std::size_t(k)];
      if (op < 1 || op > int(group.Moment_Operators.size())) return std::nullopt;
      const Vec3& t = translations[std::size_t(k)];
      site.Members.push_back({group.Moment_Operators[std::size_t(op - 1)].Rotation, Vec3{-t[0], -t[1], -t[2]}});
    }
    site.Vectors.push_back(Vec3{});
    return site;
  }
  if (ph.Jbt == 10 && ph.Isy == 0 && ph.TimeRev_Flag == 1 && ph.MagMat == 1) {
    auto members = Time_Reversal_Stabiliser(ph, x);
    if (!members) return std::nullopt;
    site.Members = std::move(*members);
    for (int kn = 0; kn <= std::clamp(ph.Nvk, 0, Engine_Limits::N_EQ); ++kn)
      if (Engine_State::Atom_Takes_Part(g, phase, kn))
        site.Vectors.push_back(kn == 0 ? Vec3{} : ph.Kvec_Value[std::size_t(kn - 1)]);
    if (site.Vectors.empty()) return std::nullopt;
    return site;
  }
  return std::nullopt;
}

}  // namespace

std::array<bool, 3> Forbidden_Moment_Components(int phase, int g) {
  const auto& value = Atom(g).Slots.Value;
  const auto site = Site_Symmetry_Of(phase, g, QZTV_Math_General::Modulo_Lat(Vec3{value[0], value[1], value[2]}));
  if (!site) return {};
  // Every moment component the site allows with vector k is its own average over the
  // stabiliser, each member acting as exp(2 pi i k.L) M: the average projects on them, and a
  // component whose row of it is zero for every vector the moment scatters with is always zero.
  std::array<bool, 3> forbidden = {true, true, true};
  for (const Vec3& k : site->Vectors) {
    std::array<std::array<std::complex<double>, 3>, 3> sum{};
    for (const Stabiliser_Member& s : site->Members) {
      const double kl = double(k[0]) * s.Lattice[0] + double(k[1]) * s.Lattice[1] + double(k[2]) * s.Lattice[2];
      const std::complex<double> phase_factor = std::polar(1.0, 2.0 * std::numbers::pi * kl);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          sum[std::size_t(i)][std::size_t(j)] += phase_factor * double(s.Moment[std::size_t(i)][std::size_t(j)]);
    }
    for (int i = 0; i < 3; ++i) {
      const auto& row = sum[std::size_t(i)];
      if (std::abs(row[0]) + std::abs(row[1]) + std::abs(row[2]) > 1.0e-3) forbidden[std::size_t(i)] = false;
    }
  }
  return forbidden;
}

void Hold_Forbidden_Moments(int phase, int g) {
  Atom_Record& atom = Atom(g);
  if (atom.N_t != 1 && atom.N_t != 3) return;
  auto& value = atom.Slots.Value;
  auto& code = atom.Slots.Mult;
  if (std::fabs(code[5]) + std::fabs(code[6]) + std::fabs(code[7]) < 0.001f) return;
  const auto forbidden = Forbidden_Moment_Components(phase, g);
  static constexpr const char* Names[3] = {"Mx", "My", "Mz"};
  for (int i = 0; i < 3; ++i) {
    const std::size_t s = std::size_t(5 + i);
    if (!forbidden[std::size_t(i)] || std::fabs(code[s]) < 0.001f) continue;
    const int number = Codeword_Number(code[s]);
    code[s] = 0.0f;
    value[s] = 0.0f;
    Release_Parameter_Number(number);
    Write_Constraint_Line(" => Moment component " + std::string(Names[i]) + " of atom " +
                    std::string(QZTV_Strings::Trim(atom.Atom_Label)) +
                    platform::Format("(A,I2,A)", " (phase", phase,
                                     ") is zero by the magnetic symmetry of its site: held at 0, not refined"));
  }
}

}  // namespace Refinement_Codes
