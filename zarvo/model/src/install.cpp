#include "zarvo/model/install.h"

namespace zarvo {

void install_model_elements() noexcept {}

}  // namespace zarvo
