// Helpers shared by the tests of the structure-file layer: lines of a text, files in the
// test's own scratch directory and their bytes.
#pragma once

#include "crystal/QZTV_Atoms.h"
#include "formats/QZTV_Structure_Files.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "platform/tests/scratch.h"
#include "symmetry/QZTV_Symmetry.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace formats_test {

// What a structure reader returns.
struct Structure {
  // The readers take the three parts as separate arguments and fill them together.
  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Symmetry::SpaceGroup_Type spg;
  QZTV_Atoms::Atom_Set_Type atoms;
};

// Returns the first atom whose label matches exactly, case included, or null. The pointer goes
// into the list passed in, so it must not outlive that list or a resize of it.
inline const QZTV_Atoms::Atom_Entry_Type* Find_Atom(const QZTV_Atoms::Atom_Set_Type& atoms, const std::string& label) {
  for (const auto& a : atoms.Atom)
    if (a.Label == label) return &a;
  return nullptr;
}

// The lines of a fixture in testdata/.
inline std::vector<std::string> Fixture(const std::string& name) {
  QZTV_Structure_Files::File_Lines_Type f;
  QZTV_Structure_Files::Read_File_Lines(std::string(TESTDATA_DIR) + "/" + name, f);
  return f.Line_Texts;
}

// A final newline adds no empty line and an empty text gives no lines, but a blank line in the
// middle is kept: "a\n\nb\n" gives three.
inline std::vector<std::string> Lines_Of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

inline std::string Write_File(const std::string& name, const std::string& text) {
  const std::string path = test_scratch::Path(name);
  // Binary mode keeps the line ends as given. The temporary stream closes at the end of this
  // statement, so the file is complete before its path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A file that cannot be opened gives an empty vector, not an error.
inline std::vector<std::uint8_t> Read_Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> Read_Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Little-endian values at a byte offset, read independently of the writers.
inline std::int32_t Int_At(const std::vector<std::uint8_t>& b, std::size_t at) {
  // Each byte is widened to unsigned before the shift, so the top one never shifts into a sign
  // bit: FE FF FF FF gives 0xFFFFFFFE, which is -2. The caller makes sure that four bytes exist
  // from the offset on.
  return std::int32_t(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
                      std::uint32_t(b[at + 3]) << 24);
}
inline float Float_At(const std::vector<std::uint8_t>& b, std::size_t at) {
  const std::uint32_t u = std::uint32_t(Int_At(b, at));
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline double Double_At(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint64_t u = 0;
  // Starts at the highest byte, at + 7, and works down, so the value does not depend on the byte
  // order of the machine.
  for (int i = 7; i >= 0; --i) u = (u << 8) | b[at + std::size_t(i)];
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
// Keeps padding blanks and zero bytes, so a comparison must allow for the full n characters.
inline std::string Text_At(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n) {
  return std::string(b.begin() + long(at), b.begin() + long(at + n));
}

}  // namespace formats_test
