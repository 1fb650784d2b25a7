// Formatted input by edit descriptors, with the input rules of the Fortran run time that the
// system's files were written for: blanks in numeric fields are ignored (BN) unless BZ makes
// them zeros, a field without a decimal point has one implied by the descriptor, an
// exponent may be written with or without its letter, a record shorter than the format
// reads as if padded with blanks, and a format shorter than the list starts again on the next
// record.  Also the error state behind Iostat_Message.
#include <bit>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/format.h"
#include "platform/format_parse.h"
#include "platform/units.h"

namespace platform {

// ---------------------------------------------------------------------------------------
// Error state
// ---------------------------------------------------------------------------------------

namespace {
int last_iostat = 0;
std::string last_message;
}  // namespace

namespace detail {
void Set_Io_Error(int iostat, const std::string& message) {
  last_iostat = iostat;
  last_message = message;
}
void Clear_Io_Error() { last_iostat = 0; }
}  // namespace detail

std::string Iostat_Message(int iostat) {
  if (iostat != 0 && iostat == last_iostat && !last_message.empty()) return last_message;
  switch (iostat) {
    case IOSTAT_OK: return "Successful return";
    case IOSTAT_END: return "End of file";
    case IOSTAT_EOR: return "End of record";
    case IOSTAT_OS: return "Operating system error";
    case IOSTAT_OPTION_CONFLICT: return "Conflicting statement options";
    case IOSTAT_BAD_OPTION: return "Bad statement option";
    case 5003: return "Missing statement option";
    case 5004: return "File already opened in another unit";
    case IOSTAT_BAD_UNIT: return "Unattached unit";
    case IOSTAT_FORMAT: return "FORMAT error";
    case IOSTAT_BAD_ACTION: return "Incorrect ACTION specified";
    case 5008: return "Read past ENDFILE record";
    case 5009: return "Corrupt unformatted sequential file";
    case IOSTAT_READ_VALUE: return "Bad value during read";
    case IOSTAT_READ_OVERFLOW: return "Numeric overflow on read";
    case 5012: return "Internal error in run-time library";
    case 5013: return "Internal unit I/O error";
    case 5015: return "Write exceeds length of DIRECT access record";
    case IOSTAT_SHORT_RECORD: return "I/O past end of record on unformatted file";
    case IOSTAT_CORRUPT: return "Unformatted file structure has been corrupted";
    case IOSTAT_LONG_RECORD: return "Record longer than the limit of its unit";
    default: break;
  }
  if (iostat > 0 && iostat < 5000) return std::strerror(iostat);  // an errno passed through
  return "Unknown error code " + std::to_string(iostat);
}

// ---------------------------------------------------------------------------------------
// Values shared with list-directed input
// ---------------------------------------------------------------------------------------

namespace {

void Store_Text(const In_Item& it, std::string_view v) {
  std::string& s = *static_cast<std::string*>(it.p);
  if (it.len < 0) {
    s.assign(v);
  } else {
    s.assign(v.substr(0, std::min(v.size(), static_cast<size_t>(it.len))));
    s.resize(static_cast<size_t>(it.len), ' ');
  }
}

void Store_Real(const In_Item& it, const std::string& digits, long long exp10, bool negative) {
  // The value is rebuilt as a decimal text and converted once, so the result is the correctly
  // rounded single or double of the written number.
  if (exp10 > 100000) exp10 = 100000;
  if (exp10 < -100000) exp10 = -100000;
  std::string t = (negative ? "-" : "") + (digits.empty() ? std::string("0") : digits) + "e" +
                  std::to_string(exp10);
  if (it.kind == In_Item::Kind::Real4) {
    const float v = std::strtof(t.c_str(), nullptr);
    *static_cast<float*>(it.p) = v;
    if (Numbers_As_Read* kept = Numbers_Being_Kept(); kept != nullptr && v != 0.0f && std::isfinite(v))
      kept->Keep(v, std::strtod(t.c_str(), nullptr));
  } else
    *static_cast<double*>(it.p) = std::strtod(t.c_str(), nullptr);
}

void Store_Special(const In_Item& it, bool nan, bool negative) {
  if (it.kind == In_Item::Kind::Real4) {
    float v = nan ? std::nanf("") : HUGE_VALF;
    *static_cast<float*>(it.p) = negative && !nan ? -v : v;
  } else {
    double v = nan ? std::nan("") : HUGE_VAL;
    *static_cast<double*>(it.p) = negative && !nan ? -v : v;
  }
}

bool Special_Real(std::string_view s, bool& nan, bool& negative) {
  size_t i = 0;
  negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  std::string w;
  for (; i < s.size(); ++i) w += char(std::tolower(static_cast<unsigned char>(s[i])));
  if (w == "inf" || w == "infinity") {
    nan = false;
    return true;
  }
  if (w == "nan" || (w.size() > 4 && w.compare(0, 4, "nan(") == 0 && w.back() == ')')) {
    nan = true;
    return true;
  }
  return false;
}

// A written decimal number: sign, digits with an optional point, and an optional exponent
// with its letter (E, D, Q) or with only its sign ("1.5-3").  False when the text is not
// of that form; no digits at all is left for the caller to judge.
struct Decimal {
  bool negative = false;
  std::string digits = {};
  bool point = false;
  long long after_point = 0;
  bool has_exp = false;
  long long exp = 0;
};

bool Parse_Decimal(std::string_view s, Decimal& d) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) d.negative = s[i++] == '-';
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      d.digits += c;
      if (d.point) ++d.after_point;
    } else if (c == '.' && !d.point) {
      d.point = true;
    } else {
      break;
    }
  }
  if (i == s.size()) return true;
  char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
  if (c == 'E' || c == 'D' || c == 'Q') ++i;
  else if (c != '+' && c != '-') return false;
  bool eneg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
  size_t first = i;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    if (d.exp < 1000000) d.exp = d.exp * 10 + (s[i] - '0');
  if (i == first || i != s.size()) return false;
  d.has_exp = true;
  if (eneg) d.exp = -d.exp;
  return true;
}

// The powers of ten that a double holds exactly, for the short routes to a decimal's value.
constexpr double Powers[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common real field of a formatted read with blanks not counting as zeros: blanks, a sign,
// digits with at most one point, blanks; no exponent.  Its value m 10^e is stored at once when
// m and 10^|e| are exact in the item's precision (m below 2^24 and |e| <= 10 for a single, 2^53
// and 22 for a double): one multiplication or division of two exact numbers is then rounded
// once, as the conversion of the decimal text rounds it, in any rounding mode (the sign goes
// with m, so that a directed rounding sees the signed value).  False, and nothing stored, for
// any other field, which the full conversion takes.
bool Store_Plain_Real(std::string_view f, int d, int scale, const In_Item& it) {
#if FLT_EVAL_METHOD == 0
  static constexpr float Powers_Single[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  constexpr std::uint64_t Exact_Double = std::uint64_t(1) << 53, Exact_Single = std::uint64_t(1) << 24;
  std::size_t i = 0;
  const std::size_t n = f.size();
  while (i < n && (f[i] == ' ' || f[i] == '\t')) ++i;
  bool negative = false;
  if (i < n && (f[i] == '+' || f[i] == '-')) negative = f[i++] == '-';
  std::uint64_t m = 0;
  bool point = false, digits = false;
  int after_point = 0;
  for (; i < n; ++i) {
    const char c = f[i];
    if (c >= '0' && c <= '9') {
      m = m * 10 + unsigned(c - '0');
      if (m >= Exact_Double) return false;
      digits = true;
      if (point) ++after_point;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  for (; i < n; ++i)
    if (f[i] != ' ' && f[i] != '\t') return false;
  // A field of blanks, or a sign alone, is a zero of positive sign.
  negative = negative && digits;
  const long long e = (point ? -after_point : -std::max(d, 0)) - (long long)scale;
  if (it.kind == In_Item::Kind::Real4) {
    if (m >= Exact_Single || e < -10 || e > 10) return false;
    const float x = negative ? -float(m) : float(m);
    const float v = e >= 0 ? x * Powers_Single[e] : x / Powers_Single[-e];
    *static_cast<float*>(it.p) = v;
    if (Numbers_As_Read* kept = Numbers_Being_Kept(); kept != nullptr && v != 0.0f && std::isfinite(v)) {
      const double y = negative ? -double(m) : double(m);
      kept->Keep(v, e >= 0 ? y * Powers[e] : y / Powers[-e]);
    }
    return true;
  }
  if (e < -22 || e > 22) return false;
  const double y = negative ? -double(m) : double(m);
  *static_cast<double*>(it.p) = e >= 0 ? y * Powers[e] : y / Powers[-e];
  return true;
#else
  (void)f, (void)d, (void)scale, (void)it;
  return false;
#endif
}

// Where the records come from: a text cut at its newlines, or a unit.  In a text, a newline
// at the very end closes the last record and opens none; an empty text is one empty record.
struct Record_Source {
  std::string_view text;
  int unit = -1;          // -1: the records of `text`
  bool external = false;  // a comma ends a numeric field early on the records of a unit
  size_t off = 0;
  bool done = false;

  bool trim = false;       // a text record ends at its last non-blank (see Text_Record_Trimmed)
  static Record_Source of_text(std::string_view t, bool trim_blanks) { return {t, -1, false, 0, false, trim_blanks}; }
  static Record_Source of_unit(int u) { return {{}, u, true}; }

  int next(std::string& rec) {
    if (unit >= 0) return Read_Line(unit, rec);
    if (done) return IOSTAT_END;
    size_t nl = text.find('\n', off);
    if (nl == std::string_view::npos) {
      rec.assign(text.substr(off));
      done = true;
    } else {
      rec.assign(text.substr(off, nl - off));
      off = nl + 1;
      done = off >= text.size();
    }
    if (!rec.empty() && rec.back() == '\r') rec.pop_back();
    return 0;
  }
};

// Whether a read from a text takes the text's last non-blank as the end of its record, as the
// compiler's run time does with an internal file: it shortens the record so unless the format
// text holds a '/' or the letters BZ in any case (found as characters, also inside a quoted
// text), where trailing blanks could count.  With the record so ended, an A field wider than
// its variable keeps the text that the record holds instead of the rightmost characters of the
// blanks after it.
bool Text_Record_Trimmed(std::string_view fmt) {
  for (size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] == '/') return false;
    if ((fmt[i] == 'b' || fmt[i] == 'B') && i + 1 < fmt.size() && (fmt[i + 1] == 'z' || fmt[i + 1] == 'Z'))
      return false;
  }
  return true;
}

struct Reader {
  const Parsed_Format& pf;
  const In_List& items;
  Record_Source& src;
  std::string rec = {};
  size_t pos = 0;
  bool bz = false;
  int scale = 0;
  std::string msg = {};

  int error(int ios, const std::string& m) {
    msg = m;
    return ios;
  }

  // Where the record ends for the edit descriptors: its length, or its last non-blank for a
  // text whose trailing blanks do not count.  A bare A into a text of any length still takes
  // the record as written.
  size_t rec_end = 0;

  int next_record() {
    int ios = src.next(rec);
    pos = 0;
    rec_end = src.trim ? rec.find_last_not_of(' ') + 1 : rec.size();
    if (ios == IOSTAT_END) return error(IOSTAT_END, "End of file");
    if (ios != 0) return error(ios, Iostat_Message(ios));
    return 0;
  }

  // The characters of the next field of width w that lie in the record.  The blanks that
  // pad a short record are not part of it: they never count as zeros under BZ.  A field that
  // runs past the end of the record, or starts right at it, leaves the position at that end,
  // where a later TL counts back from.
  std::string field(int w, bool comma_ends) {
    std::string f;
    size_t end = pos + static_cast<size_t>(w);
    if (pos == rec_end) return f;
    if (pos < rec_end) {
      size_t stop = std::min(end, rec_end);
      f.assign(rec, pos, stop - pos);
      if (comma_ends) {
        size_t c = f.find(',');
        if (c != std::string::npos) {
          f.resize(c);
          pos += c + 1;
          return f;
        }
      }
      end = stop;
    }
    pos = std::max(pos, end);
    return f;
  }

  std::string padded_field(int w) {
    std::string f = field(w, false);
    f.resize(static_cast<size_t>(w), ' ');
    return f;
  }

  int mismatch(const Edit_Item& e, size_t k) {
    static const char* kind_names[] = {"INTEGER", "REAL", "REAL", "LOGICAL", "CHARACTER"};
    const char* want = kind_names[static_cast<int>(items[k].kind)];
    const char* got = "CHARACTER";
    switch (e.kind) {
      case Edit::I: case Edit::B: case Edit::O: case Edit::Z: got = "INTEGER"; break;
      case Edit::L: got = "LOGICAL"; break;
      case Edit::A: got = "CHARACTER"; break;
      default: got = "REAL"; break;
    }
    return error(IOSTAT_FORMAT,
                 Format_Error_Text("Expected " + std::string(want) + " for item " + std::to_string(k + 1) +
                                       " in formatted transfer, got " + got,
                                   pf.text, e.pos));
  }

  // Leading blanks are skipped; the rest follows the blank mode (BN drops, BZ zeros).
  std::string blanks_applied(const std::string& f) const {
    std::string s;
    size_t i = 0;
    while (i < f.size() && (f[i] == ' ' || f[i] == '\t')) ++i;
    for (; i < f.size(); ++i) {
      char c = f[i];
      if (c == ' ' || c == '\t') {
        if (bz) s += '0';
      } else {
        s += c;
      }
    }
    return s;
  }

  int read_integer(const Edit_Item& e, const In_Item& it, const std::string& f) {
    std::string s = blanks_applied(f);
    int base = e.kind == Edit::B ? 2 : e.kind == Edit::O ? 8 : e.kind == Edit::Z ? 16 : 10;
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    if (s.empty()) {
      *static_cast<int*>(it.p) = 0;
      return 0;
    }
    if (i == s.size()) return error(IOSTAT_READ_VALUE, "Bad value during integer read");
    unsigned long long v = 0;
    const unsigned long long limit = base == 10 ? (neg ? 2147483648ull : 2147483647ull) : 0xffffffffull;
    for (; i < s.size(); ++i) {
      int d;
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else d = 99;
      if (d >= base) return error(IOSTAT_READ_VALUE, "Bad value during integer read");
      v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
      if (v > limit) return error(IOSTAT_READ_OVERFLOW, "Value overflowed during integer read");
    }
    long long r = base == 10 ? static_cast<long long>(v) : static_cast<long long>(static_cast<std::int32_t>(v));
    *static_cast<int*>(it.p) = static_cast<int>(neg ? -r : r);
    return 0;
  }

  int read_real(const Edit_Item& e, const In_Item& it, const std::string& f) {
    if (!bz && Store_Plain_Real(f, e.d, scale, it)) return 0;
    const char* bad = "Bad value during floating point read";
    {
      // Infinity and NaN are written out; blanks around them do not count.
      size_t a = f.find_first_not_of(" \t"), b = f.find_last_not_of(" \t");
      bool nan, neg;
      if (a != std::string::npos && Special_Real(std::string_view(f).substr(a, b - a + 1), nan, neg)) {
        Store_Special(it, nan, neg);
        return 0;
      }
    }
    Decimal v;
    if (!Parse_Decimal(blanks_applied(f), v)) return error(IOSTAT_READ_VALUE, bad);
    // No point written: the descriptor's d places the point.  A scale factor counts only
    // when the field has no exponent.
    long long exp10 = v.point ? -v.after_point : -static_cast<long long>(std::max(e.d, 0));
    if (v.has_exp) exp10 += v.exp;
    else exp10 -= scale;
    Store_Real(it, v.digits, exp10, v.negative && !v.digits.empty());
    return 0;
  }

  int read_logical(const In_Item& it, const std::string& f) {
    size_t i = 0;
    while (i < f.size() && (f[i] == ' ' || f[i] == '\t')) ++i;
    if (i < f.size() && f[i] == '.') ++i;
    char c = i < f.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(f[i]))) : ' ';
    if (c != 'T' && c != 'F') return error(IOSTAT_READ_VALUE, "Bad value on logical read");
    *static_cast<bool*>(it.p) = c == 'T';
    return 0;
  }

  int read_text(const Edit_Item& e, const In_Item& it) {
    if (e.w < 0) {
      if (it.len < 0) {
        // A text of any length takes the rest of the record.
        Store_Text(it, pos < rec.size() ? std::string_view(rec).substr(pos) : std::string_view());
        pos = std::max(pos, rec.size());
        return 0;
      }
      Store_Text(it, padded_field(it.len));
      return 0;
    }
    if (it.len < 0) {
      // A text of any length is as long as the field.
      Store_Text(it, padded_field(e.w));
      return 0;
    }
    // A field wider than the variable leaves its rightmost characters; only the characters
    // the record holds count, so a title read with a generous width from a short line is
    // kept whole instead of being pushed out by the padding.
    std::string f = field(e.w, false);
    if (f.size() > static_cast<size_t>(it.len)) f.erase(0, f.size() - static_cast<size_t>(it.len));
    Store_Text(it, f);
    return 0;
  }

  int read_item(const Edit_Item& e, size_t k) {
    const In_Item& it = items[k];
    using K = In_Item::Kind;
    Edit d = e.kind;
    if (d == Edit::G) {
      // G takes the form of the item's type.
      d = it.kind == K::Integer ? Edit::I : it.kind == K::Logical ? Edit::L : it.kind == K::Text ? Edit::A : Edit::F;
    }
    switch (d) {
      case Edit::I: case Edit::B: case Edit::O: case Edit::Z:
        if (it.kind != K::Integer) return mismatch(e, k);
        if (e.w < 0) return error(IOSTAT_FORMAT, Format_Error_Text("Nonnegative width required in format", pf.text, e.pos));
        return read_integer(e, it, field(e.w, src.external));
      case Edit::F: case Edit::E: case Edit::EN: case Edit::ES: case Edit::D:
        if (it.kind != K::Real4 && it.kind != K::Real8) return mismatch(e, k);
        if (e.w < 0) return error(IOSTAT_FORMAT, Format_Error_Text("Positive width required in format", pf.text, e.pos));
        return read_real(e, it, field(e.w, src.external));
      case Edit::L:
        if (it.kind != K::Logical) return mismatch(e, k);
        // Without a width the field is one character.
        return read_logical(it, field(e.w < 0 ? 1 : e.w, src.external));
      case Edit::A:
        if (it.kind != K::Text) return mismatch(e, k);
        return read_text(e, it);
      default:
        return 0;
    }
  }

  int run() {
    if (int ios = next_record()) return ios;
    struct Level {
      size_t open;
      int left;
    };
    std::vector<Level> stack;
    size_t k = 0;
    const size_t n = items.size();
    size_t ip = 0;
    for (;;) {
      const Edit_Item& e = pf.items[ip];
      switch (e.kind) {
        case Edit::Group_Open:
          stack.push_back({ip, e.repeat});
          ++ip;
          break;
        case Edit::Group_Close: {
          Level& top = stack.back();
          if (--top.left > 0) {
            ip = top.open + 1;
            break;
          }
          stack.pop_back();
          if (!stack.empty()) {
            ++ip;
            break;
          }
          // End of the format.
          if (k >= n) return 0;
          if (!pf.has_data)
            return error(IOSTAT_FORMAT, Format_Error_Text("Insufficient data descriptors in format after reversion",
                                                          pf.text, e.pos));
          if (int ios = next_record()) return ios;
          if (pf.reversion != 0) stack.push_back({0, 1});
          ip = pf.reversion;
          break;
        }
        case Edit::Colon:
          if (k >= n) return 0;
          ++ip;
          break;
        case Edit::Slash:
          for (int r = 0; r < e.repeat; ++r)
            if (int ios = next_record()) return ios;
          ++ip;
          break;
        case Edit::X:
        case Edit::TR:
          pos += static_cast<size_t>(e.n);
          ++ip;
          break;
        case Edit::TL:
          pos = pos >= static_cast<size_t>(e.n) ? pos - static_cast<size_t>(e.n) : 0;
          ++ip;
          break;
        case Edit::T:
          pos = static_cast<size_t>(e.n - 1);
          ++ip;
          break;
        case Edit::Scale:
          scale = e.n;
          ++ip;
          break;
        case Edit::BN:
          bz = false;
          ++ip;
          break;
        case Edit::BZ:
          bz = true;
          ++ip;
          break;
        case Edit::SP: case Edit::SS: case Edit::S:
          ++ip;
          break;
        case Edit::Literal:
          // A text written by the same format stands in the record: step over it.
          pos += e.text.size();
          ++ip;
          break;
        default:  // data descriptors
          for (int r = 0; r < e.repeat; ++r) {
            if (k >= n) return 0;
            if (int ios = read_item(e, k)) return ios;
            ++k;
          }
          ++ip;
          break;
      }
    }
  }
};

int run_read(std::string_view fmt, const In_List& items, Record_Source& src) {
  std::shared_ptr<const Parsed_Format> pf;
  try {
    pf = Parse_Format(fmt);
  } catch (const Format_Error& e) {
    detail::Set_Io_Error(e.iostat, e.what());
    return e.iostat;
  }
  Reader r{*pf, items, src};
  int ios = r.run();
  if (ios != 0) detail::Set_Io_Error(ios, r.msg);
  return ios;
}

}  // namespace

int Read_Text_List(std::string_view text, std::string_view fmt, const In_List& items) {
  detail::Clear_Io_Error();
  Record_Source src = Record_Source::of_text(text, Text_Record_Trimmed(fmt));
  return run_read(fmt, items, src);
}

int Read_Unit_List(int unit, std::string_view fmt, const In_List& items) {
  detail::Clear_Io_Error();
  Record_Source src = Record_Source::of_unit(unit);
  return run_read(fmt, items, src);
}

// ---------------------------------------------------------------------------------------
// List-directed input
// ---------------------------------------------------------------------------------------

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '/'; }

struct List_Reader {
  const In_List& items;
  Record_Source& src;
  std::string rec = {};
  size_t pos = 0;
  bool have = false;
  bool after_comma = true;  // a comma here would give a null value
  std::string msg = {};

  // The value in hand and how many more items it serves (r*value).
  std::string value = {};
  bool quoted = false;
  bool null_value = false;
  long long repeat_left = 0;

  int error(int ios, const std::string& m) {
    msg = m;
    return ios;
  }
  std::string item_no(size_t k) const { return std::to_string(k + 1); }

  int next_record() {
    int ios = src.next(rec);
    pos = 0;
    if (ios == IOSTAT_END) return error(IOSTAT_END, "End of file");
    if (ios != 0) return error(ios, Iostat_Message(ios));
    have = true;
    return 0;
  }

  // Skips blanks and the ends of records up to the next character that means something.
  int skip_blanks() {
    for (;;) {
      if (!have) {
        if (int ios = next_record()) return ios;
      }
      while (pos < rec.size() && (rec[pos] == ' ' || rec[pos] == '\t')) ++pos;
      if (pos < rec.size()) return 0;
      have = false;
    }
  }

  // After a value: blanks, and at most one comma, belong to the separator.
  void eat_separator() {
    while (pos < rec.size() && (rec[pos] == ' ' || rec[pos] == '\t')) ++pos;
    after_comma = false;
    if (pos < rec.size() && (rec[pos] == ',' || rec[pos] == ';')) {
      ++pos;
      after_comma = true;
    }
  }

  // A quoted text from the quote at pos; it may run on over records, which join without a
  // break.  Ends well when the text ends inside it.
  int quoted_text(size_t k) {
    char q = rec[pos++];
    value.clear();
    for (;;) {
      if (pos >= rec.size()) {
        have = false;
        if (next_record() != 0) {
          msg.clear();
          break;
        }
        continue;
      }
      char c = rec[pos++];
      if (c == q) {
        if (pos < rec.size() && rec[pos] == q) {
          value += q;
          ++pos;
          continue;
        }
        if (pos < rec.size() && !is_separator(rec[pos]))
          return error(IOSTAT_READ_VALUE, "Invalid string input in item " + item_no(k));
        break;
      }
      value += c;
    }
    quoted = true;
    return 0;
  }

  void unquoted_token() {
    size_t start = pos;
    while (pos < rec.size() && !is_separator(rec[pos])) ++pos;
    value.assign(rec, start, pos - start);
    quoted = false;
  }

  // Reads the next value (or null, or the slash) for item k.  Returns 1 for the slash.
  int scan(size_t k) {
    const In_Item& it = items[k];
    for (;;) {
      if (int ios = skip_blanks()) return ios;
      char c = rec[pos];
      if (c == ',' || c == ';') {
        ++pos;
        if (after_comma) {
          null_value = true;
          repeat_left = 1;
          return 0;
        }
        after_comma = true;
        continue;
      }
      if (c == '/') return 1;
      break;
    }
    null_value = false;
    repeat_left = 1;
    // A repeat count: digits and a star.
    size_t d = pos;
    while (d < rec.size() && std::isdigit(static_cast<unsigned char>(rec[d]))) ++d;
    if (d > pos && d < rec.size() && rec[d] == '*') {
      long long r = 0;
      for (size_t i = pos; i < d; ++i) {
        r = r * 10 + (rec[i] - '0');
        if (r > 2147483647) return error(IOSTAT_READ_VALUE, "Repeat count overflow in item " + item_no(k) + " of list input");
      }
      if (r == 0) return error(IOSTAT_READ_VALUE, "Zero repeat count in item " + item_no(k) + " of list input");
      repeat_left = r;
      pos = d + 1;
      if (pos >= rec.size() || is_separator(rec[pos])) {
        null_value = true;
        eat_separator();
        return 0;
      }
    } else if (d > pos && it.kind == In_Item::Kind::Logical && (d >= rec.size() || is_separator(rec[d]))) {
      return error(IOSTAT_READ_VALUE, "Bad repeat count in item " + item_no(k) + " of list input");
    }
    if (it.kind == In_Item::Kind::Text && (rec[pos] == '\'' || rec[pos] == '"')) {
      if (int ios = quoted_text(k)) return ios;
    } else {
      unquoted_token();
    }
    eat_separator();
    return 0;
  }

  int apply(size_t k) {
    const In_Item& it = items[k];
    const std::string& v = value;
    switch (it.kind) {
      case In_Item::Kind::Text:
        Store_Text(it, v);
        return 0;
      case In_Item::Kind::Logical: {
        size_t i = 0;
        if (i < v.size() && v[i] == '.') ++i;
        char c = i < v.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(v[i]))) : ' ';
        if (quoted || (c != 'T' && c != 'F'))
          return error(IOSTAT_READ_VALUE, "Bad logical value while reading item " + item_no(k));
        *static_cast<bool*>(it.p) = c == 'T';
        return 0;
      }
      case In_Item::Kind::Integer: {
        size_t i = 0;
        bool neg = false;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) neg = v[i++] == '-';
        if (quoted || i == v.size()) return error(IOSTAT_READ_VALUE, "Bad integer for item " + item_no(k) + " in list input");
        unsigned long long x = 0;
        for (; i < v.size(); ++i) {
          if (v[i] < '0' || v[i] > '9')
            return error(IOSTAT_READ_VALUE, "Bad integer for item " + item_no(k) + " in list input");
          x = x * 10 + static_cast<unsigned>(v[i] - '0');
          if (x > (neg ? 2147483648ull : 2147483647ull))
            return error(IOSTAT_READ_VALUE, "Integer overflow while reading item " + item_no(k));
        }
        *static_cast<int*>(it.p) = static_cast<int>(neg ? -static_cast<long long>(x) : static_cast<long long>(x));
        return 0;
      }
      default: {
        std::string bad = "Bad real number in item " + item_no(k) + " of list input";
        if (quoted) return error(IOSTAT_READ_VALUE, bad);
        bool nan, negsp;
        if (Special_Real(v, nan, negsp)) {
          Store_Special(it, nan, negsp);
          return 0;
        }
        if (v == ".") {
          // The run time stores a zero before it complains about a lone point.
          Store_Real(it, "", 0, false);
          return error(IOSTAT_READ_VALUE, "Error during floating point read");
        }
        Decimal d;
        if (!Parse_Decimal(v, d) || d.digits.empty()) return error(IOSTAT_READ_VALUE, bad);
        Store_Real(it, d.digits, d.exp - d.after_point, d.negative);
        return 0;
      }
    }
  }

  int run() {
    if (items.empty()) {
      // A read without items passes over one record.
      return next_record();
    }
    for (size_t k = 0; k < items.size(); ++k) {
      if (repeat_left == 0) {
        int r = scan(k);
        if (r == 1) return 0;  // the slash: the other items keep their values
        if (r != 0) return r;
      }
      --repeat_left;
      if (null_value) continue;
      if (int ios = apply(k)) return ios;
    }
    return 0;
  }
};

int run_list_read(const In_List& items, Record_Source& src) {
  List_Reader r{items, src};
  int ios = r.run();
  if (ios != 0) detail::Set_Io_Error(ios, r.msg);
  return ios;
}

}  // namespace

int List_Read_Text(std::string_view text, const In_List& items) {
  detail::Clear_Io_Error();
  Record_Source src = Record_Source::of_text(text, false);
  return run_list_read(items, src);
}

namespace {
bool word_end(char c) { return c == ' ' || c == ',' || c == '\t'; }

// The word of `text` that List_Read_Word does not convert itself (from `from` on to its end),
// through the list-directed read.  Kept out of line: the plain numbers never come here.
[[gnu::noinline]] int List_Read_Whole_Word(std::string_view text, std::size_t from, float& x, std::size_t* length) {
  while (from < text.size() && !word_end(text[from])) ++from;
  if (length) *length = from;
  return List_Read(text.substr(0, from), x);
}

// The conversion of List_Read_Plain_Word, inlined into List_Read_Word, whose loop over the
// values of a data file it is.
[[gnu::always_inline]] inline bool Plain_Word(std::string_view text, float& x, std::size_t& length) {
  // The plain decimal forms with up to 40 characters of digits and point and a four-digit
  // exponent: nothing in the number can be cut or clamped, and the nearest single of the same
  // decimal value is the result either way.  Anything else (repeat counts, slashes, special
  // values, bad numbers, results beyond the single range) is refused, for List_Read_Word to
  // give it to the list-directed read of the whole word.
  constexpr std::size_t Max_Mantissa = 40, Max_Exponent = 4;
  const std::size_t size = text.size();
  const auto digit = [&text](std::size_t k) { return unsigned(text[k] - '0') < 10u; };
  std::size_t i = 0;
  const bool negative = size > 0 && text[0] == '-';
  if (size > 0 && (text[0] == '+' || text[0] == '-')) ++i;
  const std::size_t mantissa = i;
  // The significant digits in m while there are at most 15 of them (beyond, m is not used).
  std::uint64_t m = 0;
  while (i < size && text[i] == '0') ++i;
  std::size_t first = i;
  for (; i < size && digit(i); ++i) m = m * 10 + unsigned(text[i] - '0');
  std::size_t significant = i - first, after_point = 0;
  bool digits = i > mantissa;
  if (i < size && text[i] == '.') {
    const std::size_t fraction = ++i;
    if (significant == 0)
      while (i < size && text[i] == '0') ++i;
    first = i;
    for (; i < size && digit(i); ++i) m = m * 10 + unsigned(text[i] - '0');
    significant += i - first;
    after_point = i - fraction;
    digits = digits || after_point > 0;
  }
  const std::size_t mantissa_end = i;
  if (!digits || mantissa_end - mantissa > Max_Mantissa) return false;
  int exponent = 0;
  std::size_t exponent_start = i;
  if (i < size && !word_end(text[i])) {
    const char c = text[i];
    if (c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q') ++i;
    else if (c != '+' && c != '-') return false;
    exponent_start = i;
    const bool exponent_negative = i < size && text[i] == '-';
    if (i < size && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t exponent_digits = i;
    for (; i < size && digit(i); ++i)
      if (i - exponent_digits < Max_Exponent) exponent = exponent * 10 + (text[i] - '0');
    if (i == exponent_digits || i - exponent_digits > Max_Exponent || (i < size && !word_end(text[i])))
      return false;
    if (exponent_negative) exponent = -exponent;
  }
  const std::size_t word_length = i;
  float v = 0.0f;
  bool done = false;
#if FLT_EVAL_METHOD == 0
  // Up to 15 significant digits (below 2^53) and a power of ten up to 1e22 are exact doubles,
  // so one multiplication or division gives the double nearest to m 10^e, whose rounding to
  // single is the single nearest to m 10^e unless it lies just halfway between two singles
  // (the value could then lie on either side): that case takes the full conversion.
  const int e = exponent - int(after_point);
  if (significant <= 15 && e >= -22 && e <= 22) {
    const double d = e >= 0 ? double(m) * Powers[e] : double(m) / Powers[-e];
    constexpr std::uint64_t Below_Single = (std::uint64_t(1) << 29) - 1, Halfway = std::uint64_t(1) << 28;
    if ((std::bit_cast<std::uint64_t>(d) & Below_Single) != Halfway) {
      v = negative ? -float(d) : float(d);
      done = true;
    }
  }
#endif
  if (!done) {
    char number[Max_Mantissa + Max_Exponent + 4];
    std::size_t n = 0;
    if (negative) number[n++] = '-';
    text.copy(number + n, mantissa_end - mantissa, mantissa);
    n += mantissa_end - mantissa;
    if (exponent_start < word_length) {
      number[n++] = 'e';
      n += text.copy(number + n, word_length - exponent_start, exponent_start);
    }
    const auto [end, ec] = std::from_chars(number, number + n, v, std::chars_format::general);
    if (ec != std::errc() || end != number + n) return false;
  }
  length = word_length;
  x = v;
  return true;
}

}  // namespace

bool List_Read_Plain_Word(std::string_view text, float& x, std::size_t& length) { return Plain_Word(text, x, length); }

int List_Read_Word(std::string_view text, float& x, std::size_t* length) {
  std::size_t word_length = 0;
  if (!Plain_Word(text, x, word_length)) return List_Read_Whole_Word(text, 0, x, length);
  detail::Clear_Io_Error();
  if (length) *length = word_length;
  return 0;
}

int List_Read_Unit_List(int unit, const In_List& items) {
  detail::Clear_Io_Error();
  Record_Source src = Record_Source::of_unit(unit);
  return run_list_read(items, src);
}

}  // namespace platform
