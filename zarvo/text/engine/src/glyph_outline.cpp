/*
 * Scales outline points for the path; with zero units per em, a point lands on the glyph's origin,
 * not at infinity or NaN.
 */
#include "glyph_outline.h"

#include <cmath>

namespace zarvo {

Point GlyphOutlinePath::map(double x, double y) const noexcept {
  double sx = x / units_per_em_;
  if (std::isnan(sx)) sx = 0;
  sx *= font_size_.pt.get();
  if (!std::isfinite(sx)) sx = 0;
  double sy = y / units_per_em_;
  if (std::isnan(sy)) sy = 0;
  sy *= font_size_.pt.get();
  const double py = std::isfinite(sy) ? -sy : -0.0;
  return Point::of(sx + x_offset_, py);
}

}  // namespace zarvo
