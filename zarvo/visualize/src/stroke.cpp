/*
 * Converts, folds, resolves, prints and hashes strokes, whose six parts can each be left at auto.
 * Values turn into a Stroke through stroke_from_value or the stroke constructor, which share the
 * casts of the parts, and a finished stroke travels as a record inside a dynamic Value. Folding
 * fills auto parts from an outer stroke, resolve_stroke makes lengths absolute for a text size,
 * and stroke_unwrap_or fills what is still auto from a fallback. The pair conversion and the
 * constructor are local to this code and reach the rest of the program through install_strokes.
 */
#include "zarvo/visualize/stroke.h"

#include <cmath>
#include <string>

#include "zarvo/foundations/dictionary.h"
#include "zarvo/foundations/field.h"
#include "zarvo/foundations/input_spec.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/value_hash.h"
#include "zarvo/layout/geometry.h"

namespace zarvo {

namespace {

// A fixed marker that starts every stroke's hash, so strokes never collide with other kinds.
constexpr std::uint64_t kStrokeHashMarker = 0x5374726f6b650001ULL;

// These are the names stroke_from_value takes out of a dictionary, and the two have to stay in
// step because dict_finish gets this list together with what is left.
constexpr std::string_view kStrokeKeys[] = {"paint", "thickness", "cap", "join", "dash", "miter-limit"};
constexpr std::string_view kDashKeys[] = {"array", "phase"};

// The lengths of the arrays are compared before the loop, which indexes both with the same
// counter.
bool dash_eq(const DashPattern& a, const DashPattern& b) {
  if (!(a.phase == b.phase) || a.array.size() != b.array.size()) return false;
  for (std::size_t i = 0; i < a.array.size(); ++i)
    if (!(a.array[i] == b.array[i])) return false;
  return true;
}

// ---- the stroke value -----------------------------------------------------------------------

struct StrokeRecord final : Record {
  explicit StrokeRecord(Stroke s);
  Stroke stroke;
};

// The flag separates auto from a custom value, so an auto part cannot be mistaken for the data of
// the part after it.
template <class T>
void hash_smart(HashSink& sink, const AutoOr<T>& part, auto&& write) {
  sink.write_bool(part.is_custom());
  if (part.is_custom()) write(part.get());
}

void hash_stroke(const Record& r, HashSink& sink) {
  const Stroke& s = static_cast<const StrokeRecord&>(r).stroke;
  sink.write_u64(kStrokeHashMarker);
  hash_smart(sink, s.paint, [&](const Paint& p) { p.hash_into(sink); });
  hash_smart(sink, s.thickness, [&](const Length& l) {
    sink.write_f64(l.abs.pt.get());
    sink.write_f64(l.em.v.get());
  });
  hash_smart(sink, s.cap, [&](LineCap c) { sink.write_u8(static_cast<std::uint8_t>(c)); });
  hash_smart(sink, s.join, [&](LineJoin j) { sink.write_u8(static_cast<std::uint8_t>(j)); });
  hash_smart(sink, s.dash, [&](const std::optional<DashPattern>& d) {
    // Dash has three states in the hash: auto writes false, none writes true and true, and a
    // pattern writes true and false followed by its contents.
    sink.write_bool(!d.has_value());
    if (!d) return;
    sink.write_size(d->array.size());
    for (const DashLength& e : d->array) {
      // The variant index tells a dot from a length. A dot writes nothing more, since it has no
      // length of its own yet.
      sink.write_u8(static_cast<std::uint8_t>(e.index()));
      if (const auto* l = std::get_if<Length>(&e)) {
        sink.write_f64(l->abs.pt.get());
        sink.write_f64(l->em.v.get());
      }
    }
    sink.write_f64(d->phase.abs.pt.get());
    sink.write_f64(d->phase.em.v.get());
  });
  hash_smart(sink, s.miter_limit, [&](double m) { sink.write_f64(m); });
}

Str repr_stroke(const Record& r) { return stroke_repr(static_cast<const StrokeRecord&>(r).stroke); }
bool equals_stroke(const Record& a, const Record& b) {
  return static_cast<const StrokeRecord&>(a).stroke == static_cast<const StrokeRecord&>(b).stroke;
}
const TypeDescriptor* type_stroke(const Record&) { return &kStrokeType; }
std::expected<Value, Str> field_stroke(const Record& r, std::string_view name) {
  return stroke_field(static_cast<const StrokeRecord&>(r).stroke, name);
}

// stroke_of_value recognises a stroke by the address of this table, so it must belong to
// StrokeRecord alone; the callbacks above cast without checking.
constexpr RecordOps kStrokeOps{
    .kind = "zarvo::visualize::stroke",
    .destroy = &destroy_record<StrokeRecord>,
    .hash = &hash_stroke,
    .repr = &repr_stroke,
    .equals = &equals_stroke,
    .type = &type_stroke,
    .field = &field_stroke,
};
StrokeRecord::StrokeRecord(Stroke s) : Record(&kStrokeOps), stroke(std::move(s)) {}

// ---- casts of the parts ---------------------------------------------------------------------

InputSpec auto_spec() { return InputSpec::of(kAutoType); }

InputSpec paint_spec() { return InputSpec::of(kColorType) | InputSpec::of(kGradientType) | InputSpec::of(kPatternType); }

// Describes the accepted input for error messages and parameter docs. The preset names are
// repeated in dash_pattern_from_value, which does the real lookup, so a new preset has to be added
// in both places.
InputSpec dash_pattern_spec() {
  InputSpec spec = InputSpec::never();
  static constexpr std::string_view kPresets[] = {
      "solid", "dotted", "densely-dotted", "loosely-dotted", "dashed", "densely-dashed", "loosely-dashed",
      "dash-dotted", "densely-dash-dotted", "loosely-dash-dotted"};
  for (std::string_view name : kPresets) spec = spec | InputSpec::value(Value::str(Str(name)), "");
  return spec | InputSpec::of(kArrayType) | InputSpec::of(kDictType);
}

StrResult<AutoOr<Paint>> smart_paint(const Value& v) {
  // A default AutoOr means auto. These casts accept auto as a normal value and keep errors for
  // values of the wrong type.
  if (v.is_auto()) return AutoOr<Paint>();
  // The dereference without a check relies on the tag test before it: these three tags are the
  // ones a paint is made from.
  if (v.is(Tag::Color) || v.is(Tag::Gradient) || v.is(Tag::Pattern)) return AutoOr<Paint>::custom(*paint_from_value(v));
  return std::unexpected(input_spec_error(paint_spec() | auto_spec(), v));
}

StrResult<AutoOr<Length>> smart_thickness(const Value& v) {
  if (v.is_auto()) return AutoOr<Length>();
  if (v.is(Tag::Length)) return AutoOr<Length>::custom(v.as_length());
  return std::unexpected(input_spec_error(InputSpec::of(kLengthType) | auto_spec(), v));
}

// For places where auto is not allowed. Castability is tested first so that the error can list the
// accepted input.
template <class E>
StrResult<E> fixed_from_value(const Value& v) {
  if (!CastTraits<E>::castable(v)) return std::unexpected(input_spec_error(CastTraits<E>::input(), v));
  return CastTraits<E>::convert(v);
}

// Like fixed_from_value but with auto allowed, which the error message then lists as well.
template <class E>
StrResult<AutoOr<E>> smart_enum(const Value& v) {
  if (v.is_auto()) return AutoOr<E>();
  if (!CastTraits<E>::castable(v)) return std::unexpected(input_spec_error(CastTraits<E>::input() | auto_spec(), v));
  // Castable has accepted the value by now, so the conversion is dereferenced without looking at
  // its error.
  return AutoOr<E>::custom(*CastTraits<E>::convert(v));
}

StrResult<AutoOr<std::optional<DashPattern>>> smart_dash(const Value& v) {
  using R = AutoOr<std::optional<DashPattern>>;
  if (v.is_auto()) return R();
  // None is a custom value holding an empty optional. It switches dashes off and wins in a fold,
  // whereas auto leaves the choice to the outer stroke.
  if (v.is_none()) return R::custom(std::nullopt);
  if (v.is(Tag::Str) || v.is(Tag::Array) || v.is(Tag::Dict)) {
    auto d = dash_pattern_from_value(v);
    if (d) return R::custom(std::move(*d));
    // A string that names no preset is the error of the whole dash input.
    if (!v.is(Tag::Str)) return std::unexpected(std::move(d.error()));
  }
  // An unknown preset name ends up here too, so its message also offers none and auto, which the
  // message from dash_pattern_from_value does not.
  return std::unexpected(input_spec_error(dash_pattern_spec() | InputSpec::of(kNoneType) | auto_spec(), v));
}

StrResult<AutoOr<double>> smart_miter(const Value& v) {
  if (v.is_auto()) return AutoOr<double>();
  // Integers are accepted and widened, although the error below names just the float type and
  // auto.
  if (v.is(Tag::Int)) return AutoOr<double>::custom(static_cast<double>(v.as_int()));
  // A NaN limit is stored as 0, so it does not reach hashing or comparison, where NaN would be
  // unequal to itself.
  if (v.is(Tag::Float)) return AutoOr<double>::custom(std::isnan(v.as_float()) ? 0.0 : v.as_float());
  return std::unexpected(input_spec_error(InputSpec::of(kFloatType) | auto_spec(), v));
}

StrResult<DashLength> dash_entry(const Value& v) { return dash_length_from_value(v); }

// The first bad entry rejects the whole array. An empty array is accepted and gives a pattern
// without entries, like the solid preset.
StrResult<CowVec<DashLength>> dash_entries(const Array& items) {
  CowVec<DashLength> out;
  out.reserve(items.size());
  for (const Value& item : items) {
    auto e = dash_entry(item);
    if (!e) return std::unexpected(std::move(e.error()));
    out.push_back(*e);
  }
  return out;
}

template <class T>
std::optional<T> first_set(const AutoOr<T>& inner, const AutoOr<T>& outer) {
  if (inner.is_custom()) return inner.get();
  if (outer.is_custom()) return outer.get();
  return std::nullopt;
}

// Dots print as the quoted word dot and lengths through length_repr, so the dotted preset shows
// one of each, followed by its phase.
void put_dash(std::string& out, const DashPattern& d) {
  out += "(array: (";
  bool first = true;
  for (const DashLength& e : d.array) {
    if (!first) out += ", ";
    first = false;
    if (const auto* l = std::get_if<Length>(&e))
      out += std::string_view(length_repr(*l));
    else
      out += "\"dot\"";
  }
  out += "), phase: ";
  out += std::string_view(length_repr(d.phase));
  out += ')';
}

// The first value must already be a length, as it is read without a tag test; the paint is checked
// and may fail. The other four parts stay auto and can still be filled by a fold.
StrResult<Value> stroke_from_pair(Value length, Value paint) {
  Stroke s;
  s.thickness = AutoOr<Length>::custom(length.as_length());
  auto p = paint_from_value(paint);
  if (!p) return std::unexpected(std::move(p.error()));
  s.paint = AutoOr<Paint>::custom(std::move(*p));
  return stroke_into_value(std::move(s));
}

}  // namespace

// The dash is compared apart from the other parts because its patterns go through dash_eq.
bool operator==(const Stroke& a, const Stroke& b) {
  if (!(a.paint == b.paint && a.thickness == b.thickness && a.cap == b.cap && a.join == b.join &&
        a.miter_limit == b.miter_limit))
    return false;
  // If either side is auto, they are equal just when both are. Past this line both hold a custom
  // value, so get can be called on them.
  if (a.dash.is_auto() || b.dash.is_auto()) return a.dash.is_auto() == b.dash.is_auto();
  const auto& da = a.dash.get();
  const auto& db = b.dash.get();
  // At least one is none here, and none equals only none.
  if (!da || !db) return !da && !db;
  return dash_eq(*da, *db);
}

Value stroke_into_value(Stroke stroke) { return Value::dynamic(Rc<StrokeRecord>::make(std::move(stroke))); }

// Tag, null and ops table are tested in this order before the cast. The result points into the
// record held by the value, so it must not outlive that record.
const Stroke* stroke_of_value(const Value& value) noexcept {
  if (!value.is(Tag::Dyn)) return nullptr;
  const Record* r = value.record();
  if (!r || r->ops != &kStrokeOps) return nullptr;
  return &static_cast<const StrokeRecord*>(r)->stroke;
}

StrResult<LineCap> line_cap_from_value(const Value& value) { return fixed_from_value<LineCap>(value); }
StrResult<LineJoin> line_join_from_value(const Value& value) { return fixed_from_value<LineJoin>(value); }

StrResult<DashPattern> dash_pattern_from_value(const Value& value) {
  if (value.is(Tag::Str)) {
    struct Preset {
      std::string_view name;
      std::initializer_list<double> array;  // negative: a dot
    };
    // Numbers are points, alternating between drawn and blank stretches. The dash-dotted preset is
    // thus a 3pt dash, a 2pt gap, a dot and another 2pt gap. Solid has no entries, which is a
    // pattern in its own right and not the same as none.
    static const Preset kPresets[] = {
        {"solid", {}},
        {"dotted", {-1, 2}},
        {"densely-dotted", {-1, 1}},
        {"loosely-dotted", {-1, 4}},
        {"dashed", {3, 3}},
        {"densely-dashed", {3, 2}},
        {"loosely-dashed", {3, 6}},
        {"dash-dotted", {3, 2, -1, 2}},
        {"densely-dash-dotted", {3, 1, -1, 1}},
        {"loosely-dash-dotted", {3, 4, -1, 4}},
    };
    for (const Preset& p : kPresets) {
      if (value.as_str().view() != p.name) continue;
      DashPattern out;
      // The sign is the only mark of a dot in this table, so a preset cannot hold a negative
      // length.
      for (double e : p.array) out.array.push_back(e < 0 ? DashLength(DashDot{}) : DashLength(Length::points(e)));
      return out;
    }
  } else if (value.is(Tag::Array)) {
    auto entries = dash_entries(value.as_array());
    if (!entries) return std::unexpected(std::move(entries.error()));
    // The array form has no room for a phase, so the pattern starts at zero.
    return DashPattern{std::move(*entries), Length::zero()};
  } else if (value.is(Tag::Dict)) {
    // Keys are taken out of a local copy, which leaves the value itself unchanged and ends with
    // just the unknown keys.
    Dict dict = value.as_dict();
    // The array is required, so a failed take is returned as an error; the phase further down may
    // be missing and then stays zero.
    auto array = dict_take(dict, "array");
    if (!array) return std::unexpected(std::move(array.error()));
    if (!array->is(Tag::Array)) return std::unexpected(input_spec_error(InputSpec::of(kArrayType), *array));
    auto entries = dash_entries(array->as_array());
    if (!entries) return std::unexpected(std::move(entries.error()));
    DashPattern out{std::move(*entries), Length::zero()};
    if (std::optional<Value> phase = dict.take("phase")) {
      if (!phase->is(Tag::Length)) return std::unexpected(input_spec_error(InputSpec::of(kLengthType), *phase));
      out.phase = phase->as_length();
    }
    auto done = dict_finish(dict, std::span<const std::string_view>(kDashKeys));
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
  }
  // Reached by a string that matches no preset as well as by values of other types.
  return std::unexpected(input_spec_error(dash_pattern_spec(), value));
}

StrResult<Stroke> stroke_from_value(const Value& value) {
  // An existing stroke is returned as it is, with its auto parts. This has to come before the
  // switch, whose default case would reject a dynamic value.
  if (const Stroke* s = stroke_of_value(value)) return *s;
  Stroke out;
  switch (value.tag()) {
    // A lone length sets the thickness and leaves the rest auto, so 2pt folded over a red outer
    // stroke gives a red 2pt stroke.
    case Tag::Length: out.thickness = AutoOr<Length>::custom(value.as_length()); return out;
    case Tag::Color:
    case Tag::Gradient:
    case Tag::Pattern: out.paint = AutoOr<Paint>::custom(*paint_from_value(value)); return out;
    case Tag::Dict: break;
    default: return std::unexpected(input_spec_error(stroke_input_spec(kStrokeType), value));
  }
  Dict dict = value.as_dict();
  // Removes a key and casts its value. A missing key is no error and leaves the part at auto, and
  // a failed cast leaves the part untouched.
  auto take = [&](std::string_view key, auto&& cast, auto& part) -> StrResult<void> {
    std::optional<Value> v = dict.take(key);
    if (!v) return {};
    auto r = cast(*v);
    if (!r) return std::unexpected(std::move(r.error()));
    part = std::move(*r);
    return {};
  };
  StrResult<void> r;
  // The parts are read in this fixed order, so with several bad entries the first in this order is
  // reported, wherever it stands in the dictionary.
  if (!(r = take("paint", smart_paint, out.paint))) return std::unexpected(std::move(r.error()));
  if (!(r = take("thickness", smart_thickness, out.thickness))) return std::unexpected(std::move(r.error()));
  if (!(r = take("cap", smart_enum<LineCap>, out.cap))) return std::unexpected(std::move(r.error()));
  if (!(r = take("join", smart_enum<LineJoin>, out.join))) return std::unexpected(std::move(r.error()));
  if (!(r = take("dash", smart_dash, out.dash))) return std::unexpected(std::move(r.error()));
  if (!(r = take("miter-limit", smart_miter, out.miter_limit))) return std::unexpected(std::move(r.error()));
  // Runs last, once the known keys are gone from the dictionary.
  auto done = dict_finish(dict, std::span<const std::string_view>(kStrokeKeys));
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

// Each part is decided on its own. An inner stroke of 2pt over an outer red, dashed 1pt stroke
// becomes red, dashed and 2pt; if the inner dash is none, it counts as custom and the result is
// not dashed.
Stroke stroke_fold(Stroke inner, const Stroke& outer) {
  if (inner.paint.is_auto()) inner.paint = outer.paint;
  if (inner.thickness.is_auto()) inner.thickness = outer.thickness;
  if (inner.cap.is_auto()) inner.cap = outer.cap;
  if (inner.join.is_auto()) inner.join = outer.join;
  if (inner.dash.is_auto()) inner.dash = outer.dash;
  if (inner.miter_limit.is_auto()) inner.miter_limit = outer.miter_limit;
  return inner;
}

std::optional<Stroke> fold_optional_stroke(std::optional<Stroke> inner, const std::optional<Stroke>& outer) {
  // A missing inner stroke stays missing, whatever the outer one is, and a missing outer stroke
  // has nothing to add.
  if (!inner || !outer) return inner;
  return stroke_fold(std::move(*inner), *outer);
}

// Turns the lengths in thickness, dash entries and phase into absolute ones; auto parts stay auto
// for stroke_unwrap_or. With a text size of 10pt, a thickness of 0.5em becomes 5pt.
ResolvedStroke resolve_stroke(const Stroke& stroke, Abs text_size) {
  ResolvedStroke out;
  out.paint = stroke.paint;
  if (stroke.thickness.is_custom()) out.thickness = AutoOr<Abs>::custom(resolve_length(stroke.thickness.get(), text_size));
  out.cap = stroke.cap;
  out.join = stroke.join;
  if (stroke.dash.is_custom()) {
    const auto& dash = stroke.dash.get();
    if (!dash) {
      out.dash = AutoOr<std::optional<ResolvedDashPattern>>::custom(std::nullopt);
    } else {
      ResolvedDashPattern r;
      r.array.reserve(dash->array.size());
      for (const DashLength& e : dash->array) {
        // A dot stays a dot at this stage. Its length is the final thickness, which may still be
        // auto and is settled in stroke_unwrap_or.
        if (const auto* l = std::get_if<Length>(&e))
          r.array.emplace_back(resolve_length(*l, text_size));
        else
          r.array.emplace_back(DashDot{});
      }
      r.phase = resolve_length(dash->phase, text_size);
      out.dash = AutoOr<std::optional<ResolvedDashPattern>>::custom(std::move(r));
    }
  }
  out.miter_limit = stroke.miter_limit;
  return out;
}

// Accepts a pattern when the phase and the entries are finite and not negative and at least one
// entry is above zero. So 3pt and 0pt pass, while 0pt and 0pt do not.
bool fixed_dash_is_drawable(const FixedDashPattern& dash) noexcept {
  if (!std::isfinite(dash.phase.pt.get()) || dash.phase.pt.get() < 0) return false;
  bool any_positive = false;
  for (Abs a : dash.array) {
    const double v = a.pt.get();
    // The loop runs on after a positive entry, because a later one can still rule the pattern out.
    if (!std::isfinite(v) || v < 0) return false;
    any_positive = any_positive || v > 0;
  }
  // An empty array counts as drawable and simply means a solid line.
  return dash.array.empty() || any_positive;
}

FixedStroke stroke_unwrap_or(const ResolvedStroke& stroke, const FixedStroke& fallback) {
  FixedStroke out;
  // The thickness has to be settled before the dash, because dots take their length from
  // out.thickness. With a 2pt stroke the dotted preset becomes 2pt drawn and 2pt blank.
  out.thickness = stroke.thickness.unwrap_or(fallback.thickness);
  out.paint = stroke.paint.unwrap_or(fallback.paint);
  out.cap = stroke.cap.unwrap_or(fallback.cap);
  out.join = stroke.join.unwrap_or(fallback.join);
  out.miter_limit = stroke.miter_limit.unwrap_or(fallback.miter_limit);
  // The fallback pattern is copied as it is, with lengths already fixed, so it does not adapt to
  // the new thickness. An explicit none takes neither branch and leaves out.dash at its default.
  if (stroke.dash.is_auto()) {
    out.dash = fallback.dash;
  } else if (const auto& dash = stroke.dash.get()) {
    FixedDashPattern fixed;
    fixed.array.reserve(dash->array.size());
    for (const ResolvedDashLength& e : dash->array)
      fixed.array.push_back(std::holds_alternative<Abs>(e) ? std::get<Abs>(e) : out.thickness);
    fixed.phase = dash->phase;
    out.dash = std::move(fixed);
  }
  // A pattern a PDF cannot draw (negative, non-finite or only zero lengths) is drawn solid.
  if (out.dash && !fixed_dash_is_drawable(*out.dash)) out.dash.reset();
  return out;
}

Str stroke_repr(const Stroke& s) {
  std::string out;
  // With the four other parts auto, the short form is enough: thickness, paint, or both joined by
  // a plus sign.
  if (s.cap.is_auto() && s.join.is_auto() && s.dash.is_auto() && s.miter_limit.is_auto()) {
    if (s.thickness.is_custom()) out += std::string_view(length_repr(s.thickness.get()));
    if (s.thickness.is_custom() && s.paint.is_custom()) out += " + ";
    if (s.paint.is_custom()) out += std::string_view(value_repr(s.paint.get().to_value()));
    // A stroke with all parts auto would print as nothing, so the default stroke is shown instead.
    if (out.empty()) out = "1pt + black";
    return Str(out);
  }
  out += '(';
  bool first = true;
  auto key = [&](std::string_view k) {
    if (!first) out += ", ";
    first = false;
    out += k;
    out += ": ";
  };
  // The long form lists custom parts only; auto parts are left out, not printed as auto.
  if (s.paint.is_custom()) {
    key("paint");
    out += std::string_view(value_repr(s.paint.get().to_value()));
  }
  if (s.thickness.is_custom()) {
    key("thickness");
    out += std::string_view(length_repr(s.thickness.get()));
  }
  if (s.cap.is_custom()) {
    key("cap");
    out += std::string_view(str_repr(fixed_string_name(s.cap.get())));
  }
  if (s.join.is_custom()) {
    key("join");
    out += std::string_view(str_repr(fixed_string_name(s.join.get())));
  }
  if (s.dash.is_custom()) {
    key("dash");
    if (const auto& d = s.dash.get())
      put_dash(out, *d);
    else
      out += "none";
  }
  if (s.miter_limit.is_custom()) {
    key("miter-limit");
    out += std::string_view(format_float(s.miter_limit.get(), std::nullopt, true, ""));
  }
  out += ')';
  return Str(out);
}

// Reads one part by its dictionary key. An auto part comes back as the auto value without
// consulting any default, and an unknown name is an error.
StrResult<Value> stroke_field(const Stroke& s, std::string_view name) {
  auto smart = [](const auto& part, auto&& to_value) -> Value {
    return part.is_custom() ? to_value(part.get()) : Value::auto_();
  };
  if (name == "paint") return smart(s.paint, [](const Paint& p) { return p.to_value(); });
  if (name == "thickness") return smart(s.thickness, [](Length l) { return Value::length(l); });
  if (name == "cap") return smart(s.cap, [](LineCap c) { return Value::str(Str(fixed_string_name(c))); });
  if (name == "join") return smart(s.join, [](LineJoin j) { return Value::str(Str(fixed_string_name(j))); });
  if (name == "dash")
    return smart(s.dash, [](const std::optional<DashPattern>& d) { return d ? dash_pattern_into_value(*d) : Value(); });
  if (name == "miter-limit") return smart(s.miter_limit, [](double m) { return Value::float_(m); });
  return std::unexpected(field_not_found_error(kStrokeType, name));
}

namespace {

// `stroke(value)` converts one value; otherwise each part comes from its named argument.
SourceResult<Value> stroke_call(Engine*, Context*, Arguments& args) {
  // A positional argument is converted as a whole stroke. Named arguments beside it are not read
  // as parts and are left for args_finish_moved.
  if (args_first_positional(args)) {
    ZARVO_TRY(given, args_eat(args, [](Value v) { return stroke_from_value(v); }));
    ZARVO_TRY_VOID(args_finish_moved(args));
    // The dereference relies on the positional argument found above, which means args_eat had
    // something to convert.
    return stroke_into_value(std::move(*given));
  }
  Stroke out;
  // Every argument of the name is removed and cast in written order; the last one counts.
  auto part = [&](std::string_view name, auto&& cast, auto& into) -> SourceResult<void> {
    std::size_t i = 0;
    while (i < args.items.size()) {
      // The index advances just past items of other names. After args_take the next item has moved
      // into the same position, so stepping on would skip it when a name is given twice in a row.
      if (!args.items[i].name || args.items[i].name->view() != name) {
        ++i;
        continue;
      }
      const ArgItem item = args_take(args, i);
      // Each duplicate is cast, so a bad value fails the call even if a later argument of the same
      // name would be fine.
      auto r = cast(item.value);
      if (!r) return error_at(item.value_span, r.error());
      into = std::move(*r);
    }
    return {};
  };
  // Uses the same casts as the dictionary form, so both ways of writing a stroke accept the same
  // values for a part.
  ZARVO_TRY_VOID(part("paint", smart_paint, out.paint));
  ZARVO_TRY_VOID(part("thickness", smart_thickness, out.thickness));
  ZARVO_TRY_VOID(part("cap", smart_enum<LineCap>, out.cap));
  ZARVO_TRY_VOID(part("join", smart_enum<LineJoin>, out.join));
  ZARVO_TRY_VOID(part("dash", smart_dash, out.dash));
  ZARVO_TRY_VOID(part("miter-limit", smart_miter, out.miter_limit));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return stroke_into_value(std::move(out));
}

// The input of each entry should match what its cast accepts, since this list describes the
// parameters but does not check them; stroke_call does the conversion.
ParamList stroke_params() {
  return param_list({
      param_named("paint", "The color or gradient to use for the stroke. If set to `{auto}`, the value is inherited, "
                           "defaulting to `{black}`.",
                  paint_spec() | auto_spec()),
      param_named("thickness", "The stroke's thickness. If set to `{auto}`, the value is inherited, defaulting to "
                               "`{1pt}`.",
                  InputSpec::of(kLengthType) | auto_spec()),
      param_named("cap", "How the ends of the stroke are rendered. If set to `{auto}`, the value is inherited, "
                         "defaulting to `{\"butt\"}`.",
                  CastTraits<LineCap>::input() | auto_spec()),
      param_named("join", "How sharp turns are rendered. If set to `{auto}`, the value is inherited, defaulting to "
                          "`{\"miter\"}`.",
                  CastTraits<LineJoin>::input() | auto_spec()),
      param_named("dash", "The dash pattern to use. If set to `{auto}`, the value is inherited, defaulting to "
                          "`{none}`.",
                  dash_pattern_spec() | InputSpec::of(kNoneType) | auto_spec()),
      param_named("miter-limit", "Number at which protruding sharp bends are rendered with a bevel instead of a "
                                 "miter join. If set to `{auto}`, the value is inherited, defaulting to `{4.0}`.",
                  InputSpec::of(kFloatType) | auto_spec()),
  });
}
InputSpec returns_stroke() { return InputSpec::of(kStrokeType); }

const FuncDescriptor kStrokeConstructor{.call = &stroke_call,
                                        .name = "stroke",
                                        .qualified_name = "stroke",
                                        .title = "Construct",
                                        .docs = "Converts a value to a stroke or constructs a stroke with the given "
                                                "parameters.\n\n```example\n#line(length: 100%, stroke: stroke("
                                                "paint: blue, thickness: 2pt, dash: \"dashed\"))\n```",
                                        .scope = Lazy(&scope_new),
                                        .params = Lazy(&stroke_params),
                                        .returns = Lazy(&returns_stroke)};
// Hands out a descriptor with static storage, so the pointer stays valid for the whole run.
const FuncDescriptor* stroke_constructor() { return &kStrokeConstructor; }

}  // namespace

// Registers the conversion of a length and paint pair and the constructor of the stroke type. It
// has to run before either is used through its hook.
void install_strokes() noexcept {
  install_stroke_from_pair(&stroke_from_pair);
  kStrokeType.constructor.install(&stroke_constructor);
}

}  // namespace zarvo
