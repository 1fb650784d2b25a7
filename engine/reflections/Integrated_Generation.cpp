// The reflections of a simulated integrated-intensity job (Cry 4): a phase's reflections,
// fundamental and satellite, between the limits of pattern 1's angular range, stored from
// row 1 up as a list ordered by angle and, as observations of unit weight, from the top of
// the pattern's arrays down.  Each phase's rows follow those of the phases before it, in both
// blocks, so that several phases do not overwrite each other.
#include <algorithm>
#include <cmath>
#include <vector>

#include "crystal/QZTV_Reflections.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/reflections/Integrated_Intensities.h"
#include "engine/reflections/Reflection_Placement.h"
#include "engine/reflections/Satellite_Classes.h"
#include "engine/services/Engine_Units.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Magnetic_Vectors.h"
#include "magnetic/QZTV_Reflections_Magnetic.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

using Engine_Units::Out_Unit;

namespace Integrated_Intensities {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;

void Generate_Integrated_Reflections(int max_reflections, int phase, const Matrix3* UB) {
  constexpr int p = 1;
  auto& ph = Phase(phase);
  auto& pp = Phase_Pattern(phase, p);
  const auto& pt = Pattern(p);
  const float lambda = pt.Sxtal_Lambda;

  // Limits.
  float smin = std::max(std::sin(pt.Thmin * 6.2831855f / 720.0f) / lambda, 0.001f);
  float smax = std::sin(pt.Thmax * 6.2831855f / 720.0f) / lambda;
  const float dmax = 0.5f / smin;
  if (pp.Phase_Dlim > 0.001f) {
    Write(Out_Unit, "(A,F14.6,A)", " => Generation of reflections limited by user to d > dmin: ", pp.Phase_Dlim, " Angstroms");
    smax = std::min(smax, 0.5f / pp.Phase_Dlim);
  }
  const float dmin = 0.5f / smax;

  // The group of the powder's reflections of the phase: the same reflections, with the same
  // structure factors, as a single crystal's.  A magnetic-group phase takes the reflections of
  // its magnetic group, each marked nuclear only, magnetic only or both (IHKL 0, 1, 2) for the
  // group's structure factor; its propagation vectors give no satellites of their own there.
  QZTV_Symmetry::SpaceGroup_Type group;
  const bool magnetic_group = Reflection_Input::Generation_Symmetry(phase, p, group);
  const int nvk = magnetic_group ? 0 : ph.Nvk;

  // A satellite h + k in the range may have its progenitor h outside it: the progenitors come
  // from a shell wider by the largest sin(theta)/lambda of a vector, each candidate held to the
  // range when it is stored.
  float reach = 0.0f;
  for (int j = 0; j < nvk; ++j)
    reach = std::max(reach, QZTV_Reflections::Hkl_Stl(ph.Kvec_Value[std::size_t(j)], ph.Phase_Cell_Record));
  int generated = 0;
  std::vector<QZTV_Reflections::Hkl_Entry_Type> list;
  if (magnetic_group) {
    QZTV_Reflections::Generate_Magnetic_Reflections(ph.Phase_Cell_Record, ph.Phase_Magnetic_Group, smax, generated, list,
                                                    max_reflections);
    if (generated > max_reflections) Reflection_Input::Stop_Too_Many_Reflections(p, false);
  } else {
    list.resize(std::size_t(std::max(max_reflections, 1)));
    const float shell_min = reach > 0.0f ? std::max(smin - reach, 1.0e-5f) : smin;
    QZTV_Reflections::Generate_Reflections_AU(ph.Phase_Cell_Record, group, true, shell_min, smax + reach, generated,
                                              list);
  }
  Reflection_Input::Generation_Limit_Lines(1.0f / dmax, 1.0f / dmin, dmax, dmin);
  Write(Out_Unit, "(A,I6)", " => The number of primary reflections generated is: ", generated);
  Write(Out_Unit, "(A,F10.4)", " => The maximum sinTheta/Lambda (gen.ref.) is: ", smax);
  Write(Out_Unit, "(A,F10.4)", " => The wavelength used for getting limits is: ", lambda);

  // The rows left free by the phases before this one: the lower block starts after their
  // reflections, the upper block below their observations; half of what is free each.
  int lower_before = 0, upper_before = 0;
  for (int q = 1; q < phase; ++q) {
    lower_before += Phase_Pattern(q, p).NREF;
    upper_before += Phase_Pattern(q, p).Integrated.Nobs_Phase;
  }
  const int cap = (MaxREFLX - lower_before - upper_before) / 2 - 2;

  const auto kvec = [&](int j) { return ph.Kvec_Value[std::size_t(j - 2)]; };
  const auto null_vector = [&](int j) { return Satellite_Classes::Is_Null_Vector(kvec(j)); };
  int count = 0;
  // ivk: the vector's number (0 a main reflection), or the kind of a magnetic group's reflection.
  const auto store = [&](const Vec3& v, const std::array<int, 3>& progenitor, int ivk, int mult, float s) {
    const int n = lower_before + count + 1;
    ++count;
    Reflection_Input::Clear_Row(p, n);
    IREFS(n, p) = Reflection_Input::Pack_Irefs(progenitor[0], progenitor[1], progenitor[2], 1, phase);
    MLT(n, p) = mult;
    IHKL(n, p) = ivk;
    REFS(n, 4, p) = s;
    REFS(n, 2, p) = 2.0f * QZTV_Math_General::Asind_sp(s * lambda);
    GAM(n, p) = 1.0f;
    if (UB) {
      Vec3 u{};
      for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) u[std::size_t(i)] += (*UB)[std::size_t(i)][std::size_t(k)] * v[std::size_t(k)];
      GAM(n, p) = 1.0f - u[2] * u[2] / (u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    }
  };
  // A candidate of the sweeps is held to the range and to the cap: false once the cap is
  // reached (the rest of the entry is skipped).
  const auto candidate = [&](const Vec3& v, const std::array<int, 3>& progenitor, int ivk, int mult) {
    const float s = QZTV_Reflections::Hkl_Stl(v, ph.Phase_Cell_Record);
    if (s > smax || s < smin) return true;
    if (count > cap) return false;
    store(v, progenitor, ivk, mult, s);
    return true;
  };
  // Each satellite is listed once per class of equivalent satellites, with the class's size:
  // the same rule as the powder's, so that each carries its own structure factor.  A vector of
  // the reciprocal lattice gives none (its atoms scatter into the fundamental reflections), nor
  // does k = 0 when the fundamentals are listed (its satellites are they).
  std::vector<std::vector<std::array<int, 3>>> stored(std::size_t(std::max(nvk, 0)));
  const auto lists_satellites = [&](int j) {
    if (null_vector(j)) return pp.Irf == -1;
    return !Engine_State::Lattice_Vector(phase, j - 1);
  };
  for (int i = 0; i < generated; ++i) {
    const auto& e = list[std::size_t(i)];
    // The pure satellites (h = 0) take neither the range nor the cap.
    if (i == 0)
      for (int j = 2; j <= nvk + 1; ++j) {
        if (null_vector(j) || !lists_satellites(j)) continue;
        Satellite_Classes::Store_New_Classes(
            phase, group, {0, 0, 0}, j, true, stored[std::size_t(j - 2)], [&](const Satellite_Classes::New_Class& c) {
              if (c.Origin)
                store(c.Member, c.Progenitor, j - 1, c.Size,
                      QZTV_Reflections::Hkl_Stl(c.Member, ph.Phase_Cell_Record));
              else
                candidate(c.Member, c.Progenitor, j - 1, c.Size);
              return true;
            });
      }
    if (!Reflection_Input::Index_Packs(e.H[0]) || !Reflection_Input::Index_Packs(e.H[1]) ||
        !Reflection_Input::Index_Packs(e.H[2]))
      continue;
    bool open = pp.Irf == -1 ||
                candidate({float(e.H[0]), float(e.H[1]), float(e.H[2])}, e.H, magnetic_group ? e.Kind : 0, e.Mult);
    for (int j = 2; j <= nvk + 1 && open; ++j) {
      if (!lists_satellites(j)) continue;
      Satellite_Classes::Store_New_Classes(phase, group, e.H, j, false, stored[std::size_t(j - 2)],
                                           [&](const Satellite_Classes::New_Class& c) {
                                             open = candidate(c.Member, c.Progenitor, j - 1, c.Size);
                                             return open;
                                           });
    }
  }

  pp.NREF = count;
  Reflection_Input::Sort_Reflections(p, MaxREFLX, phase);
  const int top = MaxREFLX - upper_before;
  for (int i = 1; i <= count; ++i) {
    const int from = lower_before + i, to = top + 1 - i;
    Reflection_Input::Clear_Row(p, to);
    for (int c = 1; c <= 4; ++c) REFS(to, c, p) = REFS(from, c, p);
    IREFS(to, p) = IREFS(from, p);
    IHKL(to, p) = IHKL(from, p);
    GAM(to, p) = GAM(from, p);
    SIGM(to, p) = 0.1f;
    ICOD(to, p) = 1;
  }
  Write(Out_Unit, "(A,I6)", " => The final number of reflections is: ", count);
  auto& data = pp.Integrated;
  data.Nobs_Phase = data.Nobserv = count;
  data.SumF = data.SumF2 = data.SumF2w = 1.0f;
}

}  // namespace Integrated_Intensities
