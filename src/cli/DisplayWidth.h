// Columns of text on a terminal: a Japanese character takes two, as the terminal shows it, while
// its UTF-8 takes three bytes. Tables of the command line line up by these columns.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tamsel::cli {

// The columns that the UTF-8 `text` takes on a terminal; a byte that starts no character
// counts as one column.
size_t DisplayWidth(std::string_view text);

// `text` followed by blanks up to `columns` columns; as it is when it is that wide already.
std::string PadToColumns(std::string text, size_t columns);

}  // namespace tamsel::cli
