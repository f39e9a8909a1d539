// The named colour spaces (oklab, srgb, d65gray, linearrgb), the objects behind them and the
// component values of colours.

#include <cmath>
#include <mutex>

#include "context.h"
#include "zarvo/visualize/color.h"
#include "zarvo/visualize/icc_profiles.h"

namespace zarvo::pdf {

void write_calibrated_rgb(Obj obj);
void write_linear_rgb(Obj obj);

// These names have to match the keys in write_color_space_entries(), because content refers to a
// space by its resource name.
std::string_view named_space_name(NamedSpace s) noexcept {
  switch (s) {
    case NamedSpace::Oklab: return "oklab";
    case NamedSpace::Srgb: return "srgb";
    case NamedSpace::D65Gray: return "d65gray";
    case NamedSpace::LinearRgb: return "linearrgb";
  }
  return "srgb";
}

namespace {

// Oklab (with a and b moved up by 0.5) to linear sRGB.
constexpr std::string_view kOklabProgram = R"({
  % the inputs are L, a + 0.5, b + 0.5
  0.5 sub exch 0.5 sub exch   % L a b
  % l = (L + 0.3963377774 a + 0.2158037573 b)^3
  2 index 2 index 0.3963377774 mul add 1 index 0.2158037573 mul add dup dup mul mul
  % m = (L - 0.1055613458 a - 0.0638541728 b)^3
  3 index 3 index 0.1055613458 mul sub 2 index 0.0638541728 mul sub dup dup mul mul
  % s = (L - 0.0894841775 a - 1.2914855480 b)^3
  4 index 4 index 0.0894841775 mul sub 3 index 1.2914855480 mul sub dup dup mul mul
  % drop L, a and b: l m s remain
  6 3 roll pop pop pop
  % R = 4.0767416621 l - 3.3077115913 m + 0.2309699292 s
  2 index 4.0767416621 mul 2 index 3.3077115913 mul sub 1 index 0.2309699292 mul add
  % G = -1.2684380046 l + 2.6097574011 m - 0.3413193965 s
  3 index -1.2684380046 mul 3 index 2.6097574011 mul add 2 index 0.3413193965 mul sub
  % B = -0.0041960863 l - 0.7034186147 m + 1.7076147010 s
  4 index -0.0041960863 mul 4 index 0.7034186147 mul sub 3 index 1.7076147010 mul add
  % drop l, m and s
  6 3 roll pop pop pop
})";

// Turns each run of blanks and comments into one space, so tokens stay apart: "a  % x", a line
// break and "b" become "a b ". Blanks at the start are dropped, and one space is always added at
// the end.
std::string minify(std::string_view program) {
  std::string out;
  bool space = false;
  for (std::size_t i = 0; i < program.size(); ++i) {
    const char c = program[i];
    if (c == '%') {
      while (i < program.size() && program[i] != '\n') ++i;
      space = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  out += ' ';
  return out;
}

struct CompressedData {
  std::string oklab, srgb, gray;
};

// Built on the first call and kept for the process, so later exports do not compress again.
// Initialising a local static is thread-safe.
const CompressedData& compressed() {
  static const CompressedData data{deflate_zlib(minify(kOklabProgram)), deflate_zlib(srgb_icc_profile()),
                                   deflate_zlib(gray_icc_profile())};
  return data;
}

// The order of the array is fixed by PDF: the component names, the alternate space, the function
// that converts to it, then the attributes. A reader runs L, A and B through `function` and takes
// the result as linear RGB.
void write_oklab_space(Obj obj, Ref function) {
  Array a = obj.array();
  a.item_name("DeviceN");
  a.push().array().item_name("L").item_name("A").item_name("B");
  write_linear_rgb(a.push());
  a.item_ref(function);
  a.push().dict().pair_name("Subtype", "DeviceN");
}

void write_icc(Obj obj, Ref r) { obj.array().item_name("ICCBased").item_ref(r); }

}  // namespace

std::string_view minified_oklab_program() {
  static const std::string s = minify(kOklabProgram);
  return s;
}

// Reserves an object number on first use; 0 means unused. Later calls keep the number, so the
// whole file shares one object per space. Linear RGB needs only a flag, as it is written in place
// and has no stream of its own.
void mark_used(PdfContext& ctx, NamedSpace space) {
  PdfColorSpaces& c = ctx.colors;
  switch (space) {
    case NamedSpace::Oklab: if (!c.oklab) c.oklab = ctx.next_ref().num; break;
    case NamedSpace::Srgb: if (!c.srgb) c.srgb = ctx.next_ref().num; break;
    case NamedSpace::D65Gray: if (!c.d65gray) c.d65gray = ctx.next_ref().num; break;
    case NamedSpace::LinearRgb: c.linear_rgb = true; break;
  }
}

// Writes the space straight into `obj`, without a resource name. The four spaces in the first
// group share the Oklab space, and encode_color() groups them the same way; change both together,
// or the components no longer fit the space.
void write_color_space(PdfContext& ctx, ColorSpace space, Obj obj) {
  switch (space) {
    case ColorSpace::Oklab:
    case ColorSpace::Oklch:
    case ColorSpace::Hsl:
    case ColorSpace::Hsv:
      // Has to come before the number is read: on first use ctx.colors.oklab is still 0.
      mark_used(ctx, NamedSpace::Oklab);
      write_oklab_space(obj, Ref{ctx.colors.oklab});
      break;
    case ColorSpace::Srgb:
      mark_used(ctx, NamedSpace::Srgb);
      write_icc(obj, Ref{ctx.colors.srgb});
      break;
    case ColorSpace::D65Gray:
      mark_used(ctx, NamedSpace::D65Gray);
      write_icc(obj, Ref{ctx.colors.d65gray});
      break;
    case ColorSpace::LinearRgb: write_linear_rgb(obj); break;
    case ColorSpace::Cmyk: obj.name("DeviceCMYK"); break;
  }
}

// Lists only what has been marked by now, so call it after the content that uses this dictionary
// has been written.
void write_color_space_entries(const PdfColorSpaces& colors, Dict& dict) {
  if (colors.oklab) write_oklab_space(dict.insert("oklab"), Ref{colors.oklab});
  if (colors.srgb) write_icc(dict.insert("srgb"), Ref{colors.srgb});
  if (colors.d65gray) write_icc(dict.insert("d65gray"), Ref{colors.d65gray});
  if (colors.linear_rgb) write_linear_rgb(dict.insert("linearrgb"));
}

// Writes the streams behind the reserved numbers. It must run after the last mark_used() or
// write_color_space(): a number reserved later would refer to an object that is never written.
void write_color_space_objects(PdfContext& ctx) {
  const CompressedData& data = compressed();
  if (ctx.colors.oklab) {
    StreamDict s = ctx.pdf.stream(Ref{ctx.colors.oklab}, data.oklab);
    // Type 4 is a PostScript calculator function. The three Domain pairs are its inputs L, a + 0.5
    // and b + 0.5; the Range pairs clip the red, green and blue it leaves on the stack to 0..1.
    s.pair_i32("FunctionType", 4);
    s.insert("Domain").array().item_i32(0).item_i32(1).item_i32(0).item_i32(1).item_i32(0).item_i32(1);
    s.insert("Range").array().item_i32(0).item_i32(1).item_i32(0).item_i32(1).item_i32(0).item_i32(1);
    s.filter_flate();
    s.finish();
  }
  if (ctx.colors.srgb) {
    StreamDict s = ctx.pdf.stream(Ref{ctx.colors.srgb}, data.srgb);
    // N is the number of components and has to agree with the profile: 3 here, 1 for the gray one
    // below.
    s.pair_i32("N", 3);
    s.insert("Range").array().item_i32(0).item_i32(1).item_i32(0).item_i32(1).item_i32(0).item_i32(1);
    s.filter_flate();
    s.finish();
  }
  if (ctx.colors.d65gray) {
    StreamDict s = ctx.pdf.stream(Ref{ctx.colors.d65gray}, data.gray);
    s.pair_i32("N", 1);
    s.insert("Range").array().item_i32(0).item_i32(1);
    s.filter_flate();
    s.finish();
  }
}

// Gives the components in the form write_color_space() declares for the same `space`. The Oklab
// group goes through Oklch, whose hue is in degrees.
std::array<float, 4> encode_color(const Color& color, ColorSpace space) {
  switch (space) {
    case ColorSpace::Oklab:
    case ColorSpace::Oklch:
    case ColorSpace::Hsl:
    case ColorSpace::Hsv: {
      const Color lch = color_to_oklch(color);
      const float l = lch.components[0];
      // With chroma at most 0.5, a and b lie within -0.5..0.5, so the shifted values stay in the
      // function's 0..1 domain. Chroma 0.2 at hue 90 gives a + 0.5 = 0.5 and b + 0.5 = 0.7; chroma
      // 0.8 at hue 0 is cut to 0.5 and gives 1.0 and 0.5.
      const float c = std::clamp(lch.components[1], 0.0f, 0.5f);
      const float h = lch.components[2] * 3.1415927f / 180.0f;
      return {l, c * std::cos(h) + 0.5f, c * std::sin(h) + 0.5f, lch.components[3]};
    }
    default: {
      // The other spaces use the converted components as they are, with no shift or clamping here.
      const Vec4 v = color_to_vec4(color_to_space(color, space));
      return {v[0], v[1], v[2], v[3]};
    }
  }
}

}  // namespace zarvo::pdf
