// Moment components that the magnetic symmetry of an atom's site fixes at zero.  A refined
// one has no derivative but rounding noise: left in the normal equations it runs away in the
// first cycle instead of stopping the refinement.  It is held at zero, as a coordinate fixed
// by the site symmetry is, with a line that names it, whether the parameters are numbered by
// hand or automatically.
#include "engine/parameters/Refinement_Codes.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/state/Engine_State.h"
#include "magnetic/QZTV_Magnetic_Symmetry.h"
#include "numerics/QZTV_Math_General.h"
#include "engine/services/Run_IO.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>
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

// On the time-reversal route the control file lists the operators of the crystal group
// without the centre and without centring copies.  The moment rotation of an operator of the
// whole group is that of the listed operator with the same rotation, or, for the opposite
// rotation, that of the listed one times the time reversal of the centre.
std::optional<Mat3I> Time_Reversal_Moment_Rotation(const Phase_Record& ph, const Mat3I& r) {
  const int centre = ph.Cen != 1 ? ph.TimeRev_Ops[std::size_t(std::clamp(ph.Nsym, 0, Engine_Limits::N_EQ))] : 1;
  for (int k = 0; k < std::min(ph.Nsym, Engine_Limits::N_EQ); ++k) {
    const auto rk = Table_Rotation(ph.Sym_Rot_Index[std::size_t(k)]);
    const auto mk = Table_Rotation(ph.Mag_Rot_Index[std::size_t(k)][0]);
    if (!rk || !mk) return std::nullopt;
    if (*rk == r) return *mk;
    if (Scaled(*rk, -1) == r) return Scaled(*mk, centre);
  }
  return std::nullopt;
}

// The sum of the moment rotations of the site stabiliser; none when one cannot be told.
std::optional<Mat3I> Stabiliser_Moment_Sum(int phase, const Vec3& x) {
  const Phase_Record& ph = Phase(phase);
  Mat3I sum{};
  const auto add = [&sum](const Mat3I& m) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) sum[std::size_t(i)][std::size_t(j)] += m[std::size_t(i)][std::size_t(j)];
  };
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
      add(group.Moment_Operators[std::size_t(op - 1)].Rotation);
    }
    return sum;
  }
  if (ph.Jbt == 10 && ph.Isy == 0 && ph.TimeRev_Flag == 1 && ph.MagMat == 1) {
    const auto& group = ph.Phase_Space_Group;
    const Site_Stabilizer_Lists st = Stabilizer_Of(x, group);
    if (st.Order < 1) return std::nullopt;
    for (int k = 0; k < st.Order; ++k) {
      const int op = st.Operators[std::size_t(k)];
      if (op < 1 || op > int(group.Operators.size())) return std::nullopt;
      const auto m = Time_Reversal_Moment_Rotation(ph, group.Operators[std::size_t(op - 1)].Rotation);
      if (!m) return std::nullopt;
      add(*m);
    }
    return sum;
  }
  return std::nullopt;
}

// The line goes to the screen and to the .out listing (unit 7), open while the file is read.
void Write_Hold_Line(const std::string& line) {
  constexpr int Out_Unit = 7;
  Run_IO::Write_Screen_Line(line);
  if (platform::Unit_Connected(Out_Unit)) platform::Write_Line(Out_Unit, line);
}

}  // namespace

std::array<bool, 3> Forbidden_Moment_Components(int phase, const Vec3& x) {
  std::array<bool, 3> forbidden{};
  const auto sum = Stabiliser_Moment_Sum(phase, QZTV_Math_General::Modulo_Lat(x));
  if (!sum) return forbidden;
  // Every moment the site allows is its own average over the stabiliser: the average (the sum
  // over the order) projects on them, and a component whose row of it is zero is always zero.
  for (int i = 0; i < 3; ++i) {
    const auto& row = (*sum)[std::size_t(i)];
    forbidden[std::size_t(i)] = row[0] == 0 && row[1] == 0 && row[2] == 0;
  }
  return forbidden;
}

void Hold_Forbidden_Moments(int phase, int g) {
  Atom_Record& atom = Atom(g);
  if (atom.N_t != 1 && atom.N_t != 3) return;
  auto& value = atom.Slots.Value;
  auto& code = atom.Slots.Mult;
  if (std::fabs(code[5]) + std::fabs(code[6]) + std::fabs(code[7]) < 0.001f) return;
  const auto forbidden = Forbidden_Moment_Components(phase, {value[0], value[1], value[2]});
  static constexpr const char* Names[3] = {"Mx", "My", "Mz"};
  for (int i = 0; i < 3; ++i) {
    const std::size_t s = std::size_t(5 + i);
    if (!forbidden[std::size_t(i)] || std::fabs(code[s]) < 0.001f) continue;
    const int number = Codeword_Number(code[s]);
    code[s] = 0.0f;
    value[s] = 0.0f;
    Release_Parameter_Number(number);
    Write_Hold_Line(" => Moment component " + std::string(Names[i]) + " of atom " +
                    std::string(QZTV_Strings::Trim(atom.Atom_Label)) +
                    platform::Format("(A,I2,A)", " (phase", phase,
                                     ") is zero by the magnetic symmetry of its site: held at 0, not refined"));
  }
}

}  // namespace Refinement_Codes
