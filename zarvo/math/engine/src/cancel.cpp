/*
 * Lays out struck-through math and math forced into a class. Both entry points lay their body out
 * as a math row, fold it into one fragment, change that fragment and push it onto the context. For
 * a strike, the settings are first resolved against the styles and the body's measured size, then
 * one or two lines are drawn over the body's frame. An error from the body or from an angle
 * function returns before the result is pushed.
 */
#include "zarvo/math/cancel.h"

#include <cmath>

#include "zarvo/foundations/context.h"
#include "zarvo/math/math_base.h"
#include "zarvo/math/math_elems.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/layout/transform.h"
#include "zarvo/math/cancel_elem.h"
#include "zarvo/text/text_style.h"
#include "zarvo/visualize/stroke.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {

// The angle is taken from the vertical, since draw_cancel_line turns an upright line: a body 3pt
// wide and 4pt high gives atan(0.75), about 36.9 degrees. A body with width but no height divides
// to infinity and gives 90 degrees; 0/0 gives NaN, which becomes 0.
Angle cancel_default_angle(Abs width, Abs height) {
  const double angle = std::atan(width.pt.get() / height.pt.get());
  return Angle::radians(std::isnan(angle) ? 0.0 : angle);
}

Frame draw_cancel_line(RelSize length, const FixedStroke& stroke, Angle angle, bool invert, Abs width, Abs height,
                       Span span) {
  if (invert) angle = Angle::radians(-angle.rad.get());
  const double w = width.pt.get(), h = height.pt.get();
  // The relative part of the length is measured on the diagonal: 100% of a 3pt by 4pt body is 5pt.
  const Abs line = length.of(Abs::points(std::sqrt(w * w + h * h)));
  Frame frame = frame_new(Size{{width, height}}, FrameKind::Soft);
  Shape shape{.geometry = Geometry::line(Point{{Abs::zero(), Abs::zero() - line}}), .fill = std::nullopt,
              .stroke = stroke};
  // The line runs upwards, so starting it half its length below the origin puts its middle on the
  // origin. The rotation then turns it about its middle, and the caller can place this frame at
  // the body's centre.
  frame_push(frame, Point{{Abs::zero(), line * 0.5}}, shape_item(std::move(shape), span));
  frame_transform(frame, Transform::rotate(angle));
  return frame;
}

FrameFragment set_cancel(const GlyphStyle& style, MathFragment body, const CancelLines& lines, Span span) {
  // Read before the body is moved into its frame, then set on the new fragment below, so that the
  // struck body keeps them.
  const MathClass cls = fragment_class(body);
  const Abs italics = fragment_italics_correction(body);
  const Abs accent = fragment_accent_attachment(body);
  const bool text_like = fragment_is_text_like(body);
  Frame frame = math_fragment_into_frame(std::move(body));
  const Abs width = frame.width(), height = frame.height();
  const Point centre{{width * 0.5, height * 0.5}};

  // In a cross this line ignores the inversion, because the second one is the mirrored one:
  // inverting both would lay them on top of each other.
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

// The limits follow from the class, so both are set together. Fragments of other kinds than the
// three named here stay unchanged.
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

SourceResult<void> layout_cancel_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  const CancelElem& cancel = *content_to<CancelElem>(element);
  ZARVO_TRY(row, layout_into_math_row(ctx, cancel.body, styles));
  MathFragment body = math_row_into_fragment(ctx, std::move(row), styles);

  const Abs text_size = resolve_text_size(styles);
  FixedStroke fallback;
  fallback.paint = glyph_style(ctx, styles).fill;
  const FixedStroke stroke = stroke_unwrap_or(resolve_stroke(cancel::stroke.get(cancel, styles), text_size), fallback);

  // The angle: the body's diagonal, a given one, or what a function makes of the diagonal's.
  const Angle diagonal = cancel_default_angle(fragment_width(body), fragment_height(body));
  Angle angle = diagonal;
  const AutoOr<CancelAngle> setting = cancel::angle.get(cancel, styles);
  if (setting.is_custom()) {
    if (const Angle* given = std::get_if<Angle>(&setting.get().v)) {
      angle = *given;
    } else {
      const TrackedContext known{std::nullopt, &styles};
      Context context(known);
      Arguments args(element.span());
      args.items.push_back(ArgItem{element.span(), std::nullopt, Value::angle(diagonal), element.span()});
      ZARVO_TRY(result, func_call(&ctx.engine, &context, std::get<Function>(setting.get().v), std::move(args)));
      // The function receives the default angle as its one positional argument and must return an
      // angle; another type is an error at the element.
      if (!result.is(Tag::Angle)) return error_at(element.span(), mismatch_type(kAngleType, result).error());
      angle = result.as_angle();
    }
  }
  const CancelLines lines{.length = rel_size_from(cancel::length.get(cancel, styles), styles),
                          .stroke = stroke,
                          .angle = angle,
                          .inverted = cancel::inverted.get(cancel, styles),
                          .cross = cancel::cross.get(cancel, styles)};
  math_context_push(ctx, set_cancel(glyph_style(ctx, styles), std::move(body), lines, element.span()));
  return {};
}

SourceResult<void> layout_class_math(const Content& element, MathContext& ctx, const StyleChain& styles) {
  const ClassElem& elem = *content_to<ClassElem>(element);
  // Must outlive the inner chain, whose links point at style entries instead of holding them.
  const Styles reclassed = Styles::of(Style(equation::math_class.property(std::optional(elem.cls))));
  const StyleChain inner = styles.chain(reclassed);
  ZARVO_TRY(row, layout_into_math_row(ctx, elem.body, inner));
  MathFragment f = math_row_into_fragment(ctx, std::move(row), inner);
  set_math_class(f, math_class_from_setting(elem.cls));
  math_context_push(ctx, std::move(f));
  return {};
}

}  // namespace zarvo::math
