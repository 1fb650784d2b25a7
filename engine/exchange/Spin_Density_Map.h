// The spin-density map of a phase whose magnetic atoms carry refinable form factors: the
// magnetic structure factors of the unique reflections out to sin(theta)/lambda = 1, turned
// into a density on a 64- or 128-point grid per axis by an inverse Fourier transform.
//
// Files: Job_Code_dens.fou (h, k, l, |F|, |F|, phase in degrees per reflection), the work file
// do_fft_Helvorin.inf in the current directory (the expanded coefficients and the real parts
// of the coefficient grid) and the grid Job_Code_dens.pgrid.  Every call rewrites the three.
#pragma once

#include "crystal/QZTV_Reflections.h"
#include "platform/array.h"

#include <array>
#include <vector>

namespace Spin_Density_Map {

// The reflection list of the running map: indices, |F| in Fo and Fc, the phase in degrees and
// the real and imaginary parts of the magnetic structure factor (Bohr magnetons).
struct Map_Reflection {
  QZTV_Reflections::Hkl_SF_Entry_Type Entry;
  float Phase_Deg = 0.0f, A = 0.0f, B = 0.0f;
};

// The work state that Spin_Density_FFT reads and fills: the list, the phase whose cell and
// operators it uses, the grid sizes and the density RHO(1..m1, 1..m2, 1..m3).
struct Map_State {
  std::vector<Map_Reflection> Reflections;
  int Phase = 1;
  std::array<int, 3> Grid{64, 64, 64};
  platform::Array3<float> RHO;
};
extern Map_State Map;

// Whether the end of the run writes the map of phase n for pattern p: flipping-ratio data of
// that phase in the first pattern with Fou 4 there, or Fou 6 in the first pattern.  The scene
// files import the grid only then.
bool Map_Written(int p, int n);

// Whether any phase's map is written at the end of the run.
bool Any_Map_Written();

// The grid step from the phase's NN_GRID numbers: the smallest of L_i/g_i over the positive
// g_i; 0.2 angstrom when the numbers add up to 0 (no NN_GRID).
float Grid_Step(const std::array<float, 3>& lengths, const std::array<int, 3>& g);

// The grid size of one axis of length L for the step and the largest index magnitude hmax
// (negative: no list bound): 64 or 128.
int Axis_Grid_Size(float L, float step, int hmax);

// Fills the coefficient grid of Map from its reflections under every operator of the phase
// (each coefficient at its folded index and its conjugate at the opposite one; an index of
// magnitude m/2 or more along an axis is left out and counted on the screen), writes the work
// file and transforms the grid into Map.RHO.  False, with a message on the screen, when an
// array cannot be had, the work file cannot be opened or the transform fails.
bool Spin_Density_FFT();

// The map of phase p (its atoms first_atom + 1 .. first_atom + nat) in pattern n.
void Write_Spin_Density_Map(int n, int p, int first_atom, int nat);

}  // namespace Spin_Density_Map
