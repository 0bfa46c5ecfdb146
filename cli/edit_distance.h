#pragma once

#include <cstddef>
#include <string_view>

namespace quelvo {

// How many characters must be typed, dropped or changed to make a into b:
// how far a slip of the keyboard took a word from the one meant, for the
// "did you mean" of an option or a listing's key. Letters of either case
// count as the same where letterCase is Ignored.
enum class LetterCase { Counts, Ignored };
std::size_t EditDistance(std::string_view a, std::string_view b, LetterCase letterCase = LetterCase::Counts);

}  // namespace quelvo
