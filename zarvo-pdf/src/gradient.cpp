// Gradients as shading patterns: linear and radial ones as axial and radial shadings driven
// by a function of their stops, conic ones as a Coons patch mesh of thin wedges.

#include <cmath>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "page.h"
#include "zarvo/visualize/color.h"

namespace zarvo::pdf {

namespace {

// Feeds the same fields gradient_eq compares, since registered gradients are looked up by hash and
// equality together: a field added to one belongs in the other. The stop count goes in first so
// that stop lists of different lengths stay apart from the fields that follow.
Hash128 gradient_hash(const Gradient& g) {
  const GradientData& d = gradient_data(g);
  Hasher h;
  h.write_u8(static_cast<std::uint8_t>(d.kind));
  h.write_size(d.stops.size());
  for (const GradientStop& s : d.stops) {
    for (float c : s.color.components) h.write_u32(std::bit_cast<std::uint32_t>(c));
    h.write_u8(s.color.space);
    h.write_f64(s.offset);
  }
  h.write_u8(static_cast<std::uint8_t>(d.space));
  // An unset choice hashes as 0 and a set one as its value plus 1, so that the first enumerator is
  // not taken for "unset".
  h.write_u8(d.relative ? static_cast<std::uint8_t>(*d.relative) + 1 : 0);
  h.write_bool(d.anti_alias);
  for (double v : {d.angle.rad.get(), d.center_x, d.center_y, d.radius, d.focal_x, d.focal_y, d.focal_radius}) {
    h.write_f64(v);
  }
  return h.finish();
}

bool gradient_eq(const Gradient& a, const Gradient& b) {
  // The shared record settles it without comparing fields. It also makes a gradient equal to
  // itself when it holds a NaN, which the comparisons below would deny.
  if (a.record.get() == b.record.get()) return true;
  const GradientData& x = gradient_data(a);
  const GradientData& y = gradient_data(b);
  if (x.stops.size() != y.stops.size()) return false;
  for (std::size_t i = 0; i < x.stops.size(); ++i) {
    if (!(x.stops[i].color == y.stops[i].color) || x.stops[i].offset != y.stops[i].offset) return false;
  }
  return x.kind == y.kind && x.space == y.space && x.relative == y.relative && x.anti_alias == y.anti_alias &&
         x.angle == y.angle && x.center_x == y.center_x && x.center_y == y.center_y && x.radius == y.radius &&
         x.focal_x == y.focal_x && x.focal_y == y.focal_y && x.focal_radius == y.focal_radius;
}

double nan_to_zero(double v) { return std::isnan(v) ? 0.0 : v; }

// Hue spaces are shaded in Oklab.
ColorSpace shading_space(ColorSpace s) {
  // Hue is an angle, and a reader blends components in a straight line: from 350 to 10 degrees it
  // would pass through 180. The callers sample such gradients finely in their own space and write
  // the samples in Oklab.
  return (s == ColorSpace::Oklch || s == ColorSpace::Hsl || s == ColorSpace::Hsv) ? ColorSpace::Oklab : s;
}

// The Range and Decode pairs and the number of colour values written all come from this count, so
// they must agree for a reader to parse the data.
int component_count(ColorSpace s) { return s == ColorSpace::D65Gray ? 1 : s == ColorSpace::Cmyk ? 4 : 3; }

std::array<float, 4> shading_color(const Color& c, ColorSpace space) {
  std::array<float, 4> v = encode_color(c, space);
  // std::clamp lets NaN through, so it is replaced first. All four values are returned, but
  // callers write just the first component_count(space) of them.
  for (float& x : v) x = std::clamp(std::isnan(x) ? 0.0f : x, 0.0f, 1.0f);
  return v;
}

// With N = 1 the exponential function is a straight blend, C0 + x * (C1 - C0): from 0.2 to 0.6, x
// = 0.25 gives 0.3.
Ref write_exponential(PdfContext& ctx, const Color& c0, const Color& c1, ColorSpace space) {
  const Ref r = ctx.next_ref();
  const int n = component_count(space);
  const auto a = shading_color(c0, space);
  const auto b = shading_color(c1, space);
  Dict d = ctx.pdf.indirect_dict(r);
  d.pair_i32("FunctionType", 2);
  {
    Array range = d.insert("Range").array();
    for (int i = 0; i < n; ++i) range.item_i32(0).item_i32(1);
  }
  d.insert("C0").array().items_f32(std::span(a.data(), n));
  d.insert("C1").array().items_f32(std::span(b.data(), n));
  d.insert("Domain").array().item_i32(0).item_i32(1);
  d.pair_i32("N", 1);
  ctx.pdf.finish_dict(d);
  return r;
}

// Joins one linear piece per pair of neighbouring stops into a function over 0 to 1. Expects at
// least two stops, in rising order of offset.
Ref write_stitching_function(PdfContext& ctx, const GradientData& g, ColorSpace space) {
  const Ref result = ctx.next_ref();
  std::vector<Ref> functions;
  std::vector<double> bounds;
  const bool hue = g.space == ColorSpace::Oklch || g.space == ColorSpace::Hsl || g.space == ColorSpace::Hsv;
  for (std::size_t k = 0; k + 1 < g.stops.size(); ++k) {
    const GradientStop& s0 = g.stops[k];
    const GradientStop& s1 = g.stops[k + 1];
    if (hue) {
      Color prev = s0.color;
      for (int i = 0; i <= 32; ++i) {
        // Walks from the first stop to the second in 32 equal steps: between offsets 0.2 and 0.6,
        // i = 8 gives t = 0.3. Sampling in the gradient's own space follows the hue, and the short
        // pieces between samples are then blended in the shading space.
        const double t = (i / 32.0) * s1.offset + (1 - i / 32.0) * s0.offset;
        const Color s = sample_stops(g.stops, g.space, t);
        functions.push_back(write_exponential(ctx, prev, s, space));
        bounds.push_back(t);
        prev = s;
      }
    }
    bounds.push_back(s1.offset);
    functions.push_back(write_exponential(ctx, s0.color, s1.color, space));
  }
  if (functions.size() == 1) return functions[0];
  // Each piece pushed its end, but a stitching function of k pieces takes k - 1 inner bounds.
  // Stops at 0, 0.3 and 1 make two pieces with ends 0.3 and 1, and just 0.3 is kept.
  bounds.pop_back();
  const int n = component_count(space);
  // The pieces are already written as objects of their own before this dictionary is opened.
  Dict d = ctx.pdf.indirect_dict(result);
  d.pair_i32("FunctionType", 3);
  d.insert("Domain").array().item_i32(0).item_i32(1);
  {
    Array range = d.insert("Range").array();
    for (int i = 0; i < n; ++i) range.item_i32(0).item_i32(1);
  }
  {
    Array fs = d.insert("Functions").array();
    for (Ref f : functions) fs.item_ref(f);
  }
  {
    Array bs = d.insert("Bounds").array();
    for (double b : bounds) bs.item_f32(static_cast<float>(b));
  }
  {
    Array enc = d.insert("Encode").array();
    // Each piece expects its own 0 to 1, so its interval is stretched to that: in the piece from
    // 0.3 to 1, x = 0.65 reaches the function as 0.5.
    for (std::size_t i = 0; i < functions.size(); ++i) enc.item_i32(0).item_i32(1);
  }
  ctx.pdf.finish_dict(d);
  return result;
}

// Maps 0..1 onto the full 16-bit range, which the Decode pairs of 0 and 1 undo. 0.5 becomes
// 32767.5, rounds to 32768 and is stored as 80 00. Values outside the range are clamped, as the
// cast would be undefined for them.
std::uint16_t quantize(float v) {
  if (std::isnan(v)) v = 0;
  return static_cast<std::uint16_t>(std::clamp(std::round(v * 65535.0f), 0.0f, 65535.0f));
}

void push_u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}

// Appends one wedge of the circle of radius 0.5 around the middle of the unit square. With three
// components it takes 73 bytes: the flag, 12 points of 4 bytes and 4 colours of 6.
void write_coons_patch(std::string& out, float t0, float t1, const std::array<float, 4>& c0,
                       const std::array<float, 4>& c1, int n, float angle) {
  constexpr float pi = 3.1415927f;
  // Offset 0 points to the left at angle 0, and the angle falls as the offset grows: a quarter of
  // the way round it is pi / 2.
  const float a0 = angle + pi - 2 * pi * t0;
  const float a1 = angle + pi - 2 * pi * t1;
  const float d = a1 - a0;
  const float count = std::fabs(2 * pi / d);
  const float f = std::tan(d / count) * 4.0f / 3.0f;
  const float r = 0.5f;
  auto fix = [](float v) { return std::isnan(v) ? 0.0f : v; };
  const float p0x = 0.5f + r * std::cos(a0), p0y = 0.5f + r * std::sin(a0);
  const float p1x = 0.5f + r * std::cos(a1), p1y = 0.5f + r * std::sin(a1);
  const float k0x = fix(0.5f + (r * std::cos(a0) - f * r * std::sin(a0)));
  const float k0y = fix(0.5f + (r * std::sin(a0) + f * r * std::cos(a0)));
  const float k1x = fix(0.5f + (r * std::cos(a1) + f * r * std::sin(a1)));
  const float k1y = fix(0.5f + (r * std::sin(a1) - f * r * std::cos(a1)));
  // Edge flag 0 starts a patch that shares no edge with the one before, so all 12 points and 4
  // colours must follow.
  out += '\0';
  // The corners are the centre, the arc's start, the arc's end and the centre again, so the fourth
  // side has no length. Doubled points make the two radii straight; k0 and k1 bend the arc.
  const float pts[12][2] = {{0.5f, 0.5f}, {0.5f, 0.5f}, {p0x, p0y}, {p0x, p0y}, {k0x, k0y}, {k1x, k1y},
                            {p1x, p1y},   {p1x, p1y},   {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
  for (const auto& p : pts) {
    push_u16(out, quantize(p[0]));
    push_u16(out, quantize(p[1]));
  }
  // One colour per corner in the same order. Both ends of a radius share a colour, so it changes
  // around the circle and not outwards.
  for (const auto* c : {&c0, &c0, &c1, &c1}) {
    for (int i = 0; i < n; ++i) push_u16(out, quantize((*c)[i]));
  }
}

std::string conic_mesh_uncompressed(const GradientData& g, double aspect_ratio) {
  const float angle = static_cast<float>(correct_aspect_ratio(g.angle.rad.get(), aspect_ratio));
  const ColorSpace space = shading_space(g.space);
  const int n = component_count(space);
  const bool hue = g.space == ColorSpace::Oklch || g.space == ColorSpace::Hsl || g.space == ColorSpace::Hsv;
  std::string out;
  for (std::size_t k = 0; k + 1 < g.stops.size(); ++k) {
    const Color& c0 = g.stops[k].color;
    const Color& c1 = g.stops[k + 1].color;
    const double t0 = g.stops[k].offset, t1 = g.stops[k + 1].offset;
    // A single colour needs wedges just small enough to bend round the circle. Hue spaces take the
    // finest steps, because the reader blends each wedge straight in Oklab.
    double step = color_eq(c0, c1) ? 0.25 : hue ? 0.005 : 0.05;
    if (t0 == t1) {
      write_coons_patch(out, static_cast<float>(t0), static_cast<float>(t1), shading_color(c0, space),
                        shading_color(c1, space), n, angle);
      continue;
    }
    const double diff = t1 - t0;
    if (!std::isnan(diff)) step = std::min(step, diff);
    auto mix = [&](double u) {
      auto m = color_mix(WeightedColor{1 - u, c0}, WeightedColor{u, c1}, g.space);
      return m ? *m : c0;
    };
    for (double t = t0; t < t1;) {
      // Cutting the step at t1 makes the last wedge end exactly on the stop, whatever rounding the
      // additions gathered. Both its edges are mixed in the gradient's own space and encoded for
      // the shading afterwards.
      const double tn = std::min(t + step, t1);
      const Color a = mix((t - t0) / diff);
      const Color b = mix((tn - t0) / diff);
      write_coons_patch(out, static_cast<float>(t), static_cast<float>(tn), shading_color(a, space),
                        shading_color(b, space), n, angle);
      t = tn;
    }
  }
  return out;
}

// Meshes are kept for the process, keyed by the gradient and the aspect ratio.
std::shared_ptr<const std::string> conic_mesh(const Gradient& g, double aspect_ratio) {
  static std::shared_mutex mutex;
  static std::unordered_map<Hash128, std::shared_ptr<const std::string>, Hash128Hasher> cache;
  Hasher h;
  h.write_u128(gradient_hash(g));
  h.write_f64(aspect_ratio);
  const Hash128 key = h.finish();
  {
    std::shared_lock lock(mutex);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
  }
  // Built with no lock held, so that others can read the cache meanwhile. Two threads may build
  // the same mesh; emplace then keeps the first, and the second returns its own equal copy.
  auto mesh = std::make_shared<const std::string>(deflate_zlib(conic_mesh_uncompressed(gradient_data(g), aspect_ratio)));
  std::unique_lock lock(mutex);
  // Emptying the table leaves meshes in use alive, as their holders share ownership.
  if (cache.size() > 256) cache.clear();
  cache.emplace(key, mesh);
  return mesh;
}

}  // namespace

// The transform counts because it is written into the pattern as its matrix: one gradient painted
// in two places needs two patterns.
bool PdfGradient::operator==(const PdfGradient& o) const {
  return gradient_eq(gradient, o.gradient) && transform == o.transform && aspect_ratio == o.aspect_ratio &&
         angle == o.angle;
}

Hash128 PdfGradient::hash() const {
  Hasher h;
  h.write_u128(gradient_hash(gradient));
  hash_transform(h, transform);
  h.write_f64(aspect_ratio);
  h.write_f64(angle);
  return h.finish();
}

std::size_t register_gradient(PdfPageContext& page, const Gradient& g, OnText on_text, const PaintTransforms& pt) {
  const GradientData& d = gradient_data(g);
  Size item = pt.size;
  // A horizontal line has no height, and a scale of zero would flatten the pattern's matrix, so an
  // empty side counts as one point.
  if (item.x.pt.get() == 0) item.x = Abs::points(1);
  if (item.y.pt.get() == 0) item.y = Abs::points(1);
  // The gradient's own choice wins. Otherwise text takes the container's box, so that the colours
  // run across it and do not start again with each piece of text.
  const RelativeTo rel = d.relative.value_or(on_text == OnText::Yes ? RelativeTo::Parent : RelativeTo::Self);
  const Size box = rel == RelativeTo::Self ? item : pt.container_size;
  const Transform base = rel == RelativeTo::Self ? pt.transform : pt.container_transform;
  const double bw = box.x.pt.get(), bh = box.y.pt.get();
  double ox = 0, oy = 0, k = 1;
  // The mesh is drawn at four times the box so that its circle covers every corner, and shifted to
  // put its middle on the centre. For a width of 100 and center_x 0.25, ox is -43.75, the shift
  // -175, and the middle lands at -175 + 400 * 0.5 = 25.
  if (d.kind == GradientKind::Conic) {
    ox = -bw * (1 - d.center_x * 0.5) / 2;
    oy = -bh * (1 - d.center_y * 0.5) / 2;
    k = 4;
  }
  Transform t = pre_concat(base, Transform::translate(Abs::points(ox * k), Abs::points(oy * k)));
  t = pre_concat(t, Transform::scale(Ratio::of(nan_to_zero(bw * k)), Ratio::of(nan_to_zero(bh * k))));
  const double aspect = nan_to_zero(bw / bh);
  const double angle = d.kind == GradientKind::Radial ? 0.0 : correct_aspect_ratio(d.angle.rad.get(), aspect);
  return page.res.gradients.insert(PdfGradient{g, t, aspect, angle});
}

void write_gradients(PdfContext& ctx) {
  for (const PdfGradient& pg : ctx.gradient_map.items()) {
    const GradientData& g = gradient_data(pg.gradient);
    const Ref pattern_ref = ctx.next_ref();
    // Recorded in the order of the map's items, which ties each reference to its gradient's index.
    ctx.gradient_refs.push_back(pattern_ref);
    const ColorSpace space = shading_space(g.space);
    if (g.kind == GradientKind::Conic) {
      const auto mesh = conic_mesh(pg.gradient, pg.aspect_ratio);
      const Ref shading_ref = ctx.next_ref();
      {
        // The mesh is already deflated, hence the flate filter. The bit sizes below must match
        // what write_coons_patch appends: a flag byte, then 16-bit values.
        StreamDict s = ctx.pdf.stream(shading_ref, *mesh);
        write_color_space(ctx, space, s.insert("ColorSpace"));
        s.pair_i32("BitsPerCoordinate", 16).pair_i32("BitsPerComponent", 16).pair_i32("BitsPerFlag", 8);
        s.pair_i32("ShadingType", 6);
        {
          Array dec = s.insert("Decode").array();
          // Two pairs for x and y, then one per colour component.
          for (int i = 0; i < 2 + component_count(space); ++i) dec.item_i32(0).item_i32(1);
        }
        s.dict().pair_bool("AntiAlias", g.anti_alias);
        s.filter_flate();
        s.finish();
      }
      Dict d = ctx.pdf.indirect_dict(pattern_ref);
      d.pair_name("Type", "Pattern").pair_i32("PatternType", 2).pair_ref("Shading", shading_ref);
      write_transform(d.insert("Matrix"), pg.transform);
      ctx.pdf.finish_dict(d);
      continue;
    }
    const Ref function = write_stitching_function(ctx, g, space);
    Dict d = ctx.pdf.indirect_dict(pattern_ref);
    d.pair_name("Type", "Pattern").pair_i32("PatternType", 2);
    {
      Dict sh = d.insert("Shading").dict();
      sh.pair_i32("ShadingType", g.kind == GradientKind::Linear ? 2 : 3);
      write_color_space(ctx, space, sh.insert("ColorSpace"));
      sh.pair_bool("AntiAlias", g.anti_alias);
      sh.pair_ref("Function", function);
      Array coords = sh.insert("Coords").array();
      if (g.kind == GradientKind::Linear) {
        const double angle = pg.angle;
        double deg = std::fmod(angle / 0.017453292519943295, 360.0);
        // fmod keeps the sign, so -90 degrees becomes 270 before the quadrant is chosen.
        if (deg < 0) deg += 360.0;
        // The length at which the axis, begun in the corner chosen below, spans the whole unit
        // square. At 45 degrees q is 1.414 and the axis runs from (0, 0) to (1, 1); at 180 it
        // starts at (1, 0) and ends at (0, 0).
        const double q = std::fabs(std::sin(angle)) + std::fabs(std::cos(angle));
        double x0 = 0, y0 = 0;
        if (deg <= 90) {
        } else if (deg <= 180) {
          x0 = 1;
        } else if (deg <= 270) {
          x0 = 1, y0 = 1;
        } else {
          y0 = 1;
        }
        coords.item_f32(static_cast<float>(x0)).item_f32(static_cast<float>(y0));
        coords.item_f32(static_cast<float>(x0 + q * std::cos(angle))).item_f32(static_cast<float>(y0 + q * std::sin(angle)));
      } else {
        // The circle of offset 0 comes first, so the focal circle precedes the outer one.
        coords.item_f32(static_cast<float>(g.focal_x))
            .item_f32(static_cast<float>(g.focal_y))
            .item_f32(static_cast<float>(g.focal_radius))
            .item_f32(static_cast<float>(g.center_x))
            .item_f32(static_cast<float>(g.center_y))
            .item_f32(static_cast<float>(g.radius));
      }
      coords.finish();
      Array extend = sh.insert("Extend").array();
      // Both ends extend, so that parts of the shape beyond the axis or the outer circle take the
      // end colours and are not left unpainted.
      extend.push().boolean(true);
      extend.push().boolean(true);
    }
    write_transform(d.insert("Matrix"), pg.transform);
    ctx.pdf.finish_dict(d);
  }
}

}  // namespace zarvo::pdf
