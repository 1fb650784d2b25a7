// The engine's species scattering data: once per job, with the library's element, X-ray,
// magnetic and anomalous-dispersion tables loaded, the run set-up completes the additional
// scattering factors given by name and builds the species of every phase in every pattern
// (Engine_State::Species_Form_Factors, Engine_State::Atom_Species), listing them on the .out
// file (unit 7).  These read the engine's control-file state and end the run on a label that
// no table holds, so they sit in the engine and not in the library's scattering layer.
//
// Radiation codes are taken by magnitude: 1 or 3 neutrons, 4 electrons, any other X-rays.
#pragma once

namespace Species_Scattering {

// Builds the species of the atoms of `phase` (nat atoms) in `pattern`.  nsc_count is the
// magnitude of the pattern's Nsc (new species follow the additional factors), column the
// anomalous-dispersion column 1..5 (0: none, f' = f'' = 0), radiation the magnitude of the
// phase's Jtyp in the pattern, lambda the pattern's wavelength.  f' and f'' are those tabulated
// at the column's anode line when lambda is within 0.005 A of that anode's K-alpha1 (which
// takes in its K-alpha2 and their mean; lambda 0: not given), else those
// of Sasaki's energy-dependent tables at lambda itself (the line's for an element or a
// wavelength they do not hold); lines after the phase's X-ray table say which.  Species of the
// control file's additional factors (Nsc) keep the f' and f'' given there.  The pattern's
// Species_Count grows over the phases of a job: the set-up sets it to 0 before the first phase
// (Start_Species).  A label that no species, table or object code gives, and a 31st species, end
// the run.
void Set_Scattering_Factors(int pattern, int phase, int nat, int nsc_count, int column, int radiation,
                            float lambda = 0.0f);

// Species_Count of every pattern back to 0: the first phase of a job starts its patterns'
// species lists afresh.
void Start_Species();

// An additional scattering factor of kind 2: the X-ray coefficients of its name (lower-cased,
// stored back), positions 1-11 of its values; Fp and Fpp stay as given.  An unknown name ends
// the run.
void Xray_Coefficients_By_Label(int species, int pattern);

// Linear interpolation at x in the user table of a species.  result is left as the caller set
// it when the table has no points or no interval holds x (abscissae not increasing).
void Interpolate_Species_Table(int pattern, float x, int species, float& result);

}  // namespace Species_Scattering
