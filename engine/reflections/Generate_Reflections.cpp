// Reflections of one phase in one powder pattern generated from the phase's symmetry: the
// limits of the scattering variable, the group used, the unique reflections, their expansion
// into fundamental reflections and satellites, and one row per reflection and wavelength.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "crystal/QZTV_Reflections.h"
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/reflections/Reflection_Placement.h"
#include "engine/reflections/Satellite_Classes.h"
#include "engine/services/Engine_Units.h"
#include "engine/services/Input_Line_Text.h"
#include "engine/services/Run_IO.h"
#include "engine/state/Engine_State.h"
#include "engine/state/Magnetic_Vectors.h"
#include "engine/state/Phase_Kinds.h"
#include "engine/state/Profile_Kinds.h"
#include "engine/structure_factors/Structure_Factors.h"
#include "magnetic/QZTV_Reflections_Magnetic.h"
#include "numerics/QZTV_Math_General.h"
#include "numerics/QZTV_Strings.h"
#include "platform/format.h"

using Engine_Units::Out_Unit;

namespace Reflection_Input {

using namespace Run_Dimensions;
using Engine_State::Pattern;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;
using platform::Write;

namespace {

constexpr float Four_Pi = 12.566371f;
constexpr float Pi_Over_360 = 0.008726646f;

// State of one call, shared by the steps of every generated entry.
struct Generation {
  int pattern = 0, phase = 0;
  float smin = 0.0f, smax = 0.0f, xmin = 0.0f, xmax = 0.0f;
  float density = 0.0f;  // F of the first intensities
  float tolerance = 1.0e-4f, mk = 1.0f;
  int running = 0;
  std::vector<Vec3> accepted;
  bool pure_done = false;
  const QZTV_Symmetry::SpaceGroup_Type* group = nullptr;  // the group the unique reflections come from
  std::vector<std::vector<std::array<int, 3>>> orbits_stored;  // per vector: the satellite classes stored
};

using Satellite_Classes::Is_Null_Vector;
using Satellite_Classes::Negative;
using Satellite_Classes::Same_Within;

// A satellite equal (or opposite) to one already stored is the same reflection.
bool Is_Duplicate(const Generation& gen, const Vec3& v) {
  const auto& ph = Phase(gen.phase);
  const bool effective = ph.Eff_Moment && ph.Minus_K_Flag == "Y";
  const Vec3 minus = Negative(v);
  for (const Vec3& a : gen.accepted) {
    if (Same_Within(minus, a, gen.tolerance)) return true;
    if (!effective && Same_Within(v, a, gen.tolerance)) return true;
  }
  return false;
}

// The first intensity of a profile-matching phase: from its structure factor with atoms,
// else from the observed pattern at the peak.
void Profile_Matching_Intensity(const Generation& gen, int n, int w, const Reflection_Geometry& g, float L) {
  const int p = gen.pattern, phase = gen.phase;
  const auto& ph = Phase(phase);
  const float scale = Phase_Pattern(phase, p).Slots.Value[0];
  if (ph.Nat != 0) {
    Structure_Factors::Strfac_Arguments a;
    a.Pattern = p;
    a.Reflection = n;
    a.Phase = phase;
    a.Nsym = ph.Nsym;
    a.Nat = ph.Nat;
    for (int q = 1; q < phase; ++q) a.First_Atom += Phase(q).Nat;
    a.Cen = ph.Cen;
    a.H = g.v;
    a.S2 = g.s * g.s;
    Structure_Factors::Nuclear_Strfac(a);
    FF(n, p) = a.F2 / scale;
    return;
  }
  Correct_Row(p, phase, n, w, g);
  const float I0 = Observed_Peak_Estimate(p, g.x, REFS(n, 1, p), Peak_Density(Pattern(p).Uni, gen.density, g));
  FF(n, p) = I0 / (L * scale * CORR(n, p) * float(MLT(n, p)));
}

// More reflections than the tables hold: the phase, the spacing its range reaches and, for a
// constant wavelength, the wavelength and its line, since the usual cause is a wavelength given
// in nm (0.154 for 1.54 A) or a range far beyond the data.
[[noreturn]] void Stop_Too_Many_Generated(const Generation& gen) {
  const auto& pt = Pattern(gen.pattern);
  const float dmin = gen.smax > 0.0f ? 0.5f / gen.smax : 0.0f;
  const std::string reach = platform::Format("(A,I0,A,I0,A,I0,A,F10.4,A)", " => Phase ", gen.phase, " in pattern ",
                                             gen.pattern, ": more than ", MaxREFLX, " reflections down to d =", dmin, " A");
  Run_IO::Write_Screen_Line(reach);
  Write(Out_Unit, "(A)", reach);
  if (pt.Uni == 0) {
    const std::string wave = platform::Format("(A,F10.5,A,F8.2,A)", " => Lambda1 =", pt.Lambda1, " A up to 2theta =",
                                              pt.Thmax, " degrees (a wavelength is given in A, not nm)");
    Run_IO::Write_Screen_Line(wave);
    Write(Out_Unit, "(A)", wave);
    Run_IO::Write_Control_File_Place(pt.Wavelength_Line > 0 ? pt.Wavelength_Line : pt.Range_Line);
  } else {
    Run_IO::Write_Control_File_Place(pt.Range_Line);
  }
  Stop_Too_Many_Reflections(gen.pattern, false);
}

// One candidate: its rows for every wavelength of the pattern.  j - 1 is the number of its
// propagation vector; pure marks a satellite of the origin.
void Store_Candidate(Generation& gen, const QZTV_Reflections::Hkl_Entry_Type& entry, const Vec3& v,
                     const std::array<int, 3>& progenitor, int j, bool pure, int mult = 0) {
  const int p = gen.pattern, phase = gen.phase;
  const auto& ph = Phase(phase);
  const float s = QZTV_Reflections::Hkl_Stl(v, ph.Phase_Cell_Record);
  if (!pure && (s > gen.smax || s < gen.smin)) return;
  if (gen.running >= MaxREFLX - 1) Stop_Too_Many_Generated(gen);
  for (int w = 1; w <= Wavelength_Count(p); ++w) {
    Reflection_Geometry g;
    const int n = gen.running + 1;
    if (!Place_Reflection(p, phase, w, n, v, s, g)) continue;
    if ((g.x < gen.xmin || g.x > gen.xmax) && ph.Nvk == 0) continue;
    if (n > MaxREFLX) Stop_Too_Many_Generated(gen);
    gen.running = n;
    if (ph.Nvk > 0) {
      if (int(gen.accepted.size()) >= MaxREFLX) {
        Run_IO::Write_Message_Value(" Too many reflections", MaxREFLX, 0.0f, 1);
        Run_IO::Stop_With_Message(" Too many reflections ", 1);
      }
      gen.accepted.push_back(v);
    }
    Clear_Row(p, n);
    if (pure) {
      IREFS(n, p) = Pack_Irefs(0, 0, 0, w, phase);
      MLT(n, p) = ph.Minus_K_Flag == "Y" ? 1 : 2;
    } else {
      IREFS(n, p) = Pack_Irefs(progenitor[0], progenitor[1], progenitor[2], w, phase);
      MLT(n, p) = entry.Mult;
    }
    if (mult > 0) MLT(n, p) = mult;
    IHKL(n, p) = ph.Shubnikov_Flag ? entry.Kind : j - 1;
    Mark_Special_Reflection(p, phase, n, progenitor[0], progenitor[1], progenitor[2], j - 1);
    REFS(n, 2, p) = g.x0;
    Peak_Options o;
    o.mk = gen.mk;
    const float L = Set_Peak_Parameters(p, phase, n, w, g, o);
    if (Engine_State::Phase_Kind(ph.Jbt).profile_matching_fixed_scale) Profile_Matching_Intensity(gen, n, w, g, L);
  }
}

// Reflections are kept only with indices from -128 to 127 (with a propagation vector added).
// A cell so large that no such reflection reaches the lower limit of the pattern's range
// would be searched for a long time to give none: it is refused as a cell no phase has.
void Refuse_Cell_Beyond_Indices(const Generation& gen, int pattern, int phase) {
  const auto& cell = Phase(phase).Phase_Cell_Record;
  const Vec3& r = cell.Rec_Lengths;
  const float reach = 0.5f * 129.0f * (r[0] + r[1] + r[2]);  // the largest sin(theta)/lambda they give
  if (!(gen.smin > 0.0f) || reach >= gen.smin) return;
  const Vec3& a = cell.Cell_Lengths;
  // Each edge in as many columns as it takes, set apart: a cell this large has edges that fill
  // any fixed field.
  const std::string line = platform::Format("(A,I0,A,F0.4,A,F0.4,A,F0.4,A,I0)", " => The cell of phase ", phase,
                                            " (a, b, c: ", a[0], ", ", a[1], ", ", a[2],
                                            " A) is implausible: no reflection of it reaches pattern ", pattern);
  Run_IO::Write_Screen_Line(line);
  Write(Out_Unit, "(A)", line);
  Run_IO::Stop_With_Message(" Implausible cell: check the cell parameters of the phase", 1);
}

// A vector k equivalent to -k but not to 0 (at the zone boundary, or integer on a centred
// lattice): h + k and h' - k run over one set, and the multiplicity of a unique reflection h is
// not that of its satellite.  Each satellite is then stored once for the class of vectors that
// the operators keeping k (modulo the reciprocal lattice) give it, with the size of that class.
// So is a vector that -k does not repeat when an operator takes it to anything but k or -k
// themselves (another arm of its star, or k or -k plus a vector of the reciprocal lattice, as
// (1/2, 0, 0.3) or (1, 0, 1/2) on an F lattice): the images g(h) + k of a unique reflection
// then lie at other spacings than h + k, and the powder sum over every h +- k needs the classes.
bool Satellites_By_Class(const Generation& gen, int j) {
  const auto& ph = Phase(gen.phase);
  if (ph.Shubnikov_Flag || gen.group == nullptr) return false;
  const Vec3 k = ph.Kvec_Value[std::size_t(j - 2)];
  if (Engine_State::Lattice_Vector(gen.phase, j - 1) || Is_Null_Vector(k)) return false;
  if (ph.Kvec_Equiv[std::size_t(j - 2)] == 1) return QZTV_Strings::Trim(ph.Minus_K_Flag) != "Y";
  for (const auto& op : gen.group->Operators) {
    const Vec3 w = QZTV_Reflections::Vector_Times_Rotation(k, op);
    if (!Same_Within(w, k, gen.tolerance) && !Same_Within(w, Negative(k), gen.tolerance)) return true;
  }
  return false;
}

// The satellites of vector j of the unique reflection h (and of h = 0, the pure satellite),
// each class once, with the class's size as multiplicity.
void Store_Satellite_Classes(Generation& gen, const QZTV_Reflections::Hkl_Entry_Type& entry, int j, bool pure) {
  Satellite_Classes::Store_New_Classes(gen.phase, *gen.group, entry.H, j, pure, gen.orbits_stored[std::size_t(j - 2)],
                                       [&](const Satellite_Classes::New_Class& c) {
                                         Store_Candidate(gen, entry, c.Member, c.Progenitor, j, c.Origin, c.Size);
                                         return true;
                                       });
}

// The fundamental reflection and the satellites of one generated entry.
void Expand_Entry(Generation& gen, const QZTV_Reflections::Hkl_Entry_Type& entry) {
  const auto& ph = Phase(gen.phase);
  const auto& pp = Phase_Pattern(gen.phase, gen.pattern);
  const int h = entry.H[0], k = entry.H[1], l = entry.H[2];
  if (std::abs(h) > 128 || std::abs(k) > 128 || std::abs(l) > 128) return;
  if (ph.Layer_Axis >= 1 && ph.Layer_Axis <= 3 && ph.Layer_Order != 0) {
    const int a = ph.Layer_Axis - 1;
    if (entry.H[std::size_t((a + 1) % 3)] == 0 && entry.H[std::size_t((a + 2) % 3)] == 0 &&
        entry.H[std::size_t(a)] % ph.Layer_Order != 0)
      return;
  }
  const int nvk = ph.Nvk;
  const auto kvec = [&](int j) { return ph.Kvec_Value[std::size_t(j - 2)]; };
  if (nvk > 0 && !gen.pure_done) {
    gen.pure_done = true;
    gen.orbits_stored.assign(std::size_t(nvk), {});
    for (int j = 2; j <= nvk + 1; ++j) {
      const Vec3 kv = kvec(j);
      if (std::abs(kv[0]) + std::abs(kv[1]) + std::abs(kv[2]) < 1.0e-5f) continue;
      // A vector of the reciprocal lattice gives no satellite of its own: its atoms scatter into
      // the fundamental reflections.
      if (Engine_State::Lattice_Vector(gen.phase, j - 1)) continue;
      if (Satellites_By_Class(gen, j))
        Store_Satellite_Classes(gen, entry, j, true);
      else
        Store_Candidate(gen, entry, kv, {0, 0, 0}, j, true);
    }
  }
  // Only progenitors whose indices fit the packed code are stored.
  const auto sweep = [&](int sign, int first_j) {
    const std::array<int, 3> progenitor{sign * h, sign * k, sign * l};
    if (!Index_Packs(progenitor[0]) || !Index_Packs(progenitor[1]) || !Index_Packs(progenitor[2])) return;
    for (int j = first_j; j <= nvk + 1; ++j) {
      if (j >= 2 && Engine_State::Lattice_Vector(gen.phase, j - 1) && !Is_Null_Vector(kvec(j))) continue;
      if (j >= 2 && Satellites_By_Class(gen, j)) {
        if (sign == 1) Store_Satellite_Classes(gen, entry, j, false);
        continue;
      }
      Vec3 v{float(progenitor[0]), float(progenitor[1]), float(progenitor[2])};
      if (j >= 2)
        for (int c = 0; c < 3; ++c) v[std::size_t(c)] += kvec(j)[std::size_t(c)];
      if (nvk > 0 && !gen.accepted.empty() && Is_Duplicate(gen, v)) continue;
      Store_Candidate(gen, entry, v, progenitor, j, false);
    }
  };
  sweep(1, pp.Irf == -1 ? 2 : 1);
  if (nvk > 0) sweep(-1, 2);
}

// The symbol of the lattice reflection conditions of a magnetic phase: lattice letter and
// Laue class.
std::string Lattice_Symbol(const QZTV_Symmetry::SpaceGroup_Type& g) {
  static const std::pair<const char*, const char*> table[] = {
      {"-1", " -1"},    {"2/m", " 2/m"}, {"mmm", " m m m"},     {"4/m", " 4/m"},  {"4/mmm", " 4/m m m"}, {"-3", " -3"},
      {"-3m", " -3 m"}, {"6/m", " 6/m"}, {"6/mmm", " 6/m m m"}, {"m-3", " m -3"}, {"m-3m", " m - 3 m"}};
  const std::string laue(QZTV_Strings::Strip(g.Laue_Class));
  for (const auto& [cls, text] : table)
    if (laue == cls) return g.Lattice_Letter + text;
  return g.Lattice_Letter + " -1";
}

// A magnetic-only phase takes its reflections from the symbol on its reflection line, with
// every condition of that symbol: conditions beyond those of the lattice (glides, screws) drop
// magnetic reflections that the moments give, and nothing else would tell.  The line goes to
// the screen and the .out file.
void Warn_Of_Extinctions(int phase, const QZTV_Symmetry::SpaceGroup_Type& group) {
  QZTV_Symmetry::SpaceGroup_Type lattice;
  QZTV_Symmetry::Set_SpaceGroup(Lattice_Symbol(group), lattice);
  constexpr int Reach = 6;
  bool beyond = false;
  for (int h = -Reach; h <= Reach && !beyond; ++h)
    for (int k = -Reach; k <= Reach && !beyond; ++k)
      for (int l = -Reach; l <= Reach && !beyond; ++l) {
        const QZTV_Reflections::Vec3I v{h, k, l};
        beyond = QZTV_Reflections::Hkl_Is_Absent(v, group) && !QZTV_Reflections::Hkl_Is_Absent(v, lattice);
      }
  if (!beyond) return;
  const std::string symbol(QZTV_Strings::Trim(Phase(phase).Phase_SpG_Symbol));
  const std::string line = " => Warning: the symbol " + symbol + " of magnetic phase " + std::to_string(phase) +
                           " has reflection conditions beyond its lattice: the magnetic reflections they forbid are not" +
                           " generated (give the lattice-only symbol " + group.Lattice_Letter + " -1 to keep them)";
  Run_IO::Write_Screen_Line(line);
  Write(Out_Unit, "(A)", line);
}

}  // namespace

// The Laue class is listed left-adjusted in its five columns.
void Laue_Line(const std::string& laue, int pattern) {
  Write(Out_Unit, "(/,A,A5,A,I3)", " => Laue symmetry ", QZTV_Strings::Padded(QZTV_Strings::Strip(laue), 5),
        " will be used to generate HKL for pattern# ", pattern);
}

void Generation_Limit_Lines(float smin, float smax, float dmax, float dmin) {
  Write(Out_Unit, "(A,F8.4,A,F8.4,A)", " => Reflections generated between S(1/d)min:", smin, " A-1 and S(1/d)max:", smax,
        " A-1");
  Write(Out_Unit, "(A,F8.4,A,F8.4,A)", " =>                                    dmax:", dmax, " A   and      dmin:", dmin,
        " A");
}

bool Generation_Symmetry(int phase, int pattern, QZTV_Symmetry::SpaceGroup_Type& group, bool listed) {
  const auto laue_line = [&](const std::string& laue) {
    if (listed) Laue_Line(laue, pattern);
  };
  auto& ph = Phase(phase);
  const int jbt = std::abs(ph.Jbt);
  if (ph.Isy != 0 && !ph.Shubnikov_Flag) {
    static const char* acentric[] = {"P 1", "A 1", "B 1", "C 1", "I 1", "F 1", "R 1"};
    const std::string symbol(QZTV_Strings::Trim(ph.Phase_SpG_Symbol));
    if (jbt == 1 || jbt == 5 || jbt == 10)
      for (const char* a : acentric)
        if (symbol == a) ph.Phase_SpG_Symbol = std::string(1, a[0]) + " -1";
    QZTV_Symmetry::Set_SpaceGroup(std::string(QZTV_Strings::Trim(ph.Phase_SpG_Symbol)), group);
    laue_line(group.Laue_Class);
    if (jbt == 1 && listed) Warn_Of_Extinctions(phase, group);
  } else if ((jbt == 10 || jbt == 15) && ph.TimeRev_Flag == 1) {
    QZTV_Symmetry::Set_SpaceGroup(Lattice_Symbol(ph.Phase_Space_Group), group);
    laue_line(group.Laue_Class);
    if (listed) Write(Out_Unit, "(A)", " => Only Lattice reflection conditions are considered (magnetic phase)");
  } else if (ph.Shubnikov_Flag) {
    if (listed)
      Write(Out_Unit, "(/,A,I3)",
            " => Full List of symmetry operators for the Shubnikov group " +
              std::string(QZTV_Strings::Trim(ph.Phase_Magnetic_Group.BNS_Symbol_Text)) +
              " will be used to generate HKL for pattern# ",
          pattern);
    return true;
  } else {
    group = ph.Phase_Space_Group;
    laue_line(group.Laue_Class);
  }
  return false;
}

float Generation_Margin(int pattern, int phase) {
  const auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, pattern);
  const auto& pt = Pattern(pattern);
  const float theta_m = pt.Thmax * Pi_Over_360;
  const float t = std::tan(theta_m / 2.0f), c = std::cos(theta_m / 2.0f);
  const float H2 = (pt.U_w[0] * t + pt.V_w[0]) * t + pt.W_w[0] + pp.Slots.Value[33] / (c * c);
  // A Gaussian variance not above 0 at the end of the range is repaired in the pattern to a peak
  // one step wide, which is what the reflections beyond the end reach into it with: a margin of
  // 0 from the repair to 1e-10 left them out, and the peak 420 of NaCl just beyond the end,
  // wide once the widths were refined, was left out of every cycle (chi2 1.53 against 1.07).
  float H = H2 >= 1.0e-20f ? std::sqrt(H2) : Mean_Step(pattern);
  if (Engine_State::Profile_Kind(pp.Npr).thompson_cox_hastings) {
    float eta = 0.0f, total = 0.0f;
    Peak_Profiles::TCH_Width_Eta(H, pt.X_c * t + pt.Y_c / c, total, eta);
    H = total;
  }
  float margin = H * pt.Wdt * (ph.Nvk != 0 ? 6.0f : 3.0f);
  if (pt.Lambda1 < 0.5f) margin *= 0.5f;
  if (pt.Lambda1 > 2.5f) margin *= 3.0f;
  return margin;
}

float Generated_Two_Theta_End(int pattern, int phase, float margin) {
  const auto& pt = Pattern(pattern);
  const float dmin_user = Phase_Pattern(phase, pattern).Phase_Dlim;
  float end = std::min(pt.Thmax + margin, 179.0f);
  if (dmin_user > 0.001f) end = std::min(end, 2.0f * QZTV_Math_General::Asind_sp(pt.Lambda1 * 0.5f / dmin_user));
  return end;
}

void Generate_Reflections(int pattern, int max_reflections, int phase) {
  Generation_Ends ends;
  if (Pattern(pattern).Uni == 0) ends.high = Generation_Margin(pattern, phase);
  Generate_Reflections(pattern, max_reflections, phase, ends);
}

void Generate_Reflections(int pattern, int max_reflections, int phase, const Generation_Ends& ends) {
  auto& ph = Phase(phase);
  const auto& pp = Phase_Pattern(phase, pattern);
  const auto& pt = Pattern(pattern);
  Generation gen;
  gen.group = nullptr;
  gen.pattern = pattern;
  gen.phase = phase;
  for (int q = 1; q < phase; ++q) gen.running += Phase_Pattern(q, pattern).NREF;
  const int start = gen.running;
  if (ph.Minus_K_Flag == "Y" && ph.Eff_Moment) {
    gen.tolerance = 1.0e-5f;
    gen.mk = float(ph.Nvk);
  }

  // Limits of sin(theta)/lambda and the window of positions.
  const float V = ph.Phase_Cell_Record.Cell_Volume, step = Mean_Step(pattern);
  const float dmin_user = pp.Phase_Dlim;
  const bool user_dmin = dmin_user > 0.001f;
  const float lambda1 = pt.Lambda1, lambda2 = pt.Lambda2;
  const float dtt1 = Engine_State::Profile_Kind(pt.Npr).two_regimes ? pt.Dtt1t_Total : pt.Dtt1_Total;
  float dmax_print = 0.0f, dmin_print = 0.0f;
  switch (pt.Uni) {
    case 0: {
      gen.smin = std::max(std::sin(pt.Thmin * Pi_Over_360) / lambda1, 0.001f);
      const float theta_m = pt.Thmax * Pi_Over_360;
      const float margin = ends.high;
      gen.smax = std::sin(std::min(theta_m + margin * Pi_Over_360, 1.569051f)) / lambda1;
      gen.xmin = pt.Thmin;
      gen.xmax = std::min(pt.Thmax + margin, 179.0f);
      if (lambda2 > lambda1) gen.smin *= lambda1 / lambda2;
      if (lambda2 > 0.0f && lambda2 < lambda1) gen.smax *= lambda1 / lambda2;
      gen.density = 0.8772982f * V * step / (lambda1 * lambda1 * lambda1);
      if (user_dmin) gen.smax = std::min(gen.smax, 0.5f / dmin_user);
      dmax_print = 0.5f / gen.smin;
      dmin_print = 0.5f / gen.smax;
      break;
    }
    case 1: {
      float tof_min = pt.Thmin;
      if (pt.Nex > 0 && pt.Excluded_Regions[0][0] <= tof_min && tof_min < pt.Excluded_Regions[0][1])
        tof_min = pt.Excluded_Regions[0][1];
      dmax_print = pt.Thmax / dtt1;
      dmin_print = Tof_Low_D(tof_min / pt.Dtt1_Total);
      if (user_dmin) dmin_print = std::max(dmin_print, dmin_user);
      gen.smin = 0.5f / dmax_print;
      gen.smax = 0.5f / dmin_print;
      gen.xmin = pt.Dtt1_Total * dmin_print;
      gen.xmax = pt.Thmax;
      gen.density = Four_Pi * V * step / pt.Dtt1_Total;
      break;
    }
    case 2: {
      float emax = pt.Thmax;
      if (pt.Nex > 0) {
        const auto& last = pt.Excluded_Regions[std::size_t(pt.Nex - 1)];
        if (last[0] < emax && emax < last[1]) emax = last[0];
      }
      dmax_print = pt.Dtt1_Total / pt.Thmin;
      gen.smin = 0.5f / dmax_print;
      dmin_print = pt.Dtt1_Total / emax;
      gen.smax = 0.5f / dmin_print;
      if (user_dmin) {
        gen.smax = std::min(gen.smax, 0.5f / dmin_user);
        dmin_print = 0.5f / gen.smax;
      }
      gen.xmin = pt.Thmin;
      gen.xmax = pt.Thmax;
      gen.density = Four_Pi * V * step / pt.Dtt1_Total;
      break;
    }
    default:
      gen.smin = pt.Uni == 3 ? pt.Thmin / Four_Pi : 0.5f * pt.Thmin;
      gen.smax = pt.Uni == 3 ? pt.Thmax / Four_Pi : 0.5f * pt.Thmax;
      gen.xmin = pt.Thmin;
      gen.xmax = pt.Thmax;
      dmax_print = 0.5f / gen.smin;
      dmin_print = 0.5f / gen.smax;
      break;
  }
  // Time of flight has no lower limit of sin(theta)/lambda (the listing still shows 1/dmax).
  const float smin_print = 1.0f / dmax_print, smax_print = 1.0f / dmin_print;
  if (pt.Uni == 1) gen.smin = 0.0f;
  Refuse_Cell_Beyond_Indices(gen, pattern, phase);

  // The symmetry used.
  QZTV_Symmetry::SpaceGroup_Type group;
  Generation_Symmetry(phase, pattern, group, ends.listed);

  // The unique reflections.
  int count = 0;
  std::vector<QZTV_Reflections::Hkl_Entry_Type> list;
  if (ph.Shubnikov_Flag) {
    // Bounded as the nuclear generation is: a cell far too large for the range is refused
    // before its sphere of reflections takes the time and the memory of the run.
    QZTV_Reflections::Generate_Magnetic_Reflections(ph.Phase_Cell_Record, ph.Phase_Magnetic_Group, gen.smax + 0.1f,
                                                    count, list, max_reflections);
    if (count > max_reflections) Stop_Too_Many_Generated(gen);
  } else {
    list.resize(std::size_t(std::max(max_reflections, 1)));
    // A satellite h + k in the range may have its progenitor h outside it: the progenitors are
    // taken from a shell wider by the largest sin(theta)/lambda of a vector (every candidate is
    // held to the range when it is stored; h = 0, the pure satellite, is stored apart).
    float reach = 0.0f;
    for (int j = 0; j < ph.Nvk; ++j)
      reach = std::max(reach, QZTV_Reflections::Hkl_Stl(ph.Kvec_Value[std::size_t(j)], ph.Phase_Cell_Record));
    QZTV_Reflections::Generate_Reflections_AU(ph.Phase_Cell_Record, group, true, std::max(gen.smin - reach, 1.0e-5f),
                                              gen.smax + reach, count, list);
  }

  const float xmax_listed = gen.xmax;  // before the user's limit
  if (user_dmin) {
    if (pt.Uni == 0)
      gen.xmax = Generated_Two_Theta_End(pattern, phase, ends.high);
    else if (pt.Uni == 1)
      gen.xmin = std::max(gen.xmin, pt.Dtt1_Total * dmin_user);
    else if (pt.Uni == 2)
      gen.xmax = std::min(gen.xmax, pt.Dtt1_Total / dmin_user);
  }
  if (ends.listed) {
    Generation_Limit_Lines(smin_print, smax_print, dmax_print, dmin_print);
    Write(Out_Unit, "(A,I6)", " => The number of reflections generated is: ", count);
    Write(Out_Unit, "(A,F14.4)", " => The max. scatt. variable (gen.ref.) is: ", xmax_listed);
    if (ph.Isy != 0) {
      if (!ph.Shubnikov_Flag && pp.Irf == 0)
        Write(Out_Unit, "(A,/,A,/)", " => A new file with relevant HKLs for the present model will be written",
              "    because isym/=0");
      if (pp.Irf < 0)
        Write(Out_Unit, "(A,/,A,/,A,/)", " => (hkl) progenitors generated from space group symbol",
              "     a file with hkl-satellites relevant to the present model", "     will be written");
    }
    if (user_dmin) {
      Write(Out_Unit, "(A,F14.6,A)", " => Generation of reflections limited by user to d > dmin: ", dmin_user, " Angstroms");
      if (pt.Uni == 0)
        Write(Out_Unit, "(A,F14.6,A)", "                                         2Theta(max) = ", gen.xmax, " degrees ");
      else if (pt.Uni == 1)
        Write(Out_Unit, "(A,F14.6,A)", "                                         T.O.F.(min) = ", gen.xmin, " micro-seconds ");
      else if (pt.Uni == 2)
        Write(Out_Unit, "(A,F14.6,A)", "                                         Energy(max) = ", gen.xmax, " KeV ");
    }
  }
  Phase_Pattern(phase, pattern).Generated_Window = {gen.xmin, gen.xmax};

  if (!ph.Shubnikov_Flag) gen.group = &group;
  for (int i = 0; i < count; ++i) Expand_Entry(gen, list[std::size_t(i)]);

  Phase_Pattern(phase, pattern).NREF = gen.running - start;
  if (user_dmin && ends.listed) Write(Out_Unit, "(A,I8)", " => The effective number of generated reflections is: ", gen.running);
  Sort_Reflections(pattern, MaxREFLX, phase);
}

}  // namespace Reflection_Input
