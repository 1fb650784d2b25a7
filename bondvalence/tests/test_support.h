// Helpers shared by the tests of the bond-valence layer: the committed data files, a
// configuration built from a few atoms, and what a routine writes to a unit.
#pragma once

#include "bondvalence/QZTV_BV_Parameters.h"
#include "bondvalence/QZTV_Bond_Valence.h"
#include "crystal/QZTV_Atoms.h"
#include "crystal/QZTV_Geometry.h"
#include "crystal/tests/test_support.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <array>
#include <string>
#include <tuple>
#include <vector>

namespace bv_test {

// The rows of a data file of bondvalence/data without its header, split at the commas outside
// double quotes.
inline std::vector<std::vector<std::string>> Csv_Rows(const std::string& name) {
  const auto path = std::filesystem::path(TESTDATA_DIR).parent_path().parent_path() / "data" / name;
  std::ifstream in(path);
  EXPECT_TRUE(in) << path;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char ch : line) {
      if (ch == '"') quoted = !quoted;
      else if (ch == ',' && !quoted) fields.emplace_back();
      else fields.back() += ch;
    }
    rows.push_back(fields);
  }
  return rows;
}

inline std::vector<std::string> Read_Lines(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// What `write` sends to a unit connected for the call to a new file of the test's own.
template <class Writer>
std::vector<std::string> Unit_Output(const std::string& name, Writer write) {
  const std::string file = test_scratch::Path(name);
  platform::Open_Options opt;
  opt.status = platform::File_Status::Replace;
  const int unit = platform::Get_Free_Unit_Number();
  EXPECT_EQ(platform::Open_Unit(unit, file, opt), 0);
  write(unit);
  platform::Close_Unit(unit);
  return Read_Lines(file);
}

struct Atom_Spec {
  std::string label;
  std::string symbol;
  float charge;
  float occ = 1.0f;
  int mult = 1;
  QZTV_Atoms::Vec3 x{};
  float occ_sigma = 0.0f;
};

// A configuration holding the atoms, in order (species not yet derived).
inline QZTV_Bond_Valence::BV_Atom_Config_Type Config(const std::vector<Atom_Spec>& atoms) {
  QZTV_Bond_Valence::BV_Atom_Config_Type A;
  QZTV_Bond_Valence::Allocate_BV_Atom_Config(static_cast<int>(atoms.size()), A);
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    auto& a = A.Atom[i];
    a.Label = atoms[i].label;
    a.Chem_Symbol = atoms[i].symbol;
    a.Charge = atoms[i].charge;
    a.Occ = atoms[i].occ;
    a.Occ_Sigma = atoms[i].occ_sigma;
    a.Mult = atoms[i].mult;
    a.X = atoms[i].x;
  }
  return A;
}

// Neighbour lists by hand, into the geometry module's table: for each atom, (neighbour number,
// distance, sigma).
using Neighbours = std::vector<std::vector<std::tuple<int, float, float>>>;
inline void Set_Neighbours(const Neighbours& list) {
  using QZTV_Geometry::Neighbour_Table;
  int max = 0;
  QZTV_Geometry::Allocate_Neighbour_Table(static_cast<int>(list.size()), 1, 4.0f, max);
  for (std::size_t i = 0; i < list.size(); ++i) {
    Neighbour_Table.Neighbour_Count[i] = static_cast<int>(list[i].size());
    for (std::size_t k = 0; k < list[i].size(); ++k) {
      const int n = static_cast<int>(k) + 1, a = static_cast<int>(i) + 1;
      std::tie(Neighbour_Table.Neighbour_Atom(n, a), Neighbour_Table.Neighbour_Distance(n, a),
               Neighbour_Table.Neighbour_Sigma(n, a)) = list[i][k];
    }
  }
}

// A structure from its group, cell and atoms, with its species, pair parameters and the
// neighbours that the distance listing finds within dmax.
inline QZTV_Bond_Valence::BV_Atom_Config_Type Structure_Config(std::string_view group_symbol,
                                                               const std::array<float, 6>& c,
                                                               const std::vector<Atom_Spec>& atoms, float dmax,
                                                               const QZTV_Geometry::Parameter_Dependence* dependence =
                                                                   nullptr) {
  const auto cell = crystal_test::make_cell(c[0], c[1], c[2], c[3], c[4], c[5]);
  const auto group = crystal_test::make_group(group_symbol);
  auto A = Config(atoms);
  QZTV_Atoms::Atom_Set_Type list;
  QZTV_Atoms::Allocate_Atom_List(A.Num_Atoms, list);
  list.Atom = A.Atom;
  QZTV_Bond_Valence::Species_From_Atom_List(A);
  QZTV_Bond_Valence::Prepare_BV_Pairs(A);
  QZTV_Geometry::Distances_Angles_Restraints(dmax, 0.0f, cell, group, list, std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt, std::nullopt, std::nullopt, dependence);
  EXPECT_FALSE(QZTV_Geometry::Geometry_Error);
  return A;
}

inline const std::vector<Atom_Spec> Rutile_Atoms{{"Ti1", "Ti", 4.0f, 1.0f, 2, {0, 0, 0}},
                                                 {"O1", "O", -2.0f, 1.0f, 4, {0.30478f, 0.30478f, 0}}};
inline constexpr std::array<float, 6> Rutile_Cell{4.5937f, 4.5937f, 2.9587f, 90, 90, 90};

// Every test starts from a clear error state and unloaded tables.
class BV : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    QZTV_Bond_Valence::Init_Err_Bond_Valence();
    QZTV_BV_Parameters::Free_Species_Table();
    QZTV_BV_Parameters::Free_Cation_Table();
    QZTV_BV_Parameters::Free_BV_Table();
    QZTV_BV_Parameters::Free_BVEL_Table();
  }
};

}  // namespace bv_test
