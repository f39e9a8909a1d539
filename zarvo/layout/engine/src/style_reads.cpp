#include "style_reads.h"

#include "zarvo/foundations/elements/meta.h"
#include "zarvo/layout/alignment_resolve.h"
#include "zarvo/layout/elements/layout_elems.h"

namespace zarvo::layout_engine {

Abs text_size(const StyleChain&) noexcept { return Abs::points(11.0); }

Direction text_dir(const StyleChain&) noexcept { return Direction::Ltr; }

Axes<FixedAlignment> styled_alignment(const StyleChain& styles) {
  return resolve_alignment(align::alignment.get(styles), text_dir(styles));
}

void attach_meta_always(Frame& frame, const StyleChain& styles) {
  const CowVec<Meta> metas = meta::data.get(styles);
  if (!metas.empty()) frame_prepend_multiple(frame, metas.as_span());
}

void attach_meta(Frame& frame, const StyleChain& styles) {
  if (frame.has_items()) attach_meta_always(frame, styles);
}

}  // namespace zarvo::layout_engine
