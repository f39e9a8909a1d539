/*
 * Breaks plain text into paragraph lines and describes each line as one row of text. The input is
 * split into word and space elements, prepared with the caller's justification and language, then
 * broken at the given width. Nothing is drawn, and a failed preparation comes back as an error row
 * instead of lines.
 */
#include "zarvo/text/par_lines_report.h"

#include <cstdio>

#include "line_commit.h"
#include "par_driver.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/content.h"
#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/text/text_elem.h"

namespace zarvo {
std::vector<Content> paragraph_words(std::string_view text) {
  std::vector<Content> children;
  std::size_t at = 0;
  // Each space becomes its own element, so "a  b" gives a, space, space, b; empty text gives none.
  while (at <= text.size()) {
    const std::size_t space = text.find(' ', at);
    const std::size_t end = space == std::string_view::npos ? text.size() : space;
    if (end > at) children.push_back(pack(TextElem{Str(text.substr(at, end - at))}));
    if (space == std::string_view::npos) break;
    children.push_back(pack_space());
    at = space + 1;
  }
  return children;
}

std::string paragraph_lines_report(std::string_view text, const FontSet& set, const LinesReportOptions& options) {
  const std::vector<Content> children = paragraph_words(text);
  Styles styles;
  styles.set(par::justify.property(options.justify));
  // A language that does not parse leaves the style chain's default in force.
  if (auto lang = Lang::parse(options.lang)) styles.set(text::lang.property(*lang));
  const StyleChain chain = StyleChain{}.chain(styles);
  const FontSetSource fonts(set);
  Engine engine;
  const Size region{{Abs::points(options.width_pt), Abs::points(1e6)}};
  auto par = prepare_paragraph(engine, fonts, PrepareInput{children, &chain, false, region});
  if (!par) return "error: " + std::string(par.error().empty() ? "" : par.error()[0].message.view()) + "\n";
  const ShapeContext ctx{fonts, (*par)->spans, nullptr, &(*par)->pins};
  // The lines point into the prepared paragraph, so it must outlive them.
  const std::vector<ParLine> lines = break_paragraph(ctx, **par, (*par)->line_widths(region.x));
  std::string out;
  char buf[160];
  for (const ParLine& line : lines) {
    std::snprintf(buf, sizeof buf, "%zu..%zu width %.2fpt stretch %.2fpt shrink %.2fpt%s%s  ", line.text_start,
                  line.text_end, line.width.pt.get(), line.stretchability().pt.get(), line.shrinkability().pt.get(),
                  line.justified ? " justified" : "", line.ends_in_dash ? " dash" : "");
    out += buf;
    out += (*par)->slice(line.text_start, line.text_end);
    // A word broken by hyphenation has no hyphen in its text, so one is added unless the slice
    // already ends in one.
    if (line.ends_in_dash && !(*par)->slice(line.text_start, line.text_end).ends_with("-")) out += "-";
    out += "\n";
  }
  return out;
}

}  // namespace zarvo
