// Moment utilities: form-factor keys of ions, a magnetic operator applied to a Fourier component,
// and moments induced by an applied field, worked by hand.
#include "magnetic/QZTV_Magnetic_Symmetry_CIF.h"
#include "magnetic/tests/mcif_support.h"
#include "numerics/QZTV_Strings.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace magnetic_moments_test {

using namespace QZTV_Magnetic_Symmetry;

TEST(MagneticMoments, FormFactorLabels) {
  const std::pair<const char*, const char*> cases[] = {
      {"Fe3+", "MFE3"}, {"fe2+", "MFE2"}, {"Mn4+", "MMN4"}, {"V3+", "MV3"},  {"Fe", "MFE2"},
      {"Ce3+", "JCE3"}, {"Ce", "JCE3"},   {"Ce4+", "JCE4"}, {"Yb3+", "JYB3"}, {"Fe+", "MF3"},
      {"Ho3+xyz", "JHO3"},  // only six characters count
      {"+Fe", "M FE3"},     // a sign in first place: charge 3, nothing read before the text
      {"Cobalt", "MCOBAL"},   // a key longer than six characters is cut
  };
  for (const auto& [ion, label] : cases) {
    const std::string got = Magnetic_Form_Factor_Label(ion);
    EXPECT_EQ(got.size(), 6u) << ion;
    EXPECT_EQ(std::string(QZTV_Strings::Trim(got)), label) << ion;
  }
}

TEST(MagneticMoments, OperatorOnAFourierComponent) {
  // A fourfold rotation about c: (u, v, w) -> (-v, u, w).
  Magnetic_Operator_Type op{{{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, 0.0f};
  const Complex_Vector v{std::complex<float>(1.0f, 2.0f), std::complex<float>(3.0f, 0.0f),
                         std::complex<float>(0.0f, -1.0f)};
  const Complex_Vector rv{-v[1], v[0], v[2]};
  const std::complex<float> i(0.0f, 1.0f);
  for (const auto& [phase, factor] : {std::pair{0.0f, std::complex<float>(1.0f)}, std::pair{0.5f, std::complex<float>(-1.0f)},
                                      std::pair{0.25f, i}}) {
    op.Phase = phase;
    const Complex_Vector w = Apply_Magnetic_Operator(op, v);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(w[k].real(), (factor * rv[k]).real(), 1e-6) << phase;
      EXPECT_NEAR(w[k].imag(), (factor * rv[k]).imag(), 1e-6) << phase;
    }
  }
}

namespace {

struct Field_Run {
  std::vector<std::string> listing;
  Magnetic_Atom_Set_Type atoms;
};

// A hexagonal cell a = b = 4, c = 6 and the group P1: every site is general.
Field_Run induced(float strength, Vec3 direction, std::vector<QZTV_Cell_Metrics::Tensor6> tensors) {
  Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({4.0f, 4.0f, 6.0f}, {90.0f, 90.0f, 120.0f}, cell);
  QZTV_Symmetry::SpaceGroup_Type p1;
  QZTV_Symmetry::Set_SpaceGroup("P 1", p1);
  Field_Run run;
  QZTV_Atoms::Magnetic_Atom_List_Allocate(int(tensors.size()), run.atoms);
  for (std::size_t k = 0; k < tensors.size(); ++k) {
    run.atoms.Atom[k].X = {0.1f, 0.2f, 0.3f};
    run.atoms.Atom[k].Chi = tensors[k];
    Imaginary_Part(run.atoms.Atom[k], 1)[0] = 5.0f;
  }
  const std::string path = test_scratch::Path("field.txt");
  platform::Open_Options options;
  options.status = platform::File_Status::Replace;
  options.action = platform::File_Action::Write;
  EXPECT_EQ(platform::Open_Unit(62, path, options), 0);
  Induced_Moments(cell, p1, strength, direction, run.atoms, 62);
  platform::Close_Unit(62);
  run.listing = mcif_test::Read_Lines(path);
  return run;
}

}  // namespace

TEST(MagneticMoments, InducedMomentsWorkedByHand) {
  // a + b has the Cartesian length 4 at 120 degrees: a field of 2 T along it is (1/2, 1/2, 0).
  auto run = induced(2.0f, {1.0f, 1.0f, 0.0f}, {{0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f}});
  ASSERT_EQ(run.listing.size(), 4u);
  EXPECT_EQ(run.listing[0], " => Applied Magnetic Field:   0.5000  0.5000  0.0000");
  const auto& a = run.atoms.Atom[0];
  EXPECT_NEAR(Real_Part(a, 1)[0], 0.25f, 1e-6);
  EXPECT_NEAR(Real_Part(a, 1)[1], 0.25f, 1e-6);
  EXPECT_NEAR(Real_Part(a, 1)[2], 0.0f, 1e-6);
  EXPECT_EQ(Imaginary_Part(a, 1)[0], 0.0f);
  EXPECT_EQ(run.listing[1], " Atom #   1 Chi      values:   0.5000  0.5000  0.5000  0.0000  0.0000  0.0000");
  EXPECT_EQ(run.listing[3], "            Induced  Moment:   0.2500  0.2500  0.0000");

  // Along c (length 6) a field of 3 T is Hz = 1/2; the first component is c13 Hz.
  run = induced(3.0f, {0.0f, 0.0f, 2.0f}, {{1.0f, 1.0f, 1.0f, 0.0f, 0.3f, 0.0f}});
  EXPECT_NEAR(Real_Part(run.atoms.Atom[0], 1)[0], 0.15f, 1e-6);
  EXPECT_NEAR(Real_Part(run.atoms.Atom[0], 1)[2], 0.5f, 1e-6);

  // No atoms: the field line alone.  No direction: no field.
  run = induced(3.0f, {0.0f, 0.0f, 1.0f}, {});
  EXPECT_EQ(run.listing, (std::vector<std::string>{" => Applied Magnetic Field:   0.0000  0.0000  0.5000"}));
  run = induced(3.0f, {0.0f, 0.0f, 0.0f}, {});
  EXPECT_EQ(run.listing, (std::vector<std::string>{" => Applied Magnetic Field:   0.0000  0.0000  0.0000"}));
}

}  // namespace magnetic_moments_test
