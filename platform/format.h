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

#include <algorithm>
#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <new>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <string_view>
#include <tuple>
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
// The item of a value that is one item.
inline Out_Item to_item(int x) { return {Out_Item::Kind::Integer, x}; }
inline Out_Item to_item(long x) { return {Out_Item::Kind::Integer, x}; }
inline Out_Item to_item(long long x) { return {Out_Item::Kind::Integer, x, 0.0, false, {}, 8}; }
inline Out_Item to_item(short x) { return {Out_Item::Kind::Integer, x}; }
inline Out_Item to_item(float x) { return {Out_Item::Kind::Real4, 0, double(x)}; }
inline Out_Item to_item(double x) { return {Out_Item::Kind::Real8, 0, x}; }
inline Out_Item to_item(bool x) { return {Out_Item::Kind::Logical, 0, 0.0, x}; }
inline Out_Item to_item(std::string_view x) { return {Out_Item::Kind::Text, 0, 0.0, false, x}; }
inline Out_Item to_item(const std::string& x) { return to_item(std::string_view(x)); }
inline Out_Item to_item(const char* x) { return to_item(std::string_view(x)); }

template <class T>
concept One_Item = requires(const T& x) { to_item(x); };
template <class T>
concept Complex_Item = requires { typename T::value_type; } && std::is_same_v<T, std::complex<typename T::value_type>>;
template <class T>
concept Range_Of_Items = !One_Item<T> && !Complex_Item<T> && requires(const T& r) { std::begin(r); std::end(r); };

// The number of items that every value of the type gives (0 when it varies from value to
// value, as for a vector).
template <class T>
constexpr std::size_t fixed_items() {
  if constexpr (One_Item<T>) return 1;
  else if constexpr (Complex_Item<T>) return 2;
  else if constexpr (requires { std::tuple_size<T>::value; typename T::value_type; })
    return std::tuple_size<T>::value * fixed_items<typename T::value_type>();
  else return 0;
}

template <class T>
std::size_t count_items(const T& x) {
  if constexpr (fixed_items<T>() > 0) {
    return fixed_items<T>();
  } else {
    using E = std::remove_cvref_t<decltype(*std::begin(x))>;
    if constexpr (fixed_items<E>() > 0 && requires { std::size(x); }) {
      return std::size(x) * fixed_items<E>();
    } else {
      std::size_t n = 0;
      for (const auto& e : x) n += count_items(e);
      return n;
    }
  }
}

// Walks the items of a value in order into a sink: sink.put(item) takes one, sink.full()
// ends the walk, sink.skippable(per, n) tells how many of n values of `per` items each at
// the sink's place it does not want (a window into a long array jumps over them).
template <class Sink, class T>
  requires(One_Item<T> || Complex_Item<T> || Range_Of_Items<T>)
void walk_items(Sink& sink, const T& x) {
  if (sink.full()) return;
  if constexpr (One_Item<T>) {
    sink.put(to_item(x));
  } else if constexpr (Complex_Item<T>) {
    sink.put(to_item(x.real()));
    sink.put(to_item(x.imag()));
  } else {
    auto it = std::begin(x);
    const auto end = std::end(x);
    using E = std::remove_cvref_t<decltype(*it)>;
    if constexpr (fixed_items<E>() > 0 && requires { it += std::ptrdiff_t(1); std::size(x); }) {
      const std::size_t skip = sink.skippable(fixed_items<E>(), std::size(x));
      it += std::ptrdiff_t(skip);
    }
    for (; it != end && !sink.full(); ++it) {
      if constexpr (fixed_items<E>() == 0) {
        const std::size_t per = count_items(*it);
        if (per == 0 || sink.skippable(per, 1) == 1) continue;
      }
      walk_items(sink, *it);
    }
  }
}

struct List_Sink {
  Out_List& list;
  bool full() const { return false; }
  std::size_t skippable(std::size_t, std::size_t) const { return 0; }
  void put(const Out_Item& it) { list.push_back(it); }
};

template <class T>
void add_item(Out_List& v, const T& x) {
  List_Sink sink{v};
  walk_items(sink, x);
}
}  // namespace detail

template <class... A>
Out_List Make_Out_List(const A&... a) {
  Out_List v;
  v.reserve((std::size_t(0) + ... + detail::count_items(a)));
  (detail::add_item(v, a), ...);
  return v;
}

// The items of an output list handed out a window at a time: a long array in the list is
// turned into items as its records are made, never copied whole into an Out_List first.
struct Out_Source {
  std::size_t size = 0;             // number of items
  const Out_Item* items = nullptr;  // all of them at once, when they are in an Out_List
  const void* values = nullptr;     // otherwise the caller's values, for `window`
  // Makes the items from index `from` on, at most `cap` of them, in the raw room `buf`;
  // returns how many.
  std::size_t (*window)(const void* values, std::size_t from, Out_Item* buf, std::size_t cap) = nullptr;
};

namespace detail {
struct Window_Sink {
  std::size_t from, cap;
  Out_Item* buf;
  std::size_t at = 0;  // index of the next item of the walk
  std::size_t n = 0;   // items put in buf
  bool full() const { return n == cap; }
  std::size_t skippable(std::size_t per, std::size_t values) {
    if (at >= from) return 0;
    const std::size_t k = std::min((from - at) / per, values);
    at += k * per;
    return k;
  }
  void put(const Out_Item& it) {
    if (at >= from && n < cap) ::new (static_cast<void*>(buf + n++)) Out_Item(it);  // buf is raw room
    ++at;
  }
};

template <class... A>
std::size_t window_of(const void* values, std::size_t from, Out_Item* buf, std::size_t cap) {
  const auto& args = *static_cast<const std::tuple<const A&...>*>(values);
  Window_Sink sink{from, cap, buf};
  std::apply([&](const A&... a) { (walk_items(sink, a), ...); }, args);
  return sink.n;
}

template <class... A>
Out_Source source_of(const std::tuple<const A&...>& args) {
  const std::size_t n = std::apply([](const A&... a) { return (std::size_t(0) + ... + count_items(a)); }, args);
  return {n, nullptr, &args, &window_of<A...>};
}

inline Out_Source source_of(const Out_List& items) { return {items.size(), items.data()}; }
}  // namespace detail

// Formats the list by the format text (with its parentheses, e.g. "(1X,A,I5)") and returns
// the records.  Throws Format_Error on a bad format text or an item that its descriptor
// cannot take.  Parsed formats are cached by their text.
std::vector<std::string> Format_Records(std::string_view fmt, const Out_List& items);

// Appends x as the edit descriptor Fw.d (w >= 1) writes it, the characters that
// Format("(Fw.d)", x) gives, without an item list or a text of its own: for writers of long
// columns of numbers, where the general formatter costs several times the conversion.
void Append_F(std::string& out, double x, int w, int d);
// The same field written at `at`, which holds w characters (w >= 1); returns at + w.  And the
// field Iw writes for v: for lines of many fields written into a buffer of their own.
char* Put_F(char* at, double x, int w, int d);
char* Put_I(char* at, long long v, int w);

// The records joined with '\n' (one record: no newline at all).
std::string Format_List(std::string_view fmt, const Out_Source& items);
inline std::string Format_List(std::string_view fmt, const Out_List& items) {
  return Format_List(fmt, detail::source_of(items));
}

template <class... A>
std::string Format(std::string_view fmt, const A&... a) {
  const std::tuple<const A&...> values(a...);
  return Format_List(fmt, detail::source_of(values));
}

// List-directed (free-form) output of the items as one record, as a Fortran "write(*,*)"
// prints it (a leading blank, the run time's widths for each kind).  Long lists are not split.
std::string List_Format(const Out_Source& items);
inline std::string List_Format(const Out_List& items) { return List_Format(detail::source_of(items)); }

template <class... A>
std::string List_Write_Text(const A&... a) {
  const std::tuple<const A&...> values(a...);
  return List_Format(detail::source_of(values));
}

// Formatted write to a logical unit: each record of the result is one record of the file.
// Returns the iostat (0 on success).  Format errors are returned as IOSTAT_FORMAT, not thrown,
// and nothing of such a write reaches the file.
int Write_List(int unit, std::string_view fmt, const Out_Source& items);
inline int Write_List(int unit, std::string_view fmt, const Out_List& items) {
  return Write_List(unit, fmt, detail::source_of(items));
}

template <class... A>
int Write(int unit, std::string_view fmt, const A&... a) {
  const std::tuple<const A&...> values(a...);
  return Write_List(unit, fmt, detail::source_of(values));
}

// Numbers that do not fit their field.  The run time fills such a field with asterisks, and
// the listings keep that.  A file that this system reads back in free form (the control
// file) needs every number in a form its reader takes and that gives the number back: while a
// Free_Form_Fields scope lives on a thread, each number of a formatted output on that thread
// that would be asterisks, that fills its field right after a non-blank column (running into
// its neighbour), or that is not zero but shows no non-zero digit, is written by
// Free_Form_Number instead.  Non-finite numbers, which no reader takes, keep the
// run time's text and are counted, so that the writer can refuse the file.
//
// The scope also keeps the figures of every real of an F field: a real whose field neither
// gives its value back nor holds it to five significant figures (0.000021 for 2.1298e-5) takes
// more decimals where the field has room for them after a blank, else the exponent form with
// the fewest digits that hold it so. A single-precision real that has the
// value of a number read while the given Numbers_As_Read kept them is written so that it
// reads back as the number read (in the field's own decimals where they hold it), so that a
// value the run did not change comes back as it was written. Fields of a record that starts with '!'
// (a comment, never read back) are left as the run time writes them.
class Numbers_As_Read;
class Free_Form_Fields {
 public:
  explicit Free_Form_Fields(const Numbers_As_Read* as_read = nullptr);
  ~Free_Form_Fields();
  Free_Form_Fields(const Free_Form_Fields&) = delete;
  Free_Form_Fields& operator=(const Free_Form_Fields&) = delete;
  int Non_Finite() const { return non_finite_; }
  void Note_Non_Finite() { ++non_finite_; }
  const Numbers_As_Read* As_Read() const { return as_read_; }

 private:
  Free_Form_Fields* outer_;
  const Numbers_As_Read* as_read_;
  int non_finite_ = 0;
};

// The single-precision reals read by formatted reads on a thread while a Keeping_Numbers_As_Read
// scope with this record lives there, each with the value of its decimal text (in double).
class Numbers_As_Read {
 public:
  void Clear() { values_.clear(); }
  // The value as written of a real read as v; nullptr when no number read gave v.
  const double* Find(float v) const;
  void Keep(float v, double written);
  bool Empty() const { return values_.empty(); }

 private:
  std::unordered_map<std::uint32_t, double> values_;
};

class Keeping_Numbers_As_Read {
 public:
  explicit Keeping_Numbers_As_Read(Numbers_As_Read& record);
  ~Keeping_Numbers_As_Read();
  Keeping_Numbers_As_Read(const Keeping_Numbers_As_Read&) = delete;
  Keeping_Numbers_As_Read& operator=(const Keeping_Numbers_As_Read&) = delete;

 private:
  Numbers_As_Read* outer_;
};
// The record the formatted reads of this thread keep their reals in (nullptr: none).
Numbers_As_Read* Numbers_Being_Kept();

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
//
// Tables of values with their standard deviations need more: with Figures::Shown, a non-zero
// real of an F field that shows fewer than two significant digits there (a deviation of
// 2.9e-7 as "0.00000") is written in that ES form when it shows more; and with a group size n
// (the reals of a statement in groups of n: a value first, its deviation last, a shift
// between), a value whose F field stops above the place of its deviation (2.1298e-5 as
// "0.000021" with a deviation of 2.9e-7) is written in the ES form of the same width that
// reaches that place, or comes nearest to it, when that is finer than the F field.
class Fitted_Columns {
 public:
  enum class Figures { As_Edited, Shown };
  explicit Fitted_Columns(Figures figures = Figures::As_Edited, int group_size = 0);
  ~Fitted_Columns();
  Fitted_Columns(const Fitted_Columns&) = delete;
  Fitted_Columns& operator=(const Fitted_Columns&) = delete;
  bool Shows_Figures() const { return figures_ == Figures::Shown; }
  int Group_Size() const { return group_size_; }

 private:
  Fitted_Columns* outer_;
  Figures figures_;
  int group_size_;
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
  v.reserve(sizeof...(A));  // one allocation for a list of scalars (a container adds its entries)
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

// One real from the word at the start of `text` (up to its first blank, tab or comma, or its
// end), as List_Read(word, x) reads it, to the bit and with the same refusals; the plain
// decimal forms ([sign] digits with a point, an exponent with E, D or Q or with its sign
// alone) are converted at once, without building the item list.  The word's length goes to
// *length when given.
int List_Read_Word(std::string_view text, float& x, std::size_t* length = nullptr);
// The plain decimal forms of List_Read_Word alone: true, with the value and the word's length,
// for a word it converts at once, to the same bits; false, with x untouched, for any word
// that needs the list-directed read.  It touches no state of the run, so that threads may
// parse their own parts of a text with it.
bool List_Read_Plain_Word(std::string_view text, float& x, std::size_t& length);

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
