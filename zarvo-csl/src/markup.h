// Values with inline markup: the few tags a value may carry and its quotation marks, read into
// output nodes.

#pragma once

#include <string_view>

#include "out_tree.h"

namespace zarvo::csl::detail {

// Splits a value into leaves, reading the few tags that values may carry (<i>, <b>, <sup>, <sub>,
// <sc> and <span class="nocase">) and its quotation marks; anything else stays text.
Out rich(std::string_view s, bool keep_curly = false);

// A cite's own prefix or suffix, whose punctuation stays as the author typed it: typographic
// quotation marks too, while straight ones become the locale's.
Out as_typed(std::string_view s);

}  // namespace zarvo::csl::detail
