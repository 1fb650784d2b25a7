// The refined parameters behind a cell, its volume and any slot, with their covariance at the
// end of the cycles: what standard deviations of derived quantities propagate through.
#pragma once

#include "crystal/QZTV_Parameter_Terms.h"

#include <array>
#include <vector>

namespace Refinement_Codes {

// A quantity as a sum of multiples of the shifts of refined parameters, each term's `Parameter`
// the refinement code (from 1).
using Refined_Term = QZTV_Geometry::Parameter_Term;
using Refined_Terms = QZTV_Geometry::Parameter_Terms;
// to += factor x from, term by term; a product of 0 adds no term.
inline void Add_Refined_Terms(Refined_Terms& to, const Refined_Terms& from, double factor) {
  QZTV_Geometry::Add_Terms(to, from, factor, QZTV_Geometry::Zero_Terms::Skipped);
}
// The cell of phase n in pattern p (a, b, c in angstroms, alpha, beta, gamma in degrees) and its
// volume in the refined parameters, through the codewords of the metric terms, their ties and
// the held edges and angles (which do not move). Empty terms for a cell that is not refined or
// not a cell.
struct Cell_Dependence {
  std::array<Refined_Terms, 6> Cell;
  Refined_Terms Volume;
};
Cell_Dependence Cell_Parameter_Dependence(int n, int p);
// The dependences of every phase and pattern kept as they stand: the codewords put back for the
// control file lose the ties and held values of the lattices, which the outputs after it (the
// distance analysis, the weight fractions) still need.
void Keep_Cell_Dependences();
// The terms of slot values driven by codes `code` with multipliers `mult` (a fixed slot has none).
Refined_Terms Slot_Terms(int code, float mult);
// The covariance of the refined parameters `codes` at the end of the cycles, row by row.
std::vector<double> Refined_Covariance(const std::vector<int>& codes);
// The variance of a quantity whose shift is `gradient`, through that covariance; 0 when the
// terms cancel to rounding (a quantity that nothing refined can move has no spread).
double Refined_Variance(const Refined_Terms& gradient);

}  // namespace Refinement_Codes
