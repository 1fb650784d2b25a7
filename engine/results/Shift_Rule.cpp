// The state of one listing call and the shift rule of every refinable slot.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Least_Squares.h"
#include "engine/results/Cycle_Results.h"
#include "engine/state/Engine_State.h"

#include <cmath>
#include <utility>

namespace Cycle_Results {

// Start_Listing_Call sets this state afresh and must run before the first Shift_Slot:
// Recorded_Marks is empty until then, and Book_Parameter indexes it by code without a range check.
bool last_call = false;
bool full_listing = false;
std::array<std::string, Engine_Limits::Max_Patterns> method_labels{};
std::vector<bool> Recorded_Marks;
std::array<float, Max_Slots + 1> Shift_Work{}, Sigma_Work{};
int Limit_Hits = 0;

void Start_Listing_Call(int cycle, int status) {
  using namespace Engine_State;
  for (int p = 1; p <= Engine_Limits::Max_Patterns; ++p) {
    const Pattern_Record& pt = std::as_const(Pattern)(p);
    method_labels[std::size_t(p - 1)] = pt.Pattern_Flag != 0 && pt.Iwg == 1 ? "M.L." : "L.S.";
  }
  // One mark for every parameter the run may refine, however many that is.
  Recorded_Marks.assign(std::size_t(std::max(Run_Dimensions::MaxPARAM, 0) + 1), false);
  if (Job.Nre != 0)
    for (int k = 1; k <= Job.N_Refined_Par; ++k) Run_Dimensions::IANA(k) = 0;
  Limit_Hits = 0;
  Shift_Work.fill(0.0f);
  Sigma_Work.fill(0.0f);
  last_call = cycle == Job.NCY || status == 123;
  full_listing = last_call || Job.Sho == 0;
}

bool Rpa_Records() { return last_call && Engine_State::Job.Rpa >= 1; }

// With Job.Nre set, codes up to N_Refined_Par go through the limit rule, which gets Limit_Hits to
// count in; the rest take the plain sum. True means the plain sum was used.
bool Add_Shift(float& value, float shift, float mult, int code) {
  if (Engine_State::Job.Nre != 0 && code <= Engine_State::Job.N_Refined_Par) {
    Least_Squares::Apply_Shift_With_Limits(value, shift, mult, code, Limit_Hits);
    return false;
  }
  value = value + shift;
  return true;
}

void Book_Parameter(int code, float mult, float value, float sigma, float shift) {
  using namespace Run_Dimensions;
  // Slots may share one code. The first with a positive multiplier books the parameter, and later
  // ones leave VALX, SVALX and DVX alone.
  if (Recorded_Marks[std::size_t(code)] || mult <= 0.0f) return;
  VALX(code) = value;
  SVALX(code) = sigma;
  DVX(code) = shift;
  Recorded_Marks[std::size_t(code)] = true;
}

bool Shift_Slot(float& value, int code, float mult, float relax, int slot, bool cap_sigma, float crazy_limit) {
  using namespace Run_Dimensions;
  if (code == 0) {
    Shift_Work[std::size_t(slot)] = Sigma_Work[std::size_t(slot)] = 0.0f;
    return false;
  }
  // The deviation ignores the relaxation factor: mult 2 and a diagonal of 0.04 give 0.4 whatever
  // relax is.
  float sigma = std::fabs(mult * std::sqrt(std::fabs(RJAC(code, code))));
  float shift = mult * relax * VX(code);
  bool discarded = false;
  // A limit of 0 switches this test off. A discarded shift is still booked, with zero shift and
  // deviation.
  if (crazy_limit > 0.0f && std::fabs(shift) > crazy_limit) {
    shift = sigma = 0.0f;
    discarded = true;
  }
  Shift_Work[std::size_t(slot)] = shift;
  Sigma_Work[std::size_t(slot)] = sigma;
  Add_Shift(value, shift, mult, code);
  Book_Parameter(code, mult, value, sigma, shift);
  // The cap follows the booking, so SVALX keeps the full deviation.
  if (cap_sigma && sigma >= 1.0f) Sigma_Work[std::size_t(slot)] = 0.999999f;
  return discarded;
}

}  // namespace Cycle_Results
