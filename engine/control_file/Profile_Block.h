// The profile block of a phase: for every pattern the phase contributes to, its scale,
// width, cell, orientation, shift, size and strain lines, each value line followed by its
// codeword line, filling the phase's 1800 parameter slots of that pattern; after the last
// pattern its propagation vectors and chiral fractions.  Section routines of the block, in
// file order; each reader follows the error contract of Control_File.h.
#pragma once

#include <array>

namespace Control_File {

// A block holds integrated intensities when |Irf| of the phase for the pattern is 4 or the
// job's Cry is 4.
bool Integrated_Block(int phase, int pattern);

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
