// Bond-valence sums, coordination, distortion and the global instability indices of a
// configuration, from the neighbours that the geometry module's distance listing found.
#include "bondvalence/QZTV_BV_Parameters.h"
#include "bondvalence/QZTV_Bond_Valence.h"
#include "crystal/QZTV_Geometry.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry.h"

#include <cmath>

namespace QZTV_Bond_Valence {

namespace {

using detail::Set_Error;
using QZTV_Geometry::Neighbour_Table;

const std::string Rule48(48, '-');
const std::string Rule67(67, '-');

// The order matches the gii array built at the end of Calc_BVS. Both the listing and the summary
// pair text, value and unit by position, so a change here must be made in all three arrays.
constexpr std::array<std::string_view, 4> Index_Texts{
    " =>  Old Global Instability Index (  GII=SQRT{SUM{|BVS-abs(q)|^2}/Num_Atoms} ) =",
    " =>  Normalized   GII(a)=       SUM {|BVS-abs(q)|  *mult}       /N_Atoms_UCell =",
    " =>  Normalized   GII(b)=       SUM {|BVS-abs(q)|  *mult/abs(q)}/N_Atoms_UCell =",
    " =>  Normalized   GII(c)= SQRT{ SUM {|BVS-abs(q)|^2*mult}       /N_Atoms_UCell}=",
};
// The third index is a percentage because the deviations it sums already carry a factor of 100.
// The other three are multiplied by 100 when gii is filled.
constexpr std::array<std::string_view, 4> Index_Units{" /100", " /100", " %", " /100"};

// A label as the record holds it, 20 characters: the A4 fields show its first four.
std::string Label20(const Atom_Entry_Type& atom) { return QZTV_Symmetry::detail::Pad(atom.Label, 20); }

// A scaled standard deviation as printed: the nearest integer, halves upward (never negative).
long long Rounded(float x) { return std::llround(static_cast<double>(x)); }

}  // namespace

// Turns a tolerance in percent into a factor on the sum of two radii: 10 gives 1.1. A zero,
// negative or tiny tolerance falls back to 1.2, so it can't be used to ask for a cut-off at
// exactly the sum.
float detail::Tolerance_Factor(float tol) {
    const float t = tol / 100.0f;
    return t <= 0.001f ? 1.2f : 1.0f + t;
}

// Checks the sizes and index ranges that Calc_BVS and Write_Pair_List then use without testing. It
// stops at the first failure with the error state set, so the caller only has to return.
bool detail::Tables_Fit(const BV_Atom_Config_Type& A) {
    const int n = A.Num_Atoms, ns = A.Num_Species;
    if (static_cast<int>(A.Atom.size()) < n || static_cast<int>(A.Species.size()) < ns ||
        static_cast<int>(A.Radius.size()) < ns) {
        Set_Error(detail::Incomplete_Configuration);
        return false;
    }
    if (!detail::Square_Table_Fits(Pair_D0, ns)) {
        Set_Error(" The pair tables are not set up for the species of this configuration");
        return false;
    }
    // Species numbers count from 1 and later index Radius and the pair tables directly, so 0 or a
    // number beyond Num_Species must stop the calculation here.
    for (int i = 0; i < n; ++i) {
        const int sp = A.Atom[i].Index[0];
        if (sp < 1 || sp > ns) {
            Set_Error(" The Atom " + std::string(QZTV_Strings::Trim(A.Atom[i].Label)) + " has no species number");
            return false;
        }
    }
    const auto& T = Neighbour_Table;
    // With no atoms the neighbour arrays may still be unallocated. The n == 0 test comes first so
    // that ubound is not asked of them.
    const bool sized = T.Atom_Count >= n && static_cast<int>(T.Neighbour_Count.size()) >= n &&
                       (n == 0 || (T.Neighbour_Atom.allocated() && T.Neighbour_Atom.ubound(2) >= n &&
                                   T.Neighbour_Distance.allocated() && T.Neighbour_Sigma.allocated()));
    bool fits = sized;
    // Starting from sized keeps the loop from reading a table that is too small, and the scan ends
    // at the first bad entry.
    for (int i = 0; fits && i < n; ++i) {
        const int count = T.Neighbour_Count[i];
        // The count is held to Max_Neighbours as well as to the table's first extent, because
        // Max_Neighbours is also the stride used to find an atom's gradients in Calc_BVS.
        if (count > T.Max_Neighbours || count > T.Neighbour_Atom.ubound(1)) fits = false;
        for (int k = 1; fits && k <= count; ++k) {
            const int j = T.Neighbour_Atom(k, i + 1);
            if (j < 1 || j > n) fits = false;
        }
    }
    if (!fits) Set_Error(" The neighbour table does not describe the atoms of the bond-valence configuration");
    return fits;
}

// Relies on the species order: cations take numbers 1 to Num_Cations and the anions follow
// directly. With 2 cations and 1 anion it lists the pairs (1,3) and (2,3).
void detail::Write_Pair_List(int unit, const BV_Atom_Config_Type& A) {
    using platform::Write;
    for (int i = 1; i <= A.Num_Cations; ++i)
        for (int a = A.Num_Cations + 1; a <= A.Num_Cations + A.Num_Anions; ++a) {
            // A reference number outside the list prints as an empty text instead of indexing past
            // its end.
            const int ref = Pair_Ref(i, a);
            const std::string_view text =
                ref >= 0 && ref < QZTV_BV_Parameters::Num_BV_References ? QZTV_BV_Parameters::BV_References[ref] : "";
            Write(unit, "(A,I3,A,A4,A,I3,A,A4,A,F6.3,A,F6.3,A,A)", "   Type", i, ": ", A.Species[i - 1], " with type", a,
                  ": ", A.Species[a - 1], " d0=", Pair_D0(i, a), "    B0=", Pair_B0(i, a), "   => Reference: ",
                  QZTV_Strings::Trim(text));
            Write(unit, "(A,A4,A,F6.3,A,A,A4,A,F6.3,A,/)", "   Cation (Eff. radius): ", A.Species[i - 1], "(",
                  A.Radius[i - 1], ")   ", "   Anion  (Eff. radius): ", A.Species[a - 1], "(", A.Radius[a - 1], ")");
        }
}

// Works on the neighbour table as it stands, so the distances must have been calculated for this
// same configuration first. Parameter or table errors return before the summary file is opened. A
// failure to open that file only sets the error state, and the calculation goes on.
void Calc_BVS(const BV_Atom_Config_Type& A, std::optional<int> listing_unit, std::optional<int> N_Lines,
              Parameter_Lines Lines, std::optional<std::string_view> file_name) {
    using platform::Write;
    Init_Err_Bond_Valence();

    const float f = detail::Tolerance_Factor(A.Tol);
    const bool listing = listing_unit.has_value();
    const int lun = listing_unit.value_or(0);

    if (listing) {
        Write(lun, "(/,A)", "  " + Rule48);
        Write(lun, "(A)", "  {--- BOND-VALENCE AND POLYHEDRA DISTORTIONS ---}");
        Write(lun, "(A,/)", "  " + Rule48);
        Write(lun, "(A)", " Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}");
        Write(lun, "(A,/)", N_Lines ? "   (read from external conditions)" : "   (data read from internal table)");
    }
    // Caller lines are applied only when both the count and the lines are given. Otherwise the
    // pair tables are used as an earlier set-up left them.
    if (N_Lines && Lines) {
        Set_External_BV_Pairs(A, *N_Lines, *Lines);
        // Parameters from a failing line would make every later number wrong.
        if (Bond_Valence_Error_Flag) return;
    }
    // Comes after the external lines so that the pair tables are checked in the state in which the
    // sums will use them.
    if (!detail::Tables_Fit(A)) return;

    if (listing) detail::Write_Pair_List(lun, A);

    // The summary file is made anew at every call; when it cannot be had, the listing is still
    // written and the error state names the file.
    const std::string name =
        file_name ? std::string(QZTV_Strings::Trim(*file_name)) + "_sum.bvs" : std::string("summary.bvs");
    // From here on a negative sum means there is no summary file, and each later write to it tests
    // for that.
    int sum = QZTV_Strings::Get_Free_Unit();
    if (sum < 0) {
        Set_Error(" No free logical unit for the bond-valence summary file: " + name);
    } else {
        platform::Open_Options opt;
        opt.status = platform::File_Status::Replace;
        opt.action = platform::File_Action::Write;
        opt.append = true;
        if (platform::Open_Unit(sum, name, opt) != 0) {
            Set_Error(" The bond-valence summary file cannot be created: " + name);
            sum = -1;
        }
    }
    if (sum >= 0) {
        Write(sum, "(A)", "  Subroutine Calc_BVS (XQJ-JQV, version: March-2005)");
        if (file_name)
            Write(sum, "(A)", "  Title: Summary of Bond-Valence calculations for file: " +
                                  std::string(QZTV_Strings::Trim(*file_name)) + ".kxq");
        else
            Write(sum, "(A)", "  Title: Summary of Bond-Valence calculations ");
        Write(sum, "(A)", "   Atom      Coord  D_aver Sigm   Distort(x10-4)    Valence    BVSum(Sigma)");
    }

    const auto& T = Neighbour_Table;
    // Running sums for the four indices, in the order of Index_Texts. A0 adds plain squares per
    // listed atom, while the other three are weighted by multiplicity and occupancy.
    float A0 = 0.0f, A1 = 0.0f, A2 = 0.0f, A3 = 0.0f;
    for (int ia = 1; ia <= A.Num_Atoms; ++ia) {
        const Atom_Entry_Type& atom = A.Atom[ia - 1];
        const std::string label = Label20(atom);
        if (listing) {
            Write(lun, "(/,/,A)", "    " + Rule67);
            Write(lun, "(A,A4,A,F6.3,A,I3,A)", " => Bond-valence and coordination of atom: ", label,
                  " occupancy: ", atom.Var[0], "(", Rounded(1000.0f * atom.Var[1]), ")");
            Write(lun, "(A,/)", "    " + Rule67);
        }
        // A charge of zero counts as positive, here and for the neighbours, so a neutral atom is
        // bonded only to negative ones.
        const int sign = atom.Charge < 0.0f ? -1 : 1;
        const int c = atom.Index[0];
        int N = 0, n_last = 0;
        float Neff = 0.0f, sum_d = 0.0f, sum_d2 = 0.0f, sum_sd2 = 0.0f, V = 0.0f, sum_sv2 = 0.0f, sum_v2 = 0.0f;
        // The sum's shift in the parameters the distances move with: its bonds share the central
        // atom, and often the cell and the coordinates of their neighbours, so their deviations do
        // not add in quadrature.
        QZTV_Geometry::Parameter_Terms sum_gradient, sum_magnitude, distance_gradient, distance_magnitude;
        const int count = T.Neighbour_Count[ia - 1];
        for (int k = 1; k <= count; ++k) {
            const int j = T.Neighbour_Atom(k, ia);
            const Atom_Entry_Type& other = A.Atom[j - 1];
            if ((other.Charge < 0.0f ? -1 : 1) == sign) continue;
            const int n = other.Index[0];
            const float d = T.Neighbour_Distance(k, ia);
            // A neighbour exactly at the limit is kept. Radii of 0.72 and 1.40 with f = 1.2 accept
            // distances up to 2.544.
            if (d > (A.Radius[c - 1] + A.Radius[n - 1]) * f) continue;
            const float sd = T.Neighbour_Sigma(k, ia);
            const float o = other.Var[0];
            // With d0 = 1.759, B0 = 0.37 and d = 2.0 this gives exp(-0.651) = 0.521. A neighbour
            // of occupancy 0.5 then adds 0.261 to the sum.
            const float s = std::exp((Pair_D0(c, n) - d) / Pair_B0(c, n));
            const float v = o * s;
            // The derivative of s with distance is -s/B0. The sign is dropped because this value
            // is only printed or squared.
            const float sv = o * s * sd / Pair_B0(c, n);
            if (!T.Neighbour_Gradient.empty()) {
                // The gradients lie in one flat array with Max_Neighbours slots per atom, counted
                // from 0. For ia = 2, k = 3 and 10 slots the index is 12.
                const std::size_t at = std::size_t(ia - 1) * std::size_t(T.Max_Neighbours) + std::size_t(k - 1);
                // The sign matters here, unlike in sv: terms from different bonds that move with
                // the same parameter can cancel or add up. The magnitudes are summed beside them
                // without sign.
                const double dv = -double(v) / double(Pair_B0(c, n));
                QZTV_Geometry::Add_Terms(sum_gradient, T.Neighbour_Gradient[at], dv);
                QZTV_Geometry::Add_Terms(sum_magnitude, T.Neighbour_Magnitude[at], std::fabs(dv));
                // The average distance shares them too (divided by N below).
                QZTV_Geometry::Add_Terms(distance_gradient, T.Neighbour_Gradient[at], 1.0);
                QZTV_Geometry::Add_Terms(distance_magnitude, T.Neighbour_Magnitude[at], 1.0);
            }
            ++N;
            Neff += o;
            sum_d += d;
            sum_d2 += d * d;
            sum_sd2 += sd * sd;
            V += v;
            sum_sv2 += sv * sv;
            sum_v2 += v * v;
            // Only the last accepted neighbour's species is kept. The predicted distance uses its
            // parameters, which is why the listing limits that value to atoms with a single
            // neighbour species.
            n_last = n;
            if (listing)
                Write(lun, "(A,A4,A,A4,A,F8.4,A,I4,A,F6.3,A,I3,A)", " (", label, ")-(", Label20(other), ") :", d, "(",
                      Rounded(10000.0f * sd), ")  ", v, "(", Rounded(1000.0f * sv), ")");
        }
        if (N == 0) {
            if (listing) {
                platform::List_Write(lun, " => Warning!! atom: ", label,
                                     " is non-coordinated");
                platform::List_Write(lun, "    Increase the tolerance factor for ionic radii");
            }
            // An atom without bonds adds nothing to the four sums and gets no summary line, but
            // the divisors of the indices do not change.
            continue;
        }
        const float q = atom.Charge;
        const float Nf = static_cast<float>(N);
        const float D = sum_d / Nf;
        const double distance_variance = QZTV_Geometry::Neighbour_Variance(T, distance_gradient, distance_magnitude);
        // The variance belongs to the sum of N distances, so its root is divided by N. A negative
        // variance selects the quadrature sum of the separate deviations instead.
        const float sD = distance_variance >= 0.0 ? float(std::sqrt(distance_variance)) / Nf : std::sqrt(sum_sd2) / Nf;
        // Mean square over squared mean, less one, in units of 1E-04. Distances 2.0 and 2.2 give
        // 4.42 / 4.41 - 1, about 22.7, and equal distances give 0 apart from rounding.
        const float distortion = (sum_d2 / Nf / (D * D) - 1.0f) * 10000.0f;
        const double propagated = QZTV_Geometry::Neighbour_Variance(T, sum_gradient, sum_magnitude);
        const float sV = propagated >= 0.0 ? float(std::sqrt(propagated)) : std::sqrt(sum_sv2);
        // Positive when the atom receives more valence than its charge asks for. A sum of 1.9 for
        // charge -2 gives r1 = -0.1 and a deviation of 5 per cent.
        const float r1 = V - std::fabs(q);
        const float dev = 100.0f * std::fabs(r1 / q);
        // Root mean square spread of the bond valences about their mean. For nearly equal bonds
        // rounding can make the difference slightly negative, and fabs keeps the root from
        // becoming NaN.
        const float r2 = std::sqrt(std::fabs(sum_v2 / Nf - (V / Nf) * (V / Nf)));
        // Neighbours all of occupancy 0 leave no single bond valence to speak of.
        const float S = Neff != 0.0f ? std::fabs(q) / Neff : 0.0f;
        // The valence formula solved for the distance. With S = 1/3, d0 = 1.759 and B0 = 0.37 the
        // result is 1.759 + 0.37 x 1.0986 = 2.165. The test on Neff also avoids the logarithm of
        // zero.
        const float predicted = Neff != 0.0f ? Pair_D0(c, n_last) - Pair_B0(c, n_last) * std::log(S) : 0.0f;
        const float w = static_cast<float>(atom.Mult) * atom.Var[0];
        A0 += r1 * r1;
        A1 += std::fabs(r1) * w;
        A2 += dev * w;
        A3 += r1 * r1 * w;
        // The index sums are complete by now, so they come out the same with or without a listing.
        // The atom's line in the summary file lies below this point and is therefore written only
        // along with a listing.
        if (!listing) continue;
        Write(lun, "(/,A,I5,A,F5.2,A,A4)", " Coordination number: ", N, "      Eff.Coor. number: ", Neff,
              "  for atom: ", label);
        Write(lun, "(A,F8.4,A,I4,A,F8.3,A)", " Average distance  :", D, "(", Rounded(10000.0f * sD),
              ")  Distortion:  ", distortion, " xE-04");
        Write(lun, "(A,F8.4,A,F6.3)", " Predicted distance:", predicted, "        Single bond-valence S=", S);
        Write(lun, "(38X,A,F8.3)", "Valence: ", q);
        // Deviations in brackets count units of the third decimal here, so 0.012 prints as 12.
        // Distances are scaled by 10000 to match their four decimals.
        Write(lun, "(41X,A,F8.3,A,I3,A)", "Sums: ", V, "(", Rounded(1000.0f * sV), ")");
        Write(lun, "(A,2F8.3)", " Deviation from the Valence Sum Rule (r1,%dev):", r1, dev);
        Write(lun, "(A)", " {r1=Sumj(sij)-Vi, %dev=100abs(r1)/Vi} ");
        Write(lun, "(A,F8.3)", " Deviation from the Equal Valence Rule    (r2):", r2);
        Write(lun, "(A)", " {r2=<sij-<sij>>rms}");
        if (sum >= 0)
            Write(sum, "(4X,A4,4X,F6.2,F8.4,A,I4,A,F14.3,F12.3,F12.3,A,I3,A)", label, Neff, D, "(",
                  Rounded(10000.0f * sD), ")", distortion, q, V, "(", Rounded(1000.0f * sV), ")");
    }

    // With no atoms, or none in the cell, the indices have nothing to average: they read 0.
    const float n_atoms = static_cast<float>(A.Num_Atoms);
    const float n_cell = A.N_Atoms_UCell;
    // One atom with r1 = -0.1, multiplicity 4 and full occupancy in a cell of 8 atoms gives 10 for
    // the first index and 100 x 0.4 / 8 = 5 for the second.
    const std::array<float, 4> gii{
        n_atoms != 0.0f ? 100.0f * std::sqrt(A0 / n_atoms) : 0.0f,
        n_cell != 0.0f ? 100.0f * A1 / n_cell : 0.0f,
        n_cell != 0.0f ? A2 / n_cell : 0.0f,
        n_cell != 0.0f ? 100.0f * std::sqrt(A3 / n_cell) : 0.0f,
    };

    if (listing) {
        Write(lun, "(/,A)", " => Lines concerning predicted average distances and single");
        Write(lun, "(A)", "    bond-valence values, as well as the deviations from the");
        Write(lun, "(A)", "    Equal Valence Rule,  apply only to those central atoms");
        Write(lun, "(A)", "    having N coordination-atoms of the same chemical species. ");
        Write(lun, "(A)", "    (The term 'single bond-valence' refers to the valence value");
        Write(lun, "(A,/)", "    of a single bond for a regular polyhedron, so S=Valence/N)");
        Write(lun, "(/,A)",
              " => The Old Global Instability Index (GII) is calculated with the atoms of the asymetric unit "
              "(Num_Atoms).");
        Write(lun, "(A)",
              "    The normalized GII(a,b,c) below are calculated using the sum over asymmetric unit but multiplying ");
        Write(lun, "(A)",
              "    differences by the multiplicity of the site. N_Atoms_UCell is the total number of atoms in the ");
        Write(lun, "(A,/)",
              "    conventional unit cell. In all cases the result of the different expressions is multiplied by "
              "100.0");
        for (int k = 0; k < 4; ++k) Write(lun, "(A,F7.2,A)", Index_Texts[k], gii[k], Index_Units[k]);
    }
    if (sum >= 0) {
        for (int k = 0; k < 4; ++k) Write(sum, "(A,F7.2,A)", Index_Texts[k], gii[k], Index_Units[k]);
        // Nothing returns between the opening and this point, so a unit that was opened is also
        // closed.
        platform::Close_Unit(sum);
    }
}

}  // namespace QZTV_Bond_Valence
