// The gradient record and what is done with a gradient: sampling, the sharp and repeated
// variants, the placement, the aspect correction and the source text.

#include "zarvo/visualize/gradient.h"

#include <bit>
#include <cmath>
#include <numbers>
#include <string>

#include "src/gradient_internal.h"
#include "zarvo/foundations/repr.h"

namespace zarvo {

namespace {

struct GradientRecord final : Record {
  explicit GradientRecord(GradientData d);
  GradientData data;
};

// The stop count goes in ahead of the stops, and an absent placement is written as 2. The geometry
// fields are hashed for every kind, so a field that a kind does not use should keep its default,
// or gradients that look alike will differ.
void hash_gradient(const Record& r, HashSink& sink) {
  const GradientData& d = static_cast<const GradientRecord&>(r).data;
  sink.write_u8(static_cast<std::uint8_t>(d.kind));
  sink.write_size(d.stops.size());
  for (const GradientStop& s : d.stops) {
    hash_color(s.color, sink);
    sink.write_f64(s.offset);
  }
  sink.write_u8(static_cast<std::uint8_t>(d.space));
  sink.write_u8(d.relative ? static_cast<std::uint8_t>(*d.relative) : 2);
  sink.write_bool(d.anti_alias);
  for (double x : {d.angle.rad.get(), d.center_x, d.center_y, d.radius, d.focal_x, d.focal_y, d.focal_radius}) {
    sink.write_f64(x);
  }
}

// The same fields as the hash: two gradients built from the same arguments are equal.
bool gradient_equals(const Record& a, const Record& b) {
  const GradientData& x = static_cast<const GradientRecord&>(a).data;
  const GradientData& y = static_cast<const GradientRecord&>(b).data;
  // The stop counts must be known to match before the loop below indexes both lists with one
  // counter.
  if (x.kind != y.kind || x.stops.size() != y.stops.size() || x.space != y.space || x.relative != y.relative ||
      x.anti_alias != y.anti_alias) {
    return false;
  }
  for (std::size_t i = 0; i < x.stops.size(); ++i) {
    if (!color_eq(x.stops[i].color, y.stops[i].color) || x.stops[i].offset != y.stops[i].offset) return false;
  }
  return x.angle.rad.get() == y.angle.rad.get() && x.center_x == y.center_x && x.center_y == y.center_y &&
         x.radius == y.radius && x.focal_x == y.focal_x && x.focal_y == y.focal_y && x.focal_radius == y.focal_radius;
}

// Declared ahead because the operations table needs repr_gradient, while the body stands with the
// other source text helpers further down.
Str repr_of(const GradientData& d);
Str repr_gradient(const Record& r) { return repr_of(static_cast<const GradientRecord&>(r).data); }

constexpr RecordOps kGradientOps{
    .kind = "gradient",
    .destroy = &destroy_record<GradientRecord>,
    .hash = &hash_gradient,
    .repr = &repr_gradient,
    .equals = &gradient_equals,
};

// Defined after the table whose address it hands to the base; the table in turn needs the complete
// record type for its destroy entry.
GradientRecord::GradientRecord(GradientData d) : Record(&kGradientOps), data(std::move(d)) {}

constexpr double kTau = 2 * std::numbers::pi;

// x reduced to [0, period): the floating remainder, plus the period when negative.
double reduce(double x, double period) noexcept {
  // fmod keeps the sign of x: for a period of 360, -90 stays -90 and then becomes 270. An infinite
  // or NaN x yields NaN, which gradient_sample and correct_aspect_ratio replace by 0.
  double r = std::fmod(x, period);
  if (r < 0) r += period;
  return r;
}

// NaN fails both comparisons and passes through unchanged.
double clamp_position(double t) noexcept { return t < 0 ? 0 : (t > 1 ? 1 : t); }

// Drops every stop equal to the one before it (same colour, same offset), in place.
void dedup(std::vector<GradientStop>& stops) {
  // `kept` is both the write position and the count of survivors. It never runs ahead of i, so no
  // unread stop is overwritten, and each stop is compared with the last survivor.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (kept > 0 && stops[kept - 1].offset == stops[i].offset && color_eq(stops[kept - 1].color, stops[i].color)) {
      continue;
    }
    stops[kept++] = stops[i];
  }
  stops.resize(kept);
}

}  // namespace

Gradient make_gradient(GradientData data) {
  // Read before the move below empties `data`; the kind is stored beside the record as well as in
  // it.
  const auto kind = static_cast<std::uint8_t>(data.kind);
  return Gradient{Rc<GradientRecord>::make(std::move(data)), kind};
}

// The cast is unchecked, so the handle must hold a GradientRecord. The reference lasts only as
// long as that record.
const GradientData& gradient_data(const Gradient& g) noexcept {
  return static_cast<const GradientRecord*>(g.record.record())->data;
}

// Needs at least two stops in rising offset order. With offsets 0, 0.5 and 1 and t = 0.75, two
// stops lie below t, so the pair is 0.5 and 1 and the weight of the later one is 0.25 / 0.5 = 0.5.
Color sample_stops(const std::vector<GradientStop>& stops, ColorSpace space, double t) {
  t = clamp_position(t);
  // k: the number of stops whose offset lies strictly below t.
  std::size_t lo = 0, hi = stops.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (t > stops[mid].offset) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  // Kept within [1, size - 1] so that both i - 1 and i are valid: t = 0 has no stop below it and
  // would otherwise pick index -1.
  const std::size_t i = std::min(std::max<std::size_t>(lo, 1), stops.size() - 1);
  const GradientStop& a = stops[i - 1];
  const GradientStop& b = stops[i];
  double w = (t - a.offset) / (b.offset - a.offset);
  // Two stops on one offset: the later one, as just after the edge.
  if (!std::isfinite(w)) w = 1.0;
  // If the mix fails, the later stop's colour stands in, converted so that the result is still in
  // `space`.
  auto mixed = color_mix({1.0 - w, a.color}, {w, b.color}, space);
  return mixed ? *mixed : color_to_space(b.color, space);
}

// Angles wrap and ratios clamp: 450 degrees reduces to 90 and gives 0.25, while a ratio of 120%
// gives 1. An infinite angle has no remainder and samples the start.
Color gradient_sample(const Gradient& g, RatioOrAngle at) {
  double t = at.value;
  if (at.is_angle) {
    t = reduce(at.value, kTau) / kTau;
    if (!(t == t)) t = 0;
  }
  const GradientData& d = gradient_data(g);
  return sample_stops(d.stops, d.space, clamp_position(t));
}

Gradient gradient_with_relative(Gradient g, RelativeTo relative) {
  // A record that get_mut hands out is changed in place. Otherwise the data is copied into a new
  // record, so other holders of the old one do not see the change.
  if (Record* own = g.record.get_mut()) {
    static_cast<GradientRecord*>(own)->data.relative = relative;
    return g;
  }
  GradientData data = gradient_data(g);
  data.relative = relative;
  return make_gradient(std::move(data));
}

// atan answers only between -90 and 90 degrees, so the half turn lost by tan is added back from
// the original angle. For 135 degrees and aspect 2: tan is -1, halved -0.5, atan about -26.6, plus
// 180 gives about 153.4.
double correct_aspect_ratio(double angle, double aspect) noexcept {
  const double r = reduce(angle, kTau);
  double b = std::atan(std::tan(r) / aspect);
  const double d = reduce(angle / (std::numbers::pi / 180.0), 360.0);
  // In the first quarter atan already gives the right angle, so nothing is added.
  if (d <= 90) {
  } else if (d <= 270) {
    b += std::numbers::pi;
  } else {
    b += kTau;
  }
  b = reduce(b, kTau);
  // NaN, as from 0 / 0 with a zero aspect, becomes 0.
  return b == b ? b : 0.0;
}

// Each step gives two stops of one colour, at its start and its end. For n = 2 and s = 0 the
// offsets are 0, 0.5, 0.5, 1, a hard edge; for s = 1 the shift is 1/8 and they are 0, 0.375,
// 0.625, 1. With n = 1 the sampling position would be 0 / 0.
std::vector<GradientStop> sharp_stops(const Gradient& g, std::uint64_t n, double s) {
  std::vector<Color> colors;
  colors.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    colors.push_back(gradient_sample(g, {false, static_cast<double>(i) / static_cast<double>(n - 1)}));
  }
  const double count = static_cast<double>(n), shift = s / (4 * count);
  std::vector<GradientStop> stops;
  stops.reserve(2 * n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // The first start and the last end are not shifted, so the list still covers exactly 0 to 1.
    const double start = static_cast<double>(i) / count + (i > 0 ? shift : 0.0);
    const double end = static_cast<double>(i + 1) / count - (i + 1 < n ? shift : 0.0);
    stops.push_back({colors[i], start});
    stops.push_back({colors[i], end});
  }
  dedup(stops);
  return stops;
}

// For two stops at 0 and 1 and n = 2, the plain copy gives 0, 0.5, 0.5, 1, with both colours at
// the joint. Mirrored, the second copy starts with the colour the first ended on, and dedup merges
// that pair into one stop.
std::vector<GradientStop> repeat_stops(const std::vector<GradientStop>& stops, std::uint64_t n, bool mirror) {
  std::vector<GradientStop> out;
  out.reserve(n * stops.size());
  const double count = static_cast<double>(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    const double base = static_cast<double>(i);
    if (mirror && i % 2 == 1) {
      // Mirrored: the stops run backwards, so that offsets rise again.
      for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
        const double offset = ((1.0 - it->offset) + base) / count;
        out.push_back({it->color, offset == offset ? offset : 0.0});
      }
    } else {
      for (const GradientStop& s : stops) {
        const double offset = (s.offset + base) / count;
        out.push_back({s.color, offset == offset ? offset : 0.0});
      }
    }
  }
  dedup(out);
  return out;
}

// ---- source text -----------------------------------------------------------------------------

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;  // 2^-52

std::string ratio_text(double x) { return ratio_repr(x).str(); }

// Defaults are left out. Each argument written brings its own trailing comma, so the stops can
// follow directly.
void write_space_and_relative(std::string& out, const GradientData& d) {
  if (d.space != ColorSpace::Oklab) {
    out += "space: " + func_repr(color_space_func(d.space).as_func()).str() + ", ";
  }
  if (d.relative) out += "relative: " + str_repr(fixed_string_name(*d.relative)).str() + ", ";
}

enum class OffsetForm : std::uint8_t { Ratio, Angle };

// Also writes the parenthesis that closes the whole constructor call, so it must come last.
void write_stops(std::string& out, const GradientData& d, OffsetForm form) {
  bool first = true;
  for (const GradientStop& s : d.stops) {
    if (!first) out += ", ";
    first = false;
    out += "(" + color_repr(s.color).str() + ", ";
    if (form == OffsetForm::Angle) {
      // A conic offset is a fraction of the turn: 0.25 is written as the angle of 90 degrees.
      out += angle_repr(Angle::radians(s.offset * kTau)).str();
    } else {
      out += ratio_text(s.offset);
    }
    out += ")";
  }
  out += ")";
}

void write_center(std::string& out, std::string_view name, double x, double y) {
  out += std::string(name) + ": (" + ratio_text(x) + ", " + ratio_text(y) + "), ";
}

Str repr_of(const GradientData& d) {
  std::string out;
  switch (d.kind) {
    case GradientKind::Linear: {
      out = "gradient.linear(";
      // Reduced first so that an angle of a full turn more matches the same named direction.
      const double x = reduce(d.angle.rad.get(), kTau);
      const double pi = std::numbers::pi;
      // Left to right is the constructor's default and needs no text.
      if (std::fabs(x) < kEpsilon) {
      } else if (std::fabs(x - pi / 2) < kEpsilon) {
        out += "dir: ttb, ";
      } else if (std::fabs(x - pi) < kEpsilon) {
        out += "dir: rtl, ";
      } else if (std::fabs(x - 3 * pi / 2) < kEpsilon) {
        out += "dir: btt, ";
      } else {
        out += "angle: " + angle_repr(d.angle).str() + ", ";
      }
      write_space_and_relative(out, d);
      write_stops(out, d, OffsetForm::Ratio);
      break;
    }
    case GradientKind::Radial:
      out = "gradient.radial(";
      // The values compared with here have to agree with the constructor's defaults, since an
      // omitted argument is read back as its default.
      if (d.center_x != 0.5 || d.center_y != 0.5) write_center(out, "center", d.center_x, d.center_y);
      if (d.radius != 0.5) out += "radius: " + ratio_text(d.radius) + ", ";
      // An omitted focal centre follows the centre, so it is compared with the centre and not with
      // 0.5.
      if (d.focal_x != d.center_x || d.focal_y != d.center_y) write_center(out, "focal-center", d.focal_x, d.focal_y);
      if (d.focal_radius != 0.0) out += "focal-radius: " + ratio_text(d.focal_radius) + ", ";
      write_space_and_relative(out, d);
      write_stops(out, d, OffsetForm::Ratio);
      break;
    case GradientKind::Conic:
      out = "gradient.conic(";
      if (std::fabs(reduce(d.angle.rad.get(), kTau)) > kEpsilon) out += "angle: " + angle_repr(d.angle).str() + ", ";
      if (d.center_x != 0.5 || d.center_y != 0.5) write_center(out, "center", d.center_x, d.center_y);
      write_space_and_relative(out, d);
      write_stops(out, d, OffsetForm::Angle);
      break;
  }
  return Str(out);
}

}  // namespace

Str gradient_repr(const Gradient& g) { return repr_of(gradient_data(g)); }

}  // namespace zarvo
