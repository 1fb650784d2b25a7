// The fixed limits the engine is built with.  Job data that these bound sit in arrays of
// fixed size; only the arrays that follow the run dimensions (engine/dimensions) are
// allocated per job.
#pragma once

namespace Engine_Limits {

inline constexpr int Max_Patterns = 80;  // patterns of a job (the listings call it NPATT)
inline constexpr int NATS = 830;         // atoms of all phases together
inline constexpr int MPAR = 1800;        // non-atomic parameters per phase
inline constexpr int IEXCL = 30;         // excluded regions per pattern
inline constexpr int IBACP = 277;        // background points for interpolation
inline constexpr int NPHT = 16;          // phases
inline constexpr int NMAGM = 8;          // rotation-matrix sets of a magnetic structure
inline constexpr int NBASIS = 12;        // basis functions of one atom
inline constexpr int NIREPS = 9;         // irreducible representations combined
inline constexpr int N_EQ = 384;         // user-given symmetry operators / propagation vectors
inline constexpr int NGL = 300;          // global parameters per pattern
inline constexpr int N_LINC = 30;        // global linear restraints
inline constexpr int NAT_P = 64;         // parameters per atom
inline constexpr int NCONST = 500;       // slack constraints per phase
inline constexpr int N_SPE = 30;         // chemical species
inline constexpr int N_FORM = 60;        // values of a scattering-factor table
inline constexpr int NPR = 150;          // points of a numerical profile
inline constexpr int INPR = 25;          // numerical peak shapes
inline constexpr int NPRC = 150;         // terms of the intensity-correction table
inline constexpr int NSOL = 10;          // solutions kept by the searches

}  // namespace Engine_Limits
