#include "zarvo/model/engine/install.h"

#include "list_layout.h"

namespace zarvo {

void install_model_layouts() noexcept {
  install_list_layouts();
}

}  // namespace zarvo
