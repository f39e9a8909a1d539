/*
 * Reads the properties of a page element through the style chain into one plain PageSettings,
 * which page_body and page_layout then work from. Margin, binding and fill need a cast that can
 * fail, and the first failure ends the reading with an error at the page's span.
 */
#include "page_settings.h"

#include "style_reads.h"
#include "zarvo/layout/elements/flow.h"

namespace zarvo::layout_engine {

SourceResult<PageSettings> page_settings(const Content& content, const StyleChain& styles) {
  const PageElem& e = *content_to<PageElem>(content);
  const Span span = content.span();
  PageSettings s;
  const AutoOr<Length> width = page::width.get(e, styles), height = page::height.get(e, styles);
  // An automatic side stays absent, which page_geometry turns into an infinite extent.
  if (width.is_custom()) s.width = resolve(width.get(), styles);
  if (height.is_custom()) s.height = resolve(height.get(), styles);
  // Width and height are stored as given, unswapped; page_geometry exchanges them when this is
  // set, and the page size check uses it to tell which setting a side came from.
  s.flipped = page::flipped.get(e, styles);
  // The margin settings of the chain, each folded over the ones outside it.
  for (const Value& v : page::margin.get(e, styles)) {
    auto margin = margin_from_value(v);
    if (!margin) return error_at(span, margin.error().str());
    s.margin = margin_fold(*margin, s.margin);
  }
  const AutoOr<Alignment> binding = page::binding.get(e, styles);
  if (binding.is_custom()) {
    auto b = binding_from_value(alignment_into_value(binding.get()));
    if (!b) return error_at(span, b.error().str());
    s.binding = *b;
  }
  s.columns = static_cast<std::uint64_t>(page::columns.get(e, styles).v);
  const Value fill = page::fill.get(e, styles);
  // `none` leaves the fill absent, and page_layout then adds no background shape.
  if (!fill.is(Tag::None)) {
    auto paint = paint_from_value(fill);
    if (!paint) return error_at(span, paint.error().str());
    s.fill = *paint;
  }
  s.numbering = page::numbering.get(e, styles);
  // Checked where it was given: its vertical part is top or bottom.
  s.number_align = page::number_align.get(e, styles);
  s.header = page::header.get(e, styles);
  s.header_ascent = page::header_ascent.get(e, styles);
  s.footer = page::footer.get(e, styles);
  s.footer_descent = page::footer_descent.get(e, styles);
  s.background = page::background.get(e, styles);
  s.foreground = page::foreground.get(e, styles);
  return s;
}

}  // namespace zarvo::layout_engine
