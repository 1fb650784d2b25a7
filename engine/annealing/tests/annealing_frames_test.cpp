// The magnetic frames of the annealing's structure file: images, operator header, moments
// turned by the magnetic matrices, the inverted copies of a centre at the origin, the conical
// layout, and the reduction of positions into the cell.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <span>

#include "engine/annealing/Annealing_Frames.h"
#include "engine/plotfiles/Plot_Files.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "engine/services/tests/test_support.h"
#include "engine/structure_factors/tests/test_support.h"
#include "platform/format.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

namespace annealing_frames_test {

namespace {

using Engine_State::Atom;
using Engine_State::Phase;
using Vec3 = std::array<float, 3>;

using engine_test::File_Lines;

class Frames_Test : public testing::Test {
 protected:
  void SetUp() override {
    sf_test::Fresh_Job();
    Annealing::Reset_Magnetic_Frames();
    file_ = test_scratch::Path("frames.snl");
  }
  // Frames written by `write` on a fresh file; its lines.
  template <class F>
  std::vector<std::string> Frames(F&& write) {
    EXPECT_EQ(platform::Open_Unit(97, file_, {.status = platform::File_Status::Replace}), 0);
    write();
    platform::Close_Unit(97);
    return File_Lines(file_);
  }
  void Magnetic_Atom(int g, const Vec3& x, const Vec3& re, float magph = 0.0f) {
    sf_test::Set_Atom(g, {.x = x, .n_t = 1, .typ = "FE3", .label = "Fe" + std::to_string(g)});
    auto& v = Atom(g).Slots.Value;
    for (int i = 0; i < 3; ++i) v[std::size_t(5 + i)] = re[std::size_t(i)];
    v[11] = magph;
    Atom(g).Mag = 1;
  }
  std::string file_;
};

TEST_F(Frames_Test, ReductionIntoTheCell) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (auto [x, want] : std::vector<std::pair<float, float>>{
           {1.0f, 0.0f}, {-0.25f, 0.75f}, {0.5f, 0.5f}, {0.99999f, 0.0f}, {-1.0f, 0.0f}, {2.75f, 0.75f}, {-3.5f, 0.5f}})
    EXPECT_FLOAT_EQ(Annealing::Reduced_Coordinate(x), want) << x;
  // Huge and non-finite coordinates come back at once.
  const float huge = Annealing::Reduced_Coordinate(3.0e9f);
  EXPECT_TRUE(huge >= 0.0f && huge < 0.99999f);
  EXPECT_TRUE(std::isnan(Annealing::Reduced_Coordinate(nan)));
}

// P 2/m (centre at the origin, Cen 2): the header carries K = 2N, the images of each atom are
// its orbit, and a moment is turned by its operator's magnetic matrix with the phase terms.
TEST_F(Frames_Test, ImagesHeaderAndMoments) {
  sf_test::Set_Phase(1, "P 1 2/m 1");
  auto& ph = Phase(1);
  ASSERT_EQ(ph.Cen, 2);
  const int N = ph.Phase_Space_Group.Multiplicity;  // 4
  ph.Jbt = 1;
  ph.Nat = 2;
  ph.Nvk = 1;
  ph.Kvec_Value[0] = {0.5f, 0.0f, 0.0f};
  Magnetic_Atom(1, {0.1f, 0.2f, 0.3f}, {1.0f, 2.0f, 3.0f}, 0.1f);
  Magnetic_Atom(2, {0.0f, 0.5f, 0.0f}, {0.0f, 0.0f, 1.0f});  // on a centre: one image
  // Operator 2 turns the moments by entry 3 of the rotation table (-x, y, -z), reversed.
  for (int i = 0; i < N; ++i) ph.Mag_Rot_Index[std::size_t(i)][0] = 1;
  ph.Mag_Rot_Index[1][0] = -3;
  ph.MPhas[1][0] = 0.25f;
  ph.MPhas[N + 1][0] = 0.125f;  // the phase term of operator 2's inverted copy
  const auto codes = ph.Mag_Rot_Index;
  const auto lines = Frames([] { Annealing::Write_Annealing_Magnetic_Atoms(1, 0, 97); });
  EXPECT_EQ(ph.Mag_Rot_Index, codes);  // the phase's table is left alone
  ASSERT_GE(lines.size(), std::size_t(2 + N));
  EXPECT_EQ(lines[0], platform::Format("(A,2I3)", "MULT ", 2 * N, N));
  for (int i = 0; i < N; ++i)
    EXPECT_EQ(lines[std::size_t(1 + i)], "SYMM " + QZTV_Strings::Padded(ph.Phase_Space_Group.Operator_Texts[std::size_t(i)], 50));
  EXPECT_EQ(lines[std::size_t(1 + N)], platform::Format("(A,I3)", "   ", 2 * N));

  // The ATOM positions of each atom against its orbit.
  for (int g = 1; g <= 2; ++g) {
    std::array<Vec3, 192> orbit{};
    int count = 0;
    const auto& v = Atom(g).Slots.Value;
    QZTV_Symmetry::Point_Orbit(Vec3{v[0], v[1], v[2]}, ph.Phase_Space_Group, count, std::span<Vec3>(orbit));
    std::multiset<std::string> want, got;
    for (int k = 0; k < count; ++k) {
      Vec3 r{};
      for (int c = 0; c < 3; ++c) r[std::size_t(c)] = Annealing::Reduced_Coordinate(orbit[std::size_t(k)][std::size_t(c)]);
      want.insert(platform::Format("(3F12.5)", r));
    }
    const std::string head = "ATOM " + QZTV_Strings::Padded("Fe" + std::to_string(g), 6);
    for (const auto& l : lines)
      if (l.rfind(head, 0) == 0) got.insert(l.substr(12, 36));
    EXPECT_EQ(got, want) << g;
  }
  // Atom 1: image 1 keeps the moment; image 2 (operator 2) has it turned and reversed, the
  // phase k.r' + MagPh + k.r + the operator's term.
  const std::size_t a1 = std::size_t(2 + N);
  EXPECT_EQ(lines[a1], platform::Format("(A,A,1X,3F12.5,5X,A)", "ATOM ", "Fe1   ", Vec3{0.1f, 0.2f, 0.3f}, "FE3 "));
  EXPECT_EQ(lines[a1 + 1], platform::Format("(A,5X,6F12.5,F9.5)", "Sk_j ", Vec3{1, 2, 3}, Vec3{}, 0.05f + 0.1f + 0.05f));
  const auto& op2 = ph.Phase_Space_Group.Operators[1];
  Vec3 r2{};
  for (int i = 0; i < 3; ++i) {
    float x = op2.Translation[std::size_t(i)];
    const Vec3 r{0.1f, 0.2f, 0.3f};
    for (int k = 0; k < 3; ++k) x += float(op2.Rotation[std::size_t(i)][std::size_t(k)]) * r[std::size_t(k)];
    r2[std::size_t(i)] = Annealing::Reduced_Coordinate(x);
  }
  EXPECT_EQ(lines[a1 + 2], platform::Format("(A,A,1X,3F12.5,5X,A)", "ATOM ", "Fe1   ", r2, "FE3 "));
  EXPECT_EQ(lines[a1 + 3], platform::Format("(A,5X,6F12.5,F9.5)", "Sk_j ", Vec3{1, -2, 3}, Vec3{},
                                            0.5f * r2[0] + 0.1f + 0.05f + 0.25f));

  // A second frame of the same configuration: the count line and the same atom lines.
  Annealing::Reset_Magnetic_Frames();
  const auto again = Frames([] {
    Annealing::Write_Annealing_Magnetic_Atoms(1, 0, 97);
    Annealing::Write_Annealing_Magnetic_Atoms(1, 0, 97);
  });
  const std::size_t frame = lines.size() - std::size_t(1 + N);
  ASSERT_EQ(again.size(), lines.size() + frame);
  for (std::size_t i = 0; i < frame; ++i) EXPECT_EQ(again[lines.size() + i], lines[std::size_t(1 + N) + i]);
}

// A conical phase (Jbt 5 or -5): K = 1, one image per atom, the axial line with Irf 0, the
// cone axis of the first atom for all.
TEST_F(Frames_Test, ConicalPhase) {
  for (const int jbt : {5, -5}) {
    SCOPED_TRACE(jbt);
    Annealing::Reset_Magnetic_Frames();
    Engine_State::Phase_Pattern(1, 1).Irf = 0;
    sf_test::Set_Phase(1, "P 1 2/m 1", {5.0f, 6.0f, 7.0f});
    auto& ph = Phase(1);
    ph.Jbt = jbt;
    ph.Nat = 2;
    Magnetic_Atom(1, {1.0f, -0.25f, 0.5f}, {2.0f, 60.0f, 0.1f});  // moment 2, cone 60 degrees, MagPh 0.1
    Atom(1).Slots.Value[8] = 0.0f;   // PhiAx
    Atom(1).Slots.Value[9] = 90.0f;  // ThetaAx: the axis along a
    Atom(1).Slots.Value[11] = 0.2f;
    Magnetic_Atom(2, {0.5f, 0.5f, 0.5f}, {1.0f, 0.0f, 0.0f});
    Atom(2).Slots.Value[8] = 45.0f;  // not read: the first atom gives the axis
    const auto lines = Frames([] { Annealing::Write_Annealing_Magnetic_Atoms(1, 0, 97); });
    const int N = ph.Phase_Space_Group.Multiplicity;
    ASSERT_EQ(lines.size(), std::size_t(1 + N + 1 + 3 + 3));
    EXPECT_EQ(lines[0], platform::Format("(A,2I3)", "MULT ", 1, N));
    EXPECT_EQ(lines[std::size_t(1 + N)], "     1");
    const std::size_t a = std::size_t(2 + N);
    EXPECT_EQ(lines[a], platform::Format("(A,A,1X,3F12.5,5X,A)", "ATOM ", "Fe1   ", Vec3{0.0f, 0.75f, 0.5f}, "FE3 "));
    // The axial part m cos(ConeAng) along the axis, then the rotating components in the plane
    // normal to it, with MagPh + item 12 as phase.
    Vec3 axis{}, re{}, im{};
    Plot_Files::Moment_Spherical_To_Crystal(1.0f, 0.0f, 90.0f, 90.0f, axis);
    Plot_Files::Moment_Spherical_To_Crystal(2.0f, 180.0f, 0.0f, 90.0f, re);
    Plot_Files::Moment_Spherical_To_Crystal(2.0f, -90.0f, 90.0f, 90.0f, im);
    EXPECT_NEAR(re[2], 2.0f, 1e-6f);
    EXPECT_NEAR(im[1], -2.0f, 1e-6f);
    const float ax = 2.0f * QZTV_Math_General::Cosd_sp(60.0f);
    EXPECT_EQ(lines[a + 1], platform::Format("(A,5X,6F12.5,F9.5)", "Sk_j ", Vec3{ax * axis[0], ax * axis[1], ax * axis[2]}, Vec3{}, 0.0f));
    EXPECT_EQ(lines[a + 2], platform::Format("(A,5X,6F12.5,F9.5)", "Sk_j ", re, im, 0.1f + 0.2f));
    EXPECT_EQ(lines[a + 3], platform::Format("(A,A,1X,3F12.5,5X,A)", "ATOM ", "Fe2   ", Vec3{0.5f, 0.5f, 0.5f}, "FE3 "));
    // With a non-zero Irf for pattern 1 there is no axial line.
    Engine_State::Phase_Pattern(1, 1).Irf = 4;
    Annealing::Reset_Magnetic_Frames();
    EXPECT_EQ(Frames([] { Annealing::Write_Annealing_Magnetic_Atoms(1, 0, 97); }).size(), std::size_t(1 + N + 1 + 2 + 2));
  }
}

}  // namespace

}  // namespace annealing_frames_test
