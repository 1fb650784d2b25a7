// The profile block of a phase: for every pattern the phase contributes to, its scale,
// width, cell, orientation, shift, size and strain lines, each value line followed by its
// codeword line, filling the phase's 1800 parameter slots of that pattern; after the last
// pattern its propagation vectors and chiral fractions.  Section routines of the block, in
// file order; each reader follows the error contract of Control_File.h.
#pragma once

#include "engine/services/Engine_Limits.h"

#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace Control_File {

// The block of one phase, for every pattern it contributes to, in file order.
void Read_Phase_Profile_Block(int phase);
void Write_Phase_Profile_Block(int unit, int phase);

using Slot_Array = std::array<float, Engine_Limits::MPAR>;
// Reads one data line into the listed slots (numbered from 1), with an optional integer
// after them; false on a reader error.
bool Read_Slots(std::string_view descriptor, Slot_Array& a, std::initializer_list<int> slots, int* tail = nullptr);
// The values of the listed slots, for a writer.
std::vector<float> Pick(const Slot_Array& a, std::initializer_list<int> slots);

// A block holds integrated intensities when |Irf| of the phase for the pattern is 4 or the
// job's Cry is 4.
bool Integrated_Block(int phase, int pattern);

// Scale and profile lines (or scale factors and domain fractions), then the width lines (or
// the extinction lines) with the right-side or Lorentzian widths.
void Read_Scale_Lines(int phase, int pattern);
void Read_Width_Lines(int phase, int pattern);
void Write_Scale_And_Width_Lines(int unit, int phase, int pattern);

// The cell line pair (checked against the reflection file of a phase whose intensities come
// from one), the pattern's VARY and FIX keywords on the block's codewords, and for an
// integrated block the x-Lambda/2 line pair.
void Read_Cell_Lines(int phase, int pattern);
void Write_Cell_Lines(int unit, int phase, int pattern);
// The end of a pattern's block: the cell tied to the Laue class and kept, the slots of the
// cell replaced by the reciprocal form A..F, and v.G*.v of the phase's direction vectors.
void Close_Pattern_Block(int phase, int pattern);
// v.G*.v with the reciprocal form A..F in slots 6..11 (form[0..5]).
float Reciprocal_Length2(const std::array<float, 6>& form, float h, float k, float l);

// Preferred orientation and asymmetry, zero shifts of the phase, multi-axial directions,
// widths of the second wavelength, the shape or absorption pair, and the shift lines.
void Read_Orientation_Lines(int phase, int pattern);
void Write_Orientation_Lines(int unit, int phase, int pattern);

// One line group of a model: the reader takes `read_fields` values into the slots from
// `first_slot` (then as many codewords), the writer writes `header`, then `written` values
// and their codewords by `layout`.  Tables: "shift" by ModS, "size" by |Size-Model|,
// "quartic" (Str 1, -1) and "harmonic" (Str 4) by Strain-Model.
struct Profile_Model_Group {
  const char* table;
  int key, first_slot, read_fields, written;
  const char* layout;
  const char* header;
};
extern const std::array<Profile_Model_Group, 91> Profile_Model_Groups;
// The groups of a model in file order; none when the model has no lines of its own.
std::vector<const Profile_Model_Group*> Model_Groups(std::string_view table, int key);

// The hkl-dependent shift coefficients of a Laue class (after the shift lines).
void Read_Anisotropic_Shift_Lines(int phase, int pattern);
void Write_Anisotropic_Shift_Lines(int unit, int phase, int pattern);
// Size-model lines, then strain-model and quadratic-form lines with the Lorentzian strain.
void Read_Size_Lines(int phase, int pattern);
void Write_Size_Lines(int unit, int phase, int pattern);
void Read_Strain_Lines(int phase, int pattern);
void Write_Strain_Lines(int unit, int phase, int pattern);

// TLS lines of a rigid-body phase with further parameters.
void Read_TLS_Lines(int phase, int pattern);
void Write_TLS_Lines(int unit, int phase, int pattern);
// Special reflections of the phase in the pattern.
void Read_Special_Reflections(int phase, int pattern);
void Write_Special_Reflections(int unit, int phase, int pattern);
// First slot (from 1) of special reflection j of the phase in the pattern.
int Special_Reflection_Slot(int phase, int pattern, int j);
// After the last pattern: propagation vectors, then the chiral fractions.
void Read_Propagation_Vectors(int phase);
void Write_Propagation_Vectors(int unit, int phase);

}  // namespace Control_File
