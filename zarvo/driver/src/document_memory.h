#pragma once

// What a laid-out document holds, checked against its compilation's budget once more: layouts
// that memoised work of earlier compilations gave this one were not charged when laid out, so
// a document could otherwise grow past the budget over a series of compilations.

#include "zarvo/eval/compile_budget.h"
#include "zarvo/layout/document_layout.h"

namespace zarvo {

// Charges every image of the pages (each once) and checks that the text the pages hold fits
// the text budget; the budget's error at the first item that does not fit. (The number of
// pages is checked as they are laid out.)
SourceResult<void> charge_document(const PagedDocument& document, CompileBudget& budget);

}  // namespace zarvo
