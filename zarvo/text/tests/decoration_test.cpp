/*
 * Checks where draw_decoration puts its lines and boxes, and how the decoration elements pass
 * their settings down as styles. The drawing tests build a text item by hand from a real font,
 * draw into a fresh frame and read the shapes back from the frame's entries. The element tests go
 * through the descriptors' routines instead and need no font file. Expected positions are worked
 * out from the font's own metrics, in em times the text size.
 */
#include "zarvo/text/decoration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "font_fixture.h"
#include "zarvo/foundations/element_check.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/show.h"
#include "zarvo/visualize/shape.h"

namespace zarvo {
namespace {

// Runs during static initialization, ahead of the tests that use the text element's tables; the
// comma expression turns the call into a value that a constant can hold.
const bool kInstalled = (install_text_element(), true);

// Does the work of shaping with one glyph per byte, so the text must be ASCII, short enough for
// 16-bit ranges, and made of characters the font maps, since the lookups are dereferenced
// directly. Advances stay in em: 0.5 em at size 20 is 10pt.
TextItem item_of(const Font& font, std::string_view text, double size) {
  TextItem item{font, Abs::points(size), Paint(), std::nullopt, kLangEnglish, Str(text), {}};
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint16_t id = *font.glyph_of(static_cast<unsigned char>(text[i]));
    item.glyphs.push_back({.id = id,
                           .range_start = static_cast<std::uint16_t>(i),
                           .range_end = static_cast<std::uint16_t>(i + 1),
                           .x_advance = *font.x_advance(id),
                           .x_offset = {}});
  }
  return item;
}

// (x, width) of each line segment, in frame order.
std::vector<std::pair<double, double>> segments(const Frame& frame) {
  std::vector<std::pair<double, double>> out;
  for (const FrameEntry& e : frame.items()) {
    const Shape* s = frame_item_shape(e.item);
    // A line's point is its end relative to the entry's position, so its x is the segment's width.
    // Text and boxes are passed over.
    if (s && s->geometry.kind() == GeometryKind::Line) out.emplace_back(e.pos.x.pt.get(), s->geometry.as_line().x.pt.get());
  }
  return out;
}

Decoration line(DecorationKind kind, bool evade, bool background = false) {
  Decoration d;
  d.kind = kind;
  d.evade = evade;
  d.background = background;
  return d;
}

TEST(Decoration, UnderlineEvadesDescendersOfGypsy) {
  auto font = test::load_font(test::kDejaVuDir / "DejaVuSans.ttf");
  ASSERT_TRUE(font);
  const TextItem item = item_of(*font, "gypsy", 20);
  const Abs w = item.width();
  // The text starts at x = 10 with its baseline at y = 30, so an uncut underline has to run from
  // 10 to 10 + w.
  const Point pos = Point::of(10, 30);

  Frame plain = frame_new(Size::of(200, 50), FrameKind::Soft);
  draw_decoration(plain, line(DecorationKind::Underline, false), item, w, Abs::zero(), pos);
  auto one = segments(plain);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_DOUBLE_EQ(one[0].first, 10);
  EXPECT_NEAR(one[0].second, w.pt.get(), 1e-9);
  // At the font's underline position, in its thickness and the text's fill.
  const FrameEntry& entry = plain.items()[0];
  // Font positions grow upwards and frame positions downwards, hence the subtraction: an underline
  // at -0.1 em and size 20 would lie at 30 + 2 = 32.
  EXPECT_NEAR(entry.pos.y.pt.get(), 30 - font->metrics().underline.position.v.get() * 20, 1e-9);
  EXPECT_NEAR(frame_item_shape(entry.item)->stroke->thickness.pt.get(), font->metrics().underline.thickness.v.get() * 20, 1e-9);

  Frame evading = frame_new(Size::of(200, 50), FrameKind::Soft);
  draw_decoration(evading, line(DecorationKind::Underline, true), item, w, Abs::zero(), pos);
  auto pieces = segments(evading);
  ASSERT_GE(pieces.size(), 2u);  // cut at the descenders of g, y, p and y
  double covered = 0;
  for (auto [x, width] : pieces) {
    // At size 20 the least width is 3.24pt: slivers between two gaps have to be left out, not
    // drawn.
    EXPECT_GE(width, 0.162 * 20);
    covered += width;
  }
  // Pieces that merely touched would add up to w again, so this shows that the gaps have real
  // length.
  EXPECT_LT(covered, w.pt.get());
  EXPECT_GT(pieces.front().first, 10 - 1e-9);

  // A strike-through never evades; a background line goes beneath the text.
  Frame struck = frame_new(Size::of(200, 50), FrameKind::Soft);
  // The text is pushed first. Finding a shape at index 0 afterwards therefore proves that the
  // background line was inserted before it, not appended.
  frame_push(struck, pos, make_text_frame_item(item));
  // Evade is switched on here, so the single segment counted below shows that the kind overrides
  // the flag.
  Decoration strike = line(DecorationKind::Strikethrough, true, true);
  draw_decoration(struck, strike, item, w, Abs::zero(), pos);
  ASSERT_EQ(struck.item_count(), 2u);
  EXPECT_EQ(struck.items()[0].item.kind(), FrameItemKind::Shape);
  EXPECT_EQ(segments(struck).size(), 1u);

  // A raised baseline leaves the line where the unshifted baseline is.
  Frame shifted = frame_new(Size::of(200, 50), FrameKind::Soft);
  // The text sits at y = 25 with a shift of -5. Taking the shift off gives 25 + 5 = 30, the
  // baseline of the plain case, so both lines must share one y.
  draw_decoration(shifted, line(DecorationKind::Underline, false), item, w, Abs::points(-5), Point::of(10, 25));
  EXPECT_NEAR(shifted.items()[0].pos.y.pt.get(), entry.pos.y.pt.get(), 1e-9);
}

// Glyphs placed at a position that is not finite give crossings that are no numbers: they are
// dropped before the crossings are sorted, and every piece of the line is finite.
TEST(Decoration, NonFiniteCrossingsAreDropped) {
  auto font = test::load_font(test::kDejaVuDir / "DejaVuSans.ttf");
  ASSERT_TRUE(font);
  TextItem item = item_of(*font, "gypsy", 20);
  const Abs w = item.width();
  // The first g is sent to plus infinity and the p to minus infinity, so both signs are covered.
  // The width was taken before this, which keeps the ends of the line finite.
  for (const auto& [at, offset] : {std::pair{0, std::numeric_limits<double>::infinity()},
                                   std::pair{2, -std::numeric_limits<double>::infinity()}}) {
    Glyph g = item.glyphs[at];
    g.x_offset = Em::of(offset);
    item.glyphs.set(at, g);
  }
  Frame frame = frame_new(Size::of(200, 50), FrameKind::Soft);
  draw_decoration(frame, line(DecorationKind::Underline, true), item, w, Abs::zero(), Point::of(10, 30));
  const auto pieces = segments(frame);
  // The loop below would pass on a frame without lines, so at least one piece is required first.
  ASSERT_FALSE(pieces.empty());
  for (auto [x, width] : pieces) {
    EXPECT_TRUE(std::isfinite(x) && std::isfinite(width)) << x << " " << width;
    EXPECT_GE(x, 10 - 1e-9);
    EXPECT_LE(x + width, 10 + w.pt.get() + 1e-9);
  }
}

TEST(Decoration, HighlightBoxAndBounds) {
  auto font = test::load_font(test::kDejaVuDir / "DejaVuSans.ttf");
  ASSERT_TRUE(font);
  const TextItem item = item_of(*font, "gypsy", 10);
  Frame frame = frame_new(Size::of(200, 50), FrameKind::Soft);
  frame_push(frame, Point::of(5, 20), make_text_frame_item(item));
  Decoration d;
  d.kind = DecorationKind::Highlight;
  d.fill = default_highlight_fill().paint;
  // A negative extent pulls both sides in by 1pt, which is why the box is expected to be the
  // text's width less 2.
  d.extent = Abs::points(-1);
  draw_decoration(frame, d, item, item.width(), Abs::zero(), Point::of(5, 20));
  ASSERT_EQ(frame.item_count(), 2u);
  const FrameEntry& box = frame.items()[0];
  const Shape* shape = frame_item_shape(box.item);
  ASSERT_NE(shape, nullptr);
  EXPECT_NEAR(shape->geometry.as_rect().x.pt.get(), item.width().pt.get() - 2, 1e-9);
  const FontMetrics& m = font->metrics();
  // The descender is negative, so subtracting it adds the part below the baseline: 0.75 and -0.25
  // em at size 10 would give 10pt. The extent must not change the height.
  EXPECT_NEAR(shape->geometry.as_rect().y.pt.get(), (m.ascender.v.get() - m.descender.v.get()) * 10, 1e-9);
  EXPECT_FALSE(shape->stroke);

  // Bounds over spaces only: no outline, so the top is the baseline.
  const TextItem spaces = item_of(*font, "  ", 10);
  Frame blank = frame_new(Size::of(200, 50), FrameKind::Soft);
  d.top_edge = TopEdgeMetric::Bounds;
  d.bottom_edge = BottomEdgeMetric::Baseline;
  draw_decoration(blank, d, spaces, spaces.width(), Abs::zero(), Point::of(0, 20));
  EXPECT_EQ(blank.items()[0].pos.y, Abs::points(20));
}

TEST(Decoration, ShowsStackOutermostFirst) {
  // underline(strike(highlight[x])): the text sees Underline, Strikethrough, Highlight.
  auto show = [](const ElementDescriptor& elem, Content body, const StyleChain& styles) {
    // Takes the descriptor's path: construct from one positional argument, look up the show
    // capability, run it on the given styles. The engine is null throughout, so these routines
    // have to manage without one.
    Arguments args(Span::detached());
    args.items.push_back(ArgItem{Span::detached(), std::nullopt, Value::content(std::move(body)), Span::detached()});
    auto element = elem.routines.construct(nullptr, args);
    EXPECT_TRUE(element);
    const auto* cap = static_cast<const ShowCapability*>(element_capability(elem, ShowCapability::kId));
    return *cap->show(nullptr, *element, styles);
  };
  const StyleChain none;
  const Content text = pack_text(Str("x"));
  Content shown = show(UnderlineElem::kElem, text, none);
  const auto* styled = content_to<StyledElem>(shown);
  ASSERT_NE(styled, nullptr);
  // Each show gets a chain that already holds the styles of the ones outside it, as nesting would
  // give. Showing all three with the same empty chain would lose that order.
  const StyleChain outer = none.chain(styled->styles);
  Content inner = show(StrikeElem::kElem, text, outer);
  const StyleChain middle = outer.chain(content_to<StyledElem>(inner)->styles);
  Content innermost = show(HighlightElem::kElem, text, middle);
  const StyleChain all = middle.chain(content_to<StyledElem>(innermost)->styles);
  // Reading the field gathers the entries of all three layers; a plain lookup would return just
  // the innermost one.
  const Decorations decos = text::deco.get(all);
  ASSERT_EQ(decos.list.size(), 3u);
  EXPECT_EQ(decos.list[0].kind, DecorationKind::Underline);
  // No evade argument was passed, so true is the underline's default.
  EXPECT_TRUE(decos.list[0].evade);
  EXPECT_EQ(decos.list[1].kind, DecorationKind::Strikethrough);
  EXPECT_EQ(decos.list[2].kind, DecorationKind::Highlight);

  // Strike has no `evade`.
  Arguments evade(Span::detached());
  // The named argument stands before the body, so construct has to pass over it to find the
  // positional one. The body is consumed and this one remains.
  evade.items.push_back(ArgItem{Span::detached(), Str("evade"), Value::boolean(true), Span::detached()});
  evade.items.push_back(ArgItem{Span::detached(), std::nullopt, Value::content(text), Span::detached()});
  auto strike = StrikeElem::kElem.routines.construct(nullptr, evade);
  ASSERT_TRUE(strike);
  EXPECT_EQ(evade.items.size(), 1u);  // left for the caller to reject
}

TEST(Decoration, ElementTablesHold) {
  for (const ElementDescriptor* e : {&TextElem::kElem, &UnderlineElem::kElem, &OverlineElem::kElem, &StrikeElem::kElem,
                                     &HighlightElem::kElem}) {
    // Adds a non-fatal failure per fault, so a single run lists the faults of all five tables.
    for (const std::string& fault : element_table_faults(*e)) ADD_FAILURE() << fault;
  }
  const StyleChain none;
  auto read = [&](std::string_view field) {
    // Turns the field's name into its id and reads it from an empty chain, which yields the
    // default. The name must exist, as the id is dereferenced directly.
    const auto& r = HighlightElem::kElem.routines;
    return value_repr(*r.field_from_styles(*r.field_id(field), none)).str();
  };
  EXPECT_EQ(read("stroke"), "(:)");
  EXPECT_EQ(read("radius"), "(:)");
  EXPECT_EQ(read("top-edge"), "\"ascender\"");
  EXPECT_EQ(read("bottom-edge"), "\"descender\"");
}

}  // namespace
}  // namespace zarvo
