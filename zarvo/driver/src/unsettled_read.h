#pragma once

// Where a layout that did not settle points: the element a changed read of the index was about.

#include "zarvo/foundations/span.h"
#include "zarvo/introspection/introspector.h"
#include "zarvo/utils/memo.h"

namespace zarvo {

// Of the reads recorded while a layout read `before`, those that `after` (the index of that
// layout's own pages) answers differently; of the elements they were about, the one first in
// document order gives its span. A read about a location is about the element there; any other
// query about the first element in which its two answers part. Detached when no such element
// is found (a read of the page count, say).
Span unsettled_read_span(const Constraint<Introspector>& reads, const Introspector& before,
                         const Introspector& after);

}  // namespace zarvo
