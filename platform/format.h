// Formatted and list-directed input and output by edit descriptors, as the system's texts
// need them: the output is column-exact with what a Fortran run time prints (gfortran is
// the reference), so listings and exchange files keep their layout to the character.
//
// Output:  std::string s = platform::Format("(A,I5,2F10.4)", "x", 3, v);   // records joined by '\n'
//          platform::Write(7, "(1X,A)", text);                             // to a logical unit
// Input:   int ios = platform::Read(line, "(I5,F10.0)", n, x);             // iostat: 0, -1 end, >0 error
//          int ios = platform::List_Read(line, a, b, c);                   // free (list-directed) form
//
// Items of an output list: int, long long, float, double, bool, texts (std::string,
// std::string_view, const char*), std::complex<float|double> (two reals), and contiguous
// ranges of those (std::vector, std::array, std::span), which are flattened in order, as a
// Fortran array in an output list is.  A float is a 4-byte real and a double an 8-byte real:
// the list-directed form prints them with different numbers of digits.
//
// Items of an input list: int&, float&, double&, bool&, std::string&, Fixed_Text (a text of
// fixed length), std::complex<float|double>&, and spans or vectors of numbers (each element
// one item).  A std::string read with a bare A takes the rest of the record.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

// Run-time error numbers (iostat values).  Negative: end of file / end of record.
// Positive values follow the gfortran numbering so that messages built from them read the same.
enum Iostat : int {
  IOSTAT_OK = 0,
  IOSTAT_END = -1,           // end of file
  IOSTAT_EOR = -2,           // end of record on a non-advancing read
  IOSTAT_OPTION_CONFLICT = 5001,  // the operation does not suit the connection (form, access)
  IOSTAT_BAD_OPTION = 5002,  // bad option or status of OPEN/CLOSE
  IOSTAT_BAD_UNIT = 5005,    // unit number out of range or not connected
  IOSTAT_FORMAT = 5006,      // error in a format text
  IOSTAT_BAD_ACTION = 5007,  // operation not allowed by the connection's action
  IOSTAT_READ_VALUE = 5010,  // bad value during a read
  IOSTAT_READ_OVERFLOW = 5011,
  IOSTAT_OS = 5000,          // operating-system error (file not found, exists, no permission)
  IOSTAT_SHORT_RECORD = 5016,  // read past the end of an unformatted record
  IOSTAT_CORRUPT = 5017,       // unformatted record markers do not match
  IOSTAT_LONG_RECORD = 5018,   // a record longer than the limit set on its unit
};

// A format text could not be parsed, or an item did not fit its descriptor (e.g. a text
// under I).  Carries the iostat value and the run time's message.
struct Format_Error : std::runtime_error {
  int iostat;
  Format_Error(int ios, const std::string& msg) : std::runtime_error(msg), iostat(ios) {}
};

// ---------------------------------------------------------------------------------------
// Output items
// ---------------------------------------------------------------------------------------
struct Out_Item {
  enum class Kind { Integer, Real4, Real8, Logical, Text };
  Kind kind;
  long long i = 0;
  double r = 0.0;
  bool l = false;
  std::string_view t = {};
  int bytes = 4;  // integers: 8 for a long long (an 8-byte integer of the list-directed form)
};

using Out_List = std::vector<Out_Item>;

namespace detail {
inline void add_item(Out_List& v, int x) { v.push_back({Out_Item::Kind::Integer, x}); }
inline void add_item(Out_List& v, long x) { v.push_back({Out_Item::Kind::Integer, x}); }
inline void add_item(Out_List& v, long long x) { v.push_back({Out_Item::Kind::Integer, x, 0.0, false, {}, 8}); }
inline void add_item(Out_List& v, short x) { v.push_back({Out_Item::Kind::Integer, x}); }
inline void add_item(Out_List& v, float x) { v.push_back({Out_Item::Kind::Real4, 0, double(x)}); }
inline void add_item(Out_List& v, double x) { v.push_back({Out_Item::Kind::Real8, 0, x}); }
inline void add_item(Out_List& v, bool x) { v.push_back({Out_Item::Kind::Logical, 0, 0.0, x}); }
inline void add_item(Out_List& v, std::string_view x) { v.push_back({Out_Item::Kind::Text, 0, 0.0, false, x}); }
inline void add_item(Out_List& v, const std::string& x) { add_item(v, std::string_view(x)); }
inline void add_item(Out_List& v, const char* x) { add_item(v, std::string_view(x)); }
template <class T>
void add_item(Out_List& v, const std::complex<T>& z) { add_item(v, z.real()); add_item(v, z.imag()); }
template <class R>
  requires(!std::is_convertible_v<const R&, std::string_view> && requires(const R& r) { std::begin(r); std::end(r); })
void add_item(Out_List& v, const R& range) {
  for (const auto& x : range) add_item(v, x);
}
}  // namespace detail

template <class... A>
Out_List Make_Out_List(const A&... a) {
  Out_List v;
  v.reserve(sizeof...(A));
  (detail::add_item(v, a), ...);
  return v;
}

// Formats the list by the format text (with its parentheses, e.g. "(1X,A,I5)") and returns
// the records.  Throws Format_Error on a bad format text or an item that its descriptor
// cannot take.  Parsed formats are cached by their text.
std::vector<std::string> Format_Records(std::string_view fmt, const Out_List& items);

// The records joined with '\n' (one record: no newline at all).
std::string Format_List(std::string_view fmt, const Out_List& items);

template <class... A>
std::string Format(std::string_view fmt, const A&... a) {
  return Format_List(fmt, Make_Out_List(a...));
}

// List-directed (free-form) output of the items as one record, as a Fortran "write(*,*)"
// prints it (a leading blank, the run time's widths for each kind).  Long lists are not split.
std::string List_Format(const Out_List& items);

template <class... A>
std::string List_Write_Text(const A&... a) {
  return List_Format(Make_Out_List(a...));
}

// Formatted write to a logical unit: each record of the result is one record of the file.
// Returns the iostat (0 on success).  Format errors are returned as IOSTAT_FORMAT, not thrown.
int Write_List(int unit, std::string_view fmt, const Out_List& items);

template <class... A>
int Write(int unit, std::string_view fmt, const A&... a) {
  return Write_List(unit, fmt, Make_Out_List(a...));
}

// Numbers that do not fit their field.  The run time fills such a field with asterisks, and
// the listings keep that.  A file that this system reads back in free form (the control
// file) needs every number in a form its reader takes and that gives the number back: while a
// Free_Form_Fields scope lives on a thread, each number of a formatted output on that thread
// that would be asterisks, that fills its field right after a non-blank column (running into
// its neighbour), or that is not zero but shows no non-zero digit, is written by
// Free_Form_Number instead.  Non-finite numbers, which no reader takes, keep the
// run time's text and are counted, so that the writer can refuse the file.
class Free_Form_Fields {
 public:
  Free_Form_Fields();
  ~Free_Form_Fields();
  Free_Form_Fields(const Free_Form_Fields&) = delete;
  Free_Form_Fields& operator=(const Free_Form_Fields&) = delete;
  int Non_Finite() const { return non_finite_; }
  void Note_Non_Finite() { ++non_finite_; }

 private:
  Free_Form_Fields* outer_;
  int non_finite_ = 0;
};

// A finite number for a field of width w (w > 0) with d decimals (reals; d < 0: none given)
// that its own form does not fit: a blank and then the F form with d decimals (when it shows
// a non-zero digit of a non-zero number) or the shortest exponent form that reads back to the item's value in its own precision, whichever
// is shorter; right-justified in w when it fits there after a blank.  Integers: a blank and
// all their digits.
std::string Free_Form_Number(const Out_Item& item, int w, int d);

// Columns of a listing that must stay in line: while a Fitted_Columns scope lives on a
// thread, a real of a formatted output on that thread that would be asterisks or would fill
// its field to the column after a non-blank one (running into the column before) is written
// in ES form of the same width instead, with a blank before it and as many digits as the
// width leaves.  A field too narrow even for that keeps the run time's text.
class Fitted_Columns {
 public:
  Fitted_Columns();
  ~Fitted_Columns();
  Fitted_Columns(const Fitted_Columns&) = delete;
  Fitted_Columns& operator=(const Fitted_Columns&) = delete;

 private:
  Fitted_Columns* outer_;
};

// List-directed write to a unit (one record).
template <class... A>
int List_Write(int unit, const A&... a);

// ---------------------------------------------------------------------------------------
// Input items
// ---------------------------------------------------------------------------------------

// A text variable of fixed length: a bare A reads exactly len characters (or the rest of
// the record, blank-padded to len), as a Fortran character(len=len) variable.
struct Fixed_Text {
  std::string& s;
  int len;
};

struct In_Item {
  enum class Kind { Integer, Real4, Real8, Logical, Text };
  Kind kind;
  void* p;
  int len = -1;  // texts: fixed length, -1 for "any length"
};

using In_List = std::vector<In_Item>;

namespace detail {
inline void add_target(In_List& v, int& x) { v.push_back({In_Item::Kind::Integer, &x}); }
inline void add_target(In_List& v, float& x) { v.push_back({In_Item::Kind::Real4, &x}); }
inline void add_target(In_List& v, double& x) { v.push_back({In_Item::Kind::Real8, &x}); }
inline void add_target(In_List& v, bool& x) { v.push_back({In_Item::Kind::Logical, &x}); }
inline void add_target(In_List& v, std::string& x) { v.push_back({In_Item::Kind::Text, &x}); }
inline void add_target(In_List& v, Fixed_Text x) { v.push_back({In_Item::Kind::Text, &x.s, x.len}); }
template <class T>
void add_target(In_List& v, std::complex<T>& z) {
  add_target(v, reinterpret_cast<T(&)[2]>(z)[0]);
  add_target(v, reinterpret_cast<T(&)[2]>(z)[1]);
}
template <class T, std::size_t N>
void add_target(In_List& v, std::array<T, N>& a) { for (auto& x : a) add_target(v, x); }
template <class T>
void add_target(In_List& v, std::vector<T>& a) { for (auto& x : a) add_target(v, x); }
template <class T, std::size_t N>
void add_target(In_List& v, std::span<T, N> a) { for (auto& x : a) add_target(v, x); }
}  // namespace detail

template <class... A>
In_List Make_In_List(A&&... a) {
  In_List v;
  (detail::add_target(v, a), ...);
  return v;
}

// Formatted read of the record(s) in `text` (records separated by '\n') by the format.
// Returns the iostat: 0, IOSTAT_END when the text runs out of records, a positive error
// (bad value, bad format).  Items before the failing one keep the values read.
int Read_Text_List(std::string_view text, std::string_view fmt, const In_List& items);

template <class... A>
int Read(std::string_view text, std::string_view fmt, A&&... a) {
  return Read_Text_List(text, fmt, Make_In_List(a...));
}

// Formatted read from a unit: takes as many records as the format and list need.
int Read_Unit_List(int unit, std::string_view fmt, const In_List& items);

template <class... A>
int Read_Unit(int unit, std::string_view fmt, A&&... a) {
  return Read_Unit_List(unit, fmt, Make_In_List(a...));
}

// List-directed read from a text (a single internal record; '\n' separates records too).
// Values are separated by blanks, commas or both; r*value repeats, r* skips; a slash ends
// the read leaving the remaining items unchanged; texts may be quoted; logicals T, F,
// .true., .false.  Returns 0, IOSTAT_END when the items outnumber the values, or a positive
// error for a value that does not fit its item.
int List_Read_Text(std::string_view text, const In_List& items);

template <class... A>
int List_Read(std::string_view text, A&&... a) {
  return List_Read_Text(text, Make_In_List(a...));
}

// List-directed read from a unit: continues on following records until every item has a
// value or a slash is met.
int List_Read_Unit_List(int unit, const In_List& items);

template <class... A>
int List_Read_Unit(int unit, A&&... a) {
  return List_Read_Unit_List(unit, Make_In_List(a...));
}

// Message of the run time for an iostat value ("End of file", "Bad integer for item 1 in
// list input", ...): the text that an iomsg would carry.
// When `iostat` is the value that the latest failing input/output call returned, the message
// is that call's own (with the item number or the file name); otherwise a general text.
std::string Iostat_Message(int iostat);

namespace detail {
// The message of the latest failing input/output call, kept for Iostat_Message.
void Set_Io_Error(int iostat, const std::string& message);
void Clear_Io_Error();
}  // namespace detail

}  // namespace platform

#include "platform/units.h"

namespace platform {
template <class... A>
int List_Write(int unit, const A&... a) {
  return Write_Line(unit, List_Write_Text(a...));
}
}  // namespace platform
