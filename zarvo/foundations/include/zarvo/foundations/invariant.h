#pragma once

// Whether an expression can never change its value between evaluations: a purely syntactic
// test (no variable can be reached in it), used to refuse `while` loops whose condition is
// always true.

#include "zarvo/syntax/node.h"

namespace zarvo {

bool expression_is_invariant(const syntax::SyntaxNode& node);

}  // namespace zarvo
