// Bond-valence-energy (Morse) parameters of every cation-anion pair of a configuration.
#include "bondvalence/QZTV_BV_Parameters.h"
#include "bondvalence/QZTV_Bond_Valence.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

#include <array>
#include <cmath>

namespace QZTV_Bond_Valence {

using namespace QZTV_BV_Parameters;

// Fills one set of square tables with the Morse parameters of the cation-anion pairs, indexed by
// species number. Prepare_BVEL_Pairs sizes and zeroes them, then takes each cation either through
// the energy and ion-species tables, where Derived computes depth and minimum, or through the
// cation table, whose values are copied. A cation without a usable row goes to
// Set_External_BVEL_Pairs, which parses the caller's lines and needs the tables already sized.
// Every value is stored through Set_Morse_Pair, which keeps the tables symmetric and also writes
// Pair_Ref.
platform::Array2<float> BVEL_Av_Coord;
platform::Array2<float> BVEL_R0;
platform::Array2<float> BVEL_R_Cutoff;
platform::Array2<float> BVEL_D0;
platform::Array2<float> BVEL_Rmin;
platform::Array2<float> BVEL_Alpha;

namespace {

using detail::Set_Error;

// The member order matters: Derived and the other callers build this by position, and the six
// numbers follow the word order of a parameter line, Nc, R0, cut-off, D0, Rmin, alpha.
struct Morse {
    float av_coord, r0, r_cutoff, d0, rmin, alpha;
    int ref;
};

// Both (i, j) and (j, i) are written, so a reader may look a pair up from either ion; BVEL_Map
// reads the row of its test ion whether that is a cation or an anion.
void Set_Morse_Pair(int i, int j, const Morse& m) {
    for (auto [a, b] : {std::pair{i, j}, std::pair{j, i}}) {
        BVEL_Av_Coord(a, b) = m.av_coord;
        BVEL_R0(a, b) = m.r0;
        BVEL_R_Cutoff(a, b) = m.r_cutoff;
        BVEL_D0(a, b) = m.d0;
        BVEL_Rmin(a, b) = m.rmin;
        BVEL_Alpha(a, b) = m.alpha;
        Pair_Ref(a, b) = m.ref;
    }
}

// The row of the ion-species table whose key is the species text in all four characters.
const BV_Species_Entry_Type* Species_Row(const std::string& text) {
    for (const auto& e : Species_Table)
        if (e.Symb == text) return &e;
    // Null means no row; otherwise the pointer is into Species_Table itself and holds only while
    // that table stays loaded.
    return nullptr;
}

// The Morse parameters of a pair from its bond-valence parameters R0, b and coordination Nc and
// the two ions: the minimum lies where one bond of the cation's average coordination carries its
// share of the valence, corrected by the ions' softness, and the depth follows the valences and
// principal quantum numbers (halved for main-group ions).
Morse Derived(const BV_Species_Entry_Type& cation, const BV_Species_Entry_Type& anion, float r0, float b, float nc,
              float rc, int ref) {
    // A coordination below 0.1 is taken as absent and replaced by 6, which also keeps the division
    // by nc in the logarithm finite. The replaced value is what gets stored.
    if (nc < 0.1f) nc = 6.0f;
    const int vc = std::abs(cation.Charge), va = std::abs(anion.Charge);
    // With equal softness, R0 1.8, b 0.37, a cation of charge 1 and Nc 4, this is 0.9185 x 1.8 -
    // 0.37 ln(1/4) = 1.653 + 0.513 = 2.166. A higher coordination gives each bond a smaller share
    // and so a longer Rmin.
    const float rmin = (0.9185f + 0.2285f * std::fabs(cation.Softness - anion.Softness)) * r0 -
                       b * std::log(static_cast<float>(vc) / nc);
    const float valences = static_cast<float>(vc * va);
    const float quantum = std::sqrt(static_cast<float>(cation.Principal_Quantum_Number * anion.Principal_Quantum_Number));
    // Carrying on with Rmin 2.166, an anion of charge -2 and quantum numbers 3 and 2: the first
    // form gives 14.4 x 2 x 0.1369 / (2.449 x 2 x 2.166), about 0.37. The second form takes the
    // root of the charge product and drops the factor 2. Only the cation's block decides between
    // them.
    const float d0 = cation.Block_Type <= 1 ? 14.4f * valences * (b * b) / (quantum * 2.0f * rmin)
                                            : 14.4f * std::sqrt(valences) * (b * b) / (quantum * rmin);
    return {nc, r0, rc, d0, rmin, 1.0f / b, ref};
}

}  // namespace

void Prepare_BVEL_Pairs(const BV_Atom_Config_Type& A, std::optional<int> N_Lines, Parameter_Lines Lines,
                        bool Use_Softness) {
    const int ns = A.Num_Species;
    if (ns <= 0) return Set_Error(" The number of different species is zero, tables cannot be set");
    if (static_cast<int>(A.Species.size()) < ns) return Set_Error(detail::Incomplete_Configuration);
    // All tables are resized and cleared on each call, so nothing of an earlier configuration
    // remains. Pair_Ref is cleared with them, although the bond-valence pair tables use it too:
    // its references belong to whichever set was prepared last.
    for (auto* t : {&BVEL_Av_Coord, &BVEL_R0, &BVEL_R_Cutoff, &BVEL_D0, &BVEL_Rmin, &BVEL_Alpha}) t->allocate(1, ns, 1, ns, 0.0f);
    Pair_Ref.allocate(1, ns, 1, ns, 0);

    // A cation that the table lacks: the caller's lines, or the end of the set-up.
    const auto missing = [&](const std::string& cation) {
        if (!N_Lines) {
            Set_Error(" Cation not found on the internal list: " + cation);
            return false;
        }
        // Without Lines an empty span is passed and no pair is set. The result is read from the
        // shared error flag, which is not cleared here, so a flag still set from an earlier step
        // also ends the set-up.
        Set_External_BVEL_Pairs(A, *N_Lines, Lines ? *Lines : std::span<const std::string>{});
        return !Bond_Valence_Error_Flag;
    };

    if (Use_Softness) {
        Load_Species_Table();
        Load_BVEL_Table();
        for (int i = 1; i <= A.Num_Cations; ++i) {
            const std::string& cation = A.Species[i - 1];
            const BVEL_Pair_Entry_Type* entry = nullptr;
            for (const auto& e : BVEL_Table)
                if (e.Symb == cation) {
                    entry = &e;
                    break;
                }
            // The derivation needs both the energy parameters and the ion's own row, so a cation
            // lacking either one is handled as missing.
            const BV_Species_Entry_Type* cation_row = entry ? Species_Row(cation) : nullptr;
            if (!cation_row) {
                if (!missing(cation)) return;
                continue;
            }
            for (int j = A.Num_Cations + 1; j <= ns; ++j) {
                const std::string& anion = A.Species[j - 1];
                const int p = BV_Anion_Column(anion);
                const BV_Species_Entry_Type* anion_row = p > 0 ? Species_Row(anion) : nullptr;
                if (!anion_row) return Set_Error(" Anion not found on the internal list: " + anion);
                const int k = p - 1;
                const float r0 = entry->R0[k], b = entry->B_Par[k];
                // R0 and b that add up to practically nothing mark a pair the table does not
                // cover, which ends the set-up instead of storing a meaningless minimum.
                if (r0 + b < 1.0e-5f)
                    return Set_Error(" Bond-Valence parameters not found for pair: " +
                                     std::string(QZTV_Strings::Trim(cation)) + "-" + std::string(BV_Anions[k]));
                Set_Morse_Pair(i, j, Derived(*cation_row, *anion_row, r0, b, entry->Av_Coord[k], entry->R_Cutoff[k],
                                             entry->Refnum[k]));
            }
        }
        // The release comes after the loop because entry and the species rows point into these
        // tables.
        Free_BVEL_Table();
        Free_Species_Table();
        return;
    }

    Load_Cation_Table();
    for (int i = 1; i <= A.Num_Cations; ++i) {
        const std::string& cation = A.Species[i - 1];
        // The keys of this table are one character longer than a species text, so a blank is
        // appended before the exact comparison.
        const std::string key = cation + " ";
        const BV_Cation_Entry_Type* row = nullptr;
        for (const auto& e : Cation_Table)
            if (e.Symb == key) {
                row = &e;
                break;
            }
        // A row without parameters is a cation that the table lacks.
        if (!row || (row->R0 == 0.0f && row->Alpha == 0.0f)) {
            if (!missing(cation)) return;
            continue;
        }
        for (int j = A.Num_Cations + 1; j <= ns; ++j) {
            if (A.Species[j - 1] != "O-2 ") return Set_Error(" Anion not found on the internal list: " + A.Species[j - 1]);
            Set_Morse_Pair(i, j, {row->Av_Coord, row->R0, row->R_Cutoff, row->D0, row->Rmin, row->Alpha, row->Refnum});
        }
    }
    Free_Cation_Table();
}

void Set_External_BVEL_Pairs(const BV_Atom_Config_Type& A, int N_Lines, std::span<const std::string> Lines) {
    if (N_Lines <= 0) return;
    const int ns = A.Num_Species;
    bool fits = detail::Square_Table_Fits(Pair_Ref, ns);
    for (const auto* t : {&BVEL_Av_Coord, &BVEL_R0, &BVEL_R_Cutoff, &BVEL_D0, &BVEL_Rmin, &BVEL_Alpha})
        fits = fits && detail::Square_Table_Fits(*t, ns);
    if (!fits) return Set_Error(" The energy tables are not set up for the species of this configuration");
    const std::string numbers_wanted = "Cation-Anion {Nc,R0,D0,Rmin,alpha} parameters must be provided";
    // The smaller of the announced and the actual number of lines is used, so a large N_Lines
    // cannot read past the span.
    const int count = std::min<int>(N_Lines, static_cast<int>(Lines.size()));
    for (int line = 0; line < count; ++line) {
        std::array<std::string, 9> words;
        const int n = detail::Line_Words(Lines[line], words, 12);
        // Blank lines are skipped without an error; a line with one to seven words is an error.
        // Values from the lines before a failing one stay in the tables.
        if (n <= 0) continue;
        if (n < 8) return Set_Error(numbers_wanted);
        int i1 = detail::Species_Of_Word(A, words[0]);
        int i2 = detail::Species_Of_Word(A, words[1]);
        if (i1 == 0 || i2 == 0) return Set_Error("The given Cation or Anion cannot be found in the atom list");
        // Cations carry the lower species numbers, so ordering the two numbers puts the cation
        // first. With two cations, a line giving species 3 and then 1 becomes the pair (1, 3);
        // species 3 and 4 would leave 3 in front and be refused.
        if (i1 > i2) std::swap(i1, i2);
        if (i1 > A.Num_Cations) return Set_Error("One of the given cations is not found in the atom list");
        std::array<float, 6> v{};
        for (int k = 0; k < 6; ++k)
            if (platform::List_Read(words[2 + k], v[k]) != 0) return Set_Error(numbers_wanted);
        Set_Morse_Pair(i1, i2, {v[0], v[1], v[2], v[3], v[4], v[5], 0});
    }
}

}  // namespace QZTV_Bond_Valence
