// The fast structure factors against the nuclear member and a direct summation over every
// image, the satellite and mode variants, the table's limit, the magnetic column and the
// orbit listing against the multiplicities of International Tables.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/annealing/Fast_Structure_Factors.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Atom_Reflection_Table.h"
#include "engine/structure_factors/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

namespace fast_strfac_test {

namespace {

namespace SF = Structure_Factors;
using Engine_State::Atom;
using Engine_State::Job;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using sf_test::Atom_Spec;
using Vec3 = std::array<float, 3>;

// Exception that the Stop_Form hook throws, carrying the stop text. Throwing unwinds out of the
// engine call, so a test can check the text and the engine code after the stop is not reached.
struct Run_Stopped {
  std::string text;
};
// Kept at namespace scope because the hooks are lambdas without captures. Plain screen lines and
// value messages both land here, in the order they are sent.
std::vector<std::string> Screen;

class Fast_Test : public testing::Test {
 protected:
  // Runs before each test, and EqualsTheNuclearMemberAndTheDirectSum calls it again for each case,
  // so it has to be repeatable: it starts a fresh job, sets both species again and empties Screen.
  void SetUp() override {
    sf_test::Fresh_Job();
    sf_test::Set_Species(1, sf_test::Na_Plus, 11.0f, 0.1f, 0.3f);
    sf_test::Set_Species(2, sf_test::Cl_Minus, 17.0f, 0.2f, 0.7f);
    Screen.clear();
    Run_IO::Screen_Line_Form = [](std::string_view t) { Screen.push_back(std::string(t)); };
    Run_IO::Stop_Form = [](std::string_view t, int) { throw Run_Stopped{std::string(t)}; };
    // Keeps only the text and the first integer, joined by one blank. TableLimit relies on this
    // form: a text ending in "=" followed by the count.
    Run_IO::Message_Value_Form = [](std::string_view t, int i, float, int, std::string_view) {
      Screen.push_back(std::string(t) + " " + std::to_string(i));
    };
  }
  // The hooks are global to the process, so they are taken down here; otherwise a later test in
  // the same binary would still write to Screen or throw Run_Stopped.
  void TearDown() override {
    Run_IO::Message_Value_Form = nullptr;
    Run_IO::Screen_Line_Form = nullptr;
    Run_IO::Stop_Form = nullptr;
  }

  // The 1/d^2 coefficients of phase 1 in the table's layout.
  static Annealing::Metric Metric() {
    // In 1/d^2 = sum over i, j of g_ij h_i h_j each cross term appears twice. The layout holds it
    // once, above the diagonal, so those entries are doubled and the lower triangle stays 0.
    const auto& gr = Phase(1).Phase_Cell_Record.GR;
    Annealing::Metric m{};
    m[0][0] = gr[0][0];
    m[1][1] = gr[1][1];
    m[2][2] = gr[2][2];
    m[1][2] = 2.0f * gr[1][2];
    m[0][2] = 2.0f * gr[0][2];
    m[0][1] = 2.0f * gr[0][1];
    return m;
  }
  // Reflections 1..n of pattern 1 with the given indices (fundamentals unless kv given).
  static void Reflections(const std::vector<std::array<int, 3>>& hkl, int kv = 0) {
    // Reflection numbers start at 1 while the list starts at 0. IREFS takes the integer indices
    // only; IHKL takes the number of the propagation vector, with 0 for a fundamental reflection.
    for (std::size_t r = 0; r < hkl.size(); ++r) {
      Run_Dimensions::IREFS(int(r) + 1, 1) = Reflection_Input::Pack_Irefs(hkl[r][0], hkl[r][1], hkl[r][2], 1, 1);
      Run_Dimensions::IHKL(int(r) + 1, 1) = kv;
    }
  }
  // The reflection number goes in beside h because the stored ASFA and BSFA parts and the table
  // rows are addressed by it. For a satellite, h must already include k.
  static SF::Strfac_Arguments Args(int r, const Vec3& h) {
    auto a = sf_test::Args(1, 0, h);
    a.Reflection = r;
    return a;
  }
};

// The list serves the primitive groups. In P n m a the reflection 1 0 0 is systematically absent,
// so F2 is near 0 there and only the absolute term of the tolerances leaves room for rounding.
const std::vector<std::array<int, 3>> Hkl = {{1, 0, 0}, {1, 1, 1}, {2, 0, 0}, {1, 2, -1}, {2, -1, 3}, {0, 2, 2}};

// Isotropic, anisotropic, acentric with f'' in both intensity modes, a centred group; ASFA and
// BSFA as the nuclear member stores them, and the direct sum over every image.
TEST_F(Fast_Test, EqualsTheNuclearMemberAndTheDirectSum) {
  struct Case {
    std::string symbol;
    std::vector<Atom_Spec> atoms;
    int irf;
  };
  const std::array<float, 6> beta = {0.004f, 0.006f, 0.005f, 0.001f, -0.0008f, 0.0005f};
  // The two P 1 21 1 cases have the same atoms and differ only in Irf, so a failure in just one of
  // them points to the intensity mode and not to the sum.
  const std::vector<Case> cases = {
      {"P 1 21/c 1",
       {{.x = {0.1f, 0.2f, 0.3f}, .biso = 0.5f}, {.x = {0.4f, 0.15f, 0.8f}, .biso = 1.0f, .species = 2}},
       0},
      {"P n m a",
       {{.x = {0.1f, 0.25f, 0.3f}, .beta = beta}, {.x = {0.3f, 0.1f, 0.6f}, .occ = 0.5f, .species = 2, .beta = beta}},
       0},
      {"P 1 21 1",
       {{.x = {0.1f, 0.2f, 0.3f}, .biso = 0.5f, .beta = beta}, {.x = {0.4f, 0.15f, 0.8f}, .species = 2}},
       0},
      {"P 1 21 1",
       {{.x = {0.1f, 0.2f, 0.3f}, .biso = 0.5f, .beta = beta}, {.x = {0.4f, 0.15f, 0.8f}, .species = 2}},
       4},
      {"F m -3 m", {{.x = {0, 0, 0}}, {.x = {0.5f, 0.5f, 0.5f}, .species = 2}}, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    // A third character of '1' marks the monoclinic symbols "P 1 ...", which get beta = 103
    // degrees; the others get 90.
    sf_test::Set_Phase(1, c.symbol, {5.1f, 6.2f, 7.3f},
                       {90.0f, c.symbol[0] == 'P' && c.symbol[2] == '1' ? 103.0f : 90.0f, 90.0f});
    // Sets the phase a second time, because the cubic group needs three equal axes and the cell
    // above has three different ones.
    if (c.symbol == "F m -3 m") sf_test::Set_Phase(1, c.symbol, {5.64f, 5.64f, 5.64f});
    Phase(1).Nat = int(c.atoms.size());
    for (std::size_t i = 0; i < c.atoms.size(); ++i) sf_test::Set_Atom(int(i) + 1, c.atoms[i]);
    Phase_Pattern(1, 1).Irf = c.irf;
    // The centred group: reflections that its lattice allows.
    const std::vector<std::array<int, 3>> hkl =
        c.symbol[0] == 'F' ? std::vector<std::array<int, 3>>{{1, 1, 1}, {2, 0, 0}, {2, 2, 0}, {3, 1, -1}, {4, 2, 0}}
                           : Hkl;
    Reflections(hkl);
    const int R1 = int(hkl.size());
    // Comes after the phase, atoms and reflections are set, since the table is built from them. R1
    // is the highest reflection; the same R1 must go to Fast_Strfac_Reflection, because rows are
    // counted down from it.
    Annealing::Set_Atom_Reflection_Table(1, 1, 0, R1, 1, Metric());
    for (int r = 1; r <= R1; ++r) {
      const auto& i = hkl[std::size_t(r - 1)];
      const Vec3 h = {float(i[0]), float(i[1]), float(i[2])};
      EXPECT_EQ(Run_Dimensions::CORR(r, 1), 1.0f);
      auto nuclear = Args(r, h);
      SF::Nuclear_Strfac(nuclear);
      // Copied now because the fast call below writes its own parts to the same ASFA and BSFA
      // places. Without the copies the checks would compare the fast values with themselves.
      const float A = Run_Dimensions::ASFA(r, 1), B = Run_Dimensions::BSFA(r, 1);
      auto fast = Args(r, h);
      Annealing::Fast_Strfac_Reflection(fast, R1);
      const std::string what = c.symbol + " irf " + std::to_string(c.irf) + " r " + std::to_string(r);
      EXPECT_NEAR(fast.F2, nuclear.F2, 2e-5f * nuclear.F2 + 1e-4f) << what;
      // The tolerance scales with |A| + |B|, so a part that nearly cancels is judged against the
      // size of the whole amplitude and not against its own small value.
      EXPECT_NEAR(Run_Dimensions::ASFA(r, 1), A, 2e-5f * (std::abs(A) + std::abs(B)) + 1e-4f) << what;
      EXPECT_NEAR(Run_Dimensions::BSFA(r, 1), B, 2e-5f * (std::abs(A) + std::abs(B)) + 1e-4f) << what;
      const auto Fp = sf_test::Direct_F(1, 0, h), Fm = sf_test::Direct_F(1, 0, {-h[0], -h[1], -h[2]});
      // With Irf 4 the intensity is that of h alone; with 0 it is the mean over h and -h, which
      // differ in an acentric group with f''. Squares of 100 and 104 would give 100 and 102.
      const double want = c.irf == 4 ? std::norm(Fp) : 0.5 * (std::norm(Fp) + std::norm(Fm));
      EXPECT_NEAR(fast.F2, want, 2e-5 * want + 1e-4) << what;
    }
  }
}

// A fixed part of Irf -4 with the Friedel mates kept: the fast sum and the nuclear member
// place the stored B part differently and agree; the stored parts stay.
TEST_F(Fast_Test, FixedPartWithTheFriedelMatesKept) {
  sf_test::Set_Phase(1, "P 1 21 1", {5.1f, 6.2f, 7.3f}, {90.0f, 103.0f, 90.0f});
  Phase(1).Nat = 2;
  sf_test::Set_Atom(1, {.x = {0.1f, 0.2f, 0.3f}, .biso = 0.5f});
  sf_test::Set_Atom(2, {.x = {0.4f, 0.15f, 0.8f}, .species = 2});
  Phase_Pattern(1, 1).Irf = -4;
  Reflections(Hkl);
  Annealing::Set_Atom_Reflection_Table(1, 1, 0, 6, 1, Metric());
  for (int r = 1; r <= 6; ++r) {
    const Vec3 h = {float(Hkl[std::size_t(r - 1)][0]), float(Hkl[std::size_t(r - 1)][1]),
                    float(Hkl[std::size_t(r - 1)][2])};
    // The fixed part is stored before both calls, as each of them reads it.
    Run_Dimensions::ASFA(r, 1) = 6.0f;
    Run_Dimensions::BSFA(r, 1) = -4.5f;
    auto nuclear = Args(r, h);
    SF::Nuclear_Strfac(nuclear);
    auto fast = Args(r, h);
    Annealing::Fast_Strfac_Reflection(fast, 6);
    // The fixed part joins the amplitude before squaring, so it interferes with the atoms' sum.
    // Adding its own square, 36 + 20.25 = 56.25, to the atoms' intensity would give a different
    // result.
    const auto F = sf_test::Direct_F(1, 0, h) + std::complex<double>(6.0, -4.5);
    EXPECT_NEAR(fast.F2, std::norm(F), 2e-5 * std::norm(F));
    EXPECT_NEAR(fast.F2, nuclear.F2, 2e-5f * nuclear.F2);
    EXPECT_EQ(Run_Dimensions::ASFA(r, 1), 6.0f);
    EXPECT_EQ(Run_Dimensions::BSFA(r, 1), -4.5f);
  }
}

// A satellite reflection uses h + k in the phase, the exponent and the table.
TEST_F(Fast_Test, SatelliteUsesHPlusK) {
  sf_test::Set_Phase(1, "P 1 21 1", {5.1f, 6.2f, 7.3f}, {90.0f, 103.0f, 90.0f});
  Phase(1).Nat = 2;
  sf_test::Set_Atom(1, {.x = {0.1f, 0.2f, 0.3f}, .biso = 0.5f, .beta = {0.004f, 0.006f, 0.005f, 0.001f, 0, 0}});
  sf_test::Set_Atom(2, {.x = {0.4f, 0.15f, 0.8f}, .species = 2});
  Phase(1).Nvk = 2;
  // Index 1 is vector number 2, the number that Reflections(Hkl, 2) stores in IHKL. Using the
  // second vector also shows up a lookup that is off by one.
  Phase(1).Kvec_Value[1] = {0.5f, 0.0f, 0.25f};
  Reflections(Hkl, 2);
  Annealing::Set_Atom_Reflection_Table(1, 1, 0, 6, 1, Metric());
  for (int r = 1; r <= 6; ++r) {
    const auto& i = Hkl[std::size_t(r - 1)];
    // h + k by hand: 1 0 0 becomes 1.5 0 0.25. IREFS still holds the integers, so the table call
    // has to add k itself; form factors taken at the bare h would make F2 miss the nuclear value.
    const Vec3 h = {float(i[0]) + 0.5f, float(i[1]), float(i[2]) + 0.25f};
    auto nuclear = Args(r, h);
    SF::Nuclear_Strfac(nuclear);
    auto fast = Args(r, h);
    Annealing::Fast_Strfac_Reflection(fast, 6);
    EXPECT_NEAR(fast.F2, nuclear.F2, 2e-5f * nuclear.F2) << r;
  }
}

// The mode variant equals the plain sum over the positions displaced by hand.
TEST_F(Fast_Test, ModePositionsDisplacedByHand) {
  sf_test::Set_Phase(1, "P 1 21 1", {5.1f, 6.2f, 7.3f}, {90.0f, 103.0f, 90.0f});
  Phase(1).Nat = 2;
  sf_test::Set_Atom(1, {.x = {0.1f, 0.2f, 0.3f}, .biso = 0.5f, .label = "Na1"});
  sf_test::Set_Atom(2, {.x = {0.4f, 0.15f, 0.8f}, .species = 2, .label = "Cl1"});
  auto& ph = Phase(1);
  // Modes find their atom by label, which is why the atoms above are named. Each entry shifts its
  // atom by Coeff x V x the amplitude numbered Nm, and entries on the same atom add up.
  ph.Vector_Modes = {{.Nm = 1, .Atm = "Na1", .Irrep = "GM1", .Coeff = 0.5f, .V = {0.1f, 0.0f, 0.05f}},
                     {.Nm = 2, .Atm = "Na1", .Irrep = "GM2", .Coeff = 1.0f, .V = {0.0f, 0.02f, 0.0f}},
                     {.Nm = 2, .Atm = "Cl1", .Irrep = "GM2", .Coeff = -1.0f, .V = {0.03f, 0.0f, -0.01f}}};
  ph.N_vector_modes = 3;
  auto& amplitudes = Phase_Pattern(1, 1).Slots.Value;
  amplitudes[97] = 0.8f;   // amplitude 1
  amplitudes[98] = -1.5f;  // amplitude 2
  Reflections(Hkl);
  Annealing::Set_Atom_Reflection_Table(1, 1, 0, 6, 1, Metric());
  std::vector<float> by_modes;
  for (int r = 1; r <= 6; ++r) {
    const auto& i = Hkl[std::size_t(r - 1)];
    auto a = Args(r, {float(i[0]), float(i[1]), float(i[2])});
    Annealing::Fast_Strfac_Table_Reflection(a, 6);
    by_modes.push_back(a.F2);
  }
  // The mode pass has to leave the ready mark of the first phase set.
  EXPECT_EQ(Job.Atom_Tables_Ready[0], 1);
  auto& v1 = Atom(1).Slots.Value;
  auto& v2 = Atom(2).Slots.Value;
  // The shifts are applied only after the mode pass, which must start from the undisplaced atoms.
  // Na1 moves in x by 0.5 x 0.1 x 0.8 = 0.04, from 0.1 to 0.14; Cl1 moves by -1 x 0.03 x -1.5 =
  // 0.045, from 0.4 to 0.445.
  v1[0] += 0.5f * 0.1f * 0.8f;
  v1[1] += 0.02f * -1.5f;
  v1[2] += 0.5f * 0.05f * 0.8f;
  v2[0] += -0.03f * -1.5f;
  v2[2] += 0.01f * -1.5f;
  for (int r = 1; r <= 6; ++r) {
    const auto& i = Hkl[std::size_t(r - 1)];
    auto a = Args(r, {float(i[0]), float(i[1]), float(i[2])});
    // The table is not rebuilt, since form factors do not depend on positions. This member must
    // leave the modes out, or the atoms would be displaced twice.
    Annealing::Fast_Strfac_Reflection(a, 6);
    EXPECT_NEAR(by_modes[std::size_t(r - 1)], a.F2, 2e-5f * a.F2) << r;
  }
}

// Exactly MaxPOINT rows are accepted; one atom more stops the run with the two messages.
TEST_F(Fast_Test, TableLimit) {
  sf_test::Set_Phase(1, "P 1");
  const int max_point = Run_Dimensions::MaxPOINT;
  Phase(1).Nat = max_point;
  // One atom more than the limit is prepared at once, so the second half of the test changes only
  // Nat. The remainder by 90 keeps x between 0 and 0.89.
  for (int g = 1; g <= max_point + 1; ++g) sf_test::Set_Atom(g, {.x = {0.01f * float(g % 90), 0.0f, 0.0f}});
  Reflections({{1, 0, 0}});
  Annealing::Set_Atom_Reflection_Table(1, 1, 0, 1, 1, Metric());
  EXPECT_TRUE(Screen.empty());
  // With one reflection the row is the atom number, so this reads the very last row and shows that
  // the table is filled right up to its limit.
  EXPECT_NEAR(Engine_State::Atom_Reflection_Table(max_point, 1), sf_test::Species_F(1, sf_test::S2_Of(1, {1, 0, 0})),
              1e-4);
  Phase(1).Nat = max_point + 1;
  std::string stop;
  try {
    Annealing::Set_Atom_Reflection_Table(1, 1, 0, 1, 1, Metric());
  } catch (const Run_Stopped& s) {
    stop = s.text;
  }
  // An assertion that ends the test on failure, because Screen[0] is read next. The stop text is
  // not counted here: it travels in the exception.
  ASSERT_EQ(Screen.size(), 1u);
  EXPECT_EQ(Screen[0],
            "W A R N I N G: Number of atoms x Reflections too big!: NATM x NREF = " + std::to_string(max_point + 1));
  EXPECT_EQ(stop, " To overcome this problem increase MaxPOINT above NATM x NREF in helvorin.dim");
}

// Column 2 holds the magnetic form factor <j0> of atoms with a magnetic species, at the row
// the fast magnetic members read (Nat (R1 - r) + atom); atoms without one leave it alone.
TEST_F(Fast_Test, MagneticColumn) {
  sf_test::Set_Phase(1, "P 1");
  // Fe3+ <j0> (International Tables C, Table 4.4.5.1): A a B b C c D.
  const std::array<float, 7> j0 = {0.3972f, 13.2442f, 0.6295f, 4.9034f, -0.0314f, 0.3496f, 0.0044f};
  auto& s = Engine_State::Species_Form_Factors(1);
  // Index 2 is species number 3, placed after the two species of SetUp; the count has to rise to 3
  // with it.
  for (int k = 0; k < 7; ++k) s.Species_Values[2][std::size_t(k)] = j0[std::size_t(k)];
  s.Species_Count = 3;
  Phase(1).Nat = 2;
  sf_test::Set_Atom(1, {.x = {0, 0, 0}});
  sf_test::Set_Atom(2, {.x = {0.5f, 0.5f, 0.5f}, .species = 2});
  // The second entry of atom 1 names its magnetic species. Atom 2 gets none, so its rows show what
  // happens to column 2 without one.
  Engine_State::Atom_Species(1)[0][1] = 3;
  Reflections(Hkl);
  // Fills both columns with -9, a value no form factor here takes, before the table is built. A
  // row still holding exactly -9 afterwards was not written.
  Engine_State::Atom_Reflection_Rows.assign(std::size_t(Run_Dimensions::MaxPOINT), {-9.0f, -9.0f});
  Annealing::Set_Atom_Reflection_Table(1, 1, 0, 6, 1, Metric());
  for (int r = 1; r <= 6; ++r) {
    const auto& i = Hkl[std::size_t(r - 1)];
    const double s2 = sf_test::S2_Of(1, {float(i[0]), float(i[1]), float(i[2])});
    const double want =
        j0[0] * std::exp(-j0[1] * s2) + j0[2] * std::exp(-j0[3] * s2) + j0[4] * std::exp(-j0[5] * s2) + j0[6];
    // Rows run backwards in r: with two atoms and R1 = 6, reflection 6 has rows 1 and 2, and
    // reflection 1 has rows 11 and 12.
    EXPECT_NEAR(Engine_State::Atom_Reflection_Table(2 * (6 - r) + 1, 2), want, 1e-5) << r;
    EXPECT_EQ(Engine_State::Atom_Reflection_Table(2 * (6 - r) + 2, 2), -9.0f);
    EXPECT_NEAR(Engine_State::Atom_Reflection_Table(2 * (6 - r) + 2, 1), sf_test::Species_F(2, s2), 1e-4);
  }
}

// The orbit listing: International Tables multiplicities of Wyckoff positions of F m -3 m,
// the labels in the first listing and again after the flag is set for a new file.
TEST_F(Fast_Test, AtomOrbitsHaveTheWyckoffMultiplicities) {
  sf_test::Set_Phase(1, "F m -3 m", {5.64f, 5.64f, 5.64f});
  struct Site {
    Vec3 x;
    std::size_t multiplicity;
  };
  // The last site is a general position, 48 operations x 4 lattice points = 192; the special ones
  // have fewer images because coinciding ones must be listed once.
  const std::vector<Site> sites = {{{0, 0, 0}, 4},     {{0.5f, 0.5f, 0.5f}, 4},  {{0.25f, 0.25f, 0.25f}, 8},
                                   {{0.2f, 0, 0}, 24}, {{0.1f, 0.1f, 0.1f}, 32}, {{0.07f, 0.16f, 0.29f}, 192}};
  Phase(1).Nat = int(sites.size());
  for (std::size_t i = 0; i < sites.size(); ++i)
    sf_test::Set_Atom(int(i) + 1, {.x = sites[i].x, .typ = "Na", .label = "Na" + std::to_string(i + 1)});
  const std::string path = test_scratch::Path("orbits.snl");
  ASSERT_EQ(platform::Open_Unit(41, path, {platform::File_Status::Replace, platform::File_Action::Write}), 0);
  // The first listing uses the flag up, so the second call writes blanks in place of the labels
  // until the flag is set again for the third.
  Annealing::Orbit_Labels_Wanted = true;
  Annealing::Write_Atom_Orbits(1, 0, 41);
  Annealing::Write_Atom_Orbits(1, 0, 41);
  Annealing::Orbit_Labels_Wanted = true;  // a new structure file
  Annealing::Write_Atom_Orbits(1, 0, 41);
  // Closed before reading, so that all lines are in the file when the stream opens it.
  platform::Close_Unit(41);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Starts at 1 for the line of three blanks that heads each listing. The sites add 4 + 4 + 8 + 24
  // + 32 + 192 = 264, so a listing has 265 lines.
  std::size_t per_listing = 1;
  for (const Site& s : sites) per_listing += s.multiplicity;
  ASSERT_EQ(lines.size(), 3 * per_listing);
  for (int listing = 0; listing < 3; ++listing) {
    std::size_t at = std::size_t(listing) * per_listing;
    EXPECT_EQ(lines[at++], "   ");
    for (std::size_t i = 0; i < sites.size(); ++i)
      for (std::size_t k = 0; k < sites[i].multiplicity; ++k, ++at) {
        const std::string text = listing == 1 ? std::string(16, ' ') : "Na    Na" + std::to_string(i + 1) + "       ";
        // 42 characters of coordinates (three fields of 14), 10 blanks and 16 of labels, so the
        // label text starts at 52. The length is asserted first because substr throws on a line
        // shorter than that.
        ASSERT_EQ(lines[at].size(), 42u + 10u + 16u) << lines[at];
        EXPECT_EQ(lines[at].substr(52), text);
      }
  }
  EXPECT_EQ(lines[1], "    0.00000000    0.00000000    0.00000000          Na    Na1       ");
}

}  // namespace

}  // namespace fast_strfac_test
