// Parsed form of an edit-descriptor format text, shared by formatted output and input.
//
// A format is parsed once into a flat list of edit items in which groups are bracketed by
// Group_Open / Group_Close items that point at each other; the interpreter walks the list
// with a small stack of repeat counters.  items.front() is the outer '(' and items.back()
// its ')'.  Parse_Format caches by the format text, so a listing that formats ten thousand
// lines with one format parses it once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class Edit : std::uint8_t {
  // data edit descriptors (take one list item per repeat)
  I, B, O, Z, F, E, EN, ES, D, G, L, A,
  // control and character-string edit descriptors
  X,         // n blanks forward (n in `n`)
  T,         // tab to column n (from 1)
  TL,        // n columns back
  TR,        // n columns forward
  Slash,     // end of record (repeat = number of records ended)
  Colon,     // stop here when the list is exhausted
  Scale,     // kP: scale factor k in `n`
  SP, SS, S, // sign mode
  BN, BZ,    // blank mode (input only)
  Literal,   // quoted or Hollerith text in `text`
  Group_Open,
  Group_Close,
};

struct Edit_Item {
  Edit kind;
  int repeat = 1;    // data descriptors, Slash and Group_Open
  int w = -1;        // field width; -1 when not given (A, L, G and I without width)
  int d = -1;        // digits after the point; for I, B, O, Z the minimum digits m; -1 when absent
  int e = -1;        // exponent digits of E, ES, EN, D, G; -1 when absent
  int n = 0;         // X, T, TL, TR count; P scale factor; groups: index of the partner item
  int pos = 0;       // 0-based position of the descriptor in the format text (messages)
  std::string text = {};  // Literal
};

struct Parsed_Format {
  std::string text;               // the format as given
  std::vector<Edit_Item> items;   // front: outer Group_Open, back: outer Group_Close
  std::size_t reversion = 0;      // Group_Open where format reversion restarts
  bool has_data = false;          // at least one data edit descriptor
};

inline bool Is_Data_Edit(Edit k) { return k <= Edit::A; }

// Parses (or finds in the cache) the format text; surrounding blanks are allowed.
// Throws Format_Error (IOSTAT_FORMAT) with the run time's message and a caret line.
std::shared_ptr<const Parsed_Format> Parse_Format(std::string_view fmt);

// "<what>\n<format>\n<caret under position pos>", the layout of the run time's messages.
std::string Format_Error_Text(std::string_view what, std::string_view fmt, int pos);

// Name of a data descriptor as the messages spell it ("I", "F", "ES", ...).
const char* Edit_Name(Edit k);

}  // namespace platform
