// The terms of one reflection of an energy-dispersive pattern, once per cycle: the energy
// E = dtt1/d with the hkl-dependent shift, the Gaussian width and for code 7 the Lorentzian
// width, H and eta, F^2, the correction and the derivative coefficients in the overlap ring.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Microstructure.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pattern/Tof_Energy_Profiles.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/reflections/Reflection_Placement.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Slot_Ref.h"
#include "platform/format.h"

#include <cmath>

namespace Peak_Profiles {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

void Calc_Reflection_Terms_Energy(int r, int n, int& hg_repair, int& hl_repair) {
  namespace S = Phase_Slots;
  for (int q = 1; q <= MaxPARAM; ++q) DERIV(q) = 0.0f;
  const auto f = Reflection_Input::Decode_Irefs(IREFS(r, n));
  const int p = f.phase;
  const auto& pp = Phase_Pattern(p, n);
  if (pp.Phase_Contrib == 0) return;
  const auto& pt = Pattern(n);
  const auto& ph = Phase(p);
  const int code = pp.Npr;
  const int s = Overlap_Slot(r);
  const auto value = [&](int slot) { return pp.Slots.Value[std::size_t(slot - 1)]; };

  const Scattering_Vector sv = Reflection_Vector(r, n, p);
  const auto& v = sv.v;
  const auto& M = sv.M;
  const int kv = sv.kv;
  const float h = v[0], k = v[1], l = v[2], t = sv.t;
  const float inv_d = std::sqrt(t), d = 1.0f / inv_d;
  const float s2 = 0.25f * t;
  const float dtt1 = pt.Dtt1_Total;
  const float E = dtt1 * inv_d;
  TANN(s) = E;
  const Metric3 metric = Reflection_Input::Full_Metric(M);

  float Sst = 0.0f, Z = 0.0f, Xs = 0.0f;
  Micro_Derivatives dS{}, dZ{}, dX{};
  STRAIN(n, r, h, k, l, p, Sst, t, metric, &dS);
  Size_Broadening(n, r, 1, h, k, l, p, Z, t, metric, &dZ);
  Hkl_Peak_Shift(n, r, 1, h, k, l, p, inv_d, Xs, t, metric, &dX);

  const float L = value(S::Strain_Mix);  // LorStr
  float Up = value(S::U), Xp = 0.0f, Yp = 0.0f, DST = 0.0f;
  if (code == 7) {
    DST = std::sqrt(std::abs(Sst));
    HSS(s) = Signed_Strain_Root(Sst);
    Up += (1.0f - L) * (1.0f - L) * Sst;
    Xp = value(S::X) + L * DST;
    Yp = value(S::Y) + Z;
  } else {
    Up += Sst;
  }
  REFS(r, 2, n) = E + Xs;
  REFS(r, 4, n) = d;

  const float HG2 = GGI(r, n) + value(S::W) + value(S::GauSiz) + value(S::V) * E + Up * E * E;
  const float HL =
      code == 7 ? Repaired_Lorentzian_Width(Xp * E + CCI(r, n) + Yp, hl_repair, REFS(r, 2, n), p, Width_Axis::Energy) : 0.0f;
  float drawn_slope = 1.0f;
  HALFG(r, n) = Repaired_Gaussian_Width(HG2, hg_repair, REFS(r, 2, n), p, n, Width_Axis::Energy, HL, &drawn_slope);
  Note_Gaussian_Variance(r, n, p, HG2, REFS(r, 2, n), S::U, {E * E, E, 1.0f, 1.0f}, drawn_slope, HL);
  float H = HALFG(r, n);
  if (code == 7) {
    HALFL(r, n) = HL;
    float eta = 0.0f;
    TCH_Width_Eta(HALFG(r, n), HL, H, eta);
    GAM(r, n) = eta;
  }
  REFS(r, 1, n) = H;

  // Energy patterns know only the nuclear and rigid-body routines.
  Job_Code_Rules rules;
  rules.Nuclear_And_Rigid_Only = true;
  FF(r, n) = Job_Code_Structure_Factor(r, n, p, v, s2, rules);
  const int npar = Engine_State::Job.N_Refined_Par;
  float I = FF(r, n);
  Reflection_Input::Preferred_Orientation_Energy(n, r, p, t, s2, v, M, I, npar > 0 ? 1 : 0);
  Follow_Lorentz_Factor(r, n, p, sv, I, npar > 0);
  if (npar == 0) return;

  const auto add = [&](Engine_State::Slot_Ref slot, float c) {
    if (slot.Code > 0 && slot.Code <= MaxPARAM) DERIV(slot.Code) += slot.Mult * c;
  };
  const auto lc = [&](int slot) { return Engine_State::Slot_Of(pp.Slots, slot); };
  const auto glc = [&](int slot) { return Engine_State::Slot_Of(pt.Global, slot); };
  if (value(S::Scale) != 0.0f) add(lc(S::Scale), I / value(S::Scale));
  if (ph.ModS != 0)
    for (int i = 0; i < 21; ++i) {
      const int slot = Shift_Parameter_Slot(ph.ModS, i);
      if (slot > 0) add(lc(slot), I * dX[std::size_t(i)]);
    }
  // What enters the Gaussian square takes the slope of the square the peak is drawn with: here
  // where the point takes the whole width as the Gaussian one (the Thompson-Cox-Hastings factors
  // take it themselves).
  const float Ig = code == 7 ? I : I * drawn_slope;
  add(lc(S::U), E * E * Ig);
  add(lc(S::V), E * Ig);
  add(lc(S::W), Ig);
  add(lc(S::GauSiz), Ig);
  if (code == 7) {
    for (int i = 0; i < 15; ++i) add(lc(S::First_Strain + i), 0.5f * E * I * dS[std::size_t(i)]);
    add(lc(S::Strain_Mix), DST * E * I);
    add(lc(S::X), I);
    add(lc(S::Y), I);
    if (ph.Size_Model != 0 || ph.Str == 2 || ph.Str == 3)
      for (int i = 0; i < 9; ++i) add(lc(S::First_Size + i), I * dZ[std::size_t(i)]);
  } else {
    for (int i = 0; i < 15; ++i) add(lc(S::First_Strain + i), E * E * Ig * dS[std::size_t(i)]);
    add(lc(S::Shape1), I);
    add(lc(S::X), E * I);
  }
  add(glc(1), I);             // Zero
  add(glc(2), I * inv_d);     // dtt1
  add(glc(3), I * t);         // dtt2
  // The Thompson-Cox-Hastings point derivatives take the cell coefficients as twice the
  // derivative of the peak position, as the constant-wavelength terms store them.
  const float Q = I * (0.5f * dtt1 * d + pt.Dtt2_Total);
  Add_Cell_Derivatives(n, p, kv, v, code == 7 ? 2.0f * Q : Q);

  for (int q = 1; q <= npar; ++q) DERSTO(s, q) = DERIV(q);
}

}  // namespace Peak_Profiles
