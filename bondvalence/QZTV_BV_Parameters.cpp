// Bond-valence tables: loaders and releases over the constant rows of
// QZTV_BV_Parameters_Data.cpp, and the column of an anion.
#include "bondvalence/QZTV_BV_Parameters.h"

#include <algorithm>

namespace QZTV_BV_Parameters {

// The four tables start empty; each loader copies its constant rows into its vector field by field
// through Fill, and each release empties its vector through Release. Readers scan the vectors
// directly, so a table has to be loaded before a search, and pointers to its entries end with the
// release. BV_Anion_Column needs none of the four: it searches the constant anion list, and its
// result less one indexes the arrays of a pair entry.
std::vector<BV_Species_Entry_Type> Species_Table;
std::vector<BV_Cation_Entry_Type> Cation_Table;
std::vector<BV_Pair_Entry_Type> BV_Table;
std::vector<BVEL_Pair_Entry_Type> BVEL_Table;

namespace {

// Storage only when the table is absent, then every entry written again.
template <class Record, class Values, std::size_t N, class Copy>
void Fill(std::vector<Record>& table, const std::array<Values, N>& rows, Copy copy) {
    // A loaded table keeps its storage, so pointers to its entries outlive a reload.
    if (table.empty()) table.resize(N);
    for (std::size_t i = 0; i < N; ++i) copy(rows[i], table[i]);
}

template <class Record>
void Release(std::vector<Record>& table) {
    // The swap gives the storage back, where clear() would keep the capacity.
    std::vector<Record>().swap(table);
}

}  // namespace

void Load_Species_Table() {
    Fill(Species_Table, Data::Species_Rows, [](const Data::Species_Values& v, BV_Species_Entry_Type& e) {
        e = {v.z, v.symb, v.charge, v.oxidation_state, v.weight, v.quantum_number, v.group, v.block, v.radius,
             v.softness};
    });
}

void Free_Species_Table() { Release(Species_Table); }

void Load_Cation_Table() {
    Fill(Cation_Table, Data::Cation_Rows, [](const Data::Cation_Values& v, BV_Cation_Entry_Type& e) {
        e = {v.symb, v.av_coord, v.r0, v.r_cutoff, v.d0, v.rmin, v.alpha, v.refnum};
    });
}

void Free_Cation_Table() { Release(Cation_Table); }

void Load_BV_Table() {
    Fill(BV_Table, Data::BV_Rows, [](const Data::BV_Values& v, BV_Pair_Entry_Type& e) {
        e = {v.symb, v.d0, v.b0, v.refnum};
    });
}

void Free_BV_Table() { Release(BV_Table); }

void Load_BVEL_Table() {
    Fill(BVEL_Table, Data::BVEL_Rows, [](const Data::BVEL_Values& v, BVEL_Pair_Entry_Type& e) {
        e = {v.symb, v.r0, v.b_par, v.av_coord, v.r_cutoff, v.refnum};
    });
}

void Free_BVEL_Table() { Release(BVEL_Table); }

int BV_Anion_Column(std::string_view species) {
    // Cut to four characters, then padded: "O-2" and "O-2 " give the same key.
    std::string key(species.substr(0, std::min<std::size_t>(species.size(), 4)));
    key.resize(4, ' ');
    for (int k = 0; k < Num_BV_Anions; ++k)
        if (BV_Anions[k] == key) return k + 1;
    return 0;
}

}  // namespace QZTV_BV_Parameters
