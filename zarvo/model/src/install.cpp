#include "zarvo/model/install.h"

#include "zarvo/model/structure.h"
#include "zarvo/model/table.h"

namespace zarvo {

void install_model_elements() noexcept {
  install_grid_and_table_elements();
  install_structure_elements();
}

}  // namespace zarvo
