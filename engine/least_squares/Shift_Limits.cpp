// Shifts held inside the box limits of their parameters, and the report of the stops.
#include "engine/dimensions/Run_Dimensions.h"
#include "engine/least_squares/Least_Squares.h"
#include "platform/format.h"

#include <cstdlib>

namespace Least_Squares {

using namespace Run_Dimensions;

void Apply_Shift_With_Limits(float& value, float shift, float factor, int k, int& count) {
  if (NUMPAR(k) == 0) {
    value = value + shift;
    return;
  }
  if (IANA(k) == 1) {
    // Another quantity of k already moved in this pass: this one follows it.
    value = value + SHF(k) * factor;
    return;
  }
  const float t = value + shift;
  if (t < VLIM1(k)) {
    SHF(k) = VLIM1(k) - value;
    value = VLIM1(k);
    ++count;
    JPOUT(count) = -k;
  } else if (t > VLIM2(k)) {
    SHF(k) = VLIM2(k) - value;
    value = VLIM2(k);
    ++count;
    JPOUT(count) = k;
  } else {
    value = t;
    SHF(k) = shift;
  }
  IANA(k) = 1;
}

void Write_Out_Of_Limits(bool to_summary, int count, int /*dimension*/) {
  auto both = [&](std::string_view fmt, const auto&... items) {
    platform::Write(Out_Unit, fmt, items...);
    if (to_summary) platform::Write(Sum_Unit, fmt, items...);
  };
  both("(/,A,/)", " => WARNING!! the following parameters have gone out of limits!");
  for (int m = 1; m <= count; ++m) {
    const int k = std::abs(JPOUT(m));
    both("(A,I3,A,F10.4)", "  -> Parameter no.: ", k, " Fixed to: ", JPOUT(m) > 0 ? VLIM2(k) : VLIM1(k));
  }
  both("(A)", " ");
}

}  // namespace Least_Squares
