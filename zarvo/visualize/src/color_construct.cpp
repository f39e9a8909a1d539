// The colour constructors, one per colour model, and the casts to colours and colour spaces.

#include <cmath>

#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/setting_casts.h"
#include "zarvo/visualize/color.h"
#include "zarvo/visualize/color_funcs.h"

namespace zarvo {

namespace {

// The first positional argument that `test` accepts, taken out of the list.
template <class Test>
std::optional<ArgItem> take_first(Arguments& args, Test&& test) {
  // Named arguments are passed over, and items that fail the test stay where they are. The
  // function returns right after the removal, so the index is never used on the shortened list.
  for (std::size_t i = 0; i < args.items.size(); ++i) {
    if (!args.items[i].name && test(args.items[i].value)) return args_take(args, i);
  }
  return std::nullopt;
}

// The colour form shared by all constructors: a colour argument converted into the model.
std::optional<Value> colour_form(Arguments& args, ColorSpace space) {
  // The colour may stand anywhere among the positional arguments. When there is none, the list is
  // left untouched, so the caller can go on to read components from it.
  auto item = take_first(args, [](const Value& v) { return v.is(Tag::Color); });
  if (!item) return std::nullopt;
  return color_value(color_to_space(item->value.as_color(), space));
}

// Reads one required component as a float. `T` chooses the cast and so the inputs that are
// accepted, and `label` names the component for the error. Calls must follow the order of the
// parameters, since each one takes from the same list of arguments.
template <class T>
SourceResult<float> component(Arguments& args, std::string_view label) {
  ZARVO_TRY(v, args_expect(args, label, CastTo<T>()));
  if constexpr (std::is_same_v<T, Angle>) {
    // Angles are held in radians, while the hue slot of a colour is filled in degrees: a quarter
    // turn of about 1.5708 rad becomes 90.
    return static_cast<float>(v.rad.get() / (3.14159265358979323846 / 180.0));
  } else {
    return static_cast<float>(v.value);
  }
}

// The optional alpha after the components.
template <class T>
SourceResult<float> alpha(Arguments& args) {
  // Call this after all components have been read, or it could take one of them as the alpha. A
  // missing alpha gives 1, fully opaque; a failed cast is passed on as an error.
  ZARVO_TRY(v, args_eat(args, CastTo<T>()));
  return v ? static_cast<float>(v->value) : 1.0f;
}

SourceResult<Value> luma_call(Engine*, Context*, Arguments& args) {
  // The colour form is tried first, since a colour left in the list would otherwise meet the
  // lightness cast below.
  if (auto c = colour_form(args, ColorSpace::D65Gray)) return *c;
  // No lightness at all is white; a lightness of the wrong type or out of range is an error,
  // never a silent white.
  float lightness = 1.0f;
  // `args_eat` is used here instead of `component` because the lightness is optional, and
  // `component` would turn its absence into an error.
  ZARVO_TRY(given, args_eat(args, CastTo<ColorComponent>()));
  if (given) lightness = static_cast<float>(given->value);
  ZARVO_TRY(a, alpha<UnitRatio>(args));
  return color_value(make_luma(lightness, a));
}

// Lightness must be a ratio, while the A and B components go through their own cast, which is
// documented as a float or a ratio. `ZARVO_TRY` returns at the first component that fails, so
// later ones are not looked at.
SourceResult<Value> oklab_call(Engine*, Context*, Arguments& args) {
  if (auto c = colour_form(args, ColorSpace::Oklab)) return *c;
  ZARVO_TRY(l, component<UnitRatio>(args, "lightness component"));
  ZARVO_TRY(a, component<OklabComponent>(args, "A component"));
  ZARVO_TRY(b, component<OklabComponent>(args, "B component"));
  ZARVO_TRY(al, alpha<UnitRatio>(args));
  return color_value(make_color(ColorVariant::Oklab, l, a, b, al));
}

SourceResult<Value> oklch_call(Engine*, Context*, Arguments& args) {
  if (auto c = colour_form(args, ColorSpace::Oklch)) return *c;
  ZARVO_TRY(l, component<UnitRatio>(args, "lightness component"));
  ZARVO_TRY(ch, component<OklabComponent>(args, "chroma component"));
  // The hue arrives in degrees, converted by the angle branch of `component`.
  ZARVO_TRY(h, component<Angle>(args, "hue component"));
  ZARVO_TRY(al, alpha<UnitRatio>(args));
  return color_value(make_color(ColorVariant::Oklch, l, ch, h, al));
}

// Shared by sRGB and linear RGB, which read the same four inputs. `V` only labels the result: the
// numbers are stored as given, with no conversion between the two models.
template <ColorVariant V>
SourceResult<Value> rgb_like(Arguments& args) {
  ZARVO_TRY(r, component<ColorComponent>(args, "red component"));
  ZARVO_TRY(g, component<ColorComponent>(args, "green component"));
  ZARVO_TRY(b, component<ColorComponent>(args, "blue component"));
  ZARVO_TRY(al, alpha<ColorComponent>(args));
  return color_value(make_color(V, r, g, b, al));
}

SourceResult<Value> rgb_call(Engine*, Context*, Arguments& args) {
  // Text is looked for before a colour and before components, at any position, so with both a
  // string and a colour present the string decides. Symbols count as text too.
  if (auto text = take_first(args, [](const Value& v) { return v.is(Tag::Str) || v.is(Tag::Symbol); })) {
    // The result is dereferenced without a check because the test above lets only strings and
    // symbols through.
    const Str s = *str_from_value(text->value);
    auto c = color_from_hex(s.view());
    // A malformed string is reported at the span of the string itself, not at the whole call.
    if (!c) return error_at(text->value_span, c.error().view());
    return color_value(*c);
  }
  if (auto c = colour_form(args, ColorSpace::Srgb)) return *c;
  return rgb_like<ColorVariant::Rgb>(args);
}

SourceResult<Value> linear_rgb_call(Engine*, Context*, Arguments& args) {
  if (auto c = colour_form(args, ColorSpace::LinearRgb)) return *c;
  return rgb_like<ColorVariant::LinearRgb>(args);
}

SourceResult<Value> cmyk_call(Engine*, Context*, Arguments& args) {
  if (auto c = colour_form(args, ColorSpace::Cmyk)) return *c;
  ZARVO_TRY(c, component<UnitRatio>(args, "cyan component"));
  ZARVO_TRY(m, component<UnitRatio>(args, "magenta component"));
  ZARVO_TRY(y, component<UnitRatio>(args, "yellow component"));
  ZARVO_TRY(k, component<UnitRatio>(args, "key/black component"));
  // The fourth slot, which holds alpha in the other models, carries the key ink here. No alpha is
  // read, so a fifth positional argument stays in the list.
  return color_value(make_color(ColorVariant::Cmyk, c, m, y, k));
}

// One body for HSL and HSV, which differ only in the target space and in the name of the third
// component. `V` must be one of these two, because anything other than Hsl is treated as HSV when
// a colour is converted.
template <ColorVariant V>
SourceResult<Value> hsx_call(Engine*, Context*, Arguments& args) {
  const bool hsl = V == ColorVariant::Hsl;
  if (auto c = colour_form(args, hsl ? ColorSpace::Hsl : ColorSpace::Hsv)) return *c;
  ZARVO_TRY(h, component<Angle>(args, "hue component"));
  ZARVO_TRY(s, component<ColorComponent>(args, "saturation component"));
  ZARVO_TRY(third, component<ColorComponent>(args, hsl ? "lightness component" : "value component"));
  ZARVO_TRY(al, alpha<ColorComponent>(args));
  return color_value(make_color(V, h, s, third, al));
}

// ---- documented parameters -------------------------------------------------------------------

InputSpec byte_or_ratio() { return InputSpec::of(kIntType) | InputSpec::of(kRatioType); }
// These helpers only describe the accepted types in the parameter lists. The checks themselves are
// the casts in the `_call` functions, so a change to a cast needs the matching change here.
InputSpec ratio_only() { return InputSpec::of(kRatioType); }
InputSpec float_or_ratio() { return InputSpec::of(kFloatType) | InputSpec::of(kRatioType); }
InputSpec angle_only() { return InputSpec::of(kAngleType); }
InputSpec color_only() { return InputSpec::of(kColorType); }
InputSpec returns_color() { return InputSpec::of(kColorType); }

constexpr std::string_view kAlphaDoc = "The alpha component.";

// Lists the two forms side by side: lightness with alpha, or a colour. Alpha is a ratio only, in
// line with `alpha<UnitRatio>` in `luma_call`.
ParamList luma_params() {
  return param_list({param_positional("lightness", "The lightness component.", byte_or_ratio()),
                     param_positional("alpha", kAlphaDoc, ratio_only()),
                     param_positional("color",
                                      "Alternatively: The color to convert to grayscale. If this is given, the "
                                      "`lightness` should not be given.",
                                      color_only())});
}
ParamList oklab_params() {
  return param_list({param_positional("lightness", "The lightness component.", ratio_only()),
                     param_positional("a", "The a (\"green/red\") component.", float_or_ratio()),
                     param_positional("b", "The b (\"blue/yellow\") component.", float_or_ratio()),
                     param_positional("alpha", kAlphaDoc, ratio_only()),
                     param_positional("color", "Alternatively: The color to convert to Oklab. If this is given, the individual components "
                                      "should not be given.", color_only())});
}
// The rows for lightness, chroma, hue and alpha follow the order in which `oklch_call` reads them.
ParamList oklch_params() {
  return param_list({param_positional("lightness", "The lightness component.", ratio_only()),
                     param_positional("chroma", "The chroma component.", float_or_ratio()),
                     param_positional("hue", "The hue angle.", angle_only()),
                     param_positional("alpha", kAlphaDoc, ratio_only()),
                     param_positional("color", "Alternatively: The color to convert to Oklch. If this is given, the individual components "
                                      "should not be given.", color_only())});
}
// Alpha accepts an integer as well as a ratio, unlike in the luma and Oklab lists, because
// `rgb_like` reads it with the same cast as the colour channels. The position of `hex` in this
// list says nothing about precedence: `rgb_call` looks for text first.
ParamList rgb_params() {
  return param_list({param_positional("red", "The red component.", byte_or_ratio()),
                     param_positional("green", "The green component.", byte_or_ratio()),
                     param_positional("blue", "The blue component.", byte_or_ratio()),
                     param_positional("alpha", kAlphaDoc, byte_or_ratio()),
                     param_positional("hex",
                                      "Alternatively: The color in hexadecimal notation. Accepts three, four, six "
                                      "or eight hexadecimal digits and optionally a leading hash.",
                                      InputSpec::of(kStrType)),
                     param_positional("color", "Alternatively: The color to convert to RGB(a). If this is given, the individual components "
                                      "should not be given.", color_only())});
}
ParamList linear_rgb_params() {
  return param_list({param_positional("red", "The red component.", byte_or_ratio()),
                     param_positional("green", "The green component.", byte_or_ratio()),
                     param_positional("blue", "The blue component.", byte_or_ratio()),
                     param_positional("alpha", kAlphaDoc, byte_or_ratio()),
                     param_positional("color", "Alternatively: The color to convert to linear RGB(A). If this is given, the individual components "
                                      "should not be given.", color_only())});
}
// There is no alpha row, since `cmyk_call` reads exactly four inks.
ParamList cmyk_params() {
  return param_list({param_positional("cyan", "The cyan component.", ratio_only()),
                     param_positional("magenta", "The magenta component.", ratio_only()),
                     param_positional("yellow", "The yellow component.", ratio_only()),
                     param_positional("key", "The key component.", ratio_only()),
                     param_positional("color", "Alternatively: The color to convert to CMYK. If this is given, the individual components "
                                      "should not be given.", color_only())});
}
ParamList hsl_params() {
  return param_list({param_positional("hue", "The hue angle.", angle_only()),
                     param_positional("saturation", "The saturation component.", byte_or_ratio()),
                     param_positional("lightness", "The lightness component.", byte_or_ratio()),
                     param_positional("alpha", kAlphaDoc, byte_or_ratio()),
                     param_positional("color", "Alternatively: The color to convert to HSL. If this is given, the individual components "
                                      "should not be given.", color_only())});
}
ParamList hsv_params() {
  return param_list({param_positional("hue", "The hue angle.", angle_only()),
                     param_positional("saturation", "The saturation component.", byte_or_ratio()),
                     param_positional("value", "The value component.", byte_or_ratio()),
                     param_positional("alpha", kAlphaDoc, byte_or_ratio()),
                     param_positional("color", "Alternatively: The color to convert to HSV. If this is given, the individual components "
                                      "should not be given.", color_only())});
}

}  // namespace

// Builds one descriptor with an empty scope and a colour as its return type. `fparams` is passed
// as a bare function name because the macro takes its address, whereas `fn` comes with its own
// ampersand. An argument with a comma outside parentheses, such as a template with two parameters,
// would be split by the preprocessor.
#define COLOR_CONSTRUCTOR(ident, fn, fname, qname, ftitle, fdocs, fparams)                              \
  const FuncDescriptor ident{.call = fn,                                                               \
                             .name = fname,                                                            \
                             .qualified_name = qname,                                                  \
                             .title = ftitle,                                                          \
                             .docs = fdocs,                                                            \
                             .scope = Lazy(&scope_new),                                                \
                             .params = Lazy(&fparams),                                                 \
                             .returns = Lazy(&returns_color)};

// The address of each descriptor matters beyond the call: `kSpaceFuncs` uses it to recognise the
// constructor when it is passed as a colour space.
COLOR_CONSTRUCTOR(kColorLuma, &luma_call, "luma", "color.luma", "Luma",
                  "Create a grayscale color.\n\nA grayscale color is represented internally by a single "
                  "`lightness` component, an integer from 0 to 255 or a ratio.\n\n```example\n"
                  "#for x in range(250, step: 50) {\n  box(square(fill: luma(x)))\n}\n```",
                  luma_params)
COLOR_CONSTRUCTOR(kColorOklab, &oklab_call, "oklab", "color.oklab", "Oklab",
                  "Create an Oklab color.\n\nThis color space is well suited for perceptually uniform "
                  "gradients: lightness, a green/red and a blue/yellow component.",
                  oklab_params)
COLOR_CONSTRUCTOR(kColorOklch, &oklch_call, "oklch", "color.oklch", "Oklch",
                  "Create an Oklch color.\n\nThe cylindrical form of Oklab: lightness, chroma and a hue "
                  "angle.",
                  oklch_params)
COLOR_CONSTRUCTOR(kColorLinearRgb, &linear_rgb_call, "linear-rgb", "color.linear-rgb", "Linear RGB",
                  "Create an RGB(A) color with linear luma.\n\nThe components are in linear light with sRGB "
                  "primaries, which suits physically based mixing.",
                  linear_rgb_params)
COLOR_CONSTRUCTOR(kColorRgb, &rgb_call, "rgb", "color.rgb", "RGB",
                  "Create an RGB(A) color.\n\nThe color is specified in the sRGB color space: by its red, "
                  "green, blue and alpha components, or by a hexadecimal string such as \"#239dad\".",
                  rgb_params)
COLOR_CONSTRUCTOR(kColorCmyk, &cmyk_call, "cmyk", "color.cmyk", "CMYK",
                  "Create a CMYK color.\n\nThis is useful if you want to target a specific printer: the "
                  "cyan, magenta, yellow and key (black) inks. CMYK colors have no alpha.",
                  cmyk_params)
COLOR_CONSTRUCTOR(kColorHsl, &hsx_call<ColorVariant::Hsl>, "hsl", "color.hsl", "HSL",
                  "Create an HSL color.\n\nA hue angle, a saturation and a lightness component.", hsl_params)
COLOR_CONSTRUCTOR(kColorHsv, &hsx_call<ColorVariant::Hsv>, "hsv", "color.hsv", "HSV",
                  "Create an HSV color.\n\nA hue angle, a saturation and a value component.", hsv_params)

#undef COLOR_CONSTRUCTOR

namespace {

// Pairs a colour space with the constructor that stands for it in user code.
struct SpaceFunc {
  ColorSpace space;
  const FuncDescriptor* func;
};
// Searched in both directions: by descriptor in `color_space_from_value` and by space in
// `color_space_func`. Each space and each constructor appears once, so the two lookups undo each
// other. A new space needs a row here, or it is refused as input and shown as Oklab.
const SpaceFunc kSpaceFuncs[] = {
    {ColorSpace::Oklab, &kColorOklab}, {ColorSpace::Oklch, &kColorOklch}, {ColorSpace::Srgb, &kColorRgb},
    {ColorSpace::D65Gray, &kColorLuma}, {ColorSpace::LinearRgb, &kColorLinearRgb}, {ColorSpace::Hsl, &kColorHsl},
    {ColorSpace::Hsv, &kColorHsv},     {ColorSpace::Cmyk, &kColorCmyk},
};

// Written out by hand, separately from the table above, so both have to be changed together.
constexpr std::string_view kSpaceExpected =
    "expected `rgb`, `luma`, `cmyk`, `oklab`, `oklch`, `color.linear-rgb`, `color.hsl`, or `color.hsv`";

// Gives 0 to 15 for a digit of either case, so 'c' and 'C' are both 12, and -1 for any other byte.
int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

StrResult<Color> color_from_value(Value v) { return cast_value<Color>(std::move(v)); }

StrResult<ColorSpace> color_space_from_value(Value v) {
  // Only this error names the type that was found. A function that is not a colour constructor
  // gets the plain list of expected names at the end.
  if (!v.is(Tag::Func)) return fail(std::string(kSpaceExpected) + ", found " + std::string(value_type(v).long_name));
  const Function& f = v.as_func();
  // The native descriptor is asked for only when the function has the native form. A user function
  // that merely calls `rgb` is therefore not accepted as a space.
  if (f.form() == Function::Form::Native) {
    for (const SpaceFunc& s : kSpaceFuncs) {
      // Compares addresses, not names, so another function called `rgb` does not match.
      if (f.native_desc() == s.func) return s.space;
    }
  }
  return fail(kSpaceExpected);
}

Value color_space_func(ColorSpace space) {
  for (const SpaceFunc& s : kSpaceFuncs) {
    if (s.space == space) return Value::func(Function::native(*s.func));
  }
  // Reached only for a space without a row in the table; the caller then gets the Oklab
  // constructor instead of an error.
  return Value::func(Function::native(kColorOklab));
}

StrResult<Color> color_from_hex(std::string_view text) {
  // Removes one hash at most, so in "##fff" the second one fails the digit check below.
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  // All characters are checked before the length, so "xyz12" is reported for its letters and not
  // for having five characters. It also means the arithmetic below never sees a -1. An empty text
  // passes this loop and fails on its length.
  for (char c : text) {
    if (hex_digit(c) < 0) return fail("color string contains non-hexadecimal letters");
  }
  // The last entry is alpha, preset to opaque. Three or six digits leave it alone; four or eight
  // overwrite it.
  std::uint8_t bytes[4] = {0, 0, 0, 255};
  if (text.size() == 3 || text.size() == 4) {
    // Multiplying by 17 doubles the digit: 8 becomes 136, which is hex 88, and f becomes 255. The
    // short form thus reaches the full range.
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<std::uint8_t>(hex_digit(text[i]) * 17);
  } else if (text.size() == 6 || text.size() == 8) {
    // Each pair of digits makes one byte, high digit first: "239dad" gives 2 * 16 + 3 = 35, then
    // 157 and 173. With six digits the loop stops after three bytes.
    for (std::size_t i = 0; i < text.size() / 2; ++i) {
      bytes[i] = static_cast<std::uint8_t>(hex_digit(text[2 * i]) * 16 + hex_digit(text[2 * i + 1]));
    }
  } else {
    return fail("color string has wrong length");
  }
  // Scales bytes to the range 0 to 1, so 35 becomes about 0.137 and the preset alpha of 255
  // becomes exactly 1.
  return make_rgb(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f);
}

}  // namespace zarvo
