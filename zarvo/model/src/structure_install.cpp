#include "zarvo/model/emph.h"
#include "zarvo/model/heading.h"
#include "zarvo/model/structure.h"

namespace zarvo {

void install_structure_elements() noexcept {
  install_heading_element();
  install_emph_and_strong();
}

}  // namespace zarvo
