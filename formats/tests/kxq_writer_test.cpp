// The KXQ writer: its layout written out by hand, and round trips through the KXQ reader and the
// molecule block reader.
#include "crystal/QZTV_Molecules.h"
#include "formats/QZTV_Structure_Files.h"
#include "formats/tests/test_support.h"
#include "platform/units.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kxq_writer_test {

using namespace QZTV_Structure_Files;
using QZTV_Molecules::Molecule_Record_Type;

namespace {

// The lines a writer sends to a unit connected to a scratch file.
std::vector<std::string> written(const std::string& name, const std::function<void(int)>& write) {
  const std::string path = test_scratch::Path(name);
  const int unit = platform::Get_Free_Unit_Number();
  // Replace lets a test run again over the file an earlier run left behind.
  platform::Open_Unit(unit, path, {platform::File_Status::Replace, platform::File_Action::Write});
  write(unit);
  // Closed before the read, so that the lines returned are the complete file.
  platform::Close_Unit(unit);
  return formats_test::Read_Lines(path);
}

// Sets just enough for an atom line to be written: a Biso of 0.5 and full occupancy. Whatever a
// test needs beyond that, such as a tensor, it sets on the result.
Atom_Entry_Type atom(const std::string& label, const std::string& chem, Vec3 x, Vec3 sx = {}) {
  Atom_Entry_Type a;
  a.Label = label;
  a.Chem_Symbol = chem;
  a.X = x;
  a.X_Sigma = sx;
  a.Biso = 0.5f;
  a.Occ = 1.0f;
  return a;
}

Atom_Set_Type list_of(const std::vector<Atom_Entry_Type>& atoms) {
  Atom_Set_Type list;
  // The count is kept beside the vector, so the two have to be set together.
  list.N_Atoms = int(atoms.size());
  list.Atom = atoms;
  return list;
}

Cell_Type cell(Vec3 l, Vec3 a, Vec3 sl = {}, Vec3 sa = {}) {
  Cell_Type c;
  // The deviations go in by address. Both point at parameters of this function, which live until
  // the call is over.
  QZTV_Cell_Metrics::Set_Cell_Record(l, a, c, "A", &sl, &sa);
  return c;
}

// Spells out runs of blanks as numbers, so that the field widths can be read from the expected
// strings.
std::string sp(std::size_t n) { return std::string(n, ' '); }

}  // namespace

TEST(KxqWriter, Layout) {
  // Only a has a deviation, so one line shows both forms: 5.4307(3) for a and plain numbers for
  // the rest.
  const Cell_Type c = cell({5.4307f, 5.4307f, 5.4307f}, {90, 90, 90}, {0.0003f, 0, 0});
  SpaceGroup_Type g;
  QZTV_Symmetry::Set_SpaceGroup("F d -3 m", g);
  Atom_Entry_Type o1 = atom("O1", "O", {-0.125f, 0.25f, 0}, {0.0003f, 0, 0});
  o1.Info = "oxygen";
  const Atom_Set_Type atoms = list_of({o1, atom("Ca2", "Ca", {0.5f, 0.5f, 0.5f})});
  const std::vector<std::string> lines = written("layout.kxq", [&](int u) { Write_KXQ(u, c, g, atoms); });
  // Two comment lines, the cell, the group number, the group symbol, the atom heading and two
  // atoms. The checks below index these by position.
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "!  Automatically generated KXQ file (Write_KXQ)");
  EXPECT_EQ(lines[1], "!         a               b               c            alpha           beta            gamma");
  // Six fields of sixteen: the value(sigma) text, or the plain value, after the place of the sign.
  ASSERT_EQ(lines[2].size(), 5u + 6 * 16);
  // The keyword and a blank take five characters and the first field sixteen, which makes 21. The
  // text 5.4307(3) starts one place in, where a minus sign would go.
  EXPECT_EQ(lines[2].substr(0, 21), "Cell  5.4307(3)" + sp(6));
  for (int k = 1; k < 6; ++k) {
    const std::string f = lines[2].substr(std::size_t(5 + 16 * k), 16);
    EXPECT_EQ(f[0], ' ');
    EXPECT_EQ(std::stof(f), k < 3 ? 5.4307f : 90.0f);
  }
  EXPECT_EQ(lines[3], "!     Space Group # 227");
  // The eight characters of the symbol are padded to twenty.
  EXPECT_EQ(lines[4], "Spgr  F d -3 m" + sp(12));
  EXPECT_EQ(lines[5], "!     " + sp(1) +
                          "Atom  Type     x/a           y/b           z/c           Biso          Occ           Spin    "
                          "Charge    Info");
  const std::string o1_line = lines[6];
  // A deviation of 0.0003 falls in the fourth decimal, so the value is written with four decimals:
  // -0.1250(3).
  EXPECT_EQ(o1_line.substr(0, 33), "Atom      O1   O   -0.1250(3)    ");
  // From column 19 on, x, y, z, Biso and occupancy take fourteen characters each: x is 19 to 32, y
  // 33 to 46, and the fifth field ends at 88. Spin and charge follow with eight each, up to column
  // 105 where the info starts.
  EXPECT_EQ(std::stof(o1_line.substr(33, 14)), 0.25f);
  EXPECT_EQ(o1_line[33], ' ');
  EXPECT_EQ(o1_line.substr(89, 16), "    0.00    0.00");
  // The info text is padded to forty characters: six letters and 34 blanks.
  EXPECT_EQ(o1_line.substr(105), "   # oxygen" + sp(34));
  EXPECT_EQ(lines[7].substr(0, 19), "Atom     Ca2  Ca   ");

  // A label of twelve characters widens the label field to thirteen.
  const std::vector<std::string> wide =
      written("wide.kxq", [&](int u) { Write_KXQ_Atoms(list_of({atom("Abcdefghijkl", "C", {0, 0, 0})}), u); });
  // The heading moves right by the same eight places as the labels, nine blanks in place of one,
  // so the columns stay under their titles.
  EXPECT_EQ(wide[0].substr(0, 20), "!     " + sp(9) + "Atom ");
  EXPECT_EQ(wide[1].substr(0, 24), "Atom    Abcdefghijkl   C");
  // No atoms.
  EXPECT_EQ(written("none.kxq", [&](int u) { Write_KXQ_Atoms(Atom_Set_Type{}, u); }),
            std::vector<std::string>{"!  No atoms ..."});
  // A title takes the place of the generated first line, and its trailing blanks are dropped.
  EXPECT_EQ(written("title.kxq", [&](int u) { Write_KXQ(u, c, g, Atom_Set_Type{}, "Silicon  "); })[0], "TITLE Silicon");
}

TEST(KxqWriter, AtomsReadBack) {
  const Cell_Type c = cell({5.1f, 6.2f, 7.3f}, {90, 101.5f, 90}, {0.001f, 0.002f, 0.003f}, {0, 0.05f, 0});
  SpaceGroup_Type g;
  QZTV_Symmetry::Set_SpaceGroup("P 21/c", g);
  Atom_Entry_Type iso = atom("Fe1long", "Fe", {0.1234f, -0.2345f, 0.3456f}, {0.0002f, 0.0003f, 0.0004f});
  iso.Biso = 0.75f;
  iso.Biso_Sigma = 0.05f;
  iso.Occ = 0.5f;
  Atom_Entry_Type beta = atom("O1", "O", {0.3f, 0.1f, 0.2f});
  beta.Thermal_Type = "aniso";
  beta.Aniso_Kind = "beta";
  beta.Aniso = {0.0123f, 0.0098f, 0.0071f, 0.0012f, -0.0009f, 0.0004f};
  beta.Aniso_Sigma = {0.0002f, 0.0002f, 0.0001f, 0.0001f, 0.0001f, 0.0001f};
  Atom_Entry_Type u = atom("O2", "O", {0.7f, 0.2f, 0.4f});
  u.Thermal_Type = "aniso";
  // This atom is stored as U and the one before as beta, so the writer has to convert in both
  // directions.
  u.Aniso_Kind = "u_ij";
  u.Aniso = {0.021f, 0.018f, 0.015f, 0.002f, -0.001f, 0.003f};
  const Atom_Set_Type atoms = list_of({iso, beta, u});

  const std::string path = test_scratch::Path("round.kxq");
  const int unit = platform::Get_Free_Unit_Number();
  platform::Open_Unit(unit, path, {platform::File_Status::Replace, platform::File_Action::Write});
  Write_KXQ(unit, c, g, atoms, "round trip");
  platform::Close_Unit(unit);
  const std::vector<std::string> lines = formats_test::Read_Lines(path);
  // Each atom with a tensor also gets the other kind as a comment: the beta atom a U_ij line, the
  // U atom a Beta line, the isotropic atom none. The leading ! keeps the reader from taking that
  // line for a second tensor of the same atom.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("!U_ij  ", 0) == 0; }), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("!Beta  ", 0) == 0; }), 1);

  formats_test::Structure back;
  Read_Structure_File(path, back.cell, back.spg, back.atoms);
  ASSERT_FALSE(Structure_Files_Error) << Structure_Files_Error_Message;
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(back.cell.Cell_Lengths[std::size_t(k)], c.Cell_Lengths[std::size_t(k)]);
    EXPECT_FLOAT_EQ(back.cell.Length_Sigmas[std::size_t(k)], c.Length_Sigmas[std::size_t(k)]);
  }
  EXPECT_FLOAT_EQ(back.cell.Angle_Sigmas[1], 0.05f);
  EXPECT_EQ(back.spg.Number, 14);
  ASSERT_EQ(back.atoms.N_Atoms, 3);
  const Atom_Entry_Type& a = back.atoms.Atom[0];
  EXPECT_EQ(a.Label, "Fe1lo");   // labels are five characters in a KXQ file
  EXPECT_EQ(a.Chem_Symbol, "Fe");
  for (int k = 0; k < 3; ++k) {
    EXPECT_FLOAT_EQ(a.X[std::size_t(k)], iso.X[std::size_t(k)]);
    // Deviations travel inside the number text, 0.1234(2) for x, so they survive only if the value
    // is written with as many decimals as its deviation needs.
    EXPECT_FLOAT_EQ(a.X_Sigma[std::size_t(k)], iso.X_Sigma[std::size_t(k)]);
  }
  EXPECT_FLOAT_EQ(a.Biso, 0.75f);
  EXPECT_FLOAT_EQ(a.Biso_Sigma, 0.05f);
  EXPECT_FLOAT_EQ(a.Occ, 0.5f);
  EXPECT_EQ(back.atoms.Atom[1].Aniso_Kind, "beta");
  for (int k = 0; k < 6; ++k) {
    // This atom was already beta, so it comes back without any conversion.
    EXPECT_FLOAT_EQ(back.atoms.Atom[1].Aniso[std::size_t(k)], beta.Aniso[std::size_t(k)]);
    EXPECT_FLOAT_EQ(back.atoms.Atom[1].Aniso_Sigma[std::size_t(k)], beta.Aniso_Sigma[std::size_t(k)]);
  }
  // A U tensor comes back as beta, within the four decimals written.
  const Tensor6 want = QZTV_Cell_Metrics::U_To_Beta(u.Aniso, c);
  // The U values have at most three decimals and lose nothing in four. The tolerance, 5e-6, is
  // left for float rounding in the conversion.
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(back.atoms.Atom[2].Aniso[std::size_t(k)], want[std::size_t(k)], 1e-4f * 0.05f);

  // Without a cell the atom writer gives no converted tensor.
  const std::vector<std::string> plain = written("plain.kxq", [&](int un) { Write_KXQ_Atoms(atoms, un); });
  // The size is tested before the second character is looked at. The atom heading also starts with
  // ! but has a blank next, so it does not match.
  EXPECT_TRUE(std::none_of(plain.begin(), plain.end(), [](const std::string& l) { return l[0] == '!' && l.size() > 2 && (l[1] == 'U' || l[1] == 'B'); }));
}

TEST(KxqWriter, MoleculesReadBack) {
  Mol_Crystal_Type x;
  // Makes room for one free atom and five molecules; the assignments by index below rely on it.
  QZTV_Molecules::Reset_Mol_Crystal(x, 1, 5);
  x.Cell = cell({8, 9, 10}, {90, 95, 90});
  QZTV_Symmetry::Set_SpaceGroup("P 21/c", x.SpaceGroup);
  x.Free_Atoms[0] = atom("Na1", "Na", {0.1f, 0.2f, 0.3f});
  const char* types[] = {"C", "F", "S", "Z"};
  for (int k = 0; k < 4; ++k) {
    Molecule_Record_Type& m = x.Molecules[std::size_t(k)];
    // Sizes the record for three atoms first, so that N_Atoms agrees with the vectors assigned
    // below.
    QZTV_Molecules::Reset_Molecule(m, 3);
    m.Molecule_Name = std::string("mol") + types[k];
    m.Coordinates_Type = types[k];
    m.Rotation_Type = "E";
    m.Thermal_Type = "LS";
    m.Centre = {0.25f, -0.5f, 0.125f};
    // 21.5 checks that a code keeps its fraction, and the -11 further down that it keeps its sign.
    m.Centre_Mult = {1, 0, 21.5f};
    m.Orientation = {10.5f, -20.25f, 30};
    m.Orientation_Mult = {0, -11, 0};
    m.Atom_Label = {"C1", "C2", "O1"};
    m.Atom_Symbol = {"C", "C", "O2-"};
    // The same numbers serve all four coordinate types. For Z the third row reads as a distance of
    // 1.43, a bond angle of 109.5 and a torsion angle of -60.25.
    m.Atom_Coords = {{0, 0, 0}, {1.54f, 0, 0}, {1.43f, 109.5f, -60.25f}};
    // Atoms are numbered from 1 and refer only to earlier ones; 0 means no reference. The third
    // atom is measured from atom 2, with atom 1 for its angle.
    m.Zmatrix_Refs = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    m.Atom_Biso = {0.5f, 1.25f, 2};
    m.Atom_Occ = {1, 1, 0.5f};
  }
  // T, L and S tensors with codes; no thermal type, a blank rotation letter and a name with a blank.
  Molecule_Record_Type& t = x.Molecules[3];
  // Replaces the LS set in the loop, so that one molecule goes through all three tensors.
  t.Thermal_Type = "TLS";
  t.T_Tensor = {0.011f, 0.012f, 0.013f, 0.0014f, -0.0015f, 0.00016f};
  t.T_Tensor_Mult = {31, 41, 51, 0, 0, 0.5f};
  t.L_Tensor = {1.5f, 2.5f, 3.5f, 0, 0, -0.25f};
  t.L_Tensor_Mult = {61, 0, 0, 0, 0, 71};
  t.S_Tensor = {{{0.001f, 0.002f, 0.003f}, {0.004f, 0.005f, 0.006f}, {0.007f, 0.008f, -0.009f}}};
  // The eighth of the nine S codes when counted row by row. Rows and columns exchanged on the way
  // would put it at [1][2].
  t.S_Tensor_Mult[2][1] = 81;
  Molecule_Record_Type& blank = x.Molecules[4];
  // The rotation letter and the thermal type are left as the reset gives them; the reader returns
  // them as P and NON.
  QZTV_Molecules::Reset_Molecule(blank, 1);
  blank.Molecule_Name = "two words";
  blank.Coordinates_Type = "C";
  blank.Atom_Label = {"H1"};
  blank.Atom_Symbol = {"H"};
  blank.Atom_Occ = {1};

  const std::vector<std::string> lines = written("mol.kxq", [&](int u) { Write_KXQ(u, x); });
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "!Atom   Type    distance  Bond-Angle Torsion-Ang  N1  N2  N3      Biso        Occ "),
            lines.end());
  int start = 1;
  for (int k = 0; k < 5; ++k) {
    Molecule_Record_Type back;
    // start is the line, counted from 1, where the search begins, and the call moves it on through
    // the block it reads. That is how one index walks through all five molecules.
    QZTV_Molecules::Read_Molecule_From_Lines(lines, start, int(lines.size()), back);
    // The molecule reader reports through its own flag in QZTV_Molecules, not through
    // Structure_Files_Error.
    ASSERT_FALSE(QZTV_Molecules::Molecules_Error_Flag) << k << ": " << QZTV_Molecules::Molecules_Error_Message;
    const Molecule_Record_Type& m = x.Molecules[std::size_t(k)];
    SCOPED_TRACE(k);
    EXPECT_EQ(back.Molecule_Name, m.Molecule_Name);
    EXPECT_EQ(back.Coordinates_Type, m.Coordinates_Type);
    EXPECT_EQ(back.Centre, m.Centre);
    EXPECT_EQ(back.Centre_Mult, m.Centre_Mult);
    EXPECT_EQ(back.Orientation, m.Orientation);
    EXPECT_EQ(back.Orientation_Mult, m.Orientation_Mult);
    EXPECT_EQ(back.Rotation_Type, k == 4 ? "P" : "E");
    EXPECT_EQ(back.Thermal_Type, k == 4 ? "NON" : m.Thermal_Type);
    // Values and codes as written, to the last bit the number reader keeps.
    for (int j = 0; j < 6; ++j) {
      // All tensors are compared for every molecule, so those its thermal type leaves out must
      // come back with the values they have after a reset.
      EXPECT_FLOAT_EQ(back.T_Tensor[std::size_t(j)], m.T_Tensor[std::size_t(j)]);
      EXPECT_FLOAT_EQ(back.T_Tensor_Mult[std::size_t(j)], m.T_Tensor_Mult[std::size_t(j)]);
      EXPECT_FLOAT_EQ(back.L_Tensor[std::size_t(j)], m.L_Tensor[std::size_t(j)]);
      EXPECT_FLOAT_EQ(back.L_Tensor_Mult[std::size_t(j)], m.L_Tensor_Mult[std::size_t(j)]);
    }
    for (int j = 0; j < 9; ++j) {
      EXPECT_FLOAT_EQ(back.S_Tensor[std::size_t(j / 3)][std::size_t(j % 3)], m.S_Tensor[std::size_t(j / 3)][std::size_t(j % 3)]);
      EXPECT_FLOAT_EQ(back.S_Tensor_Mult[std::size_t(j / 3)][std::size_t(j % 3)],
                      m.S_Tensor_Mult[std::size_t(j / 3)][std::size_t(j % 3)]);
    }
    EXPECT_EQ(back.Atom_Label, m.Atom_Label);
    EXPECT_EQ(back.Atom_Symbol, m.Atom_Symbol);
    for (int i = 0; i < m.N_Atoms; ++i) {
      for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(back.Atom_Coords[std::size_t(i)][std::size_t(j)], m.Atom_Coords[std::size_t(i)][std::size_t(j)], 5e-6f);
      EXPECT_EQ(back.Atom_Biso[std::size_t(i)], m.Atom_Biso[std::size_t(i)]);
      EXPECT_EQ(back.Atom_Occ[std::size_t(i)], m.Atom_Occ[std::size_t(i)]);
    }
    // Steps past the last line taken, so the next search starts after this block.
    ++start;
  }
}

TEST(KxqWriter, WideNumbersKeepABlank) {
  Mol_Crystal_Type x;
  QZTV_Molecules::Reset_Mol_Crystal(x, 0, 1);
  Molecule_Record_Type& m = x.Molecules[0];
  // A thousand atoms bring the atom count, and the last atom's own number, to four digits.
  QZTV_Molecules::Reset_Molecule(m, 1000);
  m.Molecule_Name = "big";
  m.Coordinates_Type = "Z";
  m.Centre = {-12345.5f, 0, 0};
  for (int i = 0; i < 1000; ++i) {
    m.Atom_Label[std::size_t(i)] = "C" + std::to_string(i + 1);
    m.Atom_Symbol[std::size_t(i)] = "C";
    m.Atom_Coords[std::size_t(i)] = {1.5f, 109.5f, 60};
    // i counts from 0 but the references from 1, so {i, i - 1, i - 2} are the three atoms just
    // before this one: for i = 3, the fourth atom, they are 3, 2 and 1.
    if (i >= 3) m.Zmatrix_Refs[std::size_t(i)] = {i, i - 1, i - 2};
    else if (i > 0) m.Zmatrix_Refs[std::size_t(i)] = {i, i > 1 ? 1 : 0, 0};
  }
  const std::vector<std::string> lines = written("big.kxq", [&](int u) { Write_KXQ(u, x); });
  EXPECT_EQ(lines[6], "MOLEX   1000  big  Z");   // the count field widened by one
  // The number alone takes twelve characters. The blank before it must remain, or it would run
  // into a neighbouring field and the line could not be split again.
  EXPECT_EQ(lines[8].substr(0, 13), " -12345.50000");
  int start = 1;
  Molecule_Record_Type back;
  QZTV_Molecules::Read_Molecule_From_Lines(lines, start, int(lines.size()), back);
  ASSERT_FALSE(QZTV_Molecules::Molecules_Error_Flag) << QZTV_Molecules::Molecules_Error_Message;
  EXPECT_EQ(back.N_Atoms, 1000);
  // The last atom checks that references of three digits are still separated from each other.
  EXPECT_EQ(back.Zmatrix_Refs[999], (QZTV_Molecules::IVec3{999, 998, 997}));
  // -12345.5 is exact in a float, so nothing may be lost on the way through the file.
  EXPECT_EQ(back.Centre[0], -12345.5f);
}

}  // namespace kxq_writer_test
