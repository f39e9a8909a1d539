/*
 * Resolves a relative length into a ratio and an absolute part, turning ems into points at the
 * styles' text size; a non-finite product adds nothing, and auto gives a default RelSize.
 */
#include "zarvo/math/rel_size.h"

#include "zarvo/text/text_style.h"

namespace zarvo::math {

RelSize rel_size_from(const Rel& rel, const StyleChain& styles) {
  RelSize out{.ratio = rel.rel.v.get(), .absolute = rel.abs.abs};
  if (!rel.abs.em.is_zero()) {
    const double em = rel.abs.em.v.get() * resolve_text_size(styles).pt.get();
    out.absolute = out.absolute + Abs::points(std::isfinite(em) ? em : 0.0);
  }
  return out;
}
RelSize rel_size_from(const AutoOr<Rel>& size, const StyleChain& styles) {
  return size.is_auto() ? RelSize{} : rel_size_from(size.get(), styles);
}

}  // namespace zarvo::math
