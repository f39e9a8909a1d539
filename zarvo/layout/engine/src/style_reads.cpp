/*
 * Resolves text size, direction and alignment from a style chain, and puts the chain's metadata on
 * frames.
 */
#include "style_reads.h"

#include "zarvo/foundations/elements/meta.h"
#include "zarvo/layout/alignment_resolve.h"
#include "zarvo/layout/elements/layout_elems.h"
#include "zarvo/text/text_style.h"

namespace zarvo::layout_engine {

Abs text_size(const StyleChain& styles) noexcept { return resolve_text_size(styles); }

Direction text_dir(const StyleChain& styles) noexcept { return text_dir_from_styles(styles); }

Axes<FixedAlignment> styled_alignment(const StyleChain& styles) {
  return resolve_alignment(align::alignment.get(styles), text_dir(styles));
}

// The metadata goes in front of the frame's existing items; an empty list leaves the frame
// untouched.
void attach_meta_always(Frame& frame, const StyleChain& styles) {
  const CowVec<Meta> metas = meta::data.get(styles);
  if (!metas.empty()) frame_prepend_multiple(frame, metas.as_span());
}

// A frame without items returns before the chain is read.
void attach_meta(Frame& frame, const StyleChain& styles) {
  if (frame.has_items()) attach_meta_always(frame, styles);
}

}  // namespace zarvo::layout_engine
