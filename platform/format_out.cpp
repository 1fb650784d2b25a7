// Formatted and list-directed output by edit descriptors, column-exact with the Fortran
// run time (gfortran) that the system's listings and exchange files were laid out with.
//
// Numbers are converted from their exact binary value with correct rounding (ties to even
// on exact halves, as the reference run time does through the C library), so 0.125 under
// F5.2 prints " 0.12" and 2.5 under F3.0 prints " 2.".
#include <algorithm>
#include <charconv>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/format.h"
#include "platform/format_parse.h"
#include "platform/units.h"

namespace platform {

namespace {

enum class Sign_Mode { S, SP, SS };

// ---------------------------------------------------------------------------------------
// Decimal digits
// ---------------------------------------------------------------------------------------

// ax (finite, > 0) rounded to n >= 1 significant digits: the n digits and the exponent E
// of the first digit (ax ~ d1.d2d3... x 10^E).
// Room for the conversion of a number on the stack while it is small enough: every item of
// a long write converts, and a buffer taken from the heap for each of them costs more than
// the conversion.
class Conversion_Room {
 public:
  explicit Conversion_Room(std::size_t n) : heap_(n > sizeof(stack_) ? n : 0, '\0') {}
  char* begin() { return heap_.empty() ? stack_ : heap_.data(); }
  char* end() { return heap_.empty() ? stack_ + sizeof(stack_) : heap_.data() + heap_.size(); }

 private:
  char stack_[400];
  std::string heap_;
};

void significant_digits(double ax, int n, std::string& digits, int& exp10) {
  Conversion_Room buf(std::size_t(n) + 32);
  auto r = std::to_chars(buf.begin(), buf.end(), ax, std::chars_format::scientific, n - 1);
  const char* p = buf.begin();
  digits.clear();
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  ++p;  // 'e'
  int e = 0;
  std::from_chars(*p == '+' ? p + 1 : p, r.ptr, e);
  exp10 = e;
}

// Exponent of the first significant digit of ax (> 0), from the exact value.
int decimal_exponent(double ax) {
  // 25 digits are more than any double needs before its first digit can no longer change
  // by rounding (a double below a power of ten is at most 17 nines away from it).
  std::string d;
  int e;
  significant_digits(ax, 25, d, e);
  return e;
}

// round(ax * 10^p) for 0 <= p <= 19 by integer arithmetic, ties to even: ax is its 53-bit
// significand over a power of two, so the product with 10^p is exact in 128 bits and the
// rounding is one shift and one comparison.  This is the same number as the decimal expansion
// gives, at a fraction of its cost (every item of a long write passes here).  False when the
// value lies outside what 128 bits hold or the result outside 64 bits.
bool rounded_by_integers(double ax, int p, std::string& digits) {
  static constexpr std::uint64_t powers_of_ten[] = {1ULL,
                                                    10ULL,
                                                    100ULL,
                                                    1000ULL,
                                                    10000ULL,
                                                    100000ULL,
                                                    1000000ULL,
                                                    10000000ULL,
                                                    100000000ULL,
                                                    1000000000ULL,
                                                    10000000000ULL,
                                                    100000000000ULL,
                                                    1000000000000ULL,
                                                    10000000000000ULL,
                                                    100000000000000ULL,
                                                    1000000000000000ULL,
                                                    10000000000000000ULL,
                                                    100000000000000000ULL,
                                                    1000000000000000000ULL,
                                                    10000000000000000000ULL};
  __extension__ using Wide = unsigned __int128;
  if (p < 0 || p > 19) return false;
  int e = 0;
  const double fraction = std::frexp(ax, &e);  // ax = fraction * 2^e, fraction in [0.5, 1)
  const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int shift = 53 - e;  // ax = significand / 2^shift
  const Wide n = Wide(significand) * powers_of_ten[p];  // below 2^117
  Wide q;
  if (shift <= 0) {
    if (shift < -10) return false;
    q = n << -shift;
  } else {
    if (shift > 127) return false;
    q = n >> shift;
    const Wide rest = n - (q << shift);
    const Wide half = Wide(1) << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }
  if ((q >> 64) != 0) return false;
  digits.clear();
  if (q == 0) return true;
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(q));
  digits.assign(buf, r.ptr);
  return true;
}

// round(ax * 10^p) as a string of digits without leading zeros ("" for zero); ax >= 0.
std::string rounded_at_place(double ax, int p) {
  if (ax == 0) return "";
  if (std::string digits; rounded_by_integers(ax, p, digits)) return digits;
  if (p >= 0) {
    Conversion_Room buf(std::size_t(p) + 330);
    auto r = std::to_chars(buf.begin(), buf.end(), ax, std::chars_format::fixed, p);
    // The digits from the first one that is not zero, the point left out.
    const char* q = buf.begin();
    while (q < r.ptr && (*q == '0' || *q == '.')) ++q;
    const std::string_view rest(q, std::size_t(r.ptr - q));
    const std::size_t point = rest.find('.');
    if (point == std::string_view::npos) return std::string(rest);
    std::string out;
    out.reserve(rest.size() - 1);
    out.append(rest.substr(0, point));
    out.append(rest.substr(point + 1));
    return out;
  }
  int e0 = decimal_exponent(ax);
  int n = e0 + 1 + p;  // significant digits kept
  if (n <= 0) {
    if (n < 0) return "";
    // ax < 10^-p: it rounds to 10^-p when above half of it (an exact half goes to even 0).
    std::string d;
    int e;
    significant_digits(ax, 25, d, e);
    bool above = d[0] > '5' || (d[0] == '5' && d.find_first_not_of('0', 1) != std::string::npos);
    return above ? "1" : "";
  }
  std::string d;
  int e;
  significant_digits(ax, n, d, e);
  if (e > e0) d += '0';  // carried into a new leading digit
  return d;
}

std::string asterisks(int w) { return std::string(std::size_t(w > 0 ? w : 1), '*'); }

std::string sign_text(bool negative, Sign_Mode sm) {
  if (negative) return "-";
  return sm == Sign_Mode::SP ? "+" : "";
}

// Right-justifies s in a field of w (w == 0: s as it is); too long: w asterisks.
std::string fit(std::string s, int w) {
  if (w <= 0) return s;
  if (int(s.size()) > w) return asterisks(w);
  if (int(s.size()) < w) s.insert(0, std::size_t(w) - s.size(), ' ');
  return s;
}

// ---------------------------------------------------------------------------------------
// Infinity and NaN
// ---------------------------------------------------------------------------------------

std::string inf_nan(double x, int w, Sign_Mode sm) {
  bool nan = std::isnan(x);
  bool neg = std::signbit(x);
  bool signed_out = !nan && (neg || sm == Sign_Mode::SP);
  int nb = w;
  if (nb <= 0) nb = nan ? 3 : (signed_out ? 4 : 3);
  if (nb < 3) return std::string(std::size_t(nb), '*');
  std::string p(std::size_t(nb), ' ');
  if (nan) {
    p.replace(std::size_t(nb - 3), 3, "NaN");
    return p;
  }
  if (neg && nb == 3) return "***";
  int mark = signed_out ? 8 : 7;
  if (nb > mark) p.replace(std::size_t(nb - 8), 8, "Infinity");
  else p.replace(std::size_t(nb - 3), 3, "Inf");
  if (signed_out) {
    char s = neg ? '-' : '+';
    if (nb < 9 && nb > 3) p[std::size_t(nb - 4)] = s;
    else if (nb > 8) p[std::size_t(nb - 9)] = s;
  }
  return p;
}

// ---------------------------------------------------------------------------------------
// F editing
// ---------------------------------------------------------------------------------------

// Fw.d with scale factor k (the value is shown times 10^k).  zero_mode: 0 = the leading
// zero of a value below one is dropped when the field is too narrow for it (or always when
// w == 0); 1 = always kept (the F form of G editing).
std::string edit_f(double x, int w, int d, int k, Sign_Mode sm, bool keep_zero = false) {
  if (!std::isfinite(x)) return inf_nan(x, w, sm);
  const std::string digs = rounded_at_place(std::fabs(x), d + k);  // the value times 10^d
  // The digits before the point (none below one) and the d after it, zeros in front of digs
  // where it is shorter than d.  The field is built once: every item of a long write passes here.
  const std::size_t decimals = std::size_t(d);
  const std::size_t before = digs.size() > decimals ? digs.size() - decimals : 0;
  const char* sign = std::signbit(x) ? "-" : sm == Sign_Mode::SP ? "+" : "";
  const std::size_t sign_len = std::strlen(sign);
  bool zero = false;  // a 0 before the point of a value below one
  if (before == 0) {
    const std::size_t without = sign_len + 1 + decimals;
    zero = d == 0 || keep_zero || (w > 0 && int(without) < w);
  }
  const std::size_t len = sign_len + (before > 0 ? before : zero ? 1 : 0) + 1 + decimals;
  if (w > 0 && int(len) > w) return asterisks(w);
  std::string s;
  s.reserve(std::max(len, std::size_t(w > 0 ? w : 0)));
  if (w > 0) s.append(std::size_t(w) - len, ' ');
  s += sign;
  if (before > 0) s.append(digs, 0, before);
  else if (zero) s += '0';
  s += '.';
  if (digs.size() < decimals) s.append(decimals - digs.size(), '0');
  s.append(digs, before, std::string::npos);
  return s;
}

}  // namespace

namespace {

std::string edit_i(long long v, int w, int m, Sign_Mode sm);

// Copies a field the general conversion made (w characters under a descriptor of width w).
char* put_text(char* at, const std::string& field) {
  std::memcpy(at, field.data(), field.size());
  return at + field.size();
}

// "00" to "99": the digits go out two at a time.
constexpr char Digit_Pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839404142434445464748495051525354555657"
    "585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// The digits of the F field of q / 10^d right to left ending before `end`: the d decimals, the
// point, the digits before it (a 0 for a value below one where the field of w has room for
// it, by the rule of edit_f) and the sign.  Returns the first character.  Two digits a step,
// in 32 bits where q fits them: the long columns of the plot files pass here for every value.
template <class Unsigned>
[[gnu::always_inline]] inline char* f_digits_before(char* end, Unsigned q, int d, int w, bool negative) {
  char* c = end;
  int decimals = d;
  for (; decimals >= 2; decimals -= 2) {
    c -= 2;
    std::memcpy(c, Digit_Pairs + 2 * (q % 100), 2);
    q /= 100;
  }
  if (decimals == 1) {
    *--c = char('0' + q % 10);
    q /= 10;
  }
  *--c = '.';
  if (q == 0) {
    if (d == 0 || (negative ? 2 : 1) + d < w) *--c = '0';
  } else {
    for (; q >= 100; q /= 100) {
      c -= 2;
      std::memcpy(c, Digit_Pairs + 2 * (q % 100), 2);
    }
    if (q >= 10) {
      c -= 2;
      std::memcpy(c, Digit_Pairs + 2 * q, 2);
    } else {
      *--c = char('0' + q);
    }
  }
  if (negative) *--c = '-';
  return c;
}

// w asterisks: the value does not fit its field.
char* put_asterisks(char* at, int w) {
  std::memset(at, '*', std::size_t(w));
  return at + w;
}

}  // namespace

namespace {

// The field of a value the integer conversion below does not take, by the general one.
[[gnu::noinline, gnu::cold]] char* put_general_f(char* at, double x, int w, int d) {
  return put_text(at, edit_f(x, w, d, 0, Sign_Mode::S));
}

// x times 10^d rounded to the nearest integer (an exact half to the even one) for a finite x
// whose significand is wider than a single's or whose product needs more than 64 bits on the
// way; false when the result does not fit 64 bits.
[[gnu::noinline]] bool wide_scaled(std::uint64_t significand, int shift, std::uint64_t power, std::uint64_t& q) {
  __extension__ using Wide = unsigned __int128;
  const Wide n = Wide(significand) * power;
  Wide r;
  if (shift <= 0) {
    r = n << -shift;
  } else if (shift > 127) {
    r = 0;  // below 2^-74: rounds to zero at any d taken here
  } else {
    r = n >> shift;
    const Wide rest = n - (r << shift);
    const Wide half = Wide(1) << (shift - 1);
    if (rest > half || (rest == half && (r & 1) != 0)) ++r;
  }
  if ((r >> 64) != 0) return false;
  q = static_cast<std::uint64_t>(r);
  return true;
}

}  // namespace

char* Put_F(char* at, double x, int w, int d) {
  // The common case by integers, straight into the field: a finite value whose digits times
  // 10^d fit 64 bits, in a field of at most 40; any other goes through edit_f.
  static constexpr std::uint64_t Powers[] = {1ULL,         10ULL,         100ULL,         1000ULL,
                                             10000ULL,     100000ULL,     1000000ULL,     10000000ULL,
                                             100000000ULL, 1000000000ULL, 10000000000ULL, 100000000000ULL};
  const double ax = std::fabs(x);
  if (!(ax < 1.0e15) || unsigned(w - 1) > 39u || unsigned(d) > 11u) return put_general_f(at, x, w, d);
  std::uint64_t q = 0;
  if (ax != 0.0) {
    // ax = significand / 2^shift, from the bits of the double (a subnormal has no implicit 1).
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(ax);
    const int biased = int(bits >> 52);
    const std::uint64_t mantissa = bits & ((std::uint64_t(1) << 52) - 1);
    const std::uint64_t significand = biased == 0 ? mantissa : mantissa | (std::uint64_t(1) << 52);
    const int shift = biased == 0 ? 1074 : 1075 - biased;
    // A single's value has at most 24 significant bits: times 10^d (d <= 11) it fits 64 bits,
    // and the rounding needs no wider arithmetic.
    constexpr std::uint64_t Below_Single = (std::uint64_t(1) << 29) - 1;
    if ((significand & Below_Single) == 0 && shift > 29 && shift - 29 < 64) {
      const std::uint64_t n = (significand >> 29) * Powers[d];
      const int s = shift - 29;
      std::uint64_t r = n >> s;
      const std::uint64_t rest = n - (r << s), half = std::uint64_t(1) << (s - 1);
      if (rest > half || (rest == half && (r & 1) != 0)) ++r;
      q = r;
    } else if (!wide_scaled(significand, shift, Powers[d], q)) {
      return put_general_f(at, x, w, d);
    }
  }
  // The field right to left in a buffer of blanks, then its last w characters (in two
  // overlapping words for the common widths).
  char field[64];
  std::memset(field, ' ', sizeof field);
  char* const end = field + sizeof field;
  const bool negative = std::signbit(x);
  const char* c = q <= 0xFFFFFFFFu ? f_digits_before(end, std::uint32_t(q), d, w, negative)
                                   : f_digits_before(end, q, d, w, negative);
  if (end - c > w) return put_asterisks(at, w);
  if (w >= 8 && w <= 16) {
    std::memcpy(at, end - w, 8);
    std::memcpy(at + w - 8, end - 8, 8);
  } else {
    std::memcpy(at, end - w, std::size_t(w));
  }
  return at + w;
}

void Append_F(std::string& out, double x, int w, int d) {
  if (w < 1 || w > 40) {
    out += edit_f(x, w, d, 0, Sign_Mode::S);
    return;
  }
  char field[40];
  out.append(field, std::size_t(Put_F(field, x, w, d) - field));
}

char* Put_I(char* at, long long v, int w) {
  if (w < 1 || w > 40) return put_text(at, edit_i(v, w, 0, Sign_Mode::S));
  std::uint64_t a = v < 0 ? 0ULL - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char field[64];
  std::memset(field, ' ', sizeof field);
  char* const end = field + sizeof field;
  char* c = end;
  do {
    *--c = char('0' + a % 10);
    a /= 10;
  } while (a != 0);
  if (v < 0) *--c = '-';
  if (end - c > w) return put_asterisks(at, w);
  std::memcpy(at, end - w, std::size_t(w));
  return at + w;
}

namespace {

// ---------------------------------------------------------------------------------------
// E, D, ES, EN editing
// ---------------------------------------------------------------------------------------

// The exponent part: with e given, the letter and e digits; without, the letter and two
// digits, or a sign and three digits for magnitudes 100 to 999.  minimal: as few digits as
// needed (width-0 forms), nothing at all for exponent 0.  Returns false when it cannot fit.
bool exponent_text(int ex, int e, char letter, bool minimal, std::string& out) {
  int aex = ex < 0 ? -ex : ex;
  std::string digits = std::to_string(aex);
  char sg = ex < 0 ? '-' : '+';
  if (minimal) {
    if (ex == 0) return true;
    out += letter;
    out += sg;
    out += digits;
    return true;
  }
  if (e < 0) {
    if (aex <= 99) {
      out += letter;
      out += sg;
      if (digits.size() < 2) out += '0';
      out += digits;
    } else if (aex <= 999) {
      out += sg;
      out += digits;
    } else {
      return false;
    }
    return true;
  }
  if (int(digits.size()) > e) return false;
  out += letter;
  out += sg;
  out.append(std::size_t(e) - digits.size(), '0');
  out += digits;
  return true;
}

[[noreturn]] void scale_error(char letter) {
  std::string m = "Scale factor out of range in format specifier '";
  m += letter;
  m += "'";
  throw Format_Error(IOSTAT_FORMAT, m);
}

// Ew.dEe / Dw.d with scale factor k: 0.ddd form for k = 0, k digits before the point for
// k > 0, -k zeros after it for k < 0.
std::string edit_e(double x, int w, int d, int e, int k, Sign_Mode sm, char letter) {
  if (!std::isfinite(x)) return inf_nan(x, w, sm);
  // -d < k <= 0 or 0 < k < d + 2: with no digits after the point only 1P leaves a digit.
  if (k > 0 ? k >= d + 2 : -k >= d) scale_error(letter);
  double ax = std::fabs(x);
  int nsig = k > 0 ? d + 1 : d + k;
  std::string digs;
  int ex = 0;
  if (ax == 0) {
    digs.assign(std::size_t(std::max(nsig, 0)), '0');
  } else if (nsig > 0) {
    int e10;
    significant_digits(ax, nsig, digs, e10);
    ex = e10 + 1 - k;
  }
  std::string mant;
  bool optional_zero = false;
  if (k > 0) {
    mant = digs.substr(0, std::size_t(k)) + "." + digs.substr(std::size_t(k));
  } else {
    mant = "." + std::string(std::size_t(-k), '0') + digs;
    optional_zero = true;
  }
  std::string out = sign_text(std::signbit(x), sm);
  std::string expo;
  if (!exponent_text(ex, e, letter, w == 0, expo)) return asterisks(w);
  if (optional_zero) {
    std::size_t len = out.size() + mant.size() + expo.size();
    if (w == 0 || int(len) < w) out += '0';
  }
  out += mant;
  out += expo;
  return fit(out, w);
}

// ESw.dEe: one non-zero digit before the point.
std::string edit_es(double x, int w, int d, int e, Sign_Mode sm) {
  if (!std::isfinite(x)) return inf_nan(x, w, sm);
  double ax = std::fabs(x);
  std::string digs;
  int ex = 0;
  if (ax == 0) digs.assign(std::size_t(d + 1), '0');
  else significant_digits(ax, d + 1, digs, ex);
  std::string out = sign_text(std::signbit(x), sm);
  out += digs[0];
  out += '.';
  out += digs.substr(1);
  if (!exponent_text(ex, e, 'E', w == 0, out)) return asterisks(w);
  return fit(out, w);
}

// ENw.dEe: exponent a multiple of three, one to three digits before the point.
std::string edit_en(double x, int w, int d, int e, Sign_Mode sm) {
  if (!std::isfinite(x)) return inf_nan(x, w, sm);
  double ax = std::fabs(x);
  std::string digs;
  int ex = 0, before = 1;
  if (ax == 0) {
    digs.assign(std::size_t(d + 1), '0');
  } else {
    int e0 = decimal_exponent(ax);
    int lead = ((e0 % 3) + 3) % 3;
    significant_digits(ax, d + 1 + lead, digs, ex);
    if (ex != e0) {  // rounding carried to the next power of ten
      lead = ((ex % 3) + 3) % 3;
      digs.assign(std::size_t(d + 1 + lead), '0');
      digs[0] = '1';
    }
    before = lead + 1;
    ex -= lead;
  }
  std::string out = sign_text(std::signbit(x), sm);
  out += digs.substr(0, std::size_t(before));
  out += '.';
  out += digs.substr(std::size_t(before));
  if (!exponent_text(ex, e, 'E', w == 0, out)) return asterisks(w);
  return fit(out, w);
}

// ---------------------------------------------------------------------------------------
// G editing of reals
// ---------------------------------------------------------------------------------------

// 10^n built by repeated multiplication in the item's own precision.
template <class T>
T power_of_ten(int n) {
  T r = 1;
  for (int k = 0; k < (n >= 0 ? n : -n); ++k) r *= 10;
  return n >= 0 ? r : T(1) / r;
}

// The choice between the F and the E form of G editing with d digits.  It is made, as the
// reference run time makes it, by comparing the magnitude with the rounding bounds
// 10^s * (1 - 0.5 * 10^-d) computed in the item's own precision (float or double), not from
// the decimal digits: a value a hair below such a bound that equals it after the
// multiplication goes up to the next range (9.9995 under G12.4 prints "10.00").
// Returns the decimals of the F form, or -1 for the E form.
template <class T>
int g_decimals(T m, int d) {
  if (d == 0) return -1;
  if (m == 0) return d - 1;
  const T r = T(0.5);
  const T exp_d = power_of_ten<T>(d);
  const T r_sc = T(1) - r / exp_d;
  volatile T temp = T(0.1 * r_sc);
  if (m < temp || r >= T(exp_d - m)) return -1;
  int low = 0, high = d + 1, lbound = 0, ubound = d + 1, mid = 0;
  while (low <= high) {
    mid = (low + high) / 2;
    temp = T(power_of_ten<T>(mid - 1) * r_sc);
    if (m < temp) {
      ubound = mid;
      if (ubound == lbound + 1) break;
      high = mid - 1;
    } else if (m > temp) {
      lbound = mid;
      if (ubound == lbound + 1) {
        ++mid;
        break;
      }
      low = mid + 1;
    } else {
      ++mid;
      break;
    }
  }
  return d + 1 - mid;
}

int g_decimals_of(double x, bool single, int d) {
  double ax = std::fabs(x);
  return single ? g_decimals<float>(float(ax), d) : g_decimals<double>(ax, d);
}

// Gw.dEe: the F form (scale factor ignored) followed by e+2 blanks, or kPEw.dEe.
// w == 0 (G0, G0.d) drops the blanks and keeps the zero before the point.
std::string edit_g_real(double x, bool single, int w, int d, int e, int k, Sign_Mode sm) {
  if (!std::isfinite(x)) return inf_nan(x, w, sm);
  int decimals = g_decimals_of(x, single, d);
  if (decimals < 0) return edit_e(x, w, d, e, k, sm, 'E');
  if (w == 0) return edit_f(x, 0, decimals, 0, sm, true);
  int n = e < 0 ? 4 : e + 2;
  if (n >= w) n = w - 1;
  std::string f = edit_f(x, w - n, decimals, 0, sm);
  if (f[0] == '*') return asterisks(w);
  return f + std::string(std::size_t(n), ' ');
}

// ---------------------------------------------------------------------------------------
// Integers, logicals, texts
// ---------------------------------------------------------------------------------------

std::string edit_i(long long v, int w, int m, Sign_Mode sm) {
  unsigned long long a = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string digs = (m == 0 && a == 0) ? std::string() : std::to_string(a);
  if (m > 0 && int(digs.size()) < m) digs.insert(0, std::size_t(m) - digs.size(), '0');
  std::string s = sign_text(v < 0, sm) + digs;
  if (w == 0 && s.empty()) return " ";
  return fit(s, w);
}

// B, O, Z: the bits of the integer of its own size, negatives in two's complement.
std::string edit_boz(long long v, int bytes, Edit k, int w, int m) {
  unsigned long long u = static_cast<unsigned long long>(v);
  if (bytes == 4) u &= 0xFFFFFFFFULL;
  int shift = k == Edit::B ? 1 : k == Edit::O ? 3 : 4;
  unsigned long long mask = (1ULL << shift) - 1;
  std::string digs;
  while (u != 0) {
    digs.insert(digs.begin(), "0123456789ABCDEF"[u & mask]);
    u >>= shift;
  }
  if (digs.empty() && m != 0) digs = "0";
  if (m > 0 && int(digs.size()) < m) digs.insert(0, std::size_t(m) - digs.size(), '0');
  if (w == 0 && digs.empty()) return " ";
  return fit(digs, w);
}

std::string edit_l(bool b, int w) {
  std::string s(std::size_t(w > 1 ? w - 1 : 0), ' ');
  s += b ? 'T' : 'F';
  return s;
}

std::string edit_a(std::string_view t, int w) {
  if (w < 0) return std::string(t);
  if (int(t.size()) >= w) return std::string(t.substr(0, std::size_t(w)));
  return std::string(std::size_t(w) - t.size(), ' ') + std::string(t);
}

// ---------------------------------------------------------------------------------------
// Items under descriptors
// ---------------------------------------------------------------------------------------

const char* kind_name(Out_Item::Kind k) {
  switch (k) {
    case Out_Item::Kind::Integer: return "INTEGER";
    case Out_Item::Kind::Real4:
    case Out_Item::Kind::Real8: return "REAL";
    case Out_Item::Kind::Logical: return "LOGICAL";
    case Out_Item::Kind::Text: return "CHARACTER";
  }
  return "UNKNOWN";
}

[[noreturn]] void mismatch(const char* expected, const Out_Item& it, std::size_t index,
                           std::string_view fmt, const Edit_Item& ed) {
  std::string m = "Expected ";
  m += expected;
  m += " for item " + std::to_string(index + 1) + " in formatted transfer, got ";
  m += kind_name(it.kind);
  throw Format_Error(IOSTAT_FORMAT, Format_Error_Text(m, fmt, ed.pos));
}

bool is_real(const Out_Item& it) {
  return it.kind == Out_Item::Kind::Real4 || it.kind == Out_Item::Kind::Real8;
}

// Default d of G0 for a real: the digits that tell every value of the kind apart.
int g0_digits(const Out_Item& it) { return it.kind == Out_Item::Kind::Real4 ? 9 : 17; }

std::string edit_item(const Edit_Item& ed, const Out_Item& it, std::size_t index, std::string_view fmt,
                      int scale, Sign_Mode sm) {
  switch (ed.kind) {
    case Edit::I:
      if (it.kind != Out_Item::Kind::Integer) mismatch("INTEGER", it, index, fmt, ed);
      return edit_i(it.i, ed.w, ed.d, sm);
    case Edit::B:
    case Edit::O:
    case Edit::Z:
      if (it.kind != Out_Item::Kind::Integer) mismatch("INTEGER", it, index, fmt, ed);
      return edit_boz(it.i, it.bytes, ed.kind, ed.w, ed.d);
    case Edit::F:
      if (!is_real(it)) mismatch("REAL", it, index, fmt, ed);
      return edit_f(it.r, ed.w, ed.d, scale, sm);
    case Edit::E:
    case Edit::D:
      if (!is_real(it)) mismatch("REAL", it, index, fmt, ed);
      return edit_e(it.r, ed.w, ed.d, ed.e, scale, sm, ed.kind == Edit::D ? 'D' : 'E');
    case Edit::ES:
      if (!is_real(it)) mismatch("REAL", it, index, fmt, ed);
      return edit_es(it.r, ed.w, ed.d, ed.e, sm);
    case Edit::EN:
      if (!is_real(it)) mismatch("REAL", it, index, fmt, ed);
      return edit_en(it.r, ed.w, ed.d, ed.e, sm);
    case Edit::G:
      switch (it.kind) {
        case Out_Item::Kind::Integer: return edit_i(it.i, ed.w, -1, sm);
        case Out_Item::Kind::Logical: return edit_l(it.l, ed.w == 0 ? 1 : ed.w);
        case Out_Item::Kind::Text: return edit_a(it.t, ed.w == 0 ? -1 : ed.w);
        default: {
          // Gw without .d is for integers, logicals and texts only.
          if (ed.w > 0 && ed.d < 0)
            throw Format_Error(IOSTAT_FORMAT, Format_Error_Text("Period required in format", fmt, ed.pos));
          int d = ed.d;
          int e = ed.e;
          if (ed.w == 0 && d <= 0) d = g0_digits(it);
          if (ed.w == 0) e = -1;
          return edit_g_real(it.r, it.kind == Out_Item::Kind::Real4, ed.w, d, e, scale, sm);
        }
      }
    case Edit::L:
      if (it.kind != Out_Item::Kind::Logical) mismatch("LOGICAL", it, index, fmt, ed);
      return edit_l(it.l, ed.w < 0 ? 1 : ed.w);
    case Edit::A:
      if (it.kind != Out_Item::Kind::Text) mismatch("CHARACTER", it, index, fmt, ed);
      return edit_a(it.t, ed.w);
    default:
      return std::string();
  }
}

// ---------------------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------------------

thread_local Free_Form_Fields* free_form_scope = nullptr;
thread_local Fitted_Columns* fitted_scope = nullptr;

// The records of one statement, built in one text: each record that is done ends with a
// '\n', the record in the making follows them.  A Fortran record has no line end of its
// own, so a text item may hold a '\n'; `ends` (when given) keeps where each record ends.
struct Record_Builder {
  std::string& text;
  std::vector<std::size_t>* ends = nullptr;
  std::size_t start = 0;  // where the record in the making begins in text
  std::size_t pos = 0;    // its next column (from 0)

  std::size_t length() const { return text.size() - start; }
  // The character left of the next column, or a blank where the record has none.
  char before() const { return pos > 0 && pos <= length() ? text[start + pos - 1] : ' '; }
  void put(std::string_view s) {
    std::size_t len = length();
    if (pos == len) {
      text.append(s);
    } else {
      if (pos > len) {
        text.append(pos - len, ' ');
        len = pos;
      }
      const std::size_t over = std::min(s.size(), len - pos);
      text.replace(start + pos, over, s.data(), over);
      text.append(s.data() + over, s.size() - over);
    }
    pos += s.size();
  }
  void end_record() {
    if (ends != nullptr) ends->push_back(text.size());
    text += '\n';
    start = text.size();
    pos = 0;
  }
};

// Hands out the items of a source in order, a window of them at a time.
class Item_Cursor {
 public:
  explicit Item_Cursor(const Out_Source& src) : src_(src) {}
  bool at_end() const { return next_ >= src_.size; }
  std::size_t index() const { return next_; }
  const Out_Item& current() {
    if (src_.items != nullptr) return src_.items[next_];
    if (next_ - base_ >= have_) {
      base_ = next_;
      have_ = src_.window(src_.values, next_, window(), Window_Size);
    }
    return window()[next_ - base_];
  }
  void advance() { ++next_; }
  // The item at `index` (ahead of the current one), made in `room` where the source makes its
  // items a window at a time; nullptr past the end.
  const Out_Item* peek(std::size_t index, Out_Item& room) const {
    if (index >= src_.size) return nullptr;
    if (src_.items != nullptr) return &src_.items[index];
    if (index >= base_ && index - base_ < have_) return &std::launder(reinterpret_cast<const Out_Item*>(room_))[index - base_];
    alignas(Out_Item) unsigned char raw[sizeof(Out_Item)];
    if (src_.window(src_.values, index, std::launder(reinterpret_cast<Out_Item*>(raw)), 1) != 1) return nullptr;
    room = *std::launder(reinterpret_cast<Out_Item*>(raw));
    return &room;
  }

 private:
  // Raw room for the window: the window function makes the items in it, and a cursor over a
  // short list does not pay for clearing room it never uses.
  static constexpr std::size_t Window_Size = 64;
  Out_Item* window() { return std::launder(reinterpret_cast<Out_Item*>(room_)); }

  const Out_Source& src_;
  alignas(Out_Item) unsigned char room_[Window_Size * sizeof(Out_Item)];
  std::size_t next_ = 0, base_ = 0, have_ = 0;
};

bool has_nonzero_digit(std::string_view text) {
  // The digits of an exponent do not count: "0.000E+00" holds no digit of the value.
  const std::size_t end = std::min(text.find_first_of("EeDd"), text.size());
  return text.substr(0, end).find_first_of("123456789") != std::string_view::npos;
}

// The exponent form of x with the fewest significant digits, at least `least`, that `holds`
// takes (at most 17): no trailing zero, which a reading would not keep.
template <class Test>
std::string exponent_form(double x, int least, Test holds) {
  std::string expo;
  for (int n = std::max(least, 1); n <= 17; ++n) {
    std::string digits;
    int ex = 0;
    significant_digits(std::fabs(x), n, digits, ex);
    expo = sign_text(std::signbit(x), Sign_Mode::S) + digits.substr(0, 1) + "." + digits.substr(1);
    exponent_text(ex, std::abs(ex) > 99 ? 3 : 2, 'E', false, expo);
    if (holds(expo)) break;
  }
  return expo;
}

// The figures of a real of an F field in a file read back in free form (see Free_Form_Fields).
// A text holds a number the run made when it gives its value back or lies within half a unit of
// its fifth significant figure (so that "0.09791" holds 0.0979100x and reads back as itself);
// it holds a number read when it reads back as the text that was read.
void keep_figures(std::string& field, const Edit_Item& ed, const Out_Item& it, const Numbers_As_Read* as_read) {
  const bool single = it.kind == Out_Item::Kind::Real4;
  const double* written = single && as_read != nullptr ? as_read->Find(float(it.r)) : nullptr;
  const double target = written != nullptr ? *written : it.r;
  const double half_unit = 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(it.r))) - 4.0);
  auto holds = [&](const std::string& text) {
    const double back = std::strtod(text.c_str(), nullptr);
    if (written != nullptr) return back == target;
    if (single ? float(back) == float(it.r) : back == it.r) return true;
    return std::fabs(back - it.r) <= half_unit * (1.0 + 1.0e-9);
  };
  if (holds(field)) return;
  for (int d = std::max(ed.d, 0); d <= ed.w; ++d) {
    std::string f = edit_f(target, ed.w, d, 0, Sign_Mode::S, true);
    if (f.empty() || f[0] != ' ') break;
    if (holds(f)) {
      field = std::move(f);
      return;
    }
  }
  const std::string e = exponent_form(target, 1, holds);
  field = int(e.size()) < ed.w ? std::string(std::size_t(ed.w) - e.size(), ' ') + e : " " + e;
}

// A number's field where its file is read back in free form (see Free_Form_Fields).
void free_form_field(std::string& field, const Edit_Item& ed, const Out_Item& it, const Record_Builder& out) {
  const bool number = it.kind == Out_Item::Kind::Integer ? ed.kind == Edit::I || ed.kind == Edit::G
                                                         : is_real(it);
  if (!number || ed.w <= 0 || field.empty()) return;
  if (is_real(it) && !std::isfinite(it.r)) {
    free_form_scope->Note_Non_Finite();
    return;
  }
  const bool stars = field.find_first_not_of('*') == std::string::npos;
  const bool abuts = field[0] != ' ' && out.before() != ' ';
  const bool lost = is_real(it) && it.r != 0 && !has_nonzero_digit(field);
  // An exponent of three digits drops its letter ("0.1000-299"): a free-form reader takes the
  // sign for the start of the next number.
  bool bare_exponent = false;
  for (std::size_t k = 1; k < field.size(); ++k)
    if ((field[k] == '+' || field[k] == '-') && field[k - 1] >= '0' && field[k - 1] <= '9') bare_exponent = true;
  if (stars || abuts || lost || bare_exponent) field = Free_Form_Number(it, ed.w, ed.kind == Edit::F ? ed.d : -1);
  else if (ed.kind == Edit::F && is_real(it) && it.r != 0 && !(out.length() > 0 && out.text[out.start] == '!'))
    keep_figures(field, ed, it, free_form_scope->As_Read());
}

// The significant digits a number's text shows: from its first non-zero digit to the end of
// its mantissa.
int significant_shown(std::string_view text) {
  const std::size_t end = std::min(text.find_first_of("EeDd"), text.size());
  int n = 0;
  for (std::size_t k = 0; k < end; ++k)
    if (text[k] >= '0' && text[k] <= '9' && (n > 0 || text[k] != '0')) ++n;
  return n;
}

// A real's column of a listing (see Fitted_Columns). `deviation` is the deviation of a value
// of a table of values with their deviations (0 for any other item).
void fitted_column(std::string& field, const Edit_Item& ed, const Out_Item& it, const Record_Builder& out,
                   double deviation) {
  if (!is_real(it) || !std::isfinite(it.r) || ed.w <= 0 || field.empty()) return;
  const bool stars = field.find_first_not_of('*') == std::string::npos;
  const bool abuts = field[0] != ' ' && out.before() != ' ';
  if (stars || abuts) {
    for (int d = ed.w - 7; d >= 0; --d) {
      const std::string e = edit_es(it.r, ed.w - 1, d, 2, Sign_Mode::S);
      if (e.find('*') == std::string::npos) {
        field = " " + e;
        return;
      }
    }
    return;
  }
  if (!fitted_scope->Shows_Figures() || ed.kind != Edit::F || it.r == 0) return;
  // A value is shown to the place of its deviation's second significant digit (2.1298e-5 with
  // 2.9e-7 to 1e-8: "2.1298E-05(29)").
  const double place = deviation != 0 && std::isfinite(deviation)
                           ? std::pow(10.0, std::floor(std::log10(std::fabs(deviation))) - 1.0)
                           : 0.0;
  const bool few = significant_shown(field) < 2;
  const bool coarse = place > 0 && std::pow(10.0, -ed.d) > place * (1.0 + 1.0e-9);
  if (!few && !coarse) return;
  const int exponent = int(std::floor(std::log10(std::fabs(it.r))));
  // The most digits the width holds; for a value, no more than reach its deviation's place.
  std::string best;
  for (int d = 0; d <= ed.w - 7; ++d) {
    const std::string e = edit_es(it.r, ed.w - 1, d, 2, Sign_Mode::S);
    if (e.find('*') != std::string::npos) break;
    best = " " + e;
    if (coarse && std::pow(10.0, exponent - d) <= place * (1.0 + 1.0e-9)) break;
  }
  if (best.empty()) return;
  // A value keeps its F text unless the exponent form shows it to a finer place.
  if (coarse && !few && std::pow(10.0, exponent - (ed.w - 7)) >= std::pow(10.0, -ed.d)) return;
  if (few && !coarse && significant_shown(best) <= significant_shown(field)) return;
  field = best;
}

struct Frame {
  std::size_t open;  // index of the Group_Open
  int left;          // repetitions still to run after the current one
};

// Runs the format over the items into `out`; every record, the last one too, ends with a
// '\n' there.
void run_format(const Parsed_Format& pf, Item_Cursor& items, Record_Builder& out) {
  const auto& ed = pf.items;
  Sign_Mode sm = Sign_Mode::S;
  int scale = 0;
  std::vector<Frame> stack;
  stack.push_back({0, 0});
  std::size_t i = 1;
  bool data_since_reversion = false;
  std::size_t reals = 0;  // the reals written so far (for the groups of Fitted_Columns)
  while (true) {
    const Edit_Item& e = ed[i];
    switch (e.kind) {
      case Edit::Group_Open:
        stack.push_back({i, e.repeat - 1});
        ++i;
        continue;
      case Edit::Group_Close:
        if (stack.size() > 1) {
          Frame& f = stack.back();
          if (f.left > 0) {
            --f.left;
            i = f.open + 1;
          } else {
            stack.pop_back();
            ++i;
          }
          continue;
        }
        // End of the format: stop, or start a new record and revert.
        if (items.at_end()) {
          out.end_record();
          return;
        }
        if (!pf.has_data || !data_since_reversion)
          throw Format_Error(IOSTAT_FORMAT, "Insufficient data descriptors in format after reversion");
        data_since_reversion = false;
        out.end_record();
        if (pf.reversion == 0) {
          i = 1;
        } else {
          i = pf.reversion;  // its Group_Open pushes the group's repeat count again
        }
        continue;
      case Edit::Colon:
        if (items.at_end()) {
          out.end_record();
          return;
        }
        break;
      case Edit::Slash:
        for (int r = 0; r < e.repeat; ++r) out.end_record();
        break;
      case Edit::Literal:
        out.put(e.text);
        break;
      case Edit::X:
      case Edit::TR:
        out.pos += std::size_t(e.n);
        break;
      case Edit::T:
        out.pos = std::size_t(e.n - 1);
        break;
      case Edit::TL:
        out.pos = out.pos > std::size_t(e.n) ? out.pos - std::size_t(e.n) : 0;
        break;
      case Edit::Scale:
        scale = e.n;
        break;
      case Edit::SP: sm = Sign_Mode::SP; break;
      case Edit::SS: sm = Sign_Mode::SS; break;
      case Edit::S: sm = Sign_Mode::S; break;
      case Edit::BN:
      case Edit::BZ:
        break;
      default:  // data edit descriptor
        for (int r = 0; r < e.repeat; ++r) {
          if (items.at_end()) {
            out.end_record();
            return;
          }
          const Out_Item& item = items.current();
          std::string field = edit_item(e, item, items.index(), pf.text, scale, sm);
          if (free_form_scope != nullptr) free_form_field(field, e, item, out);
          else if (fitted_scope != nullptr) {
            double deviation = 0.0;
            // In a table of values with their deviations, the first real of each group of
            // Group_Size reals is a value and the last its deviation.
            if (const int n = fitted_scope->Group_Size(); n > 1 && is_real(item)) {
              if (reals % std::size_t(n) == 0) {
                Out_Item room{};
                std::size_t seen = 0;
                for (std::size_t k = items.index() + 1; const Out_Item* next = items.peek(k, room); ++k)
                  if (is_real(*next) && ++seen == std::size_t(n - 1)) {
                    deviation = next->r;
                    break;
                  }
              }
              ++reals;
            }
            fitted_column(field, e, item, out, deviation);
          }
          out.put(field);
          items.advance();
          data_since_reversion = true;
        }
        break;
    }
    ++i;
  }
}

// ---------------------------------------------------------------------------------------
// List-directed output
// ---------------------------------------------------------------------------------------

// A real as the list-directed form writes it: d significant digits in a field of w, the F
// form followed by e+2 blanks where G editing would choose it, otherwise one digit before
// the point and an exponent of e digits.
std::string list_real(double x, bool single, int w, int d, int e) {
  if (!std::isfinite(x)) return inf_nan(x, w, Sign_Mode::S);
  int decimals = g_decimals_of(x, single, d);
  if (decimals < 0) return edit_es(x, w, d - 1, e, Sign_Mode::S);
  return edit_f(x, w - e - 2, decimals, 0, Sign_Mode::S, true) + std::string(std::size_t(e + 2), ' ');
}

}  // namespace

Free_Form_Fields::Free_Form_Fields(const Numbers_As_Read* as_read) : outer_(free_form_scope), as_read_(as_read) {
  free_form_scope = this;
}
Free_Form_Fields::~Free_Form_Fields() { free_form_scope = outer_; }

namespace {
thread_local Numbers_As_Read* kept_numbers = nullptr;
}
const double* Numbers_As_Read::Find(float v) const {
  const auto it = values_.find(std::bit_cast<std::uint32_t>(v));
  return it == values_.end() ? nullptr : &it->second;
}
void Numbers_As_Read::Keep(float v, double written) {
  values_.try_emplace(std::bit_cast<std::uint32_t>(v), written);
}
Keeping_Numbers_As_Read::Keeping_Numbers_As_Read(Numbers_As_Read& record) : outer_(kept_numbers) { kept_numbers = &record; }
Keeping_Numbers_As_Read::~Keeping_Numbers_As_Read() { kept_numbers = outer_; }
Numbers_As_Read* Numbers_Being_Kept() { return kept_numbers; }
Fitted_Columns::Fitted_Columns(Figures figures, int group_size)
    : outer_(fitted_scope), figures_(figures), group_size_(group_size) {
  fitted_scope = this;
}
Fitted_Columns::~Fitted_Columns() { fitted_scope = outer_; }

std::string Free_Form_Number(const Out_Item& item, int w, int d) {
  std::string s;
  if (item.kind == Out_Item::Kind::Integer) {
    s = std::to_string(item.i);
  } else {
    const bool single = item.kind == Out_Item::Kind::Real4;
    const double x = item.r;
    std::string fixed = d >= 0 ? edit_f(x, 0, d, 0, Sign_Mode::S, true) : std::string();
    if (x != 0 && !has_nonzero_digit(fixed)) fixed.clear();
    // The fewest significant digits (two at least, "1.0E+16") that give the item's value
    // again when read.
    std::string expo;
    const double ax = std::fabs(x);
    for (int n = 2; n <= (single ? 9 : 17); ++n) {
      std::string digits;
      int ex = 0;
      if (ax == 0) digits.assign(std::size_t(n), '0');
      else significant_digits(ax, n, digits, ex);
      expo = sign_text(std::signbit(x), Sign_Mode::S) + digits.substr(0, 1) + "." + digits.substr(1);
      exponent_text(ex, std::abs(ex) > 99 ? 3 : 2, 'E', false, expo);
      const double back = std::strtod(expo.c_str(), nullptr);
      if (single ? float(back) == float(x) : back == x) break;
    }
    s = !fixed.empty() && fixed.size() <= expo.size() ? fixed : expo;
  }
  if (int(s.size()) < w) return std::string(std::size_t(w) - s.size(), ' ') + s;
  return " " + s;
}

namespace {
// Formats the items into `text` (records each ended by '\n'); `ends` as in Record_Builder.
void format_into(std::string& text, std::vector<std::size_t>* ends, std::string_view fmt, const Out_Source& items) {
  auto pf = Parse_Format(fmt);
  Item_Cursor cursor(items);
  Record_Builder out{text, ends};
  run_format(*pf, cursor, out);
}

// The text of a write's records, kept on each thread from one write to the next, so that a
// long write does not take (and fault in) fresh memory every time.  A write that starts while
// the text is in use on its thread takes a text of its own.
thread_local std::string write_text;
thread_local bool write_text_busy = false;
}  // namespace

std::vector<std::string> Format_Records(std::string_view fmt, const Out_List& items) {
  std::string text;
  std::vector<std::size_t> ends;
  format_into(text, &ends, fmt, detail::source_of(items));
  std::vector<std::string> records;
  records.reserve(ends.size());
  std::size_t from = 0;
  for (std::size_t end : ends) {
    records.emplace_back(text, from, end - from);
    from = end + 1;
  }
  return records;
}

std::string Format_List(std::string_view fmt, const Out_Source& items) {
  std::string s;
  format_into(s, nullptr, fmt, items);
  s.pop_back();  // the '\n' after the last record
  return s;
}

std::string List_Format(const Out_Source& items) {
  std::string s;
  bool previous_text = false;
  for (Item_Cursor cursor(items); !cursor.at_end(); cursor.advance()) {
    const Out_Item& it = cursor.current();
    bool text = it.kind == Out_Item::Kind::Text;
    // Every item is preceded by a blank, except a text that follows a text.
    if (cursor.index() == 0 || !(text && previous_text)) s += ' ';
    switch (it.kind) {
      case Out_Item::Kind::Integer: s += edit_i(it.i, it.bytes == 8 ? 20 : 11, -1, Sign_Mode::S); break;
      case Out_Item::Kind::Real4: s += list_real(it.r, true, 16, 9, 2); break;
      case Out_Item::Kind::Real8: s += list_real(it.r, false, 25, 17, 3); break;
      case Out_Item::Kind::Logical: s += it.l ? 'T' : 'F'; break;
      case Out_Item::Kind::Text: s += it.t; break;
    }
    previous_text = text;
  }
  return s;
}

int Write_List(int unit, std::string_view fmt, const Out_Source& items) {
  std::string own;
  const bool reuse = !write_text_busy;
  std::string& text = reuse ? write_text : own;
  struct Hold {
    bool on;
    explicit Hold(bool reuse) : on(reuse) { if (on) write_text_busy = true; }
    ~Hold() { if (on) write_text_busy = false; }
  } hold(reuse);
  text.clear();
  try {
    format_into(text, nullptr, fmt, items);
  } catch (const Format_Error& e) {
    return e.iostat;
  }
  // The records go out in one piece: the same bytes as one record at a time.
  const int ios = Write_Line(unit, std::string_view(text).substr(0, text.size() - 1));
  // A rare huge write does not keep its memory on the thread for good.
  if (text.capacity() > (std::size_t(1) << 24)) std::string().swap(text);
  return ios;
}

}  // namespace platform
