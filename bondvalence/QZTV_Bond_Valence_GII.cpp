// Global instability index with a repulsion sum between like-charged neighbours.
#include "bondvalence/QZTV_Bond_Valence.h"
#include "crystal/QZTV_Geometry.h"

#include <cmath>

namespace QZTV_Bond_Valence {

namespace {

using QZTV_Geometry::Neighbour_Table;

// x^18 by squaring, in single precision.
float Pow18(float x) {
    const float x2 = x * x, x4 = x2 * x2, x8 = x4 * x4, x16 = x8 * x8;
    return x16 * x2;
}

enum class Form { Repulsion, Variant };

// The index and the repulsion sum of both forms; the repulsion form leaves out the atoms whose
// Var[4] exceeds 0.01.
void Index_And_Repulsion(BV_Atom_Config_Type& A, Form form, bool rms, float& gii, float& repulsion) {
    gii = 0.0f;
    repulsion = 0.0f;
    if (A.Num_Atoms <= 0 || !detail::Tables_Fit(A)) return;
    const float f = detail::Tolerance_Factor(A.Tol);
    float B1 = 0.0f, B2 = 0.0f, P = 0.0f;
    for (int ia = 1; ia <= A.Num_Atoms; ++ia) {
        Atom_Entry_Type& atom = A.Atom[ia - 1];
        if (form == Form::Repulsion && atom.Var[4] > 0.01f) continue;
        const int c = atom.Index[0];
        const int sign = atom.Charge < 0.0f ? -1 : 1;
        float Neff = 0.0f, V = 0.0f;
        for (int k = 1; k <= Neighbour_Table.Neighbour_Count[ia - 1]; ++k) {
            const Atom_Entry_Type& other = A.Atom[Neighbour_Table.Neighbour_Atom(k, ia) - 1];
            const int n = other.Index[0];
            const float d = Neighbour_Table.Neighbour_Distance(k, ia);
            const float R = A.Radius[c - 1] + A.Radius[n - 1];
            if ((other.Charge < 0.0f ? -1 : 1) == sign) {
                if (form == Form::Repulsion)
                    P += Pow18(0.8f * R / d);
                else
                    P += atom.Charge * other.Charge / d + Pow18(R / d);
            } else if (d <= R * f) {
                Neff += other.Var[0];
                V += other.Var[0] * std::exp((Pair_D0(c, n) - d) / Pair_B0(c, n));
            }
        }
        atom.Var[2] = Neff;
        const float r1 = V - std::fabs(atom.Charge);
        const float w = static_cast<float>(atom.Mult) * atom.Var[0];
        B1 += std::fabs(r1) * w;
        B2 += r1 * r1 * w;
    }
    repulsion = P;
    // A cell without atoms leaves nothing to average over: the index reads 0.
    if (A.N_Atoms_UCell == 0.0f) return;
    gii = rms ? 100.0f * std::sqrt(B2 / A.N_Atoms_UCell) : 100.0f * B1 / A.N_Atoms_UCell;
}

}  // namespace

void GII_With_Repulsion(BV_Atom_Config_Type& A, float& gii, float* repulsion, bool rms) {
    float P = 0.0f;
    Index_And_Repulsion(A, Form::Repulsion, rms, gii, P);
    if (repulsion) *repulsion = P;
}

void GII_Variant(BV_Atom_Config_Type& A, float& gii, float& repulsion) {
    Index_And_Repulsion(A, Form::Variant, false, gii, repulsion);
}

}  // namespace QZTV_Bond_Valence
