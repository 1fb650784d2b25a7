// The structure factor of a phase as the integrated-intensity passes need it: Phase_Strfac
// hands a reflection to the member of the family that the phase's job code and model fields
// select, sums magnetic intensities over the phase's magnetic domains with their populations,
// mixes the +k and -k evaluations with the chiral fraction, splits crystal-plus-magnetic and
// modulated phases into their nuclear and magnetic parts, and keeps the magnetic part of each
// reflection in the last MaxREFLX entries of the pattern's BK array.
//
// On top of it, once per refinement cycle and integrated-intensity pattern: the normal
// equations of single-crystal data (Calc_Sxtal_Intensities, and its twin-domain variant), the
// scale ratios and simulated flipping ratios (Simulate_Flipping_Ratios) and the fast
// simulation of single-crystal intensities (Simulate_Sxtal_Intensities).
//
// A member called inside a domain sum or a +-k mix has its additions to DERIV scaled by the
// weight its result carries (the population, or 1 - c and c), so that DERIV holds the
// derivatives of the F^2 returned.  Single-threaded and not re-entrant: the domain state below
// is module state.
#pragma once

#include "engine/state/Engine_State.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "engine/structure_factors/Structure_Factors.h"

#include <array>
#include <functional>
#include <vector>

namespace Strfac_Dispatch {

namespace SF = Structure_Factors;
using Vec3 = SF::Vec3;
using Mat3I = SF::Mat3I;
using Hkl = std::array<int, 3>;

// The domain work state of a pass: the kind ('N', or 'T' while a twin set is summed), the
// matrix and translation of the domain being evaluated, and the F^2 of every domain (entry 0)
// and of its chirality partner (entry 1) from the last domain sum.
struct Domain_State {
  char Domain_Kind = 'N';
  Mat3I Domain_Matrix_Work{};
  Vec3 Domain_Translation_Work{};
  std::array<std::array<float, 2>, Engine_State::Max_Magnetic_Domains> Domain_Results{};
};
// The dispatcher's own state (the fast simulation keeps another).
extern Domain_State Dispatch_State;

// F^2 of reflection args.Reflection of phase args.Phase in pattern args.Pattern into args.F2,
// with its derivatives added into DERIV; hkl are the integer indices (only the conical spiral
// reads them).  Writes the magnetic-part store and, in cycle 1 of a pattern with Hkl = 10, the
// row of a phase with a domain set in the _mdom.hkl file.
// The member is the one the row of the phase's Jbt names (engine/state/Phase_Kinds.h).
void Phase_Strfac(SF::Strfac_Arguments& args, const Hkl& hkl);

// Whether Phase_Strfac has a routine for `member` (every row of the phase kinds that names a
// member must find it here).
bool Has_Strfac_Member(Engine_State::Strfac_Member member);

// The magnetic-part store of reflection r of pattern n: BK(MaxPOINT - MaxREFLX + r, n); a
// pattern with fewer points than reflections has no such entry for its first reflections,
// and nothing is kept for them (Magnetic_Store reads 0).
float Magnetic_Store(int r, int n);
void Store_Magnetic_Part(int r, int n, float f2_magnetic);

// ---------------------------------------------------------------------------------------
// Shared by the dispatcher and the fast simulation
// ---------------------------------------------------------------------------------------

// A magnetic member: writes the magnetic F^2 into args.F2 and, for the members with two
// results, the nuclear one into nuclear (left 0 by the others).
using Magnetic_Member = std::function<void(SF::Strfac_Arguments& args, const SF::Magnetic_Options& opt, float& nuclear)>;

// A member with a nuclear and a magnetic result as a magnetic member.
using Two_Result_Routine = void (*)(SF::Strfac_Arguments&, float&, float&, const SF::Magnetic_Options&);
Magnetic_Member Two_Results(Two_Result_Routine routine);

// The member of a Jbt +-1 phase (and the satellites of Jbt +-10): the helix (consulted when
// consult_hel), the basis functions, or the moments with magnetic matrices.
Magnetic_Member Moment_Member(int phase, bool consult_hel);

// The derivative-free magnetic member of a phase on the atom x reflection table (the helix,
// consulted when consult_hel, has no fast twin); table is the index of the phase's last
// reflection, where its rows of the table start.
Magnetic_Member Fast_Moment_Member(int phase, bool consult_hel, int table);

// Whether a main reflection of a crystal-plus-magnetic phase (job code +-10) takes a magnetic
// part beside its nuclear one: the phase has magnetic matrices and no propagation vector or
// k = 0 given as a vector, or its magnetic symmetry is given by time reversal on the crystal
// operators (a k = 0 structure by construction).  Every pass of every kind of data asks this
// one rule, so a magnetic peak on a nuclear position is never left out by one of them.
bool Main_Reflection_Is_Magnetic(int phase);

// The two parts of reflection r (pattern n) of a modulated phase (job code +-15): the nuclear
// part on a main reflection and on the satellites of a vector that carries a displacement
// wave; the magnetic part on the satellites of a vector that an atom's moment refers to, when
// the phase has magnetic matrices. A vector that carries moments only leaves the supercell
// as it is, so its satellites get no nuclear part. Every pass of every kind of data asks
// these rules.
bool Modulated_Nuclear_Part(int phase, int r, int n);
bool Modulated_Magnetic_Part(int phase, int r, int n);

// The magnetic-domain set of a phase, or none.
const Engine_State::Magnetic_Domain_Set* Domain_Set_Of(int phase);

// How a domain sum runs: the chirality partners evaluated, the domain translation handed to
// the member (when the set has one), population derivatives added, member derivatives wanted.
struct Domain_Sum_Mode {
  bool Chirality = false;
  bool Translation = false;
  bool Population_Derivatives = true;
  bool Derivatives = true;
};

// The magnetic F^2 summed over the domains of set S with their populations (the nuclear
// result of the last call in nuclear).
float Domain_Sum(Domain_State& st, const Engine_State::Magnetic_Domain_Set& S, const Magnetic_Member& member,
                 const SF::Strfac_Arguments& args, const Domain_Sum_Mode& mode, float& nuclear);

// Without domains: one call, or, when some vector of the phase is not equivalent to its
// opposite, (1 - c) F2(+k) + c F2(-k) with c = Chir_frac of the phase in the pattern, and
// F2(-k) - F2(+k) added to the derivative of a refined Chir_frac.
float Chiral_Mix(const Magnetic_Member& member, const SF::Strfac_Arguments& args, bool derivatives);

// The magnetic part of a phase whose domains have no chirality partners: the domain sum of
// set S (population derivatives included unless population_derivatives is false) or, without
// a set, one call.
float Domain_Or_Single(Domain_State& st, const Engine_State::Magnetic_Domain_Set* S, const Magnetic_Member& member,
                       const SF::Strfac_Arguments& args, bool translation, bool derivatives, float& nuclear,
                       bool population_derivatives = true);

// The magnetic procedure of a phase: without a domain set the +-k mix by Chir_frac when some
// vector is not equivalent to its opposite (one call otherwise), with a set the domain sum
// with chirality partners and population derivatives.
float Magnetic_Procedure(Domain_State& st, const Magnetic_Member& member, const SF::Strfac_Arguments& args,
                         bool translation, bool derivatives);

// The row of the _mdom.hkl file (unit 30) of a phase with a domain set, from st's results,
// when the pattern's Hkl option is 10 and the refinement is in its first cycle.
void Write_Domain_Row(const Domain_State& st, int pattern, int phase, const Vec3& H, float f2_magnetic);
inline constexpr int Domain_Row_Unit = 30;

// ---------------------------------------------------------------------------------------
// Integrated intensities
// ---------------------------------------------------------------------------------------

// The normal equations of the integrated intensities of pattern n (nref refined parameters):
// F^2 by Phase_Strfac, extinction, scale (the 24-slot map), the lambda/2 harmonic, groups of
// observations closed by the next lower index, weighting schemes 1 to 3.
void Calc_Sxtal_Intensities(int n, int nref);
// The same for a job with crystal twin domains: the scale of a reflection is Scale1 times the
// fraction of its domain, and the pattern weight does not enter.
void Calc_Sxtal_Intensities_Domains(int n, int nref);

// Pieces of the pass that the Laue passes share: the derivatives of the scale of an
// observation of twin domain d of phase p in pattern n (F^2 = f2, DERIV already multiplied by
// the scale): Scale1 takes the domain's fraction times f2, the fractions Scale1 times f2 (all
// of them negatively for the last domain, whose fraction completes 1); and an observation,
// whose group has the derivative sums W(1..nref) of its calculated intensity, folded into
// RJAC and VX with its residual and its weight (all factors over the variance).
void Twin_Domain_Scale_Derivatives(int p, int n, int d, float f2, int nref);
void Add_To_Normal_Equations(const std::vector<float>& W, float residual, float weight, int nref);

// The calculation half of the pass without derivatives: ratios(p) = sum Iobs / sum Icalc of
// every processed phase (0 when nothing was calculated); in a simulation (Cry 4) the flipping
// ratios of a Jbt +-10 phase become its observations.
void Simulate_Flipping_Ratios(int n, std::array<float, Engine_Limits::NPHT>& ratios);

// FF, CORR and the magnetic store of every reflection of pattern n by the derivative-free
// members and the atom x reflection tables.
void Simulate_Sxtal_Intensities(int n);

// The reflection's scattering vector and s^2 (the pattern's reciprocal metric of the phase)
// from IREFS and IHKL.
struct Reflection_Vector {
  Hkl hkl{};
  Vec3 H{};
  float S2 = 0.0f;
};
Reflection_Vector Integrated_Reflection_Vector(int r, int n, int phase);

// The rows of phase p in an integrated-intensity pattern n (top = the phase's last index,
// the phases stored from MaxREFLX down) and the offset of its first atom.
struct Phase_Block {
  int top = 0, bottom = 0, first_atom = 0;
};
Phase_Block Integrated_Phase_Block(int n, int p);
// The family's arguments of reflection r of phase p.
SF::Strfac_Arguments Integrated_Arguments(int n, int r, int p, int first_atom, const Reflection_Vector& rv);
float Metric_S2(int n, int phase, const Vec3& H);

}  // namespace Strfac_Dispatch
