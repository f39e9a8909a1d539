#include "zarvo/math/cancel.h"

#include <cmath>

#include "zarvo/layout/transform.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {

Angle cancel_default_angle(Abs width, Abs height) {
  const double angle = std::atan(width.pt.get() / height.pt.get());
  return Angle::radians(std::isnan(angle) ? 0.0 : angle);
}

Frame draw_cancel_line(RelSize length, const FixedStroke& stroke, Angle angle, bool invert, Abs width, Abs height,
                       Span span) {
  if (invert) angle = Angle::radians(-angle.rad.get());
  const double w = width.pt.get(), h = height.pt.get();
  const Abs line = length.of(Abs::points(std::sqrt(w * w + h * h)));
  Frame frame = frame_new(Size{{width, height}}, FrameKind::Soft);
  Shape shape{.geometry = Geometry::line(Point{{Abs::zero(), Abs::zero() - line}}), .fill = std::nullopt,
              .stroke = stroke};
  frame_push(frame, Point{{Abs::zero(), line * 0.5}}, shape_item(std::move(shape), span));
  frame_transform(frame, Transform::rotate(angle));
  return frame;
}

FrameFragment set_cancel(const GlyphStyle& style, MathFragment body, const CancelLines& lines, Span span) {
  const MathClass cls = fragment_class(body);
  const Abs italics = fragment_italics_correction(body);
  const Abs accent = fragment_accent_attachment(body);
  const bool text_like = fragment_is_text_like(body);
  Frame frame = math_fragment_into_frame(std::move(body));
  const Abs width = frame.width(), height = frame.height();
  const Point centre{{width * 0.5, height * 0.5}};

  frame_push_frame(frame, centre,
                   draw_cancel_line(lines.length, lines.stroke, lines.angle, lines.inverted && !lines.cross, width,
                                    height, span));
  if (lines.cross)
    frame_push_frame(frame, centre, draw_cancel_line(lines.length, lines.stroke, lines.angle, true, width, height, span));

  FrameFragment out = frame_fragment_new(style, std::move(frame));
  out.cls = cls;
  out.italics_correction = italics;
  out.accent_attachment = accent;
  out.text_like = text_like;
  return out;
}

void set_math_class(MathFragment& f, MathClass cls) {
  const Limits limits = cls == MathClass::Large      ? Limits::Display
                        : cls == MathClass::Relation ? Limits::Always
                                                     : Limits::Never;
  std::visit(
      [&](auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, GlyphFragment> || std::is_same_v<T, VariantFragment> ||
                      std::is_same_v<T, FrameFragment>) {
          x.cls = cls;
          x.limits = limits;
        }
      },
      f);
}

}  // namespace zarvo::math
