/*
 * Implements the text element: conversions between script values and typed style fields, the rules
 * by which nested styles fold, and the element's set and construct routines. Setting text first
 * turns positional fill and size into named arguments, warns about unknown fonts and checks the
 * fill, and only then lets the generated code read the arguments. Constructing text does the same
 * and wraps the body in the resulting styles. The field declaration drives the generated routines,
 * and the install function at the end registers them together with the related text elements and
 * functions.
 */
#include "zarvo/text/text_elem.h"

#include "zarvo/text/decoration.h"
#include "zarvo/text/shift.h"
#include "zarvo/text/text_funcs.h"
#include "zarvo/text/text_marks.h"
#include "zarvo/text/text_world.h"

#include <algorithm>
#include <cmath>

#include "zarvo/foundations/element_decl.h"
#include "zarvo/foundations/library_slots.h"
#include "zarvo/foundations/value_hash.h"
#include "zarvo/visualize/gradient.h"
#include "zarvo/visualize/pattern.h"

namespace zarvo {

// ---- value types -----------------------------------------------------------------------------

namespace {

constexpr EnumChoice kFontStyleChoices[] = {
    {"normal", "The default, typically upright style."},
    {"italic", "A cursive style with custom letterform."},
    {"oblique", "Just a slanted version of the normal style."},
};

constexpr EnumChoice kTopEdgeChoices[] = {
    {"ascender", "The font's ascender, which typically exceeds the height of all glyphs."},
    {"cap-height", "The approximate height of uppercase letters."},
    {"x-height", "The approximate height of non-ascending lowercase letters."},
    {"baseline", "The baseline on which the letters rest."},
    {"bounds", "The top edge of the glyph's bounding box."},
};

// One table serves reading a name, writing a weight back and describing the accepted input, so a
// new row takes effect in all three.
struct WeightName {
  std::string_view name;
  std::uint16_t weight;
  std::string_view docs;
};
constexpr WeightName kWeightNames[] = {
    {"thin", 100, "Thin weight (100)."},       {"extralight", 200, "Extra light weight (200)."},
    {"light", 300, "Light weight (300)."},     {"regular", 400, "Regular weight (400)."},
    {"medium", 500, "Medium weight (500)."},   {"semibold", 600, "Semibold weight (600)."},
    {"bold", 700, "Bold weight (700)."},       {"extrabold", 800, "Extrabold weight (800)."},
    {"black", 900, "Black weight (900)."},
};

// Exact, case-sensitive lookup; nullptr means the name is unknown. The result points into the
// static table.
const WeightName* weight_name(std::string_view name) noexcept {
  for (const WeightName& w : kWeightNames) {
    if (w.name == name) return &w;
  }
  return nullptr;
}

}  // namespace

std::span<const EnumChoice> FixedStrings<FontStyle>::choices() { return kFontStyleChoices; }
std::span<const EnumChoice> FixedStrings<TopEdgeMetric>::choices() { return kTopEdgeChoices; }

// A weight that has a name reads back as that name, any other as a number: 700 gives "bold", 650
// gives 650.
Value FontWeight::into_value() const {
  for (const WeightName& w : kWeightNames) {
    if (w.weight == value) return Value::str(Str(w.name));
  }
  return Value::integer(value);
}

// Accepts strings only if they are in the name table. The conversion below relies on this when it
// dereferences the lookup without a test.
bool CastTraits<FontWeight>::castable(const Value& v) noexcept {
  return v.is(Tag::Int) || (v.is(Tag::Str) && weight_name(v.as_str().view()) != nullptr);
}
StrResult<FontWeight> CastTraits<FontWeight>::convert(Value v) {
  if (!castable(v)) return mismatch(input(), v);
  // Clamps in 64 bits before narrowing: 70000 becomes 900, where narrowing first would wrap it to
  // 4464.
  if (v.is(Tag::Int)) return FontWeight{static_cast<std::uint16_t>(std::clamp<std::int64_t>(v.as_int(), 100, 900))};
  return FontWeight{weight_name(v.as_str().view())->weight};
}
InputSpec CastTraits<FontWeight>::input() {
  InputSpec spec = InputSpec::of(kIntType);
  for (const WeightName& w : kWeightNames) spec = spec | InputSpec::value(Value::str(Str(w.name)), w.docs);
  return spec;
}

StrResult<FontStretch> CastTraits<FontStretch>::convert(Value v) {
  if (!castable(v)) return mismatch(input(), v);
  // Holds the ratio between 50% and 200% and stores it in thousandths: 75% becomes 750, and 300%
  // becomes 2000.
  const double r = std::min(std::max(v.as_ratio().v.get(), 0.5), 2.0);
  return FontStretch{static_cast<std::uint16_t>(r * 1000.0)};
}

// Only an explicit choice of the glyphs themselves is an error. A solid colour leaves the optional
// empty, and a gradient or pattern with no explicit choice passes as well.
std::optional<std::string_view> text_fill_relativity_error(const Paint& paint) noexcept {
  std::optional<RelativeTo> relative;
  if (paint.kind() == PaintKind::Gradient) relative = gradient_data(paint.as_gradient()).relative;
  if (paint.kind() == PaintKind::Pattern) relative = paint.as_pattern().relative;
  if (relative == RelativeTo::Self) return "gradients and patterns on text must be relative to the parent";
  return std::nullopt;
}

// Converts any paint; where a gradient or pattern is placed is not judged here but in text_set,
// which has the argument's span for the message.
StrResult<TextFill> CastTraits<TextFill>::convert(Value v) {
  auto paint = paint_from_value(v);
  if (!paint) return std::unexpected(std::move(paint.error()));
  return TextFill{std::move(*paint)};
}

void TextStroke::hash_into(HashSink& sink) const {
  // The flag goes first so that the absence of a stroke is hashed too. The stroke itself is hashed
  // through its value form.
  sink.write_bool(stroke.has_value());
  if (stroke) value_hash(stroke_into_value(*stroke), sink);
}
// Tells whether a value can describe a stroke: a length, a paint, a dictionary or an existing
// stroke value. Keep the list in step with stroke_like_input, which names the same types for error
// messages.
bool stroke_like_value(const Value& v) noexcept {
  switch (v.tag()) {
    case Tag::Length:
    case Tag::Color:
    case Tag::Gradient:
    case Tag::Pattern:
    case Tag::Dict: return true;
    default: return stroke_of_value(v) != nullptr;
  }
}
InputSpec stroke_like_input() {
  return InputSpec::of(kLengthType) | InputSpec::of(kColorType) | InputSpec::of(kGradientType) |
         InputSpec::of(kPatternType) | InputSpec::of(kDictType) | InputSpec::of(kStrokeType);
}
bool CastTraits<TextStroke>::castable(const Value& v) noexcept { return v.is(Tag::None) || stroke_like_value(v); }
StrResult<TextStroke> CastTraits<TextStroke>::convert(Value v) {
  // None is a valid setting and means no stroke, so it must be caught before stroke_from_value
  // sees it.
  if (v.is(Tag::None)) return TextStroke{};
  auto stroke = stroke_from_value(v);
  if (!stroke) return std::unexpected(std::move(stroke.error()));
  return TextStroke{std::move(*stroke)};
}
InputSpec CastTraits<TextStroke>::input() { return stroke_like_input() | InputSpec::of(kNoneType); }

StrResult<TopEdge> CastTraits<TopEdge>::convert(Value v) {
  // Lengths are taken first; everything else goes to the metric names, whose error is passed on.
  // Only one branch runs, so the value is moved from once.
  if (v.is(Tag::Length)) {
    ZARVO_TRY(length, length_from_value(std::move(v)));
    return TopEdge(length);
  }
  auto metric = CastTraits<TopEdgeMetric>::convert(std::move(v));
  if (!metric) return std::unexpected(std::move(metric.error()));
  return TopEdge(*metric);
}

Value FieldOps<FontList>::into(const FontList& list) {
  // A single family reads back as a plain string, not as an array of one. Any other count,
  // including none, gives an array in priority order.
  if (list.families.size() == 1) return Value::str(list.families[0].name);
  Array out;
  out.reserve(list.families.size());
  for (const FontFamily& f : list.families) out.push_back(Value::str(f.name));
  return Value::array(std::move(out));
}
void FieldOps<FontList>::hash(HashSink& sink, const FontList& list) {
  // The count and the order both enter the hash, so the same families in another priority order
  // are hashed as a different sequence.
  sink.write_size(list.families.size());
  for (const FontFamily& f : list.families) sink.write_str(f.name.view());
}

Value FieldOps<FontFeatures>::into(const FontFeatures& features) {
  Dict out;
  for (const auto& [tag, value] : features.features) {
    std::string key;
    // Unpacks the tag from its highest byte down: 0x6C696761 gives 'l', 'i', 'g', 'a'.
    for (int shift = 24; shift >= 0; shift -= 8) key.push_back(static_cast<char>((tag.tag >> shift) & 0xFF));
    // The four bytes of a tag are not always text; such a tag reads back under the empty key.
    bool utf8 = true;
    // Plain char may be signed, in which case bytes from 0x80 up would be negative and pass the
    // comparison without the cast.
    for (char c : key) utf8 = utf8 && static_cast<unsigned char>(c) < 0x80;
    out.insert(Str(utf8 ? key : std::string()), Value::integer(value));
  }
  return Value::dict(std::move(out));
}
void FieldOps<FontFeatures>::hash(HashSink& sink, const FontFeatures& features) {
  sink.write_size(features.features.size());
  for (const auto& [tag, value] : features.features) {
    sink.write_u32(tag.tag);
    sink.write_u32(value);
  }
}

namespace text::detail {

FontList default_font() {
  FontList list;
  list.families.push_back(font_family_new(kDefaultFontFamily));
  return list;
}
TextFill default_fill() { return TextFill{Paint()}; }

// Resolves an inner size against the surrounding one: 1.5em + 2pt inside 12pt gives 2 + 1.5 * 12 =
// 20pt. Only the absolute part of the outer size is read, so that one must already be resolved;
// the result has no em part and meets this rule for the next level. An infinite or NaN result
// becomes 0.
TextSize fold_size(TextSize inner, TextSize outer) {
  const double size = inner.length.abs.pt.get() + inner.length.em.v.get() * outer.length.abs.pt.get();
  return TextSize{Length::points(std::isfinite(size) ? size : 0.0)};
}
// Puts outer features before inner ones, so for a tag set at both levels the inner entry comes
// last. Nothing is merged or dropped.
FontFeatures fold_features(FontFeatures inner, FontFeatures outer) {
  if (outer.features.empty()) return inner;
  outer.features.insert(outer.features.end(), inner.features.begin(), inner.features.end());
  return outer;
}
std::int64_t fold_delta(std::int64_t inner, std::int64_t outer) {
  // Adds as unsigned, because signed overflow is undefined; a sum out of range wraps instead.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(inner) + static_cast<std::uint64_t>(outer));
}
// Emphasis toggles: emphasized text inside emphasized text comes out as not emphasized, and a
// third level is emphasized again.
bool fold_emph(bool inner, bool outer) { return inner != outer; }

}  // namespace text::detail

// ---- the element -----------------------------------------------------------------------------

namespace {

StrResult<TextDir> text_dir_cast(Value v) {
  auto dir = cast_value<TextDir>(std::move(v));
  // Automatic direction and a failed cast both pass through unchanged; only a direction that was
  // given and is vertical is turned into this error.
  if (dir && dir->is_custom() && !direction_is_horizontal(dir->get())) return fail("text direction must be horizontal");
  return dir;
}

// Ties each style field to its script name and docs; the glue derives field access, parameters and
// the generated set from it. The body is a parameter without a field, since text_construct takes
// it from the arguments itself. The direction has its own cast to add the horizontal check.
constexpr auto kTextDecl = element_decl<TextElem>(
    field(text::font, "font", "A font family name or priority list of font family names."),
    field(text::fallback, "fallback", "Whether to allow last resort font fallback when the primary font list contains no match."),
    field(text::style, "style", "The desired font style."),
    field(text::weight, "weight", "The desired thickness of the font's glyphs."),
    field(text::stretch, "stretch", "The desired width of the glyphs."),
    field(text::size, "size", "The size of the glyphs."),
    field(text::fill, "fill", "The glyph fill paint."),
    field(text::stroke, "stroke", "How to stroke the text."),
    field(text::tracking, "tracking", "The amount of space that should be added between characters."),
    field(text::spacing, "spacing", "The amount of space between words."),
    field(text::cjk_latin_spacing, "cjk-latin-spacing", "Whether to automatically insert spacing between CJK and Latin characters."),
    field(text::baseline, "baseline", "An amount to shift the text baseline by."),
    field(text::overhang, "overhang", "Whether certain glyphs can hang over into the margin in justified text."),
    field(text::top_edge, "top-edge", "The top end of the conceptual frame around the text used for layout and positioning."),
    field(text::bottom_edge, "bottom-edge", "The bottom end of the conceptual frame around the text used for layout and positioning."),
    field(text::lang, "lang", "An ISO 639-1/2/3 language code."),
    field(text::region, "region", "An ISO 3166-1 alpha-2 region code."),
    field(text::script, "script", "The OpenType writing script."),
    field(text::dir, "dir", "The dominant direction for text and inline objects.").cast(&text_dir_cast),
    field(text::hyphenate, "hyphenate", "Whether to hyphenate text to improve line breaking."),
    field(text::kerning, "kerning", "Whether to apply kerning."),
    field(text::alternates, "alternates", "Whether to apply stylistic alternates."),
    field(text::stylistic_set, "stylistic-set", "Which stylistic set to apply."),
    field(text::ligatures, "ligatures", "Whether standard ligatures are active."),
    field(text::discretionary_ligatures, "discretionary-ligatures", "Whether ligatures that should be used sparingly are active."),
    field(text::historical_ligatures, "historical-ligatures", "Whether historical ligatures are active."),
    field(text::number_type, "number-type", "Which kind of numbers / figures to select."),
    field(text::number_width, "number-width", "The width of numbers / figures."),
    field(text::slashed_zero, "slashed-zero", "Whether to have a slash through the zero glyph."),
    field(text::fractions, "fractions", "Whether to turn numbers into fractions."),
    field(text::features, "features", "Raw OpenType features to apply."),
    param_only({.name = "body",
                .docs = "Content in which all text is styled according to the other arguments.",
                .input_fn = [] { return InputSpec::of(kContentType); },
                .positional = true,
                .required = true}),
    field(text::text, "text", "The text."),
    field(text::span_offset, "span-offset"), field(text::delta, "delta"), field(text::emph, "emph"),
    field(text::deco, "deco"), field(text::text_case, "case"), field(text::smallcaps, "smallcaps"));

using Glue = ElementGlue<kTextDecl>;

// The last argument of that name, before the set rule's reading removes it.
const ArgItem* last_named(const Arguments& args, std::string_view name) {
  // Keeps scanning after a match, so a repeated name yields its last use. The pointer refers into
  // args and must not be used once arguments have been taken out.
  const ArgItem* found = nullptr;
  for (const ArgItem& item : args.items) {
    if (item.name && item.name->view() == name) found = &item;
  }
  return found;
}

// A family the world's fonts do not have would leave its text to the fallback, or to no font
// at all: each one is a warning at the `font` argument, so that text never changes its face
// or vanishes silently.
void warn_unknown_families(Engine* engine, const Arguments& args) {
  const ArgItem* font = last_named(args, "font");
  // A missing or unusable value is no concern of this check: it returns quietly and leaves a bad
  // type to the set rule's own reading.
  if (!font || !CastTraits<FontList>::castable(font->value)) return;
  const FontBook* book = text_world_book(engine);
  if (!book) return;
  auto list = CastTraits<FontList>::convert(font->value);
  if (!list) return;
  for (const FontFamily& family : list->families) {
    // Asks with the default variant, as no style, weight or stretch argument is looked at here.
    if (book->select(family.name.view(), FontVariant{})) continue;
    text_world_warn(engine, font->value_span, "unknown font family: " + std::string(family.name.view()));
  }
}

// `fill` and `size` may also be given by position: the first positional value of the field's
// type stands for the named argument when no argument names the field. A named one wins, and a
// positional value beside it is left over for the leftover check.
void name_positional(Arguments& args, std::string_view name, bool (*castable)(const Value&) noexcept) {
  if (last_named(args, name)) return;
  for (std::size_t i = 0; i < args.items.size(); ++i) {
    // Entries that have a name or the wrong type are skipped rather than ending the search, so a
    // size may stand before a fill.
    if (args.items[i].name || !castable(args.items[i].value)) continue;
    // Naming the argument in place keeps its value and span, so the code that follows treats it as
    // if it had been written with the name.
    args.items.at_mut(i).name = Str(name);
    return;
  }
}

// The order matters: positional values get their names first, so the fill check sees them, and the
// checks run before the generated set, which takes the arguments out of args.
SourceResult<Styles> text_set(Engine* engine, Arguments& args) {
  name_positional(args, "fill", &CastTraits<TextFill>::castable);
  name_positional(args, "size", &CastTraits<TextSize>::castable);
  warn_unknown_families(engine, args);
  // A gradient or pattern fill must be placed relative to the parent (the line), not to
  // each glyph run.
  std::optional<std::pair<Span, std::string_view>> bad_fill;
  // Looks at the last fill only, and ignores one of the wrong type. The error is kept with its
  // span, since the argument is gone by the time it is reported.
  if (const ArgItem* fill = last_named(args, "fill"); fill && CastTraits<TextFill>::castable(fill->value)) {
    if (auto paint = paint_from_value(fill->value)) {
      if (auto error = text_fill_relativity_error(*paint)) bad_fill.emplace(fill->value_span, *error);
    }
  }
  auto styles = Glue::generated_set(engine, args);
  // Errors from the generated set win over the fill error, which is returned only when the
  // arguments were otherwise readable.
  if (!styles || !bad_fill) return styles;
  return std::unexpected(hinted_error_at_span(
      bad_fill->first, HintedError{Str(bad_fill->second), CowVec<Str>{Str("make sure to set `relative: auto` on your text fill")}}));
}

// Reads the styles before the body, so that a positional fill or size is already named and taken
// out when the body is looked for. The result is the body with styles around it, not a new text
// element.
SourceResult<Content> text_construct(Engine* engine, Arguments& args) {
  ZARVO_TRY(styles, text_set(engine, args));
  ZARVO_TRY(body, args_expect<Content>(args, "body"));
  return content_styled_with_list(std::move(body), std::move(styles));
}

// Takes the generated routines for everything except construct and set, which need the extra
// argument handling above.
constexpr ElementRoutines kTextRoutines{
    .ops = Glue::kRoutines.ops,
    .construct = &text_construct,
    .set = &text_set,
    .field_id = &Glue::field_id,
    .field_name = &Glue::field_name,
    .field_from_styles = &Glue::field_from_styles,
};

}  // namespace

// Registers the text element together with the decorations, text functions, sub- and superscript
// and text marks, so a caller needs only this one call for all of them.
void install_text_element() noexcept {
  install_text_routines(kTextRoutines, &Glue::params);
  install_decoration_elements();
  install_text_funcs();
  install_shift_elements();
  install_text_mark_elements();
}

}  // namespace zarvo
