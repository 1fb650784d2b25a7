// The magnetic half of the cycle listing for one phase, as the cycle's shifts left it
// (Least_Squares::Apply_Magnetic_Shifts): the magnetic domain populations, the moment
// parameters of every magnetic atom listed in the layout of the phase's magnetic model
// (components, spherical moments, helices, cones, basis-function coefficients, or moments built
// from magnetic symmetry modes) with their .rpa records, then the summary of the moment
// restraints and, in the last call, the magnetisation of the cell.
//
// The gates are those of the listing call (Cycle_Results).
#pragma once

#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/least_squares/Apply_Shifts.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"

#include <array>
#include <vector>

namespace Cycle_Results {

// The moments of the magnetic atoms of each phase as components along the unit vectors of a,
// b, c (Bohr magnetons) and their standard deviations, indexed [phase - 1][m - 1] with m the
// count of the phase's magnetic atoms (N_t neither 0 nor 2) in atom order.  They are the
// tables the structure-factor listing and the exchange files share; the writers grow them to
// the phase's count of magnetic atoms.
inline auto& Moment_Components = Structure_Factors::Moment_Component_Table;
inline auto& Moment_Sigmas = Structure_Factors::Moment_Sigma_Table;

// The model that chooses the atom lines of a magnetic phase.
using Least_Squares::Choose_Magnetic_Model;
using Least_Squares::Magnetic_Model;

// The magnetic results of `phase` (its `nat` atoms follow the `first_atom` atoms of the
// earlier phases).  `spherical_moments`: the moments are held as modulus and two angles.
void Write_Magnetic_Results(int nat, int phase, int first_atom, bool spherical_moments);

// The pieces, in the order Write_Magnetic_Results runs them.
void Write_Domain_Populations(int phase);
void Write_Magnetic_Headers(int phase, bool spherical_moments);
// `cell`: the cell the moments were refined in (null: the phase's cell).
void Write_Magnetic_Summary(int phase, int magnetic_atoms, const std::vector<float>& occupancies,
                            const QZTV_Cell_Metrics::Cell_Type* cell = nullptr);

// The remainder of an angle modulo 360 with the sign of the angle (370 -> 10, -370 -> -10).
using Least_Squares::Angle_Remainder;
// The modulus of a moment given by its components along the unit vectors of the cell axes.
float Moment_Modulus(const QZTV_Cell_Metrics::Mat3& cr_orth, const QZTV_Cell_Metrics::Vec3& abc,
                     const QZTV_Cell_Metrics::Vec3& components);

}  // namespace Cycle_Results
