// The Lorentz factor of a powder pattern's reflection rows, followed through the cycles.
#pragma once

#include <vector>

#include "engine/parameters/Refinement_Codes.h"
#include "engine/reflections/Reflection_Input.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Slot_Ref.h"

namespace Reflection_Input {

// REFS(k, 3) of a powder row holds its Lorentz factor (with absorption, polarisation and the
// pattern's correction curve) times what the row carries besides (the generator's multiplicity
// factor, a layer order, the multiplicity, an intensity read from a file).  The factor depends
// on the Bragg angle (on d for time of flight and energy) and on the stored position, which the
// cell, the wavelength and the peak shifts move: kept from the set-up, a refined cell's
// intensities stayed those of its starting cell and a rerun from the written values started
// elsewhere than the run had ended.  So each row notes the factor it holds and the geometry it
// was worked out at, and the reflection terms of every pass bring it to the geometry of the pass.

// Row n of the pattern has just been made with factor L at r (sin(theta) for a constant
// wavelength, d otherwise) and stored position x.
void Note_Row_Lorentz(int pattern, int n, float L, float r, float x);
// Row n of the pattern no longer holds a factor to follow (it is being made anew).
void Forget_Row_Lorentz(int pattern, int n);
// The note of row n (an empty one where it has none), and a note given to row n: a row moved
// elsewhere carries its note along.
Row_Lorentz_Note Row_Lorentz(int pattern, int n);
void Set_Row_Lorentz(int pattern, int n, const Row_Lorentz_Note& note);
// Row first + k takes the note of row first + idx[k], as the rows are reordered.
void Permute_Row_Lorentz(int pattern, int first, const std::vector<int>& idx);

// The factor of a row at the geometry of the pass.  slope is d ln L / d ln r (r as above), the
// stored position moving with r as the peak does: what the derivatives of the intensity by the
// cell and the wavelength take from the factor.  position_slope is d ln L / d x with r held, x in
// the pattern's units (degrees of 2theta, microseconds): what the factor takes from a parameter
// that moves the stored position alone (an hkl-dependent shift, a reflection's own shift, dtt1),
// which reaches it through the position-sensitive detector, the geometries of Ilo 4 and 6 and the
// correction curve; 0 where the factor does not depend on x.
struct Lorentz_Now {
  bool followed = false;  // false: a row without a note (not a powder row made here)
  float slope = 0.0f;
  float position_slope = 0.0f;
};
// Brings REFS(n, 3, pattern) to the factor of row n at r and x (each row on its own: safe from
// the threads of a pass, each with rows of its own).  The factor is worked out anew only where
// r or x moved; a row whose code changed since its note was not made here and is left as it is.
Lorentz_Now Follow_Lorentz_Factor(int pattern, int n, int w, float r, float x);

// position_slope of row n as the last Follow_Lorentz_Factor of this pass left it (0: a row
// without a note): for the terms routines, which call the intensity corrections that follow it.
float Row_Position_Slope(int pattern, int n);

// Whether the factor's change drops out of the intensities of `phase`: a profile-matching phase
// settles them anew from the counts after each pass, divided by the factor of that pass.
bool Lorentz_Cancels(int phase);

// The derivative by every refined slot of 1/d^2 of the effective indices v of a reflection of
// `phase` in `pattern` (the cell's metric slots and the components of its propagation vector
// kv, 0: none), handed to to(slot, dt/dq) with the slot's multiplier left to the caller.
template <class To>
void For_Each_Cell_Term(int pattern, int phase, int kv, const Vec3& v, To&& to) {
  constexpr int Cell_A = 6;
  const auto& pp = Engine_State::Phase_Pattern(phase, pattern);
  const auto value = [&](int slot) { return pp.Slots.Value[std::size_t(slot - 1)]; };
  const float h = v[0], k = v[1], l = v[2];
  const float hk[6] = {h * h, k * k, l * l, k * l, h * l, h * k};
  for (int c = 0; c < 6; ++c)
    to(Engine_State::Slot_Ref{pp.Slots.Lcode[std::size_t(Cell_A + c - 1)], 1.0f},
       Refinement_Codes::Metric_Term_Factor(phase, pattern, c, hk));
  if (kv == 0) return;
  const float A = value(Cell_A), B = value(Cell_A + 1), C = value(Cell_A + 2);
  const float D = value(Cell_A + 3), E = value(Cell_A + 4), F = value(Cell_A + 5);
  const float dk[3] = {2.0f * A * h + F * k + E * l, F * h + 2.0f * B * k + D * l, E * h + D * k + 2.0f * C * l};
  const auto& ph = Engine_State::Phase(phase);
  // A component shared with an opposite vector through a negative multiplier moves it the
  // other way.
  for (int c = 0; c < 3; ++c)
    to(Engine_State::Slot_Ref{ph.Kvec_Lcode[std::size_t(kv - 1)][std::size_t(c)],
                              ph.Kvec_Mult[std::size_t(kv - 1)][std::size_t(c)]},
       dk[c]);
}

}  // namespace Reflection_Input
