// The colour methods (lighten, darken, saturate, negate, rotate, alpha scaling, components,
// space, hex text) and mixing. Every method returns a new colour; argument errors come before
// operation errors, which stand at the call's arguments.

#include <algorithm>
#include <cmath>
#include <vector>

#include "src/color_methods.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/setting_casts.h"
#include "zarvo/visualize/color.h"
#include "zarvo/visualize/color_funcs.h"

namespace zarvo {

namespace {

// Implements the colour methods and the mixing behind them. Each binding reads its arguments,
// finishes the argument list and only then runs the colour operation, whose failure becomes an
// error at a source position. The operations work on copies; saturation, negate and rotate move
// the copy into a suitable space where needed, edit its components and return to the variant they
// were given, while mixing returns a colour in the space asked for. Towards and kSign let one
// function serve two opposite methods. The descriptors near the end tie the bindings to their
// documentation and are collected in kColorMethods.
float clamp01(float x) noexcept { return std::clamp(x, 0.0f, 1.0f); }

// x moved the fraction f of the way to 1 (f >= 0) or shrunk by f (f < 0).
float lighten_one(float x, float f) noexcept {
  // The max keeps d from going negative when x lies outside [0, 1], which would reverse the move.
  // With x = 0.4, f = 0.5 gives 0.4 + 0.5 * 0.6 = 0.7 and f = -0.5 gives 0.4 - 0.5 * 0.4 = 0.2.
  const float d = f >= 0 ? std::max(1.0f - x, 0.0f) : std::max(x, 0.0f);
  return clamp01(x + f * d);
}
float darken_one(float x, float f) noexcept {
  // Mirror of lighten_one, so darkening by f equals lightening by -f: with x = 0.4, f = 0.5 gives
  // 0.2 and f = -0.5 gives 0.7.
  const float d = f > 0 ? std::max(x, 0.0f) : std::max(1.0f - x, 0.0f);
  return clamp01(x - f * d);
}

// Direction of a change. For shade it means lighter or darker; for saturation, Light means more
// saturated and Dark means less.
enum class Towards : std::uint8_t { Light, Dark };

// Takes the colour by value and edits that copy in its own variant, without converting. Which
// slots change depends on the variant, and alpha is left alone.
Color shade(Color c, float f, Towards towards) noexcept {
  float* v = c.components;
  const auto one = towards == Towards::Light ? &lighten_one : &darken_one;
  switch (color_variant(c)) {
    case ColorVariant::Luma:
    case ColorVariant::Oklab:
    case ColorVariant::Oklch: v[0] = one(v[0], f); break;
    case ColorVariant::Rgb:
    case ColorVariant::LinearRgb:
      // Stops before slot 3, which holds alpha.
      for (int i = 0; i < 3; ++i) v[i] = one(v[i], f);
      break;
    case ColorVariant::Cmyk:
      // Inks run the other way from light, so lightening removes ink and darkening adds it, key
      // included. An ink of 0.6 with f = 0.5 goes to 0.3 when lightened and to 0.8 when darkened.
      for (int i = 0; i < 4; ++i) v[i] = towards == Towards::Light ? clamp01(v[i] - f * v[i]) : clamp01(v[i] + f * (1 - v[i]));
      break;
    case ColorVariant::Hsl:
    case ColorVariant::Hsv: v[2] = one(v[2], f); break;
  }
  return c;
}

HintedResult<Color> saturation(const Color& c, float f, Towards towards) {
  // The test looks at the variant, not at the channels: an Rgb colour with three equal channels
  // passes it.
  if (color_variant(c) == ColorVariant::Luma) {
    return std::unexpected(HintedError{
        Str(towards == Towards::Light ? "cannot saturate grayscale color" : "cannot desaturate grayscale color"),
        {Str("try converting your color to RGB first")}});
  }
  // Hsl and Hsv colours are edited in their own model, and their saturation sits in slot 1 in
  // both. Other variants take a detour through HSV, which clamps on the way.
  const bool hue_model = color_variant(c) == ColorVariant::Hsl || color_variant(c) == ColorVariant::Hsv;
  Color h = hue_model ? c : color_to_hsv(c);
  h.components[1] = towards == Towards::Light ? lighten_one(h.components[1], f) : darken_one(h.components[1], f);
  if (hue_model) return h;
  // The result must come back in the caller's variant, so that saturating an Oklab colour still
  // yields an Oklab colour.
  return color_to_space(h, space_of_variant(color_variant(c)));
}

// Half a turn, in (0, 360].
float half_turn(float h) noexcept { return h + 180.0f - 360.0f * std::ceil((h + 180.0f) / 360.0f - 1.0f); }

// What counts as the opposite depends on the space: lightness and the a and b axes flip in Oklab,
// while Hsl and Hsv only turn the hue. The result returns to the variant of c, so its components
// also go through that conversion's clamps.
Color negate(const Color& c, ColorSpace space) noexcept {
  Color t = color_to_space(c, space);
  float* v = t.components;
  switch (space) {
    case ColorSpace::D65Gray: v[0] = 1 - v[0]; break;
    case ColorSpace::Oklab:
      v[0] = 1 - v[0];
      v[1] = -v[1];
      v[2] = -v[2];
      break;
    case ColorSpace::Oklch:
      v[0] = 1 - v[0];
      // The hue moves by 180 degrees and stays within one turn: 90 becomes 270, 270 becomes 90,
      // and 180 becomes 360 rather than 0.
      v[2] = half_turn(v[2]);
      break;
    case ColorSpace::Srgb:
    case ColorSpace::LinearRgb:
    case ColorSpace::Cmyk:
      // Three slots only: the fourth is alpha for the two RGB spaces and the key for Cmyk, and
      // neither is inverted.
      for (int i = 0; i < 3; ++i) v[i] = 1 - v[i];
      break;
    case ColorSpace::Hsl:
    case ColorSpace::Hsv: v[0] = half_turn(v[0]); break;
  }
  return color_to_space(t, space_of_variant(color_variant(c)));
}

StrResult<Color> rotate(const Color& c, double radians, ColorSpace space) {
  // Checked before converting, because the slot chosen below holds a hue only in these three
  // spaces.
  if (space != ColorSpace::Oklch && space != ColorSpace::Hsl && space != ColorSpace::Hsv) {
    return fail("this colorspace does not support hue rotation");
  }
  // Converts to degrees in double precision and narrows only the quotient, since hues are stored
  // as float degrees.
  const float d = static_cast<float>(radians / (3.14159265358979323846 / 180.0));
  Color t = color_to_space(c, space);
  // The hue is in slot 2 for Oklch and in slot 0 for Hsl and Hsv. The sum is not wrapped: 350 plus
  // 30 is stored as 380, which the conversions and color_to_vec4 accept.
  t.components[space == ColorSpace::Oklch ? 2 : 0] += d;
  return color_to_space(t, space_of_variant(color_variant(c)));
}

StrResult<Color> scale_alpha(Color c, float s) {
  // Must come first: slot 3 of a Cmyk colour is its key, so scaling it would change the ink.
  if (color_variant(c) == ColorVariant::Cmyk) return fail("CMYK does not have an alpha component");
  // A reference into the local copy, so the assignment below changes the colour that is returned
  // and not the caller's.
  float& a = c.components[color_variant(c) == ColorVariant::Luma ? 1 : 3];
  // A positive scale moves alpha towards 1 and a negative one shrinks it: from 0.4, s = 0.5 gives
  // 0.7 and s = -0.5 gives 0.2.
  a = s > 0 ? clamp01(a + s * (1 - a)) : clamp01(a + s * a);
  return c;
}

// ---- bindings ------------------------------------------------------------------------------

template <class T>
SourceResult<T> at_call(const Arguments& args, StrResult<T> r) {
  // Gives a plain text error the position of the whole argument list, since the operations below
  // know nothing of source positions.
  if (!r) return error_at(args.span, r.error().view());
  return std::move(*r);
}

SourceResult<Color> self_of(Arguments& args) { return args_expect(args, "self", CastTo<Color>()); }

// A factor or scale: any ratio, but a finite one (an infinite one would turn components into
// values that are not numbers).
SourceResult<float> finite_ratio(Arguments& args, std::string_view what) {
  ZARVO_TRY(r, args_expect_spanned(args, what, CastTo<Ratio>()));
  // The error points at the argument itself, not at the whole call. The test runs on the ratio as
  // stored, before it is narrowed to float.
  if (!std::isfinite(r.v.v.get())) return error_at(r.span, std::string(what) + " must be finite");
  return static_cast<float>(r.v.v.get());
}

// One body for lighten and darken; the direction is fixed at compile time, which gives each
// descriptor its own plain function pointer.
template <Towards kTowards>
SourceResult<Value> shade_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY(factor, finite_ratio(args, "factor"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return color_value(shade(self, factor, kTowards));
}

template <Towards kTowards>
SourceResult<Value> saturate_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY(factor, finite_ratio(args, "factor"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // saturation returns an error that carries a hint, so it goes through this helper and not
  // through at_call, which handles text only.
  ZARVO_TRY(c, hinted_result_at_span(saturation(self, factor, kTowards), args.span));
  return color_value(c);
}

// Without a space argument the caller's fallback applies. That fallback is what runs; the default
// shown in the parameter lists is set separately.
SourceResult<ColorSpace> space_arg(Arguments& args, ColorSpace fallback) {
  ZARVO_TRY(space, args_named(args, "space", CastTo<ColorSpace>()));
  return space.value_or(fallback);
}

SourceResult<Value> negate_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  // This fallback must agree with default_oklab in negate_params.
  ZARVO_TRY(space, space_arg(args, ColorSpace::Oklab));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return color_value(negate(self, space));
}

SourceResult<Value> rotate_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY(angle, args_expect(args, "angle", CastTo<Angle>()));
  // Rotation needs a space with a hue, so its fallback is Oklch and not the Oklab used by negate
  // and mix.
  ZARVO_TRY(space, space_arg(args, ColorSpace::Oklch));
  ZARVO_TRY_VOID(args_finish_moved(args));
  ZARVO_TRY(c, at_call(args, rotate(self, angle.rad.get(), space)));
  return color_value(c);
}

// kSign is 1 for opacify and -1 for transparentize. Transparentizing by 0.5 calls scale_alpha with
// -0.5, and a negative scale swaps the two methods.
template <int kSign>
SourceResult<Value> alpha_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY(scale, finite_ratio(args, "scale"));
  ZARVO_TRY_VOID(args_finish_moved(args));
  ZARVO_TRY(c, at_call(args, scale_alpha(self, kSign * scale)));
  return color_value(c);
}

SourceResult<Value> components_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY(alpha, args_named(args, "alpha", CastTo<bool>()));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // Alpha is included unless the call says otherwise; default_true documents the same choice.
  return color_components(self, alpha.value_or(true));
}

SourceResult<Value> space_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // Returns the constructor function of the space, not its name, so the result can be compared
  // with or used as a space function.
  return color_space_func(space_of_variant(color_variant(self)));
}

SourceResult<Value> to_hex_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return Value::str(color_to_hex(self));
}

SourceResult<Value> mix_call(Engine*, Context*, Arguments& args) {
  // Each colour goes through weighted_color_from_value, so a malformed pair fails here, before any
  // mixing starts.
  ZARVO_TRY(colors, args_all(args, &weighted_color_from_value));
  ZARVO_TRY(space, space_arg(args, ColorSpace::Oklab));
  ZARVO_TRY_VOID(args_finish_moved(args));
  std::vector<WeightedColor> list;
  list.reserve(colors.size());
  // Only the value is kept and its own position dropped, so an error from the mix stands at the
  // call as a whole.
  for (auto& c : colors) list.push_back(c.v);
  ZARVO_TRY(c, at_call(args, color_mix_many(list, space)));
  return color_value(c);
}

// ---- documentation ---------------------------------------------------------------------------

InputSpec returns_color() { return InputSpec::of(kColorType); }
InputSpec returns_array() { return InputSpec::of(kArrayType); }
InputSpec returns_string() { return InputSpec::of(kStrType); }
// Default values for the documentation only. The bindings pass their own fallback to space_arg, so
// a change here has to be made there as well.
Value default_oklab() { return color_space_func(ColorSpace::Oklab); }
Value default_oklch() { return color_space_func(ColorSpace::Oklch); }
Value default_true() { return Value::boolean(true); }

// Shared by the four methods that take a factor. The name must match the one the bindings pass to
// finite_ratio.
ParamList factor_params(std::string_view docs) {
  return param_list({param_self(kColorType), param_positional("factor", docs, InputSpec::of(kRatioType))});
}
ParamList lighten_params() { return factor_params("The factor to lighten the color by."); }
ParamList darken_params() { return factor_params("The factor to darken the color by."); }
ParamList saturate_params() { return factor_params("The factor to saturate the color by."); }
ParamList desaturate_params() { return factor_params("The factor to desaturate the color by."); }
ParamList negate_params() {
  return param_list({param_self(kColorType),
                     param_named("space",
                                 "The color space used for the transformation. By default, a perceptual color "
                                 "space is used.",
                                 InputSpec::any(), &default_oklab)});
}
ParamList rotate_params() {
  return param_list({param_self(kColorType),
                     param_positional("angle", "The angle to rotate the hue by.", InputSpec::of(kAngleType)),
                     param_named("space", "The color space used to rotate. By default, this happens in a perceptual "
                                          "color space (`oklch`).",
                                 InputSpec::any(), &default_oklch)});
}
ParamList opacify_params() {
  return param_list({param_self(kColorType), param_positional("scale", "The scale to change the alpha value by.",
                                                              InputSpec::of(kRatioType))});
}
ParamList transparentize_params() {
  return param_list({param_self(kColorType), param_positional("scale", "The factor to change the alpha value by.",
                                                              InputSpec::of(kRatioType))});
}
ParamList components_params() {
  return param_list({param_self(kColorType), param_named("alpha", "Whether to include the alpha component.",
                                                         InputSpec::of(kBoolType), &default_true)});
}
ParamList self_params() { return param_list({param_self(kColorType)}); }
// Lists colours and arrays because weighted_color_from_value takes a bare colour or a color-weight
// pair and refuses other types.
ParamList mix_params() {
  return param_list({param_variadic("colors", "The colors, optionally with weights, specified as a pair (array of "
                                              "length two) of color and weight (float or ratio).",
                                    InputSpec::of(kColorType) | InputSpec::of(kArrayType)),
                     param_named("space", "The color space to mix in. By default, this happens in a perceptual "
                                          "color space (`oklab`).",
                                 InputSpec::any(), &default_oklab)});
}

}  // namespace

// Defines one descriptor constant. fname must be a string literal, because it is joined to
// "color." by literal concatenation, and fparams and freturns must name functions, whose addresses
// are taken. The semicolon is part of the macro, so its uses have none.
#define COLOR_METHOD(ident, fn, fname, ftitle, fdocs, fparams, freturns)                               \
  const FuncDescriptor ident{.call = fn,                                                              \
                             .name = fname,                                                           \
                             .qualified_name = "color." fname,                                        \
                             .title = ftitle,                                                         \
                             .docs = fdocs,                                                           \
                             .scope = Lazy(&scope_new),                                               \
                             .params = Lazy(&fparams),                                                \
                             .returns = Lazy(&freturns)};

COLOR_METHOD(kColorLighten, &shade_call<Towards::Light>, "lighten", "Lighten", "Lightens a color by a given factor.",
             lighten_params, returns_color)
COLOR_METHOD(kColorDarken, &shade_call<Towards::Dark>, "darken", "Darken", "Darkens a color by a given factor.",
             darken_params, returns_color)
COLOR_METHOD(kColorSaturate, &saturate_call<Towards::Light>, "saturate", "Saturate",
             "Increases the saturation of a color by a given factor.", saturate_params, returns_color)
COLOR_METHOD(kColorDesaturate, &saturate_call<Towards::Dark>, "desaturate", "Desaturate",
             "Decreases the saturation of a color by a given factor.", desaturate_params, returns_color)
COLOR_METHOD(kColorNegate, &negate_call, "negate", "Negate", "Produces the complementary color using a provided color space.",
             negate_params, returns_color)
COLOR_METHOD(kColorRotate, &rotate_call, "rotate", "Rotate",
             "Rotates the hue of the color by a given angle, in a space with a hue.", rotate_params, returns_color)
COLOR_METHOD(kColorOpacify, &alpha_call<1>, "opacify", "Opacify",
             "Increases the alpha of a color by a scale: a positive scale s gives a + s - a s, a negative one "
             "a + s a.",
             opacify_params, returns_color)
COLOR_METHOD(kColorTransparentize, &alpha_call<-1>, "transparentize", "Transparentize",
             "Decreases the alpha of a color by a scale: a positive scale s gives a - a s, a negative one "
             "a - s + a s.",
             transparentize_params, returns_color)
COLOR_METHOD(kColorComponents, &components_call, "components", "Components",
             "Extracts the components of this color, in the order of its constructor's arguments.",
             components_params, returns_array)
COLOR_METHOD(kColorSpace, &space_call, "space", "Space", "Returns the constructor function of this color's space.",
             self_params, returns_any)
COLOR_METHOD(kColorToHex, &to_hex_call, "to-hex", "To Hex",
             "Returns the color's RGB(A) hex representation (such as `#ffaa32` or `#020304fe`); the alpha pair is "
             "left out when the color is opaque.",
             self_params, returns_string)
COLOR_METHOD(kColorMix, &mix_call, "mix", "Mix",
             "Create a color by mixing two or more colors, optionally weighted. In a space with a hue (`oklch`, "
             "`color.hsl`, `color.hsv`) at most two colors can be mixed.",
             mix_params, returns_color)

#undef COLOR_METHOD

const FuncDescriptor* const kColorMethods[12] = {
    &kColorComponents, &kColorSpace,  &kColorToHex,  &kColorLighten, &kColorDarken,         &kColorSaturate,
    &kColorDesaturate, &kColorNegate, &kColorRotate, &kColorMix,     &kColorTransparentize, &kColorOpacify,
};

StrResult<WeightedColor> weighted_color_from_value(Value v) {
  // A bare colour counts as weight 1, the same as the pair (color, 1).
  if (v.is(Tag::Color)) return WeightedColor{1.0, v.as_color()};
  if (!v.is(Tag::Array)) return fail("expected color or array, found " + std::string(value_type(v).long_name));
  const Array& pair = v.as_array();
  if (pair.size() != 2) return fail("expected a color or color-weight pair");
  auto color = color_from_value(pair[0]);
  if (!color) return std::unexpected(color.error());
  auto weight_of = cast_value<FloatOrRatio>(pair[1]);
  if (!weight_of) return std::unexpected(weight_of.error());
  const double weight = weight_of->value;
  // Only infinite and non-number weights are refused here. Zero and negative weights pass, since
  // color_mix_many judges the sum and not the single weight.
  if (!std::isfinite(weight)) return fail("weight must be finite");
  return WeightedColor{weight, *color};
}

StrResult<Color> color_mix_many(std::span<const WeightedColor> colors, ColorSpace space) {
  const bool hue_space = space == ColorSpace::Oklch || space == ColorSpace::Hsl || space == ColorSpace::Hsv;
  // The shorter arc is defined between two hues, so a third colour is refused before any
  // conversion is done.
  if (hue_space && colors.size() > 2) return fail("cannot mix more than two colors in a hue-based space");
  Vec4 m{0, 0, 0, 0};
  // A hue space with a single colour, or with none, uses the general branch below, since there is
  // no arc to choose.
  if (hue_space && colors.size() == 2) {
    // The hue takes the shorter arc of the circle.
    const Vec4 p = color_to_vec4(color_to_space(colors[0].color, space));
    const Vec4 q = color_to_vec4(color_to_space(colors[1].color, space));
    const float wp = static_cast<float>(colors[0].weight), wq = static_cast<float>(colors[1].weight);
    const float total = wp + wq;
    // Written as a negation so that a sum that is not a number is refused along with zero and
    // negative sums; the division follows only after this test.
    if (!(total > 0)) return fail("sum of weights must be positive");
    // Averages the hue slot too, which is right as long as the two hues are at most 180 degrees
    // apart; otherwise it is overwritten below.
    for (int i = 0; i < 4; ++i) m[i] = (wp * p[i] + wq * q[i]) / total;
    const int h = space == ColorSpace::Oklch ? 2 : 0;
    float hp = p[h], hq = q[h];
    // The smaller hue is lifted by a full turn. For 350 and 30 with equal weights the plain mean
    // is 190, on the far side; 30 becomes 390 and the mean is 370, the same hue as 10. A gap of
    // exactly 180 is left as it is.
    if (std::fabs(hp - hq) > 180.0f) {
      (hp < hq ? hp : hq) += 360.0f;
      m[h] = (wp * hp + wq * hq) / total;
    }
  } else {
    float total = 0;
    for (const WeightedColor& c : colors) {
      const float w = static_cast<float>(c.weight);
      // Converting first makes the slots comparable. The channels are averaged as they are, not
      // multiplied by alpha.
      const Vec4 v = color_to_vec4(color_to_space(c.color, space));
      for (int i = 0; i < 4; ++i) m[i] += w * v[i];
      total += w;
    }
    // Also covers an empty list, whose sum is 0, before the division.
    if (!(total > 0)) return fail("sum of weights must be positive");
    for (float& x : m) x /= total;
  }
  const ColorVariant variant = variant_of_space(space);
  // color_to_vec4 repeats a grey in slots 0 to 2 and puts its alpha in slot 3, while a stored Luma
  // has alpha in slot 1, so make_luma has to rearrange them.
  if (variant == ColorVariant::Luma) return make_luma(m[0], m[3]);
  return make_color(variant, m[0], m[1], m[2], m[3]);
}

StrResult<Color> color_mix(const WeightedColor& a, const WeightedColor& b, ColorSpace space) {
  // The local array outlives the call that views it as a span, and the result is returned by
  // value.
  const WeightedColor pair[2] = {a, b};
  return color_mix_many(pair, space);
}

}  // namespace zarvo
