// Copying and deleting a phase of a job held in memory: whole phase slots with what the phase
// has in every pattern, the atoms that follow each other over all phases, the space-group
// record copied as a value, and the refusals.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/services/tests/test_support.h"
#include "engine/state/Engine_State.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phase_edit_test {

namespace {

namespace rd = Run_Dimensions;
namespace es = Engine_State;
using engine_test::Screen_Capture;
using Engine_Limits::Max_Patterns;
using Engine_Limits::NATS;
using Engine_Limits::NPHT;

// What the fixture gives phase slot k: every field tells the slot it was put in.
void Fill_Phase(int k) {
  es::Phase_Record& ph = es::Phase(k);
  ph.Jbt = k;
  ph.Isy = -k;
  ph.Furth = 2 * k;
  ph.Nvk = k % 3;
  ph.Minus_K_Flag = k % 2 ? "Y" : "N";
  ph.Phase_Name = "Phase " + std::to_string(k);
  ph.Phase_Command_Lines[19] = "command of " + std::to_string(k);
  ph.Phase_SpG_Symbol = "P " + std::to_string(k);
  ph.Furth_Label[1799] = "label " + std::to_string(k);
  ph.Kvec_Value[383] = {float(k), 0.5f, 0.25f};
  ph.Kvec_Mult[0][2] = float(10 * k + 1);
  ph.Kvec_Lcode[0][2] = k;
  ph.Phase_Excluded = k % 2 == 0;
  ph.Atom_Extra_Lines = k % 4;
  ph.Max_dst = 2.0f + float(k);
  ph.Phase_Cell_Record.Cell_Lengths = {3.0f + float(k), 4.0f, 5.0f};
  ph.Phase_Cell_Stored = k % 2 == 1;
  // Derived values and the domain-set index stay with their slot.
  ph.Domain_Set_Index = 100 + k;
  ph.Unrefined_Phase = k % 2 == 1;
  ph.Special_Ref_Base = 200 + k;
  ph.Phase_Space_Group = QZTV_Symmetry::SpaceGroup_Type{};
  ph.Phase_Space_Group.Number = k;
  ph.Phase_Space_Group.HM_Symbol = "G" + std::to_string(k);
  ph.Phase_Space_Group.Operators.resize(std::size_t(k));
  ph.Phase_Space_Group.Operator_Texts.assign(std::size_t(k), "op" + std::to_string(k));
  ph.Phase_Space_Group.Centring_Vectors.assign(std::size_t(k % 3), {float(k), 0, 0});
  for (int p = 1; p <= Max_Patterns; ++p) {
    es::Phase_Pattern_Record& pp = es::Phase_Pattern(k, p);
    pp.Irf = 100 * k + p;
    pp.Phase_Pattern_Cell = {float(k), float(p), 1, 90, 90, 90};
    for (int s = 0; s < Engine_Limits::MPAR; ++s) {
      pp.Slots.Value[std::size_t(s)] = float(k * 100000 + p * 1000 + s);
      pp.Slots.Lcode[std::size_t(s)] = k + s;
    }
    pp.Slots.Mult[0] = float(k * p);
  }
}

void Fill_Atom(int i) {
  es::Atom_Record& a = es::Atom(i);
  a.Atom_Label = "A" + std::to_string(i);
  a.Typ = "T" + std::to_string(i % 100);
  a.N_t = i;
  for (int s = 0; s < Engine_Limits::NAT_P; ++s) {
    a.Slots.Value[std::size_t(s)] = float(i * 100 + s);
    a.Slots.Mult[std::size_t(s)] = float(-i);
    a.Slots.Lcode[std::size_t(s)] = i + s;
  }
}

// A phase slot with what it has in every pattern, by value.
struct Phase_Slot {
  es::Phase_Record phase;
  std::vector<es::Phase_Pattern_Record> patterns;
};

// Slot k as it stands, the fields that the fixture sets, against a phase taken earlier; the
// domain-set index and the derived values against those of `own` (the slot's own at the
// start).
testing::AssertionResult Slot_Is(int k, const Phase_Slot& want, const Phase_Slot& own) {
  const es::Phase_Record &x = es::Phase(k), &y = want.phase;
  std::string bad;
  if (x.Nat != y.Nat || x.Jbt != y.Jbt || x.Isy != y.Isy || x.Furth != y.Furth || x.Nvk != y.Nvk ||
      x.Minus_K_Flag != y.Minus_K_Flag || x.Phase_Excluded != y.Phase_Excluded ||
      x.Atom_Extra_Lines != y.Atom_Extra_Lines || x.Max_dst != y.Max_dst)
    bad += " codes;";
  if (x.Phase_Cell_Record.Cell_Lengths != y.Phase_Cell_Record.Cell_Lengths ||
      x.Phase_Cell_Stored != y.Phase_Cell_Stored)
    bad += " cell record;";
  if (x.Phase_Name != y.Phase_Name || x.Phase_Command_Lines != y.Phase_Command_Lines ||
      x.Phase_SpG_Symbol != y.Phase_SpG_Symbol || x.Furth_Label != y.Furth_Label)
    bad += " texts;";
  if (x.Kvec_Value != y.Kvec_Value || x.Kvec_Mult != y.Kvec_Mult || x.Kvec_Lcode != y.Kvec_Lcode)
    bad += " propagation vectors;";
  const QZTV_Symmetry::SpaceGroup_Type &g = x.Phase_Space_Group, &h = y.Phase_Space_Group;
  if (g.Number != h.Number || g.HM_Symbol != h.HM_Symbol || g.Operators.size() != h.Operators.size() ||
      g.Operator_Texts != h.Operator_Texts || g.Centring_Vectors != h.Centring_Vectors)
    bad += " space group;";
  const es::Phase_Record& z = own.phase;
  if (x.Domain_Set_Index != z.Domain_Set_Index || x.Unrefined_Phase != z.Unrefined_Phase ||
      x.Special_Ref_Base != z.Special_Ref_Base)
    bad += " kept values;";
  for (int p = 1; p <= Max_Patterns; ++p) {
    const es::Phase_Pattern_Record &u = es::Phase_Pattern(k, p), &v = want.patterns[std::size_t(p - 1)];
    if (u.Irf != v.Irf || u.Phase_Pattern_Cell != v.Phase_Pattern_Cell || u.Slots.Value != v.Slots.Value ||
        u.Slots.Mult != v.Slots.Mult || u.Slots.Lcode != v.Slots.Lcode)
      bad += " pattern " + std::to_string(p) + ";";
  }
  if (bad.empty()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << bad;
}

bool Same_Atom(const es::Atom_Record& x, const es::Atom_Record& y) {
  return x.Atom_Label == y.Atom_Label && x.Typ == y.Typ && x.N_t == y.N_t && x.Slots.Value == y.Slots.Value &&
         x.Slots.Mult == y.Slots.Mult && x.Slots.Lcode == y.Slots.Lcode;
}

class PhaseEdit : public testing::Test {
 protected:
  // A job of phases with the atom counts given (the other slots hold phases too, outside the
  // count), every atom slot filled.
  void Make_Job(const std::vector<int>& nat) {
    es::Job.Nph = int(nat.size());
    for (int k = 1; k <= NPHT; ++k) {
      Fill_Phase(k);
      es::Phase(k).Nat = k <= int(nat.size()) ? nat[std::size_t(k - 1)] : 0;
    }
    for (int i = 1; i <= NATS; ++i) Fill_Atom(i);
    // Taken into the same storage case after case.
    phases_.resize(NPHT);
    atoms_.resize(NATS);
    for (int k = 1; k <= NPHT; ++k) {
      phases_[std::size_t(k - 1)].phase = es::Phase(k);
      phases_[std::size_t(k - 1)].patterns.resize(Max_Patterns);
      for (int p = 1; p <= Max_Patterns; ++p)
        phases_[std::size_t(k - 1)].patterns[std::size_t(p - 1)] = es::Phase_Pattern(k, p);
    }
    for (int i = 1; i <= NATS; ++i) atoms_[std::size_t(i - 1)] = es::Atom(i);
  }
  // Phase slot k holds the phase that slot `from` held at the start.
  testing::AssertionResult Phase_Holds(int k, int from) {
    return Slot_Is(k, phases_[std::size_t(from - 1)], phases_[std::size_t(k - 1)]);
  }
  // Atom slot i holds the atom that slot `from` held at the start.
  bool Atom_Holds(int i, int from) { return Same_Atom(es::Atom(i), atoms_[std::size_t(from - 1)]); }
  std::vector<int> Nat() {
    std::vector<int> v;
    for (int k = 1; k <= es::Job.Nph; ++k) v.push_back(es::Phase(k).Nat);
    return v;
  }
  bool Unchanged() {
    for (int k = 1; k <= NPHT; ++k)
      if (!Phase_Holds(k, k)) return false;
    for (int i = 1; i <= NATS; ++i)
      if (!Atom_Holds(i, i)) return false;
    return true;
  }
  std::vector<Phase_Slot> phases_;
  std::vector<es::Atom_Record> atoms_;
};

// Deleting phase n of four with Nat = (2, 3, 4, 5): phases 1 to n-1 stay, the later ones move
// down a slot and slot 4 keeps the old last phase; the atoms after phase n's move down over
// them and the top slots keep what they held.
TEST_F(PhaseEdit, DeletingAPhaseMovesTheLaterPhasesAndAtomsDown) {
  const std::vector<int> nat = {2, 3, 4, 5};
  struct Case {
    int n;
    std::vector<int> nat_after;
  } cases[] = {{2, {2, 4, 5, 5}}, {1, {3, 4, 5, 5}}, {4, {2, 3, 4, 5}}, {3, {2, 3, 5, 5}}};
  for (const Case& c : cases) {
    Make_Job(nat);
    Screen_Capture screen("screen_" + std::to_string(c.n) + ".txt");
    rd::Delete_Phase(c.n);
    EXPECT_TRUE(screen.lines().empty());
    EXPECT_EQ(es::Job.Nph, 4);
    EXPECT_EQ(Nat(), c.nat_after) << "phase " << c.n;
    for (int k = 1; k <= NPHT; ++k)
      EXPECT_TRUE(Phase_Holds(k, k >= c.n && k < 4 ? k + 1 : k)) << "phase " << c.n << " slot " << k;
    int first = 0;
    for (int k = 1; k < c.n; ++k) first += nat[std::size_t(k - 1)];
    const int d = nat[std::size_t(c.n - 1)];
    for (int i = 1; i <= NATS; ++i) {
      const int from = i <= first || i > NATS - d ? i : i + d;
      EXPECT_TRUE(Atom_Holds(i, from)) << "phase " << c.n << " atom " << i;
    }
  }
  // The example in full: the atoms of old phases 3 and 4 (slots 6 to 14) in slots 3 to 11.
  Make_Job(nat);
  rd::Delete_Phase(2);
  for (int i = 3; i <= 11; ++i) EXPECT_TRUE(Atom_Holds(i, i + 3));
}

TEST_F(PhaseEdit, RefusedDeletionsChangeNothing) {
  struct Case {
    std::vector<int> nat;
    int n;
    const char* line;
  } cases[] = {
      {{}, 1, " => Error deleting Phase. None phase is defined at the moment!"},
      {{2, 3}, 0, " => Error deleting Phase. There is no Phase number 0!"},
      {{2, 3}, 3, " => Error deleting Phase. There is no Phase number 3!"},
  };
  for (const Case& c : cases) {
    Make_Job(c.nat);
    Screen_Capture screen("screen_" + std::to_string(c.n) + ".txt");
    rd::Delete_Phase(c.n);
    EXPECT_EQ(screen.lines(), std::vector<std::string>{c.line});
    EXPECT_TRUE(Unchanged()) << c.line;
  }
}

TEST_F(PhaseEdit, CopyThenDeletionOfTheCopyGivesBackTheJob) {
  Make_Job({2, 3, 4, 5});
  rd::Copy_Phase(2);
  EXPECT_EQ(es::Job.Nph, 4);
  for (int k = 1; k <= NPHT; ++k) EXPECT_TRUE(Phase_Holds(k, k == 5 ? 2 : k)) << k;
  for (int i = 1; i <= NATS; ++i) EXPECT_TRUE(Atom_Holds(i, i >= 15 && i <= 17 ? i - 12 : i)) << i;

  // The copy owns its space-group record: changing it leaves the source's alone.
  QZTV_Symmetry::SpaceGroup_Type& copy = es::Phase(5).Phase_Space_Group;
  copy.Operators.clear();
  copy.Operator_Texts[0] = "changed";
  copy.Centring_Vectors.push_back({0.5f, 0.5f, 0.5f});
  EXPECT_TRUE(Phase_Holds(2, 2));
  es::Phase(5).Phase_Space_Group = es::Phase(2).Phase_Space_Group;

  es::Job.Nph = 5;
  rd::Delete_Phase(5);
  es::Job.Nph = 4;
  for (int k = 1; k <= 4; ++k) EXPECT_TRUE(Phase_Holds(k, k)) << k;
  for (int i = 1; i <= 14; ++i) EXPECT_TRUE(Atom_Holds(i, i)) << i;
}

TEST_F(PhaseEdit, CopyingAtTheLimitsOfPhasesAndAtoms) {
  struct Case {
    std::vector<int> nat;
    int n;
    const char* line;  // null: the copy is made
  } cases[] = {
      {std::vector<int>(15, 2), 3, nullptr},                                      // into slot 16
      {std::vector<int>(16, 2), 3, " => Error copying the Phase. You already have the maximum number of phases allowed!"},
      {{400, 15, 400}, 2, nullptr},                                               // 830 atoms
      {{400, 16, 399}, 2, " => Error copying the Phase. The maximum number of atoms allowed was superada!"},
      {std::vector<int>(16, 50), 1, " => Error copying the Phase. You already have the maximum number of phases allowed!"},
      {{2, 3}, 3, " => Error copying the Phase. There is no Phase number 3!"},
      {{2, 3}, 0, " => Error copying the Phase. There is no Phase number 0!"},
      {{}, 1, " => Error copying the Phase. There is no Phase number 1!"},
      {{2, 0, 4}, 2, nullptr},                                                     // no atoms
      {{2, 3, 4}, 3, nullptr},                                                     // the last phase
  };
  for (const Case& c : cases) {
    Make_Job(c.nat);
    const int nph = int(c.nat.size());
    Screen_Capture screen("screen_" + std::to_string(nph) + "_" + std::to_string(c.n) + ".txt");
    rd::Copy_Phase(c.n);
    const std::string what = std::to_string(nph) + " phases, copy of " + std::to_string(c.n);
    EXPECT_EQ(es::Job.Nph, nph);
    if (c.line) {
      EXPECT_EQ(screen.lines(), std::vector<std::string>{c.line}) << what;
      EXPECT_TRUE(Unchanged()) << what;
      continue;
    }
    EXPECT_TRUE(screen.lines().empty()) << what;
    for (int k = 1; k <= NPHT; ++k) EXPECT_TRUE(Phase_Holds(k, k == nph + 1 ? c.n : k)) << what << " slot " << k;
    int total = 0, offset = 0;
    for (int k = 1; k <= nph; ++k) total += c.nat[std::size_t(k - 1)];
    for (int k = 1; k < c.n; ++k) offset += c.nat[std::size_t(k - 1)];
    const int nat = c.nat[std::size_t(c.n - 1)];
    for (int i = 1; i <= NATS; ++i) {
      const int from = i > total && i <= total + nat ? i - total + offset : i;
      EXPECT_TRUE(Atom_Holds(i, from)) << what << " atom " << i;
    }
  }
}

}  // namespace

}  // namespace phase_edit_test
