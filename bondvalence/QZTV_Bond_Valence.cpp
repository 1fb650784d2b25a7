// Bond-valence configuration, species and pair parameters.
#include "bondvalence/QZTV_Bond_Valence.h"

#include "bondvalence/QZTV_BV_Parameters.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "scattering/QZTV_Element_Tables.h"
#include "symmetry/QZTV_Symmetry.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace QZTV_Bond_Valence {

using namespace QZTV_BV_Parameters;
using QZTV_Symmetry::detail::Pad;

// Reduces an atom list to its distinct ion species with their radii, then sets d0, b and a
// reference number for the cation-anion pairs. Species_From_Atom_List numbers the cations before
// the anions, and Prepare_BV_Pairs and Set_External_BV_Pairs rely on that order when they address
// the symmetric pair tables by species number, counted from 1. The pair tables and the error state
// are shared by the whole process. A failure raises the flag through Set_Error and ends the
// routine early, so callers have to test the flag.
bool Bond_Valence_Error_Flag = false;
std::string Bond_Valence_Error_Message(Error_Message_Length, ' ');

platform::Array2<float> Pair_D0;
platform::Array2<float> Pair_B0;
platform::Array2<int> Pair_Ref;

// Nothing else here lowers the flag. Prepare_BV_Pairs tests it after the caller's lines, where an
// error left from before would pass for a new one.
void Init_Err_Bond_Valence() {
    Bond_Valence_Error_Flag = false;
    Bond_Valence_Error_Message.assign(Error_Message_Length, ' ');
}

namespace detail {
void Set_Error(std::string_view message) {
    Bond_Valence_Error_Flag = true;
    Bond_Valence_Error_Message = Pad(message, Error_Message_Length);
}

// Returns the species number counted from 1, or 0 when none matches; "fe+3" finds "FE+3" because
// the word is raised to upper case first.
int Species_Of_Word(const BV_Atom_Config_Type& A, std::string_view word) {
    const std::string key = QZTV_Strings::Upper_Case(Pad(word, 4));
    for (int k = 0; k < A.Num_Species; ++k)
        if (A.Species[k] == key) return k + 1;
    return 0;
}

int Line_Words(std::string_view line, std::span<std::string> words, std::size_t width) {
    // Cleared first, so that a slot the line does not fill holds no text from an earlier call.
    for (auto& w : words) w.clear();
    int n = 0;
    QZTV_Strings::Get_Words(line, words, n);
    for (auto& w : words) w = QZTV_Symmetry::detail::Cut(w, width);
    return n;
}

}  // namespace detail

namespace {

using detail::Set_Error;

// An atom named in a message: its label in all 20 characters, as the messages have always shown it.
std::string Atom_Message(const Atom_Entry_Type& atom, std::string_view what) {
    return " The Atom " + Pad(atom.Label, QZTV_Atoms::Label_Length) + std::string(what);
}

// The nearest integer to a charge, halves away from zero.
int Nearest_Charge(float charge) { return static_cast<int>(std::lround(charge)); }

// The 4-character species text of a chemical symbol and a charge of one digit: "FE+3", "O-2 ".
std::string Species_Text(std::string_view chem_symbol, int q) {
    // Two characters: 3 gives " 3", whose blank becomes the plus sign, and -2 gives "-2". A charge
    // of 12 would lose its first digit to the sign, so the caller refuses charges beyond 9
    // beforehand.
    std::string digits = platform::Format("(I2)", q);
    if (q > 0) digits[0] = '+';
    return Pad(QZTV_Strings::Remove_Blanks(QZTV_Strings::Upper_Case(Pad(chem_symbol, 2)) + digits), 4);
}

// Radius of the first entry of the ion-species table whose key is the species text.
float Species_Table_Radius(const std::string& species) {
    // Both sides are trimmed, so padding does not matter. An unknown species or an unloaded table
    // gives 0, which the caller replaces.
    for (const auto& e : Species_Table)
        if (QZTV_Strings::Trim(e.Symb) == QZTV_Strings::Trim(species)) return e.Radius;
    return 0.0f;
}

// Writes both halves of the tables, so that a reader may name the two species in either order.
void Set_Pair(int i, int j, float d0, float b0, int ref) {
    Pair_D0(i, j) = Pair_D0(j, i) = d0;
    Pair_B0(i, j) = Pair_B0(j, i) = b0;
    Pair_Ref(i, j) = Pair_Ref(j, i) = ref;
}

void Release_Pair_Sources(bool bvel) {
    Free_BV_Table();
    if (bvel) Free_BVEL_Table();
}

}  // namespace

// ---------------------------------------------------------------- configuration and species

void Allocate_BV_Atom_Config(int n, BV_Atom_Config_Type& A) {
    A.Num_Atoms = n;
    A.Num_Species = A.Num_Anions = A.Num_Cations = 0;
    A.Tol = 20.0f;
    A.N_Atoms_UCell = 0.0f;
    // The swap drops the old atoms, so that none survives into the new configuration; a zero or
    // negative n leaves the list empty.
    std::vector<Atom_Entry_Type>().swap(A.Atom);
    A.Atom.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (auto& atom : A.Atom) QZTV_Atoms::Init_Atom(atom);
}

// Species and Radius keep their contents, but with the counts at 0 the loops over species do not
// reach them.
void Free_BV_Atom_Config(BV_Atom_Config_Type& A) {
    std::vector<Atom_Entry_Type>().swap(A.Atom);
    A.Num_Atoms = A.Num_Species = A.Num_Anions = A.Num_Cations = 0;
}

void Species_From_Atom_List(BV_Atom_Config_Type& A, std::optional<int> General_Multiplicity,
                            std::optional<float> Tolerance, bool Covalent, bool Table_Radii) {
    if (A.Num_Atoms <= 0) return;
    // The smaller of the stated count and the real length, so that no loop runs past the list.
    const int n = std::min<int>(A.Num_Atoms, static_cast<int>(A.Atom.size()));
    if (Tolerance) A.Tol = *Tolerance;

    // Relative occupancies.  With the general multiplicity they are scaled so that the first
    // atom's is 1; a zero occupancy of the first atom or a zero multiplicity would divide by 0.
    if (General_Multiplicity) {
        const float M = static_cast<float>(*General_Multiplicity);
        if (A.Atom[0].Occ == 0.0f) return Set_Error(Atom_Message(A.Atom[0], "has zero occupancy"));
        for (int i = 0; i < n; ++i)
            if (A.Atom[i].Mult == 0) return Set_Error(Atom_Message(A.Atom[i], "has zero multiplicity"));
        // Example: M = 8 and a first atom with occupancy 0.25 and multiplicity 4 give 0.25 * 8 / 4
        // = 0.5, so f = 2. That atom gets w = 4 and a relative occupancy of 1; a second with
        // occupancy 1 and multiplicity 8 gets w = 2 and 2.
        const float f = 1.0f / (A.Atom[0].Occ * M / static_cast<float>(A.Atom[0].Mult));
        for (int i = 0; i < n; ++i) {
            Atom_Entry_Type& atom = A.Atom[i];
            const float w = M / static_cast<float>(atom.Mult) * f;
            atom.Var[0] = atom.Occ * w;
            // The sigma takes the same factor, which counts as exact: the first atom's own sigma
            // does not enter it.
            atom.Var[1] = atom.Occ_Sigma * w;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            A.Atom[i].Var[0] = A.Atom[i].Occ;
            A.Atom[i].Var[1] = A.Atom[i].Occ_Sigma;
        }
    }
    A.N_Atoms_UCell = 0.0f;
    // Uses the relative occupancies just set, so it must follow them; the example above gives 1 *
    // 4 + 2 * 8 = 20.
    for (int i = 0; i < n; ++i) A.N_Atoms_UCell += A.Atom[i].Var[0] * static_cast<float>(A.Atom[i].Mult);

    // Loaded only when empty, because the loader would overwrite entries that a caller has
    // changed.
    if (Table_Radii && Species_Table.empty()) Load_Species_Table();

    // Distinct species in the order first met; the text holds one charge digit.
    std::vector<std::string> cations, anions;
    for (int i = 0; i < n; ++i) {
        const Atom_Entry_Type& atom = A.Atom[i];
        const int q = Nearest_Charge(atom.Charge);
        // Charges are rounded first, so 0.4 counts as none. A return from this loop leaves the
        // occupancies rewritten but the species lists and counts as they were.
        if (q == 0) return Set_Error(Atom_Message(atom, "has not charge"));
        if (q > 9 || q < -9) return Set_Error(Atom_Message(atom, "has a charge that a species cannot hold (-9 to 9)"));
        const std::string text = Species_Text(atom.Chem_Symbol, q);
        auto& list = q < 0 ? anions : cations;
        if (std::find(list.begin(), list.end(), text) != list.end()) continue;
        // Tested after the search for duplicates, so a full list still accepts further atoms of
        // known species.
        if (static_cast<int>(cations.size() + anions.size()) == Max_Species)
            return Set_Error(" More than 50 different species in the atom list, at atom: " +
                             std::string(QZTV_Strings::Trim(atom.Label)));
        list.push_back(text);
    }
    // Each list is sorted by itself, so species numbers do not follow the atom order; joined
    // below, cations take 1 to Num_Cations and anions the rest.
    QZTV_Math_General::Sort_Strings(cations);
    QZTV_Math_General::Sort_Strings(anions);
    A.Num_Cations = static_cast<int>(cations.size());
    A.Num_Anions = static_cast<int>(anions.size());
    A.Num_Species = A.Num_Cations + A.Num_Anions;
    A.Species = cations;
    A.Species.insert(A.Species.end(), anions.begin(), anions.end());
    A.Radius.assign(static_cast<std::size_t>(A.Num_Species), 0.0f);

    const auto table_radius = [&](const std::string& species) {
        const float r = Species_Table_Radius(species);
        return r < 0.01f ? 1.0f : r;
    };
    for (int k = 0; k < A.Num_Cations; ++k) {
        const std::string& s = A.Species[k];
        // A cation's text has a plus sign: "FE+3" splits into "FE" and the digit 3.
        const std::size_t sign = s.find('+');
        const std::string element = s.substr(0, sign);
        float r;
        if (!Covalent)
            r = QZTV_Element_Tables::Element_Ionic_Radius(element, s[sign + 1] - '0');
        else if (!Table_Radii)
            r = QZTV_Element_Tables::Element_Covalent_Radius(element);
        else
            r = table_radius(s);
        // Replaces a missing radius from the element tables; table_radius has already put 1.0 for
        // its own.
        A.Radius[k] = r < 0.01f ? 0.8f : r;
    }
    for (int k = A.Num_Cations; k < A.Num_Species; ++k) {
        const std::string& s = A.Species[k];
        const int p = BV_Anion_Column(s);
        if (!Covalent)
            // An anion that the tables do not know takes the covalent radius of its element;
            // the pair set-up then reports it.
            A.Radius[k] = p > 0 ? BV_Anion_Radii[p - 1] : QZTV_Element_Tables::Element_Covalent_Radius(s);
        else if (!Table_Radii)
            A.Radius[k] = QZTV_Element_Tables::Element_Covalent_Radius(s);
        else
            A.Radius[k] = table_radius(s);
    }

    // A second pass, since the numbers are known only after the sort. The text is built as before,
    // so it matches a species; Index[0] counts from 1.
    for (int i = 0; i < n; ++i) {
        Atom_Entry_Type& atom = A.Atom[i];
        const std::string text = Species_Text(atom.Chem_Symbol, Nearest_Charge(atom.Charge));
        for (int k = 0; k < A.Num_Species; ++k)
            if (A.Species[k] == text) {
                atom.Index[0] = k + 1;
                break;
            }
    }
}

// ---------------------------------------------------------------- pair parameters

void Prepare_BV_Pairs(const BV_Atom_Config_Type& A, std::optional<int> N_Lines, Parameter_Lines Lines,
                      bool Use_BVEL_Table) {
    const int ns = A.Num_Species;
    if (ns <= 0) return Set_Error(" The number of different species is zero, tables cannot be set");
    if (static_cast<int>(A.Species.size()) < ns)
        return Set_Error(detail::Incomplete_Configuration);
    // Every pair starts without parameters, and pairs that no later step sets stay so. The b of
    // 0.37 is not zero because Bond_Valence_Value divides by it.
    Pair_D0.allocate(1, ns, 1, ns, 0.0f);
    Pair_B0.allocate(1, ns, 1, ns, 0.37f);
    Pair_Ref.allocate(1, ns, 1, ns, 0);
    Load_BV_Table();
    if (Use_BVEL_Table) Load_BVEL_Table();
    if (A.Num_Cations < 1) return Release_Pair_Sources(Use_BVEL_Table);

    for (int c = 1; c <= A.Num_Cations; ++c) {
        const std::string& T = A.Species[c - 1];
        const BVEL_Pair_Entry_Type* bvel = nullptr;
        const BV_Pair_Entry_Type* bv = nullptr;
        // The energy table is asked first, and the plain table only for a cation it lacks. The
        // choice holds for the whole cation: a single pair missing from the energy table is not
        // looked up in the other.
        if (Use_BVEL_Table)
            for (const auto& e : BVEL_Table)
                if (e.Symb == T) {
                    bvel = &e;
                    break;
                }
        if (!bvel)
            for (const auto& e : BV_Table)
                if (e.Symb == T) {
                    bv = &e;
                    break;
                }
        if (!bvel && !bv) {
            // Without lines a cation that no table lists ends the set-up; with lines its pairs
            // wait for them.
            if (!N_Lines) return Set_Error(" Cation not found on the internal list: " + T);
            continue;
        }
        for (int a = A.Num_Cations + 1; a <= ns; ++a) {
            const int p = BV_Anion_Column(A.Species[a - 1]);
            // Unlike a missing cation, an unknown anion ends the set-up even when the caller gives
            // lines.
            if (p == 0) return Set_Error(" Anion not found on the internal list: " + A.Species[a - 1]);
            const int k = p - 1;
            if (bvel) {
                // A pair that the energy table lacks has no b there: it takes the b of a pair
                // without parameters, so that no bond valence divides by zero.
                if (bvel->B_Par[k] == 0.0f)
                    Set_Pair(c, a, 0.0f, 0.37f, 0);
                else
                    Set_Pair(c, a, bvel->R0[k], bvel->B_Par[k], bvel->Refnum[k]);
            } else {
                Set_Pair(c, a, bv->D0[k], bv->B0[k], bv->Refnum[k]);
            }
        }
    }
    // The caller's lines go after every built-in value, so that each line stands whatever the
    // order of the species.
    if (N_Lines && *N_Lines > 0) {
        // A count without lines passes an empty span, which changes nothing.
        Set_External_BV_Pairs(A, *N_Lines, Lines ? *Lines : std::span<const std::string>{});
        if (Bond_Valence_Error_Flag) return;
    }
    Release_Pair_Sources(Use_BVEL_Table);
}

void Set_External_BV_Pairs(const BV_Atom_Config_Type& A, int N_Lines, std::span<const std::string> Lines) {
    if (N_Lines <= 0) return;
    const int ns = A.Num_Species;
    // The tables must already have been sized for this configuration, as Prepare_BV_Pairs does.
    if (!detail::Square_Table_Fits(Pair_D0, ns))
        return Set_Error(" The pair tables are not set up for the species of this configuration");
    const int count = std::min<int>(N_Lines, static_cast<int>(Lines.size()));
    for (int line = 0; line < count; ++line) {
        std::array<std::string, 5> words;
        const int n = detail::Line_Words(Lines[line], words, 10);
        // Blank lines are skipped. A faulty line stops the reading, and the pairs set by earlier
        // lines keep their new values.
        if (n <= 0) continue;
        if (n < 3) return Set_Error("Cation-Anion D0,b parameters must be provided");
        const int i1 = detail::Species_Of_Word(A, words[0]);
        const int i2 = detail::Species_Of_Word(A, words[1]);
        if (i1 == 0 || i2 == 0) return Set_Error("The given Cation or Anion cannot be found in the atom list");
        // The two species may come in either order. Cations have the lower numbers, so lo exceeds
        // Num_Cations only when both are anions.
        const int lo = std::min(i1, i2), hi = std::max(i1, i2);
        if (lo > A.Num_Cations) return Set_Error("One of the given cations is not found in the atom list");
        // A line of three words keeps this b; a fourth word replaces it and must be above zero,
        // being a divisor later.
        float d0 = 0.0f, b0 = 0.37f;
        bool numbers = platform::List_Read(words[2], d0) == 0;
        if (n >= 4) numbers = numbers && platform::List_Read(words[3], b0) == 0 && b0 > 0.0f;
        if (!numbers) return Set_Error("Cation-Anion D0,b parameters must be provided");
        Set_Pair(lo, hi, d0, b0, 0);
    }
}

void Bond_Valence_Value(float d0, float b0, float d, float sigma_d, float& s, float& sigma_s) {
    // At d = d0 the valence is 1, and it falls as d grows: d0 = 2.0, b0 = 0.37 and d = 2.37 give
    // exp(-1), about 0.368.
    s = std::exp((d0 - d) / b0);
    // The slope of s with distance has the size s / b0, so a sigma_d of 0.01 gives about 0.0099
    // there; d0 and b0 count as exact.
    sigma_s = s * sigma_d / b0;
}

}  // namespace QZTV_Bond_Valence
