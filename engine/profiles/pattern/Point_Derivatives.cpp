// The kind of value that each refined parameter drives, and the factors that turn a
// reflection's derivative coefficients into derivatives of a point's intensity for the
// Thompson-Cox-Hastings peaks and the pseudo-Voigt peaks with axial divergence.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/profiles/Peak_Shapes.h"
#include "engine/profiles/pattern/Parameter_Kinds.h"
#include "engine/profiles/pattern/Pattern_Profiles.h"
#include "engine/profiles/pseudo_voigt.h"
#include "engine/state/Engine_State.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>
#include <cstddef>
#include <cstring>

namespace Peak_Profiles {

using namespace Run_Dimensions;

namespace {

// Quadratic terms of the Laue-class shift models before their quartic terms.
int Quadratic_Shift_Terms(int laue) {
  switch (laue) {
    case 1: return 6;
    case 2: case -2: return 4;
    case 3: return 3;
    case 13: case 14: return 1;
    default: return laue >= 4 && laue <= 12 ? 2 : 0;
  }
}

}  // namespace

int Shift_Parameter_Slot(int mods, int i) {
  namespace S = Phase_Slots;
  if (mods == 1 || mods == -1 || mods == 2) return i == 0 ? S::First_Shift : 0;
  if (mods >= -10 && mods <= -2) return i < 9 ? S::First_Shift_Block + i : 0;
  if (mods == -102 || (mods >= 101 && mods <= 114)) {
    const int n2 = Quadratic_Shift_Terms(mods == -102 ? -2 : mods - 100);
    if (i < n2) return S::First_Shift_Block + i;
    return i - n2 < 15 ? S::First_Shift_Block + 6 + (i - n2) : 0;
  }
  return 0;
}

namespace {

// The codes the kinds of Classify_Parameters come from: the phase's slots up to the last it
// reads (Zero_ph .. SySin_ph, or the selective group's), the pattern's global slots up to the
// wavelength, and the propagation vectors' components.
struct Kind_Codes {
  int n = 0, phase = 0, g = 0, npar = -1, slots = 0, vectors = 0;
  std::vector<int> codes;
  std::vector<Kind> kinds;  // what those codes gave
};

}  // namespace

void Classify_Parameters(int n, int phase, int g, int npar, std::vector<Kind>& kinds) {
  namespace S = Phase_Slots;
  const auto& lc = Engine_State::Phase_Pattern(phase, n).Slots.Lcode;
  const auto& gl = Engine_State::Pattern(n).Global.Lcode;
  const auto& ph = Engine_State::Phase(phase);
  const int vectors = std::min(ph.Nvk, Engine_Limits::N_EQ);
  const int slots = std::min(std::max(S::SySin_ph, g > 0 ? g + 4 : 0), int(lc.size()));
  constexpr int globals = Global_Slots::Lambda;
  // Reflection after reflection of one phase and group asks for the same kinds: each thread
  // keeps the codes of its last call and what they gave.
  static thread_local Kind_Codes last;
  const auto same_codes = [&] {
    if (last.n != n || last.phase != phase || last.g != g || last.npar != npar || last.slots != slots ||
        last.vectors != std::max(vectors, 0))
      return false;
    const int* c = last.codes.data();
    return std::memcmp(c, lc.data(), std::size_t(slots) * sizeof(int)) == 0 &&
           std::memcmp(c + slots, gl.data(), std::size_t(globals) * sizeof(int)) == 0 &&
           (vectors <= 0 || std::memcmp(c + slots + globals, ph.Kvec_Lcode.data(),
                                        std::size_t(vectors) * 3 * sizeof(int)) == 0);
  };
  if (same_codes()) {
    kinds.assign(last.kinds.begin(), last.kinds.end());
    return;
  }
  kinds.assign(std::size_t(npar + 1), Kind::Unset);
  const auto mark = [&](int lcode, Kind k) {
    if (lcode > 0 && lcode <= npar && kinds[std::size_t(lcode)] == Kind::Unset) kinds[std::size_t(lcode)] = k;
  };
  const auto slot = [&](int s, Kind k) { mark(lc[std::size_t(s - 1)], k); };
  const auto run = [&](int first, int count, Kind k) {
    for (int s = first; s < first + count; ++s) slot(s, k);
  };
  run(S::U, 3, Kind::UVW);
  run(S::U2, 3, Kind::UVW2);
  run(S::Cell_A, 6, Kind::Cell);
  slot(S::Asy1, Kind::AsyA);
  slot(S::Asy2, Kind::AsyB);
  slot(S::Asy3, Kind::AsyA);
  slot(S::Asy4, Kind::AsyB);
  slot(S::X, Kind::X);
  slot(S::Y, Kind::Y);
  slot(S::Shape1, Kind::Shape1);
  run(S::First_Strain, 15, Kind::Strain);
  slot(S::Strain_Mix, Kind::Z);
  slot(S::GauSiz, Kind::GauSiz);
  run(S::First_Shift, 3, Kind::Position);
  run(S::First_Shift_Block, S::Last_Shift_Block - S::First_Shift_Block + 1, Kind::Position);
  slot(S::S_L, Kind::SL);
  slot(S::D_L, Kind::DL);
  run(S::Ur, 3, Kind::UVWr);
  slot(S::Etar0, Kind::MixR);
  slot(S::Xr, Kind::MixR);
  run(S::First_Size, 9, Kind::Size);
  run(S::Zero_ph, 3, Kind::Position);
  for (int s : {Global_Slots::Zero, Global_Slots::SyCos, Global_Slots::SySin, Global_Slots::Lambda})
    mark(gl[std::size_t(s - 1)], Kind::Position);
  for (int v = 0; v < ph.Nvk && v < Engine_Limits::N_EQ; ++v)
    for (int c = 0; c < 3; ++c) mark(ph.Kvec_Lcode[std::size_t(v)][std::size_t(c)], Kind::Cell);
  if (g > 0) {
    slot(g, Kind::Gsel);
    slot(g + 1, Kind::Lsel);
    slot(g + 2, Kind::Position);
    slot(g + 3, Kind::Gsel);
    slot(g + 4, Kind::Ysel);
  }
  for (auto& k : kinds)
    if (k == Kind::Unset) k = Kind::Other;
  last.n = n;
  last.phase = phase;
  last.g = g;
  last.npar = npar;
  last.slots = slots;
  last.vectors = std::max(vectors, 0);
  last.codes.assign(lc.begin(), lc.begin() + slots);
  last.codes.insert(last.codes.end(), gl.begin(), gl.begin() + globals);
  for (int v = 0; v < vectors; ++v)
    last.codes.insert(last.codes.end(), ph.Kvec_Lcode[std::size_t(v)].begin(), ph.Kvec_Lcode[std::size_t(v)].end());
  last.kinds = kinds;
}

namespace {

// Run once per reflection at every point: the coefficients c[q * stride] and the derivatives
// directly, without an index check per entry.
void Add_Scaled_By_Kind(const float* c, std::ptrdiff_t stride, float a_k, const Kind* kind, const Kind_Factors& f,
                        int npar) {
  float* d = &DERIV(1);
  for (int q = 0; q < npar; ++q) {
    const float cq = c[q * stride];
    if (cq != 0.0f) d[q] += cq * a_k * f[std::size_t(kind[q])];
  }
}

}  // namespace

void Add_Point_Derivatives(int j, float a_k, const std::vector<Kind>& kinds, const Kind_Factors& f, int npar) {
  if (npar <= 0) return;
  // The row of the ring slot is walked by its stride (the slot is the first index).
  const float* c = &DERSTO(j, 1);
  Add_Scaled_By_Kind(c, npar > 1 ? &DERSTO(j, 2) - c : 0, a_k, kinds.data() + 1, f, npar);
}

std::vector<std::vector<Mixed_Kind_Part>> Slot_Mixed_Parts;

void Hold_Mixed_Kind_Parts(int slots) {
  if (Slot_Mixed_Parts.size() < std::size_t(slots) + 1) Slot_Mixed_Parts.resize(std::size_t(slots) + 1);
}

void Add_Mixed_Kind_Derivatives(int j, float a_k, const Kind_Factors& f) {
  if (j < 1 || std::size_t(j) >= Slot_Mixed_Parts.size()) return;
  for (const Mixed_Kind_Part& m : Slot_Mixed_Parts[std::size_t(j)]) DERIV(m.code) += m.c * a_k * f[std::size_t(m.kind)];
}

const std::vector<Mixed_Kind_Part>& Mixed_Kind_Parts(int j) {
  static const std::vector<Mixed_Kind_Part> none;
  return j >= 1 && std::size_t(j) < Slot_Mixed_Parts.size() ? Slot_Mixed_Parts[std::size_t(j)] : none;
}

Kind_Sorted_Derivatives::Kind_Sorted_Derivatives(int j, const std::vector<Kind>* kinds, int npar)
    : slot_(j), kinds_(kinds) {
  auto& deriv = DERIV;  // the thread's, looked up once
  if (deriv.lbound() == 1 && deriv.ubound() >= 1) {
    row_ = &deriv(1);
    row_last_ = std::min(MaxPARAM, deriv.ubound());
  }
  if (j >= 1 && std::size_t(j) < Slot_Mixed_Parts.size()) Slot_Mixed_Parts[std::size_t(j)].clear();
  if (kinds_ == nullptr) return;
  const Kind* const kind = kinds_->data();
  const int last = std::min(npar, int(kinds_->size()) - 1);
  for (int q = 1; q <= last; ++q) {
    if (kind[q] == Kind::Other) continue;
    float& d = q <= row_last_ ? row_[q - 1] : deriv(q);
    if (d == 0.0f) continue;
    Add(q, 1.0f, d, Kind::Other);
    d = 0.0f;
  }
}

void Kind_Sorted_Derivatives::Add_Apart(int code, float mult, float c, Kind k) {
  if (code <= 0 || code > MaxPARAM) return;
  const bool own = kinds_ == nullptr || std::size_t(code) >= kinds_->size() || (*kinds_)[std::size_t(code)] == k;
  // Without room for the parts (a pass not ordered by the pattern pass) the coefficient stays
  // in the row, as it would with one kind.
  if (own || slot_ < 1 || std::size_t(slot_) >= Slot_Mixed_Parts.size()) {
    DERIV(code) += mult * c;
    return;
  }
  auto& parts = Slot_Mixed_Parts[std::size_t(slot_)];
  for (Mixed_Kind_Part& m : parts)
    if (m.code == code && m.kind == k) {
      m.c += mult * c;
      return;
    }
  parts.push_back({code, k, mult * c});
}

int Kind_Layout_Bound(int npar) {
  return npar <= 0 ? 0 : npar + (Kind_Block - 1) * std::min(npar, int(Kind_Count));
}

namespace {

void Make_Kind_Layout(int npar, Kind_Layout& layout) {
  layout.place.assign(std::size_t(npar), 0);
  layout.stretches.clear();
  layout.present = 0;
  int end = 0;
  for (std::size_t kind = 0; kind < Kind_Count; ++kind) {
    Kind_Layout::Stretch s{end, end, Kind(kind)};
    for (int q = 1; q <= npar; ++q)
      if (layout.kinds[std::size_t(q)] == Kind(kind)) layout.place[std::size_t(q - 1)] = s.end++;
    if (s.end == s.begin) continue;
    s.end = s.begin + (s.end - s.begin + Kind_Block - 1) / Kind_Block * Kind_Block;
    layout.stretches.push_back(s);
    layout.present |= Kind_Bit(s.kind);
    end = s.end;
  }
  layout.length = end;
}

// d[e] += c[e] a fk for e = begin .. end - 1, whole blocks: each entry gets the product and the
// sum of the scalar form, which the compiler forms in vector instructions.
inline void Add_Stretch(float* __restrict d, const float* __restrict c, float a, float fk, int begin, int end) {
  for (int e = begin; e < end; e += Kind_Block)
    for (int b = 0; b < Kind_Block; ++b) d[e + b] += c[e + b] * a * fk;
}

// Every stretch of the layout (those of the kinds in `only`, unless it is 0), in one call (AVX2
// where the processor has it, else SSE: the same IEEE multiplies and adds, entry by entry).
__attribute__((target_clones("avx2", "default"))) void Add_Stretches(float* __restrict acc, const float* __restrict c,
                                                                    float a_k, const Kind_Layout::Stretch* s,
                                                                    std::size_t count, const Kind_Factors& f,
                                                                    std::uint32_t only) {
  const bool finite_a = std::isfinite(a_k);
  for (std::size_t i = 0; i < count; ++i) {
    if (only != 0 && (only & Kind_Bit(s[i].kind)) == 0) continue;
    const float fk = f[std::size_t(s[i].kind)];
    if (finite_a && std::isfinite(fk)) {
      Add_Stretch(acc, c, a_k, fk, s[i].begin, s[i].end);
      continue;
    }
    for (int e = s[i].begin; e < s[i].end; ++e)
      if (c[e] != 0.0f) acc[e] += c[e] * a_k * fk;
  }
}

// Eight single-precision lanes: one AVX register, or two SSE registers on a machine without AVX.
typedef float Lanes __attribute__((vector_size(32)));
static_assert(sizeof(Lanes) == Kind_Block * sizeof(float));

// acc gains v a fk, lane by lane, the product and the sum of the scalar form.
[[gnu::always_inline]] inline void Add_Term_Block(Lanes& acc, const float* c, float a, float fk) {
  Lanes v;
  std::memcpy(&v, c, sizeof v);
  acc += v * a * fk;
}

// Blocks e, e + 8, .. (one for each I, all of one stretch of kind `kind`) of acc gain the terms
// in order, held in registers meanwhile.
template <int... I>
[[gnu::always_inline]] inline void Add_Term_Blocks(float* __restrict acc, const Laid_Out_Term* terms,
                                                   std::size_t count, int e, std::size_t kind,
                                                   std::integer_sequence<int, I...>) {
  Lanes s[sizeof...(I)];
  (std::memcpy(&s[I], acc + e + I * Kind_Block, sizeof(Lanes)), ...);
  const std::uint32_t bit = std::uint32_t(1) << kind;
  for (std::size_t t = 0; t < count; ++t) {
    if (terms[t].only != 0 && (terms[t].only & bit) == 0) continue;
    const float a = terms[t].a_k, fk = terms[t].f[kind];
    const float* c = terms[t].row + e;
    (Add_Term_Block(s[I], c + I * Kind_Block, a, fk), ...);
  }
  (std::memcpy(acc + e + I * Kind_Block, &s[I], sizeof(Lanes)), ...);
}
template <int N>
[[gnu::always_inline]] inline void Add_Term_Blocks(float* __restrict acc, const Laid_Out_Term* terms,
                                                   std::size_t count, int e, std::size_t kind) {
  Add_Term_Blocks(acc, terms, count, e, kind, std::make_integer_sequence<int, N>{});
}

// The same for blocks e, e + 8, .. each of its own kind (kinds[I]): the last blocks of one
// stretch and the short stretches after it, together.
template <int... I>
[[gnu::always_inline]] inline void Add_Mixed_Blocks(float* __restrict acc, const Laid_Out_Term* terms,
                                                    std::size_t count, int e, const std::size_t* kinds,
                                                    std::integer_sequence<int, I...>) {
  const std::size_t k[] = {kinds[I]...};
  const std::uint32_t bits = ((std::uint32_t(1) << kinds[I]) | ...);
  Lanes s[sizeof...(I)];
  (std::memcpy(&s[I], acc + e + I * Kind_Block, sizeof(Lanes)), ...);
  for (std::size_t t = 0; t < count; ++t) {
    const float a = terms[t].a_k;
    const float* c = terms[t].row + e;
    const float* f = terms[t].f.data();
    if (const std::uint32_t only = terms[t].only; only != 0) [[unlikely]] {
      // Only the blocks of the kinds it names.
      if ((only & bits) != 0)
        ((only & (std::uint32_t(1) << k[I]) ? Add_Term_Block(s[I], c + I * Kind_Block, a, f[k[I]]) : void()), ...);
      continue;
    }
    (Add_Term_Block(s[I], c + I * Kind_Block, a, f[k[I]]), ...);
  }
  (std::memcpy(acc + e + I * Kind_Block, &s[I], sizeof(Lanes)), ...);
}

// Held blocks (kinds[0 .. held - 1] from e on) gain the terms.  A free function, inlined into
// each build of its caller (a lambda there would be built for the default processor only).
[[gnu::always_inline]] inline void Add_Held_Blocks(float* __restrict acc, const Laid_Out_Term* terms,
                                                   std::size_t count, int e, const std::size_t* kinds, int held) {
  switch (held) {
    case 1: return Add_Mixed_Blocks(acc, terms, count, e, kinds, std::make_integer_sequence<int, 1>{});
    case 2: return Add_Mixed_Blocks(acc, terms, count, e, kinds, std::make_integer_sequence<int, 2>{});
    case 3: return Add_Mixed_Blocks(acc, terms, count, e, kinds, std::make_integer_sequence<int, 3>{});
    case 4: return Add_Mixed_Blocks(acc, terms, count, e, kinds, std::make_integer_sequence<int, 4>{});
    case 5: return Add_Mixed_Blocks(acc, terms, count, e, kinds, std::make_integer_sequence<int, 5>{});
    case 6: return Add_Mixed_Blocks(acc, terms, count, e, kinds, std::make_integer_sequence<int, 6>{});
    case 7: return Add_Mixed_Blocks(acc, terms, count, e, kinds, std::make_integer_sequence<int, 7>{});
    case 8: return Add_Mixed_Blocks(acc, terms, count, e, kinds, std::make_integer_sequence<int, 8>{});
    default: return;
  }
}

// Terms whose a_k and factors of every stretch are finite, all of them to every stretch, eight
// blocks at a time: those of one stretch, then the blocks left over with those of the stretches
// that follow (while they follow on without a gap).
__attribute__((target_clones("avx2", "default"))) void Add_Finite_Terms(float* __restrict acc,
                                                                       const Laid_Out_Term* terms,
                                                                       std::size_t count,
                                                                       const Kind_Layout::Stretch* s,
                                                                       std::size_t stretches) {
  constexpr int Most = 8;
  std::size_t kinds[Most];
  int held = 0, first = 0;  // blocks first, first + 8, .. of kinds[0 .. held - 1] waiting
  for (std::size_t i = 0; i < stretches; ++i) {
    const std::size_t kind = std::size_t(s[i].kind);
    int e = s[i].begin;
    if (held > 0 && first + held * Kind_Block != e) {
      Add_Held_Blocks(acc, terms, count, first, kinds, held);
      held = 0;
    }
    // Blocks that complete a group begun before.
    for (; held > 0 && e < s[i].end; e += Kind_Block) {
      kinds[held++] = kind;
      if (held < Most) continue;
      Add_Held_Blocks(acc, terms, count, first, kinds, held);
      held = 0;
    }
    for (; e + Most * Kind_Block <= s[i].end; e += Most * Kind_Block)
      Add_Term_Blocks<Most>(acc, terms, count, e, kind);
    // The rest, fewer than eight blocks, wait for the next stretch.
    if (e < s[i].end) first = e;
    for (; e < s[i].end; e += Kind_Block) kinds[held++] = kind;
  }
  Add_Held_Blocks(acc, terms, count, first, kinds, held);
}

// Whether acc[0 .. length - 1] (whole blocks) are all finite: v - v is +0 for a finite v.
__attribute__((target_clones("avx2", "default"))) bool Finite_Entries(const float* acc, int length) {
  typedef int Lane_Flags __attribute__((vector_size(32)));
  Lane_Flags odd = {};
  for (int e = 0; e < length; e += Kind_Block) {
    Lanes v;
    std::memcpy(&v, acc + e, sizeof v);
    odd |= v - v != 0.0f;
  }
  for (int b = 0; b < Kind_Block; ++b)
    if (odd[b] != 0) return false;
  return true;
}

}  // namespace

std::shared_ptr<const Kind_Layout> Shared_Kind_Layout(int n, int phase, int g, int npar) {
  std::vector<Kind> kinds;
  Classify_Parameters(n, phase, g, npar, kinds);
  return Shared_Kind_Layout(kinds, npar);
}

std::shared_ptr<const Kind_Layout> Shared_Kind_Layout(const std::vector<Kind>& kinds, int npar) {
  // Reflection after reflection asks for the layout of the one before (one phase and group):
  // each thread keeps the last it was given, which keeps it in the list below.
  static thread_local std::shared_ptr<const Kind_Layout> last;
  if (last != nullptr && last->kinds.size() == kinds.size() &&
      std::memcmp(last->kinds.data(), kinds.data(), kinds.size() * sizeof(Kind)) == 0)
    return last;
  // The layouts made so far, by their kinds: the codes may change between passes, and a
  // reflection's layout is whatever its kinds are now.
  static std::mutex lock;
  static std::vector<std::shared_ptr<const Kind_Layout>> layouts;
  const std::lock_guard<std::mutex> hold(lock);
  for (const auto& l : layouts)
    if (l->kinds == kinds) return last = l;
  // Layouts no record holds any more are given up before the list grows long.
  if (layouts.size() >= 64)
    std::erase_if(layouts, [](const std::shared_ptr<const Kind_Layout>& l) { return l.use_count() == 1; });
  auto made = std::make_shared<Kind_Layout>();
  made->kinds = kinds;
  Make_Kind_Layout(npar, *made);
  layouts.push_back(made);
  return last = made;
}

void Add_Laid_Out_Row(float* acc, const float* c, float a_k, const Kind_Layout& layout, const Kind_Factors& f) {
  Add_Stretches(acc, c, a_k, layout.stretches.data(), layout.stretches.size(), f, 0);
}

void Add_Laid_Out_Rows(float* acc, const Laid_Out_Term* terms, std::size_t count, const Kind_Layout& layout) {
  if (count == 0) return;
  const Kind_Layout::Stretch* s = layout.stretches.data();
  const std::size_t stretches = layout.stretches.size();
  // Every term as if it were finite, unless something comes out not finite: a term with an
  // a_k or a factor that is not finite makes every entry of its stretches infinite or NaN (the
  // padding's zero coefficients among them), and then the terms go again, each checked.
  static thread_local std::vector<float> held;
  held.assign(acc, acc + layout.length);
  Add_Finite_Terms(acc, terms, count, s, stretches);
  if (Finite_Entries(acc, layout.length)) return;
  std::copy(held.begin(), held.end(), acc);
  for (std::size_t t = 0; t < count; ++t)
    Add_Stretches(acc, terms[t].row, terms[t].a_k, s, stretches, terms[t].f, terms[t].only);
}

namespace {

void Set(Kind_Factors& f, std::initializer_list<Kind> kinds, float v) {
  for (Kind k : kinds) f[std::size_t(k)] = v;
}

}  // namespace

// d ln A by the peak position and by H, for A = 1 - Sa(delta/H) at the point.
struct Asymmetry_Slopes {
  float position = 0.0f, width = 0.0f;
};
Asymmetry_Slopes Asymmetry_Log_Slopes(float H, float A, float dSa_dz) {
  const auto& st = Profile_Point_State;
  if (!st.asym_on || dSa_dz == 0.0f || !(H > 0.0f)) return {};
  return {dSa_dz / (A * H), dSa_dz * (st.delta / H) / (A * H)};
}

Kind_Factors TCH_Kind_Factors(float HG, float HL, float DST, float T, float z, float B, float fa_A, float fb_A,
                              bool size_lorentzian, float threshold, float A, float dSa_dz, float variance_slope) {
  Kind_Factors f = Unit_Factors;
  if (B <= threshold) {
    f.fill(0.0f);
    return f;
  }
  const auto& st = Profile_Point_State;
  float H = 0.0f, eta = 0.0f, dH_dHG = 0.0f, dH_dHL = 0.0f, deta_dHG = 0.0f, deta_dHL = 0.0f;
  TCH_Width_Eta(HG, HL, H, eta);
  TCH_Width_Derivatives(HG, HL, H, dH_dHG, dH_dHL, deta_dHG, deta_dHL);
  // The shape's outputs are slopes of Omega alone: relative to Omega (B over the asymmetry
  // factor), with the factor's own slopes added.
  const float Om = B / A;
  const Asymmetry_Slopes a = Asymmetry_Log_Slopes(H, A, dSa_dz);
  const float L = (st.dasym_deta * deta_dHL + st.dasym_dfwhm * dH_dHL) / Om + a.width * dH_dHL;
  // What enters the square moves the peak by the slope of the square it is drawn with: none
  // for a width of 1e-10 repaired from below 0 (taken as 1 / (2 HG) of it, the slope by U, V
  // and W was some 1e8 times any other, the normal matrix near singular, condition 1e23, and
  // the solved step took the B's to hundreds and chi2 to 1E+28), less than 1 where a peak the
  // points do not resolve is drawn wider.
  const float G = HG > 0.0f && variance_slope != 0.0f
                      ? (st.dasym_deta * deta_dHG + st.dasym_dfwhm * dH_dHG + a.width * dH_dHG * Om) / (HG * Om) * variance_slope
                      : 0.0f;
  // DST is the signed root of the strain form (HSS): the Lorentzian part widens by its
  // magnitude, so its derivative by the form carries the form's sign; the Gaussian part of the
  // mixing takes the form itself, DST times the magnitude the mixing's coefficient holds.
  const float Ld = DST != 0.0f ? L / DST : 0.0f;
  Set(f, {Kind::UVW, Kind::UVW2, Kind::GauSiz, Kind::Gsel}, 0.5f * G);
  f[std::size_t(Kind::Strain)] = z * Ld + (1.0f - z) * (1.0f - z) * G * T;
  f[std::size_t(Kind::Position)] = st.dasym_dtth / Om + a.position;
  // The cell coefficients are twice the derivative of the peak position (as the widths'
  // rule for the other shapes takes them): half the position factor.
  f[std::size_t(Kind::Cell)] = 0.5f * f[std::size_t(Kind::Position)];
  f[std::size_t(Kind::AsyA)] = fa_A;
  f[std::size_t(Kind::AsyB)] = fb_A;
  f[std::size_t(Kind::X)] = L * T;
  Set(f, {Kind::Y, Kind::Lsel, Kind::Ysel}, L);
  if (size_lorentzian) f[std::size_t(Kind::Size)] = L;
  f[std::size_t(Kind::Z)] = L + G * DST * (z - 1.0f) * T;
  f[std::size_t(Kind::SL)] = st.asym_on ? st.dasym_dsl / Om : 0.0f;
  f[std::size_t(Kind::DL)] = st.asym_on ? st.dasym_ddl / Om : 0.0f;
  return f;
}

Kind_Factors Axial_Kind_Factors(float H, float d, float fa_A, float fb_A, float A, float dSa_dz) {
  Kind_Factors f = Unit_Factors;
  if (d <= 1.0e-10f) {
    f.fill(0.0f);
    return f;
  }
  const auto& st = Profile_Point_State;
  const float Om = d / A;  // the shape's outputs are slopes of Omega alone
  const Asymmetry_Slopes a = Asymmetry_Log_Slopes(H, A, dSa_dz);
  Set(f, {Kind::UVW, Kind::UVW2, Kind::GauSiz, Kind::Strain, Kind::Gsel},
      0.5f * (st.dasym_dfwhm + a.width * Om) / (H * Om));
  f[std::size_t(Kind::Position)] = st.dasym_dtth / Om + a.position;
  f[std::size_t(Kind::Cell)] = 0.5f * f[std::size_t(Kind::Position)];  // the cell coefficients are twice the position's
  Set(f, {Kind::Shape1, Kind::X, Kind::Z, Kind::Lsel, Kind::Ysel}, st.dasym_deta / Om);
  f[std::size_t(Kind::SL)] = st.dasym_dsl / Om;
  f[std::size_t(Kind::DL)] = st.dasym_ddl / Om;
  f[std::size_t(Kind::AsyA)] = fa_A;
  f[std::size_t(Kind::AsyB)] = fb_A;
  return f;
}

float Pass_Variance_Slope(int n, int k) {
  const auto& v = Pass_Gaussian_Variances(n);
  return k >= 1 && std::size_t(k) < v.size() && v[std::size_t(k)].phase != 0 ? v[std::size_t(k)].slope : 1.0f;
}

Kind_Factors TCH_Point_Factors(int n, int k, int j, float omega, float fa_term, float fb_term, float A, int model_flag,
                               float dSa_dz) {
  const int phase = Profile_Point_State.phase;
  const float z = Engine_State::Phase_Pattern(phase, n).Slots.Value[std::size_t(Phase_Slots::Strain_Mix - 1)];
  const float fa_A = A != 0.0f ? fa_term / A : 0.0f, fb_A = A != 0.0f ? fb_term / A : 0.0f;
  return TCH_Kind_Factors(HALFG(k, n), HALFL(k, n), HSS(j), TANN(j), z, omega * A, fa_A, fb_A, (model_flag & 1) == 0,
                          1.0e-6f, A, dSa_dz, Pass_Variance_Slope(n, k));
}

Kind_Factors Yi_Derivatives_TCH(int n, int k, int j, const std::vector<Kind>& kinds, float a_k, float omega,
                                float fa_term, float fb_term, float A, int model_flag, float dSa_dz) {
  const int npar = Engine_State::Job.N_Refined_Par;
  if (npar == 0) return Kind_Factors{};
  const Kind_Factors f = TCH_Point_Factors(n, k, j, omega, fa_term, fb_term, A, model_flag, dSa_dz);
  Add_Point_Derivatives(j, a_k, kinds, f, npar);
  return f;
}

void Yi_Derivatives_TCH(int n, int k, int j, int g, float a_k, float omega, float fa_term, float fb_term, float A,
                        int model_flag, float dSa_dz) {
  const int npar = Engine_State::Job.N_Refined_Par;
  if (npar == 0) return;
  static thread_local std::vector<Kind> kinds;  // reused from call to call
  Classify_Parameters(n, Profile_Point_State.phase, g, npar, kinds);
  Yi_Derivatives_TCH(n, k, j, kinds, a_k, omega, fa_term, fb_term, A, model_flag, dSa_dz);
}

void Yi_Derivatives(int n, int j, int g, float a_k, float omega, float fb, float fa, float A, float dSa_dz) {
  const int npar = Engine_State::Job.N_Refined_Par;
  const float d = omega * A;
  if (npar == 0 || d <= 1.0e-10f) return;
  const auto& st = Profile_Point_State;
  const Kind_Factors f = Axial_Kind_Factors(st.fwhm, d, fa / A, fb / A, A, dSa_dz);
  static thread_local std::vector<Kind> kinds;  // reused from call to call
  Classify_Parameters(n, st.phase, g, npar, kinds);
  Add_Point_Derivatives(j, a_k, kinds, f, npar);
}

}  // namespace Peak_Profiles
