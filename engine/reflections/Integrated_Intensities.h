// Integrated intensities of single crystals, twinned crystals, powder clusters and flipping
// ratios: the simulated list of a Cry 4 job, the reader of a phase's intensity file, the
// single-crystal extinction factor, and at the end of a run the merging of equivalent
// reflections with its report and the merged-intensity file.
//
// Observations occupy a pattern's reflection arrays from the top index MaxREFLX downwards,
// phase after phase; Integrated.Nobs_Phase of each phase and pattern is the size of its block.
#pragma once

#include <array>

namespace Integrated_Intensities {

using Vec3 = std::array<float, 3>;
using Matrix3 = std::array<std::array<float, 3>, 3>;

// Reflections of a phase generated between the limits of pattern 1's angular range, from row
// 1 up (ordered by angle) and, as unit-weight observations, from the top of the phase's block
// down.  UB (rows) sets GAM to the squared sine of the angle to its third axis.
void Generate_Integrated_Reflections(int max_reflections, int phase, const Matrix3* UB = nullptr);

// The observations of phase ph in pattern p from the phase's intensity file.
void Read_Integrated_Intensities(int p, int ph);

// Lorentz-polarisation and absorption factor of a constant-wavelength powder cluster,
// s = sin^2(theta).
float Powder_Cluster_Factor(int jtyp, float C, float kappa, float muR, float s, float cos_theta);
// Becker-Coppens coefficients A and B of a Gaussian and a Lorentzian mosaic, c = |cos 2theta|.
float BC_Gaussian_A(float c);
float BC_Gaussian_B(float c);
float BC_Lorentzian_A(float c);
float BC_Lorentzian_B(float c);

// The extinction correction of observation K (CORR(K, p)) with the derivatives of the refined
// extinction parameters in DERIV.  H: indices plus propagation vector; s2 = (sin(theta) /
// lambda)^2.  The factor itself depends on the squared structure factor FF(K, p): with nref
// > 0, DERIV(1..nref) holds the derivatives of FF on entry and is scaled so that DERIV times
// CORR is the derivative of FF times CORR.
void Sxtal_Extinction_Factor(int p, int K, int ph, const Vec3& H, float s2, float lambda, int nref = 0);

// The phase-parameter slot of each scale code 0..24 (Scale, Scale2..Scale24 or the domain
// fractions), and the scale of an observation of code cod: that slot's value, or for a
// twinned phase Scale times the fraction of domain |cod| (the last fraction completing 1).
// A flipping ratio (phase ph's data in pattern p are ratios and its structure factor is the
// polarised one) is a ratio of two intensities: its scale code scales the magnetic structure
// factor inside the ratio, never the ratio, so its observation scale is 1.
extern const std::array<int, 25> Scale_Slot_Table;
bool Flipping_Ratio_Phase(int p, int ph);
float Observation_Scale(int p, int ph, int cod);

// Averages the equivalent reflections of the structure-factor list on unit u (phase ph's
// group and cell), writes the report Job_Code.mrg (or `report`, the name of the phase's own
// report when each phase has its file) and rewrites unit u with the unique list.
void Merge_Equivalent_Reflections(int u, int ph, const std::string& report = {});
// The observations of phase ph in pattern p averaged over equal calculated values, written
// as an intensity file Job_Code_ph_p_merged.int with its report; RF the agreement (%).
void Write_Merged_Intensities(int p, int ph, float& RF);

}  // namespace Integrated_Intensities
