#pragma once

// A bibliography entry in the citation processor's item form. Math in its texts is wrapped in
// the marks of entries.h and kept from case changes, so it reaches the output unchanged.

#include "zarvo/csl/bibliography_data.h"
#include "zarvo/csl/csl.h"

namespace zarvo {

csl::Item entry_to_item(bib::Entry entry);

}  // namespace zarvo
