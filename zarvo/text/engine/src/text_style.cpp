#include "text_style.h"

#include "zarvo/foundations/elements/flow.h"
#include "zarvo/foundations/styles.h"

namespace zarvo {

TextStyle resolve_text_style(const StyleChain&) {
  // The text element's settings are read here once they are declared with their types; until
  // then every paragraph uses the defaults.
  return TextStyle{};
}

ParStyle resolve_par_style(const StyleChain& styles, const TextStyle& text) {
  ParStyle out;
  const Length leading = par::leading.get(styles);
  out.leading = leading.abs + finite_product(leading.em.v.get(), text.size);
  out.justify = par::justify.get(styles);
  const AutoOr<Linebreaks> linebreaks = par::linebreaks.get(styles);
  if (linebreaks.is_custom()) out.linebreaks = linebreaks.get();
  out.first_line_indent = par::first_line_indent.get(styles);
  const Length hanging = par::hanging_indent.get(styles);
  out.hanging_indent = hanging.abs + finite_product(hanging.em.v.get(), text.size);
  out.shrink = par::shrink.get(styles);
  return out;
}

}  // namespace zarvo
