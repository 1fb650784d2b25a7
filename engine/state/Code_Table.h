// The row of a code in a table of coded kinds (the profile functions, the phase kinds): each
// row holds its `code`; a code without a row gets the table's row that takes nothing.
#pragma once

#include <cstddef>

namespace Engine_State {

template <class Row, std::size_t N>
constexpr const Row& Row_Of_Code(const Row (&rows)[N], int code, const Row& none) {
  for (const Row& r : rows)
    if (r.code == code) return r;
  return none;
}

}  // namespace Engine_State
