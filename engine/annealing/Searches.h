// The searches for a starting configuration: the configuration vector of refined parameters,
// the store of the best configurations, the Monte-Carlo search over integrated intensities
// and the solution files of phase blocks.
//
// A search does not move atoms directly: it moves refined parameters by number.  The slots of
// a phase are walked in a fixed order (its atoms' 64 items, then its 1800 phase slots of the
// pattern, then both populations of each domain of its magnetic-domain set); the first slot
// met with code n stands for parameter n and every further slot with that code follows it as
// value += multiplier x shift.
#pragma once

#include <array>
#include <vector>

#include "engine/annealing/Fast_Structure_Factors.h"

namespace Annealing {

// Size of the store of best configurations (the columns of SOLUC).
inline constexpr int NSOL = 10;
// Cost of each stored configuration; a search presets it (to Unstored_Cost or higher) so
// that an entry never filled can be told from a solution.
extern std::array<float, NSOL> Solution_Cost;
inline constexpr float Unstored_Cost = 9.9999e24f;
inline bool Solution_Stored(int k) { return Solution_Cost[std::size_t(k - 1)] < Unstored_Cost; }

// The scale slot of the phase that a reflection's twin or domain code d = |ICOD| selects.
int Domain_Scale_Slot(int d);

// Solutions the searches keep: Nsolu, at most NSOL.  The first call of a search that finds
// Nsolu above NSOL says so on the screen.
int Kept_Solutions(bool tell);
// The columns of SOLUC that a search fills: the kept solutions, and always the best one,
// which every search applies at its end (even when Nsolu is 0).
int Stored_Solutions();
// Every stored column marked as never filled (cost `unfilled`, at least Unstored_Cost).
void Clear_Solutions(float unfilled = Unstored_Cost);
// The rank (1 the best) that a configuration of this cost takes among the stored ones (an
// equal cost stays behind), or 0 when it ranks after all of them.
int Solution_Rank(float cost);

// The slots of each search parameter.  Entries 1..Nre hold the first slot of search
// parameter i; the further slots of all parameters follow from Nre + 1 on, one running
// position for the three lists.  Atom entries are 65 a + j, phase entries the slot number,
// domain entries d (population 1) or Ndom + d (population 2).  Count(i) is the number of
// atom slots, or minus the number of phase or population slots.
struct Parameter_Code_Lists {
  std::vector<int> Atom{0}, Phase_Slot{0}, Domain{0};  // index 0 unused
  std::vector<int> Count{0};
};

void Build_Parameter_Code_Lists(int n, int p, int nat, int first, int nre, Parameter_Code_Lists& lists);
// Moves search parameter i by `shift`; a domain population is compensated by the last
// domain's, halving the shift while that one would leave [0, 1] (`halved` then set).
void Set_Coded_Parameter_Value(int n, int p, int i, int& cursor, int count, const Parameter_Code_Lists& lists,
                               float& shift, bool& halved);

// Every search parameter set from column 1 of SOLUC (atoms, phase slots, populations).
void Apply_Configuration_Values(int n, int p, int first, int nat);
// Every search parameter drawn uniformly between its limits (atoms and phase slots).
void Random_Configuration_Values(int n, int p, int first, int nat);
// The atoms' search parameters set from column k of SOLUC (the solution files).
void Apply_Solution_To_Atoms(int p, int first, int nat, int k);
// Stores the current configuration as solution k with its cost (the later ones move down
// one place, only in the rows of this phase's search parameters), and lists it when asked.
void Write_Configuration(int n, int k, int configuration, int p, int first, int nat, float cost, bool listing);
// The value of every coded parameter of the phase, by parameter number (index 1..MaxPARAM).
void Get_Configuration_Values(int n, int p, int first, int nat, std::vector<float>& values);
// Parameter `number` set to `value` in every slot of the phase; its old value goes to DERIV.
void Set_Parameter_Code_Value(int n, int p, int first, int nat, int number, float value);

// The Monte-Carlo search (|Cry| = 2) over the integrated-intensity phases of pattern n.
void Monte_Carlo_Search(int n);

// The kept solutions as control-file phase blocks in Job_Code.so1 .. .so9.
void Write_Phase_Block(int n);

}  // namespace Annealing
