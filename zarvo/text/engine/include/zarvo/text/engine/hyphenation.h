#pragma once

// Hyphenation from the embedded pattern files of the usual word-processor dictionaries.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace zarvo {

// Whether the patterns know the language (a two-letter ISO 639-1 code, lower case).
bool hyphenation_knows(std::string_view lang);

// The byte offsets inside `word` (UTF-8, letters only) after which a hyphen may break it,
// ascending, never 0 and never the word's length; empty for an unknown language. The
// patterns' own shortest word start and end apply.
std::vector<std::size_t> hyphenation_points(std::string_view word, std::string_view lang);
// The same points, remembered for the thread: the view holds until the next call.
std::span<const std::size_t> hyphenation_points_view(std::string_view word, std::string_view lang);

// The languages the patterns were built with.
std::vector<std::string_view> hyphenation_languages();

}  // namespace zarvo
