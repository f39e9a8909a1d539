// The math layout of each element kind that has one: one row per kind, the routine in the
// file of its construct.

#include <array>

#include "zarvo/math/math_elems.h"
#include "zarvo/math/math_base.h"
#include "zarvo/math/accent.h"
#include "zarvo/math/attach.h"
#include "zarvo/math/cancel.h"
#include "zarvo/math/cancel_elem.h"
#include "zarvo/math/lr.h"
#include "zarvo/math/mat.h"
#include "zarvo/math/matrix_elems.h"
#include "zarvo/math/frac.h"
#include "zarvo/math/math_layout.h"
#include "zarvo/math/math_elements.h"
#include "zarvo/math/root.h"
#include "zarvo/math/underover.h"

namespace zarvo::math {

namespace {

// An alignment point has no content to lay out. It only leaves a marker among the context's
// fragments, at which row layout later ends one column and starts the next.
SourceResult<void> layout_align_point_math(const Content&, MathContext& ctx, const StyleChain&) {
  math_context_push(ctx, AlignFragment{});
  return {};
}

// Pairs an element kind, known by the address of its descriptor, with the routine that lays it
// out.
struct MathLayoutEntry {
  const ElementDescriptor* element;
  MathLayout layout;
};

// Each kind appears once, so the order of the rows does not affect the result. A new kind needs a
// row here, or the lookup below finds no layout for it.
const MathLayoutEntry kMathLayouts[] = {
    {&FracElem::kElem, &layout_frac_math},
    {&RootElem::kElem, &layout_root_math},
    {&AttachElem::kElem, &layout_attach_math},
    {&PrimesElem::kElem, &layout_primes_math},
    {&AlignPointElem::kElem, &layout_align_point_math},
    {&LrElem::kElem, &layout_lr_math},
    {&MidElem::kElem, &layout_mid_math},
    {&OpElem::kElem, &layout_op_math},
    {&MatElem::kElem, &layout_mat_math},
    {&VecElem::kElem, &layout_vec_math},
    {&CasesElem::kElem, &layout_cases_math},
    {&AccentElem::kElem, &layout_accent_math},
    {&CancelElem::kElem, &layout_cancel_math},
    {&ClassElem::kElem, &layout_class_math},
    {&BinomElem::kElem, &layout_binom_math},
    {&LimitsElem::kElem, &layout_limits_math},
    {&ScriptsElem::kElem, &layout_scripts_math},
    {&MathUnderlineElem::kElem, &layout_underline_math},
    {&MathOverlineElem::kElem, &layout_overline_math},
    {&UnderbraceElem::kElem, &layout_underbrace_math},
    {&OverbraceElem::kElem, &layout_overbrace_math},
    {&UnderbracketElem::kElem, &layout_underbracket_math},
    {&OverbracketElem::kElem, &layout_overbracket_math},
};

}  // namespace

// Compares descriptor addresses, not names or contents, so an element matches only through the
// very kElem object listed in the table.
MathLayout math_layout_of(const Content& element) noexcept {
  const ElementDescriptor* kind = &content_element(element);
  for (const MathLayoutEntry& entry : kMathLayouts) {
    if (entry.element == kind) return entry.layout;
  }
  // Null is the ordinary answer for a kind without a math layout of its own; callers must test for
  // it before calling the result.
  return nullptr;
}

}  // namespace zarvo::math
