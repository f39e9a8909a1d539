/*
 * Orders lengths and relative lengths only where one kind of component decides; mixed operands are
 * unordered, so `10pt` and `2em` have no order.
 */
#include "zarvo/foundations/length_order.h"

namespace zarvo {

namespace {
std::partial_ordering order(Scalar a, Scalar b) noexcept { return a.get() <=> b.get(); }
}  // namespace

std::partial_ordering length_partial_cmp(const Length& a, const Length& b) noexcept {
  // If both are zero throughout, this branch already answers equal.
  if (a.em.is_zero() && b.em.is_zero()) return order(a.abs.pt, b.abs.pt);
  if (a.abs.is_zero() && b.abs.is_zero()) return order(a.em.v, b.em.v);
  return std::partial_ordering::unordered;
}

std::partial_ordering rel_length_partial_cmp(const Rel& a, const Rel& b) noexcept {
  // With no ratio on either side, the length rules above apply.
  if (a.rel.is_zero() && b.rel.is_zero()) return length_partial_cmp(a.abs, b.abs);
  if (a.abs.is_zero() && b.abs.is_zero()) return order(a.rel.v, b.rel.v);
  return std::partial_ordering::unordered;
}

}  // namespace zarvo
