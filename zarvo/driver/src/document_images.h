#pragma once

// The decoded images a laid-out document holds, charged to its compilation's budget: images
// that memoised layouts of earlier compilations gave this one were not charged when laid out.

#include "zarvo/eval/compile_budget.h"
#include "zarvo/layout/document_layout.h"

namespace zarvo {

// Charges every image of the pages (each once); the budget error at the first one that does
// not fit.
SourceResult<void> charge_document_images(const PagedDocument& document, CompileBudget& budget);

}  // namespace zarvo
