/*
 * Gathers boxes around what a frame actually draws, as opposed to the frame's own size, and tests
 * such boxes for overlap. Collection walks the frame's entries recursively, carrying the absolute
 * position down and appending boxes in points to one shared vector, with y growing downwards. The
 * remaining functions work on finished boxes: one merges a list into its bounds, the other
 * compares a pair.
 */
#include "frame_ink.h"

#include <algorithm>
#include <cmath>

#include "zarvo/text/text_item.h"
#include "zarvo/visualize/shape.h"

namespace zarvo::math {

namespace {

void add_box(std::vector<InkBox>& out, double x0, double y0, double x1, double y1) {
  // One infinite or NaN edge would spoil the merged bounds and every comparison, so such a box is
  // dropped whole.
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1))) return;
  out.push_back(InkBox{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)});
}

// Each glyph's outline box, from the run's start on its baseline.
void text_ink(const TextItem& text, double x, double y, std::vector<InkBox>& out) {
  const double size = text.size.pt.get();
  const double per_unit = size / text.font.metrics().units_per_em;
  for (const Glyph& g : text.glyphs) {
    if (const std::optional<GlyphBounds> b = text.font.glyph_bounds(g.id)) {
      const double gx = x + g.x_offset.v.get() * size;
      // Font units grow upwards and the page downwards, hence the swap of y_max and y_min. At size
      // 10 with 1000 units per em, a glyph from -200 to 700 on a baseline at 50 covers 43 to 52.
      add_box(out, gx + b->x_min * per_unit, y - b->y_max * per_unit, gx + b->x_max * per_unit, y - b->y_min * per_unit);
    }
    // The advance applies even to a glyph without bounds, such as a space, so later glyphs keep
    // their place.
    x += g.x_advance.v.get() * size;
  }
}

// The shape's points (a path's control points included: they bound its curves), widened by
// half the stroke.
void shape_ink(const Shape& shape, double x, double y, std::vector<InkBox>& out) {
  // Starting from zero puts the shape's origin in the box, which is right for lines and
  // rectangles, as they begin there.
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  auto take = [&](Point p) {
    x0 = std::min(x0, p.x.pt.get());
    y0 = std::min(y0, p.y.pt.get());
    x1 = std::max(x1, p.x.pt.get());
    y1 = std::max(y1, p.y.pt.get());
  };
  switch (shape.geometry.kind()) {
    case GeometryKind::Line: take(shape.geometry.as_line()); break;
    case GeometryKind::Rect: take(Point{{shape.geometry.as_rect().x, shape.geometry.as_rect().y}}); break;
    case GeometryKind::Path: {
      bool first = true;
      for (const PathItem& item : shape.geometry.as_path().items()) {
        if (item.kind == PathItemKind::ClosePath) continue;
        if (first) {
          // A path need not touch its origin, so its first point replaces the zero start.
          x0 = x1 = item.end.x.pt.get();
          y0 = y1 = item.end.y.pt.get();
          first = false;
        }
        if (item.kind == PathItemKind::CubicTo) {
          take(item.c1);
          take(item.c2);
        }
        take(item.end);
      }
      // A path with no points leaves no ink, not even a box as wide as its stroke.
      if (first) return;
      break;
    }
  }
  const double half = shape.stroke ? shape.stroke->thickness.pt.get() / 2 : 0;
  // A line to (10, 0) with a stroke of 1, placed at (2, 5), gives 1.5 to 12.5 across and 4.5 to
  // 5.5 down.
  add_box(out, x + x0 - half, y + y0 - half, x + x1 + half, y + y1 + half);
}

}  // namespace

void collect_ink(const Frame& frame, Point at, std::vector<InkBox>& out) {
  for (const FrameEntry& entry : frame.items()) {
    const double x = (at.x + entry.pos.x).pt.get(), y = (at.y + entry.pos.y).pt.get();
    const FrameItem& item = entry.item;
    switch (item.kind()) {
      case FrameItemKind::Group: {
        const GroupItem& group = item.as_group();
        const Transform& t = group.transform;
        // A group that is merely shifted is entered for exact boxes. Under scaling or skew it
        // yields one box around its whole transformed frame, blank space included.
        if (t.sx == Ratio::of(1.0) && t.sy == Ratio::of(1.0) && t.kx.is_zero() && t.ky.is_zero()) {
          collect_ink(group.frame, Point{{Abs::points(x) + t.tx, Abs::points(y) + t.ty}}, out);
        } else {
          const TransformedBounds b = transformed_bounds(t, group.frame.size());
          add_box(out, x + b.min.x.pt.get(), y + b.min.y.pt.get(), x + (b.min.x + b.size.x).pt.get(),
                  y + (b.min.y + b.size.y).pt.get());
        }
        break;
      }
      case FrameItemKind::Text:
        if (const TextItem* text = text_item_if(item)) text_ink(*text, x, y, out);
        break;
      case FrameItemKind::Shape:
        if (const Shape* shape = frame_item_shape(item)) shape_ink(*shape, x, y, out);
        break;
      case FrameItemKind::Image: add_box(out, x, y, x + item.size().x.pt.get(), y + item.size().y.pt.get()); break;
      case FrameItemKind::Meta: break;
    }
  }
}

std::optional<InkBox> ink_bounds(const std::vector<InkBox>& boxes) {
  if (boxes.empty()) return std::nullopt;
  // Seeding from the first box, not from zeros, keeps the origin out of the bounds.
  InkBox all = boxes.front();
  for (const InkBox& b : boxes) {
    all.x0 = std::min(all.x0, b.x0);
    all.y0 = std::min(all.y0, b.y0);
    all.x1 = std::max(all.x1, b.x1);
    all.y1 = std::max(all.y1, b.y1);
  }
  return all;
}

bool ink_meets(const InkBox& a, const InkBox& b, double touch) noexcept {
  // The overlap must exceed the tolerance on both axes. Spans 0 to 10 and 9.5 to 20 with a touch
  // of 0.5 do not meet, and at zero touch neither do boxes that merely share an edge.
  return a.x1 > b.x0 + touch && b.x1 > a.x0 + touch && a.y1 > b.y0 + touch && b.y1 > a.y0 + touch;
}

}  // namespace zarvo::math
