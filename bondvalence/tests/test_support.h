// Helpers shared by the tests of the bond-valence layer: the committed data files, a
// configuration built from a few atoms, and what a routine writes to a unit.
#pragma once

#include "bondvalence/QZTV_BV_Parameters.h"
#include "bondvalence/QZTV_Bond_Valence.h"
#include "crystal/QZTV_Atoms.h"
#include "platform/tests/scratch.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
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
