#pragma once

// Underlines, overlines, strike-through lines and highlights. The four elements show as their
// body styled with one `Decoration` appended to the text's internal `deco` list; paragraph
// layout then draws each decoration of a text run with `draw_decoration`, per text item, with
// the metrics of the font the item uses.

#include <cstdint>
#include <optional>

#include "zarvo/layout/frame.h"
#include "zarvo/layout/sides.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/text/text_item.h"
#include "zarvo/visualize/stroke.h"

namespace zarvo {

// ---- settings of the elements ------------------------------------------------------------------

// `auto` (from the text and the font) or a stroke whose parts may be unset.
struct LineStroke {
  std::optional<Stroke> stroke;  // none: auto
  friend bool operator==(const LineStroke&, const LineStroke&) = default;
  Value into_value() const { return stroke ? stroke_into_value(*stroke) : Value::auto_(); }
  void hash_into(HashSink& sink) const;
  bool equals(const LineStroke& o, ContentPairs&) const { return *this == o; }
};
template <>
struct CastTraits<LineStroke> {
  static bool castable(const Value& v) noexcept;
  static StrResult<LineStroke> convert(Value v);
  static InputSpec input();
};
// An `auto` on either side gives the inner value; otherwise part by part, inner parts winning.
LineStroke fold_line_stroke(LineStroke inner, LineStroke outer);

// The stroke of each side of a highlight: unset, none or a stroke.
struct SideStrokes {
  Sides<std::optional<std::optional<Stroke>>> sides;
  friend bool operator==(const SideStrokes&, const SideStrokes&) = default;
  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const SideStrokes& o, ContentPairs&) const { return *this == o; }
};
template <>
struct CastTraits<SideStrokes> {
  static bool castable(const Value& v) noexcept;
  static StrResult<SideStrokes> convert(Value v);
  static InputSpec input();
};
SideStrokes fold_side_strokes(SideStrokes inner, SideStrokes outer);

// The radius of each corner of a highlight.
struct CornerRadii {
  RelCorners corners;
  friend bool operator==(const CornerRadii&, const CornerRadii&) = default;
  Value into_value() const { return corners_into_value(corners); }
  void hash_into(HashSink& sink) const;
  bool equals(const CornerRadii& o, ContentPairs&) const { return *this == o; }
};
template <>
struct CastTraits<CornerRadii> {
  static bool castable(const Value& v) noexcept { return v.is(Tag::Dict) || CastTraits<Rel>::castable(v); }
  static StrResult<CornerRadii> convert(Value v);
  static InputSpec input() { return CastTraits<Rel>::input() | InputSpec::of(kDictType); }
};
CornerRadii fold_corner_radii(CornerRadii inner, CornerRadii outer);

// ---- the elements ------------------------------------------------------------------------------

// Underline and overline share their fields; strike has no `evade`.
struct UnderlineElem {
  static constexpr ElementKey kKey = element_key("underline");
  static const ElementDescriptor kElem;
  Settable<LineStroke> stroke;
  Settable<AutoOr<Length>> offset;
  Settable<Length> extent;
  Settable<bool> evade;
  Settable<bool> background;
  Content body;
};
struct OverlineElem {
  static constexpr ElementKey kKey = element_key("overline");
  static const ElementDescriptor kElem;
  Settable<LineStroke> stroke;
  Settable<AutoOr<Length>> offset;
  Settable<Length> extent;
  Settable<bool> evade;
  Settable<bool> background;
  Content body;
};
struct StrikeElem {
  static constexpr ElementKey kKey = element_key("strike");
  static const ElementDescriptor kElem;
  Settable<LineStroke> stroke;
  Settable<AutoOr<Length>> offset;
  Settable<Length> extent;
  Settable<bool> background;
  Content body;
};
struct HighlightElem {
  static constexpr ElementKey kKey = element_key("highlight");
  static const ElementDescriptor kElem;
  Settable<TextFill> fill;
  Settable<SideStrokes> stroke;
  Settable<TopEdge> top_edge;
  Settable<BottomEdge> bottom_edge;
  Settable<Length> extent;
  Settable<CornerRadii> radius;
  Content body;
};

// The yellow of a highlight: rgb 255, 253, 17 at alpha 161 of 255.
TextFill default_highlight_fill();

namespace underline {
inline constexpr FoldedField<&UnderlineElem::stroke> stroke{&UnderlineElem::kElem, 0, [] { return LineStroke(); },
                                                            &fold_line_stroke};
inline constexpr SettableField<&UnderlineElem::offset> offset{&UnderlineElem::kElem, 1, [] { return AutoOr<Length>(); }};
inline constexpr SettableField<&UnderlineElem::extent> extent{&UnderlineElem::kElem, 2, [] { return Length::zero(); }};
inline constexpr SettableField<&UnderlineElem::evade> evade{&UnderlineElem::kElem, 3, [] { return true; }};
inline constexpr SettableField<&UnderlineElem::background> background{&UnderlineElem::kElem, 4, [] { return false; }};
inline constexpr RequiredField<&UnderlineElem::body> body{5};
}  // namespace underline
namespace overline {
inline constexpr FoldedField<&OverlineElem::stroke> stroke{&OverlineElem::kElem, 0, [] { return LineStroke(); },
                                                           &fold_line_stroke};
inline constexpr SettableField<&OverlineElem::offset> offset{&OverlineElem::kElem, 1, [] { return AutoOr<Length>(); }};
inline constexpr SettableField<&OverlineElem::extent> extent{&OverlineElem::kElem, 2, [] { return Length::zero(); }};
inline constexpr SettableField<&OverlineElem::evade> evade{&OverlineElem::kElem, 3, [] { return true; }};
inline constexpr SettableField<&OverlineElem::background> background{&OverlineElem::kElem, 4, [] { return false; }};
inline constexpr RequiredField<&OverlineElem::body> body{5};
}  // namespace overline
namespace strike {
inline constexpr FoldedField<&StrikeElem::stroke> stroke{&StrikeElem::kElem, 0, [] { return LineStroke(); },
                                                         &fold_line_stroke};
inline constexpr SettableField<&StrikeElem::offset> offset{&StrikeElem::kElem, 1, [] { return AutoOr<Length>(); }};
inline constexpr SettableField<&StrikeElem::extent> extent{&StrikeElem::kElem, 2, [] { return Length::zero(); }};
inline constexpr SettableField<&StrikeElem::background> background{&StrikeElem::kElem, 3, [] { return false; }};
inline constexpr RequiredField<&StrikeElem::body> body{4};
}  // namespace strike
namespace highlight {
inline constexpr SettableField<&HighlightElem::fill> fill{&HighlightElem::kElem, 0, &default_highlight_fill};
inline constexpr FoldedField<&HighlightElem::stroke> stroke{&HighlightElem::kElem, 1, [] { return SideStrokes(); },
                                                            &fold_side_strokes};
inline constexpr SettableField<&HighlightElem::top_edge> top_edge{&HighlightElem::kElem, 2,
                                                                  [] { return TopEdge(TopEdgeMetric::Ascender); }};
inline constexpr SettableField<&HighlightElem::bottom_edge> bottom_edge{
    &HighlightElem::kElem, 3, [] { return BottomEdge(BottomEdgeMetric::Descender); }};
inline constexpr SettableField<&HighlightElem::extent> extent{&HighlightElem::kElem, 4, [] { return Length::zero(); }};
inline constexpr FoldedField<&HighlightElem::radius> radius{&HighlightElem::kElem, 5, [] { return CornerRadii(); },
                                                            &fold_corner_radii};
inline constexpr RequiredField<&HighlightElem::body> body{6};
}  // namespace highlight

// ---- the decoration record -----------------------------------------------------------------------

enum class DecorationKind : std::uint8_t { Underline, Strikethrough, Overline, Highlight };

struct Decoration {
  DecorationKind kind = DecorationKind::Underline;
  // Lines: the stroke with absolute lengths (parts may be unset), the offset below the
  // baseline (auto: the font's), evasion of glyph outlines, drawing beneath the text.
  ResolvedStroke stroke;
  AutoOr<Abs> offset;
  bool evade = false;
  bool background = false;
  // Highlights: fill, the stroke of each side, the edges (unresolved), the corner radii
  // (absolute length parts).
  Paint fill;
  Sides<std::optional<FixedStroke>> sides;
  TopEdge top_edge = TopEdgeMetric::Ascender;
  BottomEdge bottom_edge = BottomEdgeMetric::Descender;
  Corners<Rel> radius;
  // How far the decoration reaches beyond the text at each end.
  Abs extent;
  friend bool operator==(const Decoration&, const Decoration&) = default;
};

// The decorations in effect for a text run, outermost first.
struct Decorations {
  CowVec<Decoration> list;
  friend bool operator==(const Decorations&, const Decorations&) = default;
  Value into_value() const { return Value::none(); }  // internal: never shown
  void hash_into(HashSink& sink) const;
  bool equals(const Decorations& o, ContentPairs&) const { return *this == o; }
};
Decorations fold_decorations(Decorations inner, Decorations outer);

namespace text {
inline constexpr FoldedStyleField<Decorations> deco{&TextElem::kElem, 35, [] { return Decorations(); },
                                                     &fold_decorations, true};
}  // namespace text

// ---- drawing ---------------------------------------------------------------------------------

// Draws one decoration of the text item placed at `pos` (its baseline) in `frame`: lines
// (split around glyph descenders when evading) on top of the frame or, for background lines,
// beneath everything; highlights beneath everything. `shift` is the text's baseline shift.
void draw_decoration(Frame& frame, const Decoration& deco, const TextItem& item, Abs width, Abs shift, Point pos);

// Puts the decoration elements in their placeholders' places; part of install_text_element.
void install_decoration_elements() noexcept;

}  // namespace zarvo
