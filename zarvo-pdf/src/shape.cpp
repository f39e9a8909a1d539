// Shapes and strokes: path construction, one painting operator per shape, and the stroke
// parameters of the graphics state.

#include <cmath>
#include <limits>

#include "page.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::pdf {

// Defined in pattern.cpp; the two signatures must stay the same, or the calls below will not link.
bool pattern_tiles(const Paint& paint);

namespace {

float f32(Abs a) { return static_cast<float>(a.pt.get()); }

// A dash array that readers draw as intended: every entry finite and not negative, and not all
// of them zero. Anything else is drawn solid.
bool dash_is_valid(const FixedDashPattern& dash) {
  bool any_positive = false;
  for (Abs a : dash.array) {
    // Tested as a float, the form in which it is written, so 1e-50 counts as zero. An empty array
    // never gets here and is drawn solid.
    const float v = f32(a);
    if (!std::isfinite(v) || v < 0) return false;
    if (v > 0) any_positive = true;
  }
  return any_positive;
}

std::optional<FixedDashPattern> effective_dash(const FixedStroke& s) {
  if (s.dash && dash_is_valid(*s.dash)) return s.dash;
  return std::nullopt;
}

bool dash_eq(const std::optional<FixedDashPattern>& a, const std::optional<FixedDashPattern>& b) {
  if (!a || !b) return !a && !b;
  if (a->array.size() != b->array.size() || a->phase != b->phase) return false;
  for (std::size_t i = 0; i < a->array.size(); ++i) {
    if (a->array[i] != b->array[i]) return false;
  }
  return true;
}

void write_dash(PdfPageContext& page, const std::optional<FixedDashPattern>& dash) {
  // Without a dash the array stays empty and "[] 0 d" is written, which turns a dash set earlier
  // back to a solid line.
  std::string arr = "[";
  if (dash) {
    for (std::size_t i = 0; i < dash->array.size(); ++i) {
      if (i) arr += ' ';
      write_f32(arr, f32(dash->array[i]));
    }
  }
  arr += ']';
  page.content.raw(arr).f(dash ? f32(dash->phase) : 0.0f).op("d");
}

// An infinite width with a height of 20 becomes 0 by 20, so the paint transforms are made from
// finite sizes.
Size finite_size(Size s) {
  auto fix = [](Abs a) { return std::isfinite(a.pt.get()) ? a : Abs{}; };
  return Size{{fix(s.x), fix(s.y)}};
}

void write_path_items(PdfPageContext& page, float ox, float oy, const Path& path) {
  for (const PathItem& item : path.items()) {
    switch (item.kind) {
      case PathItemKind::MoveTo: page.content.f(ox + f32(item.end.x)).f(oy + f32(item.end.y)).op("m"); break;
      case PathItemKind::LineTo: page.content.f(ox + f32(item.end.x)).f(oy + f32(item.end.y)).op("l"); break;
      case PathItemKind::CubicTo:
        page.content.f(ox + f32(item.c1.x))
            .f(oy + f32(item.c1.y))
            .f(ox + f32(item.c2.x))
            .f(oy + f32(item.c2.y))
            .f(ox + f32(item.end.x))
            .f(oy + f32(item.end.y))
            .op("c");
        break;
      case PathItemKind::ClosePath: page.content.op("h"); break;
    }
  }
}

}  // namespace

// Rejects a missing stroke, a NaN width and widths that round to zero as a float. In PDF a width
// of 0 draws the thinnest line the device can, not nothing.
bool stroke_is_drawn(const FixedStroke* stroke) { return stroke && f32(stroke->thickness) > 0.0f; }

void set_stroke(PdfPageContext& page, const FixedStroke& s, OnText on_text, const PaintTransforms& pt) {
  // A reference to the state itself, not a copy: the state may be replaced only after the last
  // comparison below.
  const std::optional<FixedStroke>& o = page.state.stroke;
  const std::optional<FixedDashPattern> dash = effective_dash(s);
  if (o && o->paint == s.paint && o->thickness == s.thickness && o->cap == s.cap && o->join == s.join &&
      dash_eq(effective_dash(*o), dash) && o->miter_limit == s.miter_limit && s.paint.kind() != PaintKind::Gradient) {
    return;
  }
  // Past the early return the paint and width are written even if unchanged, the other parameters
  // only where they differ.
  set_stroke_paint(page, s.paint, on_text, pt);
  page.content.f(f32(s.thickness)).op("w");
  // The enumerators go out as numbers, so their values must be the ones PDF assigns: for caps 0
  // butt, 1 round, 2 square.
  if (!o || o->cap != s.cap) page.content.i(static_cast<int>(s.cap)).op("J");
  if (!o || o->join != s.join) page.content.i(static_cast<int>(s.join)).op("j");
  if (!o || !dash_eq(effective_dash(*o), dash)) write_dash(page, dash);
  // A limit of 0.5 is written as 1, an infinite one as 4.
  if (!o || o->miter_limit != s.miter_limit) {
    // Readers refuse a miter limit below 1.
    page.content.f(std::max(1.0f, static_cast<float>(std::isfinite(s.miter_limit) ? s.miter_limit : 4.0))).op("M");
  }
  page.state.stroke = s;
}

void write_shape_item(PdfPageContext& page, Point pos, const FrameItem& item) {
  const Shape* shape = frame_item_shape(item);
  if (!shape) return;
  const Paint* fill = shape->fill ? &*shape->fill : nullptr;
  const FixedStroke* stroke = stroke_is_drawn(shape->stroke ? &*shape->stroke : nullptr) ? &*shape->stroke : nullptr;
  // A pattern that cannot tile paints nothing.
  if (fill && !pattern_tiles(*fill)) {
    page.warn("a tiling pattern without a tiling step was left out");
    fill = nullptr;
  }
  if (stroke && !pattern_tiles(stroke->paint)) {
    page.warn("a tiling pattern without a tiling step was left out");
    stroke = nullptr;
  }
  if (!fill && !stroke) return;

  // A rectangle too thin to cover anything draws nothing at all.
  const float x = f32(pos.x), y = f32(pos.y);
  if (shape->geometry.kind() == GeometryKind::Rect) {
    const Size s = shape->geometry.as_rect();
    constexpr float eps = std::numeric_limits<float>::epsilon();
    // The negated test also returns when a side is NaN. Negative sides pass, so a rectangle of -5
    // by 3 is drawn.
    if (!(std::fabs(f32(s.x)) > eps && std::fabs(f32(s.y)) > eps)) return;
  }
  // With no path built, the painting operator at the end would have nothing to paint.
  if (shape->geometry.kind() == GeometryKind::Path && shape->geometry.as_path().empty()) return;

  const PaintTransforms pt = page.paint_transforms(pos, finite_size(bounding_size(shape->geometry)));
  // Colours and stroke parameters have to be set before the path starts: PDF allows no such
  // operators between the first m or re and the painting operator.
  if (fill) set_fill(page, *fill, OnText::No, pt);
  if (stroke) set_stroke(page, *stroke, OnText::No, pt);
  page.set_opacities(stroke, fill);

  switch (shape->geometry.kind()) {
    case GeometryKind::Line: {
      const Point e = shape->geometry.as_line();
      page.content.f(x).f(y).op("m");
      page.content.f(x + f32(e.x)).f(y + f32(e.y)).op("l");
      break;
    }
    case GeometryKind::Rect: {
      const Size s = shape->geometry.as_rect();
      page.content.f(x).f(y).f(f32(s.x)).f(f32(s.y)).op("re");
      break;
    }
    case GeometryKind::Path: write_path_items(page, x, y, shape->geometry.as_path()); break;
  }
  // At least one of the two is set by now, so S stands for a stroke alone.
  page.content.op(fill && stroke ? "B" : fill ? "f" : "S");
}

// Writes the path alone, with no offset; the operators that turn it into a clip are left to the
// caller. A record without a clip path writes nothing.
void write_clip_path(PdfPageContext& page, const Rc<Record>& record) {
  if (const Path* path = clip_path_of(record)) write_path_items(page, 0, 0, *path);
}

}  // namespace zarvo::pdf
