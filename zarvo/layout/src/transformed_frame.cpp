/*
 * Transforms a frame about its aligned origin: without reflow the size is kept, and with reflow
 * the new bounds are checked before the frame is touched, then the content is shifted by -min so
 * that it starts at zero.
 */
#include "zarvo/layout/transformed_frame.h"

namespace zarvo {

SourceResult<void> transform_frame(Frame& frame, const Transform& transform, Axes<FixedAlignment> origin,
                                   Reflow reflow, Span span) {
  const Size size = frame.size();
  const Point o{{fixed_alignment_position(origin.x, size.x), fixed_alignment_position(origin.y, size.y)}};
  const Transform about = transform_about(transform, o);
  if (reflow == Reflow::No) {
    frame_transform(frame, about);
    return {};
  }
  const TransformedBounds bounds = transformed_bounds(about, size);
  if (auto ok = check_frame_size(bounds.size, span); !ok) return ok;
  frame_transform(frame, about);
  frame_translate(frame, Point{{-bounds.min.x, -bounds.min.y}});
  frame.set_size(bounds.size);
  return {};
}

}  // namespace zarvo
