// Pictures of what the symmetry modes of a phase do, written before its final structure: one
// viewer file per single mode, or one viewer file and one VESTA scene per irreducible
// representation, with a block of arrows for the displacements (and the moments of a magnetic
// phase), and the matching blocks of the .out listing.
#include "engine/exchange/Mode_Internal.h"
#include "engine/exchange/Scene_Files.h"

#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Cif_Rows.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/exchange/Viewer_Files.h"
#include "engine/state/Engine_State.h"
#include "engine/structure_factors/Magnetic_Structure_Factors.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"
#include "platform/units.h"

#include <algorithm>
#include <cmath>

namespace Scene_Files::detail {

using Engine_State::Atom;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using QZTV_Strings::Padded;
using QZTV_Strings::Trim;
using QZTV_Strings::Upper_Case;

namespace {

using Vec3 = std::array<float, 3>;

constexpr std::string_view Listing_Header =
    "                         X           Y           Z           dx         dy        dz       Dist(A)";
// Three fields of four columns, the same layout that Drawing_Text produces, so that colour texts
// can be compared directly.
constexpr std::string_view Blue_Code = "   0   0 255";

// The operator texts of an arrow block: symmetry, moment rule and, for a magnetic group, the
// group's own moment operators.
struct Prepared_Texts {
  std::string spaceg, cell;
  // symm and msym have one entry per operator; magnetic_msym has as many for a magnetic group and
  // is empty otherwise.
  std::vector<std::string> symm, msym, magnetic_msym;
};

// The state of one call of the mode writer.
struct Mode_Work {
  // Atom i, counted from 1, is Atom(offset + i), while D and colour hold it at index i - 1.
  int phase = 0, offset = 0, nat = 0;
  bool magnetic = false;
  Prepared_Texts texts;
  std::array<float, 3> abc{};
  QZTV_Cell_Metrics::Mat3 G{};
  float moment_max = 0.0f;
  // Refilled by Treat_Atom for each picture, and read afterwards by Arrow_Scale and
  // Write_Arrow_Block.
  std::vector<Vec3> D;                      // arrow of each atom
  std::vector<std::string> colour;          // per atom, kept for the whole call
  std::vector<std::string> vector_lines, vector_type_lines;
};

}  // namespace

// The moment rule of an operator: x, y, z become u, v, w and the translations go ("x,-y+1/2,z"
// gives "MSYM u,-v,w, 0.0").
std::string Msym_Text(std::string_view operator_text) {
  std::string s = Padded(operator_text, 40);
  const int last = QZTV_Strings::Len_Trim(s);
  for (int i = 0; i < last; ++i) {
    char& c = s[std::size_t(i)];
    if (c == '+' || c == '/' || (c >= '1' && c <= '9')) c = ' ';
    else if (c == 'x') c = 'u';
    else if (c == 'y') c = 'v';
    else if (c == 'z') c = 'w';
  }
  s = QZTV_Strings::Remove_Blanks(s);
  // A minus directly before a comma is the remainder of a negative translation: "x-1/2,y,z" has
  // become "u-,v,w" and must end as "u,v,w". A minus before a letter is a real sign and stays.
  for (std::size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == '-' && s[i + 1] == ',') s[i] = ' ';
  s = QZTV_Strings::Remove_Blanks(s);
  return "MSYM " + std::string(Trim(s)) + ", 0.0";
}

namespace {

Prepared_Texts Prepare_Texts(int phase) {
  const auto& ph = Phase(phase);
  const auto& g = ph.Phase_Space_Group;
  const auto& c = Phase_Pattern(phase, 1).Phase_Pattern_Cell;
  Prepared_Texts t;
  t.spaceg = Padded("SPACEG " + Padded(g.HM_Symbol, 20), 80);
  t.cell = Padded(platform::Format("(A,3F11.5,3F11.4)", "CELL ", c[0], c[1], c[2], c[3], c[4], c[5]), 80);
  // Without a magnetic group the count is the reduced operators times the centre factor, where
  // code 0 counts as 2. Four reduced operators give 8 for code 0 or 2, and 4 for code 1.
  int K = ph.Shubnikov_Flag ? g.Multiplicity : (g.Centro_Code == 0 ? 2 : g.Centro_Code) * g.Reduced_Count;
  // The count is held to the texts that exist, since the loop indexes them directly.
  K = std::min(K, int(g.Operator_Texts.size()));
  const auto& moments = ph.Phase_Magnetic_Group.Moment_Operator_Texts;
  for (int k = 0; k < K; ++k) {
    const std::string& op = g.Operator_Texts[std::size_t(k)];
    t.symm.push_back(Padded("SYMM " + Padded(op, 50), 80));
    t.msym.push_back(Padded(Msym_Text(op), 80));
    if (ph.Shubnikov_Flag) {
      // An operator without a moment text still gets a line, which keeps this list as long as
      // symm; Write_Arrow_Block walks both with one index.
      const std::string m = k < int(moments.size()) ? std::string(Trim(moments[std::size_t(k)])) : std::string();
      t.magnetic_msym.push_back(Padded("MSYM " + m + ", 0.0", 80));
    }
  }
  return t;
}

// The viewer-file header: title, symmetry, cell and box.
void Write_Header(int unit, const Mode_Work& w, const std::string& title) {
  if (unit < 1) return;
  const auto& ph = Phase(w.phase);
  platform::Write(unit, "(A)", title);
  // The magnetic form spells out the operators, the other form gives the prepared group symbol;
  // cell and box are common to both.
  if (w.magnetic) {
    platform::Write(unit, "(A)", "! Symmetry operators of the Shubnikov Group " +
                                     std::string(Trim(ph.Phase_Magnetic_Group.BNS_Symbol_Text)));
    const auto& g = ph.Phase_Space_Group;
    for (int k = 0; k < g.Multiplicity && k < int(g.Operator_Texts.size()); ++k)
      platform::Write(unit, "(A)", "SYMM  " + std::string(Trim(g.Operator_Texts[std::size_t(k)])));
    platform::Write(unit, "(A)", "!");
  } else {
    platform::Write(unit, "(A)", w.texts.spaceg);
  }
  platform::Write(unit, "(A)", w.texts.cell);
  platform::Write(unit, "(A)", "box -0.29 1.29  -0.31 1.31 -0.25 1.25");
}

std::string Symbol_Of(const Engine_State::Atom_Record& a) {
  if (a.N_t == 1 || a.N_t == 3) return Viewer_Files::Atom_Symbol(a.Typ, 1);
  return Padded(a.Typ, 4);
}

// The drawing text of atom i, and its arrow colour from a COLOR keyword.
std::string Drawing_Text(Mode_Work& w, int i) {
  const std::string info = Padded(Atom(w.offset + i).Atom_Info, 80);
  const std::string text = Viewer_Files::Atom_Drawing_Text(info, {"BOND", "CONN", "POLY"});
  // The colour as the drawing text finds it: in the part after "#" before the first keyword.
  const std::string W = Upper_Case(info);
  const std::size_t hash = W.find('#');
  std::size_t end = 80;
  // The keywords are tried in the order of this list, not by their position in the text, and the
  // first one found sets the end.
  for (std::string_view k : {"BOND", "CONN", "POLY"})
    if (const std::size_t c = W.find(k); c != std::string::npos) {
      end = c;
      break;
    }
  const std::size_t from = hash == std::string::npos ? 0 : hash + 1;
  // Without a "#" the part starts at the first character. When the keyword stands before the "#",
  // the part is empty and no colour is looked up.
  const std::string part = Padded(from < end ? W.substr(from, end - from) : std::string(), 132);
  int entry = 0;
  if (part.find("COLOR") != std::string::npos && Viewer_Files::Find_Colour(part, entry) > 0) {
    const auto& c = Viewer_Files::Colour_Table[std::size_t(entry)];
    // Table components are fractions of one, scaled to 0-255 and rounded: 0.5 gives 128.
    w.colour[std::size_t(i - 1)] = platform::Format("(3I4)", int(std::lround(c.R * 255.0f)),
                                                    int(std::lround(c.G * 255.0f)), int(std::lround(c.B * 255.0f)));
  }
  return text;
}

void Write_Keyword_Lines(int unit, const Mode_Work& w) {
  if (unit < 1) return;
  for (int i = 1; i <= w.nat; ++i) {
    const std::string info = Padded(Atom(w.offset + i).Atom_Info, 80);
    if (Trim(info).empty()) continue;
    const std::string W = Upper_Case(info);
    // Positions come from the upper-case copy, but the text is written from the original, from the
    // keyword to the end, so its spelling is kept.
    for (std::string_view k : {"BOND", "CONN", "POLY"})
      if (const std::size_t j = W.find(k); j != std::string::npos) platform::Write(unit, "(A)", info.substr(j));
  }
}

// One atom: its file line (when a unit is given), its listing line and its arrow.
void Treat_Atom(Mode_Work& w, int unit, int i, const Vec3& displaced, bool show_parent) {
  const auto& a = Atom(w.offset + i);
  const Vec3 parent{a.Slots.Value[0], a.Slots.Value[1], a.Slots.Value[2]};
  // Where arrows are drawn, the atoms stay at their parent positions and the arrows carry the
  // shift; otherwise the atoms themselves are shown displaced.
  const Vec3& shown = show_parent ? parent : displaced;
  std::string L = "Atom " + Padded(a.Atom_Label, 6) + " " + Symbol_Of(a);
  const std::array<int, 3> columns{17, 29, 41};
  for (std::size_t j = 0; j < 3; ++j) L = Place_At(L, columns[j], Cif_Files::Rows::Value_Text(shown[j], 0.0f));
  // Called even without a file, because it also sets the arrow colour.
  const std::string U = Drawing_Text(w, i);
  if (unit > 0) platform::Write(unit, "(A)", std::string(Trim(L)) + "  " + std::string(Trim(U)));
  Vec3 d{};
  for (std::size_t j = 0; j < 3; ++j) d[j] = displaced[j] - parent[j];
  double dist2 = 0.0;
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) dist2 += double(d[r]) * double(w.G[r][c]) * double(d[c]);
  Out("(5X,A)", Trim(Place_At(L, 52, platform::Format("(3F10.5,F12.5)", d, float(std::sqrt(std::max(dist2, 0.0)))))));
  // The fractional shift becomes ten times the shift along each axis in cell length units. A shift
  // of 0.03 on an axis of 4 gives 1.2.
  for (std::size_t j = 0; j < 3; ++j) w.D[std::size_t(i - 1)][j] = d[j] * 10.0f * w.abc[j];
}

// 1.2 over the largest arrow component; 1.0 when every arrow is null.
float Arrow_Scale(const Mode_Work& w) {
  float m = 0.0f;
  for (const Vec3& d : w.D)
    for (float c : d) m = std::max(m, std::fabs(c));
  return m > 0.0f ? 1.2f / m : 1.0f;
}

// A moment over the largest moment of the phase (null when the phase has no moment).
Vec3 Scaled_Moment(const Mode_Work& w, int k) {
  const auto& table = Structure_Factors::Moment_Component_Table[std::size_t(w.phase - 1)];
  Vec3 m{};
  // A row number outside the table, or a phase whose components are all zero, gives a null arrow;
  // the last test also prevents a division by zero.
  if (k < 1 || k > int(table.size()) || w.moment_max <= 0.0f) return m;
  for (std::size_t j = 0; j < 3; ++j) m[j] = table[std::size_t(k - 1)][j] / w.moment_max;
  return m;
}

// The arrow block; with `list` the arrows are also listed for the VESTA scene.
void Write_Arrow_Block(Mode_Work& w, int unit, float scale, bool list) {
  const auto& ph = Phase(w.phase);
  const std::string tail = "  0.00000  0.00000  0.00000    0.00000";
  auto line = [&](const std::string& t) {
    if (unit > 0) platform::Write(unit, "(A)", t);
  };
  line("arrow_disp");
  line("{");
  // With a magnetic group the operator texts run to the full Multiplicity, and the lattice is
  // written as P.
  line(w.magnetic ? "LATTICE  P" : "LATTICE " + Padded(ph.Phase_Space_Group.Lattice_Letter, 1));
  line("K   0.0   0.0   0.0");
  for (std::size_t k = 0; k < w.texts.symm.size(); ++k) {
    line(w.texts.symm[k]);
    line(w.texts.msym[k]);
    if (w.magnetic) line(w.texts.magnetic_msym[k]);
  }
  // n numbers displacement and moment arrows in one sequence for the scene; magnetic_atoms counts
  // just the atoms that take a row of the moment table.
  int n = 0, magnetic_atoms = 0;
  for (int i = 1; i <= w.nat; ++i) {
    const auto& a = Atom(w.offset + i);
    const std::string head = Padded("MATOM " + Padded(a.Atom_Label, 6) + " " + Symbol_Of(a), 17) +
                             platform::Format("(3F10.5)", a.Slots.Value[0], a.Slots.Value[1], a.Slots.Value[2]);
    line(platform::Format("(A,F8.4)", std::string(Trim(head)) + "   Scale ", scale));
    const Vec3& d = w.D[std::size_t(i - 1)];
    line(platform::Format("(A,3F10.5,A)", "SKP    1   1     ", d, tail));
    std::string& colour = w.colour[std::size_t(i - 1)];
    if (list) {
      ++n;
      // The same n goes into the vector line and its type line, which ties the two lists together,
      // and i tells which atom the arrow belongs to.
      w.vector_lines.push_back(platform::Format("(I3,3F10.5,2I3)", n, d, 1, i));
      w.vector_type_lines.push_back(platform::Format("(I3,F7.3,A,I3)", n, 0.3f, Trim(colour), 2));
    }
    if (!w.magnetic) continue;
    if (a.N_t == 1 || a.N_t == 3) {
      // The counter moves on only for atoms with N_t 1 or 3, so the table is read by rank among
      // these and not by atom number. If the second and fourth atoms qualify, they take rows 1 and
      // 2.
      const Vec3 m = Scaled_Moment(w, ++magnetic_atoms);
      line(platform::Format("(A,3F10.5,A)", "SKP    1   2     ", m, tail));
      if (list) {
        ++n;
        w.vector_lines.push_back(platform::Format("(I3,3F10.5,2I3)", n, m, 0, i));
        // A moment arrow is told apart from the blue displacement arrows.
        if (colour == Blue_Code) colour = " 255   0   0";
        w.vector_type_lines.push_back(platform::Format("(I3,F7.3,A,I3)", n, 0.4f, Trim(colour), 1));
      }
    } else {
      // An atom without a moment still gets a null second arrow, so in a magnetic block each atom
      // has two SKP lines.
      line("SKP    1   2        0.00000   0.00000   0.00000  0.00000  0.00000  0.00000    0.00000");
    }
  }
  line("}");
}

void Close(int unit) {
  if (unit > 0) platform::Close_Unit(unit);
}

bool Same(std::string_view a, std::string_view b, std::size_t n) { return Padded(a, n) == Padded(b, n); }

// The flag of each amplitude chooses its output: below 0 gives the listing alone, 0 a file with
// the atoms displaced, and 1 a file with the atoms at their parent positions plus arrows.
void Single_Modes(Mode_Work& w) {
  const auto& ph = Phase(w.phase);
  const std::string base = Phase_Base_Name(w.phase);
  for (int m = 1; m <= ph.N_amplitudes; ++m) {
    // An amplitude beyond the end of the flags is treated as -1 and is just listed.
    const int S = m <= int(ph.Amplitude_Flags.size()) ? ph.Amplitude_Flags[std::size_t(m - 1)] : -1;
    const float q = Mode_Amplitude(w.phase, m);
    const std::string name = " with amplitude " + std::string(Trim(ph.Furth_Label[std::size_t(m - 1)])) + " :";
    int unit = -1;
    if (S >= 0) {
      unit = Exchange_Files::Open_For_Writing(base + "_mode_" + std::to_string(m) + ".hvx");
      Write_Header(unit, w, platform::Format("(A,I3,A,F10.5)", "!Title: Structure corresponding to the single mode #", m, name, q));
    }
    Out("(/,A,I3,A,F10.5)", " => Structure corresponding to the single mode #", m, name, q);
    Out("(A)", Listing_Header);
    for (int i = 1; i <= w.nat; ++i) {
      const auto& a = Atom(w.offset + i);
      Vec3 x{a.Slots.Value[0], a.Slots.Value[1], a.Slots.Value[2]};
      // An atom may have several rows for one mode, and they all add up. Rows of other modes are
      // passed over, so the picture shows this amplitude alone.
      for (const auto& r : ph.Vector_Modes)
        if (r.Nm == m && Same(r.Atm, a.Atom_Label, 6))
          for (std::size_t j = 0; j < 3; ++j) x[j] += r.V[j] * q * r.Coeff;
      Treat_Atom(w, S >= 0 ? unit : -1, i, x, S == 1);
    }
    if (S >= 0) Write_Keyword_Lines(unit, w);
    // The scale is taken anew for each mode, so a weak mode has arrows as long as a strong one;
    // the factor in the file tells them apart.
    const float scale = Arrow_Scale(w);
    if (S == 1) Write_Arrow_Block(w, unit, scale, false);
    Close(unit);
    Out("(A)", "");
  }
}

// Works in two passes: first the labels and their global amplitudes, then the files. S1 is 2 for
// parent positions with arrows and -2 for displaced atoms without them.
void Representations(Mode_Work& w, int S1) {
  const auto& ph = Phase(w.phase);
  const std::string base = Phase_Base_Name(w.phase);
  std::vector<std::string> labels;
  // Labels are collected in the order in which they first appear, compared on twelve characters,
  // and global is filled in the same order, so one index serves both.
  for (const auto& r : ph.Vector_Modes) {
    const std::string R = Padded(r.Irrep, 12);
    if (std::find(labels.begin(), labels.end(), R) == labels.end()) labels.push_back(R);
  }
  // Global amplitude of each representation: every amplitude counted once, in the first
  // representation that uses it.
  std::vector<char> counted(std::size_t(std::max(ph.N_amplitudes, 0)) + 1, 0);
  std::vector<std::pair<float, float>> global;
  for (const std::string& R : labels) {
    double G2 = 0.0, S2 = 0.0;
    for (const auto& r : ph.Vector_Modes) {
      if (Padded(r.Irrep, 12) != R || r.Nm < 1) continue;
      if (std::size_t(r.Nm) >= counted.size()) counted.resize(std::size_t(r.Nm) + 1, 0);
      // An amplitude usually appears in many rows, one or more per atom; without this test its
      // square would be added for each of them.
      if (counted[std::size_t(r.Nm)]) continue;
      counted[std::size_t(r.Nm)] = 1;
      // A fixed amplitude counts with its value and no deviation.
      const int n = Mode_Amplitude_Param(w.phase, r.Nm);
      const bool refined = n > 0 && n <= Run_Dimensions::VALX.ubound();
      // A refined amplitude is taken from the parameter list, a fixed one from its phase slot.
      const double A = refined ? Run_Dimensions::VALX(n) : Mode_Amplitude(w.phase, r.Nm);
      const double sA = refined ? Run_Dimensions::SVALX(n) : 0.0;
      G2 += A * A;
      S2 += (A * sA) * (A * sA);
    }
    const double G = std::sqrt(G2);
    // The global amplitude is the root of the summed squares, with its deviation propagated from
    // the single ones. Amplitudes 0.3 and 0.4 give 0.5; with deviations of 0.01 each, the root of
    // 0.003² + 0.004² is 0.005, and dividing by 0.5 gives 0.01. The division is made only when the
    // amplitude is above 1e-6.
    global.emplace_back(float(G), float(G > 1e-6 ? std::sqrt(S2) / G : S2));
  }

  for (std::size_t l = 0; l < labels.size(); ++l) {
    const std::string& R = labels[l];
    const std::string T(Trim(R));
    const int unit = Exchange_Files::Open_For_Writing(base + "_Irrep_" + T + ".hvx");
    Write_Header(unit, w, "!Title: Structure corresponding to the single Irreducible representation:" + T);
    Out("(/,A)", " => Structure corresponding to the single Irreducible representation:" + T);
    Out("(A)", Listing_Header);
    for (int i = 1; i <= w.nat; ++i) {
      const auto& a = Atom(w.offset + i);
      Vec3 x{a.Slots.Value[0], a.Slots.Value[1], a.Slots.Value[2]};
      // Unlike the single-mode picture, this sums the rows of all amplitudes that belong to the
      // representation.
      for (const auto& r : ph.Vector_Modes)
        if (Padded(r.Irrep, 12) == R && Same(r.Atm, a.Atom_Label, 6))
          for (std::size_t j = 0; j < 3; ++j) x[j] += r.Coeff * r.V[j] * Mode_Amplitude(w.phase, r.Nm);
      Treat_Atom(w, unit, i, x, S1 == 2);
    }
    const std::string amplitude = "   => Global Amplitude of Representation " + R + " : " +
                                  Cif_Files::Rows::Value_Text(global[l].first, global[l].second);
    Out("(/,A)", amplitude);
    Sum("(A)", amplitude);
    Write_Keyword_Lines(unit, w);
    // Emptied for each representation, or the scene would also show the arrows of the one before;
    // the numbering in Write_Arrow_Block starts again from 1 as well.
    w.vector_lines.clear();
    w.vector_type_lines.clear();
    // Without arrows (S1 = -2) the scene gets none and a neutral scale.
    float scale = 1.0f;
    if (S1 == 2) {
      scale = Arrow_Scale(w);
      Write_Arrow_Block(w, unit, scale, true);
    }
    Close(unit);
    Out("(A)", "");
    // The scene is written with or without arrows, and after the viewer file has been closed. Its
    // name is built from the job stem, and the phase number is passed separately: 0 for the first
    // phase, the number itself from the second on.
    Write_Vesta_Mode_File(Exchange_Files::Job_Stem() + "_Irrep_" + T, w.vector_lines, w.vector_type_lines,
                          int(w.vector_lines.size()), scale, w.phase >= 2 ? w.phase : 0);
  }
  Sum("(A)", " ");
}

}  // namespace

// Collects what all pictures of the phase share and then hands over to one of the two writers. The
// atom slots must still hold the parent positions, so this has to run before the final structure
// is stored.
void Write_Mode_Viewer_Files(int phase) {
  const auto& ph = Phase(phase);
  Mode_Work w;
  w.phase = phase;
  w.offset = Atom_Offset(phase);
  w.nat = ph.Nat;
  w.magnetic = ph.Shubnikov_Flag;
  w.texts = Prepare_Texts(phase);
  const auto& c = Phase_Pattern(phase, 1).Phase_Pattern_Cell;
  w.abc = {c[0], c[1], c[2]};
  w.G = QZTV_Cell_Metrics::Metric_Tensor({c[0], c[1], c[2]}, {c[3], c[4], c[5]});
  const auto& table = Structure_Factors::Moment_Component_Table[std::size_t(phase - 1)];
  // The largest absolute component, not the largest moment length, among the first 48 rows. Rows
  // (0, 0, 3) and (0, -4, 0) give 4, so the first moment is drawn as 0.75.
  for (std::size_t k = 0; k < table.size() && k < 48; ++k)
    for (float m : table[k]) w.moment_max = std::max(w.moment_max, std::fabs(m));
  // Starting from null arrows gives every atom of the phase an entry before Treat_Atom writes to
  // it by index.
  w.D.assign(std::size_t(w.nat), Vec3{});
  w.colour.assign(std::size_t(w.nat), std::string(Blue_Code));

  // The first flag decides for the whole phase, so the flags must hold at least one entry. A size
  // of 0 or 1 selects single modes, 2 the representations, and a larger one writes no pictures.
  const int S1 = ph.Amplitude_Flags[0];
  if (std::abs(S1) < 2) Single_Modes(w);
  else if (std::abs(S1) == 2) Representations(w, S1);
}

}  // namespace Scene_Files::detail
