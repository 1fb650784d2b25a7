// The application of a cycle's shifts without any listing: the repairs bring their values back
// into range and leave their warnings for the listing, which alone writes them, in order; a
// parameter shared by several blocks is booked from the first one the walk meets; the phase
// cell the atoms were refined in is kept while the cell is rebuilt.
#include "engine/least_squares/tests/test_support.h"
#include "engine/least_squares/Apply_Shifts.h"
#include "engine/least_squares/Least_Squares.h"

#include <functional>

namespace apply_shifts_test {

namespace {

using namespace Run_Dimensions;
using namespace Engine_State;
namespace LS = Least_Squares;
using lsq_test::Lines;

class Apply_Shifts : public lsq_test::Job_Test {
 protected:
  void SetUp() override {
    Job_Test::SetUp();
    Job.NCY = 1;
    Job.N_Refined_Par = 3;
    Pattern(1).Pattern_Flag = 1;
    Phase_Pattern(1, 1).Phase_Contrib = 1;
    Phase_Pattern(1, 1).Phase_Pattern_Cell = {4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f};
    Cell(4.0f, 4.0f, 4.0f, 90.0f, 90.0f, 90.0f);
  }
  // Slot `slot` of group g at `value`, refined as parameter `code` (0: fixed).
  template <int N>
  static void Slot(Slot_Group<N>& g, int slot, float value, int code = 0, float mult = 1.0f) {
    g.Value[std::size_t(slot - 1)] = value;
    g.Lcode[std::size_t(slot - 1)] = code;
    g.Mult[std::size_t(slot - 1)] = mult;
  }
  static void Parameter(int code, float shift, float sigma) {
    VX(code) = shift;
    RJAC(code, code) = sigma * sigma;
  }
};

struct Repair_Case {
  const char* name;
  std::function<void()> set_up;
  std::function<float()> value, multiplier;  // the repaired slot's
  float expected, mult;                      // its value and multiplier after the application
  std::function<const LS::Shift_Notes&()> notes;
  Lines screen, out;  // what the notes write
};

// Each repair holds its value and multiplier at once, writes nothing itself, and leaves the lines
// the listing writes beside its block.
TEST_F(Apply_Shifts, RepairsHoldTheirValuesAndLeaveTheirWarningsToTheListing) {
  auto& profile = Phase_Pattern(1, 1).Slots;
  auto& global = Pattern(1).Global;
  const std::vector<Repair_Case> cases{
      {"negative scale", [&] {
         Slot(profile, 1, 0.1f, 1);
         Parameter(1, -0.5f, 0.01f);
       },
       [&] { return profile.Value[0]; }, [&] { return profile.Mult[0]; }, 1.0e-10f, 0.5f, []() -> const LS::Shift_Notes& { return LS::Applied_Of_Profile(1, 1).at_repair; },
       {" Program is fixing SCALE to 1.E-10 and dividing by 2 the multiplier of shifts"},
       {" WARNING, Scale factor <0, fixed to 1.E-10: Multiplier divided by 2"}},
      {"microabsorption P0 above 1",
       [&] {
         Pattern(1).MORE = 1;
         Slot(global, 10, 0.9f, 2);
         Slot(global, 11, 0.2f);
         Slot(global, 12, 0.1f);
         Parameter(2, 0.5f, 0.05f);
       },
       [&] { return global.Value[9]; }, [&] { return global.Mult[9]; }, 0.9f, 0.5f, []() -> const LS::Shift_Notes& { return LS::Applied_Of_Pattern(1).microabsorption; },
       {" Warning! Microabsorption parameter P0 > 1, fixed to previous value !"},
       {"", " ----> Warning! Microabsorption parameter P0 >1 !",
        "       Program is fixing P0 to previous value (s.d. unreliable)"}},
      {"transforming coefficient out of range",
       [&] {
         Pattern(1).Nba = 1;
         Slot(global, 16, 0.05f, 3);
         Parameter(3, 0.1f, 0.01f);
       },
       [&] { return global.Value[15]; }, [&] { return global.Mult[15]; }, 0.0f, 1.0f, []() -> const LS::Shift_Notes& { return LS::Applied_Of_Pattern(1).microabsorption; },
       {}, {}},
  };
  for (const Repair_Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.set_up();
    LS::Apply_Shifts();
    EXPECT_FLOAT_EQ(c.value(), c.expected);
    EXPECT_EQ(c.multiplier(), c.mult);
    EXPECT_TRUE(lsq_test::Screen().empty());
    EXPECT_TRUE(Read(7).empty());
    LS::Write_Shift_Notes(c.notes());
    EXPECT_EQ(lsq_test::Screen(), c.screen);
    EXPECT_EQ(Read(7), c.out);
  }
  // The coefficient set back to 0 is printed with a sigma that says so.
  EXPECT_EQ(LS::Applied_Of_Pattern(1).sigma[16], 0.9999f);
  // The scale's warning opens with a screen message naming the phase.
  SetUp();
  cases[0].set_up();
  LS::Apply_Shifts();
  const LS::Shift_Note& first = LS::Applied_Of_Profile(1, 1).at_repair.front();
  EXPECT_EQ(first.kind, LS::Shift_Note::Kind::Message);
  EXPECT_EQ(first.text, " WARNING, Negative Scale factor for phase:");
  EXPECT_EQ(first.number, 1);
}

// The pseudo-Voigt mixing of a pattern from 10 to 110 deg, worked by hand: eta0 outside 0..1
// withdraws its shift (a start outside clamped); with a slope X, eta0 + X 2theta outside 0..1 at
// an end of the pattern is used as it is and said, with its value and angle.
TEST_F(Apply_Shifts, PseudoVoigtMixingOutsideItsRangeIsWithdrawnOrSaid) {
  struct Case {
    const char* name;
    float eta0, x, eta0_shift, x_shift;  // a shift of 0: not refined
    float eta0_end, x_end;
    const char* said;  // the warning, "" for none
    const char* said_too = "";
  };
  const char* withdrawn = " WARNING, pseudo-Voigt mixing parameter Eta outside 0..1: the shift of this cycle is withdrawn";
  const Case cases[] = {
      {"flat step above 1 withdrawn", 0.9f, 0.0f, 0.2f, 0.0f, 0.9f, 0.0f, withdrawn},
      {"flat start above 1 clamped", 1.2f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, withdrawn},
      {"flat start below 0 clamped whatever the step", -0.3f, 0.0f, 0.1f, 0.0f, 0.0f, 0.0f, withdrawn},
      {"flat within", 0.3f, 0.0f, 0.1f, 0.0f, 0.4f, 0.0f, ""},
      {"slope within at both ends", 0.3f, 0.005f, 0.0f, 0.001f, 0.3f, 0.006f, ""},
      {"slope above 1 at 110 deg", 0.3f, 0.006f, 0.0f, 0.002f, 0.3f, 0.008f,
       " WARNING, pseudo-Voigt mixing Eta + X 2theta =  1.1800 at 2theta 110.000, outside 0..1: the Gaussian part of the"
       " peaks there is below 0"},
      {"eta0 above 1 clamped whatever the slope", 1.1f, -0.004f, 0.0f, 0.0f, 1.0f, -0.004f, withdrawn},
      {"eta0 step below 0 withdrawn, the slope above 1 at 110 deg said", 0.05f, 0.01f, -0.1f, 0.0f, 0.05f, 0.01f,
       withdrawn, " WARNING, pseudo-Voigt mixing Eta + X 2theta =  1.1500 at 2theta 110.000, outside 0..1: the Gaussian part"
                  " of the peaks there is below 0"},
      {"falling slope below 0 at 110 deg", 0.6f, -0.004f, -0.2f, 0.0f, 0.4f, -0.004f,
       " WARNING, pseudo-Voigt mixing Eta + X 2theta = -0.0400 at 2theta 110.000, outside 0..1: the Lorentzian part of the"
       " peaks there is below 0"},
      {"below 0 at both ends: the first named", 0.01f, -0.002f, 0.0f, 0.0f, 0.01f, -0.002f,
       " WARNING, pseudo-Voigt mixing Eta + X 2theta = -0.0100 at 2theta  10.000, outside 0..1: the Lorentzian part of the"
       " peaks there is below 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Pattern(1).Thmin = 10.0f, Pattern(1).Thmax = 110.0f;
    Phase_Pattern(1, 1).Npr = 5;
    auto& profile = Phase_Pattern(1, 1).Slots;
    Slot(profile, 17, c.eta0, c.eta0_shift != 0.0f ? 1 : 0);
    Slot(profile, 15, c.x, c.x_shift != 0.0f ? 2 : 0);
    Parameter(1, c.eta0_shift, 0.01f);
    Parameter(2, c.x_shift, 0.001f);
    LS::Apply_Shifts();
    EXPECT_NEAR(profile.Value[16], c.eta0_end, 1e-6f);
    EXPECT_NEAR(profile.Value[14], c.x_end, 1e-7f);
    LS::Write_Shift_Notes(LS::Applied_Of_Profile(1, 1).at_repair);
    Lines said;
    for (const char* line : {c.said, c.said_too})
      if (*line != 0) said.push_back(line);
    EXPECT_EQ(Read(7), said);
    EXPECT_NEAR(LS::Applied_Of_Profile(1, 1).shift[17], c.eta0_end - c.eta0, 1e-6f);  // as the value took it
  }
}

// A form-factor shift beyond ten is discarded, with shift and sigma 0, and the warning waits for
// the atom's lines.
TEST_F(Apply_Shifts, CrazyFormFactorShiftIsDiscarded) {
  Phase(1).Atom_Extra_Lines = 3;
  const int a = Put("Fe1", {0.1f, 0.2f, 0.3f});
  Atom(a).N_t = 4;
  Slot(Atom(a).Slots, 19, 1.5f, 1);
  Slot(Atom(a).Slots, 20, 0.5f, 2);
  Parameter(1, 20.0f, 0.1f);
  Parameter(2, 0.25f, 0.1f);
  LS::Apply_Shifts();
  const LS::Applied_Atom& applied = LS::Applied_Of_Atom(1, a);
  EXPECT_EQ(Atom(a).Slots.Value[18], 1.5f);
  EXPECT_EQ(applied.form.shift[19], 0.0f);
  EXPECT_EQ(applied.form.sigma[19], 0.0f);
  EXPECT_FLOAT_EQ(Atom(a).Slots.Value[19], 0.75f);
  EXPECT_FLOAT_EQ(applied.form.value[19], 0.75f);
  EXPECT_FLOAT_EQ(applied.form.shift[20], 0.25f);
  EXPECT_TRUE(lsq_test::Screen().empty());
  LS::Write_Shift_Notes(applied.form_notes);
  EXPECT_EQ(lsq_test::Screen(), (Lines{" Warning! A form-factor parameter is undergoing a crazy variation!",
                                       " Program is fixing such parameter to its previous value! "}));
}

// Where the slots of two blocks overlap (the form-factor slots 13 to 64 over the displacement
// waves of a modulated phase and over the betas, the moment slots to 15 of a basis-function or
// conical phase over the betas) each slot moves once, by its owner's shift with its owner's
// relaxation, and the other block lists that shift.  R_at 1 and R_an 0.5 tell the owner.
TEST_F(Apply_Shifts, EverySlotMovesOnceByTheBlockThatOwnsIt) {
  struct Case {
    const char* name;
    int jbt, magmat, isy, nt;  // the phase; N_t of the refined atom
    int waves;                 // displacement waves of the refined atom
    bool form_factor_atom;     // a second atom with form-factor lines
    int slot;                  // the refined slot of the atom
    float relax;               // of the block that owns it
    enum Lister { Modulation_Into_Form, Betas_Into_Magnetic, Betas_Into_Form, None } lister;
  };
  const std::vector<Case> cases{
      {"first wave of a modulated phase with a form-factor atom", 15, 0, 0, 0, 1, true, 19, 1.0f,
       Case::Modulation_Into_Form},
      {"phase of the second wave beside a form-factor atom", 15, 0, 0, 0, 2, true, 32, 1.0f, Case::Modulation_Into_Form},
      {"wave of a magnetic modulated phase with a form-factor atom", 15, 1, -1, 1, 1, true, 21, 1.0f,
       Case::Modulation_Into_Form},
      {"beta of a crystal-and-magnetic basis-function phase", 10, 1, -2, 3, 0, false, 13, 0.5f, Case::Betas_Into_Magnetic},
      {"beta 33 of a crystal-and-magnetic basis-function phase", -10, 1, -2, 3, 0, false, 15, 0.5f,
       Case::Betas_Into_Magnetic},
      {"beta of a crystal-and-magnetic phase with a form-factor atom", 10, 1, 0, 3, 0, true, 14, 0.5f,
       Case::Betas_Into_Form},
      {"coefficient C7 of a basis-function phase", 1, 0, -2, 1, 0, false, 13, 1.0f, Case::None},
      {"further cone parameter of a conical phase", 5, 0, 0, 1, 0, false, 14, 1.0f, Case::None},
      {"form-factor slot beside a wave atom", 15, 0, 0, 4, 0, true, 20, 0.5f, Case::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Refinement_Controls.R_at = 1.0f;
    Refinement_Controls.R_an = 0.5f;
    auto& ph = Phase(1);
    ph.Jbt = c.jbt;
    ph.MagMat = c.magmat;
    ph.Isy = c.isy;
    const int a = Put("Mn1", {0.1f, 0.2f, 0.3f});
    Atom(a).N_t = c.nt;
    Atom(a).Nki = c.waves;
    for (int w = 0; w < c.waves; ++w) Atom(a).Wave_Dep[std::size_t(w)] = 1;
    if (c.nt == 2 || c.nt == 3) ph.Atom_Extra_Lines = 1;
    if (c.form_factor_atom) {
      const int f = Put("Fe1", {0.5f, 0.5f, 0.5f});
      Atom(f).N_t = 4;
      ph.Atom_Extra_Lines = 3;
    }
    if (c.nt == 4) {  // the refined atom is the form-factor one, beside a wave atom
      ph.Atom_Extra_Lines = 3;
      const int w = Put("O1", {0.5f, 0.5f, 0.5f});
      Atom(w).Nki = 1;
      Atom(w).Wave_Dep[0] = 1;
    }
    Slot(Atom(a).Slots, c.slot, 0.25f, 1);
    Parameter(1, 0.02f, 0.004f);
    LS::Apply_Shifts();
    const float shift = c.relax * 0.02f;
    EXPECT_FLOAT_EQ(Atom(a).Slots.Value[std::size_t(c.slot - 1)], 0.25f + shift);
    EXPECT_FLOAT_EQ(DVX(1), shift);
    const LS::Applied_Atom& rec = LS::Applied_Of_Atom(1, a);
    const std::size_t k = std::size_t(c.slot);
    switch (c.lister) {
      case Case::Modulation_Into_Form:
        EXPECT_FLOAT_EQ(rec.modulation.shift[k], shift);
        EXPECT_FLOAT_EQ(rec.form.shift[k], shift);
        EXPECT_FLOAT_EQ(rec.form.sigma[k], 0.004f);
        break;
      case Case::Betas_Into_Magnetic:
        EXPECT_FLOAT_EQ(rec.anisotropic.shift[k], shift);
        EXPECT_FLOAT_EQ(LS::Applied_Of_Phase(1).magnetic.shift[0][k], shift);
        EXPECT_FLOAT_EQ(LS::Applied_Of_Phase(1).magnetic.sigma[0][k], 0.004f);
        break;
      case Case::Betas_Into_Form:
        EXPECT_FLOAT_EQ(rec.anisotropic.shift[k], shift);
        EXPECT_FLOAT_EQ(rec.form.shift[k], shift);
        break;
      case Case::None: break;
    }
  }
}

// A parameter driving an atom's x and the pattern's zero point is booked from the atom, met first,
// whatever the zero's slot comes to.
TEST_F(Apply_Shifts, SharedParameterIsBookedFromTheFirstBlockWalked) {
  const int a = Put("O1", {0.25f, 0.0f, 0.0f}, {1, 0, 0});
  Slot(Pattern(1).Global, 1, 0.5f, 1, 2.0f);
  Parameter(1, 0.01f, 0.002f);
  LS::Apply_Shifts();
  EXPECT_FLOAT_EQ(Atom(a).Slots.Value[0], 0.26f);
  EXPECT_FLOAT_EQ(Pattern(1).Global.Value[0], 0.52f);
  EXPECT_FLOAT_EQ(VALX(1), 0.26f);
  EXPECT_FLOAT_EQ(DVX(1), 0.01f);
  EXPECT_FLOAT_EQ(SVALX(1), 0.002f);
  EXPECT_FLOAT_EQ(LS::Applied_Of_Pattern(1).shift[1], 0.02f);
}

// The refined cell is rebuilt from the metric while the atoms' record keeps the cell they were
// refined in.
TEST_F(Apply_Shifts, CellBeforeTheRebuildIsKept) {
  auto& profile = Phase_Pattern(1, 1).Slots;
  const float A = 1.0f / 16.0f;  // a = 4
  for (int s : {6, 7, 8}) Slot(profile, s, A, 1);
  Parameter(1, 1.0f / 16.81f - A, 1.0e-6f);  // to a = 4.1
  LS::Apply_Shifts();
  EXPECT_NEAR(Phase(1).Phase_Cell_Record.Cell_Lengths[0], 4.1f, 1e-4f);
  EXPECT_EQ(LS::Applied_Of_Phase(1).cell_before.Cell_Lengths[0], 4.0f);
  EXPECT_NEAR(LS::Applied_Of_Profile(1, 1).cell[0], 4.1f, 1e-4f);
  EXPECT_NEAR(LS::Applied_Of_Profile(1, 1).shift[6], 0.1f, 1e-4f);
}

// A propagation vector belongs to its phase: refined in a job of two patterns the phase takes
// part in, it moves by its shift once, and both patterns list that shift and the moved vector.
// A pattern that is not refined, or that the phase does not reach, does not take it either.
TEST_F(Apply_Shifts, PropagationVectorShiftedOncePerCycleHoweverManyPatterns) {
  struct Case {
    const char* name;
    int flag_1, contrib_1;  // the first pattern refined, the phase in it
  };
  for (const Case& c : {Case{"both patterns", 1, 1}, Case{"second alone refined", 0, 1},
                        Case{"phase in the second alone", 1, 0}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    Run_Dimensions::NPATT = 2;
    Run_Dimensions::Allocate_Arrays();
    Engine_State::Pattern(2) = Engine_State::Pattern_Record{};
    Phase_Pattern(1, 2) = Phase_Pattern_Record{};
    Pattern(1).Pattern_Flag = c.flag_1;
    Phase_Pattern(1, 1).Phase_Contrib = c.contrib_1;
    Pattern(2).Pattern_Flag = 1;
    Phase_Pattern(1, 2).Phase_Contrib = 1;
    Phase_Pattern(1, 2).Phase_Pattern_Cell = Phase_Pattern(1, 1).Phase_Pattern_Cell;
    Refinement_Controls.R_pr = 1.0f;
    auto& ph = Phase(1);
    ph.Nvk = 1;
    ph.Kvec_Value[0] = {0.5f, 0.0f, 0.1f};
    ph.Kvec_Lcode[0] = {0, 0, 1};
    ph.Kvec_Mult[0] = {0.0f, 0.0f, 1.0f};
    Parameter(1, 0.02f, 0.001f);
    LS::Apply_Shifts();
    EXPECT_FLOAT_EQ(ph.Kvec_Value[0][2], 0.12f);
    EXPECT_FLOAT_EQ(VALX(1), 0.12f);
    EXPECT_FLOAT_EQ(DVX(1), 0.02f);
    for (int p = 1; p <= 2; ++p) {
      if (p == 1 && (c.flag_1 == 0 || c.contrib_1 == 0)) continue;
      SCOPED_TRACE(p);
      EXPECT_FLOAT_EQ(LS::Applied_Of_Profile(p, 1).kvec_shift[1][2], 0.02f);
      EXPECT_FLOAT_EQ(LS::Applied_Of_Profile(p, 1).kvec_sigma[1][2], 0.001f);
      EXPECT_FLOAT_EQ(LS::Applied_Of_Profile(p, 1).kvec_value[1][2], 0.12f);
    }
  }
}

}  // namespace

}  // namespace apply_shifts_test
