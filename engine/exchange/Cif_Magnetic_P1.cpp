// The magnetic CIF of a commensurate magnetic structure without a magnetic space group: every
// atom of the magnetic supercell in P1 with its moment, evaluated from the phase's Fourier
// description at each lattice translation with the first propagation vector, each site once
// with its coordinates in the cell.
#include "engine/control_file/Control_File.h"
#include "engine/exchange/Cif_Files.h"
#include "engine/exchange/Cif_Rows.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/plotfiles/Plot_Files.h"
#include "engine/state/Engine_State.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "numerics/QZTV_System_Utils.h"
#include "platform/format.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Cif_Files {

using namespace Engine_State;
using Vec3 = std::array<float, 3>;

namespace {

constexpr double Two_Pi = 6.283185307179586;

struct Entry {
  Vec3 x{}, m{};
  int atom = 0;
  bool keep = true;
};

// The number of propagation vectors listed: the second half of a list given with their
// opposites repeats the first.
int Listed_Vectors(const Phase_Record& ph) {
  if (ph.Nvk == 0) return 1;
  return QZTV_Strings::Trim(ph.Minus_K_Flag) == "Y" ? std::max(1, ph.Nvk / 2) : ph.Nvk;
}

Vec3 Apply(const QZTV_Symmetry::Mat3I& r, const Vec3& v) {
  Vec3 out{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[std::size_t(i)] += float(r[std::size_t(i)][std::size_t(j)]) * v[std::size_t(j)];
  return out;
}

float P1_Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The centring translations of the lattice letter of a symbol.
std::vector<Vec3> Centring_Vectors(const std::string& symbol) {
  const std::string_view s = QZTV_Strings::Strip(symbol);
  const char letter = s.empty() ? 'P' : char(std::toupper(static_cast<unsigned char>(s[0])));
  const float h = 0.5f, t1 = 1.0f / 3.0f, t2 = 2.0f / 3.0f;
  switch (letter) {
    case 'A': return {{0, h, h}};
    case 'B': return {{h, 0, h}};
    case 'C': return {{h, h, 0}};
    case 'I': return {{h, h, h}};
    case 'R': return {{t2, t1, t1}, {t1, t2, t2}};
    case 'F': return {{h, h, 0}, {h, 0, h}, {0, h, h}};
    default: return {};
  }
}

// The real and imaginary moment vectors of an atom along the crystal axes (all but basis
// functions).
void Moment_Parts(const Phase_Record& ph, const Atom_Record& a, Vec3& R, Vec3& I) {
  const auto& v = a.Slots.Value;
  const auto& cell = ph.Phase_Cell_Record;
  if (ph.Hel == 2) {
    const double d = 0.017453292519943295;
    const double mr = v[5], mi = v[6], chi = v[7] * d, phi = v[8] * d, theta = v[9] * d;
    const double u[3] = {std::cos(phi) * std::cos(theta) * std::cos(chi) - std::sin(phi) * std::sin(chi),
                         std::sin(phi) * std::cos(theta) * std::cos(chi) + std::cos(phi) * std::sin(chi),
                         -std::sin(theta) * std::cos(chi)};
    const double w[3] = {-std::cos(phi) * std::cos(theta) * std::sin(chi) - std::sin(phi) * std::cos(chi),
                         -std::sin(phi) * std::cos(theta) * std::sin(chi) + std::cos(phi) * std::cos(chi),
                         std::sin(theta) * std::sin(chi)};
    for (int i = 0; i < 3; ++i) {
      double r = 0.0, im = 0.0;
      for (int j = 0; j < 3; ++j) {
        r += double(cell.Orth_Cr_cel[std::size_t(i)][std::size_t(j)]) * mr * u[j];
        im += double(cell.Orth_Cr_cel[std::size_t(i)][std::size_t(j)]) * mi * w[j];
      }
      R[std::size_t(i)] = float(r) * cell.Cell_Lengths[std::size_t(i)];
      I[std::size_t(i)] = float(im) * cell.Cell_Lengths[std::size_t(i)];
    }
  } else if (ph.Jbt == -1 || ph.Jbt == -10) {
    Plot_Files::Matrix9 M{};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) M[std::size_t(i + 3 * j)] = cell.Orth_Cr_cel[std::size_t(i)][std::size_t(j)];
    Plot_Files::Moment_Spherical_To_Crystal_Matrix(v[5], v[6], v[7], M, cell.Cell_Lengths, R);
    Plot_Files::Moment_Spherical_To_Crystal_Matrix(v[8], v[9], v[10], M, cell.Cell_Lengths, I);
  } else {
    R = {v[5], v[6], v[7]};
    I = {v[8], v[9], v[10]};
  }
}

// The type symbol of the P1 rows: a magnetic form-factor key (M or J, element, charge digit)
// gives its element.
std::string P1_Type(const std::string& typ) {
  std::string t(QZTV_Strings::Strip(typ));
  if (t.size() >= 2 && (std::toupper(static_cast<unsigned char>(t[0])) == 'M' || std::toupper(static_cast<unsigned char>(t[0])) == 'J') &&
      std::isdigit(static_cast<unsigned char>(t.back())))
    t = t.substr(1, t.size() - 2);
  if (t.size() >= 1) t[0] = char(std::toupper(static_cast<unsigned char>(t[0])));
  if (t.size() >= 2) t[1] = char(std::tolower(static_cast<unsigned char>(t[1])));
  return t;
}

// A label in an A8 field; a longer one is written whole, so that no two sites share one.
std::string Label_Field(const std::string& label) {
  return label.size() > 8 ? label : platform::Format("(A8)", label);
}

// Marks every entry that lies within 0.001 (sum of the coordinate differences) of an earlier
// kept one of the same atom; entries are bucketed by their coordinates in steps of that size.
// Atoms of a mixed site share its positions: each keeps its own.
void Drop_Duplicates(std::vector<Entry>& e) {
  constexpr float tol = 0.001f;
  auto key = [](std::int64_t i, std::int64_t j, std::int64_t k) {
    return ((i + (1 << 20)) << 42) ^ ((j + (1 << 20)) << 21) ^ (k + (1 << 20));
  };
  std::unordered_map<std::int64_t, std::vector<int>> buckets;
  for (int n = 0; n < int(e.size()); ++n) {
    if (!e[std::size_t(n)].keep) continue;
    const Vec3& x = e[std::size_t(n)].x;
    std::int64_t b[3];
    for (int c = 0; c < 3; ++c) b[c] = std::int64_t(std::floor(x[std::size_t(c)] / tol));
    bool near = false;
    for (int i = -1; i <= 1 && !near; ++i)
      for (int j = -1; j <= 1 && !near; ++j)
        for (int k = -1; k <= 1 && !near; ++k) {
          const auto it = buckets.find(key(b[0] + i, b[1] + j, b[2] + k));
          if (it == buckets.end()) continue;
          for (const int o : it->second) {
            const Vec3& y = e[std::size_t(o)].x;
            if (e[std::size_t(o)].atom == e[std::size_t(n)].atom &&
                std::fabs(x[0] - y[0]) + std::fabs(x[1] - y[1]) + std::fabs(x[2] - y[2]) <= tol) {
              near = true;
              break;
            }
          }
        }
    if (near) e[std::size_t(n)].keep = false;
    else buckets[key(b[0], b[1], b[2])].push_back(n);
  }
}

}  // namespace

std::array<int, 3> Magnetic_Supercell(int phase) {
  const auto& ph = Phase(phase);
  std::array<int, 3> N{1, 1, 1};
  if (ph.Nvk == 0) return N;
  for (int m = 1; m <= Listed_Vectors(ph) && m <= Engine_Limits::N_EQ; ++m)
    for (int i = 0; i < 3; ++i) {
      const float k = ph.Kvec_Value[std::size_t(m - 1)][std::size_t(i)];
      int r = 1;
      while (r <= 8 && !QZTV_Math_General::ZbelongN(float(r) * k)) ++r;
      N[std::size_t(i)] = std::max(N[std::size_t(i)], r <= 8 ? r : 1);
    }
  return N;
}

void Write_Mcif_P1(int phase, int first_atom, std::optional<std::array<int, 3>> multcell) {
  const auto& ph = Phase(phase);
  const std::string file_name =
      std::string(QZTV_Strings::Trim(QZTV_Strings::Remove_Blanks(Exchange_Files::Job_Stem() + platform::Format("(I2)", phase) + ".mcif")));
  const std::array<int, 3> N = multcell ? std::array<int, 3>{(*multcell)[0] + 1, (*multcell)[1] + 1, (*multcell)[2] + 1}
                                        : Magnetic_Supercell(phase);
  const int count = Listed_Vectors(ph);

  // The translations of the supercell, each lattice point followed by its centred copies.
  const std::vector<Vec3> centring = Centring_Vectors(ph.Phase_SpG_Symbol);
  std::vector<Vec3> translations;
  for (int i1 = 0; i1 < N[0]; ++i1)
    for (int i2 = 0; i2 < N[1]; ++i2)
      for (int i3 = 0; i3 < N[2]; ++i3) {
        const Vec3 L{float(i1), float(i2), float(i3)};
        translations.push_back(L);
        for (const Vec3& c : centring) translations.push_back({L[0] + c[0], L[1] + c[1], L[2] + c[2]});
      }

  // The moments at every translation of every symmetry copy of every atom.
  const Vec3 k1 = ph.Kvec_Value[0];
  const auto& ops = ph.Phase_Space_Group.Operators;
  const int nsym = std::min(ph.Nsym, int(ops.size()));
  const bool reversed_centre = ph.TimeRev_Ops[0] == 1 && ph.Nsym >= 0 && ph.Nsym <= Engine_Limits::N_EQ &&
                               ph.TimeRev_Ops[std::size_t(ph.Nsym)] == -1;
  int irep_offset = 0;
  for (int j = 1; j < phase; ++j) irep_offset += std::abs(Phase(j).MagMat);
  std::vector<Entry> entries;
  for (int i = 1; i <= ph.Nat; ++i) {
    const int a = first_atom + i;
    const auto& atom = Atom(a);
    const auto& v = atom.Slots.Value;
    const float magph = v[11];
    const bool basis = ph.Isy == -2;
    if (basis && (atom.N_t == 0 || atom.N_t == 2)) continue;
    const int g = irep_offset + atom.Mag;  // representation slot of a basis-function atom
    Vec3 R{}, I{};
    if (!basis) Moment_Parts(ph, atom, R, I);
    for (int s = 1; s <= nsym; ++s) {
      const auto& op = ops[std::size_t(s - 1)];
      Vec3 r = Apply(op.Rotation, {v[0], v[1], v[2]});
      for (int c = 0; c < 3; ++c) r[std::size_t(c)] += op.Translation[std::size_t(c)];
      Vec3 re{}, im{};
      float phase_offset = 0.0f;
      if (basis) {
        // S = sum of c_i B_i(s), an imaginary coefficient taking i C_i.
        const std::array<float, 9> C{v[5], v[6], v[7], v[8], v[9], v[10], v[12], v[13], v[14]};
        if (g >= 1 && g <= Engine_Limits::NIREPS)
          for (int b = 0; b < std::min(ph.N_Bas, 9); ++b) {
            const std::complex<float> coef = ph.Coef_Imag_Flags[std::size_t(b)] == 1 ? std::complex<float>(0.0f, C[std::size_t(b)])
                                                                                   : std::complex<float>(C[std::size_t(b)], 0.0f);
            for (int c = 0; c < 3; ++c) {
              const std::complex<float> S = coef * std::complex<float>(Control_File::BASR(c, b, g - 1, s - 1),
                                                                       Control_File::BASI(c, b, g - 1, s - 1));
              re[std::size_t(c)] += S.real();
              im[std::size_t(c)] += S.imag();
            }
          }
      } else {
        // M_s: the signed rotation of the operator's magnetic matrix (identity without a set).
        QZTV_Symmetry::Mat3I M{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        if (atom.Mag >= 1 && atom.Mag <= Engine_Limits::NMAGM) {
          const int code = ph.Mag_Rot_Index[std::size_t(s - 1)][std::size_t(atom.Mag - 1)];
          phase_offset = ph.MPhas[std::size_t(s - 1)][std::size_t(atom.Mag - 1)];
          M = {};
          if (code != 0 && std::abs(code) <= 36) {
            M = QZTV_Symmetry::Rotation_Matrices[std::size_t(std::abs(code) - 1)];
            for (auto& row : M)
              for (int& x : row) x *= code > 0 ? 1 : -1;
          }
        }
        re = Apply(M, R);
        im = Apply(M, I);
      }
      for (const Vec3& L : translations) {
        const double phi = Two_Pi * (double(magph) + double(phase_offset) + double(P1_Dot(k1, L)));
        const float cs = float(std::cos(phi)), sn = float(std::sin(phi));
        const Vec3 m{re[0] * cs + im[0] * sn, re[1] * cs + im[1] * sn, re[2] * cs + im[2] * sn};
        entries.push_back({{r[0] + L[0], r[1] + L[1], r[2] + L[2]}, m, a, true});
        if (ph.Cen == 2) {
          const float sign = !basis && reversed_centre ? -1.0f : 1.0f;
          entries.push_back({{L[0] - r[0], L[1] - r[1], L[2] - r[2]}, {sign * m[0], sign * m[1], sign * m[2]}, a, true});
        }
      }
    }
  }

  // Supercell coordinates; with MULTCELL only the positions inside the box stay.  Every
  // position is then taken into the cell, so that the copies of one site that differ by a
  // translation of the (super)cell, by an operator's translation or on opposite faces of the
  // box, coincide and the site is listed once: a P1 file that lists a site twice describes a
  // disordered structure to every reader.
  for (Entry& e : entries)
    for (int c = 0; c < 3; ++c) {
      float& x = e.x[std::size_t(c)];
      x /= float(multcell ? (*multcell)[std::size_t(c)] : N[std::size_t(c)]);
      if (multcell && (x > 1.0f || x < 0.0f)) e.keep = false;
      x -= std::floor(x);
      if (1.0f - x < 1.0e-4f) x = 0.0f;
    }
  Drop_Duplicates(entries);

  const int unit = Rows::Open_Cif(file_name);
  if (unit < 0) return;
  Rows::Lines o;
  std::string date;
  QZTV_System_Utils::Write_Date_Time(std::nullopt, &date);
  o.Add({"#  ---------------------------------------------", "#  Magnetic CIF file generated by Helvorin in P1",
         "#  ---------------------------------------------", "# This is a simple mCIF in P1 in the magnetic unit cell",
         "# This is valid only for simple commensurate structures",
         "# (waiting for a more appropriate tool in the future...)",
         "# MagCIF file for: " + std::string(QZTV_Strings::Trim(ph.Phase_Name)), std::string(QZTV_Strings::Trim(date)), " "});
  Rows::Add_Mcif_Citation(o, Rows::File_Block_Name(file_name, phase));
  o.Add({" ", "_magnetic_space_group_standard_setting  'no'",
         "_parent_space_group.name_H-M  \"" + std::string(QZTV_Strings::Strip(ph.Phase_SpG_Symbol)) + "\"", "",
         "_space_group.magn_number_BNS  ?", "_space_group.magn_name_BNS    ?", "_space_group.magn_number_OG   ?",
         "_space_group.magn_name_OG     ?", "", ""});

  const auto& cell = ph.Phase_Cell_Record;
  const char* tags[6] = {"_cell_length_a    ", "_cell_length_b    ", "_cell_length_c    ",
                         "_cell_angle_alpha ", "_cell_angle_beta  ", "_cell_angle_gamma "};
  for (int j = 0; j < 3; ++j) {
    const float f = float(multcell ? (*multcell)[std::size_t(j)] : N[std::size_t(j)]);
    o.Add(tags[j] + std::string(QZTV_Strings::Trim(QZTV_Strings::Value_Sigma_Text(
                        f * cell.Cell_Lengths[std::size_t(j)], f * cell.Length_Sigmas[std::size_t(j)], 60))));
  }
  for (int j = 0; j < 3; ++j)
    o.Add(tags[j + 3] + std::string(QZTV_Strings::Trim(QZTV_Strings::Value_Sigma_Text(
                            cell.Cell_Angles[std::size_t(j)], cell.Angle_Sigmas[std::size_t(j)], 60))));
  o.Add({"", "loop_", "_magnetic_propagation_vector_seq_id", "_magnetic_propagation_vector_kxkykz"});
  for (int m = 1; m <= count && m <= Engine_Limits::N_EQ; ++m) {
    const std::string name =
        ph.Nvk == 0 ? "GM" : "Kv_" + std::string(QZTV_Strings::Strip(platform::Format("(I2)", m)));
    std::string k = QZTV_Strings::Vector_To_Fraction_Text(ph.Kvec_Value[std::size_t(m - 1)]);
    k = k.substr(1, k.size() >= 2 ? k.size() - 2 : 0);
    o.Add(name + "  '" + k + "'");
  }
  o.Add({"", "loop_", "_space_group_symop_magn_operation.id", "_space_group_symop_magn_operation.xyz", "1   x,y,z,+1", ""});

  // Labels: the atom's label and a counter that restarts with every new atom.
  const int general = ph.Phase_Space_Group.Multiplicity;
  std::vector<std::string> atom_rows, moment_rows;
  int counter = 0;
  std::string previous;
  for (const Entry& e : entries) {
    if (!e.keep) continue;
    const auto& atom = Atom(e.atom);
    counter = counter > 0 && atom.Atom_Label == previous ? counter + 1 : 1;
    previous = atom.Atom_Label;
    const std::string label = std::string(QZTV_Strings::Trim(atom.Atom_Label)) + "_" + std::to_string(counter);
    atom_rows.push_back(Label_Field(label) + platform::Format("(A6,3F14.5,F8.4)", P1_Type(atom.Typ), e.x[0], e.x[1], e.x[2],
                                                              Rows::Chemical_Occupancy(phase, e.atom, general, true)));
    moment_rows.push_back(Label_Field(label) + platform::Format("(3F14.5)", e.m[0], e.m[1], e.m[2]));
  }
  if (!atom_rows.empty()) {
    o.Add({"loop_", "_atom_site_label", "_atom_site_type_symbol", "_atom_site_fract_x", "_atom_site_fract_y",
           "_atom_site_fract_z", "_atom_site_occupancy"});
    o.text.insert(o.text.end(), atom_rows.begin(), atom_rows.end());
    o.Add({"", "loop_", "_atom_site_moment.label", "_atom_site_moment.crystalaxis_x", "_atom_site_moment.crystalaxis_y",
           "_atom_site_moment.crystalaxis_z"});
    o.text.insert(o.text.end(), moment_rows.begin(), moment_rows.end());
  }
  o.Add("");
  o.Write_And_Close(unit);
}

}  // namespace Cif_Files
