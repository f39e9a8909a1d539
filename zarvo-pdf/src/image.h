#pragma once

// Images placed on pages and their encodings, started in the background at first use.

#include "context.h"

namespace zarvo::pdf {

struct ImageResources {};

}  // namespace zarvo::pdf
