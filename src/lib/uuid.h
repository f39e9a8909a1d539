#pragma once

#include <string>

namespace folivra {

// A random (version 4) UUID in its hyphenated lower-case form.
std::string random_uuid();

}  // namespace folivra
