#include "zarvo/model/engine/install.h"

namespace zarvo {

void install_model_layouts() noexcept {}

}  // namespace zarvo
