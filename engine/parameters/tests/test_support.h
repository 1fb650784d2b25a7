// A cleared job of a few patterns and phases, with the parameter arrays allocated.
#pragma once

#include "engine/parameters/Symmetry_Constraints.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/parameters/Refinement_Codes.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Strings.h"

#include <fstream>
#include <iterator>
#include <string>

namespace param_test {

// Engine state is global and outlives a test, so a test calls this first. VALX gets an element 0
// while NAMPAR starts at 1, and the pattern flags are set for Max_Patterns patterns, not just the
// npatt in use.
inline void Fresh_Job(int npatt, int nph, int max_param = Run_Dimensions::Standard_MaxPARAM) {
  using namespace Engine_State;
  Run_Dimensions::MaxPARAM = max_param;
  Run_Dimensions::NPATT = npatt;
  Run_Dimensions::VALX.allocate(0, max_param);
  Run_Dimensions::NAMPAR.allocate(1, max_param);
  for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) Pattern(p).Pattern_Flag = 1;
  // The loop runs over NPHT phases rather than nph, so a phase left set up by an earlier, larger
  // job cannot leak into this one.
  for (int n = 1; n <= Engine_Limits::NPHT; ++n) {
    Phase(n).Domain_Set_Index = 0;
    Magnetic_Domain_Sets(n) = Magnetic_Domain_Set{};
  }
  Job.Aut = false;
  Refinement_Codes::Clear_Work_Arrays();
  Refinement_Codes::Clear_Lattice_Code_Changes();
  Job.Nph = nph;
  for (int n = 1; n <= nph; ++n)
    for (int p = 1; p <= npatt; ++p) Phase_Pattern(n, p).Phase_Contrib = 1;
  QZTV_Strings::FindFMT_Status = 0;
  QZTV_Strings::FindFMT_Report = {};
  // Decoding results are dropped as well, so the test starts as if no codeword had been read.
  Refinement_Codes::Codes_Decoded = false;
  Refinement_Codes::Maximum_Lcode = 0;
}

// Slot s (from 1) of a group.
inline float& Atom_Code(int a, int s) { return Engine_State::Atom(a).Slots.Mult[std::size_t(s - 1)]; }
// Mult, Value and Lcode are parallel arrays under one index: slot 2 of atom 1 is element 1 in all
// three. A slot of 0 would wrap to a huge index.
inline float& Atom_Val(int a, int s) { return Engine_State::Atom(a).Slots.Value[std::size_t(s - 1)]; }
inline int& Atom_Num(int a, int s) { return Engine_State::Atom(a).Slots.Lcode[std::size_t(s - 1)]; }
inline float& Phase_Code(int n, int p, int s) { return Engine_State::Phase_Pattern(n, p).Slots.Mult[std::size_t(s - 1)]; }
inline float& Phase_Val(int n, int p, int s) { return Engine_State::Phase_Pattern(n, p).Slots.Value[std::size_t(s - 1)]; }
inline int& Phase_Num(int n, int p, int s) { return Engine_State::Phase_Pattern(n, p).Slots.Lcode[std::size_t(s - 1)]; }
inline float& Global_Code(int p, int s) { return Engine_State::Pattern(p).Global.Mult[std::size_t(s - 1)]; }
inline float& Global_Val(int p, int s) { return Engine_State::Pattern(p).Global.Value[std::size_t(s - 1)]; }
inline int& Global_Num(int p, int s) { return Engine_State::Pattern(p).Global.Lcode[std::size_t(s - 1)]; }

// The whole content of a text file written by a test.
inline std::string Read_File(const std::string& file) {
  // A file that cannot be opened gives an empty string, the same as an empty file, so a test that
  // must tell them apart has to check separately.
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace param_test
