// SHELX instruction and result files: the reader of cell, symmetry and atoms, the item
// readers of single instructions, and the instruction writer.
#include "formats/QZTV_Structure_Files.h"

#include "formats/QZTV_Structure_Files_Internal.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>

namespace QZTV_Structure_Files {

using detail::Find_Keyword_Line;

namespace {

// Turns SHELX instruction lines into a cell, a space group and atoms, and writes such a file back
// from them. Reading walks forward: each item is searched for from the position the one before it
// left, so the order CELL, ZERR, LATT, SYMM, SFAC, FVAR, atoms has to be kept. Positions are line
// numbers from 1, with the last line included. The item readers serve callers that want one
// instruction, and Read_SHELX_File uses some of them too. Failures are left in the shared error
// flag, which must be looked at after a call.
constexpr int Max_Symm = 192;
constexpr std::size_t Atom_Line_Length = 80;  // SHELX reads 80 columns of a line
constexpr int Max_Words = 15;

// Instruction names of SHELX: a line that begins with one of them is never an atom.
constexpr std::string_view Instruction_Names[] = {
    "ABIN", "ACTA", "AFIX", "ANIS", "ANSC", "ANSR", "BASF", "BIND", "BLOC", "BOND", "BUMP", "CELL", "CGLS",
    "CHIV", "CONF", "CONN", "DAMP", "DANG", "DEFS", "DELU", "DFIX", "DISP", "EADP", "END",  "EQIV", "EXTI",
    "EXYZ", "FEND", "FLAT", "FMAP", "FRAG", "FREE", "FVAR", "GRID", "HFIX", "HKLF", "HOPE", "HTAB", "ISOR",
    "L.S.", "LATT", "LAUE", "LIST", "MERG", "MORE", "MOVE", "MPLA", "NCSY", "NEUT", "OMIT", "PART", "PLAN",
    "PATT", "REM",  "RESI", "RIGU", "RTAB", "SADI", "SAME", "SFAC", "SHEL", "SIMU", "SIZE", "SPEC", "STIR",
    "SUMP", "SWAT", "SYMM", "TEMP", "TIME", "TITL", "TREF", "TWIN", "TWST", "UNIT", "WGHT", "WIGL", "WPDB",
    "XNPD", "ZERR", "ESEL", "EGEN", "INIT", "PSEE", "DIRT", "PHAN", "FRES", "MOLE", "BEDE", "LONE"};

// The whole word has to match, in upper or lower case: "cell" is an instruction, "C1" is not.
bool Is_Instruction(std::string_view word) {
  const std::string w = QZTV_Strings::Upper_Case(word);
  return std::find(std::begin(Instruction_Names), std::end(Instruction_Names), w) != std::end(Instruction_Names);
}

// The numbers after the keyword on the next line that holds it, from the position on; the
// position moves to that line.
int Keyword_Numbers(std::span<const std::string> lines, int& position, int last, std::string_view keyword,
                    std::span<float> values) {
  detail::Keyword_Line k;
  const int n = detail::Keyword_Numbers(lines, position, last, keyword, values, k);
  // A keyword that is not found leaves the position alone, so a missing optional line does not
  // spoil the searches for the items after it.
  if (k.index > 0) position = k.index;
  return n;
}

// Whether the word reads as exactly one number.
bool Is_Number(std::string_view word, float& value) {
  float r[2] = {0.0f, 0.0f};
  int iv[2] = {0, 0};
  int n = 0;
  QZTV_Strings::GETNUM(word, r, iv, n);
  value = r[0];
  return n == 1 && !QZTV_Strings::Strings_Error_Flag;
}

// The integer value of a number read as a real; false for one beyond the 4-byte integers (or
// not a number), whose conversion would have no defined value.
bool Integer_Value(float x, int& n) {
  // The test is negated because a comparison with NaN is false, so NaN is turned away here too.
  // The limit is 2^31, which a float holds exactly; the next float below it is 2147483520 and
  // still fits an int.
  if (!(std::fabs(x) < 2147483648.0f)) return false;
  n = int(x);
  return true;
}

// An integer of a SHELX line that no 4-byte integer holds: an error naming the item and the
// line, never a wrapped value.
bool Integer_Of_Line(float x, int& n, std::string_view item, std::string_view text, int line) {
  // On failure n keeps the value the caller gave it, so callers set a default first.
  if (Integer_Value(x, n)) return true;
  detail::Fail(" Integer out of range in " + std::string(item) + ": " + std::string(QZTV_Strings::Trim(text)),
               detail::Place(line));
  return false;
}

// SFAC symbol s (from 1) with its first letter upper-cased and the second lower-cased; blank
// for a number outside the symbols read.
std::string Sfac_Symbol(std::span<const std::string> sfac, int s) {
  if (s < 1 || s > int(sfac.size())) return std::string();
  std::string sym(QZTV_Strings::Trim(sfac[std::size_t(s - 1)]));
  if (sym.empty()) return sym;
  sym = QZTV_Strings::Lower_Case(sym.substr(0, std::min<std::size_t>(sym.size(), 2)));
  sym[0] = QZTV_Strings::Upper_Case(sym.substr(0, 1))[0];
  return sym;
}

// A site parameter of SHELX: an occupancy code with its free-variable rules.
float Occupancy_Of_Code(float c, int n_fvar, std::span<const float> fvar) {
  const float a = std::fabs(c);
  // Codes up to 10 in size are plain values. Above 10 and below 20 the ten marks a fixed parameter
  // and is taken off, so 10.5 gives 0.5.
  if (a <= 10.0f) return c;
  if (c > 10.0f && c < 20.0f) return c - 10.0f;
  // The tens name free variable m and the rest is a factor p. With the second variable at 0.6, a
  // code of 21 gives 1 * 0.6 = 0.6 and -21 gives 1 * (1 - 0.6) = 0.4, so two sites that share one
  // variable add up to full. The search starts at 2 because the first variable of SHELX is the
  // overall scale.
  for (int m = 2; m <= n_fvar && m <= int(fvar.size()); ++m) {
    if (a > 10.0f * float(m) && a < 10.0f * float(m + 1)) {
      const float p = a - 10.0f * float(m);
      const float fv = fvar[std::size_t(m - 1)];
      return c > 0.0f ? p * fv : p * (1.0f - fv);
    }
  }
  // A code that fits no rule comes back unchanged, for example 20 exactly, or 31 when just two
  // variables were read.
  return c;
}

}  // namespace

// Works in two passes. The first collects the atoms with their numbers as written; the second
// decodes them in order, because a riding atom needs the finished U of an atom above it. The list
// in Atoms is filled between the passes, so an error in the first leaves Atoms empty.
void Read_SHELX_Atoms(std::span<const std::string> Lines, int p, int e, int N_Fvar, std::span<const float> Fvar,
                      std::span<const std::string> Sfac, const Cell_Type& Cell, Atom_Set_Type& Atoms) {
  Atoms = Atom_Set_Type{};
  e = std::min(e, int(Lines.size()));
  std::vector<Atom_Entry_Type> found;
  std::vector<float> u_read;  // the isotropic U as read (a riding code is negative)
  for (int i = std::max(p, 1); i <= e; ++i) {
    const std::string& full = Lines[std::size_t(i - 1)];
    const std::string line = full.substr(0, std::min(full.size(), Atom_Line_Length));
    if (QZTV_Strings::Len_Trim(line) == 0) continue;
    std::array<std::string, Max_Words> words;
    int w = 0;
    QZTV_Strings::Get_Words(line, words, w);
    if (w > Max_Words) continue;
    // The atoms end where the reflections or the end of the instructions are named; the
    // peaks of a result file stand after END.
    const std::string first = QZTV_Strings::Upper_Case(words[0]);
    if (first == "HKLF" || first == "END") break;
    if (Is_Instruction(first)) continue;
    // Five words are label, SFAC number and x, y, z; a sixth is the occupancy, a seventh the
    // isotropic U. Nine words are an anisotropic atom continued on the next line.
    if (w < 5 || w > 9) continue;
    std::array<float, Max_Words> v{};
    // The count of leading words that must be numbers, less the label which is skipped. With eight
    // words the last is not looked at, and with nine the last is the place of the SHELX
    // continuation mark.
    const int need = w == 5 ? 5 : (w == 6 ? 6 : (w <= 8 ? 7 : 8));
    bool ok = true;
    for (int k = 2; k <= need && ok; ++k) ok = Is_Number(words[std::size_t(k - 1)], v[std::size_t(k - 1)]);
    if (!ok) continue;
    std::array<float, 4> more{};
    if (w == 9) {
      // The continuation has to lie within the range as well; without it the atom is dropped, not
      // read in part.
      if (i + 1 > e) continue;
      std::array<float, 30> r{};
      std::array<int, 30> iv{};
      int n = 0;
      // Since i counts from 1, index i is the line after the atom. The loop comes to that line
      // next and passes over it, as four words are fewer than an atom needs.
      QZTV_Strings::GETNUM(Lines[std::size_t(i)], r, iv, n);
      if (n != 4 || QZTV_Strings::Strings_Error_Flag) continue;
      std::copy_n(r.begin(), 4, more.begin());
    }
    Atom_Entry_Type atom;
    atom.Label = words[0].substr(0, std::min<std::size_t>(words[0].size(), 4));
    int sfac_number = 0;
    // An SFAC number too large for an int ends the whole reading, while one merely outside the
    // symbols read gives a blank symbol and the atom stays.
    if (!Integer_Of_Line(v[1], sfac_number, "the SFAC number of atom " + words[0], words[1], i)) return;
    atom.Chem_Symbol = Sfac_Symbol(Sfac, sfac_number);
    atom.X = {v[2], v[3], v[4]};
    atom.Aniso_Kind = "u_ij";
    if (w >= 6) atom.Occ = v[5];
    float u = 0.0f;
    if (w == 7 || w == 8) {
      u = v[6];
      atom.Ueq = u;
      atom.Thermal_Type = "isotr";
    } else if (w == 9) {
      // U11 U22 on the atom line, U33 U23 U13 U12 on the next.
      atom.Aniso = {v[6], v[7], more[0], more[3], more[2], more[1]};
      atom.Thermal_Type = "aniso";
    }
    found.push_back(atom);
    // Kept in step with found, one entry for each atom, so that index k means the same atom in
    // both; an atom without an isotropic U gets 0.
    u_read.push_back(u);
  }

  QZTV_Atoms::Allocate_Atom_List(int(found.size()), Atoms);
  for (std::size_t k = 0; k < found.size(); ++k) {
    Atom_Entry_Type& atom = Atoms.Atom[k];
    atom = found[k];
    // SHELX holds a coordinate fixed by adding 10 to it: 10.25 stands for 0.25. This has to be
    // undone before the site multiplicity is worked out from X.
    for (float& x : atom.X)
      if (x >= 10.0f) x -= 10.0f;
    atom.Occ = Occupancy_Of_Code(atom.Occ, N_Fvar, Fvar);
    if (atom.Thermal_Type == "aniso") {
      // Needed here although Read_SHELX_File computes it again: a riding atom further down
      // multiplies this Ueq.
      atom.Ueq = QZTV_Cell_Metrics::U_Equivalent(Cell, atom.Aniso);
      atom.Biso = QZTV_Cell_Metrics::Eight_Pi2 * atom.Ueq;
      continue;
    }
    const float u = u_read[k];
    // A U from -0.5 to -5 is a riding code, not a displacement. With -1.2 and a parent Ueq of 0.05
    // the atom gets 1.2 * 0.05 = 0.06. The first atom has none above it and is left out.
    if (u < 0.0f && std::fabs(u) >= 0.5f && std::fabs(u) <= 5.0f && k > 0) {
      // A riding atom takes a multiple of its parent's U: the nearest atom above it that is
      // not a hydrogen, anisotropic or isotropic.
      for (std::size_t j = k; j-- > 0;) {
        const std::string& sym = Atoms.Atom[j].Chem_Symbol;
        if (sym == "H" || sym == "h") continue;
        atom.Ueq = std::fabs(u) * Atoms.Atom[j].Ueq;
        atom.Biso = QZTV_Cell_Metrics::Eight_Pi2 * atom.Ueq;
        break;
      }
    }
  }
}

// Atoms are read last because they need the results of the earlier items: the SFAC symbols, the
// free variables, the cell for the equivalent U and the group for the multiplicities. Cell is set
// before the first point of failure, so it is filled even when the symmetry or the atoms fail.
void Read_SHELX_File(std::span<const std::string> Lines, int n, Cell_Type& Cell, SpaceGroup_Type& SpG,
                     Atom_Set_Type& Atoms, std::optional<std::string_view> Frame) {
  Init_Err_Structure_Files();
  Atoms = Atom_Set_Type{};
  SpG = SpaceGroup_Type{};
  // The count is held to the lines present, so a last line beyond them cannot be asked for.
  n = std::clamp(n, 0, int(Lines.size()));
  int position = 1;
  std::array<float, 30> v{};

  std::array<float, 6> cell{}, sigmas{};
  // The line must give seven numbers. The first is the wavelength on CELL and Z on ZERR, hence the
  // start at 1; with another count the six values stay zero.
  if (Keyword_Numbers(Lines, position, n, "CELL", v) == 7) std::copy_n(v.begin() + 1, 6, cell.begin());
  if (Keyword_Numbers(Lines, position, n, "ZERR", v) == 7) std::copy_n(v.begin() + 1, 6, sigmas.begin());
  const Vec3 lengths{cell[0], cell[1], cell[2]}, angles{cell[3], cell[4], cell[5]};
  const Vec3 ls{sigmas[0], sigmas[1], sigmas[2]}, as{sigmas[3], sigmas[4], sigmas[5]};
  QZTV_Cell_Metrics::Set_Cell_Record(lengths, angles, Cell, Frame.value_or("A"), &ls, &as);

  int latt = 1;
  SHELX_Latt_Line(Lines, position, n, latt);

  std::vector<std::string> texts(Max_Symm);
  int k = 0;
  // Looked up before SHELX_Symm_Line moves the position, so that an error can name the range of
  // SYMM lines.
  const int first_symm = Find_Keyword_Line(Lines, position, n, "SYMM").index;
  SHELX_Symm_Line(Lines, position, n, k, texts);
  // Catches an unreadable LATT number as well as too many SYMM lines, since neither reader returns
  // a status.
  if (Structure_Files_Error) return;
  // SHELX_Symm_Line stops one line past the last operator it stored.
  const int last_symm = k > 0 ? position - 1 : 0;
  texts.resize(std::size_t(k));
  // A positive LATT means a centre of symmetry at the origin, a negative one means none.
  if (latt > 0) texts.push_back("-X,-Y,-Z");
  // The size of LATT gives the centring: 1 P, 2 I, 3 R, 4 F, 5 A, 6 B, 7 C. LATT 7 thus adds the
  // inversion and one translation, LATT -1 adds nothing. The products with the SYMM operators are
  // not listed here; combining them is left to Set_SpaceGroup.
  switch (std::abs(latt)) {
    case 2: texts.push_back("X+1/2,Y+1/2,Z+1/2"); break;
    case 3:
      texts.push_back("X+2/3,Y+1/3,Z+1/3");
      texts.push_back("X+1/3,Y+2/3,Z+2/3");
      break;
    case 4:
      texts.push_back("X,Y+1/2,Z+1/2");
      texts.push_back("X+1/2,Y,Z+1/2");
      texts.push_back("X+1/2,Y+1/2,Z");
      break;
    case 5: texts.push_back("X,Y+1/2,Z+1/2"); break;
    case 6: texts.push_back("X+1/2,Y,Z+1/2"); break;
    case 7: texts.push_back("X+1/2,Y+1/2,Z"); break;
    default: break;
  }
  QZTV_Symmetry::Set_SpaceGroup(" ", SpG, std::span<const std::string>(texts), int(texts.size()), "gen");
  // An operator that cannot be read, or a list that is no group, gives no group to go on with.
  if (QZTV_Symmetry::Symmetry_Error) {
    SpG = SpaceGroup_Type{};
    // Without any SYMM line the fault may come from elsewhere, so the whole range of lines is
    // named.
    detail::Fail(" Error in the SYMM lines -> " + std::string(QZTV_Strings::Strip(QZTV_Symmetry::Symmetry_Error_Message)),
                 last_symm > 0 ? detail::Place_Range(first_symm, last_symm) : detail::Place_Range(1, n));
    return;
  }

  std::array<std::string, Max_Sfac_Symbols> sfac;
  int n_sfac = 0;
  SHELX_Sfac_Line(Lines, position, n, n_sfac, std::span<std::string>(sfac).first(std::size_t(Max_Sfac_Symbols)));
  // Symbols are two characters.
  for (std::string& s : sfac) s = s.substr(0, std::min<std::size_t>(s.size(), 2));

  std::array<float, Max_Free_Variables> fvar{};
  // Without an FVAR line there is one variable, the scale, with the value 1, and no occupancy code
  // can refer to a second.
  fvar.fill(1.0f);
  int n_fvar = 1;
  const int nf = Keyword_Numbers(Lines, position, n, "FVAR", v);
  if (nf > 0) {
    n_fvar = std::min(nf, Max_Free_Variables);
    std::copy_n(v.begin(), n_fvar, fvar.begin());
  }

  // The position may still stand on an instruction such as FVAR; the atom reader skips those by
  // name.
  Read_SHELX_Atoms(Lines, position, n, n_fvar, fvar,
                   std::span<const std::string>(sfac).first(std::size_t(std::min(n_sfac, Max_Sfac_Symbols))), Cell,
                   Atoms);
  if (Structure_Files_Error) return;

  for (Atom_Entry_Type& atom : Atoms.Atom) {
    // Possible only now, as it needs both the finished group and coordinates freed of their added
    // tens.
    atom.Mult = QZTV_Symmetry::Position_Multiplicity(atom.X, SpG);
    if (atom.Thermal_Type == "isotr") {
      atom.Biso = QZTV_Cell_Metrics::Eight_Pi2 * atom.Ueq;
    } else if (atom.Thermal_Type == "aniso") {
      // The equivalent U must be taken before the tensor is turned into beta values, because
      // U_Equivalent is given U values here. Aniso_Kind is changed with the tensor so that the two
      // agree.
      atom.Ueq = QZTV_Cell_Metrics::U_Equivalent(Cell, atom.Aniso);
      atom.Biso = QZTV_Cell_Metrics::Eight_Pi2 * atom.Ueq;
      if (atom.Aniso_Kind == "u_ij") atom.Aniso = QZTV_Cell_Metrics::U_To_Beta(atom.Aniso, Cell);
      else if (atom.Aniso_Kind == "b_ij") atom.Aniso = QZTV_Cell_Metrics::B_To_Beta(atom.Aniso, Cell);
      atom.Aniso_Kind = "beta";
    } else {
      // An atom with neither kind of displacement gets U = 0.05, and B = 8 pi^2 * 0.05 = 3.9478.
      atom.Ueq = 0.05f;
      atom.Biso = 3.9478416f;
      atom.Thermal_Type = "isotr";
    }
  }
}

// ---------------------------------------------------------------------------------------
// Item readers
// ---------------------------------------------------------------------------------------

void SHELX_Cell_Line(std::span<const std::string> Lines, int& Position, int Last, std::array<float, 6>& Cell,
                     std::array<float, 6>* Sigmas, float* Wavelength, int* Z) {
  // Outputs are zeroed first, so a missing or incomplete line gives zeros and not values from an
  // earlier call.
  Cell.fill(0.0f);
  if (Sigmas) Sigmas->fill(0.0f);
  if (Wavelength) *Wavelength = 0.0f;
  if (Z) *Z = 0;
  std::array<float, 30> v{};
  if (Keyword_Numbers(Lines, Position, Last, "CELL", v) == 7) {
    std::copy_n(v.begin() + 1, 6, Cell.begin());
    if (Wavelength) *Wavelength = v[0];
  }
  detail::Keyword_Line k;
  // The search that also returns the line is used here because the error for an unreadable Z
  // quotes its text and number.
  if (detail::Keyword_Numbers(Lines, Position, Last, "ZERR", v, k) == 7) {
    Position = k.index;
    if (Sigmas) std::copy_n(v.begin() + 1, 6, Sigmas->begin());
    int z = 0;
    // The conversion stands before the test of Z, so a number out of range is an error even for a
    // caller that did not ask for Z.
    if (Integer_Of_Line(v[0], z, "ZERR", k.rest, k.index) && Z) *Z = z;
  } else if (k.index > 0) {
    Position = k.index;
  }
}

void SHELX_Sfac_Line(std::span<const std::string> Lines, int& Position, int Last, int& N_Symbols,
                     std::span<std::string> Symbols, std::array<float, 15>* Unit_Values) {
  std::fill(Symbols.begin(), Symbols.end(), std::string());
  N_Symbols = 0;
  if (Unit_Values) Unit_Values->fill(0.0f);
  const detail::Keyword_Line k = Find_Keyword_Line(Lines, Position, Last, "SFAC");
  if (k.index > 0) {
    Position = k.index;
    std::vector<std::string> words(Symbols.size());
    int w = 0;
    QZTV_Strings::Get_Words(k.rest, words, w);
    // Symbols beyond the room given are dropped without an error, and the count never exceeds the
    // size of Symbols.
    N_Symbols = std::min(w, int(Symbols.size()));
    std::copy_n(words.begin(), N_Symbols, Symbols.begin());
  }
  if (!Unit_Values) return;
  std::array<float, 30> v{};
  // The search goes on from the SFAC line, so a UNIT line above it is not found.
  const int n = Keyword_Numbers(Lines, Position, Last, "UNIT", v);
  if (n > 0) std::copy_n(v.begin(), 15, Unit_Values->begin());
}

void SHELX_Fvar_Line(std::span<const std::string> Lines, int& Position, int Last, int& N_Fvar,
                     std::array<float, 15>& Fvar) {
  // Without an FVAR line the caller gets one variable with the value 1.
  Fvar.fill(1.0f);
  N_Fvar = 1;
  std::array<float, 30> v{};
  const int n = Keyword_Numbers(Lines, Position, Last, "FVAR", v);
  if (n == 0) return;
  N_Fvar = n;
  std::copy_n(v.begin(), 15, Fvar.begin());
}

void SHELX_Latt_Line(std::span<const std::string> Lines, int& Position, int Last, int& Latt) {
  // The default is that of SHELX: primitive with a centre of symmetry. Read_SHELX_File therefore
  // adds the inversion when no LATT line is there.
  Latt = 1;
  std::array<float, 30> v{};
  detail::Keyword_Line k;
  const int n = detail::Keyword_Numbers(Lines, Position, Last, "LATT", v, k);
  if (k.index > 0) Position = k.index;
  int latt = 1;
  if (n == 1 && Integer_Of_Line(v[0], latt, "LATT", k.rest, k.index)) Latt = latt;
}

void SHELX_Symm_Line(std::span<const std::string> Lines, int& Position, int Last, int& N_Symm,
                     std::span<std::string> Texts) {
  std::fill(Texts.begin(), Texts.end(), std::string());
  N_Symm = 0;
  // Each turn searches from the line after the last hit, until no SYMM line is left or one has
  // nothing after the keyword. With no operator Position does not move; otherwise it ends one past
  // the last one stored.
  for (;;) {
    const detail::Keyword_Line k = Find_Keyword_Line(Lines, Position, Last, "SYMM");
    const std::string text(QZTV_Strings::Trim(k.rest));
    if (k.index == 0 || text.empty()) return;
    // Tested before storing, so exactly as many lines as there is room for are accepted: with 192
    // places the 193rd line fails.
    if (N_Symm == int(Texts.size())) {
      detail::Fail(" More than " + std::to_string(Texts.size()) + " SYMM lines", detail::Place(k.index));
      return;
    }
    Texts[std::size_t(N_Symm++)] = text.substr(0, std::min<std::size_t>(text.size(), 60));
    Position = k.index + 1;
  }
}

void SHELX_Title_Line(std::span<const std::string> Lines, int& Position, int Last, std::string& Title) {
  const detail::Keyword_Line k = Find_Keyword_Line(Lines, Position, Last, "TITL");
  Title = std::string(QZTV_Strings::Trim(k.rest));
  if (k.index > 0) Position = k.index;
}

// ---------------------------------------------------------------------------------------
// Instruction writer
// ---------------------------------------------------------------------------------------

void Write_SHELX_Ins(std::string_view File_Name, int Job_Code, std::string_view Title, float Wavelength, int Z,
                     const Cell_Type& Cell, const SpaceGroup_Type& SpG, const Atom_Set_Type& Atoms) {
  Init_Err_Structure_Files();
  const std::string name(File_Name);
  const int unit = detail::Open_Writer_Unit(name);
  // A negative unit means that no file was opened, so there is nothing to write or close.
  if (unit < 0) return;
  platform::Write_Line(unit, "TITL " + std::string(QZTV_Strings::Trim(Title)));
  // Angles take eight columns: in seven an angle of 100 degrees or more would touch the one
  // before it and the line would no longer read as seven numbers.
  platform::Write(unit, "(a,f8.5,3f9.4,3f8.3)", "CELL ", Wavelength, Cell.Cell_Lengths, Cell.Cell_Angles);
  platform::Write(unit, "(a,i3,a,3f8.4,3f7.3)", "ZERR ", Z, "     ", Cell.Length_Sigmas, Cell.Angle_Sigmas);
  int s = 1;
  // LATT is negative without a centre of symmetry. A centre away from the origin cannot be
  // expressed by its sign, so the file is closed after an error line and the caller gets the error
  // too.
  if (SpG.Centro_Code == 1) {
    s = -1;
  } else if (SpG.Centro_Code == 0) {
    platform::Write_Line(unit, " ERROR: Origin not at -1 ");
    platform::Close_Unit(unit);
    detail::Fail(" ERROR: Origin not at -1 : the file " + name + " holds no structure", "");
    return;
  }
  const std::string letter = QZTV_Strings::Upper_Case(SpG.Lattice_Letter.empty() ? " " : SpG.Lattice_Letter.substr(0, 1));
  // The place of the letter in the string, from 1, is the LATT number that Read_SHELX_File
  // decodes: F gives 4, and C without a centre is written as -7. A blank or unknown letter counts
  // as P.
  const int l = std::string_view("PIRFABC").find(letter[0]) == std::string_view::npos
                    ? 1
                    : int(std::string_view("PIRFABC").find(letter[0])) + 1;
  platform::Write(unit, "(a,i2)", "LATT ", s * l);
  // Starts at the second operator because SHELX takes the identity as given.
  for (int k = 2; k <= SpG.Reduced_Count && k <= int(SpG.Operator_Texts.size()); ++k) {
    // The operator text is a field of 50 characters, blank-padded after the text.
    std::string text = QZTV_Strings::Upper_Case(SpG.Operator_Texts[std::size_t(k - 1)]);
    text.resize(50, ' ');
    platform::Write_Line(unit, "SYMM " + text);
  }

  // The distinct chemical symbols in order of first appearance, with their numbers in the
  // cell (occupancy times the general multiplicity), so that the file can be run as it is.
  std::vector<std::string> symbols;
  std::vector<float> counts;
  // Zero remains for an atom without a chemical symbol; such an atom is left out of SFAC and UNIT.
  std::vector<int> sfac_number(std::size_t(std::max(Atoms.N_Atoms, 0)), 0);
  for (int i = 0; i < Atoms.N_Atoms && i < int(Atoms.Atom.size()); ++i) {
    const std::string sym(QZTV_Strings::Strip(Atoms.Atom[std::size_t(i)].Chem_Symbol));
    if (sym.empty()) continue;
    // Case is ignored, so "FE" and "Fe" share one entry, spelled as it first appeared.
    auto it = std::find_if(symbols.begin(), symbols.end(), [&](const std::string& t) {
      return QZTV_Strings::Upper_Case(t) == QZTV_Strings::Upper_Case(sym);
    });
    if (it == symbols.end()) {
      symbols.push_back(sym);
      counts.push_back(0.0f);
      // The push may have moved the vector's storage, which makes the old iterator invalid.
      it = symbols.end() - 1;
    }
    const std::size_t j = std::size_t(it - symbols.begin());
    // Occ already contains the site share m / M, so the product is atoms in the cell: 0.5 on a
    // site in a group of multiplicity 8 counts 4.
    counts[j] += Atoms.Atom[std::size_t(i)].Occ * float(SpG.Multiplicity);
    sfac_number[std::size_t(i)] = int(j) + 1;
  }
  std::string sfac = "SFAC ", unit_line = "UNIT ";
  for (std::size_t j = 0; j < symbols.size(); ++j) {
    sfac += (j ? " " : "") + symbols[j];
    // Rounding to hundredths first takes away the small errors of the sum: 3.999 becomes 4 and is
    // written as a whole number, while 2.5 is written as 2.50.
    const float c = std::round(counts[j] * 100.0f) / 100.0f;
    const bool whole = std::fabs(c - std::round(c)) < 0.005f;
    unit_line += (j ? " " : "") + std::string(QZTV_Strings::Strip(
                                      whole ? platform::Format("(i0)", int(std::lround(c))) : platform::Format("(f0.2)", c)));
  }
  platform::Write_Line(unit, sfac);
  platform::Write_Line(unit, unit_line);

  // Code 0 asks for a Patterson map, 1 for direct methods, 2 for a least-squares refinement. The
  // atoms are written for 2 alone; any other code gives a file with neither method nor atoms.
  if (Job_Code == 0) {
    platform::Write_Line(unit, "PATT ");
  } else if (Job_Code == 1) {
    platform::Write_Line(unit, "TREF ");
  } else if (Job_Code == 2) {
    for (const char* line : {"L.S. 10", "FVAR 1.0", "WGHT 0.2", "FMAP 2"}) platform::Write_Line(unit, line);
    for (int i = 0; i < Atoms.N_Atoms && i < int(Atoms.Atom.size()); ++i) {
      const Atom_Entry_Type& a = Atoms.Atom[std::size_t(i)];
      std::string label = a.Label.substr(0, std::min<std::size_t>(a.Label.size(), 4));
      label.resize(4, ' ');
      // The added 10 fixes the occupancy in refinement, and Occupancy_Of_Code takes it off again:
      // 0.5 is written as 10.5. No U is written, so Read_SHELX_File would give these atoms its
      // default of 0.05.
      platform::Write(unit, "(a4,i3,4f11.5)", label, sfac_number[std::size_t(i)], a.X, a.Occ + 10.0f);
    }
  }
  platform::Write_Line(unit, "HKLF 4");
  platform::Write_Line(unit, "END ");
  platform::Close_Unit(unit);
}

}  // namespace QZTV_Structure_Files
