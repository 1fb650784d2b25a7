// The analysis of a finished powder refinement of one pattern, appended to the .sum listing:
// the profile agreement against what counting noise alone would give (the expected Rp from
// Poisson draws), the residuals of the four quarters of the pattern, the effective number of
// reflections that the resolution allows at three overlap levels, the classes of the refined
// parameters and the solvability ratios they give, the sharpest reflection of each phase, the
// estimates of the factor SCOR for the standard deviations, shared parameters, warnings and a
// rating; with the .rpa switched on, the EXRP, REFL, REFP, SOLV and SCOR records.
//
// Single precision throughout.  A quotient whose divisor is zero (an empty or flat pattern, no
// counted reflection, no net intensity, a zero step or cell volume) is written as 0, so that
// the block stays numeric for the people and programs that read it.
#pragma once

#include "engine/services/Engine_Limits.h"

#include <array>

namespace Refinement_Analysis {

// One value per phase slot, [phase - 1].
using Phase_Values = std::array<float, Engine_Limits::NPHT>;

// Analysis of pattern p of a job of nph phases with n_refined refined parameters (numbered 1
// to n_refined).  chi2_numerators: per phase the sum of ((Iobs - Icalc)/sigma)^2 of its
// integrated intensities in the pattern; bragg_r, rf: R-Bragg and RF in %; intensity_sums: the
// phase's observed integrated intensity, replaced on return, for every phase whose reflection
// input is not 4, by the phase's fraction of the pattern's total.  Reseeds the random generator
// from the clock, so the expected Rp differs from run to run.
void Write_Refinement_Analysis(int p, int nph, int n_refined, const Phase_Values& chi2_numerators,
                               const Phase_Values& bragg_r, const Phase_Values& rf, Phase_Values& intensity_sums);

// The verdict of the last lines: chosen when the reduced chi-square of the Bragg points is 10
// or less, from the weighted R-Bragg and that chi-square.
enum class Rating { Very_Good, Rather_Good, Improvable, Statistic, Model };
Rating Rate_Refinement(float rw, float chi2_bragg);

}  // namespace Refinement_Analysis
