// Laue patterns (abscissa code 10) measure every reflection at its own wavelength.  Their
// intensity files are read into the pattern's reflection arrays from the top down; before the
// cycles every phase that contributes to a Laue pattern gets a generated list of reflections
// between the common sin(theta)/lambda limits, and each observation is tied through KR to the
// list entry it is equivalent to, so that F^2 is computed once per entry and shared by the
// harmonics and repeated measurements that point to it.  Each observation's correction (fixed
// factor, incident flux, detector efficiency, extinction) is worked out per cycle and kept in
// per-observation records for the correction listing.
//
// An observation belongs to the phase of the block it was read into, or with `multiphase` data
// to the phase number on its own line.
#pragma once

#include "engine/services/Engine_Limits.h"

#include <array>
#include <string>
#include <vector>

namespace Laue_Data {

inline constexpr int Max_Laue_Files = 24;
inline constexpr int Histogram_Bins = 100;
inline constexpr int Flux_First_Slot = 41;     // Laue_flux_1 .. in global slots 41..
inline constexpr int Max_Flux_Coefficients = 60;
inline constexpr int Efficiency_Coefficients = 12;  // Laue_DEff_1..12 in global slots 1..12

struct Laue_State {
  // Generated lists: one column per flagged phase (Laue_Column, 0 for the others), capacity N.
  std::array<int, Engine_Limits::NPHT> Laue_Phase_Flag{}, Nref_Laue{}, Laue_Column{};
  int N_Laue_Phases = 0;
  int List_Capacity = 0;
  std::vector<std::array<int, 3>> Laue_Hkl;
  std::vector<float> Laue_Stl, Laue_F2;
  std::vector<int> Laue_Kvec;
  std::vector<char> Laue_Active;
  // Per-observation correction records.
  int Nobs_Laue = 0;
  std::vector<std::array<int, 3>> Laue_Obs_Hkl;
  std::vector<float> Laue_Obs_Lambda, Laue_Obs_Flux, Laue_Obs_Abs, Laue_Obs_Eff, Laue_Obs_Ext;
  // Histogram of the observed wavelengths of the last Laue pattern.
  std::array<int, Histogram_Bins> Histogram_Counts{};
  std::array<float, Histogram_Bins> Histogram_Lambda{};
  // The pattern's files were read in this job.
  std::array<bool, Engine_Limits::Max_Patterns> Laue_Read_Flag{};
  // Refined parameters that belong to each phase (its atoms and phase slots).
  std::array<int, Engine_Limits::NPHT> Npar_Phase{};

  // Entry j (1..Nref) of column k (1..N_Laue_Phases).
  std::size_t At(int j, int k) const { return std::size_t(j - 1) + std::size_t(List_Capacity) * std::size_t(k - 1); }
};
extern Laue_State Laue;

// Clears what lives for one job (the read flags); called when the set-up starts.
void Start_Laue_Job();

// The raw intensities of Laue pattern p for phase ph.
void Read_Laue_Intensities(int p, int ph);

// The generated lists, the ties and the wavelength histogram of every Laue pattern.
void Assign_Laue_Wavelengths();
void Write_Wavelength_Histogram(int p);

// Observations of pattern p: indices from Observation_Top down to Observation_Bottom (reading
// order), and the phase an observation belongs to.
int Observation_Top();
int Observation_Bottom(int p);
int Observation_Phase(int p, int K);
// The block of phase ph: b + 1 .. b + Nobs_Phase(ph, p).
int Block_Base(int p, int ph);

// CORR(i, p) of a Laue observation with the derivatives of ln CORR assigned in DERIV.
void Laue_Extinction_Correction(int p, int i, int phase, const std::array<float, 3>& H, float s, float lambda, float F2,
                                int c);
// Incident flux at lambda (ln-derivatives by refined parameter added to dlnF when given).
float Incident_Flux(int p, float lambda, std::vector<std::pair<int, float>>* dlnF = nullptr);

// Agreement factors of phase ph in Laue pattern p (mode 2 every cycle, 1 the final call with
// its listings).
void Write_Intensity_Rfactors(int p, int ph, int mode, int cycle);

// The variance of integrated observation K of phase ph by the scheme Iwg of pattern p (the
// normal equations use 0.01 in scheme 2, the Laue agreement factors 0.04), scaled by the last
// chi-square on request and at least 1e-10, and the factor q of scheme 3.  Single-crystal and
// Laue data alike.
float Intensity_Variance(int p, int ph, int K, float Iobs, float Icalc, float scheme2, float& q);

}  // namespace Laue_Data
