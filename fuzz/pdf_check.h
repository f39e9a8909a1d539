#pragma once

#include <cstdint>
#include <string_view>

namespace folivra::fuzz {

// Reads a produced PDF back with qpdf and aborts (as a fuzz property) unless it loads without
// a warning (nothing repaired), has `pages` pages, and every page's content streams decode.
void check_pdf(std::string_view pdf, std::size_t pages);

}  // namespace folivra::fuzz
