#pragma once

// The span handle through which values point back into the source (the syntax library's).

#include "zarvo/syntax/span.h"

namespace zarvo {

using Span = syntax::Span;
using FileId = syntax::FileId;

}  // namespace zarvo
