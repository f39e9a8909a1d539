#include "zarvo/foundations/invariant.h"

#include <vector>

#include "zarvo/syntax/ast.h"

namespace zarvo {

// An expression is invariant when every part the walk reaches is: identifiers are not, a field
// access depends on its target only (not on the field name), a call on its callee and its
// argument list, and every other node on all its children. Since the answer is a conjunction,
// the walk can visit the parts in any order; it keeps its own stack so that deep trees do not
// recurse.
bool expression_is_invariant(const syntax::SyntaxNode& node) {
  using syntax::ExprKind;
  std::vector<const syntax::SyntaxNode*> pending{&node};
  while (!pending.empty()) {
    const syntax::SyntaxNode& n = *pending.back();
    pending.pop_back();
    const auto expr = syntax::expr_from_node(n);
    const ExprKind kind = expr ? expr->kind() : ExprKind::Space;
    if (expr && (kind == ExprKind::Ident || kind == ExprKind::MathIdent)) return false;
    if (expr && kind == ExprKind::FieldAccess) {
      pending.push_back(&syntax::first_expr_child(n).node());
      continue;
    }
    if (expr && kind == ExprKind::FuncCall) {
      const auto call = expr->to<syntax::ast::FuncCall>();
      pending.push_back(&call.args().node());
      pending.push_back(&syntax::first_expr_child(n).node());
      continue;
    }
    for (const syntax::SyntaxNode& child : n.children()) pending.push_back(&child);
  }
  return true;
}

}  // namespace zarvo
