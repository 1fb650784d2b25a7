// Maps of a test ion over a grid of the cell: its bond-valence sum (with the volume open to it
// or the favourable positions) and its bond-valence energy (with its minimum and the volume
// within an energy window), each as a map text file and a .pgrid grid file.
#include "bondvalence/QZTV_BV_Parameters.h"
#include "bondvalence/QZTV_Bond_Valence.h"
#include "crystal/QZTV_Geometry.h"
#include "formats/QZTV_Grid_Export.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <cmath>

namespace QZTV_Bond_Valence {

namespace {

using detail::Set_Error;
using QZTV_Atoms::Atom_Set_Type;
using QZTV_Atoms::Vec3;
using QZTV_Cell_Metrics::Cell_Type;
using QZTV_Symmetry::SpaceGroup_Type;
using platform::Write;

// Maps a test ion over a grid of the cell, by bond-valence sum or by energy. Both maps first let
// Find_Test_Ion build the expanded atoms without the test species, then run For_Grid, which hands
// each point its lattice translations, and For_Images, which hands each atom's image distances
// within the cutoff to the summing code. The pair tables for the same configuration must be
// prepared beforehand, since the maps only check their size. The filled map then goes to the
// optional or fixed text file, and last to the grid file.
std::string Trimmed(std::string_view text) { return std::string(QZTV_Strings::Trim(text)); }

// The atoms of the cell around a test ion: every atom but those of the test species, expanded by
// the group, and what the test ion is.
struct Map_Atoms {
    Atom_Set_Type work;       // the configuration's atoms, the test species inactive
    Atom_Set_Type expanded;   // every active atom at all its positions in the conventional cell
    int species = 0;          // species number of the test ion
    float charge = 0.0f;
    float radius = 0.0f;
    // Compared with Sign_Of of every other atom to tell like-charged ions, which repel, from
    // counter-ions, which bond.
    int sign = 1;
    std::string text;         // its species text as the configuration spells it
};

// A charge of zero counts as positive.
int Sign_Of(float charge) { return charge < 0.0f ? -1 : 1; }

// False, with the error state set, when the test ion is not among the species or an atom of the
// cell has no species (or one outside the configuration's species).
bool Find_Test_Ion(const BV_Atom_Config_Type& A, const SpaceGroup_Type& SpG, std::string_view test_ion,
                   Map_Atoms& m) {
    QZTV_Atoms::Allocate_Atom_List(A.Num_Atoms, m.work);
    // The atoms are copied because some are switched off below, and the caller's configuration
    // must stay as it is.
    for (int i = 0; i < A.Num_Atoms && i < static_cast<int>(A.Atom.size()); ++i) m.work.Atom[i] = A.Atom[i];
    const std::string T = QZTV_Strings::Upper_Case(QZTV_Symmetry::detail::Pad(test_ion, 4));
    bool found = false;
    for (auto& atom : m.work.Atom) {
        const int s = atom.Index[0];
        // An atom without a valid species number cannot be compared by text; it stays active here
        // and is caught after the expansion if it is still in the list.
        if (s < 1 || s > A.Num_Species || s > static_cast<int>(A.Species.size())) continue;
        if (QZTV_Strings::Trim(QZTV_Strings::Upper_Case(A.Species[s - 1])) != QZTV_Strings::Trim(T)) continue;
        // Every atom of the test species is switched off, so the ion does not interact with its
        // own kind. Charge, radius and text are overwritten at each match, so the last matching
        // atom supplies them.
        atom.Active = false;
        found = true;
        m.species = s;
        m.charge = atom.Charge;
        m.radius = A.Radius[s - 1];
        m.text = A.Species[s - 1];
        m.sign = Sign_Of(atom.Charge);
    }
    if (!found) {
        Set_Error("The point atom " + std::string(test_ion) + " is not in the Species Table");
        return false;
    }
    QZTV_Atoms::Expand_Atoms_In_Cell(SpG, m.work, m.expanded, true);
    // Both maps index the radii and pair tables with Index[0] - 1 or Index[0] unchecked, so a bad
    // number has to stop the map here.
    for (const auto& atom : m.expanded.Atom) {
        const int t = atom.Index[0];
        if (t < 1 || t > A.Num_Species) {
            Set_Error("The atom " + Trimmed(atom.Label) + " is not in the Species Table");
            return false;
        }
    }
    return true;
}

// The lattice translations along one axis whose images of an atom can lie within the half-width
// of a point's coordinate: trunc(x - h), less one when x - h is zero or negative, to trunc(x + h).
std::pair<int, int> Translation_Range(float x, float h) {
    // The cast cuts toward zero, so a negative bound needs one more step down: x 0.25 with h 1.5
    // gives -1.25, cut to -1 and lowered to -2, and 1.75, cut to 1, hence -2 to 1. This suits
    // sites with coordinates from 0 to below 1, whose image under translation t lies between t and
    // t + 1.
    const float lo = x - h;
    return {static_cast<int>(lo) - (lo <= 0.0f ? 1 : 0), static_cast<int>(x + h)};
}

// Calls visit(d) for every image of `site` within `cutoff` of the point p, the distance raised
// to 0.0001 A, translations tc outermost and ta innermost.
template <class Visit>
void For_Images(const Vec3& p, const Vec3& site, const std::array<std::pair<int, int>, 3>& range, float cutoff,
                const Cell_Type& cell, Visit visit) {
    for (int tc = range[2].first; tc <= range[2].second; ++tc)
        for (int tb = range[1].first; tb <= range[1].second; ++tb)
            for (int ta = range[0].first; ta <= range[0].second; ++ta) {
                const Vec3 image{site[0] + static_cast<float>(ta), site[1] + static_cast<float>(tb),
                                 site[2] + static_cast<float>(tc)};
                float d = QZTV_Geometry::Distance_Fractional(p, image, cell);
                // The visitors divide by d, so a grid point lying exactly on an atom would
                // otherwise divide by zero.
                if (d < 0.0001f) d = 0.0001f;
                // The translation ranges span a box, so images in it can still lie beyond the
                // cutoff and are dropped here. An image exactly at the cutoff is kept.
                if (d > cutoff) continue;
                visit(d);
            }
}

// The fractional position of grid point (i, j, k), from the reciprocals of the dimensions.
Vec3 Grid_Point(int i, int j, int k, float rx, float ry, float rz) {
    // Indices start at 1, so the first point lies at 0 and the last at (n - 1)/n; the far face is
    // left out because it repeats the near one. With n = 4 the coordinates are 0, 0.25, 0.5 and
    // 0.75.
    return {static_cast<float>(i - 1) * rx, static_cast<float>(j - 1) * ry, static_cast<float>(k - 1) * rz};
}

// Calls point(i, j, k, p, range) for every grid point, i fastest.
template <class Point>
void For_Grid(int nx, int ny, int nz, float cutoff, const Cell_Type& cell, Point point) {
    const float rx = 1.0f / static_cast<float>(nx), ry = 1.0f / static_cast<float>(ny),
                rz = 1.0f / static_cast<float>(nz);
    // The cutoff is expressed in fractions of each cell edge to match the fractional coordinates:
    // 10 angstroms along an edge of 5 gives a half-width of 2.
    const float dx = cutoff / cell.Cell_Lengths[0], dy = cutoff / cell.Cell_Lengths[1],
                dz = cutoff / cell.Cell_Lengths[2];
    for (int k = 1; k <= nz; ++k)
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                const Vec3 p = Grid_Point(i, j, k, rx, ry, rz);
                // The ranges depend on the point alone, so they are worked out once here and
                // reused for every atom.
                point(i, j, k, p,
                      std::array<std::pair<int, int>, 3>{Translation_Range(p[0], dx), Translation_Range(p[1], dy),
                                                         Translation_Range(p[2], dz)});
            }
}

// a b c sqrt(|1 - cos^2 alpha - cos^2 beta - cos^2 gamma + 2 cos alpha cos beta cos gamma|).
float Cell_Volume_Of(const Cell_Type& cell) {
    const float ca = QZTV_Math_General::Cosd_sp(cell.Cell_Angles[0]);
    const float cb = QZTV_Math_General::Cosd_sp(cell.Cell_Angles[1]);
    const float cg = QZTV_Math_General::Cosd_sp(cell.Cell_Angles[2]);
    // The absolute value keeps rounding from putting a negative number under the root. With three
    // right angles the cosines vanish and the volume is the product of the edges.
    return cell.Cell_Lengths[0] * cell.Cell_Lengths[1] * cell.Cell_Lengths[2] *
           std::sqrt(std::fabs(1.0f - ca * ca - cb * cb - cg * cg + 2.0f * ca * cb * cg));
}

// A map file, replaced, on a free unit; -1 with the error state naming the file when it cannot
// be had.
int Open_Map_File(const std::string& name) {
    const int unit = QZTV_Strings::Get_Free_Unit();
    platform::Open_Options opt;
    opt.status = platform::File_Status::Replace;
    opt.action = platform::File_Action::Write;
    // No free unit and a failed opening are reported alike. Both callers return on -1, so the grid
    // file is not written either.
    if (unit < 0 || platform::Open_Unit(unit, name, opt) != 0) {
        Set_Error(" The map file cannot be created: " + name);
        return -1;
    }
    return unit;
}

void Write_Cell_Group_Cutoff(int unit, const Cell_Type& cell, const SpaceGroup_Type& SpG, float cutoff) {
    Write(unit, "(A,3F12.4,3X,3F8.3)", "CELL ", cell.Cell_Lengths, cell.Cell_Angles);
    Write(unit, "(A)", "SPGR  " + Trimmed(SpG.HM_Symbol));
    Write(unit, "(A,F10.4,A)", " => Global distance cutoff:", cutoff, " angstroms");
}

void Write_Volume_Records(int unit, float delta, std::string_view delta_unit, float volume, const Cell_Type& cell) {
    Write(unit, "(/,A,F10.4,A)", "Value of delta for volumen calculation:", delta, delta_unit);
    Write(unit, "(A,F10.4,A)", "Available volume for ion mobility in the unit cell:", volume, " angstroms^3");
    // The percentage divides by the volume stored in the cell, which must therefore be set; the
    // available volume itself comes from Cell_Volume_Of.
    Write(unit, "(A,F10.4,A)", "Volume  fraction for ion mobility in the unit cell:", 100.0f * volume / cell.Cell_Volume,
          "%");
}

void Write_Grid_Head(int unit, int nx, int ny, int nz) {
    Write(unit, "(A)", "! Grid values: ndimx,ndimy,ndimz [0,ndimx-1] [0,ndimy-1] [0,ndimz-1]  ");
    // After the three dimensions come the first and last index on each axis, counted from 0: a 10
    // x 10 x 10 grid gives 10 10 10 0 9 0 9 0 9.
    Write(unit, "(A,9I6)", "GRID ", nx, ny, nz, 0, nx - 1, 0, ny - 1, 0, nz - 1);
}

void Write_Density_Block(int unit, const platform::Array3<float>& map, int nx, int ny, int nz) {
    Write(unit, "(A)", "DENSITY_MAP");
    std::vector<float> values;
    // Converting the first factor makes the whole product std::size_t, so a large grid does not
    // overflow int.
    values.reserve(static_cast<std::size_t>(nx) * ny * nz);
    // The values are laid out with i fastest, then j, then k, whatever the array's own storage
    // order. The format then breaks them into records of ten.
    for (int k = 1; k <= nz; ++k)
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) values.push_back(map(i, j, k));
    Write(unit, "(10E14.5)", values);
}

// The grid file; a failure of the grid writer is reported in the bond-valence error state.
void Write_Map_Grid(const platform::Array3<float>& map, const Cell_Type& cell, std::string_view title,
                    const std::string& name) {
    // The writer's flag is cleared first, so an error left from an earlier export is not reported
    // as a failure of this one.
    QZTV_Grid_Export::Grid_Export_Error = false;
    QZTV_Grid_Export::Write_Grid_File(map, cell, title, name, "P");
    if (QZTV_Grid_Export::Grid_Export_Error) Set_Error(" " + Trimmed(QZTV_Grid_Export::Grid_Export_Error_Message));
}

}  // namespace

void Species_Radius(std::string_view species, float& radius) {
    using QZTV_BV_Parameters::Species_Table;
    // The table stays loaded afterwards, so repeated calls do not load it again.
    if (Species_Table.empty()) QZTV_BV_Parameters::Load_Species_Table();
    radius = 0.0f;
    for (const auto& e : Species_Table)
        if (QZTV_Strings::Trim(e.Symb) == QZTV_Strings::Trim(species)) {
            radius = e.Radius;
            break;
        }
    // An unknown species still has radius 0 at this point, so it takes the same default as a
    // tabulated radius that is too small. The comparison above ignores outer blanks but not case.
    if (radius < 0.01f) radius = 1.0f;
}

// ---------------------------------------------------------------- bond-valence-sum map

void BVS_Map(const BV_Atom_Config_Type& A, const SpaceGroup_Type& SpG, const Cell_Type& Cell, std::string_view root,
             int ndimx, int ndimy, int ndimz, std::string_view test_ion, float cutoff, std::optional<float> delta,
             float* volume) {
    // An empty configuration or grid returns without setting the error state, and volume is left
    // untouched.
    if (A.Num_Atoms < 1 || ndimx < 1 || ndimy < 1 || ndimz < 1) return;
    if (!detail::Square_Table_Fits(Pair_D0, A.Num_Species) || !detail::Square_Table_Fits(Pair_B0, A.Num_Species) ||
        !detail::Square_Table_Fits(Pair_Ref, A.Num_Species))
        return Set_Error(" The pair tables are not set up for the species of this configuration");
    Map_Atoms m;
    if (!Find_Test_Ion(A, SpG, test_ion, m)) return;

    platform::Array3<float> map(1, ndimx, 1, ndimy, 1, ndimz, 0.0f);
    // A favourable position, its bond-valence sum and how far that sum is from the valence of the
    // ion.
    struct Candidate {
        Vec3 x;
        float sum, deviation;
    };
    std::vector<Candidate> candidates;
    // The list of favourable positions is limited to as many entries as the grid has points along
    // the first axis.
    const std::size_t room = static_cast<std::size_t>(ndimx);

    // The valence: the number after the sign of the test species text.
    std::size_t sign_at = m.text.find('+');
    if (sign_at == std::string::npos) sign_at = m.text.find('-');
    float V = 0.0f;
    if (sign_at != std::string::npos) platform::List_Read(m.text.substr(sign_at + 1), V);

    int counted = 0;
    For_Grid(ndimx, ndimy, ndimz, cutoff, Cell, [&](int i, int j, int k, const Vec3& p, const auto& range) {
        float S = 0.0f, R = 0.0f;
        for (const auto& atom : m.expanded.Atom) {
            const int t = atom.Index[0];
            // The contact distance is slightly less than the sum of the two radii and serves only
            // the repulsion of like-charged ions.
            const float contact = 0.99f * (m.radius + A.Radius[t - 1]);
            const bool like = Sign_Of(atom.Charge) == m.sign;
            const float d0 = Pair_D0(m.species, t), b0 = Pair_B0(m.species, t), w = atom.Var[0];
            For_Images(p, atom.X, range, cutoff, Cell, [&](float d) {
                if (like) {
                    // The products build (contact/d)^18. One image alone reaches the 0.01 limit
                    // used below at a ratio of about 0.774, that is, at about 1.29 times the
                    // contact distance. The occupancy does not weaken this term, unlike the
                    // bond-valence sum.
                    const float r = contact / d, r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
                    R += r8 * r8 * r2;
                } else {
                    // A fully occupied site at d = d0 adds 1, and every further b0 of distance
                    // divides the contribution by e.
                    S += w * std::exp((d0 - d) / b0);
                }
            });
        }
        const float D = std::fabs(S - V);
        if (delta) {
            // Points that fail either test keep the 0 the map was created with, so the map shows
            // only the region open to the ion.
            if (D <= *delta && R <= 0.01f) {
                map(i, j, k) = S;
                ++counted;
            }
            return;
        }
        if (D < 0.15f && candidates.size() < room) {
            bool same = false;
            for (auto& c : candidates)
                if (QZTV_Geometry::Distance_Fractional(c.x, p, Cell) < 0.8f) {
                    same = true;
                    // A point near a listed position does not make a new entry but takes its place
                    // when its own sum is closer to the valence. With valence 1, a listed sum of
                    // 0.90 gives way to 0.95. Only the first listed position within range is
                    // considered.
                    if (std::fabs(V - c.sum) > D) c = {p, S, D};
                    break;
                }
            if (!same) candidates.push_back({p, S, D});
        }
        map(i, j, k) = S;
    });

    std::vector<int> order(candidates.size());
    if (!delta && !candidates.empty()) {
        std::vector<float> deviations;
        for (const auto& c : candidates) deviations.push_back(c.deviation);
        // The sort leaves the candidates in place and fills order with their ranking by deviation;
        // the ranks count from 1, hence the subtraction where they are used below.
        QZTV_Math_General::Sort_R(deviations, static_cast<int>(deviations.size()), order);
    }
    float available = 0.0f;
    if (delta && volume) {
        // Each grid point stands for an equal part of the cell: in a cell of 400 cubic angstroms
        // with 20 x 20 x 20 points a point is worth 0.05, so 300 accepted points make 15.
        const float per_point = Cell_Volume_Of(Cell) / static_cast<float>(ndimx * ndimy * ndimz);
        available = static_cast<float>(counted) * per_point;
        *volume = available;
    }

    const std::string root_name = Trimmed(root);
    const int unit = Open_Map_File(root_name + ".map");
    if (unit < 0) return;
    Write(unit, "(A)", "BVS Map Calculations using Tarvolt Program");
    Write(unit, "(A)", "BVS Map for species " + Trimmed(m.text));
    Write_Cell_Group_Cutoff(unit, Cell, SpG, cutoff);
    Write(unit, "(/,A)", " Bond-Valence parameters (d0,B0) for Zachariasen formula:  s= exp{(d0-d)/B0}");
    Write(unit, "(A,/)", "   (data read from internal table or provided by the user)");
    detail::Write_Pair_List(unit, A);
    Write(unit, "(A)", "! List ot atoms  ");
    for (int n = 0; n < A.Num_Atoms; ++n) {
        const auto& atom = A.Atom[n];
        const std::string head = "Atom " + Trimmed(atom.Label) + "  " + QZTV_Symmetry::detail::Pad(atom.Scatt_Symbol, 4);
        Write(unit, "(A,5F12.5)", QZTV_Symmetry::detail::Pad(head, 19), atom.X, atom.Biso, atom.Occ);
    }
    // With delta the volume is reported only if the caller asked for it, and no positions are
    // listed, since none were collected.
    if (delta) {
        if (volume) Write_Volume_Records(unit, *delta, "", available, Cell);
    } else {
        Write(unit, "(A)", "! List ot favourable positions for inserting the species " + Trimmed(m.text));
        for (std::size_t r = 0; r < order.size(); ++r) {
            const Candidate& c = candidates[static_cast<std::size_t>(order[r] - 1)];
            Write(unit, "(A,I4,A,3F10.5,A,F8.3)", "#", static_cast<int>(r) + 1, "  Position: (", c.x, ")  Valence: ",
                  c.sum);
        }
    }
    Write_Grid_Head(unit, ndimx, ndimy, ndimz);
    Write_Density_Block(unit, map, ndimx, ndimy, ndimz);
    platform::Close_Unit(unit);
    Write_Map_Grid(map, Cell, "Bond Valence Map", root_name + "_bvs");
}

// ---------------------------------------------------------------- bond-valence-energy map

void BVEL_Map(const BV_Atom_Config_Type& A, const SpaceGroup_Type& SpG, const Cell_Type& Cell,
              std::string_view Grid_Root, int nx, int ny, int nz, std::string_view Test_Ion, float Dr_Max,
              std::optional<float> Delta_E, float* Mobility_Volume, float* E_Min, int* N_Pixels,
              std::optional<bool> Density_Form, platform::Array3<float>* Energy_Grid) {
    using QZTV_BV_Parameters::Species_Table;
    // The caller's grid is emptied at once, so after any early return it holds nothing rather than
    // an earlier map.
    if (Energy_Grid) *Energy_Grid = platform::Array3<float>();
    if (A.Num_Atoms < 1 || nx < 1 || ny < 1 || nz < 1) return;
    const int ns = A.Num_Species;
    bool fits = detail::Square_Table_Fits(Pair_Ref, ns);
    for (const auto* t : {&BVEL_Av_Coord, &BVEL_R0, &BVEL_R_Cutoff, &BVEL_D0, &BVEL_Rmin, &BVEL_Alpha})
        fits = fits && detail::Square_Table_Fits(*t, ns);
    if (!fits) return Set_Error(" The energy tables are not set up for the species of this configuration");

    // Principal quantum numbers of the species, and of the test ion.
    if (Species_Table.empty()) QZTV_BV_Parameters::Load_Species_Table();
    const std::string T = QZTV_Strings::Upper_Case(QZTV_Symmetry::detail::Pad(Test_Ion, 4));
    // Zero stands for a species with no row in the table; the check after Find_Test_Ion relies on
    // this.
    std::vector<float> quantum(static_cast<std::size_t>(ns), 0.0f);
    float nt = 0.0f;
    for (int k = 0; k < ns; ++k) {
        const std::string text = QZTV_Strings::Upper_Case(QZTV_Symmetry::detail::Pad(A.Species[k], 4));
        for (const auto& e : Species_Table)
            if (e.Symb == text) {
                quantum[k] = static_cast<float>(e.Principal_Quantum_Number);
                break;
            }
        if (text == T) nt = quantum[k];
    }

    Map_Atoms m;
    if (!Find_Test_Ion(A, SpG, Test_Ion, m)) return;
    // The Coulomb factor 1/sqrt(nt nn) has no value for a species without a quantum number.
    for (const auto& atom : m.expanded.Atom) {
        const int t = atom.Index[0];
        // Only like-charged atoms enter the Coulomb term, so a counter-ion without a quantum
        // number is accepted.
        if (Sign_Of(atom.Charge) != m.sign || (nt != 0.0f && quantum[t - 1] != 0.0f)) continue;
        const std::string& lacking = nt == 0.0f ? m.text : A.Species[t - 1];
        return Set_Error(" No principal quantum number for the Coulomb term of species: " + Trimmed(lacking));
    }

    platform::Array3<float> map(1, nx, 1, ny, 1, nz, 0.0f);
    // Counts the images within the cutoff at each point, Morse and Coulomb terms together, for the
    // listing with one record per point.
    platform::Array3<int> contributions(1, nx, 1, ny, 1, nz, 0);
    if (N_Pixels) *N_Pixels = 0;
    const int s = m.species;
    For_Grid(nx, ny, nz, Dr_Max, Cell, [&](int i, int j, int k, const Vec3& p, const auto& range) {
        float M = 0.0f, C = 0.0f;
        for (const auto& atom : m.expanded.Atom) {
            const int t = atom.Index[0];
            const bool like = Sign_Of(atom.Charge) == m.sign;
            const float qn = atom.Charge, w = atom.Var[0];
            // The tables are symmetric, so the test ion's species can be the first index whether
            // it is a cation or an anion.
            const float D0 = BVEL_D0(s, t), Rmin = BVEL_Rmin(s, t), alpha = BVEL_Alpha(s, t);
            // The screening length grows with the two radii: 0.76 and 1.40 give 0.74 x 2.16, about
            // 1.6 angstroms.
            const float rho = 0.74f * (m.radius + A.Radius[t - 1]);
            // Quantum numbers 3 and 2 give 1/sqrt(6), about 0.41. Counter-ions get 0 without
            // evaluating the root, since their quantum number may be missing.
            const float f = like ? 1.0f / std::sqrt(nt * quantum[t - 1]) : 0.0f;
            // This is the value of the screened term at the cutoff. Subtracting it below makes
            // each Coulomb contribution reach 0 at Dr_Max, so the energy does not jump when an
            // image crosses the cutoff.
            const float e0 = std::erfc(Dr_Max / rho) / Dr_Max;
            For_Images(p, atom.X, range, Dr_Max, Cell, [&](float d) {
                ++contributions(i, j, k);
                if (like) {
                    C += m.charge * qn * f * w * (std::erfc(d / rho) / d - e0);
                } else {
                    // At d = Rmin the exponential is 1 and e is 0, so the term is -D0 w, its
                    // lowest value. Far away e approaches -1 and the term vanishes; at short
                    // distance the square makes it strongly repulsive.
                    const float e = std::exp(alpha * (Rmin - d)) - 1.0f;
                    M += D0 * w * (e * e - 1.0f);
                }
            });
        }
        // The constant scales only the Coulomb part. The two parts are combined in double
        // precision and rounded once when stored.
        map(i, j, k) = static_cast<float>(static_cast<double>(M) + 14.399645 * static_cast<double>(C));
    });

    // If one of the four arguments is missing, the minimum and volume are not computed; N_Pixels,
    // when given, then holds the 0 set earlier.
    const bool volume_asked = Delta_E && Mobility_Volume && E_Min && N_Pixels;
    if (volume_asked) {
        // Starting from a real grid point needs no artificial upper bound, and the check at the
        // top ensures that point exists.
        float lowest = map(1, 1, 1);
        for (int k = 1; k <= nz; ++k)
            for (int j = 1; j <= ny; ++j)
                for (int i = 1; i <= nx; ++i) lowest = std::min(lowest, map(i, j, k));
        *E_Min = lowest;
        // The comparison adds 1 for each point inside the window, so with a window of zero or more
        // the minimum itself is always counted.
        int count = 0;
        for (int k = 1; k <= nz; ++k)
            for (int j = 1; j <= ny; ++j)
                for (int i = 1; i <= nx; ++i) count += map(i, j, k) <= lowest + *Delta_E;
        *N_Pixels = count;
        *Mobility_Volume = static_cast<float>(count) * Cell_Volume_Of(Cell) / static_cast<float>(nx * ny * nz);
    }

    const std::string root_name = Trimmed(Grid_Root);
    // Whether Density_Form is given decides if the text file is written; its value only chooses
    // the layout at the end. The two must not be confused when testing it.
    if (Density_Form) {
        const int unit = Open_Map_File(root_name + ".map");
        // Minimum, volume and pixel count have already been returned by now, but Energy_Grid stays
        // empty.
        if (unit < 0) return;
        Write(unit, "(A)", "BVEL Map Calculations using Tarvolt Program");
        Write(unit, "(A)", "BVEL Map for species " + Trimmed(m.text));
        Write_Cell_Group_Cutoff(unit, Cell, SpG, Dr_Max);
        Write(unit, "(A)",
              " Bond-Valence Energy parameters (D0,Rmin,alpha) for Morse Potential:  D0*[{exp(alpha(dmin-d))-1}^2-1]");
        Write(unit, "(A,/)", "   (data read from internal table or provided by the user)");
        for (int i = 1; i <= A.Num_Cations; ++i)
            for (int j = A.Num_Cations + 1; j <= A.Num_Cations + A.Num_Anions; ++j) {
                // The reference number is checked before it indexes the reference list; one
                // outside the list prints an empty text.
                const int ref = Pair_Ref(i, j);
                const std::string_view text = ref >= 0 && ref < QZTV_BV_Parameters::Num_BV_References
                                                  ? QZTV_BV_Parameters::BV_References[ref]
                                                  : "";
                Write(unit, "(A,I3,A,A4,A,I3,A,A4)", "   Type", i, ": ", A.Species[i - 1], " with type", j, ": ",
                      A.Species[j - 1]);
                Write(unit, "(A,F9.5,A,F9.5,A,F9.5)", "    D0  =", BVEL_D0(i, j), "       Rmin =", BVEL_Rmin(i, j),
                      "  Alpha =", BVEL_Alpha(i, j));
                Write(unit, "(A,F9.5,A,F9.5,A,F9.5,A,A)", "  Av. Coord.=", BVEL_Av_Coord(i, j), "    R0  =",
                      BVEL_R0(i, j), "   R-cutoff =", BVEL_R_Cutoff(i, j), "   => Reference: ",
                      QZTV_Strings::Trim(text));
                Write(unit, "(A,A4,A,F6.3,A,A,A4,A,F6.3,A,/)", "   Cation (Eff. radius): ", A.Species[i - 1], "(",
                      A.Radius[i - 1], ")   ", "   Anion  (Eff. radius): ", A.Species[j - 1], "(", A.Radius[j - 1],
                      ")");
            }
        // The quantum numbers are kept as floating-point values for the Coulomb factor and rounded
        // back to integers for the integer field.
        Write(unit, "(A,I3,A,A)", "   Principal Quantum Number (test ion): ", static_cast<int>(std::lround(nt)),
              " for species: ", Trimmed(Test_Ion));
        for (int k = 0; k < ns; ++k)
            Write(unit, "(A,I3,A,A4)", "   Principal Quantum Number: ", static_cast<int>(std::lround(quantum[k])),
                  " for species: ", A.Species[k]);
        Write(unit, "(A)", " List of atoms  ");
        Write(unit, "(A)", "      Label  Species       X           Y           Z         Biso     OccFactor    Occupancy ");
        const auto label6 = [](const std::string& label) { return QZTV_Symmetry::detail::Cut(label, 6); };
        for (const auto& atom : m.work.Atom) {
            // Atoms of the test species were switched off in Find_Test_Ion, so this list shows
            // just the atoms that act on the ion, as does the expanded list below.
            if (!atom.Active) continue;
            Write(unit, "(A,A6,1X,A6,T20,6F12.5)", "Atom ", label6(atom.Label),
                  QZTV_Symmetry::detail::Pad(atom.Scatt_Symbol, 4), atom.X, atom.Biso, atom.Occ, atom.Var[0]);
        }
        Write(unit, "(/,A)", " Expanded List of atoms  ");
        Write(unit, "(A)",
              "    #      Label  Species     X           Y           Z         Biso     OccFactor    Occupancy ");
        for (std::size_t n = 0; n < m.expanded.Atom.size(); ++n) {
            const auto& atom = m.expanded.Atom[n];
            Write(unit, "(I5,A,A6,1X,A6,T24,6F12.5)", static_cast<int>(n) + 1, " Atom ", label6(atom.Label),
                  QZTV_Symmetry::detail::Pad(atom.Scatt_Symbol, 4), atom.X, atom.Biso, atom.Occ, atom.Var[0]);
        }
        // Tested again because the values behind these pointers exist only when all four arguments
        // were given.
        if (volume_asked) {
            Write_Volume_Records(unit, *Delta_E, " eV", *Mobility_Volume, Cell);
            Write(unit, "(A,F10.4,A,I8)", "Minum Energy (in eV):", *E_Min,
                  "  Number of pixels with Emin < Energy < Emin+Delta: ", *N_Pixels);
        }
        Write_Grid_Head(unit, nx, ny, nz);
        if (*Density_Form) {
            Write_Density_Block(unit, map, nx, ny, nz);
        } else {
            Write(unit, "(A)", "    X         Y         Z        Energy(eV)   #Contr.Terms");
            const float rx = 1.0f / static_cast<float>(nx), ry = 1.0f / static_cast<float>(ny),
                        rz = 1.0f / static_cast<float>(nz);
            // The coordinates come from the same Grid_Point used to fill the map, so each record
            // shows the position at which its energy was computed. A record with 0 terms has
            // energy 0 because no image lay within the cutoff.
            for (int k = 1; k <= nz; ++k)
                for (int j = 1; j <= ny; ++j)
                    for (int i = 1; i <= nx; ++i)
                        Write(unit, "(3F10.5,F14.6,I12)", Grid_Point(i, j, k, rx, ry, rz), map(i, j, k),
                              contributions(i, j, k));
        }
        platform::Close_Unit(unit);
    }
    // The copy is made before the grid file is written, so the caller has the map even if that
    // writer fails.
    if (Energy_Grid) *Energy_Grid = map;
    Write_Map_Grid(map, Cell, "Bond Valence Energy Landscape", root_name + "_bvel");
}

}  // namespace QZTV_Bond_Valence
