#pragma once
// Strict UTF-8, as the JSON writer and the text system want it: no overlong forms, no surrogates,
// nothing past U+10FFFF, no truncated sequences.

#include <cstddef>
#include <string>
#include <string_view>

namespace kit::utf8 {

bool isValid(std::string_view text);

// TEXT with every ill-formed part replaced by U+FFFD, one replacement per maximal ill-formed
// subsequence (as Unicode recommends); valid text comes back unchanged.
std::string makeValid(std::string_view text);

}  // namespace kit::utf8
