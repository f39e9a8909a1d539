#pragma once

// Real element kinds of the document and grid modules, declared here with their field tables
// to exercise the generated routines. Types those modules own are stood in for where they do
// not exist yet: a paint is a colour. Strong emphasis and headings are the library's own.

#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/elements/model.h"

// One of several types, tried in order (the stand-in of the modules' own casts).
template <class... A>
struct zarvo::CastTraits<std::variant<A...>> {
  static bool castable(const zarvo::Value& v) noexcept { return (zarvo::CastTraits<A>::castable(v) || ...); }
  static zarvo::StrResult<std::variant<A...>> convert(zarvo::Value v) {
    std::optional<zarvo::StrResult<std::variant<A...>>> out;
    (void)((zarvo::CastTraits<A>::castable(v) &&
            (out.emplace([&]() -> zarvo::StrResult<std::variant<A...>> {
               auto r = zarvo::CastTraits<A>::convert(std::move(v));
               if (!r) return std::unexpected(std::move(r.error()));
               return std::variant<A...>(std::move(*r));
             }()),
             true)) ||
           ...);
    return std::move(*out);
  }
  static zarvo::InputSpec input() { return (zarvo::CastTraits<A>::input() | ...); }
};

namespace zarvo::test {

// A quote's attribution: content or a label.
using Attribution = std::variant<Content, Label>;

struct QuoteElem {
  static constexpr ElementKey kKey = element_key("quote");
  static const ElementDescriptor kElem;
  Settable<bool> block;
  Settable<AutoOr<bool>> quotes;
  Settable<std::optional<Attribution>> attribution;
  Content body;
};

namespace quote {
inline constexpr SettableField<&QuoteElem::block> block{&QuoteElem::kElem, 0, [] { return false; }};
inline constexpr SettableField<&QuoteElem::quotes> quotes{&QuoteElem::kElem, 1, [] { return AutoOr<bool>(); }};
inline constexpr SettableField<&QuoteElem::attribution> attribution{
    &QuoteElem::kElem, 2, [] { return std::optional<Attribution>(); }};
inline constexpr RequiredField<&QuoteElem::body> body{3};
// The nesting depth that the quote's show adds to its body's styles.
inline constexpr FoldedStyleField<std::int64_t> depth{&QuoteElem::kElem, 4, [] { return std::int64_t{0}; },
                                                &fold_sum<std::int64_t>, true};
}  // namespace quote

// The stand-in of a paint: a solid colour.
struct Paint {
  Color color;
  friend bool operator==(const Paint&, const Paint&) = default;
  Value into_value() const { return Value::color(color, nullptr); }
  void hash_into(HashSink& sink) const;
  bool equals(const Paint& o, ContentPairs&) const { return *this == o; }
};

// Track sizes: one per track; an integer n stands for n automatic tracks.
using TrackSizings = CowVec<Sizing>;
StrResult<TrackSizings> track_sizings_from_value(Value v);
InputSpec track_sizings_input();

struct GridElem {
  static constexpr ElementKey kKey = element_key("grid");
  static const ElementDescriptor kElem;
  static SourceResult<Styles> set(Engine* engine, Arguments& args);
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  Settable<TrackSizings> columns;
  Settable<TrackSizings> rows;
  Settable<TrackSizings> column_gutter;
  Settable<TrackSizings> row_gutter;
  Settable<PerCell<std::optional<Paint>>> fill;
  CowVec<Content> children;
};

namespace grid {
inline constexpr SettableField<&GridElem::columns> columns{&GridElem::kElem, 0, [] { return TrackSizings(); }};
inline constexpr SettableField<&GridElem::rows> rows{&GridElem::kElem, 1, [] { return TrackSizings(); }};
inline constexpr SettableField<&GridElem::column_gutter> column_gutter{&GridElem::kElem, 2,
                                                                       [] { return TrackSizings(); }};
inline constexpr SettableField<&GridElem::row_gutter> row_gutter{&GridElem::kElem, 3, [] { return TrackSizings(); }};
inline constexpr SettableField<&GridElem::fill> fill{
    &GridElem::kElem, 4, [] { return PerCell<std::optional<Paint>>(std::optional<Paint>()); }};
inline constexpr RequiredField<&GridElem::children> children{5};
}  // namespace grid

struct GridCellElem {
  static constexpr ElementKey kKey = element_key("grid.cell");
  static const ElementDescriptor kElem;
  Content body;
  Settable<AutoOr<NonNegInt>> x;
  Settable<AutoOr<NonNegInt>> y;
  Settable<PositiveInt> colspan;
  Settable<PositiveInt> rowspan;
  Settable<AutoOr<std::optional<Paint>>> fill;
  Settable<AutoOr<bool>> breakable;
};

namespace grid_cell {
inline constexpr RequiredField<&GridCellElem::body> body{0};
inline constexpr SettableField<&GridCellElem::x> x{&GridCellElem::kElem, 1, [] { return AutoOr<NonNegInt>(); }};
inline constexpr SettableField<&GridCellElem::y> y{&GridCellElem::kElem, 2, [] { return AutoOr<NonNegInt>(); }};
inline constexpr SettableField<&GridCellElem::colspan> colspan{&GridCellElem::kElem, 3, [] { return PositiveInt{1}; }};
inline constexpr SettableField<&GridCellElem::rowspan> rowspan{&GridCellElem::kElem, 4, [] { return PositiveInt{1}; }};
inline constexpr SettableField<&GridCellElem::fill> fill{&GridCellElem::kElem, 5,
                                                         [] { return AutoOr<std::optional<Paint>>(); }};
inline constexpr SettableField<&GridCellElem::breakable> breakable{&GridCellElem::kElem, 6,
                                                                   [] { return AutoOr<bool>(); }};
}  // namespace grid_cell

// The fixture kinds, for the table invariant walk.
std::span<const ElementDescriptor* const> fixture_element_kinds() noexcept;

}  // namespace zarvo::test

template <>
struct zarvo::CastTraits<zarvo::test::Paint> : zarvo::OneKindCast<zarvo::Tag::Color, zarvo::kColorType> {
  static zarvo::StrResult<zarvo::test::Paint> convert(zarvo::Value v) { return zarvo::test::Paint{v.as_color()}; }
};
