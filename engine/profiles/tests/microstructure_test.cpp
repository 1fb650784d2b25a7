// Strain, size and shift terms of single reflections worked by hand, their invariance over the
// reflections that the Laue class makes equivalent (operators from the symmetry module), the
// cell-error model against finite differences of 1/d^2 through the cell module's metric, and
// every derivative vector against central differences.
#include "engine/profiles/Microstructure.h"

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/state/Engine_State.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace microstructure_test {

namespace pp = Peak_Profiles;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

namespace {

using Cell6 = std::array<float, 6>;
pp::Metric3 G{};

// One pattern and one phase with the given cell and abscissa kind; the cell record of the
// phase is built in the frame the engine uses.
void Job(const Cell6& cell, int uni = 0, float dtt1 = 0.0f) {
  Run_Dimensions::MaxPARAM = 20;
  Run_Dimensions::MaxPOINT = 100;
  Run_Dimensions::MaxREFLX = 50;
  Run_Dimensions::MaxOVERL = 10;
  Run_Dimensions::NPATT = 1;
  Run_Dimensions::Allocate_Arrays();
  Pattern(1) = Engine_State::Pattern_Record{};
  Pattern(1).Uni = uni;
  Pattern(1).Lambda1 = 1.54f;
  Pattern(1).Lambda2 = 1.6f;
  Pattern(1).Global.Value[1] = dtt1;
  Phase(1) = Engine_State::Phase_Record{};
  Phase_Pattern(1, 1) = Engine_State::Phase_Pattern_Record{};
  Phase_Pattern(1, 1).Phase_Pattern_Cell = cell;
  auto& rec = Engine_State::Phase(1).Phase_Cell_Record;
  QZTV_Cell_Metrics::Set_Cell_Record({cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]}, rec, "A");
  G = rec.GR;
}

float& Slot(int s) { return Phase_Pattern(1, 1).Slots.Value[std::size_t(s - 1)]; }

float SQ(float h, float k, float l) {
  const std::array<float, 3> v{h, k, l};
  float s = 0.0f;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) s += v[i] * G[i][j] * v[j];
  return s;
}

enum Kind { Strain, Size, Shift };

// The result for one reflection (reflection 1, wavelength 1, position factor X).
float Term(Kind kind, float h, float k, float l, pp::Micro_Derivatives* d = nullptr, float X = 0.3f, int wave = 1) {
  float r = -1.0f;
  const float sq = SQ(h, k, l);
  if (kind == Strain) pp::STRAIN(1, 1, h, k, l, 1, r, sq, G, d);
  if (kind == Size) pp::Size_Broadening(1, 1, wave, h, k, l, 1, r, sq, G, d);
  if (kind == Shift) pp::Hkl_Peak_Shift(1, 1, wave, h, k, l, 1, X, r, sq, G, d);
  return r;
}

const Cell6 Cubic{4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f};
constexpr float K_2theta = 1.8203743e-4f;

TEST(Strain, ZeroModelsAndFallThrough) {
  Job(Cubic);
  Slot(18) = 0.02f;
  pp::Micro_Derivatives d;
  d.fill(9.0f);
  EXPECT_EQ(Term(Strain, 1, 2, 3, &d), 0.0f);  // Str 0, model 0
  EXPECT_EQ(d, pp::Micro_Derivatives{});
  for (int model : {-1, 0, 15}) {
    Phase(1).IstrainModel = model;
    Phase(1).Str = 4;
    EXPECT_EQ(Term(Strain, 1, 2, 3), 0.0f) << model;
    Phase(1).Str = 1;  // the cell-error model: sigma(a) alone
    const float sq = SQ(1, 2, 3), Qa = -2.0f * 1.0f / 64.0f;
    EXPECT_NEAR(Term(Strain, 1, 2, 3), K_2theta * 0.02f * 0.02f * Qa * Qa / (sq * sq), 1e-6 * K_2theta) << model;
  }
}

TEST(Strain, CubicQuarticByHand) {
  Job(Cubic);
  Phase(1).Str = 1;
  Phase(1).IstrainModel = 14;
  Slot(18) = 2.0f;  // S_400
  Slot(19) = 0.5f;  // S_220
  const float s200 = 4.0f / 16.0f, s111 = 3.0f / 16.0f;
  EXPECT_NEAR(Term(Strain, 2, 0, 0), K_2theta / (s200 * s200) * 2.0f * 16.0f, 1e-6);
  EXPECT_NEAR(Term(Strain, 1, 1, 1), K_2theta / (s111 * s111) * (3 * 2.0f + 3 * 0.5f), 1e-6);
}

TEST(Strain, PatternConstantByAbscissaKind) {
  const float E = 0.003f;
  // Special model 2: (E 2 h^2 / (a^2 SQ))^2 = (2 E)^2 for h00.
  const struct {
    int uni;
    float dtt1, K;
  } cases[] = {{0, 0.0f, K_2theta}, {1, 3000.0f, 2.5e-9f * 3000.0f * 3000.0f}, {2, 40.0f, 1.0e-8f * 40.0f}, {10, 40.0f, 0.0f}};
  for (const auto& c : cases) {
    Job(Cubic, c.uni, c.dtt1);
    Phase(1).IstrainModel = 2;
    Slot(18) = E;
    EXPECT_NEAR(Term(Strain, 3, 0, 0), c.K * 4.0f * E * E, 1e-6f * c.K + 1e-12f) << c.uni;
    // Model 9 carries no constant and a constant term.
    Phase(1).IstrainModel = 9;
    Slot(18) = 0.7f, Slot(19) = 0.2f;
    EXPECT_NEAR(Term(Strain, 0, 0, 2), 0.7f + 0.2f, 1e-6) << c.uni;
  }
}

TEST(Strain, StopsBeyondMaxReflections) {
  Job(Cubic);
  float r = 0.0f;
  EXPECT_EXIT(pp::STRAIN(1, 51, 1, 0, 0, 1, r, 0.0625f, G), [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) != 0; },
              "");
}

TEST(Size, IndexConditionsByHand) {
  Job(Cubic);
  Slot(51) = 3.0f;
  const float C = 0.036475625f * 1.54f;
  Run_Dimensions::IHKL(1, 1) = 2;
  const struct {
    int model;
    float h, k, l;
    bool broadened;
  } cases[] = {{11, 1, 2, 0, true},   {11, 1, 1, 0, false}, {10, 1, 0, 1, true},   {10, 2, 0, 2, true},
               {10, 1, 0, 2, false},  {10, 1, 1, 1, false}, {-14, 1, 1, 1, false}, {-14, 2, 0, 0, false},
               {-14, 1, 1, 0, true},  {-14, 1, 0, 0, true}, {4, 0.5f, 0, 0, true}, {4, 0.49f, 0, 0, false},
               {-11, 1, 1, 1, true},  {8, 1, 1, 1, true},   {14, 1, 0, 1, true},   {14, 2, 2, 1, false},
               {0, 1, 2, 3, false}};
  for (const auto& c : cases) {
    Phase(1).Size_Model = c.model;
    EXPECT_NEAR(Term(Size, c.h, c.k, c.l), c.broadened ? C * 3.0f : 0.0f, 1e-7) << c.model << " " << c.h << c.k << c.l;
  }
  // The second wavelength of the pattern.
  Phase(1).Size_Model = -11;
  EXPECT_NEAR(Term(Size, 1, 1, 1, nullptr, 0.0f, 2), 0.036475625f * 1.6f * 3.0f, 1e-7);
  // Str 2 or 3 always takes the quadratic form.
  Phase(1).Str = 2;
  Slot(52) = 0.5f, Slot(56) = 0.25f;
  EXPECT_NEAR(Term(Size, 1, 2, 0), C / SQ(1, 2, 0) * (3.0f * 1 + 0.5f * 4 + 2 * 0.25f * 2), 1e-6);
}

TEST(Size, ConditionLines) {
  Job(Cubic);
  auto& ph = Phase(1);
  ph.Size_Model = -3;
  // h + k = 2n + 1; then, for H > 0, K > 0, L = 0, h = 2 exactly (e4 = 0 reads t = e5); a third
  // line without indices is not examined.
  ph.Selective_Size_Condition[0] = {1, 1, 0, 2, 1};
  ph.Selective_Size_Hkl[1] = {1, 2, 0};
  ph.Selective_Size_Condition[1] = {1, 0, 0, 0, 2};
  ph.Selective_Size_Hkl[2] = {0, 0, 0};
  ph.Selective_Size_Zero_Count = 1;
  Slot(51) = 1.0f, Slot(52) = 2.0f, Slot(53) = 7.0f;
  const float C = 0.036475625f * 1.54f;
  pp::Micro_Derivatives d{};
  EXPECT_NEAR(Term(Size, 2, 1, 0, &d), C * 1.0f, 1e-7);
  EXPECT_EQ(d[0], C);
  EXPECT_NEAR(Term(Size, 2, 2, 0, &d), C * 2.0f, 1e-7);
  EXPECT_EQ(d[0], 0.0f);
  EXPECT_EQ(d[1], C);
  EXPECT_EQ(Term(Size, -2, 2, 0), 0.0f);  // sign pattern differs
  EXPECT_EQ(Term(Size, 3, 3, 0), 0.0f);   // h + k even, h not 2
}

TEST(SizeAndShift, AxisModelsAlongAndAcross) {
  Job(Cubic);
  auto& ph = Phase(1);
  ph.Platelet_Needle_Vector = {0, 0, 1, 1.0f / 16.0f};
  ph.Shift_Axis = {0, 0, 1, 1.0f / 16.0f};
  Slot(51) = 2.0f;
  Slot(38) = 0.3f;
  const float C = 0.036475625f * 1.54f;
  for (int model : {1, -1}) {
    ph.Size_Model = model;
    ph.ModS = model;
    const float along = model == 1 ? 1.0f : 0.0f;
    EXPECT_NEAR(Term(Size, 0, 0, 2), C * 2.0f * along, 1e-6) << model;
    EXPECT_NEAR(Term(Size, 3, 0, 0), C * 2.0f * (1.0f - along), 1e-6) << model;
    EXPECT_NEAR(Term(Shift, 0, 0, 2), 0.3f * along, 1e-6) << model;
    EXPECT_NEAR(Term(Shift, 0, 3, 0), 0.3f * (1.0f - along), 1e-6) << model;
  }
}

TEST(Shift, LaueAndConditionModelsByHand) {
  Job(Cubic);
  auto& ph = Phase(1);
  ph.ModS = 101;
  Slot(64) = 0.5f;  // D2_200
  const float tan_theta = 0.3f, d2 = 16.0f / 9.0f;
  EXPECT_NEAR(Term(Shift, 3, 0, 0, nullptr, tan_theta), 2.0f * d2 * tan_theta * 1e-2f * 0.5f * 9.0f, 1e-6);
  // Time of flight: the constant is negative.
  Job(Cubic, 1, 5000.0f);
  Phase(1).ModS = 101;
  Slot(64) = 0.5f;
  const float d = 4.0f / 3.0f;
  EXPECT_NEAR(Term(Shift, 3, 0, 0, nullptr, d), -d * d * d * 5000.0f * 1e-2f * 0.5f * 9.0f, 1e-3);
  // h + k = 2n + 1: 110 is not shifted, 100 is; h + k = 0 ends the search although the
  // second line would take it.
  Job(Cubic);
  Phase(1).ModS = -2;
  Phase(1).Shift_Conditions[0] = {1, 1, 0, 2, 1};
  Slot(64) = 0.4f, Slot(65) = 0.9f;
  const float C100 = 0.02f * tan_theta / SQ(1, 0, 0);
  EXPECT_EQ(Term(Shift, 1, 1, 0, nullptr, tan_theta), 0.0f);
  EXPECT_NEAR(Term(Shift, 1, 0, 0, nullptr, tan_theta), C100 * 0.4f, 1e-6);
  Phase(1).Shift_Conditions[1] = {1, 0, 0, 1, 0};
  EXPECT_EQ(Term(Shift, 1, -1, 0, nullptr, tan_theta), 0.0f);
  EXPECT_NEAR(Term(Shift, 1, 1, 0, nullptr, tan_theta), 0.02f * tan_theta / SQ(1, 1, 0) * 0.9f, 1e-6);
  // The tan(theta) model with the reflection's phase factor.
  Phase(1).ModS = 2;
  Slot(38) = 0.2f;
  Run_Dimensions::PHASEN(1, 1) = 0.5f;
  const float s2 = SQ(1, 1, 1) * 1.54f * 1.54f / 4.0f;
  EXPECT_NEAR(Term(Shift, 1, 1, 1), 0.2f * std::sqrt(s2 / (1.0f - s2)) * 0.5f, 1e-6);
}

// --- Invariance over equivalent reflections -------------------------------------------------

struct Laue_Case {
  int laue;
  const char* group;
  Cell6 cell;
};
const std::vector<Laue_Case> Laue_Cases{
    {1, "P -1", {5, 6, 7, 80, 95, 100}},         {2, "P 1 2/m 1", {5, 6, 7, 90, 100, 90}},
    {-2, "P 1 1 2/m", {5, 6, 7, 90, 90, 100}},    {3, "P m m m", {5, 6, 7, 90, 90, 90}},
    {4, "P 4/m", {5, 5, 7, 90, 90, 90}},          {5, "P 4/m m m", {5, 5, 7, 90, 90, 90}},
    {6, "R -3", {5, 5, 12, 90, 90, 120}},         {7, "R -3 m", {5, 5, 12, 90, 90, 120}},
    {8, "P -3", {5, 5, 7, 90, 90, 120}},          {9, "P -3 m 1", {5, 5, 7, 90, 90, 120}},
    {10, "P -3 1 m", {5, 5, 7, 90, 90, 120}},     {11, "P 6/m", {5, 5, 7, 90, 90, 120}},
    {12, "P 6/m m m", {5, 5, 7, 90, 90, 120}},    {13, "P m -3", {5, 5, 5, 90, 90, 90}},
    {14, "P m -3 m", {5, 5, 5, 90, 90, 90}}};

// Every parameter slot from `first` set to a distinct value, except the given positions
// (from 0) that are kept 0.
void Fill(int first, int count, std::initializer_list<int> zero = {}) {
  for (int i = 0; i < count; ++i) Slot(first + i) = 0.3f + 0.17f * float(i);
  for (int i : zero) Slot(first + i) = 0.0f;
}

// Whether the term of each reflection is unchanged by every operator of the group.
void Expect_Invariant(Kind kind, const char* group, const std::string& what) {
  QZTV_Symmetry::SpaceGroup_Type g;
  QZTV_Symmetry::Set_SpaceGroup(group, g);
  ASSERT_GT(g.Multiplicity, 0) << group;
  for (const std::array<float, 3> hkl : {std::array<float, 3>{1, 2, 3}, {2, -1, 4}, {3, 1, -1}}) {
    const float ref = Term(kind, hkl[0], hkl[1], hkl[2]);
    for (const auto& op : g.Operators) {
      std::array<float, 3> e{};
      for (std::size_t j = 0; j < 3; ++j)
        for (std::size_t i = 0; i < 3; ++i) e[j] += hkl[i] * float(op.Rotation[i][j]);
      EXPECT_NEAR(Term(kind, e[0], e[1], e[2]), ref, 2e-5f * std::abs(ref) + 1e-9f)
          << what << " " << group << " " << hkl[0] << hkl[1] << hkl[2] << " -> " << e[0] << e[1] << e[2];
    }
  }
}

TEST(Microstructure, FormsInvariantUnderLaueClassOperators) {
  // The size harmonics by the class whose terms they use.
  const std::array<int, 8> size_class{2, 7, 13, 3, 11, 6, 4, 1};
  for (const auto& c : Laue_Cases) {
    Job(c.cell);
    // The S_211 term of the rhombohedral classes and the Y43-, Y63- terms taken for -31m are
    // not invariant (kept so for the values stored files carry): left at 0 there.
    const bool rhombohedral = c.laue == 6 || c.laue == 7;
    Phase(1).Str = 1;
    Phase(1).IstrainModel = c.laue;
    Fill(18, 15, rhombohedral ? std::initializer_list<int>{3} : std::initializer_list<int>{});
    Expect_Invariant(Strain, c.group, "quartic");
    Phase(1).Str = 4;
    Fill(18, 9, c.laue == 10 ? std::initializer_list<int>{3, 5} : std::initializer_list<int>{});
    Expect_Invariant(Strain, c.group, "harmonic");
    Phase(1).ModS = c.laue == -2 ? -102 : 100 + c.laue;
    // Likewise the quadratic cubic shift term, whose hk + hl + kl changes sign under the axes.
    const bool cubic = c.laue == 13 || c.laue == 14;
    Fill(64, 21, rhombohedral ? std::initializer_list<int>{9} : cubic ? std::initializer_list<int>{0}
                                                                      : std::initializer_list<int>{});
    Expect_Invariant(Shift, c.group, "shift");
    for (int m = 15; m <= 22; ++m)
      if (size_class[std::size_t(m - 15)] == c.laue || (c.laue == 9 && m == 16)) {
        Phase(1).Size_Model = m;
        Fill(51, 9);
        Expect_Invariant(Size, c.group, "size harmonic " + std::to_string(m));
      }
  }
}

// --- Cell-error model ------------------------------------------------------------------------

// 1/d^2 of h, k, l for the cell, through the cell module's reciprocal metric.
double Q_Of(Cell6 cell, const std::array<float, 3>& hkl) {
  QZTV_Cell_Metrics::Cell_Type rec;
  QZTV_Cell_Metrics::Set_Cell_Record({cell[0], cell[1], cell[2]}, {cell[3], cell[4], cell[5]}, rec, "A");
  double s = 0.0;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) s += double(hkl[i]) * rec.GR[i][j] * hkl[j];
  return s;
}

TEST(Strain, CellErrorModelAgainstMetricDifferences) {
  const double K = K_2theta, Deg = 3.14159265358979 / 180.0;
  const std::array<float, 3> hkl{2, 1, 3};
  // Monoclinic (unique axis b): sigmas of a, b, c, beta and the six correlation angles.
  {
    const Cell6 cell{5, 6, 7, 90, 103, 90};
    Job(cell);
    Phase(1).Str = 3;
    const std::array<float, 10> P{0.01f, 0.02f, 0.015f, 0.05f, 10, 20, 30, 40, 50, 60};
    for (int i = 0; i < 10; ++i) Slot(18 + i) = P[std::size_t(i)];
    // dQ/dp for p = a, b, c, beta (degrees) by central differences.
    std::array<double, 4> Q{};
    const std::array<int, 4> index{0, 1, 2, 4};
    for (std::size_t i = 0; i < 4; ++i) {
      Cell6 up = cell, dn = cell;
      const float e = 1e-2f;
      up[std::size_t(index[i])] += e, dn[std::size_t(index[i])] -= e;
      Q[i] = (Q_Of(up, hkl) - Q_Of(dn, hkl)) / (2.0 * e);
    }
    const std::array<std::array<int, 2>, 6> pairs{{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}};
    double sum = 0.0;
    for (std::size_t i = 0; i < 4; ++i) sum += P[i] * P[i] * Q[i] * Q[i];
    for (std::size_t n = 0; n < 6; ++n) {
      const auto i = std::size_t(pairs[n][0]), j = std::size_t(pairs[n][1]);
      sum += 2.0 * std::sin(P[4 + n] * Deg) * P[i] * P[j] * Q[i] * Q[j];
    }
    const double sq = Q_Of(cell, hkl);
    EXPECT_NEAR(Term(Strain, hkl[0], hkl[1], hkl[2]), K * sum / (sq * sq), 2e-3 * K * sum / (sq * sq));
  }
  // Hexagonal: a and c with their correlation.
  {
    const Cell6 cell{5, 5, 8, 90, 90, 120};
    Job(cell);
    Phase(1).Str = 3;
    Phase(1).Phase_Laue_Class = 12;
    Slot(18) = 0.01f, Slot(19) = 0.03f, Slot(20) = 25.0f;
    const float e = 1e-2f;
    const double Qa = (Q_Of({5 + e, 5 + e, 8, 90, 90, 120}, hkl) - Q_Of({5 - e, 5 - e, 8, 90, 90, 120}, hkl)) / (2 * e);
    const double Qc = (Q_Of({5, 5, 8 + e, 90, 90, 120}, hkl) - Q_Of({5, 5, 8 - e, 90, 90, 120}, hkl)) / (2 * e);
    const double sq = Q_Of(cell, hkl);
    const double expected =
        K * (1e-4 * Qa * Qa + 2 * std::sin(25 * Deg) * 0.01 * 0.03 * Qa * Qc + 9e-4 * Qc * Qc) / (sq * sq);
    EXPECT_NEAR(Term(Strain, hkl[0], hkl[1], hkl[2]), expected, 2e-3 * expected);
  }
}

// --- Derivative vectors ----------------------------------------------------------------------

struct Derivative_Case {
  std::string what;
  Kind kind;
  Cell6 cell;
  int uni;
  std::function<void()> model;
  std::vector<int> slots;  // the slot of each derivative entry
};

std::vector<int> Range(int first, int count) {
  std::vector<int> v;
  for (int i = 0; i < count; ++i) v.push_back(first + i);
  return v;
}

TEST(Microstructure, DerivativeVectorsAgainstCentralDifferences) {
  const Cell6 general{5, 6, 7, 90, 100, 110}, mono{5, 6, 7, 90, 103, 90}, hexa{5, 5, 7, 90, 90, 120};
  std::vector<Derivative_Case> cases;
  const std::array<int, 12> special_count{0, 1, 1, 1, 2, 3, 3, 1, 3, 4, 6, 8};
  for (int m = 1; m <= 11; ++m)
    cases.push_back({"special " + std::to_string(m), Strain, general, 0, [m] {
                       Phase(1).IstrainModel = m;
                       Phase(1).Microstrain_Axis = {1, 1, 0, SQ(1, 1, 0)};
                     },
                     Range(18, special_count[std::size_t(m)])});
  cases.push_back({"quartic", Strain, general, 2, [] { Phase(1).Str = 1, Phase(1).IstrainModel = 1; }, Range(18, 15)});
  for (int m : {1, 2, 13})
    cases.push_back({"harmonic " + std::to_string(m), Strain, mono, 1,
                     [m] { Phase(1).Str = 4, Phase(1).IstrainModel = m; }, Range(18, m == 2 ? 9 : m == 1 ? 6 : 5)});
  cases.push_back({"cell error", Strain, mono, 0, [] { Phase(1).Str = 3; }, Range(18, 10)});
  cases.push_back({"cell error hex", Strain, hexa, 0, [] { Phase(1).Str = 3, Phase(1).Phase_Laue_Class = 9; },
                   Range(18, 3)});
  cases.push_back({"quadratic size", Size, general, 0, [] { Phase(1).Str = 2; }, Range(51, 6)});
  for (int m : {1, -1})
    cases.push_back({"axis size " + std::to_string(m), Size, general, 1, [m] {
                       Phase(1).Size_Model = m;
                       Phase(1).Platelet_Needle_Vector = {1, 0, 1, SQ(1, 0, 1)};
                     },
                     {51}});
  cases.push_back({"harmonic size", Size, hexa, 2, [] { Phase(1).Size_Model = 16; }, Range(51, 7)});
  cases.push_back({"triclinic shift", Shift, general, 0, [] { Phase(1).ModS = 101; }, Range(64, 21)});
  cases.push_back({"rhombohedral shift", Shift, hexa, 1, [] { Phase(1).ModS = 107; }, {64, 65, 70, 71, 72, 73}});
  cases.push_back({"axis shift", Shift, general, 0, [] {
                     Phase(1).ModS = -1;
                     Phase(1).Shift_Axis = {0, 1, 1, SQ(0, 1, 1)};
                   },
                   {38}});
  cases.push_back({"tan shift", Shift, general, 0, [] { Phase(1).ModS = 2, Run_Dimensions::PHASEN(1, 1) = 0.7f; }, {38}});
  for (const auto& c : cases) {
    Job(c.cell, c.uni, 1500.0f);
    c.model();
    for (std::size_t i = 0; i < c.slots.size(); ++i) Slot(c.slots[i]) = 0.02f + 0.013f * float(i);
    if (c.what == "cell error" || c.what == "cell error hex")
      for (int i = 4; i < 10; ++i) Slot(18 + i) = 10.0f + 7.0f * float(i);
    const float h = 2, k = -1, l = 3;
    pp::Micro_Derivatives d;
    d.fill(9.0f);
    const float r = Term(c.kind, h, k, l, &d);
    for (std::size_t i = 0; i < 21; ++i) {
      if (i >= c.slots.size()) {
        EXPECT_EQ(d[i], 0.0f) << c.what << " entry " << i + 1;
        continue;
      }
      float& v = Slot(c.slots[i]);
      const float keep = v, e = 1e-3f * std::max(1.0f, std::abs(keep));
      v = keep + e;
      const double up = Term(c.kind, h, k, l);
      v = keep - e;
      const double dn = Term(c.kind, h, k, l);
      v = keep;
      const double numeric = (up - dn) / (2.0 * double(e));
      EXPECT_NEAR(d[i], numeric, 2e-3 * std::abs(numeric) + 2e-4 * std::abs(r) / std::abs(keep) + 1e-9)
          << c.what << " entry " << i + 1;
    }
  }
}

}  // namespace

}  // namespace microstructure_test
