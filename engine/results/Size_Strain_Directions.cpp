// The refined size and strain models mapped over every direction of space: the .siz and .str
// text files and the solid they bound, written as a density diagram (.bin, in the dump
// layouts of the library's cell, space-group and atom-list records), a VTK structured grid and
// a grid file.
#include "engine/results/Final_Reflections.h"
#include "engine/results/Micro_Breadths.h"

#include "crystal/QZTV_Atoms.h"
#include "crystal/QZTV_Cell_Metrics.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/exchange/Exchange_Open.h"
#include "engine/profiles/Microstructure.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Profile_Passes.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/reflections/Reflection_Placement.h"
#include "engine/state/Engine_State.h"
#include "formats/QZTV_Grid_Export.h"
#include "numerics/QZTV_Math_3D.h"
#include "platform/array.h"
#include "platform/format.h"
#include "platform/units.h"
#include "symmetry/QZTV_Symmetry_Settings.h"

#include <cmath>
#include <functional>
#include <utility>

namespace Final_Results {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;
namespace S = Peak_Profiles::Phase_Slots;

namespace {

constexpr float Deg = 0.017453292f;
// The odd count puts point 31 on the origin. The 60 in the coordinate rule and in the steps
// written to the .bin is this count less one, so they must change together.
constexpr int Diagram_Points = 61;
// Time-of-flight slots of the strain terms: Sig-1 (Gaussian), Gam-1 and LStr (Lorentzian).
constexpr int Tof_Sig1 = 4, Tof_Gam1 = 47, Tof_LStr = 49;

// Value, standard deviation and printed name of a profile slot of phase j in pattern p.
struct Slot_Value {
  float value = 0, sd = 0;
  std::string name;
};
// Slots count from 1. A slot whose code is 0 or beyond MaxPARAM keeps a zero deviation and an
// empty name, so a fixed parameter adds nothing to the variances computed from it.
Slot_Value Slot_Of(int j, int p, int slot) {
  const auto& s = Phase_Pattern(j, p).Slots;
  Slot_Value v;
  v.value = s.Value[std::size_t(slot - 1)];
  const int n = s.Lcode[std::size_t(slot - 1)];
  if (n >= 1 && n <= MaxPARAM) {
    v.sd = SVALX(n);
    v.name = NAMPAR(n);
  }
  return v;
}

// The direction (theta, phi) in degrees as a Cartesian unit vector.
std::array<float, 3> Direction(int theta, int phi) {
  const float t = float(theta) * Deg, f = float(phi) * Deg;
  return {std::sin(t) * std::cos(f), std::sin(t) * std::sin(f), std::cos(t)};
}

using Mat3 = std::array<std::array<float, 3>, 3>;

// Cartesian to reciprocal components: the direct metric times the Cartesian-to-fractional matrix.
Mat3 Cartesian_To_Reciprocal(int j) {
  const auto& cell = Phase(j).Phase_Cell_Record;
  Mat3 M{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      float s = 0.0f;
      for (int k = 0; k < 3; ++k) s += cell.GD[r][k] * cell.Orth_Cr_cel[k][c];
      M[r][c] = s;
    }
  return M;
}

std::array<float, 3> Times(const Mat3& M, const std::array<float, 3>& x) {
  return {M[0][0] * x[0] + M[0][1] * x[1] + M[0][2] * x[2], M[1][0] * x[0] + M[1][1] * x[1] + M[1][2] * x[2],
          M[2][0] * x[0] + M[2][1] * x[1] + M[2][2] * x[2]};
}

void Write_Cell_And_Matrix_Start(int j, int p) {
  Write(Micro_Unit, "(A)", "  ");
  Write(Micro_Unit, "(A)", " => Unit cell parameters: ");
  Write(Micro_Unit, "(6F10.4)", Phase_Pattern(j, p).Phase_Pattern_Cell);
}

void Write_Parameters(int j, int p, int first_slot, int count) {
  for (int i = 1; i <= count; ++i) {
    const auto v = Slot_Of(j, p, first_slot + i - 1);
    Write(Micro_Unit, "(A,I2,A,F12.6,A,F12.6,4X,A20)", "             P(", i, ")  : ", v.value, "   +/-", v.sd, v.name);
  }
}

void Write_Matrix_And_Head(const Mat3& M, const char* head) {
  Write(Micro_Unit, "(/,A)", "    Matrix converting Cartesian to Reciprocal components : ");
  for (const auto& row : M) Write(Micro_Unit, "(5X,3F14.6)", row);
  Write(Micro_Unit, "(/,A)", head);
  Write(Micro_Unit, "(A)", " --------------------------------------------------------------------------------------------");
}

// (H, eta) of the TCH combination with their variances from the widths' deviations.
struct TCH_Result {
  float H = 0, eta = 0, var_H = 0, var_eta = 0;
};
// The two widths are taken as independent, so their contributions add as squares. Derivatives of
// 0.6 and 0.8 with both deviations 0.1 give var_H = 0.0036 + 0.0064 = 0.01. When TCH_Or_Zero
// reports false, the variances stay 0 and the derivatives are not evaluated.
TCH_Result TCH_With_Variances(float Hg, float Hl, float sHg, float sHl) {
  TCH_Result t;
  if (!TCH_Or_Zero(Hg, Hl, t.H, t.eta)) return t;
  float dHg = 0, dHl = 0, deg = 0, del = 0;
  Peak_Profiles::TCH_Width_Derivatives(Hg, Hl, t.H, dHg, dHl, deg, del);
  t.var_H = (dHg * sHg) * (dHg * sHg) + (dHl * sHl) * (dHl * sHl);
  t.var_eta = (deg * sHg) * (deg * sHg) + (del * sHl) * (del * sHl);
  return t;
}

// False, with the file named on the screen and in the listing (and the run's end status made
// non-zero), when it cannot be opened: its lines are then left out.
bool Open_Text_File(const std::string& name) {
  if (platform::Open_Unit(Micro_Unit, name, {platform::File_Status::Unknown, platform::File_Action::Write}) == 0)
    return true;
  Exchange_Files::Report_Unwritten(name, Micro_Unit);
  return false;
}

// One value and its deviation for every direction (theta, phi): written as a line of the open
// text file and kept in the grid, which comes back divided by 1.05 times its largest value
// (left as it is when that is not positive).
using Direction_Value = std::function<std::pair<float, float>(const std::array<float, 3>& hkl,
                                                              const Peak_Profiles::Metric3& metric)>;
// The caller writes the heading to Micro_Unit first; this function adds the table and closes the
// unit, which frees it for the .bin file. Theta is the outer loop and phi the inner one, and
// value_of is called once per direction in that order, on which the size rule depends because it
// remembers an earlier direction.
Direction_Grid Map_Directions(int j, int p, const Mat3& M, const Direction_Value& value_of) {
  const auto& pp = Phase_Pattern(j, p);
  Direction_Grid grid(std::size_t(N_Theta * N_Phi), 0.0f);
  float largest = 0.0f;
  for (int theta = 0; theta < N_Theta; ++theta)
    for (int phi = 0; phi < N_Phi; ++phi) {
      const auto x = Direction(theta, phi);
      const auto hkl = Times(M, x);
      const auto metric =
          Reflection_Input::Full_Metric(Peak_Profiles::Pass_Reciprocal_Metric(pp, hkl[0], hkl[1], hkl[2]).G);
      const auto [value, sd] = value_of(hkl, metric);
      Write(Micro_Unit, "(2F8.2,2F10.4,3F8.3,6X,3F9.5)", float(theta), float(phi), value, sd, hkl, x);
      Grid_At(grid, theta, phi) = value;
      largest = std::max(largest, value);
    }
  platform::Close_Unit(Micro_Unit);
  // The text lines already hold the unscaled values; only the grid is scaled. The largest value
  // becomes 1/1.05 = 0.952, so the surface stays clear of the faces of the -1 to 1 box it is drawn
  // in. With a largest value of 210, a direction of 105 ends at 0.476.
  if (largest > 0.0f)
    for (float& g : grid) g /= 1.05f * largest;
  return grid;
}

}  // namespace

// Phase 2 gives the job stem followed by _size_2 or _strain_2. The callers append .siz, .str and
// .bin, so the outputs of one phase share a base name.
std::string Microstructure_Base_Name(int phase, bool size) {
  return Exchange_Files::Job_Stem() + (size ? "_size_" : "_strain_") + std::to_string(phase);
}

// The Gaussian width is the same in all directions, while the Lorentzian one adds an anisotropic
// term to Y. Both are combined for each direction into H and eta, turned into a breadth and
// inverted to a size; the resulting grid then goes to the diagram writer.
void Write_Size_File(int phase, int pattern, float size_cap) {
  const int j = phase, p = pattern;
  const auto& pt = Pattern(p);
  const auto IG = Slot_Of(j, p, S::GauSiz), Yv = Slot_Of(j, p, S::Y);
  const std::string base = Microstructure_Base_Name(j, true);
  Open_Text_File(base + ".siz");
  Write(Micro_Unit, "(A)", "  FILE containing size/correlation length (Angstroms) along any direction in space");
  Write(Micro_Unit, "(A)", "  --------------------------------------------------------------------------------");
  Write_Cell_And_Matrix_Start(j, p);
  Write(Micro_Unit, "(A)", " => Size parameters:  ");
  Write(Micro_Unit, "(A,F10.6,A,F10.6)", "        Isotropic   Gaussian size parameter: ", IG.value, "   +/-", IG.sd);
  Write(Micro_Unit, "(A,F10.6,A,F10.6)", "        Isotropic Lorentzian size parameter: ", Yv.value, "   +/-", Yv.sd);
  Write(Micro_Unit, "(A)", "    Anisotropic size parameters  : ");
  Write_Parameters(j, p, S::First_Size, 9);
  const Mat3 M = Cartesian_To_Reciprocal(j);
  Write_Matrix_And_Head(M,
                        "  Theta     Phi    Size       Sigma      h       k       l             Hc       Kc       Lc");

  std::array<float, 9> sdP{};
  for (int i = 0; i < 9; ++i) sdP[std::size_t(i)] = Slot_Of(j, p, S::First_Size + i).sd;
  const float c = 0.00872665f / pt.Lambda1;
  // As in the .mic file, a refined negative IG counts by its magnitude (no NaN sizes).
  const float Hgz = std::sqrt(std::abs(IG.value));
  // This is the derivative of the square root: IG = 0.04 with deviation 0.008 gives a width of 0.2
  // and a deviation of 0.02. The threshold avoids a division by zero when there is no Gaussian
  // part.
  const float sHg = Hgz > 1.0e-9f ? 0.5f * IG.sd / Hgz : 0.0f;
  // Lives outside the lambda and is captured by reference, so it carries over from one direction
  // to the next: terms of 3, -1, 4 are used as 3, 3, 4. The 10 serves only while no direction has
  // yet given a term that is not negative.
  float last_usable = 10.0f;
  const auto grid = Map_Directions(j, p, M, [&](const std::array<float, 3>& hkl, const Peak_Profiles::Metric3& metric) {
    float FSz = 0.0f;
    Peak_Profiles::Micro_Derivatives dF{};
    Peak_Profiles::Size_Broadening(p, 1, 1, hkl[0], hkl[1], hkl[2], j, FSz, 1.0f, metric, &dF);
    // A negative size term has no meaning: the direction takes the last usable one.
    if (FSz < 0.0f) FSz = last_usable;
    else last_usable = FSz;
    const float Hlz = Yv.value + FSz;
    float s2 = Yv.sd * Yv.sd;
    // The nine size parameters and Y are treated as uncorrelated: each derivative times its
    // deviation is squared and added, with no covariance terms.
    for (std::size_t i = 0; i < 9; ++i) s2 += (dF[i] * sdP[i]) * (dF[i] * sdP[i]);
    const auto t = TCH_With_Variances(Hgz, Hlz, sHg, std::sqrt(s2));
    const float D = PV_Breadth_Divisor(t.eta);
    const float beta = c * t.H / D;
    // These values stand when the breadth is below 1e-5, where the reciprocal would exceed 100000
    // or divide by zero. A breadth of 0.002 gives a size of 500.
    float size = 99999.0f, sd = 0.0f;
    if (beta >= 1.0e-5f) {
      size = 1.0f / beta;
      // With size = D / (c H), a is the magnitude of its derivative in H and b that in eta,
      // 0.151409 being the slope used for D. Signs are dropped because both are squared on the
      // next line.
      const float a = D / (c * t.H * t.H), b = 0.151409f / (c * t.H);
      sd = std::sqrt(t.var_H * a * a + t.var_eta * b * b);
    }
    // The cap also acts on the 99999 placeholder when it is smaller than that. A capped direction
    // has the cap as its deviation too.
    if (size > size_cap) size = sd = size_cap;
    return std::pair{size, sd};
  });
  Write_Microstructure_Diagram(j, grid, base, "size");
}

// Works as the size file does, but the isotropic terms come from different slots according to Uni,
// and the strain is proportional to the breadth instead of its reciprocal.
void Write_Strain_File(int phase, int pattern) {
  const int j = phase, p = pattern;
  const auto& pt = Pattern(p);
  Slot_Value Ut, Xt;
  // f scales the Gaussian width and k turns the breadth into the printed strain. These starting
  // values serve Uni 0; the other branches replace them.
  float f = 1.0f, k = 21.8166f;
  if (pt.Uni == 0) {
    Ut = Slot_Of(j, p, S::U);
    Xt = Slot_Of(j, p, S::X);
  } else {
    const auto g1 = Slot_Of(j, p, Tof_Gam1), ls = Slot_Of(j, p, Tof_LStr);
    Xt.value = g1.value + ls.value;
    // Deviations of a sum add in quadrature: 0.03 and 0.04 give 0.05.
    Xt.sd = std::sqrt(g1.sd * g1.sd + ls.sd * ls.sd);
    if (pt.Uni == 1) {
      Ut = Slot_Of(j, p, Tof_Sig1);
      // 2.35482 is 2 sqrt(2 ln 2), the ratio of a Gaussian's full width at half maximum to its
      // standard deviation, since the square root of Sig-1 is a standard deviation.
      f = 2.35482f;
      k = 1250.0f;
    } else {
      // For any other Uni the strain and its deviation come out as 0 in all directions. The grid
      // is then left unscaled and the solid shrinks to its centre point.
      f = 0.0f;
      k = 0.0f;
    }
  }
  const auto Xi = Slot_Of(j, p, S::Strain_Mix);
  const std::string base = Microstructure_Base_Name(j, false);
  Open_Text_File(base + ".str");
  Write(Micro_Unit, "(A)", "  FILE containing strain along any direction in space");
  Write(Micro_Unit, "(A)", "  ---------------------------------------------------");
  Write_Cell_And_Matrix_Start(j, p);
  Write(Micro_Unit, "(A)", " => Strain parameters:  ");
  Write(Micro_Unit, "(A,F10.6,A,F10.6)", "        Isotropic   Gaussian strain: ", Ut.value, "   +/-", Ut.sd);
  Write(Micro_Unit, "(A,F10.6,A,F10.6)", "        Isotropic Lorentzian strain: ", Xt.value, "   +/-", Xt.sd);
  Write(Micro_Unit, "(A,F10.6,A,F10.6)", "    Anisotropic mixing parameter Xi: ", Xi.value, "   +/-", Xi.sd);
  Write(Micro_Unit, "(A)", "    Anisotropic strain parameters  : ");
  Write_Parameters(j, p, S::First_Strain, 15);
  const Mat3 M = Cartesian_To_Reciprocal(j);
  Write_Matrix_And_Head(M,
                        "  Theta     Phi    Strain      Sigma     h       k       l            Hc       Kc       Lc");

  std::array<float, 15> sdP{};
  for (int i = 0; i < 15; ++i) sdP[std::size_t(i)] = Slot_Of(j, p, S::First_Strain + i).sd;
  // Xi shares the anisotropic strain between the two widths: z goes linearly into the Lorentzian
  // one, and 1 - z, squared, into the Gaussian one under the root. With DST2 = 0.04, z = 0.25, f =
  // 1 and no isotropic terms, Hls is 0.25 * 0.2 = 0.05 and Hgs is sqrt(0.5625 * 0.04) = 0.15.
  const float z = Xi.value, w = 1.0f - z;
  const auto grid = Map_Directions(j, p, M, [&](const std::array<float, 3>& hkl, const Peak_Profiles::Metric3& metric) {
    float DST2 = 0.0f;
    Peak_Profiles::Micro_Derivatives dS{};
    Peak_Profiles::STRAIN(p, 1, hkl[0], hkl[1], hkl[2], j, DST2, 1.0f, metric, &dS);
    const float Hls = Xt.value + z * std::sqrt(std::abs(DST2));
    const float Hgs = f * std::sqrt(std::abs(Ut.value + w * w * DST2));
    float sD2 = 0.0f;
    if (DST2 > 0.0f) {
      for (std::size_t i = 0; i < 15; ++i) sD2 += (dS[i] * sdP[i]) * (dS[i] * sdP[i]);
      // Up to here sD2 is the variance of DST2; this step makes it the variance of its square
      // root, whose derivative squared is 1 / (4 DST2). The test above keeps the divisor positive.
      sD2 = 0.25f * sD2 / DST2;
    }
    const float sHl = std::sqrt(DST2 * Xi.sd * Xi.sd + Xt.sd * Xt.sd + z * z * sD2);
    const float sHg =
        Hgs > 0.0f ? 0.5f * f * std::sqrt((4.0f * Xi.sd * Xi.sd * DST2 * DST2 + w * w * sD2) * w * w + Ut.sd * Ut.sd) / Hgs
                   : 0.0f;
    const auto t = TCH_With_Variances(Hgs, Hls, sHg, sHl);
    const float D = PV_Breadth_Divisor(t.eta);
    // Derivatives of k H / D in H and in eta. The breadth is not inverted here, so D stands in the
    // denominator, unlike in the size rule.
    const float a = k / D, b = 0.151409f * k * t.H / (D * D);
    return std::pair{k * t.H / D, std::sqrt(t.var_H * a * a + t.var_eta * b * b)};
  });
  Write_Microstructure_Diagram(j, grid, base, "strain");
}

void Write_Microstructure_Diagram(int phase, const Direction_Grid& grid, const std::string& base,
                                  const std::string& kind) {
  // The diagram has a cubic cell of its own with edge 5, unrelated to the phase's cell, and one
  // placeholder atom to fill the atom-list record. Only the space group is taken from the phase.
  QZTV_Cell_Metrics::Cell_Type cell;
  QZTV_Cell_Metrics::Set_Cell_Record({5.0f, 5.0f, 5.0f}, {90.0f, 90.0f, 90.0f}, cell, "A");
  QZTV_Atoms::Atom_Set_Type atoms;
  QZTV_Atoms::Allocate_Atom_List(1, atoms);
  atoms.Atom[0].Label = "Fedum";
  atoms.Atom[0].Chem_Symbol = "Fe";
  atoms.Atom[0].Scatt_Symbol = "Fe";

  // The solid: a point inside the surface of the direction grid holds 20, outside 0.
  platform::Array3<float> solid(1, Diagram_Points, 1, Diagram_Points, 1, Diagram_Points, 0.0f);
  // Maps point 1 to -1, point 31 to 0 and point 61 to 1, a spacing of 1/30.
  const auto coordinate = [](int i) { return -1.0f + 2.0f * float(i - 1) / 60.0f; };
  Direction_Grid g = grid;
  for (int i = 1; i <= Diagram_Points; ++i)
    for (int j = 1; j <= Diagram_Points; ++j)
      for (int k = 1; k <= Diagram_Points; ++k) {
        float r = 0, theta = 0, phi = 0;
        QZTV_Math_3D::Get_Spherical_From_Cartesian({coordinate(i), coordinate(j), coordinate(k)}, r, theta, phi, "D");
        if (theta > 90.0f) theta = 180.0f - theta;
        if (phi < 0.0f) phi += 360.0f;
        // Map_Directions stores whole degrees under their own index, so the rounded angle is the
        // index: 41.6 reads entry 42. The clamps keep an angle rounded past the last entry inside
        // the grid.
        const int it = std::min(std::max(int(std::lround(theta)), 0), N_Theta - 1);
        const int ip = std::min(std::max(int(std::lround(phi)), 0), N_Phi - 1);
        // The grid value is the distance of the surface from the origin along that direction.
        // After scaling none exceeds 0.952, so points on the faces of the box, where r is at least
        // 1, hold 0 and the solid is closed.
        solid(i, j, k) = r > Grid_At(g, it, ip) ? 0.0f : 20.0f;
      }

  // Stream access writes bare bytes without record marks, so a reader finds fields by position
  // alone. If the open fails, the function returns before the VTK and grid files as well.
  if (platform::Open_Unit(Micro_Unit, base + ".bin",
                          {platform::File_Status::Replace, platform::File_Action::Write, platform::File_Form::Unformatted,
                           platform::File_Access::Stream}) != 0) {
    Exchange_Files::Report_Unwritten(base + ".bin", Micro_Unit);
    return;
  }
  platform::Byte_Writer head;
  // A kind other than "strain" gets the size title.
  head.put_text(kind == "strain" ? " Micro-Strain Diagram" : "Average-Size Diagram", 80).put_text("04.06", 5);
  platform::Stream_Write(Micro_Unit, head.bytes);
  QZTV_Cell_Metrics::Dump_Cell_Unformatted(cell, Micro_Unit);
  QZTV_Symmetry::Dump_SpaceGroup_Unformatted(Phase(phase).Phase_Space_Group, Micro_Unit);
  QZTV_Atoms::Dump_Atom_List_Unformatted(atoms, Micro_Unit);
  // From here on the order, type and text width of each put are the file layout. Adding, dropping
  // or retyping one moves whatever follows it, including the density values at the end.
  platform::Byte_Writer w;
  for (int t = 0; t < 4; ++t) w.put_text("", 150);
  for (int t = 0; t < 9; ++t) w.put(std::int32_t(0));
  w.put(std::int32_t(0)).put(2.0f).put(2.0f).put(0.0f);
  w.put(0.0f).put(0.0f).put(std::int32_t(1)).put(0.0f).put(1.0f).put(2.0f).put(std::int32_t(0));
  w.put(std::int32_t(Diagram_Points)).put(std::int32_t(Diagram_Points)).put(std::int32_t(Diagram_Points));
  // The smallest and largest values the solid can hold; they must follow the 0 and 20 assigned in
  // the loop above.
  w.put(0.0f).put(20.0f);
  for (int t = 0; t < 3; ++t) w.put(0.0f).put(1.0f);
  // The step for 61 points, both ends included, over an edge running from 0 to 1: 60 intervals.
  for (int t = 0; t < 3; ++t) w.put(1.0f / 60.0f);
  w.put(5.0f).put(0.0f);
  for (int i = 1; i <= Diagram_Points; ++i)
    for (int j = 1; j <= Diagram_Points; ++j)
      for (int k = 1; k <= Diagram_Points; ++k) w.put(solid(i, j, k));
  platform::Stream_Write(Micro_Unit, w.bytes);
  platform::Close_Unit(Micro_Unit);

  // Both exports reuse the solid and the cubic cell in memory, with limits 0 to 1 along each edge,
  // so the three files show the same body.
  QZTV_Grid_Export::Write_Grid_VTS(solid, cell, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, base);
  QZTV_Grid_Export::Write_Grid_File(solid, cell, Exchange_Files::Title_Text(), base, "G");
}

}  // namespace Final_Results
