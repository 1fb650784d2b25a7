// The row of a code in a table of coded kinds (the profile functions, the phase kinds): each
// row holds its `code`; a code without a row gets the table's row that takes nothing.  And the
// look-up of the routine that a row names in a dispatcher's table.
#pragma once

#include <cstddef>

namespace Engine_State {

template <class Row, std::size_t N>
constexpr const Row& Row_Of_Code(const Row (&rows)[N], int code, const Row& none) {
  for (const Row& r : rows)
    if (r.code == code) return r;
  return none;
}

// The routine that a dispatcher's table (entries of {key, routine}, one per routine that a row
// of a table above names) holds for `key`; null when it holds none.
template <class Entry, std::size_t N, class Key>
constexpr auto Routine_Of(const Entry (&entries)[N], Key key) -> decltype(entries[0].routine) {
  for (const Entry& e : entries)
    if (e.key == key) return e.routine;
  return nullptr;
}

}  // namespace Engine_State
