// Parser of edit-descriptor format texts, with a cache keyed by the text.
#include "platform/format_parse.h"

#include <cctype>
#include <mutex>
#include <unordered_map>

#include "platform/format.h"

namespace platform {

// The caret line has pos blanks before the '^', so the mark falls under 0-based position pos: for
// "(Q5)" and pos 1 it stands under the Q. A negative pos puts the caret in the first column.
std::string Format_Error_Text(std::string_view what, std::string_view fmt, int pos) {
  std::string m(what);
  m += '\n';
  m += fmt;
  m += '\n';
  m.append(std::size_t(pos < 0 ? 0 : pos), ' ');
  m += '^';
  return m;
}

const char* Edit_Name(Edit k) {
  switch (k) {
    case Edit::I: return "I";
    case Edit::B: return "B";
    case Edit::O: return "O";
    case Edit::Z: return "Z";
    case Edit::F: return "F";
    case Edit::E: return "E";
    case Edit::EN: return "EN";
    case Edit::ES: return "ES";
    case Edit::D: return "D";
    case Edit::G: return "G";
    case Edit::L: return "L";
    case Edit::A: return "A";
    default: return "?";
  }
}

namespace {

// Recursive descent over one text: parse_group loops over parse_item, which calls parse_group
// again for a nested '('. i_ is the single cursor they all advance, and errors leave by exception,
// so no partial result gets out. s_ is only a view, so the text must outlive run().
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  Parsed_Format run() {
    Parsed_Format p;
    p.text = std::string(s_);
    out_ = &p.items;
    skip();
    if (at_end() || s_[i_] != '(') fail("Missing initial left parenthesis in format", int(i_));
    parse_group(1, 0, int(i_));
    skip();
    if (!at_end()) fail("Extraneous characters in format", int(i_));
    // Index of the last group opened directly inside the outer one, or 0 (the outer group itself)
    // when there is none. In "(I5,2(F6.2),(A))" the items at 2 and 5 open such groups, so
    // reversion is 5.
    p.reversion = last_top_group_;
    for (const auto& it : p.items)
      if (Is_Data_Edit(it.kind)) p.has_data = true;
    return p;
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  // Points at the item list local to run(), so the parse methods may only be used while run() is
  // active.
  std::vector<Edit_Item>* out_ = nullptr;
  std::size_t last_top_group_ = 0;

  [[noreturn]] void fail(const char* what, int pos) {
    throw Format_Error(IOSTAT_FORMAT, Format_Error_Text(what, s_, pos));
  }
  bool at_end() const { return i_ >= s_.size(); }
  void skip() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  // Next non-blank character, upper case; 0 at the end.
  char peek() {
    skip();
    return at_end() ? '\0' : char(std::toupper(static_cast<unsigned char>(s_[i_])));
  }
  // Unsigned integer (blanks inside are ignored); -1 when there is none.
  int number() {
    // Leaves the cursor on the next non-blank character after the digits, so "1 2" reads as 12.
    // Callers tell a missing number (-1) from a written 0.
    skip();
    if (at_end() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return -1;
    long long v = 0;
    while (true) {
      skip();
      if (at_end() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) break;
      v = v * 10 + (s_[i_] - '0');
      // Tested after each digit, so v never grows far past the limit and the cast to int below
      // cannot overflow.
      if (v > 100000000) fail("Value overflowed in format", int(i_));
      ++i_;
    }
    return int(v);
  }

  // Parses from the '(' at i_ to its ')'; appends Group_Open ... Group_Close.
  void parse_group(int repeat, int depth, int pos) {
    // Kept as an index rather than a reference because later push_back calls may reallocate the
    // list. For "(I5)" the opener is item 0 and the closer item 2, so items[0].n becomes 2 and
    // items[2].n becomes 0.
    std::size_t open = out_->size();
    Edit_Item g{Edit::Group_Open};
    g.repeat = repeat;
    g.pos = pos;
    out_->push_back(g);
    ++i_;  // '('
    bool need_item = false;  // after a comma an item must follow
    bool first = true;
    while (true) {
      char c = peek();
      if (c == '\0') fail("Unexpected end of format string", int(s_.size()));
      if (c == ')') {
        if (need_item) fail("Unexpected element ')' in format", int(i_));
        ++i_;
        break;
      }
      if (c == ',') {
        // Rejects a leading or doubled comma. Commas between items are otherwise optional, because
        // the loop simply parses the next item, and "()" passes since nothing is pending.
        if (need_item || first) fail("Unexpected element ',' in format", int(i_));
        ++i_;
        need_item = true;
        continue;
      }
      parse_item(depth);
      need_item = false;
      first = false;
    }
    Edit_Item close{Edit::Group_Close};
    close.n = int(open);
    // The cursor has already moved past the ')', hence the minus one.
    close.pos = int(i_) - 1;
    (*out_)[open].n = int(out_->size());
    out_->push_back(close);
  }

  void push(Edit k, int pos, int repeat = 1) {
    Edit_Item it{k};
    it.pos = pos;
    it.repeat = repeat;
    out_->push_back(it);
  }

  // Reads s_ directly instead of through peek(), so blanks and letter case are kept. A doubled
  // quote stands for one: 'it''s' gives it's. An unterminated text is reported at its opening
  // quote.
  void literal(char quote, int pos) {
    ++i_;
    std::string t;
    while (true) {
      if (at_end()) fail("Unterminated character constant in format", pos);
      char ch = s_[i_++];
      if (ch == quote) {
        if (!at_end() && s_[i_] == quote) {
          t += quote;
          ++i_;
          continue;
        }
        break;
      }
      t += ch;
    }
    Edit_Item it{Edit::Literal};
    it.pos = pos;
    it.text = std::move(t);
    out_->push_back(std::move(it));
  }

  void parse_item(int depth) {
    char c = peek();
    int pos = int(i_);
    // Quoted text, a bare '/' and ':' are handled before any number is read. A count before a
    // quote or ':' therefore ends in the default case below and is refused.
    if (c == '\'' || c == '"') {
      literal(s_[i_], pos);
      return;
    }
    if (c == '/') {
      ++i_;
      push(Edit::Slash, pos);
      return;
    }
    if (c == ':') {
      ++i_;
      push(Edit::Colon, pos);
      return;
    }
    int sign = 1;
    bool has_sign = false;
    if (c == '+' || c == '-') {
      sign = c == '-' ? -1 : 1;
      has_sign = true;
      ++i_;
    }
    int num = number();
    if (has_sign && num < 0) fail("Expected P edit descriptor in format", int(i_));
    c = peek();
    int dpos = int(i_);
    // Tested before the zero check so that 0P is accepted. Returning here lets the descriptor that
    // follows come as its own item without a comma: "-2P3F8.2" gives Scale with n = -2, then F
    // with repeat 3.
    if (c == 'P') {
      ++i_;
      if (num < 0) fail("Expected P edit descriptor in format", dpos);
      Edit_Item it{Edit::Scale};
      it.pos = dpos;
      it.n = sign * num;
      out_->push_back(it);
      return;
    }
    if (has_sign) fail("Expected P edit descriptor in format", dpos);
    if (num == 0 && c != 'X') fail("Zero repeat count in format", pos);
    int repeat = num < 0 ? 1 : num;
    switch (c) {
      case '(': {
        // Must be taken before parse_group runs, while the list size is still the index its
        // Group_Open will get.
        if (depth == 0) last_top_group_ = out_->size();
        parse_group(repeat, depth + 1, dpos);
        return;
      }
      case '/':
        ++i_;
        push(Edit::Slash, dpos, repeat);
        return;
      case 'X': {
        ++i_;
        Edit_Item it{Edit::X};
        it.pos = dpos;
        // The count goes into n, not repeat: 3X is one item with n = 3, and a bare X moves by 1.
        it.n = num < 0 ? 1 : num;
        out_->push_back(it);
        return;
      }
      case 'H': {
        if (num <= 0) fail("Positive width required in format", dpos);
        ++i_;
        // The text starts right after the H with no blank skipping, and exactly num characters are
        // taken whatever they are, so 3Ha,b yields "a,b". The check keeps the cursor within the
        // format.
        if (s_.size() - i_ < std::size_t(num)) fail("Unexpected end of format string", int(s_.size()));
        Edit_Item it{Edit::Literal};
        it.pos = dpos;
        it.text = std::string(s_.substr(i_, std::size_t(num)));
        i_ += std::size_t(num);
        out_->push_back(std::move(it));
        return;
      }
      case 'T': {
        ++i_;
        Edit k = Edit::T;
        char c2 = peek();
        if (c2 == 'L') { k = Edit::TL; ++i_; }
        else if (c2 == 'R') { k = Edit::TR; ++i_; }
        int n = number();
        if (n <= 0) fail("Positive integer required in format", dpos);
        Edit_Item it{k};
        it.pos = dpos;
        it.n = n;
        out_->push_back(it);
        return;
      }
      case 'S': {
        ++i_;
        char c2 = peek();
        if (c2 == 'P') { ++i_; push(Edit::SP, dpos); }
        else if (c2 == 'S') { ++i_; push(Edit::SS, dpos); }
        else push(Edit::S, dpos);
        return;
      }
      case 'B': {
        ++i_;
        // peek() skips blanks and folds case, so "b n" is also BN. Any other character leaves the
        // cursor in place for data() to read the width.
        char c2 = peek();
        if (c2 == 'N') { ++i_; push(Edit::BN, dpos); return; }
        if (c2 == 'Z') { ++i_; push(Edit::BZ, dpos); return; }
        data(Edit::B, repeat, dpos);
        return;
      }
      case 'E': {
        ++i_;
        char c2 = peek();
        if (c2 == 'N') { ++i_; data(Edit::EN, repeat, dpos); }
        else if (c2 == 'S') { ++i_; data(Edit::ES, repeat, dpos); }
        else data(Edit::E, repeat, dpos);
        return;
      }
      case 'I': ++i_; data(Edit::I, repeat, dpos); return;
      case 'O': ++i_; data(Edit::O, repeat, dpos); return;
      case 'Z': ++i_; data(Edit::Z, repeat, dpos); return;
      case 'F': ++i_; data(Edit::F, repeat, dpos); return;
      case 'D': ++i_; data(Edit::D, repeat, dpos); return;
      case 'G': ++i_; data(Edit::G, repeat, dpos); return;
      case 'L': ++i_; data(Edit::L, repeat, dpos); return;
      case 'A': ++i_; data(Edit::A, repeat, dpos); return;
      // Reached when the text stops after a count, as in "(I5,3"; parse_group catches an end
      // before an item starts.
      case '\0': fail("Unexpected end of format string", int(s_.size()));
      default: {
        if (num >= 0) fail("Unexpected element in format after repeat count", int(i_));
        std::string m = "Unexpected element '";
        m += s_[i_];
        m += "' in format";
        fail(m.c_str(), int(i_));
      }
    }
  }

  // The width and digit fields of a data descriptor.
  void data(Edit k, int repeat, int pos) {
    Edit_Item it{k};
    it.pos = pos;
    it.repeat = repeat;
    int wpos = int(i_);
    it.w = number();
    switch (k) {
      case Edit::A:
      case Edit::L:
        // A missing width (-1) is accepted for A and L, but an explicit 0 is not.
        if (it.w == 0) fail("Positive width required in format", wpos);
        break;
      case Edit::I:
      case Edit::B:
      case Edit::O:
      case Edit::Z:
        if (it.w < 0) fail("Nonnegative width required in format", wpos);
        if (peek() == '.') {
          ++i_;
          it.d = number();
          if (it.d < 0) fail("Nonnegative width required in format", int(i_));
          // Width 0 skips this comparison, so I0.5 passes while I3.5 fails.
          if (it.w > 0 && it.d > it.w) fail("Minimum digits exceeds field width", int(i_));
        }
        break;
      case Edit::G:
        if (it.w < 0) fail("Positive width required in format", wpos);
        if (peek() == '.') {
          ++i_;
          it.d = number();
          if (it.d < 0) fail("Nonnegative width required in format", int(i_));
          if (peek() == 'E') {
            ++i_;
            it.e = number();
            if (it.e <= 0) fail("Positive exponent width required in format", int(i_));
          }
        }
        break;
      default:  // F, E, EN, ES, D
        if (it.w < 0) fail("Nonnegative width required in format", wpos);
        if (peek() != '.') fail("Period required in format", int(i_));
        ++i_;
        it.d = number();
        if (it.d < 0) fail("Nonnegative width required in format", int(i_));
        // After F or D an E is not an exponent width but the start of the next item: "F8.2E10.3"
        // is two descriptors, whereas "E12.4E3" is one with e = 3.
        if (k != Edit::F && k != Edit::D && peek() == 'E') {
          ++i_;
          it.e = number();
          if (it.e <= 0) fail("Positive exponent width required in format", int(i_));
        }
        break;
    }
    out_->push_back(it);
  }
};

// is_transparent, together with std::equal_to<>, lets find() take a string_view without building a
// std::string for each lookup.
struct Text_Hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Guards every access to cache. Entries are shared pointers to const data, so a caller may go on
// using its format after the lock is released or the cache is cleared.
std::mutex cache_mutex;
std::unordered_map<std::string, std::shared_ptr<const Parsed_Format>, Text_Hash, std::equal_to<>> cache;

}  // namespace

std::shared_ptr<const Parsed_Format> Parse_Format(std::string_view fmt) {
  {
    std::lock_guard<std::mutex> lock(cache_mutex);
    auto it = cache.find(fmt);
    if (it != cache.end()) return it->second;
  }
  // Parse outside the lock; a format that fails is not cached and fails again next time.
  auto parsed = std::make_shared<const Parsed_Format>(Parser(fmt).run());
  std::lock_guard<std::mutex> lock(cache_mutex);
  // Formats built at run time (with counts written into them) could grow the cache without
  // bound; past a generous size it is simply started afresh.
  if (cache.size() > 20000) cache.clear();
  // If another thread stored the same text during the parse, emplace keeps that entry and returns
  // it, and the copy parsed here is dropped.
  return cache.emplace(std::string(fmt), parsed).first->second;
}

}  // namespace platform
