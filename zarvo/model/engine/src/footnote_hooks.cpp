// What the flow asks of footnotes: which markers are footnotes, which only refer to another,
// the entry laid out for one, and the entry settings that the whole flow shares.

#include "zarvo/layout/footnote_hooks.h"
#include "zarvo/model/engine/footnote_layout.h"
#include "zarvo/model/footnote.h"

namespace zarvo {

namespace {

bool is_footnote(const Content& element) { return content_is<FootnoteElem>(element); }

Content entry_for(const Content& note) {
  FootnoteEntry entry;
  entry.note = note;
  Content out = pack(std::move(entry));
  out.set_span(note.span());
  return out;
}

Content separator(const StyleChain& styles) { return footnote_entry::separator.get(styles); }
Length clearance(const StyleChain& styles) { return footnote_entry::clearance.get(styles); }
Length gap(const StyleChain& styles) { return footnote_entry::gap.get(styles); }

}  // namespace

void install_footnote_layout() noexcept {
  register_footnote_hooks(FootnoteHooks{
      .is_footnote = &is_footnote,
      .is_reference = &footnote_is_reference,
      .entry = &entry_for,
      .separator = &separator,
      .clearance = &clearance,
      .gap = &gap,
  });
}

}  // namespace zarvo
