// The outputs of the final pass over a phase's integrated data: the reflection table in the
// .out, the flipping-ratio table (unit 10), the list sorted by sin(theta)/lambda (unit 17),
// the worst-fitting reflections (Job_Code_bad_refl.hkl, unit 77), the structure-factor records
// for Fourier, maximum-entropy and merging work (unit 9) and the simulated .int file.
#pragma once

#include <string>
#include <vector>

namespace Intensity_Listing {

// One observation of the walk: its row r of the reflection arrays and what the walk found.
struct Row {
  int r = 0, cod = 0;
  float gcal = 0, gmag = 0, half = 0;  // calculated value, its magnetic part, the lambda/2 part
  // A closing reflection: counted or not, its observation and the group's calculated value,
  // and the weighted residual.
  bool counted = false;
  float Gobs = 0, G = 0, sigma = 0, wres = 0;
};

class Final_Outputs {
 public:
  Final_Outputs(int pattern, int phase);
  // The files and headers opened before the walk.
  void Start();
  // A member of an overlap group (its observation sits lower), and a closing reflection.
  void Member(const Row& row);
  void Closing(const Row& row);
  // The structure-factor records of a closing reflection's group, rows group_top down to
  // row.r.
  void Exchange(const Row& row, int group_top);
  // The sorted list, the closing of the files, the merging and the simulated .int file.
  void Finish();

 private:
  struct Sorted {
    float stl, Gobs, G, sigma, wres;
    int h, k, l, ivk;
    std::string info;
  };
  int p_, j_, fou_ = 0, prf_ = 0, mem_unit_ = -1;
  bool flipping_ = false, bad_list_ = false, flip_hkl_ = false, hkl_list_ = false;
  std::vector<Sorted> sorted_;
};

// The real and imaginary parts of the Cartesian magnetic structure factor of row r of
// pattern p (x, y, z), then those of its magnetic interaction vector, the part perpendicular
// to the scattering vector H (Cartesian through the phase's reciprocal frame).
std::vector<float> Magnetic_Columns(int p, int phase, int r);

}  // namespace Intensity_Listing
