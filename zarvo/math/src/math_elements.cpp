#include "zarvo/math/math_elements.h"

#include "zarvo/foundations/pending_builtins.h"
#include "zarvo/math/cancel_elem.h"
#include "zarvo/math/matrix_elems.h"

namespace zarvo {

void install_math_elements() noexcept {
  provide_element(kCancelElem, CancelElem::kElem);
  provide_element(kVecElem, VecElem::kElem);
  provide_element(kMatElem, MatElem::kElem);
  provide_element(kCasesElem, CasesElem::kElem);
}

}  // namespace zarvo
