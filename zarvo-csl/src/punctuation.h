// Punctuation where rendered pieces meet.

#pragma once

#include "out_tree.h"

namespace zarvo::csl::detail {

// Punctuation where two pieces meet: marks merge (a doubled mark is dropped, "!" takes the place
// of ":"), and with the locale's option the periods, commas, exclamation and question marks at
// the end of a quotation stand inside its closing quote, colons and semicolons outside. Text
// typed as a cite's prefix or suffix keeps its own punctuation.
void fix_punctuation(Out& root, bool in_quote);

}  // namespace zarvo::csl::detail
