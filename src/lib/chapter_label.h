#pragma once

// A body chapter prints its label ("Chapter 3") above its title. A new chapter is titled after
// its label, and an author may title one so; such a title says nothing the label does not, and
// every export prints it once, as the label.

#include <cstdint>
#include <string_view>

namespace folivra {

// True when `title`, trimmed, is "Chapter <number>" in any case, with any white space between.
bool title_repeats_label(std::string_view title, std::uint32_t number);

}  // namespace folivra
