// The dispatcher of the structure-factor family and its magnetic-domain and chirality sums.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/orbital/Flipping_Ratios.h"
#include "engine/rigid_bodies/Rigid_Body_Strfac.h"
#include "engine/structure_factors/Magnetic_Group_Structure_Factors.h"
#include "engine/structure_factors/dispatch/Strfac_Dispatch.h"
#include "engine/state/Code_Table.h"
#include "engine/state/Phase_Kinds.h"
#include "platform/format.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Strfac_Dispatch {

using namespace Run_Dimensions;
using Engine_State::Job;
using Engine_State::Magnetic_Domain_Sets;
using Engine_State::Phase;
using Engine_State::Phase_Pattern;

// State shared by successive Phase_Strfac calls. Only Domain_Kind is reset for each reflection.
// Domain_Results keeps the values of the last domain sum until another one overwrites them, so a
// row must be written before the next reflection is computed.
Domain_State Dispatch_State;

namespace {

// Phase slot of the chiral fraction of a phase in an integrated-intensity pattern.
constexpr int Chir_Frac_Slot = 39;

// Runs call with the additions it makes to DERIV scaled by w.
template <class F>
void Weighted(bool derivatives, float w, F&& call) {
  // Only what call adds is scaled; what DERIV held before is kept. With DERIV(j) = 5 on entry, a
  // member that adds 2 and w = 0.25, the result is 5 + 0.25 x (7 - 5) = 5.5. With w = 1 the
  // additions are already right, so no copy is made.
  const int nref = Job.N_Refined_Par;
  if (!derivatives || nref <= 0 || w == 1.0f) {
    call();
    return;
  }
  // One buffer serves all calls, to avoid an allocation per reflection. The callable must
  // therefore not reach Weighted again, or the inner snapshot would replace the outer one.
  static std::vector<float> saved;
  saved.resize(std::size_t(nref));
  for (int j = 1; j <= nref; ++j) saved[std::size_t(j - 1)] = DERIV(j);
  call();
  for (int j = 1; j <= nref; ++j) {
    const float before = saved[std::size_t(j - 1)];
    DERIV(j) = before + w * (DERIV(j) - before);
  }
}

// A refined-parameter number held as a real: truncated.
int Parameter_Of(float code) { return int(code); }

// A number outside 1 to N_Refined_Par is ignored, so callers can pass the code of an unrefined
// parameter (0) without testing it first.
void Add_Deriv(int p, float v) {
  if (p >= 1 && p <= Job.N_Refined_Par) DERIV(p) += v;
}

// True exactly when Moment_Member, given the same arguments, picks Magnetic_Strfac. Callers pass
// the answer on as the translation flag, so the helix and basis-function members get no domain
// translation. A change to the selection in one function has to be made in the other.
bool Is_Plain_Moment_Member(int phase, bool consult_hel) {
  const auto& ph = Phase(phase);
  return !(consult_hel && ph.Hel == 2) && ph.Isy != -2;
}

}  // namespace

// The helix test comes first, so a phase with Hel = 2 and Isy = -2 uses the helix when consult_hel
// is set and the basis functions when it is not. The returned members ignore the nuclear argument,
// which keeps the value the caller gave it.
Magnetic_Member Moment_Member(int phase, bool consult_hel) {
  const auto& ph = Phase(phase);
  if (consult_hel && ph.Hel == 2)
    return [](SF::Strfac_Arguments& a, const SF::Magnetic_Options& o, float&) { SF::Helix_Strfac(a, o); };
  if (ph.Isy == -2)
    return [](SF::Strfac_Arguments& a, const SF::Magnetic_Options& o, float&) { SF::Magnetic_Strfac_Basis(a, o); };
  return [](SF::Strfac_Arguments& a, const SF::Magnetic_Options& o, float&) { SF::Magnetic_Strfac(a, o); };
}

Magnetic_Member Two_Results(Two_Result_Routine routine) {
  return [routine](SF::Strfac_Arguments& x, const SF::Magnetic_Options& o, float& nuclear) {
    float magnetic = 0.0f;
    // The routine delivers its magnetic result through a separate argument. It is copied into F2
    // afterwards because Domain_Sum, Chiral_Mix and Domain_Or_Single read a member's magnetic part
    // from there.
    routine(x, nuclear, magnetic, o);
    x.F2 = magnetic;
  };
}

const Engine_State::Magnetic_Domain_Set* Domain_Set_Of(int phase) {
  // An index of 0 or one past the stored sets means no domains, and callers take the null pointer
  // as the sign to use their single-domain path.
  const int s = Phase(phase).Domain_Set_Index;
  if (s < 1 || s > Magnetic_Domain_Sets.size()) return nullptr;
  return &Magnetic_Domain_Sets(s);
}

bool Main_Reflection_Is_Magnetic(int phase) {
  const auto& ph = Phase(phase);
  // Time reversal is tested before MagMat, so such a phase counts as magnetic even with MagMat =
  // 0. After that, one lattice vector among the propagation vectors is enough, while a phase whose
  // vectors are all non-lattice gets a magnetic part on its satellites only.
  if (ph.TimeRev_Flag == 1) return true;
  if (ph.MagMat <= 0) return false;
  if (ph.Nvk == 0) return true;
  for (int k = 1; k <= std::min(ph.Nvk, Engine_Limits::N_EQ); ++k)
    if (SF::Lattice_Vector(phase, k)) return true;
  return false;
}

bool Modulated_Nuclear_Part(int phase, int r, int n) {
  const int j = IHKL(r, n);
  return j == 0 || (j > 0 && j <= Engine_Limits::N_EQ && Phase(phase).Kvec_Has_Displacements[std::size_t(j)] == 1);
}

bool Modulated_Magnetic_Part(int phase, int r, int n) {
  const auto& ph = Phase(phase);
  const int j = IHKL(r, n);
  return j >= 1 && j <= Engine_Limits::N_EQ && ph.Kvec_Has_Moments[std::size_t(j - 1)] == 1 && ph.MagMat > 0;
}

float Magnetic_Store(int r, int n) {
  // The store fills the tail of BK. With MaxPOINT = 1000 and MaxREFLX = 300, reflection 1 maps to
  // entry 701 and reflection 300 to entry 1000. With MaxPOINT = 200, reflections 1 to 100 map to 0
  // or below and read as 0.
  const int i = MaxPOINT - MaxREFLX + r;
  return i >= 1 ? BK(i, n) : 0.0f;
}

void Store_Magnetic_Part(int r, int n, float f2_magnetic) {
  const int i = MaxPOINT - MaxREFLX + r;
  if (i >= 1) BK(i, n) = f2_magnetic;
}

float Domain_Sum(Domain_State& st, const Engine_State::Magnetic_Domain_Set& S, const Magnetic_Member& member,
                 const SF::Strfac_Arguments& args, const Domain_Sum_Mode& mode, float& nuclear) {
  // The kind is switched to 'T' here and not switched back, so the caller has to set it to 'N'
  // before each reflection.
  if (S.Twin) st.Domain_Kind = 'T';
  const int d = std::min(S.N_Dom, Engine_State::Max_Magnetic_Domains);
  float sum = 0.0f;
  nuclear = 0.0f;
  for (int i = 0; i < d; ++i) {
    // The options carry pointers into st, so the matrix and translation are copied there before
    // the member runs, and they change with the next domain.
    st.Domain_Matrix_Work = S.Dom_Matrix[std::size_t(i)];
    st.Domain_Translation_Work = S.Dom_Translation[std::size_t(i)];
    SF::Magnetic_Options opt;
    opt.Domain_Matrix = &st.Domain_Matrix_Work;
    opt.Domain_Kind = st.Domain_Kind;
    if (mode.Translation && S.With_Translation) opt.Domain_Translation = &st.Domain_Translation_Work;
    for (int k = 0; k < (mode.Chirality ? 2 : 1); ++k) {
      opt.Minus_K = k == 1;
      const float pop = S.Pop_Value[std::size_t(i)][std::size_t(k)];
      // Each evaluation starts from a fresh copy with F2 = 0, so nothing a member writes into its
      // arguments reaches the next domain.
      SF::Strfac_Arguments a = args;
      a.F2 = 0.0f;
      Weighted(mode.Derivatives, pop, [&] { member(a, opt, nuclear); });
      // The unweighted F^2 is kept, because both the population derivatives and the domain row
      // need it without its population. With populations 0.7 and 0.3 and F^2 of 100 and 40, the
      // sum is 82 and the derivative for the first population is 100 - 40 = 60.
      st.Domain_Results[std::size_t(i)][std::size_t(k)] = a.F2;
      sum += a.F2 * pop;
    }
  }
  // The populations sum to 1, the last one dependent: each refined population gets its
  // domain's F^2 less that of the last one.
  if (mode.Population_Derivatives && mode.Derivatives && d > 0) {
    // The dependent population is the last partner of the last domain. With two domains and
    // chirality, the reference is entry [1][1] and the other three entries get a derivative.
    const int kl = mode.Chirality ? 1 : 0;
    const float ref = st.Domain_Results[std::size_t(d - 1)][std::size_t(kl)];
    for (int i = 0; i < d; ++i)
      for (int k = 0; k <= kl; ++k) {
        if (i == d - 1 && k == kl) continue;
        Add_Deriv(Parameter_Of(S.Pop_Lcode[std::size_t(i)][std::size_t(k)]), st.Domain_Results[std::size_t(i)][std::size_t(k)] - ref);
      }
  }
  return sum;
}

float Chiral_Mix(const Magnetic_Member& member, const SF::Strfac_Arguments& args, bool derivatives) {
  const int p = args.Phase;
  float nuclear = 0.0f;
  SF::Strfac_Arguments a = args;
  a.F2 = 0.0f;
  // When +k and -k are equivalent one evaluation is enough, and the chiral fraction is not read.
  if (!Phase(p).K_Not_Equiv) {
    member(a, {}, nuclear);
    return a.F2;
  }
  const auto& slots = Phase_Pattern(p, args.Pattern).Slots;
  const float c = slots.Value[Chir_Frac_Slot - 1];
  SF::Strfac_Arguments b = args;
  b.F2 = 0.0f;
  SF::Magnetic_Options minus;
  minus.Minus_K = true;
  // The two members scale their own derivatives by the weights used in the returned mix. With c =
  // 0.2, F2(+k) = 100 and F2(-k) = 50, the result is 0.8 x 100 + 0.2 x 50 = 90, and the derivative
  // for c is -50 times its multiplier.
  Weighted(derivatives, 1.0f - c, [&] { member(a, {}, nuclear); });
  Weighted(derivatives, c, [&] { member(b, minus, nuclear); });
  if (derivatives) Add_Deriv(slots.Lcode[Chir_Frac_Slot - 1], slots.Mult[Chir_Frac_Slot - 1] * (b.F2 - a.F2));
  return (1.0f - c) * a.F2 + c * b.F2;
}

float Magnetic_Procedure(Domain_State& st, const Magnetic_Member& member, const SF::Strfac_Arguments& args,
                         bool translation, bool derivatives) {
  // A domain set takes precedence over the chiral fraction: its partner populations then weight +k
  // and -k, and Chir_Frac_Slot is not used.
  if (const auto* S = Domain_Set_Of(args.Phase)) {
    Domain_Sum_Mode mode;
    mode.Chirality = S->Chirality;
    mode.Translation = translation;
    mode.Derivatives = derivatives;
    float nuclear = 0.0f;
    return Domain_Sum(st, *S, member, args, mode, nuclear);
  }
  return Chiral_Mix(member, args, derivatives);
}

void Write_Domain_Row(const Domain_State& st, int pattern, int phase, const Vec3& H, float f2_magnetic) {
  const auto* S = Domain_Set_Of(phase);
  if (S == nullptr || Job.Hkl[std::size_t(pattern - 1)] != 10 || Job.Current_Cycle != 1) return;
  const int d = std::min(S->N_Dom, Engine_State::Max_Magnetic_Domains);
  // The row holds the total first, then the +k result of each domain, then all the -k results, not
  // in pairs. Three domains with chirality give 1 + 6 = 7 values after H.
  std::vector<float> values{f2_magnetic};
  for (int i = 0; i < d; ++i) values.push_back(st.Domain_Results[std::size_t(i)][0]);
  if (S->Chirality)
    for (int i = 0; i < d; ++i) values.push_back(st.Domain_Results[std::size_t(i)][1]);
  platform::Write(Domain_Row_Unit, "(3F7.2,48F10.4)", H, values);
}

float Domain_Or_Single(Domain_State& st, const Engine_State::Magnetic_Domain_Set* S, const Magnetic_Member& member,
                       const SF::Strfac_Arguments& args, bool translation, bool derivatives, float& nuclear,
                       bool population_derivatives) {
  nuclear = 0.0f;
  if (S != nullptr) {
    Domain_Sum_Mode mode;
    mode.Translation = translation;
    mode.Derivatives = derivatives;
    mode.Population_Derivatives = population_derivatives;
    return Domain_Sum(st, *S, member, args, mode, nuclear);
  }
  // Without a set the member runs once at full weight, so its additions to DERIV need no scaling.
  SF::Strfac_Arguments a = args;
  a.F2 = 0.0f;
  member(a, {}, nuclear);
  return a.F2;
}

namespace {

using Engine_State::Strfac_Member;

// One reflection of one phase on its way through a member: what the member reads, and the F^2
// (f2) and its magnetic part (f2mag, for the domain rows) it leaves.
struct Member_Call {
  Domain_State& st;
  const Engine_State::Magnetic_Domain_Set* S;
  SF::Strfac_Arguments& a;
  const Hkl& hkl;
  int n, r, p;
  bool derivatives;
  float f2 = 0.0f, f2mag = 0.0f;
};

void Nuclear_Member(Member_Call& c) {
  SF::Nuclear_Strfac(c.a);
  c.f2 = c.a.F2;
}

void Rigid_Body_Member(Member_Call& c) {
  Rigid_Bodies::Rigid_Body_Strfac(c.a);
  c.f2 = c.a.F2;
}

void Symmetry_Mode_Member(Member_Call& c) {
  SF::Symmetry_Mode_Strfac(c.a);
  c.f2 = c.a.F2;
}

void Magnetic_Mode_Member(Member_Call& c) {
  float nuc = 0.0f;
  const Magnetic_Member member = Two_Results(SF::Magnetic_Mode_Strfac);
  c.f2mag = Domain_Or_Single(c.st, c.S, member, c.a, true, c.derivatives, nuc);
  c.f2 = nuc + c.f2mag;
  Store_Magnetic_Part(c.r, c.n, c.f2mag);
}

void Conical_Spiral_Member(Member_Call& c) {
  SF::Conical_Strfac(c.a, c.hkl);
  c.f2 = c.f2mag = c.a.F2;
  Store_Magnetic_Part(c.r, c.n, c.f2);
}

void Magnetic_Moment_Member(Member_Call& c) {
  c.f2 = c.f2mag =
      Magnetic_Procedure(c.st, Moment_Member(c.p, true), c.a, Is_Plain_Moment_Member(c.p, true), c.derivatives);
  Store_Magnetic_Part(c.r, c.n, c.f2);
}

// The cases are tried in order, and the first three return at once: Itypdata 2, Isy 2, then
// satellites (IHKL not 0), which are purely magnetic. Only a main reflection reaches the end,
// where nuclear and magnetic parts are computed separately and added.
void Crystal_And_Magnetic_Member(Member_Call& c) {
  const int n = c.n, r = c.r, p = c.p;
  auto& a = c.a;
  if (Phase_Pattern(p, n).Integrated.Itypdata == 2) {
    Orbital_Models::Orbital_Form_Factors(a);
    c.f2 = a.F2;
    return;
  }
  if (Phase(p).Isy == 2) {
    float nuc = 0.0f;
    const Magnetic_Member member = Two_Results(SF::Magnetic_Strfac_Matrices);
    c.f2mag = Domain_Or_Single(c.st, c.S, member, a, true, c.derivatives, nuc);
    c.f2 = nuc + c.f2mag;
    Store_Magnetic_Part(r, n, c.f2mag);
    return;
  }
  if (IHKL(r, n) != 0) {
    c.f2 = c.f2mag = Magnetic_Procedure(c.st, Moment_Member(p, true), a, Is_Plain_Moment_Member(p, true), c.derivatives);
    Store_Magnetic_Part(r, n, c.f2mag);
    return;
  }
  float nuc = 0.0f;
  if (ICOD(r, n) > 0 || IWW(r, n) > 0) {
    // The nuclear part is computed on a copy, so that a still has F2 = 0 when the magnetic member
    // receives it.
    SF::Strfac_Arguments b = a;
    SF::Nuclear_Strfac(b);
    nuc = b.F2;
  }
  c.f2 = nuc;
  if (Main_Reflection_Is_Magnetic(p)) {
    // The helix is not consulted for a main reflection, unlike for the satellites above, and the
    // translation flag is asked with the same false so that it matches the member chosen.
    const Magnetic_Member member = Moment_Member(p, false);
    float unused = 0.0f;
    c.f2mag = Domain_Or_Single(c.st, c.S, member, a, Is_Plain_Moment_Member(p, false), c.derivatives, unused);
    Store_Magnetic_Part(r, n, c.f2mag);
    c.f2 = nuc + c.f2mag;
  }
}

void Modulated_Member(Member_Call& c) {
  const int n = c.n, r = c.r, p = c.p;
  float nuc = 0.0f;
  if (Modulated_Nuclear_Part(p, r, n)) {
    SF::Strfac_Arguments b = c.a;
    b.F2 = 0.0f;
    SF::Modulated_Strfac(b);
    nuc = b.F2;
  }
  if (Modulated_Magnetic_Part(p, r, n)) {
    // No domain sum here: only the +-k rule.
    const Magnetic_Member member = [](SF::Strfac_Arguments& x, const SF::Magnetic_Options& o, float&) {
      SF::Magnetic_Strfac(x, o);
    };
    c.f2mag = Chiral_Mix(member, c.a, c.derivatives);
    Store_Magnetic_Part(r, n, c.f2mag);
  }
  // A satellite can have both parts, one or neither. A part that does not apply stays 0, so a
  // reflection with neither gives F^2 = 0.
  c.f2 = nuc + c.f2mag;
}

struct Member_Entry {
  Strfac_Member key;
  void (*routine)(Member_Call&);
};

// The routine of every member the phase kinds name.
constexpr Member_Entry Member_Entries[] = {
    {Strfac_Member::Nuclear, Nuclear_Member},
    {Strfac_Member::Magnetic_Moments, Magnetic_Moment_Member},
    {Strfac_Member::Rigid_Body, Rigid_Body_Member},
    {Strfac_Member::Conical_Spiral, Conical_Spiral_Member},
    {Strfac_Member::Symmetry_Modes, Symmetry_Mode_Member},
    {Strfac_Member::Magnetic_Modes, Magnetic_Mode_Member},
    {Strfac_Member::Crystal_And_Magnetic, Crystal_And_Magnetic_Member},
    {Strfac_Member::Modulated, Modulated_Member},
};

void (*Route_Of(Strfac_Member member))(Member_Call&) { return Engine_State::Routine_Of(Member_Entries, member); }

}  // namespace

bool Has_Strfac_Member(Engine_State::Strfac_Member member) { return Route_Of(member) != nullptr; }

void Phase_Strfac(SF::Strfac_Arguments& args, const Hkl& hkl) {
  auto& st = Dispatch_State;
  // Undoes the 'T' that a twin set may have left from the previous reflection.
  st.Domain_Kind = 'N';
  const int n = args.Pattern, r = args.Reflection, p = args.Phase;
  const auto& ph = Phase(p);
  const bool derivatives = SF::Derivatives_Wanted(p);
  const auto* S = Domain_Set_Of(p);
  SF::Strfac_Arguments a = args;
  a.F2 = 0.0f;
  Member_Call call{st, S, a, hkl, n, r, p, derivatives};
  // Profile matching and the codes without a row compute nothing.
  if (const auto route = Route_Of(Engine_State::Phase_Kind(ph.Jbt).structure_factor)) route(call);
  // Members work on the copy, so F2 is the one field of the caller's arguments that changes. It
  // becomes 0 when the phase kind has no routine.
  args.F2 = call.f2;
  if (S != nullptr) Write_Domain_Row(st, n, p, args.H, call.f2mag);
}

}  // namespace Strfac_Dispatch
