#pragma once

// A glyph's outline as a path in points, placed where the glyph is drawn: y grows downward
// and the baseline lies at y = 0. Decorations that evade descenders test their line against it.

#include <vector>

#include "zarvo/layout/geometry.h"
#include "zarvo/text/font.h"

namespace zarvo {

struct OutlineElement {
  enum class Kind : std::uint8_t { MoveTo, LineTo, QuadTo, CubicTo, Close };
  Kind kind;
  Point p[3];
};

class GlyphOutlinePath final : public OutlineSink {
 public:
  GlyphOutlinePath(double units_per_em, Abs font_size, double x_offset) noexcept
      : units_per_em_(units_per_em), font_size_(font_size), x_offset_(x_offset) {}
  void move_to(double x, double y) override { push(OutlineElement::Kind::MoveTo, {map(x, y)}); }
  void line_to(double x, double y) override { push(OutlineElement::Kind::LineTo, {map(x, y)}); }
  void quad_to(double x1, double y1, double x, double y) override {
    push(OutlineElement::Kind::QuadTo, {map(x1, y1), map(x, y)});
  }
  void cubic_to(double x1, double y1, double x2, double y2, double x, double y) override {
    push(OutlineElement::Kind::CubicTo, {map(x1, y1), map(x2, y2), map(x, y)});
  }
  void close() override { push(OutlineElement::Kind::Close, {}); }
  const std::vector<OutlineElement>& path() const noexcept { return path_; }

  // Font units to points: scaled to the size, y flipped, x moved to the glyph's origin.
  Point map(double x, double y) const noexcept;

 private:
  void push(OutlineElement::Kind kind, std::initializer_list<Point> points) {
    OutlineElement e{kind, {}};
    std::size_t i = 0;
    for (Point p : points) e.p[i++] = p;
    path_.push_back(e);
  }
  double units_per_em_;
  Abs font_size_;
  double x_offset_;
  std::vector<OutlineElement> path_;
};

}  // namespace zarvo
