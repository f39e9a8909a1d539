#pragma once

// The parameter lists of placeholder elements whose signatures the library fixes already.

#include "zarvo/foundations/descriptors.h"

namespace zarvo {

ParamList footnote_params();
ParamList line_params();
ParamList raw_line_params();

}  // namespace zarvo
