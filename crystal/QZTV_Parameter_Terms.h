// A quantity's shift as a sum of multiples of the shifts of parameters: what a standard deviation
// propagates through.  The geometry numbers its parameters from 0 (its own list); the engine
// numbers them by refinement code, from 1.
#pragma once

#include <vector>

namespace QZTV_Geometry {

struct Parameter_Term {
  int Parameter = 0;
  double Multiplier = 0.0;
};
using Parameter_Terms = std::vector<Parameter_Term>;

// What a product of 0 does: kept, a term of 0 holds its parameter's place in the list; skipped,
// it adds no entry (the parameter, when it comes later, goes at the end).  The order of the terms
// is the order a variance sums them in, so a caller keeps the one its printed deviations came from.
enum class Zero_Terms { Kept, Skipped };

// to += factor x from, parameter by parameter; a parameter new to `to` goes at its end, so that two
// lists built side by side from lists alike stay alike.
void Add_Terms(Parameter_Terms& to, const Parameter_Terms& from, double factor, Zero_Terms zeros = Zero_Terms::Kept);

}  // namespace QZTV_Geometry
