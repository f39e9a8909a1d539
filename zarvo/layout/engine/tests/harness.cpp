/*
 * Fakes paragraph layout for the tests by deriving line frames from text length alone, so expected
 * positions need no font metrics.
 */
#include <algorithm>

#include "layout_harness.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/elements/text.h"

namespace zarvo::layout_test {

SourceResult<Fragment> test_lines(Engine&, const Content& par, const StyleChain&, bool, Size base, bool) {
  std::string text;
  std::optional<Content> note;
  for (const Content& child : par::children.get(*content_to<ParElem>(par))) {
    text += content_plain_text(child).str();
    // The match is exact, and the last matching child wins.
    if (const auto* t = content_to<TextElem>(child); t && std::string_view(t->text) == "note") note = child;
  }
  Fragment lines;
  // Rounds up, so 25 bytes give 3 lines; the outer max gives an empty paragraph one zero-width
  // line.
  const std::size_t count = std::max<std::size_t>(1, (text.size() + 9) / 10);
  for (std::size_t i = 0; i < count; ++i) {
    // For 25 bytes the lines take 10, 10 and 5, hence 50, 50 and 25pt before the cap.
    const std::size_t chars = std::min<std::size_t>(10, text.size() - std::min(text.size(), i * 10));
    const Abs width = abs_min(Abs::points(5.0 * static_cast<double>(chars)), base.x);
    Frame line = frame_new(Size{{width, Abs::points(14)}}, FrameKind::Soft);
    // Later lines of a paragraph with a note stay empty, as the link below is skipped too.
    if (note && i == 0) frame_push(line, Point{}, FrameItem::meta(Meta{Meta::Elem{*note}}, Size{}));
    // A visible stand-in for the glyphs, so that dumps show the lines.
    if (!note) frame_push(line, Point{}, FrameItem::meta(Meta{Meta::Link{Destination(Str("line"))}}, line.size()));
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace zarvo::layout_test
