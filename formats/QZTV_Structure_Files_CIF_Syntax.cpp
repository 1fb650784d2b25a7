// The CIF 1.1 syntax: tokens, data blocks, data items and loops.
#include "formats/QZTV_Structure_Files_Internal.h"
#include "numerics/QZTV_Strings.h"

#include <algorithm>

namespace QZTV_Structure_Files::detail {

namespace {

// Turns the lines of a CIF into blocks of data items and loops, and answers look-ups by data name.
// Parse_CIF has Tokens split the whole line range first, then walks the tokens once, with Kind_Of
// telling keywords and data names from values and Value_Of making the stored values. Data names
// are put in lower case while parsing, and the look-ups rely on that.
bool Is_Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

struct Token {
  std::string text;
  int line = 0;
  char kind = 'b';  // 'b' bare, 'q' quoted, 't' text field
  bool line_start = false;
};

// The tokens of lines first..last; false with the message when a quote or a text field does
// not close.
bool Tokens(std::span<const std::string> lines, int first, int last, std::vector<Token>& out, std::string& message,
            int& bad_line) {
  // Line numbers count from 1, hence the i - 1 here; Parse_CIF clamps the range so that the index
  // stays inside lines.
  for (int i = first; i <= last; ++i) {
    std::string_view line = lines[std::size_t(i - 1)];
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line[0] == ';') {
      // A text field: to the next line that begins with a semicolon.
      Token t{std::string(line.substr(1)), i, 't', true};
      // Lines are joined by line feeds, without one at the end: ";abc", "def", ";" gives
      // "abc\ndef".
      int j = i + 1;
      for (; j <= last; ++j) {
        std::string_view l = lines[std::size_t(j - 1)];
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        if (!l.empty() && l[0] == ';') break;
        t.text += "\n";
        t.text += l;
      }
      if (j > last) {
        message = " => Text field not closed in this file";
        bad_line = i;
        return false;
      }
      // A first line left empty belongs to the field's layout, not to its value.
      if (QZTV_Strings::Strip(t.text.substr(0, t.text.find('\n'))).empty() && t.text.find('\n') != std::string::npos)
        t.text.erase(0, t.text.find('\n') + 1);
      out.push_back(std::move(t));
      i = j;  // the closing line holds nothing else that counts
      continue;
    }
    std::size_t p = 0;
    bool first_on_line = true;
    while (p < line.size()) {
      if (Is_Space(line[p])) {
        ++p;
        continue;
      }
      // A # opens a comment only where a token could start; inside a bare word, as in a#b, it
      // stays part of the text.
      if (line[p] == '#') break;
      Token t;
      t.line = i;
      t.line_start = first_on_line;
      first_on_line = false;
      const char q = line[p];
      if (q == '\'' || q == '"') {
        // The quote closes only where white space or the end of the line follows it.
        std::size_t e = p + 1;
        for (;; ++e) {
          if (e >= line.size()) {
            message = " => Quoted value not closed in this file";
            bad_line = i;
            return false;
          }
          // In 'a'b c' the second quote is followed by b, so the value runs on to a'b c.
          if (line[e] == q && (e + 1 == line.size() || Is_Space(line[e + 1]))) break;
        }
        t.text = std::string(line.substr(p + 1, e - p - 1));
        t.kind = 'q';
        p = e + 1;
      } else {
        std::size_t e = p;
        while (e < line.size() && !Is_Space(line[e])) ++e;
        t.text = std::string(line.substr(p, e - p));
        p = e;
      }
      out.push_back(std::move(t));
    }
  }
  return true;
}

enum class Word { Value, Tag, Data, Loop, Global, Save, Stop };

// Quoted tokens and text fields are values whatever they contain, so '_x' is no data name.
// Keywords match in any case; data_ and save_ match as prefixes, the others only as whole words.
Word Kind_Of(const Token& t) {
  if (t.kind != 'b') return Word::Value;
  if (!t.text.empty() && t.text[0] == '_') return Word::Tag;
  const std::string l = QZTV_Strings::Lower_Case(t.text);
  if (l.starts_with("data_")) return Word::Data;
  if (l == "loop_") return Word::Loop;
  if (l == "global_") return Word::Global;
  if (l.starts_with("save_")) return Word::Save;
  if (l == "stop_") return Word::Stop;
  return Word::Value;
}

// Only a bare ? or . becomes its own kind; a quoted '?' stays ordinary text of kind 'q'.
CIF_Value Value_Of(const Token& t) {
  CIF_Value v{t.text, t.line, t.kind, false};
  if (t.kind == 'b' && (t.text == "?" || t.text == ".")) v.kind = t.text[0];
  return v;
}

}  // namespace

// Only the key is lowered here, because the stored tags already are. Returns -1 for a missing tag.
int CIF_Loop::Column(std::string_view tag) const {
  const std::string key = QZTV_Strings::Lower_Case(tag);
  const auto it = std::find(tags.begin(), tags.end(), key);
  return it == tags.end() ? -1 : int(it - tags.begin());
}

// Single items win over loops, and a loop without rows is passed over. For a loop, tag_line
// receives the line of its loop_ keyword; when nothing is found it is left unchanged.
const CIF_Value* CIF_Block::Value(std::string_view tag, int* tag_line) const {
  const std::string key = QZTV_Strings::Lower_Case(tag);
  for (const CIF_Item& item : items)
    if (item.tag == key) {
      if (tag_line) *tag_line = item.line;
      return &item.value;
    }
  for (const CIF_Loop& loop : loops) {
    const int c = loop.Column(key);
    if (c >= 0 && loop.Rows() > 0) {
      if (tag_line) *tag_line = loop.line;
      return &loop.At(0, c);
    }
  }
  return nullptr;
}

// Unlike Value, this also returns a loop that has no rows.
const CIF_Loop* CIF_Block::Loop_With(std::string_view tag) const {
  for (const CIF_Loop& loop : loops)
    if (loop.Column(tag) >= 0) return &loop;
  return nullptr;
}

bool Parse_CIF(std::span<const std::string> lines, int first, int last, std::vector<CIF_Block>& blocks,
               std::string& message, int& line) {
  blocks.clear();
  first = std::max(first, 1);
  last = std::min(last, int(lines.size()));
  std::vector<Token> tokens;
  if (!Tokens(lines, first, last, tokens, message, line)) return false;
  // A block without a header collects whatever stands before the first data_ line, so
  // blocks.back() is valid in every branch below.
  blocks.push_back(CIF_Block{});
  blocks.back().first_line = first;
  std::size_t k = 0;
  auto value_follows = [&]() { return k < tokens.size() && Kind_Of(tokens[k]) == Word::Value; };
  while (k < tokens.size()) {
    const Token& t = tokens[k];
    switch (Kind_Of(t)) {
      case Word::Data:
      case Word::Global: {
        // The headerless first block is dropped if nothing was put in it.
        if (blocks.size() == 1 && !blocks[0].header && blocks[0].items.empty() && blocks[0].loops.empty())
          blocks.clear();
        CIF_Block b;
        b.header = true;
        b.first_line = t.line;
        b.name = Kind_Of(t) == Word::Data ? t.text.substr(5) : "global";
        blocks.push_back(std::move(b));
        ++k;
        break;
      }
      case Word::Tag: {
        CIF_Item item;
        item.tag = QZTV_Strings::Lower_Case(t.text);
        item.line = t.line;
        ++k;
        if (value_follows()) {
          item.value = Value_Of(tokens[k++]);
          // For "_x 1 2 3" the value stays 1 and is marked stray, while 2 and 3 are skipped.
          while (value_follows()) {  // values that no data name owns
            item.value.stray = true;
            ++k;
          }
        } else {
          item.value = CIF_Value{"?", t.line, '?', false};
        }
        blocks.back().items.push_back(std::move(item));
        break;
      }
      case Word::Loop: {
        CIF_Loop loop;
        loop.line = t.line;
        ++k;
        // Whole records are kept by integer division: 3 tags with 8 values keep 8 / 3 * 3 = 6. The
        // test for empty tags prevents a division by zero.
        while (k < tokens.size() && Kind_Of(tokens[k]) == Word::Tag)
          loop.tags.push_back(QZTV_Strings::Lower_Case(tokens[k++].text));
        while (value_follows()) loop.values.push_back(Value_Of(tokens[k++]));
        // An incomplete last record is dropped.
        if (!loop.tags.empty()) loop.values.resize(loop.values.size() / loop.tags.size() * loop.tags.size());
        blocks.back().loops.push_back(std::move(loop));
        break;
      }
      // Each branch consumes at least one token, so the walk ends.
      default:
        ++k;  // save frames, stop_ and values no data name owns are passed over
        break;
    }
  }
  return true;
}

}  // namespace QZTV_Structure_Files::detail
