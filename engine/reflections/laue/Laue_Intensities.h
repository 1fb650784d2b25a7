// The per-cycle calculation of Laue patterns: F^2 of one reflection of a phase by its job code
// (with the magnetic domains and the +-k mix of the structure-factor dispatcher), and the
// normal equations of every observation of a pattern.  It sits above the structure factors
// and the rigid bodies, which the reading and listing of Laue data do not need.
#pragma once

#include "engine/services/Engine_Limits.h"
#include "engine/structure_factors/Structure_Factors.h"

#include <array>

namespace Laue_Intensities {

// F^2 of reflection args.Reflection of phase args.Phase into args.F2 (0 for the job codes that
// compute none), its derivatives added into DERIV; hkl the integer indices, kvec the number of
// the reflection's propagation vector (0 fundamental).  The magnetic part goes to magnetic and,
// with store_tail, to the pattern's BK tail of the reflection.
void Intensity_Of_Reflection(Structure_Factors::Strfac_Arguments& args, const std::array<int, 3>& hkl, int kvec,
                             float& magnetic, bool store_tail = true);

// The observations of Laue pattern p in the normal equations (nref refined parameters): F^2
// once per generated-list entry with the Laue corrections; the twin-domain form, when some
// phase has crystal domains, F^2 per observation from its own indices with the single-crystal
// extinction, the scale Scale1 times the fraction of the observation's domain and no pattern
// weight.
void Calc_Laue_Intensities(int p, int nref);
void Calc_Laue_Intensities_Domains(int p, int nref);

// ratios(ph): the sum of the included observed intensities of each integrated phase over the
// sum of their groups' calculated intensities (0 when that sum is not positive), F^2 and the
// single-crystal extinction recomputed as the twin-domain form does.
void Estimate_Phase_Scales(int p, std::array<float, Engine_Limits::NPHT>& ratios);

}  // namespace Laue_Intensities
