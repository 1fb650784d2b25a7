// Space-group tables: fillers, removers and look-ups over the constant rows of
// QZTV_Symmetry_Tables_Data.cpp.
#include "symmetry/QZTV_Symmetry_Tables.h"

#include "numerics/QZTV_Strings.h"

#include <cctype>
#include <climits>

namespace QZTV_Symmetry_Tables {

// Turns constant data rows into shared module tables and finds entries in them by group number or
// symbol. The generator look-up fills its table once, guarded by a flag, while the info and
// Wyckoff look-ups fill theirs whenever they find it empty, so a removed table comes back at the
// next search. The index searches count from 1 and return 0 for no match; the generator look-up
// reports through the error flag and message instead. Filling takes no lock, so callers using
// several threads must serialise the first use.
std::array<std::string, 230> Generator_Table;
bool Generator_Table_Filled = false;
bool Symmetry_Tables_Error_Flag = false;
std::string Symmetry_Tables_Error_Message;
std::vector<SpaceGroup_Info_Type> SpaceGroup_Info_Table;
std::vector<std::string> Setting_Equivalence_Table;
std::vector<Wyckoff_Info_Type> Wyckoff_Table;

namespace {

constexpr std::size_t Generator_Entry_Length = 120;
constexpr std::size_t Generator_Symbol_Columns = 10;
constexpr std::size_t Equivalence_Record_Length = 91;
constexpr std::size_t Message_Length = 150;

using QZTV_Strings::Field;
using QZTV_Strings::Padded;

// Free-format read of the first value of a text as a 4-byte integer.  The value starts at the
// first non-blank character and ends at a blank, a comma, a slash or the end of the text.  Only
// an optional sign followed by decimal digits that fit 4 bytes counts as a number.
bool Read_Group_Number(std::string_view text, int& number) {
    // Succeeds only if the whole first value is a number: "62, x" gives 62, while "P 21/c" stops
    // at "P" and is left to the symbol search. On failure `number` keeps its old value.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != ',' && text[j] != '/') ++j;
    std::string_view value = text.substr(i, j - i);
    if (value.empty()) return false;
    bool negative = false;
    std::size_t k = 0;
    if (value[0] == '+' || value[0] == '-') {
        negative = value[0] == '-';
        k = 1;
    }
    if (k == value.size()) return false;
    long long n = 0;
    for (; k < value.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(value[k]))) return false;
        n = n * 10 + (value[k] - '0');
        // The limit is one above INT_MAX so that the digits of -2147483648 survive until the sign
        // is applied. Stopping here also keeps n * 10 far inside the range of long long, however
        // many digits follow.
        if (n > static_cast<long long>(INT_MAX) + 1) return false;
    }
    if (negative) n = -n;
    // Refuses +2147483648, which the looser limit in the loop lets through.
    if (n > INT_MAX || n < INT_MIN) return false;
    number = static_cast<int>(n);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- generator table

void Set_Generator_Table() {
    // Row n must describe group n + 1, because the look-up uses the group number minus one as
    // index, and there may be no more rows than the 230 entries of the table. The symbol takes
    // columns 1 to 10, the colon column 11 and a blank column 12, so the generators start in
    // column 13.
    for (std::size_t n = 0; n < Data::Generator_Rows.size(); ++n) {
        const auto& row = Data::Generator_Rows[n];
        std::string entry = Padded(row.symbol, Generator_Symbol_Columns);
        entry += ": ";
        entry += row.generators;
        Generator_Table[n] = Padded(entry, Generator_Entry_Length);
    }
}

// Accepts a group number or a symbol. The error flag is cleared on entry, so it describes the
// latest call only; on failure `generators` comes back empty.
void Generators_From_Table(std::string_view space_group, std::string& generators) {
    Symmetry_Tables_Error_Flag = false;
    if (!Generator_Table_Filled) {
        Set_Generator_Table();
        Generator_Table_Filled = true;
    }

    int selected = 0;   // entry number 1 to 230, 0 for none
    int number = 0;
    if (Read_Group_Number(space_group, number)) {
        // A number out of range, such as 231, leaves `selected` at 0 and goes straight to the
        // error; it is not tried as a symbol.
        if (number >= 1 && number <= 230) selected = number;
    } else {
        // Compared as a symbol: case ignored on both sides, trailing blanks ignored, every other
        // blank significant.
        const std::string wanted = QZTV_Strings::Upper_Case(QZTV_Strings::Trim(space_group));
        for (std::size_t n = 0; n < Generator_Table.size(); ++n) {
            const std::string key =
                QZTV_Strings::Upper_Case(Field(Generator_Table[n], Generator_Symbol_Columns));
            if (key == wanted) {
                selected = static_cast<int>(n) + 1;
                break;
            }
        }
    }

    if (selected == 0) {
        Symmetry_Tables_Error_Flag = true;
        Symmetry_Tables_Error_Message =
            std::string(Field(" Error in the symbol or number of the space group", Message_Length));
        generators.clear();
        return;
    }
    // Columns 12 to 120: a blank, then the list.
    generators = std::string(QZTV_Strings::Trim(std::string_view(Generator_Table[selected - 1]).substr(11)));
}

// ---------------------------------------------------------------- fillers

void Set_SpaceGroup_Info_Table() {
    // A table that already has entries is rewritten in place without resizing, so it must hold at
    // least as many entries as there are data rows. The row order is kept, and the searches depend
    // on it: the first match wins, and the Wyckoff fallback reads neighbouring rows.
    if (SpaceGroup_Info_Table.empty()) SpaceGroup_Info_Table.resize(Data::Info_Rows.size());
    for (std::size_t i = 0; i < Data::Info_Rows.size(); ++i) {
        const auto& row = Data::Info_Rows[i];
        auto& rec = SpaceGroup_Info_Table[i];
        rec.Group_Number = row.number;
        rec.HM_Symbol = Field(row.hm, 12);
        rec.Hall_Symbol = Field(row.hall, 16);
        rec.Laue_Number = row.laue;
        rec.Point_Group_Number = row.point_group;
        rec.Asym_Unit = row.box;
        rec.Setting_Text = Field(row.setting, 5);
    }
}

void Set_Setting_Equivalence_Table() {
    if (Setting_Equivalence_Table.empty()) Setting_Equivalence_Table.resize(Data::Equivalence_Rows.size());
    for (std::size_t n = 0; n < Data::Equivalence_Rows.size(); ++n) {
        const auto& row = Data::Equivalence_Rows[n];
        // Columns 1-6, 7-23, 24-41, 42-73 and 74-91.
        std::string rec = Padded(row.schoenflies, 6);
        rec += Padded(row.ml, 17);
        rec += Padded(row.ko, 18);
        rec += Padded(row.bc, 32);
        rec += Padded(row.za, 18);
        Setting_Equivalence_Table[n] = Padded(rec, Equivalence_Record_Length);
    }
}

void Set_Wyckoff_Table() {
    if (Wyckoff_Table.empty()) Wyckoff_Table.resize(Data::Wyckoff_Rows.size());
    for (std::size_t k = 0; k < Data::Wyckoff_Rows.size(); ++k) {
        const auto& row = Data::Wyckoff_Rows[k];
        auto& rec = Wyckoff_Table[k];
        rec.HM_Symbol = Field(row.hm, 12);
        rec.Num_Orbit = row.count;
        for (std::size_t i = 0; i < rec.Orbit_Text.size(); ++i) {
            // The count is tested before the row's text is read, and a null text counts as absent.
            // Unused places are set to empty strings, so refilling leaves no old text behind.
            const char* text = static_cast<int>(i) < row.count ? row.texts[i] : nullptr;
            rec.Orbit_Text[i] = text ? std::string(Field(text, 15)) : std::string();
        }
    }
}

// ---------------------------------------------------------------- removers

void Remove_SpaceGroup_Info_Table() { std::vector<SpaceGroup_Info_Type>().swap(SpaceGroup_Info_Table); }
// Swapping with an empty temporary releases the storage, which clear() need not do.
void Remove_Setting_Equivalence_Table() { std::vector<std::string>().swap(Setting_Equivalence_Table); }
void Remove_Wyckoff_Table() { std::vector<Wyckoff_Info_Type>().swap(Wyckoff_Table); }

// ---------------------------------------------------------------- searches

int Info_Index_From_Number(int number) {
    // Several rows can share a number, one for each setting, and the first in table order is
    // returned. The result counts from 1, so subtract 1 before indexing the table.
    if (SpaceGroup_Info_Table.empty()) Set_SpaceGroup_Info_Table();
    for (std::size_t i = 0; i < SpaceGroup_Info_Table.size(); ++i)
        if (SpaceGroup_Info_Table[i].Group_Number == number) return static_cast<int>(i) + 1;
    return 0;
}

int Info_Index_From_HM_Symbol(std::string_view symbol) {
    if (SpaceGroup_Info_Table.empty()) Set_SpaceGroup_Info_Table();
    // Only the searched symbol is raised to upper case, so the table's own symbols must be in
    // upper case to be found.
    const std::string wanted = QZTV_Strings::Upper_Case(Field(symbol, 12));
    for (std::size_t i = 0; i < SpaceGroup_Info_Table.size(); ++i)
        if (Field(SpaceGroup_Info_Table[i].HM_Symbol, 12) == wanted) return static_cast<int>(i) + 1;
    return 0;
}

int Info_Index_From_Hall_Symbol(std::string_view symbol) {
    if (SpaceGroup_Info_Table.empty()) Set_SpaceGroup_Info_Table();
    // Every construction from a symbol looks here: compared in place, case ignored.
    auto same = [](std::string_view a, std::string_view b) {
        // Comparing the sizes first keeps b[k] within bounds in the loop.
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (std::toupper(static_cast<unsigned char>(a[k])) != std::toupper(static_cast<unsigned char>(b[k])))
                return false;
        return true;
    };
    const std::string_view wanted = Field(symbol, 16);
    for (std::size_t i = 0; i < SpaceGroup_Info_Table.size(); ++i)
        if (same(Field(SpaceGroup_Info_Table[i].Hall_Symbol, 16), wanted)) return static_cast<int>(i) + 1;
    return 0;
}

// Unlike the searches in the info table, this one respects case, both in the direct search and in
// the fallback.
int Wyckoff_Index_From_Symbol(std::string_view symbol) {
    const std::string_view key = Field(symbol, 12);
    // Without this exit an empty key could match a record whose symbol is blank.
    if (key.empty()) return 0;
    if (Wyckoff_Table.empty()) Set_Wyckoff_Table();
    auto find = [](std::string_view wanted) {
        for (std::size_t k = 0; k < Wyckoff_Table.size(); ++k)
            if (Field(Wyckoff_Table[k].HM_Symbol, 12) == wanted) return static_cast<int>(k) + 1;
        return 0;
    };
    if (int k = find(key)) return k;

    // The monoclinic records are keyed by the short symbols of unique axis b.  The number of a
    // group, and the Hall symbol of a setting, first find the full symbol of that setting; the
    // short-symbol row that follows it names the same operators and setting.
    if (SpaceGroup_Info_Table.empty()) Set_SpaceGroup_Info_Table();
    // Stops one row early because the body reads row i + 1. The first row whose symbol equals the
    // key settles the result; later rows with the same symbol are not tried.
    for (std::size_t i = 0; i + 1 < SpaceGroup_Info_Table.size(); ++i) {
        const auto& full = SpaceGroup_Info_Table[i];
        if (Field(full.HM_Symbol, 12) != key) continue;
        const auto& next = SpaceGroup_Info_Table[i + 1];
        // Groups 3 to 15 are the monoclinic ones; for any other group a failed direct search is
        // final.
        if (full.Group_Number < 3 || full.Group_Number > 15) return 0;
        // The next row counts as the short form only if number, Hall symbol and setting all agree
        // and the symbol differs. Otherwise it belongs to another setting, whose orbits would not
        // fit the key.
        if (next.Group_Number != full.Group_Number || next.Hall_Symbol != full.Hall_Symbol ||
            next.Setting_Text != full.Setting_Text || next.HM_Symbol == full.HM_Symbol)
            return 0;
        // Gives 0 when the short symbol has no Wyckoff record either.
        return find(Field(next.HM_Symbol, 12));
    }
    return 0;
}

}  // namespace QZTV_Symmetry_Tables
