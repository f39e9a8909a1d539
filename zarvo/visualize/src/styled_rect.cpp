/*
 * Turns a rectangle's size, corner radii and four optional side strokes into filled and stroked
 * shapes, or into a clip path. Both routes first reduce the input to four corner records, and the
 * path builders take their points from those. styled_rect cuts the outline, clockwise, into runs
 * at the corners where the look changes, and stroke_segment draws each stroked run as a centre
 * line or a filled band. Arcs begin at the path's current point, so a move or line to the arc's
 * start has to come first.
 */
#include "zarvo/visualize/styled_rect.h"

#include <algorithm>

#include "zarvo/layout/corner_geometry.h"

namespace zarvo {

namespace {

using Corners4 = std::array<CornerControlPoints, 4>;
using CP = CornerPoint;

// Corner's values must follow the order in which corners_control_points fills the array.
std::size_t index(Corner c) { return static_cast<std::size_t>(c); }

// A missing stroke counts as zero thickness, so the corner geometry needs no separate case for it.
Abs half(const std::optional<FixedStroke>& s) { return s ? s->thickness * 0.5 : Abs::zero(); }

// Thickness is left out on purpose of the result: sides of equal paint and dash but different
// thickness stay in one run, which stroke_segment can draw as a band of varying width. Two missing
// strokes match; a missing and a present one do not.
bool same_look(const std::optional<FixedStroke>& a, const std::optional<FixedStroke>& b) {
  if (!a || !b) return !a && !b;
  return a->paint == b->paint && a->dash == b->dash;
}

// The strokes of the sides leaving each corner clockwise: top, right, bottom, left.
const std::optional<FixedStroke>& side_after(const SideStrokes& s, Corner c) {
  switch (c) {
    case Corner::TopLeft: return s.top;
    case Corner::TopRight: return s.right;
    case Corner::BottomRight: return s.bottom;
    case Corner::BottomLeft: break;
  }
  return s.left;
}
Corners4 corner_records(Size size, const Corners<RelAbs>& radius, const SideStrokes& strokes) {
  const Sides<Abs> halves{half(strokes.left), half(strokes.top), half(strokes.right), half(strokes.bottom)};
  const Corners<Abs> radii = clamp_corner_radii(radius, corner_max_radius(size, halves));
  // Each flag compares the side arriving at the corner, clockwise, with the side leaving it.
  Corners<bool> same;
  same.top_left = same_look(strokes.left, strokes.top);
  same.top_right = same_look(strokes.top, strokes.right);
  same.bottom_right = same_look(strokes.right, strokes.bottom);
  same.bottom_left = same_look(strokes.bottom, strokes.left);
  return corners_control_points(size, radii, halves, same);
}

bool positive(Abs a) { return a > Abs::zero(); }

// One cubic along the circular arc from the path's current point `start` to `end`.
void arc_to(Path& path, Point start, Point center, Point end) {
  const auto [c1, c2] = arc_control_points(start, center, end);
  path.cubic_to(c1, c2, end);
}

// Moves to `p` for the first corner, else draws a line to it.
void go(Path& path, bool first, Point p) {
  if (first)
    path.move_to(p);
  else
    path.line_to(p);
}

// The current point of a path (the end of its last item).
Point last_point(const Path& path) { return path.items().empty() ? Point{} : path.items().back().end; }

// The start is read from the path, so the path must already stand on the arc's first point; an
// empty path would give the origin.
void arc(Path& path, const CornerControlPoints& c, CP center, CP end) {
  arc_to(path, last_point(path), corner_point(c, center), corner_point(c, end));
}

Path fill_path(const Corners4& corners) {
  Path path;
  // Four corners of at most two items each (a move or line, then a cubic) and the closing item
  // make 9.
  path.reserve(9);
  bool first = true;
  for (const CornerControlPoints& c : corners) {
    if (positive(corner_outline_radius(c))) {
      go(path, first, corner_point(c, CP::OutlineStart));
      arc(path, c, CP::OutlineCenter, CP::OutlineEnd);
    } else {
      go(path, first, corner_point(c, CP::OutlineCenter));
    }
    first = false;
  }
  path.close_path();
  return path;
}

// The corners from k (exclusive) to m (exclusive) clockwise; all other three when k == m.
std::vector<Corner> between(Corner k, Corner m) {
  // From TopLeft to BottomRight this gives TopRight alone; neighbouring corners give an empty
  // list.
  std::vector<Corner> out;
  for (Corner c = corner_next(k); c != m; c = corner_next(c)) out.push_back(c);
  return out;
}

struct Segment {
  Shape shape;
  bool filled;
};

// The run goes clockwise from k to m, and k == m means the whole way round. `stroke` belongs to
// the side leaving k; a dashed run takes its thickness throughout, even where a later side
// differs.
Segment stroke_segment(Corner k, Corner m, const Corners4& cs, const FixedStroke& stroke) {
  const bool closed = k == m;
  auto at = [&](Corner c) -> const CornerControlPoints& { return cs[index(c)]; };

  // 1. Stroked when dashed, or when every corner on the way joins equal halves that fit the
  // corner's arc; otherwise the band between the outer and inner edges is filled.
  bool stroked = stroke.dash && !stroke.dash->array.empty();
  if (!stroked) {
    stroked = true;
    std::vector<Corner> way{k};
    for (Corner c : between(k, m)) way.push_back(c);
    // In a closed run m is k, which is already in the list.
    if (!closed) way.push_back(m);
    for (Corner c : way) {
      const CornerControlPoints& p = at(c);
      // With halves of 2, a radius of 5 gives a limit of 3 and passes, while a radius of 3 gives 1
      // and forces a band. A sharp corner has limit 0, so any visible thickness there is filled.
      const Abs limit = abs_max(Abs::zero(), p.radius - p.stroke_before);
      if (!(p.stroke_after == p.stroke_before && p.stroke_before <= limit)) stroked = false;
    }
  }

  Path path;
  if (stroked) {
    const CornerControlPoints& pk = at(k);
    // An open run starts at the middle of the corner's arc, where the run before it stops, so the
    // two share the rounding.
    if (!closed && positive(corner_outline_radius(pk))) {
      path.move_to(corner_point(pk, CP::OutlineMid));
      arc(path, pk, CP::OutlineCenter, CP::OutlineEnd);
    } else {
      path.move_to(corner_point(pk, CP::OutlineEnd));
    }
    for (Corner j : between(k, m)) {
      const CornerControlPoints& pj = at(j);
      if (positive(corner_outline_radius(pj))) {
        path.line_to(corner_point(pj, CP::OutlineStart));
        arc(path, pj, CP::OutlineCenter, CP::OutlineEnd);
      } else {
        path.line_to(corner_point(pj, CP::OutlineEnd));
      }
    }
    const CornerControlPoints& pm = at(m);
    path.line_to(corner_point(pm, CP::OutlineStart));
    // A closed run takes the whole arc, back to the OutlineEnd where it began.
    if (positive(corner_outline_radius(pm))) arc(path, pm, CP::OutlineCenter, closed ? CP::OutlineEnd : CP::OutlineMid);
    return {Shape{Geometry::path(std::move(path)), std::nullopt, stroke}, false};
  }

  auto outer_through = [&](const CornerControlPoints& pj) {
    if (positive(pj.radius)) {
      path.line_to(corner_point(pj, CP::OuterStart));
      arc(path, pj, CP::OuterArcCenter, CP::OuterEnd);
    } else {
      path.line_to(corner_point(pj, CP::OuterCorner));
    }
  };
  auto inner_back = [&](const CornerControlPoints& pj) {
    path.line_to(corner_point(pj, CP::InnerEnd));
    if (positive(corner_inner_radius(pj))) arc(path, pj, CP::InnerCenter, CP::InnerStart);
  };

  const CornerControlPoints& pk = at(k);
  // The band is a single path: round the outer edge clockwise, across at k, then back along the
  // inner edge. The opposite directions keep the middle empty even under a non-zero winding rule.
  if (closed) {
    path.move_to(corner_point(pk, CP::InnerEnd));
    path.line_to(corner_point(pk, CP::OuterEnd));
    for (Corner j : between(k, m)) outer_through(at(j));
    if (positive(pk.radius)) {
      outer_through(pk);
    } else {
      path.line_to(corner_point(pk, CP::OuterCorner));
      path.line_to(corner_point(pk, CP::OuterEnd));
    }
    // The inner edge counter-clockwise: k, previous(k), ..., next(k).
    for (Corner j = k;; j = corner_prev(j)) {
      inner_back(at(j));
      if (j == corner_next(k)) break;
    }
  } else {
    path.move_to(corner_point(pk, CP::InnerEnd));
    if (positive(corner_inner_radius(pk))) arc(path, pk, CP::InnerCenter, CP::InnerMid);
    if (positive(pk.radius)) {
      path.line_to(corner_point(pk, CP::OuterMid));
      arc(path, pk, CP::OuterArcCenter, CP::OuterEnd);
    } else {
      path.line_to(corner_point(pk, CP::OuterCorner));
      path.line_to(corner_point(pk, CP::OuterEnd));
    }
    const std::vector<Corner> mid = between(k, m);
    for (Corner j : mid) outer_through(at(j));
    const CornerControlPoints& pm = at(m);
    path.line_to(corner_point(pm, CP::OuterStart));
    if (positive(pm.radius)) arc(path, pm, CP::OuterArcCenter, CP::OuterMid);
    path.line_to(corner_point(pm, CP::InnerMid));
    if (positive(corner_inner_radius(pm))) arc(path, pm, CP::InnerCenter, CP::InnerStart);
    // Reversed, because the inner edge is walked from m back to k.
    for (auto it = mid.rbegin(); it != mid.rend(); ++it) inner_back(at(*it));
  }
  // Closing draws the last straight piece of the inner edge, back to the InnerEnd of k where both
  // forms start.
  path.close_path();
  // The thickness is now part of the geometry, so the stroke's paint becomes the fill.
  return {Shape{Geometry::path(std::move(path)), stroke.paint, std::nullopt}, true};
}

// Both parts must be zero; parts that merely cancel at one size still take the general route.
bool radius_is_zero(const Corners<RelAbs>& r) {
  for (const RelAbs* c : {&r.top_left, &r.top_right, &r.bottom_right, &r.bottom_left})
    if (!c->ratio.is_zero() || !c->abs.is_zero()) return false;
  return true;
}

}  // namespace

std::vector<Shape> styled_rect(Size size, const Corners<RelAbs>& radius, const std::optional<Paint>& fill,
                               const SideStrokes& strokes) {
  // 1. The common plain rectangle.
  if (strokes.is_uniform() && radius_is_zero(radius)) return {Shape{Geometry::rect(size), fill, strokes.top}};

  // 2.-4. Half thicknesses, clamped radii and the corner records.
  const Corners4 corners = corner_records(size, radius, strokes);
  std::vector<Shape> out;

  // 5. The fill, beneath every stroke.
  if (fill) out.push_back(Shape{Geometry::path(fill_path(corners)), fill, std::nullopt});
  // Where the next stroked segment goes: after the fill, if there is one, and before the bands.
  std::size_t insert_at = out.size();

  // 6. One look all round: a single closed segment.
  const bool all_same = std::ranges::all_of(corners, [](const CornerControlPoints& c) { return c.same; });
  if (all_same) {
    // All looks match here, so a missing top stroke means that no side has one.
    if (strokes.top) out.push_back(stroke_segment(Corner::TopLeft, Corner::TopLeft, corners, *strokes.top).shape);
    return out;
  }

  // 7. Otherwise one segment per run of corners that join equal looks.
  Corner start = Corner::TopLeft;
  // Starting where the look changes keeps a run from being split at the start. With a red top and
  // three blue sides, the runs are TopLeft to TopRight and TopRight round to TopLeft.
  for (Corner c : kCorners) {
    if (!corners[index(c)].same) {
      start = c;
      break;
    }
  }
  Corner seg_start = start, at = start;
  // steps counts the corners passed; at 4 the walk is back at start, and the inner loop must stop
  // there too.
  for (int steps = 0; steps < 4;) {
    at = corner_next(at);
    ++steps;
    while (steps < 4 && corners[index(at)].same) {
      at = corner_next(at);
      ++steps;
    }
    if (const auto& stroke = side_after(strokes, seg_start)) {
      Segment seg = stroke_segment(seg_start, at, corners, *stroke);
      // 8. Stroked segments before the filled bands.
      if (seg.filled) {
        out.push_back(std::move(seg.shape));
      } else {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(insert_at), std::move(seg.shape));
        // Advancing keeps stroked segments in clockwise order: fill, band A, then stroked B and C
        // end as fill, B, C, A.
        ++insert_at;
      }
    }
    seg_start = at;
  }
  return out;
}

// Follows the inner edge of the strokes, so clipped content does not cover them.
Path clip_rect(Size size, const Corners<RelAbs>& radius, const SideStrokes& strokes) {
  const Corners4 corners = corner_records(size, radius, strokes);
  Path path;
  bool first = true;
  for (const CornerControlPoints& c : corners) {
    if (positive(corner_inner_radius(c))) {
      go(path, first, corner_point(c, CP::InnerStart));
      arc(path, c, CP::InnerCenter, CP::InnerEnd);
    } else {
      go(path, first, corner_point(c, CP::InnerCorner));
    }
    first = false;
  }
  path.close_path();
  return path;
}

void frame_fill_and_stroke(Frame& frame, const std::optional<Paint>& fill, const SideStrokes& strokes,
                           const Sides<RelAbs>& outset, const Corners<RelAbs>& radius, Span span) {
  const OutsetBox box = outset_box(frame.size(), outset);
  // Collected first and prepended in one call: prepending shape by shape would reverse them and
  // put the fill above the strokes.
  std::vector<FrameEntry> entries;
  for (Shape& shape : styled_rect(box.size, radius, fill, strokes)) entries.push_back({box.pos, shape_item(std::move(shape), span)});
  frame_prepend_entries(frame, entries);
}

}  // namespace zarvo
