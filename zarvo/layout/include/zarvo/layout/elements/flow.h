#pragma once

// The block-level kinds that realization groups content into and reads settings from:
// paragraphs, flows and pages, column breaks, vertical and horizontal spacing, placed
// content, blocks and boxes. Their layout belongs to the layout engine; realization needs their records
// and the fields that decide how content is grouped.

#include "zarvo/foundations/alignment.h"
#include "zarvo/foundations/direction_fields.h"
#include "zarvo/foundations/element_fields.h"
#include "zarvo/foundations/enum_cast.h"
#include "zarvo/foundations/numbering.h"

namespace zarvo {

// A paragraph: the inline items realization gathered, in order.
struct ParElem {
  static constexpr ElementKey kKey = element_key("par");
  static const ElementDescriptor kElem;
  // `par[body]`: a paragraph of the body.
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  Settable<Length> leading;
  Settable<bool> justify;
  CowVec<Content> children;
  Settable<AutoOr<Linebreaks>> linebreaks;
  Settable<Length> first_line_indent;
  Settable<Length> hanging_indent;
  // A setting beyond the paragraph's usual ones, kept on purpose: a drop cap gives its hanging
  // indent to the lines beside the letter only, so that the paragraph goes on at the full
  // measure below it. None (the default) indents every line but the first, as usual.
  Settable<std::optional<PositiveInt>> hanging_lines;
};
namespace par {
inline constexpr SettableField<&ParElem::leading> leading{&ParElem::kElem, 0, [] { return Length::ems(0.65); }};
inline constexpr SettableField<&ParElem::justify> justify{&ParElem::kElem, 1, [] { return false; }};
// auto: optimised when justified, else first fit.
inline constexpr SettableField<&ParElem::linebreaks> linebreaks{&ParElem::kElem, 2,
                                                                 [] { return AutoOr<Linebreaks>(); }};
inline constexpr SettableField<&ParElem::first_line_indent> first_line_indent{&ParElem::kElem, 3,
                                                                               [] { return Length::zero(); }};
inline constexpr SettableField<&ParElem::hanging_indent> hanging_indent{&ParElem::kElem, 4,
                                                                         [] { return Length::zero(); }};
// Whether lines may shrink to fit (off for raw blocks); no markup name.
inline constexpr StyleField<bool> shrink{&ParElem::kElem, 5, [] { return true; }, nullptr, true};
inline constexpr InternalField<&ParElem::children> children{6};
// How many lines after the first take the hanging indent (none: all of them). The lines below
// them take the full width, as beside a drop cap.
inline constexpr SettableField<&ParElem::hanging_lines> hanging_lines{&ParElem::kElem, 7,
                                                                       [] { return std::optional<PositiveInt>(); }};
}  // namespace par

// A flow of block-level items (a page's body, a container's realized content).
struct FlowElem {
  static constexpr ElementKey kKey = element_key("flow");
  static const ElementDescriptor kElem;
  CowVec<Content> children;
};
namespace flow {
inline constexpr InternalField<&FlowElem::children> children{0};
}  // namespace flow

// The largest page side PDF readers take (200 inches): a larger page is refused where its size
// is given, or where a page of automatic size grows past it.
inline constexpr double kMaxPageSidePoints = 14400;
// "14400pt (200in)", for the messages that refuse larger pages.
std::string page_side_bound_text();

// A run of pages and the settings every page of it reads. The margin, binding and fill take
// their values as given (auto, a length, a dictionary; an alignment; a paint): their types
// belong to the layout and visualize libraries, which read them at layout.
struct PageElem {
  static constexpr ElementKey kKey = element_key("page");
  static const ElementDescriptor kElem;
  Settable<AutoOr<Length>> width;
  Settable<AutoOr<Length>> height;
  Settable<bool> flipped;
  // Every margin setting of the chain, the outermost first (folded at layout).
  Settable<CowVec<Value>> margin;
  Settable<AutoOr<Alignment>> binding;
  Settable<PositiveInt> columns;
  Settable<Value> fill;
  Settable<std::optional<Numbering>> numbering;
  Settable<Alignment> number_align;
  Settable<std::optional<Content>> header;
  Settable<Rel> header_ascent;
  Settable<std::optional<Content>> footer;
  Settable<Rel> footer_descent;
  Settable<std::optional<Content>> background;
  Settable<std::optional<Content>> foreground;
  Content body;
  // The parity a page break before this page asked for; set by realization only.
  Settable<std::optional<Parity>> clear_to;
};
namespace page {
inline constexpr SettableField<&PageElem::width> width{
    &PageElem::kElem, 0, [] { return AutoOr<Length>::custom(Length::points(595.2764999999999)); }};
inline constexpr SettableField<&PageElem::height> height{
    &PageElem::kElem, 1, [] { return AutoOr<Length>::custom(Length::points(841.89105)); }};
inline constexpr SettableField<&PageElem::flipped> flipped{&PageElem::kElem, 2, [] { return false; }};
inline constexpr FoldedField<&PageElem::margin> margin{&PageElem::kElem, 3, [] { return CowVec<Value>(); },
                                                       &fold_concat<Value>};
inline constexpr SettableField<&PageElem::binding> binding{&PageElem::kElem, 4, [] { return AutoOr<Alignment>(); }};
inline constexpr SettableField<&PageElem::columns> columns{&PageElem::kElem, 5, [] { return PositiveInt{1}; }};
inline constexpr SettableField<&PageElem::fill> fill{&PageElem::kElem, 6, [] { return Value::none(); }};
inline constexpr SettableField<&PageElem::numbering> numbering{&PageElem::kElem, 7,
                                                               [] { return std::optional<Numbering>(); }};
inline constexpr SettableField<&PageElem::number_align> number_align{
    &PageElem::kElem, 8, [] { return Alignment{HAlign::Center, VAlign::Bottom}; }};
inline constexpr SettableField<&PageElem::header> header{&PageElem::kElem, 9, [] { return std::optional<Content>(); }};
inline constexpr SettableField<&PageElem::header_ascent> header_ascent{
    &PageElem::kElem, 10, [] { return Rel{Ratio::of(0.3), Length::zero()}; }};
inline constexpr SettableField<&PageElem::footer> footer{&PageElem::kElem, 11, [] { return std::optional<Content>(); }};
inline constexpr SettableField<&PageElem::footer_descent> footer_descent{
    &PageElem::kElem, 12, [] { return Rel{Ratio::of(0.3), Length::zero()}; }};
inline constexpr SettableField<&PageElem::background> background{&PageElem::kElem, 13,
                                                                 [] { return std::optional<Content>(); }};
inline constexpr SettableField<&PageElem::foreground> foreground{&PageElem::kElem, 14,
                                                                 [] { return std::optional<Content>(); }};
inline constexpr RequiredField<&PageElem::body> body{15};
inline constexpr InternalField<&PageElem::clear_to> clear_to{16};
}  // namespace page
Content pack_page(Content body);

// Vertical spacing. The `weak` argument is stored as a weakness level (true: 1, false: 0);
// realization inserts spacing of other levels (block spacing, tight lists).
struct VElem {
  static constexpr ElementKey kKey = element_key("v");
  static const ElementDescriptor kElem;
  static SourceResult<Content> construct(Engine* engine, Arguments& args);
  Spacing amount;
  Settable<NonNegInt> weakness;
};
namespace v_elem {
inline constexpr RequiredField<&VElem::amount> amount{0};
inline constexpr InternalField<&VElem::weakness> weakness{1};
}  // namespace v_elem
Content pack_v(Spacing amount, std::int64_t weakness);

// Horizontal spacing.
struct HElem {
  static constexpr ElementKey kKey = element_key("h");
  static const ElementDescriptor kElem;

  Spacing amount;
  // Weak spacing collapses at the start and end of a line and beside other weak spacing.
  Settable<bool> weak;
};

namespace h_elem {
inline constexpr RequiredField<&HElem::amount> amount{0};
inline constexpr SettableField<&HElem::weak> weak{&HElem::kElem, 1, [] { return false; }};
}  // namespace h_elem

struct ColbreakElem {
  static constexpr ElementKey kKey = element_key("colbreak");
  static const ElementDescriptor kElem;
  Settable<bool> weak;
};
namespace colbreak {
inline constexpr SettableField<&ColbreakElem::weak> weak{&ColbreakElem::kElem, 0, [] { return false; }};
}  // namespace colbreak

// Content at an aligned position of its container, out of the flow, or floating to the top or
// bottom of the region. Its placement is the flow's.
struct PlaceElem {
  static constexpr ElementKey kKey = element_key("place");
  static const ElementDescriptor kElem;
  Settable<AutoOr<Alignment>> alignment;
  Settable<bool> floating;
  Settable<Length> clearance;
  Settable<Rel> dx;
  Settable<Rel> dy;
  Content body;
};
namespace place {
inline constexpr SettableField<&PlaceElem::alignment> alignment{
    &PlaceElem::kElem, 0, [] { return AutoOr<Alignment>::custom(Alignment{HAlign::Start, std::nullopt}); }};
inline constexpr SettableField<&PlaceElem::floating> floating{&PlaceElem::kElem, 1, [] { return false; }};
inline constexpr SettableField<&PlaceElem::clearance> clearance{&PlaceElem::kElem, 2, [] { return Length::ems(1.5); }};
inline constexpr SettableField<&PlaceElem::dx> dx{&PlaceElem::kElem, 3, [] { return Rel{}; }};
inline constexpr SettableField<&PlaceElem::dy> dy{&PlaceElem::kElem, 4, [] { return Rel{}; }};
inline constexpr RequiredField<&PlaceElem::body> body{5};
}  // namespace place

// The spacing around a block: an amount and its weakness (an explicit setting 3, the default 4,
// so that an explicit setting wins when the spacings of two blocks meet).
struct BlockSpacing {
  Spacing amount;
  std::int64_t weakness = 4;
  Value into_value() const;
  void hash_into(HashSink& sink) const;
  bool equals(const BlockSpacing& o, ContentPairs&) const { return amount == o.amount && weakness == o.weakness; }
};
template <>
struct CastTraits<BlockSpacing> {
  static bool castable(const Value& v) noexcept { return CastTraits<Spacing>::castable(v); }
  static StrResult<BlockSpacing> convert(Value v);
  static InputSpec input() { return CastTraits<Spacing>::input(); }
};

// A block around the body, every other field unset. The containers `block` and `box` are
// declared with the shapes, whose values their background and border are.
Content pack_block(Content body);

// Puts `par`, `page`, `v`, `colbreak` and `place` in their places of the standard library; call
// once at start-up, before the first library is built.
void install_flow_elements() noexcept;

}  // namespace zarvo
