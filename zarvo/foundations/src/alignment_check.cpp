/*
 * Decides whether an alignment, split into an optional horizontal and an optional vertical part,
 * fits the place it is meant for. The target picks one rule; a broken rule returns the constant
 * that says what was expected, and an empty optional means the alignment is accepted.
 */
#include "zarvo/foundations/alignment_check.h"

namespace zarvo {

namespace {

constexpr AlignFailure kNotOuterHorizontal{"expected `start`, `left`, `right`, or `end`, found "};
constexpr AlignFailure kNotHorizontal{"expected `start`, `left`, `center`, `right`, or `end`, found "};
constexpr AlignFailure kNotTopOrBottom{"expected `top` or `bottom`, found "};
constexpr AlignFailure kNotVertical{"expected `top`, `horizon`, or `bottom`, found "};
constexpr AlignFailure kNotLeftOrRight{"must be `left` or `right`", false};

bool outer_horizontal(HAlign x) noexcept { return x != HAlign::Center; }
bool top_or_bottom(VAlign y) noexcept { return y != VAlign::Horizon; }

}  // namespace

std::optional<AlignFailure> alignment_check(AlignTarget target, const AlignParts& parts) noexcept {
  const auto& [x, y] = parts;
  switch (target) {
    case AlignTarget::Horizontal:
      if (!x || y) return kNotHorizontal;
      return std::nullopt;
    case AlignTarget::OuterHorizontal:
      if (!x || !outer_horizontal(*x) || y) return kNotOuterHorizontal;
      return std::nullopt;
    case AlignTarget::OuterVertical:
      if (x || !y || !top_or_bottom(*y)) return kNotTopOrBottom;
      return std::nullopt;
    // Both parts may be absent here, and only a horizontal `center` is refused; the vertical part
    // is not looked at.
    case AlignTarget::EquationNumber:
      if (x && !outer_horizontal(*x)) return kNotOuterHorizontal;
      return std::nullopt;
    case AlignTarget::PageNumber:
      if (y && !top_or_bottom(*y)) return kNotTopOrBottom;
      return std::nullopt;
    case AlignTarget::Binding:
      if (!x || (*x != HAlign::Left && *x != HAlign::Right) || y) return kNotLeftOrRight;
      return std::nullopt;
    // A vertical part is optional and may take any value; the presence of a horizontal part is
    // what fails.
    case AlignTarget::Placement:
      if (x) return kNotVertical;
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace zarvo
