// What each refined parameter drives of a reflection of a constant-wavelength pattern: the
// point routines turn a reflection's derivative coefficient into the derivative of a point's
// intensity by a factor chosen by that kind.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Peak_Profiles {

// The phase-parameter slots of a constant-wavelength pattern.
namespace Phase_Slots {
inline constexpr int Scale = 1, U = 3, V = 4, W = 5, Cell_A = 6, Pref1 = 12, Pref2 = 13, Asy1 = 14, X = 15, Y = 16,
                     Shape1 = 17, First_Strain = 18, Strain_Mix = 33, GauSiz = 34, Asy2 = 35, Asy3 = 36, Asy4 = 37,
                     First_Shift = 38, S_L = 41, D_L = 42, U2 = 43, Ur = 46, Etar0 = 49, Xr = 50, First_Size = 51,
                     First_Shift_Block = 64, Last_Shift_Block = 84, Zero_ph = 95, SyCos_ph = 96, SySin_ph = 97;
}
// The pattern's global slots.
namespace Global_Slots {
inline constexpr int Zero = 1, SyCos = 2, SySin = 3, Lambda = 9, First_Background = 14, First_Back_Profile = 291;
}

enum class Kind : std::uint8_t {
  Unset,
  Other,     // scale, structure, corrections: the coefficient as it stands
  UVW,       // U, V, W
  UVW2,      // the second-wavelength U, V, W
  GauSiz,
  Strain,    // the strain parameters
  Gsel,      // Gaussian and U addends of a selective group
  Position,  // zero and displacement shifts, wavelength, hkl shifts, the selective shift
  Cell,      // Cell_A..Cell_F and propagation-vector components
  AsyA,      // Asy1, Asy3
  AsyB,      // Asy2, Asy4
  Shape1,
  X,
  Y,
  Z,         // the strain mixing coefficient
  SL,
  DL,
  UVWr,      // Ur, Vr, Wr of the split pseudo-Voigt
  MixR,      // Etar0, Xr of the split pseudo-Voigt
  Size,      // the Lorentzian size parameters
  Lsel,      // Lorentzian addend of a selective group
  Ysel,      // Y addend of a selective group
  Count
};
inline constexpr std::size_t Kind_Count = std::size_t(Kind::Count);
using Kind_Factors = std::array<float, Kind_Count>;
// Every kind's factor 1, where a routine sets only the kinds its shape changes: copied whole
// (a few vector moves), where filling the array took a store a kind at every reflection of a
// point.
inline constexpr Kind_Factors Unit_Factors = [] {
  Kind_Factors f{};
  for (float& v : f) v = 1.0f;
  return f;
}();

// kinds[q] for q = 1..npar (entry 0 unused) of a reflection of `phase` in pattern n whose
// selective group starts at phase slot g (0: none); the first listed value that q drives
// decides, anything unlisted is Kind::Other.
void Classify_Parameters(int n, int phase, int g, int npar, std::vector<Kind>& kinds);

// A parameter may drive slots of more than one kind (a codeword shared by the scale and the
// Lorentzian strain, say): a reflection then has a coefficient of each kind for it, and a point
// must give each its own factor.  The reflection's row in DERSTO holds the part of the kind
// Classify_Parameters gives the parameter; the parts of its other kinds are kept beside the
// row, per overlap slot.
struct Mixed_Kind_Part {
  int code = 0;
  Kind kind = Kind::Other;
  float c = 0.0f;
};
// Room for the parts of every overlap slot up to `slots` (from the thread that orders the pass,
// before the reflections' terms run).
void Hold_Mixed_Kind_Parts(int slots);
// DERIV(code) += c a_k f[kind] for every part kept for overlap slot j.
void Add_Mixed_Kind_Derivatives(int j, float a_k, const Kind_Factors& f);
// The parts of each overlap slot (index j from 1), kept by Kind_Sorted_Derivatives.
extern std::vector<std::vector<Mixed_Kind_Part>> Slot_Mixed_Parts;
// Whether overlap slot j keeps parts (its reflection has a parameter of several kinds); asked
// for every reflection at every point.
inline bool Has_Mixed_Kind_Parts(int j) {
  return j >= 1 && std::size_t(j) < Slot_Mixed_Parts.size() && !Slot_Mixed_Parts[std::size_t(j)].empty();
}
// The parts kept for overlap slot j, in the order Add_Mixed_Kind_Derivatives adds them.
const std::vector<Mixed_Kind_Part>& Mixed_Kind_Parts(int j);

// The derivative coefficients of one reflection sorted by the kind of the slot each comes from:
// a coefficient of the parameter's own kind goes to DERIV, one of another kind is kept as a part
// of overlap slot j.  Made with no kinds, everything goes to DERIV (a pass that gives every
// parameter its factor by rules of its own).
class Kind_Sorted_Derivatives {
 public:
  // Forgets the parts of slot j; kinds as Classify_Parameters gives them for the reflection
  // (none: every coefficient stays in the row). What DERIV(1..npar) holds then came from the
  // structure factor and the corrections, all of kind Other: the share of a parameter of
  // another kind is moved to its parts.
  Kind_Sorted_Derivatives(int j, const std::vector<Kind>* kinds, int npar);
  // DERIV(code) += mult c for a slot of kind k (or the part of that kind).  A reflection adds a
  // few dozen, most of them of their parameter's own kind: those go to the row here.
  [[gnu::always_inline]] void Add(int code, float mult, float c, Kind k) {
    if (code <= 0) return;  // a slot not refined
    if (code <= row_last_ &&
        (kinds_ == nullptr || std::size_t(code) >= kinds_->size() || (*kinds_)[std::size_t(code)] == k)) {
      row_[code - 1] += mult * c;
      return;
    }
    Add_Apart(code, mult, c, k);
  }

 private:
  // The rest of Add: a part, or a code the row above does not reach.
  void Add_Apart(int code, float mult, float c, Kind k);

  int slot_ = 0;
  const std::vector<Kind>* kinds_ = nullptr;
  float* row_ = nullptr;  // DERIV(1..row_last_) of the thread
  int row_last_ = 0;
};

// The phase slot of entry i (from 0) of the derivative vector of the hkl-dependent shift for
// the shift model ModS; 0 when the entry belongs to no slot.
int Shift_Parameter_Slot(int mods, int i);

// The intensity terms of what moves a reflection's stored position alone, through its Lorentz
// factor (the position-sensitive detector, the geometries of Ilo 4 and 6, the correction curve):
// I times d ln L / d x (`I_slope`) times the move of the position, for the reflection's own
// shift (phase slot g + 2, g > 0) and each entry of the hkl-dependent shift model's derivative
// vector `dshift`, handed to add(slot, c).  Nothing where I_slope is 0.
template <class Add>
void Lorentz_Position_Terms(int mods, int g, const std::array<float, 21>& dshift, float I_slope, Add&& add) {
  if (I_slope == 0.0f) return;
  if (g > 0) add(g + 2, I_slope);
  if (mods == 0) return;
  for (int i = 0; i < 21; ++i) {
    const int slot = Shift_Parameter_Slot(mods, i);
    if (slot > 0) add(slot, I_slope * dshift[std::size_t(i)]);
  }
}

// DERIV(q) += DERSTO(j, q) a_k f[kind of q] for q = 1..npar.
void Add_Point_Derivatives(int j, float a_k, const std::vector<Kind>& kinds, const Kind_Factors& f, int npar);

// The parameters 1..npar of a reflection laid out by kind for the point routine: the parameters
// of one kind side by side (in their order), each kind's stretch padded with zeros to whole
// blocks of Kind_Block entries, so that a reflection's coefficients in this layout are added to
// a point's derivatives in whole vector blocks with one factor per stretch.
inline constexpr int Kind_Block = 8;
struct Kind_Layout {
  struct Stretch {
    int begin = 0, end = 0;  // entries [begin, end) of the layout, whole blocks
    Kind kind = Kind::Other;
  };
  std::vector<Kind> kinds;        // as Classify_Parameters gives them, entry 0 unused
  std::vector<Stretch> stretches;
  std::vector<int> place;         // place[q - 1]: the entry of parameter q
  int length = 0;                 // entries, the padding included
  std::uint32_t present = 0;      // bit k: a stretch of Kind(k)
};
inline constexpr std::uint32_t Kind_Bit(Kind k) { return std::uint32_t(1) << unsigned(k); }
static_assert(Kind_Count <= 32);
// The most entries a layout of npar parameters can take, whatever their kinds.
int Kind_Layout_Bound(int npar);
// The layout of the kinds Classify_Parameters gives for (n, phase, g, npar), shared by every
// reflection with the same kinds (the same object, so that a point sees when two reflections
// share one); safe to call from several threads.
std::shared_ptr<const Kind_Layout> Shared_Kind_Layout(int n, int phase, int g, int npar);
// The same for kinds[1..npar] as a pass gives them.
std::shared_ptr<const Kind_Layout> Shared_Kind_Layout(const std::vector<Kind>& kinds, int npar);
// acc[e] += c[e] a_k f[kind of e's stretch] for every entry e of the layout, as the form above
// adds DERIV(q) with the entries in the layout's places: every entry gets the same product and
// sum; where a_k and the stretch's factor are finite an entry whose coefficient is 0 (padding
// among them) gets +0 or -0 added, which leaves acc as it is (its sums start from +0, so none
// is -0); otherwise those entries are left out as in the form above.
void Add_Laid_Out_Row(float* acc, const float* c, float a_k, const Kind_Layout& layout, const Kind_Factors& f);

// One reflection's share of a point's derivatives in a layout: its laid-out row, a_k and factors.
// A term whose row holds entries of a few stretches only (the parts of a parameter's other
// kinds, say) names their kinds in `only`: the stretches of other kinds pass it by, as its zero
// entries there, by finite factors, would add +0 or -0, and its factors of those kinds are not
// read (they need not be set).  0: every stretch.
struct Laid_Out_Term {
  const float* row = nullptr;
  float a_k = 0.0f;
  Kind_Factors f{};
  std::uint32_t only = 0;
};
// Add_Laid_Out_Row of each term in turn, with the same products and sums for every entry in the
// same order of terms, so that acc ends the same to the bit; but a few blocks of acc at a time
// gain every term while they are held in registers, so that acc is loaded and stored once for
// all the terms, not once per term.
void Add_Laid_Out_Rows(float* acc, const Laid_Out_Term* terms, std::size_t count, const Kind_Layout& layout);

// The factors by kind that Yi_Derivatives_TCH gives reflection k (overlap slot j) at a point,
// without adding anything.
Kind_Factors TCH_Point_Factors(int n, int k, int j, float omega, float fa_term, float fb_term, float A, int model_flag,
                               float dSa_dz);

// Yi_Derivatives_TCH (Pattern_Profiles.h) with the kinds Classify_Parameters gives for the
// reflection's phase and selective group at hand: a point routine classifies them once for
// all the reflections of a phase and group it sums.  Gives the factors it used.
Kind_Factors Yi_Derivatives_TCH(int n, int k, int j, const std::vector<Kind>& kinds, float a_k, float omega, float fa_term,
                        float fb_term, float A, int model_flag, float dSa_dz = 0.0f);

// The factors of a Thompson-Cox-Hastings peak (Gaussian width HG, Lorentzian width HL, DST
// the signed root of the strain form as HSS keeps it, T = tan(theta), z the strain mixing, B = Omega A), read from the
// asymmetric-profile outputs of Profile_Point_State; all 0 when B <= threshold.  The size
// parameters count as Lorentzian when size_lorentzian is set.  A is the Hermite asymmetry
// factor of the point and dSa_dz the slope of its sum by z = delta/H: the factor follows the
// peak position and the width through z.  What enters the square of the Gaussian width takes
// the slope of the square the peak is drawn with (variance_slope, Drawn_Gaussian_Variance).
Kind_Factors TCH_Kind_Factors(float HG, float HL, float DST, float T, float z, float B, float fa_A, float fb_A,
                              bool size_lorentzian, float threshold, float A = 1.0f, float dSa_dz = 0.0f,
                              float variance_slope = 1.0f);
// The slope of the drawn Gaussian variance of reflection k in the last pass of pattern n by its
// square as the terms give it (1 where the peak is drawn as it is, or where the pass has none).
float Pass_Variance_Slope(int n, int k);
// The factors of a pseudo-Voigt peak with axial divergence (d = Omega A, H its width, A and
// dSa_dz as above); all 0 when d <= 1e-10.
Kind_Factors Axial_Kind_Factors(float H, float d, float fa_A, float fb_A, float A = 1.0f, float dSa_dz = 0.0f);

}  // namespace Peak_Profiles
