// Named access to the magnetic data of a magnetic atom.
//
// The atom record keeps the moment description in three anonymous blocks of four-byte words
// (Moment_Block, Moment_Extra, Chi_Extra) and leaves their inner layout to the magnetic side of
// the library.  The layout is fixed here, once, so that every reader and writer of moments goes
// through these accessors.  Words are counted from 1; a set k runs from 1 to 12.
//
//   Moment_Block  1         number of coefficient sets in use
//                 2-13      per set, the number of its magnetic operator or representation
//                 14-49     per set, real part of the Fourier coefficient (3 words)
//                 50-85     per set, standard deviations of the real part
//                 86-121    per set, real part as given in spherical components
//                 122-133   per set, phase in whole turns
//                 134       index of the atom's entry in the <j0> form-factor table
//                 230-265   per set, imaginary part of the Fourier coefficient
//                 266-301   per set, standard deviations of the imaginary part
//                 302-337   per set, imaginary part as given in spherical components
//   Moment_Extra  1-144     per set, the twelve coefficients of its basis functions
//
// The real part of the first set sits at words 14 to 16 and its imaginary part at words 230 to
// 232, where the record's other users (the induced-moment routine, the binary dump) expect them.
// Integers are held as the exact float of their value.
#pragma once

#include "crystal/QZTV_Atoms.h"

#include <bit>
#include <cstddef>
#include <span>
#include <type_traits>

namespace QZTV_Magnetic_Symmetry {

inline constexpr int Max_Coefficient_Sets = 12;
inline constexpr int Basis_Function_Count = 12;

namespace moment_words {
// First word (from 1) of each field in Moment_Block.
inline constexpr int Set_Count = 1;
inline constexpr int Set_Index = 2;
inline constexpr int Real_Part = 14;
inline constexpr int Real_Sigma = 50;
inline constexpr int Spherical_Real = 86;
inline constexpr int Phase = 122;
inline constexpr int Form_Factor_Index = 134;
inline constexpr int Imaginary_Part = 230;
inline constexpr int Imaginary_Sigma = 266;
inline constexpr int Spherical_Imaginary = 302;
static_assert(Spherical_Imaginary + 3 * Max_Coefficient_Sets - 1 <= QZTV_Atoms::Moment_Block_Words);
static_assert(Basis_Function_Count * Max_Coefficient_Sets <= QZTV_Atoms::Moment_Extra_Words);

template <class Atom>
auto Vector(Atom& atom, int first, int k) {
  using F = std::remove_reference_t<decltype(atom.Moment_Block[0])>;
  return std::span<F, 3>(atom.Moment_Block.data() + (first - 1) + 3 * (k - 1), 3);
}
}  // namespace moment_words

using QZTV_Atoms::Magnetic_Atom_Entry_Type;

inline int Coefficient_Set_Count(const Magnetic_Atom_Entry_Type& atom) {
  return int(atom.Moment_Block[moment_words::Set_Count - 1]);
}
inline void Set_Coefficient_Set_Count(Magnetic_Atom_Entry_Type& atom, int n) {
  atom.Moment_Block[moment_words::Set_Count - 1] = float(n);
}

inline int Coefficient_Set_Index(const Magnetic_Atom_Entry_Type& atom, int k) {
  return int(atom.Moment_Block[std::size_t(moment_words::Set_Index - 1 + k - 1)]);
}
inline void Set_Coefficient_Set_Index(Magnetic_Atom_Entry_Type& atom, int k, int index) {
  atom.Moment_Block[std::size_t(moment_words::Set_Index - 1 + k - 1)] = float(index);
}

// The three components along the crystal axes of set k.
inline std::span<float, 3> Real_Part(Magnetic_Atom_Entry_Type& a, int k) { return moment_words::Vector(a, moment_words::Real_Part, k); }
inline std::span<const float, 3> Real_Part(const Magnetic_Atom_Entry_Type& a, int k) { return moment_words::Vector(a, moment_words::Real_Part, k); }
inline std::span<float, 3> Real_Sigma(Magnetic_Atom_Entry_Type& a, int k) { return moment_words::Vector(a, moment_words::Real_Sigma, k); }
inline std::span<const float, 3> Real_Sigma(const Magnetic_Atom_Entry_Type& a, int k) { return moment_words::Vector(a, moment_words::Real_Sigma, k); }
inline std::span<float, 3> Imaginary_Part(Magnetic_Atom_Entry_Type& a, int k) { return moment_words::Vector(a, moment_words::Imaginary_Part, k); }
inline std::span<const float, 3> Imaginary_Part(const Magnetic_Atom_Entry_Type& a, int k) { return moment_words::Vector(a, moment_words::Imaginary_Part, k); }
inline std::span<float, 3> Imaginary_Sigma(Magnetic_Atom_Entry_Type& a, int k) { return moment_words::Vector(a, moment_words::Imaginary_Sigma, k); }
inline std::span<const float, 3> Imaginary_Sigma(const Magnetic_Atom_Entry_Type& a, int k) { return moment_words::Vector(a, moment_words::Imaginary_Sigma, k); }
inline std::span<float, 3> Spherical_Real_Part(Magnetic_Atom_Entry_Type& a, int k) { return moment_words::Vector(a, moment_words::Spherical_Real, k); }
inline std::span<const float, 3> Spherical_Real_Part(const Magnetic_Atom_Entry_Type& a, int k) { return moment_words::Vector(a, moment_words::Spherical_Real, k); }
inline std::span<float, 3> Spherical_Imaginary_Part(Magnetic_Atom_Entry_Type& a, int k) { return moment_words::Vector(a, moment_words::Spherical_Imaginary, k); }
inline std::span<const float, 3> Spherical_Imaginary_Part(const Magnetic_Atom_Entry_Type& a, int k) { return moment_words::Vector(a, moment_words::Spherical_Imaginary, k); }

// The phase of set k in whole turns.
inline float& Coefficient_Phase(Magnetic_Atom_Entry_Type& a, int k) {
  return a.Moment_Block[std::size_t(moment_words::Phase - 1 + k - 1)];
}
inline float Coefficient_Phase(const Magnetic_Atom_Entry_Type& a, int k) {
  return a.Moment_Block[std::size_t(moment_words::Phase - 1 + k - 1)];
}

// The twelve basis-function coefficients of set k.
inline std::span<float, Basis_Function_Count> Basis_Coefficients(Magnetic_Atom_Entry_Type& a, int k) {
  return std::span<float, Basis_Function_Count>(a.Moment_Extra.data() + Basis_Function_Count * (k - 1), Basis_Function_Count);
}
inline std::span<const float, Basis_Function_Count> Basis_Coefficients(const Magnetic_Atom_Entry_Type& a, int k) {
  return std::span<const float, Basis_Function_Count>(a.Moment_Extra.data() + Basis_Function_Count * (k - 1),
                                                      Basis_Function_Count);
}

// Row of the atom's ion in the <j0> magnetic form-factor table, 0 when none is known.
inline int Form_Factor_Index(const Magnetic_Atom_Entry_Type& a) {
  return int(a.Moment_Block[moment_words::Form_Factor_Index - 1]);
}
inline void Set_Form_Factor_Index(Magnetic_Atom_Entry_Type& a, int index) {
  a.Moment_Block[moment_words::Form_Factor_Index - 1] = float(index);
}

// The applied field of a magnetic structure.  The list record offers a flag and one four-byte
// word for what its allocation is given: the flag says that the structure is induced by an
// applied field, the word holds the field strength in tesla as a real (its bit pattern), since
// a strength below one tesla must survive.  A fresh list (word 0) has the strength 0.0.
using QZTV_Atoms::Magnetic_Atom_Set_Type;

inline bool Field_Applied(const Magnetic_Atom_Set_Type& list) { return list.Has_Option; }
inline void Set_Field_Applied(Magnetic_Atom_Set_Type& list, bool applied) { list.Has_Option = applied; }
inline float Field_Strength(const Magnetic_Atom_Set_Type& list) { return std::bit_cast<float>(list.Option); }
inline void Set_Field_Strength(Magnetic_Atom_Set_Type& list, float tesla) { list.Option = std::bit_cast<int>(tesla); }

}  // namespace QZTV_Magnetic_Symmetry
