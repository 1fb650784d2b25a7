// The derivative check of the peak shapes, instrument and pattern terms that the jobs of the
// families in derivative_check_test.cpp leave out (the method is in derivative_check_support.cpp).
#include "engine/run/tests/derivative_check_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace derivative_check_profiles_test {

namespace {

using derivative_check::Check_Family;

// One phase for each peak shape of a constant-wavelength pattern: the Gaussian, the
// Lorentzian and the two modified Lorentzians in one job, the tripled pseudo-Voigt (its
// weights X, Y, Shape1 and the two shape values of the side peaks), Pearson VII and the
// pseudo-Voigt with axial divergence in another.
// The exponent m of Pearson VII (Shape1, X and Y there: MPears, X-tan, Y-cos) is not refined:
// the Gamma ratio of its normalisation is interpolated linearly between points 0.02 apart in
// m, so that the value's slope by m steps from one interval to the next while the derivative
// takes the interpolated exact slope; differences over h and h/4 then differ by some percent
// and tell nothing to 1e-3. The derivative of the normalisation by m is checked against the
// exact Gamma function where the shape is evaluated.
TEST(DerivativeCheckProfiles, LorentzianShapes) {
  // The first phase also shifts the reflections that meet conditions on hkl (Shf1, Shf2).
  Check_Family({"Gaussian and Lorentzian shapes", "prof_lorentzian", "prof_cw.dat",
                {"Zero", "Scale", "U-Cagl", "V-Cagl", "W-Cagl", "G-Size", "Shf1", "Shf2"}});
}

TEST(DerivativeCheckProfiles, TripledPseudoVoigtPearsonAndAxial) {
  // The tripled pseudo-Voigt's mixing (Shape1) has no parameter name: its kind is "". The third
  // phase is the pseudo-Voigt with axial divergence (Npr 12) with the Hermite asymmetry; its
  // own axial terms S_L and D_L are 0 (see the X-ray family for why they are not refined).
  Check_Family({"tripled pseudo-Voigt, Pearson VII and axial pseudo-Voigt", "prof_tripled", "prof_cw.dat",
                {"Zero", "Scale", "U-Cagl", "V-Cagl", "W-Cagl", "X-tan", "Y-cos", "G-Size", "", "Shp1", "Shp2", "EtaPV",
                 "Asym1", "Asym2", "Asym3", "Asym4"}});
}

// The Thompson-Cox-Hastings shape with the Hermite asymmetry (Asym1 to Asym4) and a shift along
// an axis (Shift1), through the general pass and through the pass of the optimised jobs (Opt 1,
// every phase of that shape); and simple phases (no strain or size model) of the pseudo-Voigt,
// the axial pseudo-Voigt and the Thompson-Cox-Hastings shapes, each with the Hermite asymmetry,
// through the fast pass of the optimised jobs.
const std::vector<std::string> Tch_Kinds = {
    "Zero",    "Bck",     "X",       "Y",       "Z",       "Biso",    "Occ",     "bet11",   "bet22",  "bet33",
    "bet12",   "bet13",   "bet23",   "Scale",   "Bover",   "U-Cagl",  "V-Cagl",  "W-Cagl",  "X-tan",  "Y-cos",
    "G-Size",  "Or1",     "Asym1",   "Asym2",   "Asym3",   "Asym4",   "L-Size",  "Size2",   "Size3",  "Size4",
    "Size5",   "Size6",   "Strain1", "Strain2", "Strain3", "Strain4", "Strain5", "Strain6", "LorStr", "U-Lam2",
    "V-Lam2",  "W-Lam2",  "Shift1"};

TEST(DerivativeCheckProfiles, ThompsonCoxHastingsAsymmetry) {
  Check_Family({"Thompson-Cox-Hastings with the Hermite asymmetry", "prof_tch_asym", "xray.dat", Tch_Kinds});
}

TEST(DerivativeCheckProfiles, OptimisedThompsonCoxHastingsPass) {
  Check_Family({"Thompson-Cox-Hastings pass", "prof_tch_pass", "xray.dat", Tch_Kinds});
}

// The axial divergence refined with one slit much narrower than the other: S_L = 0.002 under
// D_L = 0.02 through the general pass, S_L = 0.015 over D_L = 0.001 through the pass of the
// optimised jobs (which took a D_L below 1e-5 for the half-sum form, S = D = S_L / 2, another
// shape).  The derivative by the narrower width is small, growing from 0 at 0 (the shape is even
// in each width); at 0 itself a central difference cannot be taken here, the width being held
// at its bound, and the shape's own tests check it there.  The shape's quadrature no longer
// changes its rule with the span in a way that shows in the values, so the widths refine here.
std::vector<std::string> With_Axial(std::vector<std::string> kinds) {
  kinds.push_back("SL");
  kinds.push_back("DL");
  return kinds;
}

TEST(DerivativeCheckProfiles, AxialDivergenceOfANarrowSourceSlit) {
  Check_Family({"Thompson-Cox-Hastings, S_L = 0.002", "prof_tch_axial", "xray.dat", With_Axial(Tch_Kinds)});
}

TEST(DerivativeCheckProfiles, OptimisedPassAxialDivergenceOfANarrowDetectorSlit) {
  Check_Family({"Thompson-Cox-Hastings pass, D_L = 0.001", "prof_tch_pass_axial", "xray.dat", With_Axial(Tch_Kinds)});
}

TEST(DerivativeCheckProfiles, OptimisedFastPass) {
  Check_Family({"fast pseudo-Voigt pass", "prof_fast_pass", "prof_cw.dat",
                {"Zero", "SyCos", "SySin", "Lambda", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33",
                 "bet12", "bet13", "bet23", "Scale", "EtaPV", "Bover", "U-Cagl", "V-Cagl", "W-Cagl", "X-tan", "Cell_A",
                 "Cell_B", "Cell_C", "Or1", "Or2", "Asym1", "Asym2", "Asym3", "Asym4", "G-Size"}});
}

TEST(DerivativeCheckProfiles, OptimisedFastPassOtherShapes) {
  // Beside a pseudo-Voigt phase (its scale refined), an axial pseudo-Voigt and a
  // Thompson-Cox-Hastings phase, each with the Hermite asymmetry.
  Check_Family({"fast pass, other shapes", "prof_fast_mixed", "prof_cw.dat",
                {"Scale", "EtaPV", "U-Cagl", "V-Cagl", "W-Cagl", "X-tan", "Y-cos", "G-Size", "Cell_A", "Asym1", "Asym2",
                 "Asym3", "Asym4"}});
}

// A triclinic phase of Thompson-Cox-Hastings peaks refines every cell parameter (Cell_D to
// Cell_F through the angles' metric terms) and carries the models of Laue class -1: fifteen
// quartic strain coefficients, nine size harmonics and the quadratic and quartic hkl-dependent
// shifts; with it the pattern's microabsorption (X-rays), the intensity ratio of the second
// line (refined by "VARY ratio", which asks for the automatic numbering of the codes) and
// March-Dollase orientation along two axes. A small cell keeps the reflections few.
TEST(DerivativeCheckProfiles, TriclinicModels) {
  std::vector<std::string> kinds = {"P0_mabs", "Cp_mabs", "Tau_mabs", "Lambda_rat", "Scale",   "U-Cagl", "V-Cagl",
                                    "W-Cagl",  "Cell_A",  "Cell_B",   "Cell_C",     "Cell_D",  "Cell_E", "Cell_F",
                                    "PO_MDol", "PO_Frac", "L-Size"};
  const auto numbered = [&](const std::string& stem, int from, int to) {
    for (int i = from; i <= to; ++i) kinds.push_back(stem + std::to_string(i));
  };
  numbered("D2_Shf", 1, 6);
  numbered("D4_Shf", 1, 15);
  numbered("Size", 2, 9);
  numbered("Strain", 1, 15);
  Check_Family({"triclinic models", "prof_triclinic", "prof_cw.dat", kinds});
  // The same job with the orientation along the two axes integrated over the azimuth (Nor 3).
  Check_Family({"triclinic models, integrated orientation", "prof_triclinic_nor3", "prof_cw.dat", kinds});
}

// Every background model beside the sixth-degree polynomial: the polynomial of eighth degree
// with the inverse terms (Nba -3), the cosine series (-4), the Chebyshev polynomials (-5),
// the Debye-like terms with their distances (-1) and points joined by straight lines (Nba 6).
// The last of the points lies beyond the pattern here; the family of points that end inside it
// is in derivative_check_models_test.cpp.
TEST(DerivativeCheckProfiles, BackgroundModels) {
  for (const char* model : {"poly12", "cosine", "chebyshev", "debye", "points"})
    Check_Family({model, std::string("prof_bck_") + model, "prof_cw.dat", {"Scale", "Bck"}});
  // A background read from its file and transformed, a Bck(x') + b with x' = (1 + c) x + d: the
  // shift keeps x' between the file's points, where the interpolation has its kinks.
  Check_Family({"file", "prof_bck_file", "prof_cw.dat", {"Scale", "Bck"}, {"prof_bck_file.bac"}});
  // Two additional background profiles read from files, weighted by refined coefficients.
  Check_Family({"profiles", "prof_bck_profiles", "prof_cw.dat", {"Scale", "Bck"}, {"prof_cw_1.bac", "prof_cw_2.bac"}});
}

// The Ikeda-Carpenter shape of time of flight (Npr 13): Beta1 is its moderator constant kappa,
// large enough that the slowing-down term shows. XTOF, YTOF, Z0 (without a size model) and LSiz
// enter no time-of-flight value (the listing calls the first three unused) and take no
// derivative: a job may refine them, and nothing here can check them.
TEST(DerivativeCheckProfiles, TimeOfFlightIkedaCarpenter) {
  Check_Family({"Ikeda-Carpenter", "prof_tof_ic", "tof.dat",
                {"Zero",   "Dtt1",   "Dtt2",   "Bck",      "X",        "Y",      "Z",      "Biso",   "Occ",
                 "bet11",  "bet22",  "bet33",  "bet12",    "bet13",    "bet23",  "Scale",  "ExtTOF", "Bover",
                 "Sig-2",  "Sig-1",  "Sig-0",  "Gam-2",    "Gam-1",    "Gam-0",  "Cell_A", "Cell_B", "Cell_C",
                 "Or1",    "Or2",    "Alpha0", "Beta0",    "Alpha1",   "Beta1",  "TOF_Abs1", "TOF_Abs2", "LStr",
                 "Z1"}});
}

// An energy-dispersive pattern (Uni 2): a pseudo-Voigt phase of two atoms and a phase of
// Thompson-Cox-Hastings peaks, the energy conversion (Zero, Dtt1) and its background. The
// widths, X, Y and Shape1 of these patterns have no parameter names (their kind is ""). Dtt1
// and the cell move the peaks as the wavelength and the cell of a 2theta pattern do (their
// derivatives are those through the peak positions), and the peaks are kept narrow, with
// widths that hardly follow the energy (U 0), so that the parts left out stay small.
// The Lorentzian size (LorSiz) without a size model enters no energy-dispersive value.
TEST(DerivativeCheckProfiles, EnergyDispersive) {
  Check_Family({"energy-dispersive", "prof_energy", "prof_energy.dat",
                {"Zero", "Dtt1", "Bck", "X", "Y", "Z", "Biso", "Occ", "bet11", "bet22", "bet33", "bet12", "bet13",
                 "bet23", "Scale", "", "Bover", "G-Size", "Cell_A", "Cell_B", "Cell_C", "Or1", "Or2"}});
}

// Reflections of their own widths and shift (Nsp_Ref): each adds to the Gaussian and
// Lorentzian widths, to U and to Y of its peak, and shifts it.
TEST(DerivativeCheckProfiles, SpecialReflections) {
  Check_Family({"special reflections", "prof_special", "prof_cw.dat",
                {"Scale", "U-Cagl", "DHG2", "DHLo", "Shft", "DUS1", "DYG2"}});
}

// One phase of each other crystal system with the quartic strain, the size harmonics and the
// hkl-dependent shifts of its Laue class (Thompson-Cox-Hastings peaks, Cu K-alpha1): the terms
// of every class are their own combinations of h, k and l. Small cells keep the indices low, so
// that one step of the quartic shift coefficients suits every job.
// The strain coefficients are of one sign, so that the strain form is positive, as a real
// sample's is: the Lorentzian part of the strain takes the root of |form|, and its derivative
// is that of the root of the form, which for a negative form has the wrong sign.
TEST(DerivativeCheckProfiles, LaueClassModels) {
  struct Laue_Case {
    const char* system;
    std::vector<std::string> cell;
    int d2, d4, size, strain;  // the numbers of coefficients of each model
  };
  const std::vector<Laue_Case> cases = {{"monoclinic", {"Cell_A", "Cell_B", "Cell_C", "Cell_E"}, 4, 9, 9, 9},
                                        {"tetragonal", {"Cell_A", "Cell_C"}, 2, 4, 8, 4},
                                        {"trigonal", {"Cell_A", "Cell_C"}, 2, 3, 7, 3},
                                        {"hexagonal", {"Cell_A", "Cell_C"}, 2, 3, 6, 3},
                                        {"cubic", {"Cell_A"}, 1, 2, 5, 2}};
  for (const Laue_Case& c : cases) {
    std::vector<std::string> kinds = c.cell;
    for (const char* k : {"Scale", "U-Cagl", "LorStr", "L-Size"}) kinds.emplace_back(k);
    for (int i = 1; i <= c.d2; ++i) kinds.push_back("D2_Shf" + std::to_string(i));
    for (int i = 1; i <= c.d4; ++i) kinds.push_back("D4_Shf" + std::to_string(i));
    for (int i = 2; i <= c.size; ++i) kinds.push_back("Size" + std::to_string(i));
    for (int i = 1; i <= c.strain; ++i) kinds.push_back("Strain" + std::to_string(i));
    Check_Family({c.system, std::string("prof_laue_") + c.system, "prof_cw.dat", kinds});
  }
}

}  // namespace

}  // namespace derivative_check_profiles_test
