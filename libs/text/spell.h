// Word splitting for spelling: the words of a text as byte ranges.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace text::spell {

// The (start, end) byte ranges of the words in order: maximal runs of alphabetic or numeric characters,
// an apostrophe (U+0027, U+02BC or U+2019) between a word character and a following letter staying
// inside the word. Ill-formed bytes end a word.
std::vector<std::pair<std::size_t, std::size_t>> words(std::string_view text);

}  // namespace text::spell
