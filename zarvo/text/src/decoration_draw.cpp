/*
 * Paints one decoration of one run of glyphs into a frame. A highlight becomes a box placed
 * beneath the frame's content; the other kinds become a line, either in one piece or, when
 * evading, in the stretches left between the points where glyph outlines cross it. Work is done in
 * plain doubles of points with y down, while font data has y up and is negated on the way in.
 * Results pass through finite_or_zero before they become frame lengths.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "zarvo/text/decoration.h"
#include "zarvo/visualize/gradient.h"
#include "zarvo/visualize/pattern.h"
#include "zarvo/visualize/shape.h"

namespace zarvo {
namespace {

double finite_or_zero(double v) noexcept { return std::isfinite(v) ? v : 0.0; }

// The x positions at which a glyph outline crosses the horizontal line y = `line` (frame
// coordinates, y down). Curves are followed in short straight pieces.
class CrossingSink final : public OutlineSink {
 public:
  // `x0` is the glyph's origin in the frame, `scale` takes design units to points, and `line` is
  // measured from the baseline, as map() adds no y origin. Hits are appended to `out`, which must
  // outlive the sink.
  CrossingSink(double x0, double scale, double line, std::vector<double>& out)
      : x0_(x0), scale_(scale), line_(line), out_(out) {}

  void move_to(double x, double y) override {
    start_ = last_ = map(x, y);
  }
  void line_to(double x, double y) override { segment(map(x, y)); }
  void quad_to(double x1, double y1, double x, double y) override {
    // The start is copied because segment() moves last_ with every piece. Counting starts at 1 as
    // the start is already known, and the last step has t = 1, which lands on the curve's end.
    const Pt a = last_, b = map(x1, y1), c = map(x, y);
    for (int i = 1; i <= kSteps; ++i) {
      const double t = double(i) / kSteps, u = 1 - t;
      segment({u * u * a.x + 2 * u * t * b.x + t * t * c.x, u * u * a.y + 2 * u * t * b.y + t * t * c.y});
    }
  }
  void cubic_to(double x1, double y1, double x2, double y2, double x, double y) override {
    const Pt a = last_, b = map(x1, y1), c = map(x2, y2), d = map(x, y);
    for (int i = 1; i <= kSteps; ++i) {
      const double t = double(i) / kSteps, u = 1 - t;
      segment({u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * c.x + t * t * t * d.x,
               u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * c.y + t * t * t * d.y});
    }
  }
  // The closing edge can cross the line as well, so it is tested like a drawn one.
  void close() override { segment(start_); }

 private:
  struct Pt {
    double x, y;
  };
  static constexpr int kSteps = 16;
  Pt map(double x, double y) const { return {x0_ + x * scale_, -y * scale_}; }
  void segment(Pt to) {
    const Pt from = last_;
    last_ = to;
    if ((from.y - line_) * (to.y - line_) > 0 || from.y == to.y) return;
    const double t = (line_ - from.y) / (to.y - from.y);
    out_.push_back(from.x + t * (to.x - from.x));
  }

  double x0_, scale_, line_;
  std::vector<double>& out_;
  Pt start_{0, 0}, last_{0, 0};
};

// The paint a line takes from the text's fill: gradients and patterns are laid over the
// parent (the line), never the segment itself.
Paint line_paint(const Paint& fill) {
  if (fill.kind() == PaintKind::Gradient) return Paint::gradient(gradient_with_relative(fill.as_gradient(), RelativeTo::Parent));
  return fill;
}

void push_segment(Frame& frame, double from, double to, double y, const FixedStroke& stroke, bool background,
                  std::optional<double> min_width) {
  const double length = to - from;
  // Also rejects negative lengths, which arise when trimming leaves nothing of a stretch. A line
  // drawn whole passes no minimum.
  if (min_width && length < *min_width) return;
  Shape shape{Geometry::line(Point{{Abs::points(finite_or_zero(length)), Abs::zero()}}), std::nullopt, stroke};
  const Point origin{{Abs::points(finite_or_zero(from)), Abs::points(finite_or_zero(y))}};
  FrameItem item = shape_item(std::move(shape), Span::detached());
  if (background) {
    // Index 0 puts the line beneath what the frame already holds; a push puts it on top.
    frame_insert(frame, 0, origin, std::move(item));
  } else {
    frame_push(frame, origin, std::move(item));
  }
}

void draw_line(Frame& frame, const Decoration& deco, const TextItem& item, double w, double shift, Point pos) {
  const Font& font = item.font;
  const double s = item.size.pt.get();
  const FontMetrics& fm = font.metrics();
  const LineMetrics& m = deco.kind == DecorationKind::Underline     ? fm.underline
                         : deco.kind == DecorationKind::Overline    ? fm.overline
                                                                    : fm.strikethrough;
  // Relative to the baseline, positive downwards, so the font's position changes sign while a
  // custom offset does not. A position of -0.1em at 10pt gives 1pt below the baseline; a shift of
  // 3pt then lifts it to 2pt above.
  const double offset =
      (deco.offset.is_custom() ? deco.offset.get().pt.get() : finite_or_zero(-m.position.v.get() * s)) - shift;

  // Stands in for the parts of the stroke left `auto`: the text's own paint and the font's
  // thickness at the size of this run.
  FixedStroke fallback;
  fallback.paint = line_paint(item.fill);
  fallback.thickness = Abs::points(finite_or_zero(m.thickness.v.get() * s));
  const FixedStroke stroke = stroke_unwrap_or(deco.stroke, fallback);

  const double x = pos.x.pt.get(), y = pos.y.pt.get();
  const double gap = 0.08 * s, min_width = 0.162 * s;
  const double extent = deco.extent.pt.get();
  const double start = x - extent, end = x + w + extent;
  const bool evade = deco.evade && deco.kind != DecorationKind::Strikethrough;
  if (!evade) {
    push_segment(frame, start, end, y + offset, stroke, deco.background, std::nullopt);
    return;
  }

  std::vector<double> crossings;
  const double scale = s / font.units_per_em();
  double pen = x;
  for (const Glyph& g : item.glyphs) {
    const double gx = pen + g.x_offset.v.get() * s;
    pen += g.x_advance.v.get() * s;
    const auto box = font.glyph_bounds(g.id);
    // Spares the outline when the line misses the glyph's box. With y from -200 to 700 and a scale
    // of 0.01 the box spans -7 to 2, so an offset of 1 is examined and 3 is skipped.
    if (!box || offset < -box->y_max * scale || offset > -box->y_min * scale) continue;
    std::vector<double> hits;
    CrossingSink sink(gx, scale, offset, hits);
    font.glyph_outline(g.id, sink);
    for (double h : hits) {
      if (h >= x && h <= x + w) crossings.push_back(h);
    }
  }
  // A position that is not a number would make the order undefined: drop it before sorting.
  crossings.erase(std::remove_if(crossings.begin(), crossings.end(), [](double v) { return !std::isfinite(v); }),
                  crossings.end());
  // The ends are put one gap further out so that the trimming below gives back exactly `start` and
  // `end`. At 10pt the gap is 0.8: for a line from 0 to 20 with crossings at 5 and 7, the pieces
  // are 0 to 4.2 and 7.8 to 20, while 5.8 to 6.2 falls under the minimum of 1.62.
  crossings.push_back(start - gap);
  crossings.push_back(end + gap);
  std::sort(crossings.begin(), crossings.end());
  for (std::size_t i = 0; i + 1 < crossings.size(); ++i) {
    const double l = crossings[i], r = crossings[i + 1];
    if (r - l < gap) continue;
    push_segment(frame, l + gap, r - gap, y + offset, stroke, deco.background, min_width);
  }
}

// The rectangle of a highlight with its corners rounded (radii clamped to half the shorter side).
Geometry highlight_geometry(Size size, const Corners<Rel>& radius) {
  const double w = size.x.pt.get(), h = size.y.pt.get();
  const double half = std::max(0.0, std::min(std::abs(w), std::abs(h)) / 2);
  // The ratio is of half the shorter side: in a 20pt by 10pt box, 50% + 1pt is 3.5pt. The upper
  // clamp keeps two corners on one side from overlapping.
  auto r = [&](const Rel& rel) {
    return std::clamp(finite_or_zero(rel.rel.v.get() * half + rel.abs.abs.pt.get()), 0.0, half);
  };
  const double tl = r(radius.top_left), tr = r(radius.top_right), br = r(radius.bottom_right), bl = r(radius.bottom_left);
  if (tl == 0 && tr == 0 && br == 0 && bl == 0) return Geometry::rect(size);
  constexpr double k = 0.5522847498;  // a quarter circle as one cubic
  auto pt = [](double px, double py) { return Point{{Abs::points(px), Abs::points(py)}}; };
  Path p;
  // Runs clockwise from the end of the top left corner. A corner of radius 0 needs no curve, as
  // the line before it already ends in the corner.
  p.move_to(pt(tl, 0));
  p.line_to(pt(w - tr, 0));
  if (tr > 0) p.cubic_to(pt(w - tr + k * tr, 0), pt(w, tr - k * tr), pt(w, tr));
  p.line_to(pt(w, h - br));
  if (br > 0) p.cubic_to(pt(w, h - br + k * br), pt(w - br + k * br, h), pt(w - br, h));
  p.line_to(pt(bl, h));
  if (bl > 0) p.cubic_to(pt(bl - k * bl, h), pt(0, h - bl + k * bl), pt(0, h - bl));
  p.line_to(pt(0, tl));
  if (tl > 0) p.cubic_to(pt(0, tl - k * tl), pt(tl - k * tl, 0), pt(tl, 0));
  p.close_path();
  return Geometry::path(std::move(p));
}

void draw_highlight(Frame& frame, const Decoration& deco, const TextItem& item, double w, double shift, Point pos) {
  const Font& font = item.font;
  const double s = item.size.pt.get();
  const FontMetrics& m = font.metrics();
  const bool top_bounds = std::holds_alternative<TopEdgeMetric>(deco.top_edge) &&
                          std::get<TopEdgeMetric>(deco.top_edge) == TopEdgeMetric::Bounds;
  const bool bottom_bounds = std::holds_alternative<BottomEdgeMetric>(deco.bottom_edge) &&
                             std::get<BottomEdgeMetric>(deco.bottom_edge) == BottomEdgeMetric::Bounds;
  std::optional<std::pair<double, double>> box;  // (y max, y min) in design units
  // The run's glyph boxes are joined just when an edge asks for bounds. If no glyph has a box,
  // that edge falls back to the baseline.
  if (top_bounds || bottom_bounds) {
    for (const Glyph& g : item.glyphs) {
      if (auto b = font.glyph_bounds(g.id)) {
        box = box ? std::pair(std::max(box->first, b->y_max), std::min(box->second, b->y_min))
                  : std::pair(b->y_max, b->y_min);
      }
    }
  }
  auto length = [&](const Length& l) { return finite_or_zero(l.abs.pt.get() + l.em.v.get() * s); };
  auto em = [&](Em e) { return finite_or_zero(e.v.get() * s); };
  // `top` and `bottom` are heights above the baseline, positive upwards. An ascender of 0.8em and
  // a descender of -0.2em at 10pt give 8 and -2, so the box is 10pt high and starts 8pt above the
  // baseline.
  double top = 0;
  if (const Length* l = std::get_if<Length>(&deco.top_edge)) {
    top = length(*l);
  } else {
    switch (std::get<TopEdgeMetric>(deco.top_edge)) {
      case TopEdgeMetric::Ascender: top = em(m.ascender); break;
      case TopEdgeMetric::CapHeight: top = em(m.cap_height); break;
      case TopEdgeMetric::XHeight: top = em(m.x_height); break;
      case TopEdgeMetric::Baseline: top = 0; break;
      case TopEdgeMetric::Bounds: top = box ? em(font.to_em(box->first)) : 0; break;
    }
  }
  double bottom = 0;
  if (const Length* l = std::get_if<Length>(&deco.bottom_edge)) {
    bottom = length(*l);
  } else {
    switch (std::get<BottomEdgeMetric>(deco.bottom_edge)) {
      case BottomEdgeMetric::Baseline: bottom = 0; break;
      case BottomEdgeMetric::Descender: bottom = em(m.descender); break;
      case BottomEdgeMetric::Bounds: bottom = box ? em(font.to_em(box->second)) : 0; break;
    }
  }
  const double extent = deco.extent.pt.get();
  const Size size{{Abs::points(finite_or_zero(w + 2 * extent)), Abs::points(finite_or_zero(top - bottom))}};
  const Point origin{{Abs::points(finite_or_zero(pos.x.pt.get() - extent)),
                      Abs::points(finite_or_zero(pos.y.pt.get() - top - shift))}};

  std::vector<FrameEntry> entries;
  const Geometry geometry = highlight_geometry(size, deco.radius);
  const auto& sd = deco.sides;
  const bool uniform = sd.is_uniform();
  // One shape when every side is stroked alike (or none is); else the fill and a line per side.
  entries.push_back({origin, shape_item(Shape{geometry, deco.fill, uniform ? sd.top : std::nullopt}, Span::detached())});
  if (!uniform) {
    const double wd = size.x.pt.get(), ht = size.y.pt.get();
    struct SideLine {
      const std::optional<FixedStroke>* stroke;
      double x0, y0, x1, y1;
    };
    // Start and end are relative to the box's top left corner. The lines are added after the fill,
    // so they paint over it.
    const SideLine lines[] = {{&sd.top, 0, 0, wd, 0}, {&sd.right, wd, 0, wd, ht}, {&sd.bottom, 0, ht, wd, ht},
                              {&sd.left, 0, 0, 0, ht}};
    for (const SideLine& l : lines) {
      if (!*l.stroke) continue;
      const Point at{{origin.x + Abs::points(l.x0), origin.y + Abs::points(l.y0)}};
      Shape line{Geometry::line(Point{{Abs::points(l.x1 - l.x0), Abs::points(l.y1 - l.y0)}}), std::nullopt, *l.stroke};
      entries.push_back({at, shape_item(std::move(line), Span::detached())});
    }
  }
  frame_prepend_entries(frame, entries);
}

}  // namespace

// `pos` is the start of the run on its baseline and `width` the run's width; a positive `shift`
// moves the decoration up.
void draw_decoration(Frame& frame, const Decoration& deco, const TextItem& item, Abs width, Abs shift, Point pos) {
  if (deco.kind == DecorationKind::Highlight) {
    draw_highlight(frame, deco, item, width.pt.get(), shift.pt.get(), pos);
  } else {
    draw_line(frame, deco, item, width.pt.get(), shift.pt.get(), pos);
  }
}

}  // namespace zarvo
