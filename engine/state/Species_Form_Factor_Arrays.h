// The chemical species of every pattern with their scattering data, and the species of every
// atom.  The per-reflection code reaches an atom's scattering data through two indices (the
// atom's species number, then the species) and never searches a table or compares a label, so
// the run set-up builds these once per job from the library tables (engine/scattering) and the
// rest of the job only reads them.
//
// Species 1 to |Nsc| of a pattern are the control file's additional scattering factors; the
// builders place new species after them.  Content of Species_Values by kind of species:
//   X-ray or electron, from the tables: 1-9 a1, b1, a2, b2, a3, b3, a4, b4, c; 10 f(0); 11 Z
//   additional factor, coefficient form (Nsc > 0): 1-9 as read (10, 11 only for kind 2)
//   additional factor, table form (Nsc < 0): 1..Table_Count the values at Table_Abscissae
//   neutron species and object species of a neutron pattern: all 0 (the length is in Fp)
//   magnetic: 1-7 A, a, B, b, C, c, D of <j0>; an MPOL object also 8-14 <j2>, 15-21 <j4>,
//   22-28 <j6>, as far as the ion has them.
// Table abscissae are 2000 sin(theta)/lambda (reciprocal angstroms).
#pragma once

#include "engine/services/Engine_Limits.h"
#include "platform/array.h"

#include <array>
#include <string>
#include <vector>

namespace Engine_State {

struct Species_Form_Factor_Arrays {
  // Index k - 1 holds species k.  Names are at most 4 characters, stored without trailing
  // blanks; a key compares equal to a name once both are blank-padded to 4.
  std::array<std::string, Engine_Limits::N_SPE> Species_Name{};
  std::array<int, Engine_Limits::N_SPE> Species_Kind{};  // additional factors: 2 = coefficients by name
  std::array<int, Engine_Limits::N_SPE> Table_Count{};
  std::array<std::array<float, Engine_Limits::N_FORM>, Engine_Limits::N_SPE> Species_Values{};
  std::array<std::array<float, Engine_Limits::N_FORM>, Engine_Limits::N_SPE> Table_Abscissae{};
  // Real term (X-ray f', the neutron scattering length in 10^-12 cm, 1.0 for an X-ray object
  // without chemical species) and imaginary term (X-ray f'', imaginary part of a length).
  std::array<float, Engine_Limits::N_SPE> Species_Fp{};
  std::array<float, Engine_Limits::N_SPE> Species_Fpp{};
  // An additional factor in coefficient form may list (x, y) points before its coefficients
  // (lines whose third value is 0, at most 59): kept as given, for the control-file writer.
  std::array<std::vector<std::array<float, 2>>, Engine_Limits::N_SPE> Coefficient_Points{};
  int Species_Count = 0;  // species of the pattern in use
};

// Per pattern 1..80, made on first use.
extern platform::Lazy_Array1<Species_Form_Factor_Arrays> Species_Form_Factors;

// Atom_Species(i)[p - 1][c - 1]: the species of atom i (its number over all phases, phase by
// phase) in pattern p; column 1 nuclear, X-ray or electron, column 2 magnetic.  -k marks an
// object atom whose species is k; 0 none.  Atoms 1..830, made on first use.
using Atom_Species_Columns = std::array<std::array<int, 2>, Engine_Limits::Max_Patterns>;
extern platform::Lazy_Array1<Atom_Species_Columns> Atom_Species;

// Blanks every name and zeroes every other member except Species_Count: done at every
// control-file read, before the reader stores the additional scattering factors.
void Clear_Species_Form_Factor_Arrays();

}  // namespace Engine_State
