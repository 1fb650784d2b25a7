// The model of an atom selected by its form-factor code, and the scaling of its result from
// Bohr magnetons to magnetic scattering length.
#include "engine/orbital/Orbital_Common.h"

#include "numerics/QZTV_Strings.h"

namespace Orbital_Models {

using namespace detail;

namespace {

// Runs the atom's model; false when its code selects none (OCTU and any other).
bool Run_Model(int pattern, int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im,
               Slot_Vector* d_re, Slot_Vector* d_im) {
  const std::string_view typ = QZTV_Strings::Trim(Engine_State::Atom(atom).Typ);
  if (typ == "DIPO")
    Dipole_Form_Factor(pattern, atom, s2, d, f_re, f_im, d_re, d_im);
  else if (typ == "QUAD")
    Quadrupole_Form_Factor(pattern, atom, s2, d, f_re, f_im, d_re, d_im);
  else if (typ == "HXAP")
    Hexapole_Form_Factor(pattern, atom, s2, d, f_re, f_im, d_re, d_im);
  else if (typ == "DISP")
    Disp_Radial_Form_Factor(atom, s2, d, f_re, f_im, d_re, d_im);
  else if (typ == "MULT")
    Multipole_Form_Factor(atom, s2, d, f_re, f_im, d_re, d_im);
  else
    return false;
  return true;
}

}  // namespace

void Orbital_Model_Dispatch(int pattern, int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im) {
  Run_Model(pattern, atom, s2, d, f_re, f_im, nullptr, nullptr);
  f_re *= Magnetic_Amplitude_Factor;
  f_im *= Magnetic_Amplitude_Factor;
}

void Orbital_Model_Form_Factor(int pattern, int atom, float s2, const std::array<float, 3>& d, float& f_re, float& f_im,
                               Slot_Vector* d_re, Slot_Vector* d_im) {
  if (d_re) d_re->fill(0.0f);
  if (d_im) d_im->fill(0.0f);
  const bool both = d_re != nullptr && d_im != nullptr;
  if (Run_Model(pattern, atom, s2, d, f_re, f_im, both ? d_re : nullptr, both ? d_im : nullptr)) {
    for (int s = 19; s <= 32; ++s) {
      if (Slot_Param(atom, s) != 0) continue;
      if (d_re) (*d_re)[std::size_t(s - 1)] = 0.0f;
      if (d_im) (*d_im)[std::size_t(s - 1)] = 0.0f;
    }
  }
  f_re *= Magnetic_Amplitude_Factor;
  f_im *= Magnetic_Amplitude_Factor;
  for (Slot_Vector* v : {d_re, d_im})
    if (v)
      for (float& x : *v) x *= Magnetic_Amplitude_Factor;
}

}  // namespace Orbital_Models
