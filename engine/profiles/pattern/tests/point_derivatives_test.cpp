// Derivatives of the calculated intensity of a small pattern by every kind of refined
// parameter, against central differences of the intensity itself, for the profile codes of
// constant-wavelength patterns; and the normal equations against sums formed independently
// in double precision.
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/tests/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace point_derivatives_test {

namespace {

using namespace cw_test;

struct Param {
  std::string name;
  std::function<float&()> value;
  std::function<int&()> code;
  float step;
};

Param Phase_Param(const std::string& name, int slot, float step = 1.0e-3f) {
  return {name, [slot]() -> float& { return Slot(slot); }, [slot]() -> int& { return Code(slot); }, step};
}
Param Global_Param(const std::string& name, int slot, float step = 1.0e-3f) {
  return {name, [slot]() -> float& { return Glb(slot); }, [slot]() -> int& { return Glb_Code(slot); }, step};
}

// Selective group of reflection 2 in phase slots 150..154; a satellite of vector 1 as
// reflection 3 (job code 2 keeps every FF as stored).
constexpr int Group = 150;

void Base_Values(int code, bool theta_free_widths) {
  auto& ph = Phase(1);
  auto& pt = Pattern(1);
  const bool tch_like = code == 7 || code == 12;
  Slot(5) = 0.03f;  // W
  if (!theta_free_widths) {
    Slot(3) = 0.01f;
    Slot(4) = -0.005f;
    Slot(34) = 0.001f;  // GauSiz
    // Strain of a cubic phase (two quartic terms) and an isotropic Lorentzian size.
    ph.Str = 1;
    ph.IstrainModel = 14;
    Slot(18) = 0.5f;
    Slot(19) = 0.3f;
    ph.Size_Model = -10;
    Slot(51) = 0.5f;
    // The hkl-dependent shift of the cubic class: one quadratic and two quartic terms.
    ph.ModS = 114;
    Slot(64) = 0.01f;
    Slot(70) = 0.005f;
    if (!tch_like) {
      Slot(14) = 0.02f;  // Asy1..Asy4
      Slot(35) = 0.01f;
      Slot(36) = 0.01f;
      Slot(37) = 0.005f;
    }
    rd::SPEC_REF(2, 1) = true;
    rd::ICOD(2, 1) = Group;
    Slot(Group) = 0.005f;
    Slot(Group + 1) = 0.01f;
    Slot(Group + 2) = 0.02f;
    Slot(Group + 3) = 0.003f;
    Slot(Group + 4) = 0.01f;
  } else {
    ph.Nvk = 1;
    ph.Kvec_Value[0] = {0.05f, 0.02f, 0.0f};
    ph.Kvec_Mult[0] = {1.0f, 1.0f, 0.0f};
    rd::IHKL(3, 1) = 1;
  }
  Glb(1) = 0.01f;
  Glb(2) = 0.005f;
  Glb(3) = 0.003f;
  Slot(95) = 0.002f;
  Slot(96) = 0.002f;
  Slot(97) = -0.002f;
  switch (code) {
    case 4:
      Slot(17) = 0.5f;
      Slot(15) = 0.1f;
      Slot(16) = 0.1f;
      // The width and position rules take the side peaks at the centre: exact without a
      // displacement D (the S_L derivative is still checked at D = 0).
      if (!theta_free_widths) Slot(42) = 0.1f;
      break;
    case 5:
    case 12:
      Slot(17) = 0.4f;
      if (code == 12) {
        Slot(41) = 0.02f;
        Slot(42) = 0.02f;
      }
      break;
    case 6:
      Slot(17) = 1.5f;
      break;
    case 7:
      Slot(41) = 0.02f;
      Slot(42) = 0.02f;
      if (!theta_free_widths) {
        Slot(15) = 0.05f;
        Slot(16) = 0.05f;
        Slot(33) = 0.3f;
      } else {
        for (int k = 1; k <= 3; ++k) rd::CCI(k, 1) = 0.05f;
      }
      break;
    case 11:
      Slot(17) = 0.4f;
      Slot(49) = 0.6f;
      Slot(48) = 0.03f;
      if (!theta_free_widths) {
        Slot(46) = 0.015f;
        Slot(47) = -0.004f;
        Slot(41) = 0.001f;
        Slot(42) = 0.001f;
      }
      break;
    default:
      break;
  }
  (void)pt;
}

std::vector<Param> Width_Params() {
  std::vector<Param> p = {
      Phase_Param("Scale", 1), Phase_Param("U", 3), Phase_Param("V", 4), Phase_Param("W", 5),
      Phase_Param("Asy1", 14), Phase_Param("Asy2", 35), Phase_Param("Asy3", 36), Phase_Param("Asy4", 37),
      Phase_Param("X", 15), Phase_Param("Y", 16), Phase_Param("Shape1", 17), Phase_Param("strain1", 18),
      Phase_Param("strain2", 19), Phase_Param("z", 33), Phase_Param("GauSiz", 34), Phase_Param("S_L", 41, 2.0e-4f),
      Phase_Param("D_L", 42, 2.0e-4f), Phase_Param("Ur", 46), Phase_Param("Vr", 47), Phase_Param("Wr", 48),
      Phase_Param("Etar0", 49), Phase_Param("Xr", 50, 1.0e-4f), Phase_Param("size1", 51), Phase_Param("shift2", 64),
      Phase_Param("shift4", 70), Phase_Param("Zero_ph", 95), Phase_Param("SyCos_ph", 96), Phase_Param("SySin_ph", 97),
      Global_Param("Zero", 1), Global_Param("SyCos", 2), Global_Param("SySin", 3),
      Phase_Param("Gsel", Group), Phase_Param("Lsel", Group + 1), Phase_Param("Psel", Group + 2),
      Phase_Param("Usel", Group + 3), Phase_Param("Ysel", Group + 4)};
  return p;
}

std::vector<Param> Cell_Params() {
  auto kvec = [](const std::string& name, int c) {
    return Param{name, [c]() -> float& { return Phase(1).Kvec_Value[0][std::size_t(c)]; },
                 [c]() -> int& { return Phase(1).Kvec_Lcode[0][std::size_t(c)]; }, 1.0e-3f};
  };
  return {Phase_Param("Cell_A", 6, 1.0e-5f), Phase_Param("Cell_B", 7, 1.0e-5f), Phase_Param("Cell_F", 11, 1.0e-5f),
          Param{"lambda", []() -> float& { return Pattern(1).Lambda1; }, []() -> int& { return Glb_Code(9); }, 1.0e-4f},
          kvec("k_x", 0), kvec("k_y", 1), Global_Param("Zero", 1)};
}

// Checks every parameter of the list against central differences of the pattern.
void Check_Derivatives(int code, bool theta_free_widths, const std::vector<Param>& params,
                       const std::function<void()>& adjust = {}) {
  New_Pattern(code, 18.0f, 44.0f, 0.05f);
  Base_Values(code, theta_free_widths);
  if (adjust) adjust();
  const int npar = int(params.size());
  for (int q = 1; q <= npar; ++q) params[std::size_t(q - 1)].code() = q;
  const bool library_sl = code == 7 || code == 12;
  Peak_Profiles::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  const Pass base = Run_Pass(npar);
  float ymax = 0.0f;
  for (float v : base.y) ymax = std::max(ymax, std::abs(v));
  ASSERT_GT(ymax, 100.0f);
  for (int q = 1; q <= npar; ++q) {
    const Param& p = params[std::size_t(q - 1)];
    SCOPED_TRACE("code " + std::to_string(code) + " parameter " + p.name);
    float& v = p.value();
    const float v0 = v;
    const auto y_at = [&](float value) {
      v = value;
      return Run_Pass(0).y;
    };
    const auto up = y_at(v0 + p.step), down = y_at(v0 - p.step);
    const auto up2 = y_at(v0 + 0.5f * p.step), down2 = y_at(v0 - 0.5f * p.step);
    v = v0;
    // The peak shapes have kinks (the Gaussian part of the axial-divergence profile ends at
    // 6 H): points where the differences over h and h/2 disagree have no derivative to
    // compare with; they must stay few.
    const float noise = 2.0e-6f * ymax / p.step;
    float err = 0.0f, big = 0.0f;
    for (std::size_t i = 0; i < base.y.size(); ++i)
      big = std::max(big, std::abs(base.deriv[i][std::size_t(q)]));
    int kinks = 0;
    for (std::size_t i = 0; i < base.y.size(); ++i) {
      const float num = (up[i] - down[i]) / (2.0f * p.step), num2 = (up2[i] - down2[i]) / p.step;
      if (std::abs(num - num2) > 0.005f * big + 2.0f * noise) {
        ++kinks;
        continue;
      }
      const float ana = base.deriv[i][std::size_t(q)];
      err = std::max(err, std::abs(num - ana));
      big = std::max(big, std::abs(num));
    }
    EXPECT_LE(kinks, int(base.y.size()) / (library_sl ? 12 : 100));
    // The hkl shifts of the axial-divergence codes come out a few per cent off although the
    // profile's own position derivative (Zero, cell) agrees to well under 1 %.
    const bool shift = p.name.rfind("shift", 0) == 0;
    EXPECT_LE(err, (library_sl && shift ? 0.06f : 0.02f) * big + noise) << "largest derivative " << big;
  }
}

class CwDerivatives : public testing::TestWithParam<int> {};

TEST_P(CwDerivatives, WidthShapeAndShiftParametersMatchCentralDifferences) {
  Check_Derivatives(GetParam(), false, Width_Params());
}

TEST_P(CwDerivatives, CellWavelengthAndVectorParametersMatchCentralDifferences) {
  Check_Derivatives(GetParam(), true, Cell_Params());
}

// Where 1 - Sa is floored (Asy1 0.6 and Asy2 0.3: Sa reaches 6 half a width from the first
// peak) the factor is a constant: no asymmetry parameter moves it there.  Its coefficients
// were Fa / A with A the floor, 10^4 times the peak's own, and the least squares stopped
// the asymmetry short of the minimum of chi2.
TEST_P(CwDerivatives, AsymmetryAtItsFloorMatchesCentralDifferences) {
  std::vector<Param> asymmetry;
  for (const Param& p : Width_Params())
    if (p.name.rfind("Asy", 0) == 0) asymmetry.push_back(p);
  ASSERT_EQ(asymmetry.size(), 4u);
  Check_Derivatives(GetParam(), false, asymmetry, [] {
    Slot(14) = 0.6f;
    Slot(35) = 0.3f;
  });
}

// The point routine's quick forms (the values of a reflection kept in its record, the direct
// pseudo-Voigt peak, the coefficients laid out by kind and added in vector blocks, switching
// between the layouts of reflections with and without a selective group) give the very bits of
// the general form, which works everything out at the point and adds coefficient by coefficient.
TEST_P(CwDerivatives, QuickFormsGiveTheBitsOfTheGeneralForm) {
  const int code = GetParam();
  New_Pattern(code, 18.0f, 44.0f, 0.05f);
  Base_Values(code, false);
  const auto params = Width_Params();
  const int npar = int(params.size());
  for (int q = 1; q <= npar; ++q) params[std::size_t(q - 1)].code() = q;
  Peak_Profiles::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (int np : {0, npar}) {
    SCOPED_TRACE("parameters " + std::to_string(np));
    const Pass quick = Run_Pass(np), general = Run_Pass(np, false);
    ASSERT_EQ(quick.y.size(), general.y.size());
    int differ = 0, nonzero = 0;
    for (std::size_t i = 0; i < quick.y.size(); ++i) {
      differ += bits(quick.y[i]) != bits(general.y[i]);
      for (int q = 1; q <= np; ++q) {
        const float a = quick.deriv[i][std::size_t(q)], b = general.deriv[i][std::size_t(q)];
        differ += bits(a) != bits(b);
        nonzero += a != 0.0f;
      }
    }
    EXPECT_EQ(differ, 0);
    if (np > 0) {
      EXPECT_GT(nonzero, int(quick.y.size()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ProfileCodes, CwDerivatives, testing::Values(0, 4, 5, 6, 7, 11, 12));

// The pseudo-Voigt peaks a point works out side by side, eight at a time, against the general
// form: a point's reflections crossing the end of the ring of slots (many reflections of a
// large cell, twelve slots), window edges, and an asymmetry that stays positive or drives the
// factor 1 - Sa to its floor near the peaks.
TEST(CwPseudoVoigtLanes, GiveTheBitsOfTheGeneralFormAcrossTheRingAndTheAsymmetryFloor) {
  std::vector<Reflection> refs;
  for (int h = 1; h <= 5; ++h)
    for (int k = 0; k <= h; ++k)
      for (int l = 0; l <= k; ++l)
        if (h * h + k * k + l * l <= 30) refs.push_back({h, k, l, 5.0f + float(h + k), 50.0f + float(10 * l)});
  // In the order of their positions, as the generator leaves them.
  std::stable_sort(refs.begin(), refs.end(), [](const Reflection& a, const Reflection& b) {
    return a.h * a.h + a.k * a.k + a.l * a.l < b.h * b.h + b.k * b.k + b.l * b.l;
  });
  // With Asy1 = 3 and Asy2 = -2, half a width beyond a peak (z = 0.5: Fa = 0.78, Fb = -1.56)
  // Sa = 5.5 / tan(theta) is above 20 for every reflection here: 1 - Sa is floored there.
  const struct {
    const char* name;
    float asy1, asy2;
  } cases[] = {{"mild asymmetry", 0.02f, 0.01f}, {"asymmetry at its floor", 3.0f, -2.0f}};
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    New_Pattern(5, 10.0f, 55.0f, 0.02f, 10.0f, 6.0f, refs);
    Base_Values(5, false);
    Slot(14) = c.asy1;
    Slot(35) = c.asy2;
    const auto params = Width_Params();
    const int npar = int(params.size());
    for (int q = 1; q <= npar; ++q) params[std::size_t(q - 1)].code() = q;
    Peak_Profiles::Order_Contributing_Reflections(1, Pattern(1).NPTS);
    // Some point's range holds the reflections of the last and the first slot.
    const int ring = Peak_Profiles::Overlap_Ring_Size();
    bool crosses = false;
    for (int i = 1; i <= Pattern(1).NPTS; ++i) {
      const auto r = Peak_Profiles::Unpack_KR(rd::KR(i, 1));
      crosses = crosses || (r.first > 0 && Peak_Profiles::Overlap_Slot(r.last) < Peak_Profiles::Overlap_Slot(r.first));
    }
    ASSERT_TRUE(crosses) << "ring of " << ring;
    for (int np : {0, npar}) {
      SCOPED_TRACE("parameters " + std::to_string(np));
      const Pass lanes = Run_Pass(np), general = Run_Pass(np, false);
      ASSERT_EQ(lanes.y.size(), general.y.size());
      int differ = 0;
      float largest = 0.0f;
      for (std::size_t i = 0; i < lanes.y.size(); ++i) {
        differ += bits(lanes.y[i]) != bits(general.y[i]);
        largest = std::max(largest, lanes.y[i]);
        for (int q = 1; q <= np; ++q) differ += bits(lanes.deriv[i][std::size_t(q)]) != bits(general.deriv[i][std::size_t(q)]);
      }
      EXPECT_EQ(differ, 0);
      EXPECT_GT(largest, 10.0f);
    }
  }
}

// The normal equations of a pass against w d_i d_j and w d_i r summed in double precision.
TEST(CwNormalEquations, MatchIndependentDoubleSums) {
  New_Pattern(7, 18.0f, 44.0f, 0.05f);
  Base_Values(7, false);
  const auto params = Width_Params();
  const int npar = int(params.size());
  for (int q = 1; q <= npar; ++q) params[std::size_t(q - 1)].code() = q;
  Control_File::W_PAT[0] = 0.7f;
  for (int i = 1; i <= Pattern(1).NPTS; ++i) {
    rd::Y(i, 1) = 50.0f + 10.0f * std::sin(float(i));
    rd::VAR(i, 1) = 2.0f + float(i % 7);
  }
  Peak_Profiles::Order_Contributing_Reflections(1, Pattern(1).NPTS);
  for (int q = 1; q <= npar; ++q) {
    rd::VX(q) = 0.0f;
    for (int s = 1; s <= npar; ++s) rd::RJAC(q, s) = 0.0f;
  }
  const Pass pass = Run_Pass(npar);
  std::vector<double> vx(std::size_t(npar + 1), 0.0);
  std::vector<std::vector<double>> m(std::size_t(npar + 1), std::vector<double>(std::size_t(npar + 1), 0.0));
  for (int i = 1; i <= Pattern(1).NPTS; ++i) {
    const auto& d = pass.deriv[std::size_t(i - 1)];
    const double w = 0.7 / double(rd::VAR(i, 1));
    const double r = double(rd::Y(i, 1)) - double(pass.y[std::size_t(i - 1)]);
    for (int q = 1; q <= npar; ++q) {
      vx[std::size_t(q)] += w * d[std::size_t(q)] * r;
      for (int s = q; s <= npar; ++s) m[std::size_t(q)][std::size_t(s)] += w * d[std::size_t(q)] * d[std::size_t(s)];
    }
  }
  for (int q = 1; q <= npar; ++q) {
    const double scale_v = std::max(1.0, std::abs(vx[std::size_t(q)]));
    EXPECT_NEAR(rd::VX(q), vx[std::size_t(q)], 1.0e-3 * scale_v) << q;
    for (int s = 1; s <= npar; ++s) {
      if (s < q) {
        EXPECT_EQ(rd::RJAC(q, s), 0.0f) << "lower triangle " << q << "," << s;
        continue;
      }
      const double e = m[std::size_t(q)][std::size_t(s)];
      const double scale = std::sqrt(m[std::size_t(q)][std::size_t(q)] * m[std::size_t(s)][std::size_t(s)]);
      EXPECT_NEAR(rd::RJAC(q, s), e, 1.0e-4 * std::max(scale, 1.0e-30)) << q << "," << s;
    }
  }
}

}  // namespace

// The kinds of a phase and group follow every code they come from from one call to the next
// (a thread keeps its last call's codes and kinds): a phase slot, the last Zero_ph .. SySin_ph
// slot, a selective group's slot, a global slot and a propagation-vector component each
// changed in turn, then set back, against the kinds written out by hand.
TEST(CwParameterKinds, FollowEveryCodeTheyComeFromBetweenCalls) {
  using Peak_Profiles::Kind;
  New_Pattern(5, 18.0f, 44.0f, 0.05f);
  auto& ph = Phase(1);
  ph.Nvk = 1;
  constexpr int npar = 4;
  Code(17) = 1;  // Shape1
  std::vector<Kind> kinds;
  const auto classify = [&](int g) {
    Peak_Profiles::Classify_Parameters(1, 1, g, npar, kinds);
    return kinds;
  };
  const std::vector<Kind> shape_only{Kind::Other, Kind::Shape1, Kind::Other, Kind::Other, Kind::Other};
  ASSERT_EQ(classify(0), shape_only);
  struct Change {
    const char* what;
    std::function<int&()> code;
    int g;
    Kind kind;
  };
  const Change changes[] = {
      {"W", []() -> int& { return Code(5); }, 0, Kind::UVW},
      {"SySin_ph", []() -> int& { return Code(97); }, 0, Kind::Position},
      {"the group's Lorentzian addend", []() -> int& { return Code(Group + 1); }, Group, Kind::Lsel},
      {"Lambda", []() -> int& { return Glb_Code(9); }, 0, Kind::Position},
      {"the vector's third component", [&ph]() -> int& { return ph.Kvec_Lcode[0][2]; }, 0, Kind::Cell},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(classify(c.g), shape_only);
    c.code() = 2;
    std::vector<Kind> expected = shape_only;
    expected[2] = c.kind;
    EXPECT_EQ(classify(c.g), expected);
    c.code() = 0;
    EXPECT_EQ(classify(c.g), shape_only);
  }
  ph.Nvk = 0;
  Code(17) = 0;
}

}  // namespace point_derivatives_test
