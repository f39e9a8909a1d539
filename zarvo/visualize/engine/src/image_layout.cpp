#include "zarvo/visualize/engine/image_layout.h"

#include <cmath>

#include "zarvo/visualize/shape.h"

namespace zarvo {

namespace {

// Products and quotients that are not numbers count 0.
double finite_or_zero(double v) { return std::isnan(v) ? 0.0 : v; }
Abs pts(double v) { return Abs::points(finite_or_zero(v)); }
double num(Abs a) { return a.pt.get(); }

}  // namespace

Size image_natural_size(const Image& image) {
  if (image.kind() == ImageKind::Svg) return Size::of(image.width(), image.height());
  const std::optional<double> dpi = image.as_raster().dpi();
  const double scale = dpi ? 72.0 / *dpi : 1.0;
  return Size{{pts(image.width() * scale), pts(image.height() * scale)}};
}

SourceResult<Frame> image_frame(const Image& image, const ImageLayoutInput& in) {
  const double ratio = finite_or_zero(image.width() / image.height());

  // 6. The region and which axes are fixed.
  const Size region{{in.given.x.value_or(in.base.x), in.given.y.value_or(in.base.y)}};
  const bool expand_x = in.given.x.has_value() || in.regions_expand.x;
  const bool expand_y = in.given.y.has_value() || in.regions_expand.y;

  // 7. The target area.
  Size target;
  if (expand_x && expand_y) {
    target = region;
  } else if (expand_x) {
    target = Size{{region.x, abs_min(region.y, pts(num(region.x) / ratio))}};
  } else if (expand_y) {
    target = Size{{abs_min(region.x, pts(num(region.y) * ratio)), region.y}};
  } else {
    const Size natural = image_natural_size(image);
    target = Size{{abs_min(abs_min(natural.x, region.x), pts(num(region.y) * ratio)),
                   abs_min(abs_min(natural.y, region.y), pts(num(region.x) / ratio))}};
  }

  // 8. The fitted size.
  Size fitted = target;
  if (in.fit != ImageFit::Stretch) {
    const double area = num(region.x) / num(region.y);
    const bool wide = !std::isnan(area) && ratio > area;
    if ((in.fit == ImageFit::Cover) == wide)
      fitted = Size{{pts(num(target.y) * ratio), target.y}};
    else
      fitted = Size{{target.x, pts(num(target.x) / ratio)}};
  }
  // A size that cannot be drawn (content measured without bounds, say) is an error here.
  if (!target.is_finite() || !fitted.is_finite())
    return error_at(in.span, "cannot lay out an image of infinite size");

  // 9. The item, centred in the target.
  Frame frame = frame_new(fitted, FrameKind::Soft);
  frame_push(frame, Point{}, image_item(image, fitted, in.span));
  frame_resize(frame, target, Axes<FixedAlignment>{FixedAlignment::Center, FixedAlignment::Center});

  // 10. An overflowing cover is clipped to the target.
  if (in.fit == ImageFit::Cover &&
      (num(fitted.x) > num(target.x) + kFitTolerance || num(fitted.y) > num(target.y) + kFitTolerance))
    frame_clip_to_size(frame);
  return frame;
}

}  // namespace zarvo
