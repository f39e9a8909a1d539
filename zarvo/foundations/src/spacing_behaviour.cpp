/*
 * Answers how an element's spacing behaves and which of two spacings is larger, through function
 * pointers an element may supply. Elements without them count as supportive and never as larger.
 */
#include "zarvo/foundations/spacing_behaviour.h"

#include <cmath>

#include "zarvo/foundations/elements/text.h"

namespace zarvo {

namespace {

double resolved_points(const Length& length, const StyleChain& styles) {
  // Without an em part the text size need not be looked up. Otherwise 2pt + 1.5em at a 10pt text
  // size gives 17pt, and an em part that is not finite counts as zero.
  if (length.em.v.get() == 0.0) return length.abs.pt.get();
  const double em = length.em.v.get() * text_size_points(styles);
  return length.abs.pt.get() + (std::isfinite(em) ? em : 0.0);
}

}  // namespace

SpacingBehaviour spacing_behaviour(const Content& content) noexcept {
  const auto* cap = content_capability<SpacingBehaviourCapability>(content);
  if (!cap || !cap->behaviour) return SpacingBehaviour::supportive();
  return cap->behaviour(*content.record());
}

bool spacing_larger(const Content& content, const Content& previous, const StyleChain& previous_styles,
                    const StyleChain& styles) {
  const auto* cap = content_capability<SpacingBehaviourCapability>(content);
  // An empty previous must be ruled out before its ops are read.
  if (!cap || !cap->larger || !previous || content.ops()->type_id != previous.ops()->type_id) return false;
  return cap->larger(*content.record(), previous, previous_styles, styles);
}

bool spacing_amount_larger(const Spacing& a, const StyleChain& a_styles, const Spacing& b, const StyleChain& b_styles) {
  if (const Fr* fa = std::get_if<Fr>(&a)) {
    const Fr* fb = std::get_if<Fr>(&b);
    // A fraction against a relative length is false in both directions: neither counts as larger.
    return fb && fa->v.get() > fb->v.get();
  }
  if (std::holds_alternative<Fr>(b)) return false;
  const Rel& ra = std::get<Rel>(a);
  const Rel& rb = std::get<Rel>(b);
  const double la = resolved_points(ra.abs, a_styles), lb = resolved_points(rb.abs, b_styles);
  const double pa = ra.rel.v.get(), pb = rb.rel.v.get();
  // The partial order of relative lengths: lengths alone by length, ratios alone by ratio.
  if (pa == 0.0 && pb == 0.0) return la > lb;
  if (la == 0.0 && lb == 0.0) return pa > pb;
  return false;
}

}  // namespace zarvo
