// The global arrays: shapes, the memory figure, release, the failure report and the
// dimension report.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/Run_IO.h"
#include "engine/services/tests/test_support.h"
#include "platform/tests/sanitizer.h"

#include <gtest/gtest.h>

#include <climits>

namespace global_arrays_test {

namespace {

using engine_test::File_Lines;
using engine_test::Screen_Of_Failing_Child;
namespace rd = Run_Dimensions;

// Writes only the five dimension variables. Arrays that are already allocated keep their shape
// until the next Allocate_Arrays, so a test calls this first and allocates afterwards.
void Set_Dimensions(int point, int reflx, int param, int overl, int npatt) {
  rd::MaxPOINT = point;
  rd::MaxREFLX = reflx;
  rd::MaxPARAM = param;
  rd::MaxOVERL = overl;
  rd::NPATT = npatt;
}

// The dimensions and arrays are process-wide globals, so whatever one test sets would reach the
// next. TearDown releases the arrays and puts the standard dimensions back, with one pattern. It
// leaves Array_Memory as it stands, which does no harm to the memory tests because Allocate_Arrays
// starts its count again.
class GlobalArrays : public testing::Test {
 protected:
  void TearDown() override {
    // Also runs after tests that have released the arrays themselves or allocated none, so it
    // relies on a repeated release being harmless.
    rd::Deallocate_Arrays();
    Set_Dimensions(rd::Standard_MaxPOINT, rd::Standard_MaxREFLX, rd::Standard_MaxPARAM, rd::Standard_MaxOVERL, 1);
  }
};

// Returns the bounds as lower, upper pairs in index order, so one comparison covers the lower
// bounds, the extents and their order. An array of 4 rows and 10 columns counted from 1 gives {1,
// 4, 1, 10}.
template <class A>
std::vector<int> Shape(const A& a, int rank) {
  std::vector<int> s;
  for (int d = 1; d <= rank; ++d) s.insert(s.end(), {a.lbound(d), a.ubound(d)});
  return s;
}

TEST_F(GlobalArrays, ShapesForThreePatterns) {
  // Five different values, so that an array sized by the wrong dimension shows up in its shape.
  // Some fixed extents still coincide with them, as noted below.
  Set_Dimensions(7, 6, 4, 5, 3);
  rd::Allocate_Arrays();
  EXPECT_EQ(rd::NAMPAR.lbound(), 1);
  EXPECT_EQ(rd::NAMPAR.ubound(), 4);
  EXPECT_EQ(rd::VALX.lbound(), 0);
  EXPECT_EQ(rd::SVALX.ubound(), 4);
  EXPECT_EQ(Shape(rd::RJAC, 2), (std::vector<int>{1, 4, 1, 4}));
  EXPECT_EQ(rd::TANN2.ubound(), 5);
  EXPECT_EQ(Shape(rd::DERSTO, 2), (std::vector<int>{1, 5, 1, 4}));
  EXPECT_EQ(Shape(rd::SOLUC, 2), (std::vector<int>{1, 4, 1, 10}));
  // The braced list needs pointers of a single type, so arrays are grouped here by element type.
  // SPEC_REF, extraSXinfo and KR hold other types and are checked on their own.
  for (const auto* a : {&rd::IREFS, &rd::MLT, &rd::ICOD, &rd::IHKL}) EXPECT_EQ(Shape(*a, 2), (std::vector<int>{1, 6, 1, 3}));
  for (const auto* a : {&rd::FF, &rd::PHASEN, &rd::HALFL, &rd::HALFG, &rd::GAM, &rd::GGI, &rd::CCI, &rd::ALFI,
                        &rd::BETI, &rd::SL_I, &rd::DL_I, &rd::ASFA, &rd::BSFA, &rd::FOBS, &rd::SIGM, &rd::CORR})
    EXPECT_EQ(Shape(*a, 2), (std::vector<int>{1, 6, 1, 3}));
  EXPECT_EQ(Shape(rd::SPEC_REF, 2), (std::vector<int>{1, 6, 1, 3}));
  EXPECT_EQ(Shape(rd::extraSXinfo, 2), (std::vector<int>{1, 6, 1, 3}));
  EXPECT_EQ(Shape(rd::Code_ph, 2), (std::vector<int>{1, 6, 1, 80}));  // 80 columns whatever NPATT is
  // The 4 is a fixed row count that happens to equal MaxPARAM here; the 6 is MaxREFLX. The memory
  // sum in the next test shows it: with MaxPARAM negative, Aux_Arr still counts 4 x 3 reals for
  // three reflections.
  EXPECT_EQ(Shape(rd::Aux_Arr, 2), (std::vector<int>{1, 4, 1, 6}));
  // The leading 3 is fixed and the last one is NPATT. Likewise, one of the two sixes of REFS below
  // is fixed and the other is MaxREFLX.
  EXPECT_EQ(Shape(rd::Mhv, 3), (std::vector<int>{1, 3, 1, 6, 1, 3}));
  EXPECT_EQ(Shape(rd::REFS, 3), (std::vector<int>{1, 6, 1, 6, 1, 3}));
  for (const auto* a : {&rd::TXV, &rd::Y, &rd::VAR, &rd::YC, &rd::BK}) EXPECT_EQ(Shape(*a, 2), (std::vector<int>{1, 7, 1, 3}));
  EXPECT_EQ(Shape(rd::KR, 2), (std::vector<int>{1, 7, 1, 3}));
  EXPECT_EQ(Shape(rd::IWW, 2), (std::vector<int>{1, 7, 1, 3}));
  // Set values after allocation: the weighting records and the auxiliary array.
  ASSERT_EQ(rd::WGHT.ubound(), 3);
  for (int p = 1; p <= 3; ++p) {
    EXPECT_FALSE(rd::WGHT(p).Refine);
    EXPECT_EQ(rd::WGHT(p).Coeff, (std::array<float, 6>{0.2f, 0, 0, 0, 0, 0.33333334f}));
  }
  for (int j = 1; j <= 6; ++j)
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(rd::Aux_Arr(i, j), 0.0f);
  // A pattern's points are one contiguous column.
  EXPECT_EQ(&rd::Y(1, 2) - &rd::Y(7, 1), 1);
  // The first index runs fastest and the pattern index slowest, so the 36 values of pattern 1 end
  // at (6, 6, 1) and pattern 2 starts in the next element.
  EXPECT_EQ(&rd::REFS(1, 1, 2) - &rd::REFS(6, 6, 1), 1);
}

// VALX and SVALX count from 0 and so keep one element when MaxPARAM is 0, while arrays counted
// from 1 become empty. An empty array reports an upper bound one below its lower bound.
TEST_F(GlobalArrays, NoParametersLeavesOnlyIndexZero) {
  Set_Dimensions(3, 3, 0, 2, 1);
  rd::Allocate_Arrays();
  EXPECT_EQ(rd::VALX.lbound(), 0);
  EXPECT_EQ(rd::VALX.ubound(), 0);
  // Index 0 must be real storage even without parameters, hence the writes.
  rd::VALX(0) = 1.5f;
  rd::SVALX(0) = 2.5f;
  EXPECT_EQ(rd::NAMPAR.ubound(), 0);
  // An array of no elements reports itself unallocated even though Allocate_Arrays has run, so
  // allocated() does not tell whether that call was made.
  EXPECT_FALSE(rd::NAMPAR.allocated());
  EXPECT_FALSE(rd::RJAC.allocated());
  EXPECT_FALSE(rd::DERSTO.allocated());
  EXPECT_EQ(rd::SOLUC.ubound(1), 0);
  // Negative extents count as zero.
  Set_Dimensions(3, 3, -4, -1, 1);
  rd::Allocate_Arrays();
  // Bounds 0 to -4 hold nothing, so the upper bound is 0 - 1 = -1 and not -4. ILI counts from 1
  // and gives 1 - 1 = 0.
  EXPECT_EQ(rd::VALX.ubound(), -1);
  EXPECT_EQ(rd::ILI.ubound(), 0);
  // SPEC_REF, IREFS, extraSXinfo, WGHT, MLT/ICOD/IHKL, Code_ph, 16 reals, Aux_Arr, REFS, Mhv, points.
  EXPECT_EQ(rd::Array_Memory, rd::Fixed_Array_Memory + 1 * 3 + 4 * 3 + 60 * 3 + 25 + 3 * 4 * 3 + 80 * 1 * 3 +
                                  16 * 4 * 3 + 4 * 3 * 4 + 3 * 6 * 4 + 3 * 3 * 8 + 6 * 3 * 4 + 3 * 8);
}

TEST_F(GlobalArrays, MemoryOfTheStandardDimensionsAndItsRestart) {
  Set_Dimensions(70000, 20000, 500, 2024, 1);
  rd::Allocate_Arrays();
  // Worked by hand from the kinds and extents:
  //   parameter arrays  500 x (20 names + 4 x 4 integers + 3 x 4 reals + 1 flag + 3 x 4 reals)
  //                     + 2 x 501 x 4 + 500 x 500 x 4                       =  1 034 508
  //   overlap arrays    3 x 2024 x 4 + 2024 x 500 x 4 + 500 x 10 x 4          =  4 092 288
  //   reflection arrays 20000 x (1 + 4 + 60 + 3 x 4 + 80 + 16 x 4 + 4 x 4 + 6 x 4 + 3 x 8) + 25
  //                                                                           =  5 700 025
  //   point arrays      6 x 70000 x 4 + 70000 x 8 (KR)                        =  2 240 000
  //   fixed part                                                              = 98 302 148
  EXPECT_EQ(rd::Array_Memory, 111368969);
  // A second job counts afresh, not on top of the first.
  rd::Allocate_Arrays();
  EXPECT_EQ(rd::Array_Memory, 111368969);
  // The annealing profile: Y with two columns.
  rd::Allocate_Annealing_Profile();
  EXPECT_EQ(Shape(rd::Y, 2), (std::vector<int>{1, 70000, 1, 2}));
  // Y had one column for the single pattern, so the second adds 70000 x 4 = 280000 bytes.
  EXPECT_EQ(rd::Array_Memory, 111368969 + 70000 * 4);
  // Releasing leaves the figure alone; every array is then unallocated, and a second
  // release changes nothing.
  rd::Deallocate_Arrays();
  EXPECT_EQ(rd::Array_Memory, 111368969 + 70000 * 4);
  EXPECT_FALSE(rd::NAMPAR.allocated());
  EXPECT_FALSE(rd::Y.allocated());
  EXPECT_FALSE(rd::REFS.allocated());
  EXPECT_FALSE(rd::WGHT.allocated());
  EXPECT_FALSE(rd::Code_ph.allocated());
  rd::Deallocate_Arrays();
  EXPECT_FALSE(rd::IWW.allocated());
  // Annealing shape for three patterns.
  Set_Dimensions(10, 2, 1, 1, 3);
  rd::Allocate_Arrays();
  const std::int64_t before = rd::Array_Memory;
  rd::Allocate_Annealing_Profile();
  EXPECT_EQ(Shape(rd::Y, 2), (std::vector<int>{1, 10, 1, 2}));
  // The old Y is taken off before the new one is counted: 120 bytes go and 80 come, so with three
  // patterns the figure falls by 40.
  EXPECT_EQ(rd::Array_Memory, before - 10 * 3 * 4 + 10 * 2 * 4);
}

// The report ends the process, so each case runs in a child whose screen lines are compared.
TEST_F(GlobalArrays, AllocationFailureReport) {
  SKIP_WHERE_FAILED_ALLOCATIONS_STOP();
  EXPECT_EQ(Screen_Of_Failing_Child([] { rd::Allocation_Error("NAMPAR", 98302148); }),
            (std::vector<std::string>{" => Error allocating NAMPAR", " =>     Already allocated memory:   98302148 bytes",
                                      " =>     Deallocation of memory and stop proceeds"}));
  // Trailing blanks of a padded name are dropped from the message.
  EXPECT_EQ(Screen_Of_Failing_Child([] { rd::Allocation_Error("RJAC        ", 5); })[0], " => Error allocating RJAC");
  // Dimensions no memory can hold: the first array that cannot be had is named, with the
  // memory of those before it.
  EXPECT_EQ(Screen_Of_Failing_Child([] {
              // With no parameters, the arrays before SPEC_REF take only index 0 of VALX and
              // SVALX, 2 x 4 = 8 bytes, which gives 98302148 + 8 = 98302156. SPEC_REF is the first
              // to need INT_MAX x INT_MAX entries. Setting the dimensions inside the lambda keeps
              // them in the child.
              Set_Dimensions(0, INT_MAX, 0, 0, INT_MAX);
              rd::Allocate_Arrays();
            }),
            (std::vector<std::string>{" => Error allocating SPEC_REF",
                                      " =>     Already allocated memory:   98302156 bytes",
                                      " =>     Deallocation of memory and stop proceeds"}));
}

// Compared character for character, so the trailing blanks count. The NPATT row shows the fixed
// limit of 80, not the run's Run_Dimensions::NPATT, which is 1 in the test below.
const std::vector<std::string> Standard_Report = {
    "",
    " ------------------------------------------------------------------",
    " => Number of bytes for floating point variables: 4",
    " => Dimensions of dynamic allocated arrays in this run of Helvorin:",
    " ------------------------------------------------------------------",
    "",
    " => Total approximate array memory (dynamic + static): 111368969 bytes",
    "",
    "    MaxPOINT=    70000 Max.num. of points(+int. Inten.)/diffraction pattern       ",
    "    MaxREFLT=    20000 Max.num. of reflections/diffraction pattern               ",
    "    MaxPARAM=      500 Max.num. of refinable parameters                          ",
    "    MaxOVERL=     2024 Max.num. of overlapping reflections                       ",
    "",
    " ----------------------------------------------------------",
    " => Number of bytes for floating point arrays: 4",
    " => Dimensions of fixed arrays in this release of Helvorin:",
    " ----------------------------------------------------------",
    "",
    "    NPATT   =       80 Max.num. of powder diffraction patterns                    ",
    "    NATS    =      830 Max.num. of atoms (all kind) in asymmetric unit            ",
    "    MPAR    =     1800 Max.num. of non atomic parameters/phase                    ",
    "    IEXCL   =       30 Max.num. of excluded regions                               ",
    "    IBACP   =      277 Max.num. of background points for interpolation            ",
    "    NPHT    =       16 Max.num. of phases                                         ",
    "    NMAGM   =        8 Max.num. of rotation-matrices sets for magnetic structure  ",
    "    NBASIS  =       12 Max.num. of basis functions associated to a single atom    ",
    "    NIREPS  =        9 Max.num. of irreducible representations to be combined     ",
    "    N_EQ    =      384 Max.num. of user-supplied symmetry operators/propagation vectors",
    "    NGL     =      300 Max.num. of global parameters/diffraction pattern          ",
    "    N_LINC  =       30 Max.num. of global linear restraints                        ",
    "    NAT_P   =       64 Max.num. of atomic parameters per atom                     ",
    "    NCONST  =      500 Max.num. of slack constraints per phase                    ",
    "    N_SPE   =       30 Max.num. of different chemical species                     ",
    "    N_FORM  =       60 Max.num. of scattering factor values in a table            ",
    "    NPR     =      150 Max.num. of points defining a numerical profile            ",
    "    INPR    =       25 Max.num. of different numerical peak shapes                ",
    "    NPRC    =      150 Max.num. of terms in the table for correcting intensities  ",
    "    NSOL    =       10 Max.num. of solutions to be stored in Montecarlo searchs   ",
};

TEST_F(GlobalArrays, DimensionReport) {
  const std::string path = test_scratch::Path("report.out");
  // Sets the memory figure by hand, so no arrays need allocating and any value can be tried.
  // Replace makes each call start an empty file, and the unit is closed before the file is read
  // back so that all its lines are there.
  auto report = [&](std::int64_t memory) {
    rd::Array_Memory = memory;
    platform::Open_Unit(7, path, {platform::File_Status::Replace, platform::File_Action::Write});
    rd::Write_Dimensions(7);
    platform::Close_Unit(7);
    return File_Lines(path);
  };
  Set_Dimensions(70000, 20000, 500, 2024, 1);
  // Adjacent string literals join silently, so a comma lost from the table would merge two rows;
  // the count catches that.
  ASSERT_EQ(Standard_Report.size(), 38u);
  EXPECT_EQ(report(111368969), Standard_Report);
  EXPECT_EQ(report(999999999)[6], " => Total approximate array memory (dynamic + static): 999999999 bytes");
  // The figure has a field of nine characters. 999999999 just fills it; one more needs ten digits,
  // and the field is filled with asterisks instead of widening.
  EXPECT_EQ(report(1000000000)[6], " => Total approximate array memory (dynamic + static): ********* bytes");
}

}  // namespace

}  // namespace global_arrays_test
