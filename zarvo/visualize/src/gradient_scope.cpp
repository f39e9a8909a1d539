// The gradient type's scope: the three constructors with the completion and checks of their
// stop lists, and the methods.

#include <cmath>
#include <numbers>

#include "src/gradient_internal.h"
#include "src/pair_arg.h"
#include "zarvo/foundations/direction.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/scope_define.h"
#include "zarvo/visualize/gradient.h"

namespace zarvo {

namespace {

// A stop as written, before the offsets are completed.
struct WrittenStop {
  Color color;
  // Empty for a bare colour. process_stops accepts a list only if this is set on every stop or on
  // none.
  std::optional<double> offset;
};

// Takes a bare colour or an array of a colour and a ratio. Only the shape and the types are
// checked here; range and order need the neighbouring stops and are left to process_stops.
StrResult<WrittenStop> color_stop_from_value(Value v) {
  if (v.is(Tag::Color)) return WrittenStop{v.as_color(), std::nullopt};
  if (v.is(Tag::Array)) {
    const Array& pair = v.as_array();
    if (pair.size() != 2) return fail("a color stop must contain exactly two entries");
    auto color = color_from_value(pair[0]);
    if (!color) return std::unexpected(color.error());
    auto offset = cast_value<Ratio>(pair[1]);
    if (!offset) return std::unexpected(offset.error());
    // May still be negative, above 1 or infinite.
    return WrittenStop{*color, offset->v.get()};
  }
  return mismatch(InputSpec::of(kColorType) | InputSpec::of(kArrayType), v);
}

// Builds the error with a single hint, placed at `span`.
DiagList hinted_at(Span span, std::string_view message, std::string_view hint) {
  return hinted_error_at_span(span, HintedError{Str(message), {Str(hint)}});
}

// Completes the offsets (evenly spread when none is given) or checks the given ones; exactly
// one error, the first these steps meet.
SourceResult<std::vector<GradientStop>> process_stops(const std::vector<Spanned<WrittenStop>>& stops) {
  std::vector<GradientStop> out;
  out.reserve(stops.size());
  // An empty list counts as having no offsets and returns from the branch below, so front() and
  // back() further down always have a stop to refer to.
  const bool none = std::none_of(stops.begin(), stops.end(), [](const auto& s) { return s.v.offset.has_value(); });
  if (none) {
    // Three stops have last = 2 and get 0, 0.5 and 1. A single stop would divide 0 by 0, and the
    // NaN is turned into 0; the constructors refuse such a list beforehand.
    const double last = static_cast<double>(stops.size()) - 1;
    for (std::size_t i = 0; i < stops.size(); ++i) {
      const double t = static_cast<double>(i) / last;
      out.push_back({stops[i].v.color, t == t ? t : 0.0});
    }
    return out;
  }
  // Minus infinity lets the first stop pass the order check whatever its offset; its range is
  // judged later.
  double previous = -std::numeric_limits<double>::infinity();
  for (const auto& s : stops) {
    if (!s.v.offset) {
      return std::unexpected(hinted_at(s.span, "either all stops must have an offset or none of them can",
                                       "try adding an offset to all stops"));
    }
    // Only a falling offset is refused. Two equal offsets pass and form a hard edge between their
    // colours.
    if (*s.v.offset < previous) return error_at(s.span, "offsets must be in strictly monotonic order");
    previous = *s.v.offset;
  }
  // A second pass, so order errors win over range errors: for 0, 1.2, 1.1 the third stop is
  // reported as out of order, and the second one's range is never reached.
  for (const auto& s : stops) {
    // An infinite offset is out of range too.
    if (!(*s.v.offset >= 0.0 && *s.v.offset <= 1.0)) return error_at(s.span, "offset must be between 0 and 1");
  }
  // Together with the test of the last stop this guarantees that the list spans the whole of [0,
  // 1], so a clamped sampling position has stops on both sides. The comparison is exact, without
  // tolerance.
  if (*stops.front().v.offset != 0.0) {
    return std::unexpected(
        hinted_at(stops.front().span, "first stop must have an offset of 0", "try setting this stop to `0%`"));
  }
  if (*stops.back().v.offset != 1.0) {
    return std::unexpected(
        hinted_at(stops.back().span, "last stop must have an offset of 100%", "try setting this stop to `100%`"));
  }
  // Copied only after every check has passed, so each offset is known to be present here.
  for (const auto& s : stops) out.push_back({s.v.color, *s.v.offset});
  return out;
}

// The arguments every constructor reads first: stops, space, relative placement.
struct Common {
  // Spans are kept so that process_stops can point at the stop at fault.
  std::vector<Spanned<WrittenStop>> stops;
  ColorSpace space = ColorSpace::Oklab;
  // Empty stands for auto, which relative_call turns back into an auto value.
  std::optional<RelativeTo> relative;
};

// Converts every stop argument with color_stop_from_value. The constructors call this first, so a
// malformed stop is reported before a bad named argument.
SourceResult<std::vector<Spanned<WrittenStop>>> read_stops(Arguments& args) {
  return args_all(args, &color_stop_from_value);
}

// Space and placement, after the stops.
SourceResult<Common> read_common(Arguments& args, std::vector<Spanned<WrittenStop>> stops) {
  Common c;
  // The stops arrive already read because conic_call reads its angle between them and the space.
  c.stops = std::move(stops);
  ZARVO_TRY(space, args_named(args, "space", CastTo<ColorSpace>()));
  c.space = space.value_or(ColorSpace::Oklab);
  ZARVO_TRY(relative, args_named(args, "relative", CastTo<AutoOr<RelativeTo>>()));
  // An absent argument and an explicit auto both leave the field empty.
  if (relative && relative->is_custom()) c.relative = relative->get();
  return c;
}

// Kept apart from read_common so that the constructors can read their remaining arguments first.
// The error covers the whole call, as no single stop is to blame.
SourceResult<void> at_least_two(const Arguments& args, const Common& c) {
  if (c.stops.size() >= 2) return {};
  return std::unexpected(hinted_at(args.span, "a gradient must have at least two stops",
                                   "try filling the shape with a single color instead"));
}

// A ratio argument that must be finite (and, for radii, not negative), checked at its span.
enum class Sign : std::uint8_t { Any, NonNegative };
// An absent argument gives an empty optional and leaves the default to the caller. The span is
// returned with the number because radial_call may still have to report the focal radius.
SourceResult<std::optional<Spanned<double>>> ratio_arg(Arguments& args, std::string_view name, Sign sign) {
  ZARVO_TRY(r, args_named_spanned(args, name, CastTo<Ratio>()));
  if (!r) return std::optional<Spanned<double>>();
  const double v = r->v.v.get();
  // Tested before the sign, so minus infinity is reported as not finite rather than as negative.
  if (!std::isfinite(v)) return error_at(r->span, std::string(name) + " must be finite");
  if (sign == Sign::NonNegative && v < 0) return error_at(r->span, std::string(name) + " must not be negative");
  return std::optional(Spanned<double>{v, r->span});
}

// A centre: absent (or auto) or a pair of finite ratios.
SourceResult<std::optional<std::pair<double, double>>> point_arg(Arguments& args, std::string_view name, bool allow_auto) {
  // With allow_auto an explicit auto is accepted and counts as absent; radial_call uses this for
  // the focal centre alone.
  ZARVO_TRY(p, args_named_pair<Ratio>(args, name, allow_auto));
  if (!p) return std::optional<std::pair<double, double>>();
  const double x = p->v.first.v.get(), y = p->v.second.v.get();
  // One infinite coordinate is enough to refuse the pair, and the error marks the pair as a whole.
  if (!std::isfinite(x) || !std::isfinite(y)) return error_at(p->span, std::string(name) + " must be finite");
  return std::optional(std::pair(x, y));
}

// Arguments are read before the stop list is judged, so a wrongly typed angle is reported ahead of
// a missing stop. Unlike the other two constructors this one does not call args_finish_moved
// itself.
SourceResult<Value> linear_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(written, read_stops(args));
  ZARVO_TRY(c, read_common(args, std::move(written)));
  ZARVO_TRY(angle, args_named(args, "angle", CastTo<Angle>()));
  // `dir` is read only when no angle is given. Given beside an angle it is left over and the
  // call fails with "unexpected argument: dir": two settings of one direction are a mistake the
  // author should hear of, not a choice made silently for them.
  GradientData d;
  if (angle) {
    d.angle = *angle;
  } else {
    ZARVO_TRY(dir, args_named(args, "dir", CastTo<Direction>()));
    const double pi = std::numbers::pi;
    // repr_of recognises these same angles and writes them back as directions, so the two tables
    // must change together. Top to bottom is a quarter turn, pi / 2.
    switch (dir.value_or(Direction::Ltr)) {
      case Direction::Ltr: d.angle = Angle::radians(0); break;
      case Direction::Rtl: d.angle = Angle::radians(pi); break;
      case Direction::Ttb: d.angle = Angle::radians(pi / 2); break;
      case Direction::Btt: d.angle = Angle::radians(3 * pi / 2); break;
    }
  }
  // Must precede process_stops, which would accept an empty list or a single stop without an
  // offset.
  ZARVO_TRY_VOID(at_least_two(args, c));
  ZARVO_TRY(stops, process_stops(c.stops));
  d.kind = GradientKind::Linear;
  d.stops = std::move(stops);
  d.space = c.space;
  d.relative = c.relative;
  // Leftover arguments are rejected by the call machinery once the gradient is built.
  return Value::gradient(make_gradient(std::move(d)));
}

// The order of checks decides which error the user sees: argument types, then leftover arguments,
// the number of stops, the two circles, and last the offsets.
SourceResult<Value> radial_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(written, read_stops(args));
  ZARVO_TRY(c, read_common(args, std::move(written)));
  ZARVO_TRY(center, point_arg(args, "center", false));
  ZARVO_TRY(radius, ratio_arg(args, "radius", Sign::NonNegative));
  ZARVO_TRY(focal_center, point_arg(args, "focal-center", true));
  ZARVO_TRY(focal_radius, ratio_arg(args, "focal-radius", Sign::NonNegative));
  ZARVO_TRY_VOID(args_finish_moved(args));
  ZARVO_TRY_VOID(at_least_two(args, c));
  GradientData d;
  d.kind = GradientKind::Radial;
  // Absent arguments leave the fields as GradientData initialises them. The defaults listed in
  // radial_params should describe those same values.
  if (center) std::tie(d.center_x, d.center_y) = *center;
  if (radius) d.radius = radius->v;
  if (focal_radius) d.focal_radius = focal_radius->v;
  // Compared after defaults are in place, so a focal radius of 60% alone fails against the default
  // radius of 50%. Equal radii pass here but are caught by the distance test below.
  if (d.focal_radius > d.radius) {
    // At the focal radius when it was written, else at the call.
    return std::unexpected(hinted_at(focal_radius ? focal_radius->span : args.span,
                                     "the focal radius must be smaller than the end radius",
                                     "try using a focal radius of `0%` instead"));
  }
  // Has to follow the assignment of the centre: without a focal centre of its own, the focal
  // circle sits on the centre actually given, not on the default one.
  std::tie(d.focal_x, d.focal_y) = focal_center.value_or(std::pair(d.center_x, d.center_y));
  // One circle lies inside the other when the distance of the centres is below the difference of
  // the radii. With radii 0.5 and 0.1 the focal centre must be less than 0.4 away. Touching
  // circles are refused, and so is a radius of 0, because then 0 >= 0 holds.
  if (std::hypot(d.focal_x - d.center_x, d.focal_y - d.center_y) >= d.radius - d.focal_radius) {
    return std::unexpected(hinted_at(args.span, "the focal circle must be inside of the end circle",
                                     "try using a focal center of `auto` instead"));
  }
  ZARVO_TRY(stops, process_stops(c.stops));
  d.stops = std::move(stops);
  d.space = c.space;
  d.relative = c.relative;
  return Value::gradient(make_gradient(std::move(d)));
}

// The angle is read before space and placement, in the order of conic_params. If several arguments
// have wrong types, this order decides which one is reported.
SourceResult<Value> conic_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(written, read_stops(args));
  ZARVO_TRY(angle, args_named(args, "angle", CastTo<Angle>()));
  ZARVO_TRY(c, read_common(args, std::move(written)));
  ZARVO_TRY(center, point_arg(args, "center", false));
  ZARVO_TRY_VOID(args_finish_moved(args));
  ZARVO_TRY_VOID(at_least_two(args, c));
  ZARVO_TRY(stops, process_stops(c.stops));
  GradientData d;
  d.kind = GradientKind::Conic;
  d.stops = std::move(stops);
  // The start angle is stored as given, without reduction to one turn; repr_of and gradient_sample
  // reduce their own values when they need to.
  d.angle = angle.value_or(Angle::radians(0));
  if (center) std::tie(d.center_x, d.center_y) = *center;
  d.space = c.space;
  d.relative = c.relative;
  return Value::gradient(make_gradient(std::move(d)));
}

// ---- methods ---------------------------------------------------------------------------------

SourceResult<Gradient> self_of(Arguments& args) { return args_expect(args, "self", CastTo<Gradient>()); }

// Works on a copy of the data, so the source gradient is unchanged and the kind, geometry, space
// and placement carry over. An empty `anti_alias` keeps the source's setting.
Gradient with_stops(const Gradient& g, std::vector<GradientStop> stops, std::optional<bool> anti_alias) {
  GradientData d = gradient_data(g);
  d.stops = std::move(stops);
  if (anti_alias) d.anti_alias = *anti_alias;
  return make_gradient(std::move(d));
}

// The limits on the steps are checked before sharp_stops runs, since that function divides by
// steps - 1 and reserves two stops for each step.
SourceResult<Value> sharp_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY(steps, args_expect_spanned(args, "steps", &nonneg_int_from_value));
  ZARVO_TRY(smoothness, args_named_spanned(args, "smoothness", CastTo<Ratio>()));
  ZARVO_TRY_VOID(args_finish_moved(args));
  if (steps.v <= 1) return error_at(steps.span, "sharp gradients must have at least two stops");
  // Every step yields up to two stops, hence half the limit.
  if (steps.v > kMaxGradientStops / 2) {
    return error_at(steps.span, "sharp gradients can have at most " + std::to_string(kMaxGradientStops / 2) + " steps");
  }
  const double s = smoothness ? smoothness->v.v.get() : 0.0;
  // Written as a negated range so that NaN would fail too. An absent smoothness is 0 and passes,
  // so the span is read only when the argument exists.
  if (!(s >= 0.0 && s <= 1.0)) return error_at(smoothness->span, "smoothness must be between 0 and 1");
  // Anti-aliasing is switched off for the result, whatever the source had.
  return Value::gradient(with_stops(self, sharp_stops(self, steps.v, s), false));
}

SourceResult<Value> repeat_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY(n, args_expect_spanned(args, "repetitions", &nonneg_int_from_value));
  ZARVO_TRY(mirror, args_named(args, "mirror", CastTo<bool>()));
  ZARVO_TRY_VOID(args_finish_moved(args));
  if (n.v == 0) return error_at(n.span, "must repeat at least once");
  // At least 2 for a gradient from the constructors, so the division below has a nonzero divisor.
  const std::size_t count = gradient_data(self).stops.size();
  // Dividing the limit avoids the product n * count, which could overflow for a huge n. The count
  // is taken before repeat_stops merges equal neighbours, so the bound covers the largest list it
  // may reserve.
  if (n.v > kMaxGradientStops / count) {
    return error_at(n.span, "a repeated gradient can have at most " + std::to_string(kMaxGradientStops) + " stops");
  }
  // The empty last argument keeps anti-aliasing as it was, so repeating a sharp gradient leaves it
  // off.
  return Value::gradient(with_stops(self, repeat_stops(gradient_data(self).stops, n.v, mirror.value_or(false)),
                                    std::nullopt));
}

// Declared here because kind_call needs it, while its body needs the descriptors, which in turn
// refer to kind_call.
Value constructor_of(GradientKind kind);

// The answer is the constructor function itself and not a string with its name.
SourceResult<Value> kind_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return constructor_of(gradient_data(self).kind);
}

// Offsets come out completed: stops written without any are listed with their even spread. They
// are ratios for every kind, also for conic gradients, whose source text shows angles.
SourceResult<Value> stops_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  Array out;
  for (const GradientStop& s : gradient_data(self).stops) {
    Array pair;
    pair.push_back(color_value(s.color));
    pair.push_back(Value::ratio(Ratio::of(s.offset)));
    out.push_back(Value::array(std::move(pair)));
  }
  return Value::array(std::move(out));
}

// Like the kind, the space is answered as the value that names it in source text, and not as a
// string.
SourceResult<Value> space_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return color_space_func(gradient_data(self).space);
}

// Auto is returned when no placement was set, so a caller can tell it from an explicit choice.
SourceResult<Value> relative_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  const auto& relative = gradient_data(self).relative;
  if (!relative) return Value::auto_();
  return Value::str(Str(fixed_string_name(*relative)));
}

SourceResult<Value> angle_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY_VOID(args_finish_moved(args));
  const GradientData& d = gradient_data(self);
  // A radial gradient still carries the angle field, but it is not set by the constructor, so none
  // is returned in its place. For a linear gradient made with `dir` the result is the angle chosen
  // for that direction.
  if (d.kind == GradientKind::Radial) return Value::none();
  return Value::angle(d.angle);
}

// The flag records which type was written, because gradient_sample wraps angles around the turn
// but clamps ratios. The number is in radians for an angle.
StrResult<RatioOrAngle> angle_or_ratio_from_value(Value v) {
  if (v.is(Tag::Ratio)) return RatioOrAngle{false, v.as_ratio().v.get()};
  if (v.is(Tag::Angle)) return RatioOrAngle{true, v.as_angle().rad.get()};
  return mismatch(InputSpec::of(kRatioType) | InputSpec::of(kAngleType), v);
}

SourceResult<Value> sample_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY(t, args_expect(args, "t", &angle_or_ratio_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return color_value(gradient_sample(self, t));
}

// Results keep the order of the arguments, and no position at all gives an empty array. All
// positions are converted before the first sample is taken, so one wrong type fails the whole
// call.
SourceResult<Value> samples_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, self_of(args));
  ZARVO_TRY(ts, args_all(args, &angle_or_ratio_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  Array out;
  for (const auto& t : ts) out.push_back(color_value(gradient_sample(self, t.v)));
  return Value::array(std::move(out));
}

// ---- documentation ---------------------------------------------------------------------------

InputSpec returns_gradient() { return InputSpec::of(kGradientType); }
InputSpec returns_color() { return InputSpec::of(kColorType); }
InputSpec returns_array() { return InputSpec::of(kArrayType); }
InputSpec returns_function() { return InputSpec::of(kFuncType); }
// Matches the results of relative_call: one of the placement names, or auto.
InputSpec returns_relative() {
  return InputSpec::value(Value::str(Str("self")), "") | InputSpec::value(Value::str(Str("parent")), "") |
         InputSpec::of(kAutoType);
}
InputSpec returns_angle_or_none() { return InputSpec::of(kAngleType) | InputSpec::of(kNoneType); }
// Lists the same types as color_stop_from_value accepts; the rule of exactly two entries is
// enforced only there.
InputSpec stop_input() { return InputSpec::of(kColorType) | InputSpec::of(kArrayType); }
InputSpec relative_input() { return describe<AutoOr<RelativeTo>>(); }
InputSpec pair_input() { return InputSpec::of(kArrayType); }
InputSpec ratio_input() { return InputSpec::of(kRatioType); }
// Has to agree with angle_or_ratio_from_value, which does the actual conversion.
InputSpec position_input() { return InputSpec::of(kRatioType) | InputSpec::of(kAngleType); }
// The same fallback as in read_common. The calls apply their own defaults and do not consult these
// functions, so a change of default must be made in both places.
Value default_oklab() { return color_space_func(ColorSpace::Oklab); }
Value default_auto() { return Value::auto_(); }
// The pair 50%, 50%, which is also the centre that repr_of leaves out.
Value default_center() {
  Array a;
  a.push_back(Value::ratio(Ratio::of(0.5)));
  a.push_back(Value::ratio(Ratio::of(0.5)));
  return Value::array(std::move(a));
}
// The default end radius; repr_of omits a radius of exactly this value.
Value default_half() { return Value::ratio(Ratio::of(0.5)); }
Value default_zero_ratio() { return Value::ratio(Ratio::of(0)); }
Value default_zero_angle() { return Value::angle(Angle::radians(0)); }
Value default_false() { return Value::boolean(false); }

constexpr std::string_view kStopsDoc =
    "The color stops of the gradient: colors, or arrays of a color and an offset.";
constexpr std::string_view kSpaceDoc = "The color space in which to interpolate the gradient.";
constexpr std::string_view kRelativeDoc = "The relative placement of the gradient.";

// Neither `dir` nor `angle` has a default listed, because linear_call depends on knowing whether
// the angle was given.
ParamList linear_params() {
  return param_list({param_variadic("stops", kStopsDoc, stop_input()),
                     param_named("space", kSpaceDoc, InputSpec::any(), &default_oklab),
                     param_named("relative", kRelativeDoc, relative_input(), &default_auto),
                     param_named("dir", "The direction of the gradient.", InputSpec::of(kDirectionType)),
                     param_named("angle", "The angle of the gradient.", InputSpec::of(kAngleType))});
}
// The focal centre alone also admits auto, matching the flag that radial_call passes to point_arg.
ParamList radial_params() {
  return param_list({param_variadic("stops", kStopsDoc, stop_input()),
                     param_named("space", kSpaceDoc, InputSpec::any(), &default_oklab),
                     param_named("relative", kRelativeDoc, relative_input(), &default_auto),
                     param_named("center", "The center of the end circle of the gradient.", pair_input(),
                                 &default_center),
                     param_named("radius", "The radius of the end circle of the gradient.", ratio_input(),
                                 &default_half),
                     param_named("focal-center", "The center of the focal circle of the gradient.",
                                 pair_input() | InputSpec::of(kAutoType), &default_auto),
                     param_named("focal-radius", "The radius of the focal circle of the gradient.", ratio_input(),
                                 &default_zero_ratio)});
}
ParamList conic_params() {
  return param_list({param_variadic("stops", kStopsDoc, stop_input()),
                     param_named("angle", "The angle of the gradient.", InputSpec::of(kAngleType), &default_zero_angle),
                     param_named("space", kSpaceDoc, InputSpec::any(), &default_oklab),
                     param_named("relative", kRelativeDoc, relative_input(), &default_auto),
                     param_named("center", "The center of the circle of the gradient.", pair_input(), &default_center)});
}
// The type of `steps` is only an integer here; the lower and upper limits live in sharp_call.
ParamList sharp_params() {
  return param_list({param_self(kGradientType),
                     param_positional("steps", "The number of stops in the gradient.", InputSpec::of(kIntType)),
                     param_named("smoothness", "How much to smooth the gradient.", ratio_input(), &default_zero_ratio)});
}
ParamList repeat_params() {
  return param_list({param_self(kGradientType),
                     param_positional("repetitions", "The number of times to repeat the gradient.",
                                      InputSpec::of(kIntType)),
                     param_named("mirror", "Whether to mirror the gradient at each repetition.",
                                 InputSpec::of(kBoolType), &default_false)});
}
// Shared by the methods that take nothing but the gradient.
ParamList self_params() { return param_list({param_self(kGradientType)}); }
ParamList sample_params() {
  return param_list({param_self(kGradientType),
                     param_positional("t", "The position at which to sample the gradient.", position_input())});
}
ParamList samples_params() {
  return param_list({param_self(kGradientType),
                     param_variadic("ts", "The positions at which to sample the gradient.", position_input())});
}

}  // namespace

// The qualified name is formed by joining string literals, so fname must be a literal and not a
// variable. The call is passed with its own ampersand, whereas the macro adds it for the parameter
// and return functions.
#define GRADIENT_FUNC(ident, fn, fname, ftitle, fdocs, fparams, freturns)                              \
  const FuncDescriptor ident{.call = fn,                                                              \
                             .name = fname,                                                           \
                             .qualified_name = "gradient." fname,                                     \
                             .title = ftitle,                                                         \
                             .docs = fdocs,                                                           \
                             .scope = Lazy(&scope_new),                                               \
                             .params = Lazy(&fparams),                                                \
                             .returns = Lazy(&freturns)};

GRADIENT_FUNC(kGradientLinear, &linear_call, "linear", "Linear Gradient",
              "Creates a new linear gradient, in which colors transition along a\nstraight line.\n\n```example\n"
              "#rect(width: 100%, height: 20pt, fill: gradient.linear(..color.map.viridis))\n```",
              linear_params, returns_gradient)
GRADIENT_FUNC(kGradientRadial, &radial_call, "radial", "Radial",
              "Creates a new radial gradient, in which colors radiate away from an origin.", radial_params,
              returns_gradient)
GRADIENT_FUNC(kGradientConic, &conic_call, "conic", "Conic",
              "Creates a new conic gradient, in which colors change radially around a center point.", conic_params,
              returns_gradient)
GRADIENT_FUNC(kGradientSharp, &sharp_call, "sharp", "Sharp",
              "Creates a sharp version of this gradient.\n\nSharp gradients have discrete jumps between colors, "
              "instead of a smooth transition. They are particularly useful for creating color lists for a preset "
              "gradient.\n\nThe smoothness moves the ends of neighbouring steps towards each other.",
              sharp_params, returns_gradient)
GRADIENT_FUNC(kGradientRepeat, &repeat_call, "repeat", "Repeat",
              "Repeats this gradient a given number of times, optionally mirroring it\nat each repetition.",
              repeat_params, returns_gradient)
GRADIENT_FUNC(kGradientKind, &kind_call, "kind", "Kind", "Returns the kind of this gradient.", self_params,
              returns_function)
GRADIENT_FUNC(kGradientStops, &stops_call, "stops", "Stops", "Returns the stops of this gradient.", self_params,
              returns_array)
GRADIENT_FUNC(kGradientSpace, &space_call, "space", "Space", "Returns the mixing space of this gradient.",
              self_params, returns_any)
GRADIENT_FUNC(kGradientRelative, &relative_call, "relative", "Relative",
              "Returns the relative placement of this gradient.", self_params, returns_relative)
GRADIENT_FUNC(kGradientAngle, &angle_call, "angle", "Angle",
              "Returns the angle of this gradient; `none` for a radial gradient.", self_params, returns_angle_or_none)
GRADIENT_FUNC(kGradientSample, &sample_call, "sample", "Sample",
              "Sample the gradient at a given position. The position is a ratio, or an angle as a fraction of a "
              "full turn.",
              sample_params, returns_color)
GRADIENT_FUNC(kGradientSamples, &samples_call, "samples", "Samples",
              "Samples the gradient at multiple positions at once and returns the\nresults as an array.",
              samples_params, returns_array)

#undef GRADIENT_FUNC

namespace {

// The inverse of the kind set by each constructor; a new kind needs a case here, or its gradients
// would answer none.
Value constructor_of(GradientKind kind) {
  switch (kind) {
    case GradientKind::Linear: return Value::func(Function::native(kGradientLinear));
    case GradientKind::Radial: return Value::func(Function::native(kGradientRadial));
    case GradientKind::Conic: return Value::func(Function::native(kGradientConic));
  }
  return Value::none();
}

}  // namespace

Scope gradient_type_scope() {
  Scope scope = scope_new();
  // Constructors come first, then the methods. A descriptor defined above is reachable through the
  // type only if it is listed here.
  for (const FuncDescriptor* f : {&kGradientLinear, &kGradientRadial, &kGradientConic, &kGradientSharp,
                                  &kGradientRepeat, &kGradientKind, &kGradientStops, &kGradientSpace,
                                  &kGradientRelative, &kGradientAngle, &kGradientSample, &kGradientSamples}) {
    scope_define_func(scope, *f);
  }
  return scope;
}

}  // namespace zarvo
