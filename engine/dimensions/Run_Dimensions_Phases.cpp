// Copying and deleting a phase of a loaded job.
//
// A phase owns slot n of the phase records, what it has in every one of the 80 patterns, and
// a run of atom records: the atoms of all phases sit one after the other, phase n's after
// those of phases 1 to n - 1.  Whole slots move (every propagation vector, pattern and
// parameter slot, whatever the counts use), and the space-group record is copied as a value,
// so a copy owns its own operator lists.
#include "engine/dimensions/Run_Dimensions.h"

#include "engine/services/Engine_Limits.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "platform/format.h"

#include <algorithm>

namespace Run_Dimensions {

namespace {

using namespace Engine_State;
using Engine_Limits::NATS;
using Engine_Limits::NPHT;

// The atoms of phases 1 to n - 1: phase n's atoms start after them.
int Atoms_Before(int n) {
  int atoms = 0;
  for (int k = 1; k < n; ++k) atoms += Phase(k).Nat;
  return atoms;
}

// Phase slot `from` into slot `to`, with what the phase has in every pattern.  The target
// keeps its domain-set index and the values that the control-file read and the run set-up
// work out again for it.
void Assign_Phase_Slot(int from, int to) {
  Phase_Record& target = Phase(to);
  const int domain_set = target.Domain_Set_Index;
  const bool unrefined = target.Unrefined_Phase;
  const int special_base = target.Special_Ref_Base;
  target = Phase(from);
  target.Domain_Set_Index = domain_set;
  target.Unrefined_Phase = unrefined;
  target.Special_Ref_Base = special_base;
  for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) Phase_Pattern.assign(to, p, from, p);
}

void No_Such_Phase(const char* what, int n) {
  Run_IO::Write_Screen_Line(platform::Format("(A,A,I0,A)", what, " There is no Phase number ", n, "!"));
}

}  // namespace

void Copy_Phase(int n) {
  const int nph = Job.Nph;
  if (nph > NPHT - 1) {
    Run_IO::Write_Screen_Line(
        " => Error copying the Phase. You already have the maximum number of phases allowed!");
    return;
  }
  if (n < 1 || n > nph) {
    No_Such_Phase(" => Error copying the Phase.", n);
    return;
  }
  const int total = Atoms_Before(nph + 1);
  const int nat = Phase(n).Nat;
  if (total + nat > NATS) {
    Run_IO::Write_Screen_Line(" => Error copying the Phase. The maximum number of atoms allowed was superada!");
    return;
  }
  const int offset = Atoms_Before(n);
  Assign_Phase_Slot(n, nph + 1);
  for (int i = 1; i <= nat; ++i) Atom(total + i) = Atom(offset + i);
}

void Delete_Phase(int n) {
  const int nph = Job.Nph;
  if (nph <= 0) {
    Run_IO::Write_Screen_Line(" => Error deleting Phase. None phase is defined at the moment!");
    return;
  }
  if (n < 1 || n > nph) {
    No_Such_Phase(" => Error deleting Phase.", n);
    return;
  }
  // Taken before Nat moves with its phases.
  const int first = Atoms_Before(n);
  const int shift = Phase(n).Nat;
  for (int k = n; k < std::min(nph, NPHT); ++k) Assign_Phase_Slot(k + 1, k);
  // The atoms after phase n's move down over them, up to the last atom slot; the top
  // `shift` slots keep what they held.
  if (shift > 0)
    for (int i = first + shift + 1; i <= NATS; ++i) Atom.assign(i - shift, i);
}

}  // namespace Run_Dimensions
