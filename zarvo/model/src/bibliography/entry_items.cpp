/*
 * Converts an entry to the processor's item form after wrapping its math runs in the marks of
 * entries.h, since the flag must be turned into text before the conversion.
 */
#include "bibliography/entry_items.h"

#include <string>

#include "bibliography/entries.h"

namespace zarvo {

namespace {

void mark_math(bib::RichText& text) {
  for (bib::Run& run : text.runs) {
    if (!(run.flags & bib::kMath)) continue;
    run.text = std::string(kMathOpen) + run.text + std::string(kMathClose);
    // Clearing the math flag keeps a second pass from wrapping the run again, and `kNoCase`
    // shields its letters.
    run.flags = static_cast<std::uint8_t>((run.flags & ~bib::kMath) | bib::kNoCase);
  }
}
void mark_math(std::optional<bib::RichText>& text) {
  if (text) mark_math(*text);
}
void mark_math(std::optional<bib::FormatString>& text) {
  if (!text) return;
  mark_math(text->value);
  mark_math(text->short_form);
}

// Every formattable text of the entry and of the works it is part of.
void mark_entry(bib::Entry& e) {
  for (auto* f : {&e.title, &e.publisher, &e.location, &e.organization, &e.archive, &e.archive_location, &e.note,
                  &e.abstract, &e.annote, &e.genre}) {
    mark_math(*f);
  }
  for (auto* r : {&e.issue, &e.volume, &e.edition}) mark_math(*r);
  // Parents nest, so the recursion also reaches the texts of a parent's own parents.
  for (bib::Entry& parent : e.parents) mark_entry(parent);
}

}  // namespace

csl::Item entry_to_item(bib::Entry entry) {
  mark_entry(entry);
  return bib::to_csl_item(entry);
}

}  // namespace zarvo
