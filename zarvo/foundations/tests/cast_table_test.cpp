// The cast contract and its messages: descriptions and their unions, the automatic and
// optional wrappers, fixed strings, typed lists, per-cell settings and the value checks, on the
// value kinds and on small stand-ins for engine types of later modules.

#include <limits>

#include "tests/test_util.h"
#include "zarvo/foundations/alignment_check.h"
#include "zarvo/foundations/cast_list.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/enum_cast.h"

namespace zarvo {
namespace {

// ---- stand-ins for engine types of later modules -------------------------------------------

const ColorOps kTestColorOps{
    .repr = [](const Color&) { return Str("red"); },
    .hash = [](const Color&, HashSink&) {},
    .equals = [](const Color& a, const Color& b) { return a == b; },
};
// The colour carries no data of its own here. Its behaviour comes from the operations table passed
// by address, which is why that table is a namespace constant that outlives the values.
Value red() { return Value::color(Color{}, &kTestColorOps); }

// The records and their operations tables hand out the addresses of these descriptors, so they
// must live as long as any value that uses them.
const TypeDescriptor kTestStrokeType{.name = "stroke", .long_name = "stroke", .title = "Stroke"};
const TypeDescriptor kTestAlignmentType{.name = "alignment", .long_name = "alignment", .title = "Alignment"};
const TypeDescriptor kTestDirectionType{.name = "direction", .long_name = "direction", .title = "Direction"};

// A stroke value as a dynamic record.
struct StrokeRecord : Record {
  // Declared here and defined after the class, because destroy_record<StrokeRecord> is named with
  // the finished type.
  static const RecordOps kOps;
  static const TypeDescriptor& type() { return kTestStrokeType; }
  // The base is given this type's operations table, through which a record is destroyed and asked
  // for its type once its static type is gone.
  explicit StrokeRecord(Length t) : Record(&kOps), thickness(t) {}
  Length thickness;
};
// The hash hook feeds nothing to the sink, so strokes of different thickness hash alike; these
// tests don't depend on the hash.
const RecordOps StrokeRecord::kOps{
    .kind = "test.stroke",
    .destroy = &destroy_record<StrokeRecord>,
    .hash = [](const Record&, HashSink&) {},
    .type = [](const Record&) { return &kTestStrokeType; },
};

// An alignment value as a dynamic record holding its parts.
struct AlignRecord : Record {
  static const RecordOps kOps;
  static const TypeDescriptor& type() { return kTestAlignmentType; }
  explicit AlignRecord(AlignParts p) : Record(&kOps), parts(p) {}
  // Either part may be unset: a purely horizontal alignment has no `y` and a purely vertical one
  // no `x`.
  AlignParts parts;
};
// Spells an alignment as the messages show it, such as "left" or "center + horizon". At least one
// part must be set, because the last line reads `y` whenever `x` is missing.
std::string align_repr(const AlignParts& p) {
  // Indexed by the enumerator's number, so the order of both tables must follow HAlign and VAlign.
  static constexpr const char* kH[] = {"start", "left", "center", "right", "end"};
  static constexpr const char* kV[] = {"top", "horizon", "bottom"};
  if (p.x && p.y) return std::string(kH[int(*p.x)]) + " + " + kV[int(*p.y)];
  return p.x ? kH[int(*p.x)] : kV[int(*p.y)];
}
// The cast in the repr hook relies on this table being attached to AlignRecord objects alone,
// which its constructor does.
const RecordOps AlignRecord::kOps{
    .kind = "test.alignment",
    .destroy = &destroy_record<AlignRecord>,
    .hash = [](const Record&, HashSink&) {},
    .repr = [](const Record& r) { return Str(align_repr(static_cast<const AlignRecord&>(r).parts)); },
    .type = [](const Record&) { return &kTestAlignmentType; },
};
// Wraps the parts in a fresh record; leaving out the second argument gives a horizontal alignment.
Value align(std::optional<HAlign> x, std::optional<VAlign> y = std::nullopt) {
  return Value::dynamic(Rc<AlignRecord>::make(AlignParts{x, y}));
}

// Holds no data: the tests need only a second dynamic type to tell apart from alignments.
struct DirectionRecord : Record {
  static const RecordOps kOps;
  static const TypeDescriptor& type() { return kTestDirectionType; }
  DirectionRecord() : Record(&kOps) {}
};
const RecordOps DirectionRecord::kOps{
    .kind = "test.direction",
    .destroy = &destroy_record<DirectionRecord>,
    .hash = [](const Record&, HashSink&) {},
    .type = [](const Record&) { return &kTestDirectionType; },
};

// A paint: a colour (gradients and patterns are accepted by kind).
struct Paint {
  // Only the kind of the accepted value is kept, which is enough to see which alternative was
  // taken.
  Tag kind = Tag::Color;
};
// A stroke from its shorthand forms: a thickness, a paint, a dictionary or a stroke value.
struct Stroke {
  // Both settings are optional so that a shorthand fills in just the part it names.
  std::optional<Length> thickness;
  std::optional<Paint> paint;
};
// One setting per side: a dictionary names the sides, anything else applies to all four.
template <class T>
struct Sides {
  // Value-initialised, so sides that nobody sets hold the default of T rather than garbage.
  T left{}, top{}, right{}, bottom{};
};
// An alignment restricted to what a target allows.
template <AlignTarget K>
struct Aligned {
  // The target is part of the type, so the permitted alignments are chosen at compile time and a
  // cast reports a forbidden one.
  AlignParts parts;
};

}  // namespace

// The specialisations stand in `zarvo` itself because a template can't be specialised from inside
// the unnamed namespace nested in it. That is why the namespace is closed above and opened again
// below.
template <>
struct CastTraits<Paint> {
  // A cheap test by kind; convert() below relies on it and takes the tag without another look.
  static bool castable(const Value& v) noexcept {
    return v.is(Tag::Color) || v.is(Tag::Gradient) || v.is(Tag::Pattern);
  }
  static StrResult<Paint> convert(Value v) { return Paint{v.tag()}; }
  // The order of the union is the order in which a mismatch message lists the types: color,
  // gradient, or pattern.
  static InputSpec input() {
    return InputSpec::of(kColorType) | InputSpec::of(kGradientType) | InputSpec::of(kPatternType);
  }
};

template <>
struct CastTraits<Stroke> {
  // A dictionary counts as castable whatever it holds. Bad entries are found only in convert(), so
  // their error speaks of the entry, not of the stroke.
  static bool castable(const Value& v) noexcept {
    return v.is(Tag::Dict) || CastTraits<Length>::castable(v) || CastTraits<Paint>::castable(v) ||
           dynamic_as<StrokeRecord>(v);
  }
  // Expects a value that castable() accepted. The length, stroke and dictionary forms are handled
  // first, so what reaches the last line is a paint and the result there may be dereferenced
  // unchecked.
  static StrResult<Stroke> convert(Value v) {
    if (v.is(Tag::Length)) return Stroke{v.as_length(), std::nullopt};
    if (const auto* r = dynamic_as<StrokeRecord>(v)) return Stroke{r->thickness, std::nullopt};
    if (v.is(Tag::Dict)) {
      Stroke s;
      // A missing key is no error and leaves the thickness unset.
      if (const Value* t = v.as_dict().get("thickness")) {
        auto l = cast_value<Length>(*t);
        // The entry's own error is passed on unchanged, as in "expected length, found integer"
        // with its unit hint.
        if (!l) return std::unexpected(l.error());
        s.thickness = *l;
      }
      return s;
    }
    return Stroke{std::nullopt, *CastTraits<Paint>::convert(std::move(v))};
  }
  // The shared description names the shorthand forms and puts the given stroke type last, after
  // the dictionary.
  static InputSpec input() { return stroke_input_spec(kTestStrokeType); }
};

// Adds the dictionary form to any castable type T. The trait is recursive: for
// Sides<std::optional<Stroke>> the inner casts decide about `none` and about the stroke forms.
template <Castable T>
struct CastTraits<Sides<T>> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Dict) || CastTraits<T>::castable(v); }
  static StrResult<Sides<T>> convert(Value v) {
    // A dictionary yields default sides without reading its entries; the cases here test only
    // which kinds are accepted and how a mismatch is worded.
    if (v.is(Tag::Dict)) return Sides<T>{};
    auto one = CastTraits<T>::convert(std::move(v));
    if (!one) return std::unexpected(one.error());
    // One value applies to all four sides, so it is copied rather than moved.
    return Sides<T>{*one, *one, *one, *one};
  }
  // The inner description comes first, so "dictionary" follows the forms of T in a message.
  static InputSpec input() { return CastTraits<T>::input() | InputSpec::of(kDictType); }
};

template <AlignTarget K>
struct CastTraits<Aligned<K>> {
  // Accepts any alignment record, even one the target forbids, so that convert() can answer with
  // the precise message instead of a plain type mismatch.
  static bool castable(const Value& v) noexcept { return dynamic_as<AlignRecord>(v) != nullptr; }
  static StrResult<Aligned<K>> convert(Value v) {
    // The record pointer is used unchecked, which holds only after castable() returned true.
    const AlignParts parts = dynamic_as<AlignRecord>(v)->parts;
    // The spelling is passed as a callable so that the check can name the offending alignment, for
    // example "found left + top".
    auto checked = check_alignment(K, parts, [&] { return align_repr(parts); });
    if (!checked) return std::unexpected(checked.error());
    return Aligned<K>{*checked};
  }
  // Describes the type only; the restriction by target shows up in the error from convert().
  static InputSpec input() { return InputSpec::of(kTestAlignmentType); }
};

// The cast for a shared record comes whole from the generic base, which uses the descriptor that
// the record's type() returns.
template <>
struct CastTraits<Rc<DirectionRecord>> : DynamicRecordCast<DirectionRecord> {};
template <>
struct CastTraits<Rc<AlignRecord>> : DynamicRecordCast<AlignRecord> {};

namespace {

using namespace zarvo::test;

// Reduces a cast to "ok" or its message. With T fixed, its address has the signature that
// Case::run needs.
template <Castable T>
std::string cast_msg(Value v) {
  auto r = cast_value<T>(std::move(v));
  return r ? "ok" : r.error().str();
}

// Does the same for the cast functions that have names of their own and return different result
// types.
template <class R>
std::string msg_of(const StrResult<R>& r) {
  return r ? "ok" : r.error().str();
}

Value sym(char32_t c) { return Value::symbol(Symbol::single(c)); }
Value em(double v) { return Value::length(Length::ems(v)); }
// Takes a percentage, so pct(50) stores the ratio 0.5.
Value pct(double v) { return Value::ratio(Ratio::of(v / 100)); }
Value fr(double v) { return Value::fraction(Fr::of(v)); }

// One row of a table. `run` is a plain function pointer, so a lambda used for it must not capture
// anything.
struct Case {
  const char* what;
  std::string (*run)(Value);
  Value value;
  const char* expected;
};

void run_cases(std::initializer_list<Case> cases) {
  // The value is copied into the call because the elements of an initializer list are const and
  // can't be moved from. `what` names the failing row.
  for (const Case& c : cases) EXPECT_EQ(c.run(c.value), c.expected) << c.what;
}

// Reads the order of the alternatives off the mismatch message. The order matters to users, and a
// member that is already present must not be listed twice.
TEST(InputSpec, UnionsKeepOrderAndSkipPresentMembers) {
  const InputSpec a = InputSpec::of(kIntType), b = InputSpec::of(kStrType), c = InputSpec::of(kBoolType);
  // Passing `none` as the found value keeps the end of each message constant, so only the list
  // varies.
  auto names = [](const InputSpec& s) { return input_spec_error(s, Value::none()).str(); };
  // `b` is already in the left union, so only `c` is appended.
  EXPECT_EQ(names((a | b) | (b | c)), "expected integer, string, or boolean, found none");
  EXPECT_EQ(names((a | b) | c), "expected integer, string, or boolean, found none");
  // The single `b` is already in the union on the right, whose order is kept: integer stays ahead
  // of string. Below, `c` is new and goes to the front.
  EXPECT_EQ(names(b | (a | b)), "expected integer or string, found none");
  EXPECT_EQ(names(c | (a | b)), "expected boolean, integer, or string, found none");
  // Two single descriptions are joined without comparing them.
  EXPECT_EQ(input_spec_error(InputSpec::of(kLengthType) | InputSpec::of(kLengthType), S("x")),
            "expected length or length, found string");
  // Fixed values are the same alternative only with the same documentation.
  const InputSpec x1 = InputSpec::value(S("x"), "one"), x2 = InputSpec::value(S("x"), "two");
  // x1 and x2 hold the same string but different documentation, so both stay, giving three
  // alternatives. Joining x1 a second time adds nothing.
  EXPECT_EQ(((x1 | a) | x2).alts.size(), 3u);
  EXPECT_EQ(((x1 | a) | x1).alts.size(), 2u);
  EXPECT_EQ(input_spec_error((x1 | a) | x2, I(1)), "expected \"x\", integer, or \"x\", found integer");
  std::vector<std::string> walked;
  // The walk visits the alternatives in their stored order, the fixed value before the type.
  input_spec_walk(x1 | a, [&](const InputAlt& alt) { walked.push_back(alt.kind == InputAlt::Kind::Type ? "type" : "value"); });
  EXPECT_EQ(walked, (std::vector<std::string>{"value", "type"}));
}

TEST(InputSpec, MismatchMessages) {
  EXPECT_EQ(input_spec_error(InputSpec::never(), I(1)), "expected nothing, found integer");
  EXPECT_EQ(input_spec_error(InputSpec::any(), I(1)), "expected anything, found integer");
  // The hint repeats the number that was found, sign included. It belongs to the length type: a
  // relative length gets none, as the next check shows.
  EXPECT_EQ(input_spec_error(InputSpec::of(kLengthType), I(-3)),
            "expected length, found integer: a length needs a unit - did you mean -3pt?");
  EXPECT_EQ(input_spec_error(InputSpec::of(kRelativeType) | InputSpec::of(kDictType), I(1)),
            "expected relative length or dictionary, found integer");
  // A listed value of the found type drops the found part and the hint, whatever the value.
  EXPECT_EQ(input_spec_error(InputSpec::value(I(0), "") | InputSpec::of(kLengthType), I(5)), "expected 0 or length");
  // For a dynamic value the message takes the type name from the record, not a general word for
  // dynamic values.
  EXPECT_EQ(input_spec_error(InputSpec::of(kIntType), align(HAlign::Left)), "expected integer, found alignment");
}

TEST(CastTable, ValueKindsAndWrappers) {
  // Wrappers append their own word after the inner description, so AutoOr<Length> reads "length or
  // auto" and an outer optional puts `none` last. The kind is checked before the range: -1 for a
  // non-negative integer gives just the range message, while a float gives the full type mismatch.
  // Never contributes no alternative, which leaves "none or auto". The functions for one kind,
  // such as length_from_value, report the bare mismatch without the unit hint.
  run_cases({
      {"length", &cast_msg<Length>, I(12), "expected length, found integer: a length needs a unit - did you mean 12pt?"},
      {"length, one kind", [](Value v) { return msg_of(length_from_value(std::move(v))); }, I(12),
       "expected length, found integer"},
      {"auto or length", &cast_msg<AutoOr<Length>>, I(12),
       "expected length or auto, found integer: a length needs a unit - did you mean 12pt?"},
      {"auto or relative", &cast_msg<AutoOr<Rel>>, I(12), "expected relative length or auto, found integer"},
      {"auto or relative, ratio", &cast_msg<AutoOr<Rel>>, pct(50), "ok"},
      {"none or content, string", &cast_msg<std::optional<Content>>, S("a"), "ok"},
      {"none or (auto or content)", &cast_msg<std::optional<AutoOr<Content>>>, I(1),
       "expected content, auto, or none, found integer"},
      {"cjk-latin-spacing, auto", &cast_msg<AutoOr<std::optional<Never>>>, Value::auto_(), "ok"},
      {"cjk-latin-spacing, none", &cast_msg<AutoOr<std::optional<Never>>>, Value::none(), "ok"},
      {"cjk-latin-spacing, length", &cast_msg<AutoOr<std::optional<Never>>>, em(1),
       "expected none or auto, found length"},
      {"auto or non-negative", &cast_msg<AutoOr<NonNegInt>>, I(-1), "number must be at least zero"},
      {"auto or positive", &cast_msg<AutoOr<PositiveInt>>, I(0), "number must be positive"},
      {"auto or positive, kind", &cast_msg<AutoOr<PositiveInt>>, F(1), "expected integer or auto, found float"},
      {"non-zero", &cast_msg<NonZeroInt>, I(0), "number must not be zero"},
      {"byte", &cast_msg<std::uint8_t>, I(300), "number too large"},
      {"byte, negative", &cast_msg<std::uint8_t>, I(-1), "number must be at least zero"},
      {"32-bit", &cast_msg<std::int32_t>, I(3000000000), "number too large"},
      {"auto or float, int", &cast_msg<AutoOr<double>>, I(2), "ok"},
      {"auto or float", &cast_msg<AutoOr<double>>, S("2"), "expected float or auto, found string"},
      {"none or int", &cast_msg<std::optional<std::int64_t>>, F(1.5), "expected integer or none, found float"},
      {"function, type without constructor", &cast_msg<Function>, Value::type(kNoneType),
       "type none does not have a constructor"},
      {"function", &cast_msg<Function>, I(1), "expected function, found integer"},
      {"spacing or none", &cast_msg<std::optional<Spacing>>, S("x"),
       "expected relative length, fraction, or none, found string"},
      {"auto or spacing", &cast_msg<AutoOr<Spacing>>, fr(1), "ok"},
      {"string, symbol", &cast_msg<Str>, sym(U'a'), "ok"},
      {"row type, str", &cast_msg<RowType>, Value::type(kStrType), "expected `array` or `dictionary`"},
      {"row type, string", &cast_msg<RowType>, S("array"), "expected type, found string"},
      {"row type, dictionary", &cast_msg<RowType>, Value::type(kDictType), "ok"},
      {"point of three", &cast_msg<RelPoint>, Arr({Pt(1), Pt(2), Pt(3)}), "point array must contain exactly two entries"},
      {"point item", &cast_msg<RelPoint>, Arr({Pt(1), S("x")}), "expected relative length, found string"},
      {"auto or ratio pair", &cast_msg<AutoOr<RatioPair>>, Arr({pct(1)}), "ratio array must contain exactly two entries"},
      {"auto or length pair", [](Value v) { return msg_of(auto_or_length_pair_from_value(std::move(v))); }, I(1),
       "expected array or auto, found integer"},
  });
}

TEST(CastTable, WrapperResults) {
  // `none` is taken by the optional wrapper before content would make it empty content.
  EXPECT_FALSE(cast_value<std::optional<Content>>(Value::none())->has_value());
  // The outer optional takes `none` even with the automatic wrapper in between.
  EXPECT_FALSE(cast_value<std::optional<AutoOr<Content>>>(Value::none())->has_value());
  // No optional is involved here, so `none` falls through to the content cast and becomes an empty
  // sequence held as a custom value.
  const auto separator = cast_value<AutoOr<Content>>(Value::none());
  ASSERT_TRUE(separator && separator->is_custom());
  EXPECT_EQ(content_element_name(separator->get()), "sequence");
  const auto nested = *cast_value<AutoOr<std::optional<Stroke>>>(Value::none());
  // A custom setting that holds nothing differs from `auto`: `none` says there is no stroke,
  // `auto` leaves the choice open.
  EXPECT_TRUE(nested.is_custom() && !nested.get().has_value());
  EXPECT_TRUE(cast_value<AutoOr<std::optional<Stroke>>>(Value::auto_())->is_auto());
  EXPECT_EQ(cast_value<AutoOr<NonNegInt>>(I(3))->get().v, 3);
  // A plain ratio converts to a relative length, with 25% stored as 0.25 in its relative part.
  EXPECT_EQ(cast_value<Rel>(pct(25))->rel.v.get(), 0.25);
  EXPECT_EQ(*cast_value<double>(I(2)), 2.0);
  // The symbol's code point is encoded as UTF-8, so a character outside ASCII must survive the
  // conversion.
  EXPECT_EQ(*cast_value<Str>(sym(U'\u2192')), "\u2192");
  EXPECT_EQ(content_plain_text(*cast_value<Content>(sym(U'x'))), "x");
  // A type passed where a function is wanted stands for its constructor.
  EXPECT_EQ(cast_value<Function>(Value::type(kIntType))->native_desc()->name, "int");
  EXPECT_EQ(AutoOr<std::int64_t>::automatic().unwrap_or(7), 7);
}

TEST(CastTable, EngineTypeStandIns) {
  run_cases({
      {"optional stroke", &cast_msg<std::optional<Stroke>>, I(2),
       "expected length, color, gradient, pattern, dictionary, stroke, or none, found integer: a length needs a "
       "unit - did you mean 2pt?"},
      {"auto or (none or stroke)", &cast_msg<AutoOr<std::optional<Stroke>>>, S("x"),
       "expected length, color, gradient, pattern, dictionary, stroke, none, or auto, found string"},
      {"auto or strokes by side", &cast_msg<AutoOr<Sides<std::optional<Stroke>>>>, S("x"),
       "expected length, color, gradient, pattern, dictionary, stroke, none, or auto, found string"},
      {"stroke value", &cast_msg<Stroke>, Value::dynamic(Rc<StrokeRecord>::make(Length::points(2))), "ok"},
      {"stroke dictionary item", &cast_msg<Stroke>, Value::dict([] {
         // The thickness is an integer on purpose: the dictionary passes the kind check and its
         // entry fails.
         Dict d;
         d.insert(Str("thickness"), I(2));
         return d;
       }()),
       "expected length, found integer: a length needs a unit - did you mean 2pt?"},
      {"per-cell stroke", &cast_msg<PerCell<Sides<std::optional<Stroke>>>>, I(2),
       "expected length, color, gradient, pattern, dictionary, stroke, none, array, or function, found integer: a "
       "length needs a unit - did you mean 2pt?"},
      {"per-cell paint item", &cast_msg<PerCell<std::optional<Paint>>>, Arr({red(), I(1)}),
       "expected color, gradient, pattern, or none, found integer"},
      {"per-cell paint", &cast_msg<PerCell<std::optional<Paint>>>, Arr({red(), Value::none(), red()}), "ok"},
      {"per-cell inset", &cast_msg<PerCell<Sides<Rel>>>, Value::none(),
       "expected relative length, dictionary, array, or function, found none"},
      {"per-cell alignment", &cast_msg<PerCell<AutoOr<Rc<AlignRecord>>>>, S("x"),
       "expected alignment, auto, array, or function, found string"},
      {"per-cell alignment, type", &cast_msg<PerCell<AutoOr<Rc<AlignRecord>>>>, Value::type(kIntType),
       "expected alignment, auto, array, or function, found type"},
      {"direction", &cast_msg<Rc<DirectionRecord>>, align(HAlign::Left), "expected direction, found alignment"},
      {"direction, value", &cast_msg<Rc<DirectionRecord>>, Value::dynamic(Rc<DirectionRecord>::make()), "ok"},
  });
  const auto cells = *cast_value<PerCell<std::optional<Paint>>>(Arr({red(), Value::none(), red()}));
  // Alternative 1 of the variant is the array form, alternative 0 a single setting for all cells.
  const auto& list = std::get<1>(cells);
  ASSERT_EQ(list.size(), 3u);
  // `none` inside the array stays as an empty entry, so the later cells keep their positions.
  EXPECT_FALSE(list[1].has_value());
  // A lone `none` is a single setting that is empty, not an empty list.
  EXPECT_EQ(std::get<0>(*cast_value<PerCell<std::optional<Paint>>>(Value::none())), std::nullopt);
}

TEST(CastTable, AlignmentRestrictions) {
  using H = HAlign;
  using V = VAlign;
  // Each target accepts its own subset, and the kind is checked before it: an integer for a
  // placement gives the usual type mismatch. A part on the wrong axis is refused even beside a
  // permitted one, so "left + top" fails for a horizontal line although `top` alone would do, and
  // the message shows the whole alignment. Page numbers refuse `horizon` but allow `center`
  // horizontally. The binding message leaves out what was found.
  run_cases({
      {"binding center", &cast_msg<AutoOr<Aligned<AlignTarget::Binding>>>, align(H::Center), "must be `left` or `right`"},
      {"binding right", &cast_msg<AutoOr<Aligned<AlignTarget::Binding>>>, align(H::Right), "ok"},
      {"binding top", &cast_msg<AutoOr<Aligned<AlignTarget::Binding>>>, align(std::nullopt, V::Top),
       "must be `left` or `right`"},
      {"vline center", &cast_msg<Aligned<AlignTarget::OuterHorizontal>>, align(H::Center),
       "expected `start`, `left`, `right`, or `end`, found center"},
      {"vline end", &cast_msg<Aligned<AlignTarget::OuterHorizontal>>, align(H::End), "ok"},
      {"vline top", &cast_msg<Aligned<AlignTarget::OuterHorizontal>>, align(std::nullopt, V::Top),
       "expected `start`, `left`, `right`, or `end`, found top"},
      {"hline left", &cast_msg<Aligned<AlignTarget::OuterVertical>>, align(H::Left),
       "expected `top` or `bottom`, found left"},
      {"hline left + top", &cast_msg<Aligned<AlignTarget::OuterVertical>>, align(H::Left, V::Top),
       "expected `top` or `bottom`, found left + top"},
      {"hline bottom", &cast_msg<Aligned<AlignTarget::OuterVertical>>, align(std::nullopt, V::Bottom), "ok"},
      {"page number center + horizon", &cast_msg<Aligned<AlignTarget::PageNumber>>, align(H::Center, V::Horizon),
       "expected `top` or `bottom`, found center + horizon"},
      {"page number center + bottom", &cast_msg<Aligned<AlignTarget::PageNumber>>, align(H::Center, V::Bottom), "ok"},
      {"equation end + horizon", &cast_msg<Aligned<AlignTarget::EquationNumber>>, align(H::End, V::Horizon), "ok"},
      {"equation center", &cast_msg<Aligned<AlignTarget::EquationNumber>>, align(H::Center),
       "expected `start`, `left`, `right`, or `end`, found center"},
      // Both parts wrong: the horizontal part is reported first.
      {"equation center + horizon", &cast_msg<Aligned<AlignTarget::EquationNumber>>, align(H::Center, V::Horizon),
       "expected `start`, `left`, `right`, or `end`, found center + horizon"},
      {"raw align top", &cast_msg<Aligned<AlignTarget::Horizontal>>, align(std::nullopt, V::Top),
       "expected `start`, `left`, `center`, `right`, or `end`, found top"},
      {"raw align center", &cast_msg<Aligned<AlignTarget::Horizontal>>, align(H::Center), "ok"},
      {"placement horizon", &cast_msg<std::optional<AutoOr<Aligned<AlignTarget::Placement>>>>,
       align(std::nullopt, V::Horizon), "ok"},
      {"placement left", &cast_msg<std::optional<AutoOr<Aligned<AlignTarget::Placement>>>>, align(H::Left),
       "expected `top`, `horizon`, or `bottom`, found left"},
      {"placement kind", &cast_msg<std::optional<AutoOr<Aligned<AlignTarget::Placement>>>>, I(1),
       "expected alignment, auto, or none, found integer"},
  });
}

TEST(CastTable, FixedStrings) {
  // Matching is exact: "PNG", "png " and "Self" all fail. A string that isn't listed gets a
  // message without a found part, since its type was right; a value of another type has it added.
  // A symbol is not turned into a string here, although a cast to Str accepts one.
  run_cases({
      {"delim <", &cast_msg<std::optional<Delimiter>>, S("<"), "expected \"(\", \"[\", \"{\", \"|\", \"||\", or none"},
      {"delim symbol", &cast_msg<std::optional<Delimiter>>, sym(U'('),
       "expected \"(\", \"[\", \"{\", \"|\", \"||\", or none, found symbol"},
      {"delim [", &cast_msg<std::optional<Delimiter>>, S("["), "ok"},
      {"to evn", &cast_msg<std::optional<Parity>>, S("evn"), "expected \"even\", \"odd\", or none"},
      {"to 1", &cast_msg<std::optional<Parity>>, I(1), "expected \"even\", \"odd\", or none, found integer"},
      {"format PNG", &cast_msg<AutoOr<ImageFormat>>, S("PNG"), "expected \"png\", \"jpg\", \"gif\", \"svg\", or auto"},
      {"format png ", &cast_msg<AutoOr<ImageFormat>>, S("png "), "expected \"png\", \"jpg\", \"gif\", \"svg\", or auto"},
      {"number-type oldstyle", &cast_msg<AutoOr<NumberType>>, S("oldstyle"), "expected \"lining\", \"old-style\", or auto"},
      {"cap", &cast_msg<AutoOr<LineCap>>, I(1), "expected \"butt\", \"round\", \"square\", or auto, found integer"},
      {"cap round", &cast_msg<AutoOr<LineCap>>, S("round"), "ok"},
      {"join round", &cast_msg<AutoOr<LineJoin>>, S("round"), "ok"},
      {"encoding utf-8", &cast_msg<std::optional<Encoding>>, S("utf-8"), "expected \"utf8\" or none"},
      {"form", &cast_msg<std::optional<CitationForm>>, S("short"),
       "expected \"normal\", \"prose\", \"full\", \"author\", \"year\", or none"},
      {"form 1", [](Value v) { return input_spec_error(citation_form_input_spec(), v).str(); }, I(1),
       "expected \"normal\", \"prose\", \"full\", \"author\", \"year\", or none, found integer"},
      {"relative", &cast_msg<AutoOr<RelativeTo>>, S("Self"), "expected \"self\", \"parent\", or auto"},
      {"linebreaks", &cast_msg<AutoOr<Linebreaks>>, S("fast"), "expected \"simple\", \"optimized\", or auto"},
      {"number-width", &cast_msg<AutoOr<NumberWidth>>, S("fixed"), "expected \"proportional\", \"tabular\", or auto"},
  });
  // The outer star unwraps the cast result; the comparison then looks into the optional.
  EXPECT_EQ(*cast_value<std::optional<CitationForm>>(S("prose")), CitationForm::Prose);
  EXPECT_FALSE(cast_value<std::optional<CitationForm>>(Value::none())->has_value());
  EXPECT_EQ(*cast_value<Delimiter>(S("||")), Delimiter::DoubleBar);
  EXPECT_EQ(delimiter_open(Delimiter::Brace), U'{');
  EXPECT_EQ(fixed_string_name(NumberType::OldStyle), "old-style");
  // SVG is a vector format, so it must not count as raster.
  EXPECT_FALSE(image_format_is_raster(*cast_value<ImageFormat>(S("svg"))));
  // The documentation goes with each choice into the description.
  const InputSpec spec = describe<AutoOr<Linebreaks>>();
  // Two choices plus `auto`; the indexing below depends on this size.
  ASSERT_EQ(spec.alts.size(), 3u);
  EXPECT_EQ(spec.alts[0].docs, "Determine the line breaks in a simple first-fit style.");
  // Longer documentation keeps its paragraphs, separated by a blank line, and its first paragraph
  // is the summary.
  EXPECT_TRUE(spec.alts[1].docs.starts_with("Optimize the line breaks for the whole paragraph.\n\n"));
}

TEST(CastTable, TypedLists) {
  // The first item that doesn't fit ends the cast with that item's own message, without its index.
  // A kind mismatch and a range error stay distinct for bytes: "a" is not an integer, while 256
  // and -1 are integers outside 0 to 255. Content lists accept `none` and strings as items but no
  // bare integer.
  run_cases({
      {"columns", &cast_msg<CowVec<Sizing>>, Arr({fr(1), S("x"), fr(2)}),
       "expected auto, relative length, or fraction, found string"},
      {"bytes 256", &cast_msg<CowVec<ByteItem>>, Arr({I(1), I(256)}), "number must be between 0 and 255"},
      {"bytes -1", &cast_msg<CowVec<ByteItem>>, Arr({I(1), I(-1)}), "number must be between 0 and 255"},
      {"bytes string", &cast_msg<CowVec<ByteItem>>, Arr({I(1), S("a")}), "expected integer, found string"},
      {"bytes, not an array", &cast_msg<CowVec<ByteItem>>, I(1), "expected array, found integer"},
      {"dash dot", &cast_msg<CowVec<DashLength>>, Arr({S("dot"), Pt(2)}), "ok"},
      {"dash dash", &cast_msg<CowVec<DashLength>>, Arr({S("dash"), Pt(2)}), "expected \"dot\" or length"},
      {"features", &cast_msg<CowVec<FeatureTag>>, Arr({S("kern"), I(1)}), "expected string, found integer"},
      {"content", &cast_msg<CowVec<Content>>, Arr({S("a"), Value::none(), I(1)}), "expected content, found integer"},
      {"strings", [](Value v) { return msg_of(str_list_from_value(std::move(v))); }, Arr({S("a"), I(1)}),
       "expected string, found integer"},
      {"strings, kind", [](Value v) { return msg_of(str_list_from_value(std::move(v))); }, I(1),
       "expected string or array, found integer"},
  });
  const auto tags = *cast_value<CowVec<FeatureTag>>(Arr({S("kern"), S("ab"), S(""), S("smcpx")}));
  ASSERT_EQ(tags.size(), 4u);
  // The four ASCII characters are packed with the first in the highest byte: k, e, r, n are 6B,
  // 65, 72, 6E. A short tag is filled with spaces (20), as for "ab" below, and a long one is cut
  // after four characters, so "smcpx" becomes "smcp".
  EXPECT_EQ(tags[0].tag, 0x6B65726Eu);
  EXPECT_EQ(tags[1].tag, 0x61622020u);
  EXPECT_EQ(tags[2].tag, 0u);
  EXPECT_EQ(tags[3].tag, 0x736D6370u);
  // A single string counts as a list of one; an empty array gives an empty list, not an error.
  EXPECT_EQ(str_list_from_value(S("one"))->size(), 1u);
  EXPECT_TRUE(str_list_from_value(Arr({}))->empty());

  // A shared array is read without being changed; a unique one is consumed.
  const Value shared = Arr({S("a"), S("b")});
  // `shared` still refers to the array during the cast, so the items must be copied out; moving
  // them would leave the array changed, which the repr below would show.
  const auto list = *cast_value<CowVec<Content>>(shared);
  EXPECT_EQ(list.size(), 2u);
  EXPECT_EQ(value_repr(shared), "(\"a\", \"b\")");

  // The start may be negative: indices run -1, 0 and don't count from the end.
  EXPECT_EQ(value_repr(Value::array(*array_enumerate_pairs(Array{S("a"), S("b")}, -1))), "((-1, \"a\"), (0, \"b\"))");
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // The second pair would need the index max + 1, so the call fails. A single item uses max itself
  // and fits, which means the check must look at the last index used, not at start plus length.
  EXPECT_EQ(array_enumerate_pairs(Array{S("a"), S("b")}, max).error(), "array index is too large");
  EXPECT_EQ(array_enumerate_pairs(Array{S("a")}, max)->size(), 1u);
}

TEST(CastTable, NamedCasts) {
  // The lambdas adapt functions with different result types to the one signature of Case::run. The
  // element cast can fail at three stages: an integer is no function, `none` as a type has no
  // constructor, and the integer type does have one, but a native function is not an element.
  run_cases({
      {"version", [](Value v) { return msg_of(version_from_value(std::move(v))); }, I(1), "expected version, found integer"},
      {"datetime", [](Value v) { return msg_of(datetime_from_value(std::move(v))); }, S("x"),
       "expected datetime, found string"},
      {"angle", [](Value v) { return msg_of(angle_from_value(std::move(v))); }, I(1), "expected angle, found integer"},
      {"arguments", [](Value v) { return msg_of(arguments_from_value(std::move(v))); }, I(1),
       "expected arguments, found integer"},
      {"label", [](Value v) { return msg_of(label_from_value(std::move(v))); }, I(1), "expected label, found integer"},
      {"owned string", [](Value v) { return msg_of(owned_str_from_value(std::move(v))); }, I(1),
       "expected string, found integer"},
      {"non-negative or none", [](Value v) { return msg_of(optional_nonneg_int_from_value(std::move(v))); }, I(-1),
       "number must be at least zero"},
      {"non-negative or none, float", [](Value v) { return msg_of(optional_nonneg_int_from_value(std::move(v))); },
       F(1.5), "expected integer or none, found float"},
      {"string or content", [](Value v) { return msg_of(str_or_content_from_value(std::move(v))); }, I(1),
       "expected string or content, found integer"},
      {"content or label", [](Value v) { return msg_of(content_or_label_from_value(std::move(v))); }, I(1),
       "expected content or label, found integer"},
      {"auto or string", [](Value v) { return msg_of(auto_or_str_from_value(std::move(v))); }, I(1),
       "expected string or auto, found integer"},
      {"element, native", [](Value v) { return msg_of(element_func_from_value(std::move(v))); }, Value::type(kIntType),
       "expected element"},
      {"element, kind", [](Value v) { return msg_of(element_func_from_value(std::move(v))); }, I(1),
       "expected function, found integer"},
      {"element, no constructor", [](Value v) { return msg_of(element_func_from_value(std::move(v))); },
       Value::type(kNoneType), "type none does not have a constructor"},
  });
  // Zero is within the non-negative range, so the optional must be filled and not be mistaken for
  // `none`.
  EXPECT_EQ(optional_nonneg_int_from_value(I(0))->value().v, 0);
  EXPECT_TRUE(std::holds_alternative<Content>(*str_or_content_from_value(Value::none())));
  // A symbol fits both alternatives; the string is tried before content, so the result holds "a"
  // as a string.
  EXPECT_EQ(std::get<Str>(*str_or_content_from_value(sym(U'a'))), "a");
  EXPECT_TRUE(std::holds_alternative<Label>(*content_or_label_from_value(Value::label(Label{}))));
  // Without a string alternative, the string becomes content.
  EXPECT_TRUE(std::holds_alternative<Content>(*content_or_label_from_value(S("a"))));
  // The cast returns a pointer to the descriptor, and the check compares addresses, so the
  // descriptor must be one lasting object.
  static const ElementDescriptor kHeading{.name = "heading", .qualified_name = "heading"};
  EXPECT_EQ(*element_func_from_value(Value::func(Function::element(kHeading))), &kHeading);

  Scope scope;
  // Defined in reverse alphabetical order to show that the dictionary keeps the order of
  // definition and does not sort its keys.
  scope.define(Str("b"), I(2));
  scope.define(Str("a"), I(1));
  EXPECT_EQ(value_repr(Value::dict(*dict_from_module_value(Value::module(module_new(Str("m"), scope))))),
            "(b: 2, a: 1)");
  // A dictionary is not accepted in place of a module, though it is what the conversion produces.
  EXPECT_EQ(dict_from_module_value(Value::dict(Dict())).error(), "expected module, found dictionary");
  EXPECT_EQ(input_spec_error(auto_none_stroke_input_spec(kTestStrokeType), S("x")),
            "expected length, color, gradient, pattern, dictionary, stroke, none, or auto, found string");

  // Folding keeps the inner value unless both levels are custom.
  const auto sum = [](std::int64_t a, std::int64_t b) { return a + b; };
  // The combining function runs only when both values are custom, 1 + 2 = 3. Otherwise the first
  // argument wins: an automatic inner value is not replaced by the outer 2, and an inner 1 stays
  // 1.
  EXPECT_EQ(fold_auto(AutoOr<std::int64_t>::custom(1), AutoOr<std::int64_t>::custom(2), sum).get(), 3);
  EXPECT_TRUE(fold_auto(AutoOr<std::int64_t>::automatic(), AutoOr<std::int64_t>::custom(2), sum).is_auto());
  EXPECT_EQ(fold_auto(AutoOr<std::int64_t>::custom(1), AutoOr<std::int64_t>::automatic(), sum).get(), 1);
}

}  // namespace
}  // namespace zarvo
