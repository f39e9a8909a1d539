/*
 * Gathers the footnote hooks and list layouts behind one start-up call.
 */
#include "zarvo/model/engine/install.h"

#include "list_layout.h"
#include "zarvo/model/engine/footnote_layout.h"

namespace zarvo {

void install_model_layouts() noexcept {
  install_footnote_layout();
  install_list_layouts();
}

}  // namespace zarvo
