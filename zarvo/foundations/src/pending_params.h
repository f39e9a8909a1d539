#pragma once

// The parameter lists of placeholder elements whose signatures the library fixes already.

#include "zarvo/foundations/descriptors.h"

namespace zarvo {

ParamList align_params();
ParamList pagebreak_params();
ParamList move_params();
ParamList rotate_params();
ParamList scale_params();
ParamList footnote_params();
ParamList line_params();
ParamList raw_line_params();

}  // namespace zarvo
