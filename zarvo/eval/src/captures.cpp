// Which outside names a closure or a `context` body uses: one syntactic walk that tracks the
// names the code binds itself and copies the current value of every other name it reads.

#include <string_view>
#include <vector>

#include "evaluator.h"

namespace zarvo::eval_detail {

namespace {

using syntax::SyntaxKind;
using syntax::SyntaxNode;

// The frames in internal_ run from outermost to innermost, and a name found in one of them belongs
// to the code itself. They hold views, not copies, so the text behind the names has to outlive the
// visitor.
class CaptureVisitor {
 public:
  // The first frame takes names bound outside a block, as when a `context` body is a bare let;
  // bind() needs a frame to write to.
  CaptureVisitor(const Evaluator& ev, BindingKind kind) : ev_(ev), kind_(kind) { internal_.emplace_back(); }

  void visit(const SyntaxNode& node) {
    switch (node.kind()) {
      case SyntaxKind::Ident: capture(node.text(), Lookup::Code); return;
      case SyntaxKind::MathIdent: capture(node.text(), Lookup::Math); return;
      case SyntaxKind::CodeBlock:
      case SyntaxKind::ContentBlock:
        enter();
        children(node);
        exit();
        return;
      // Only the target is a variable read: `a.b` looks up `a`, and `b` is no name in scope.
      case SyntaxKind::FieldAccess: visit(ast::FieldAccess(node).target().node()); return;
      case SyntaxKind::Named: visit(ast::Named(node).expr().node()); return;
      case SyntaxKind::Closure: closure(ast::Closure(node)); return;
      case SyntaxKind::LetBinding: {
        ast::LetBinding let(node);
        // The initialiser comes before the binding, so in `let x = x + 1` the right-hand `x` is
        // still the outer one and is captured.
        if (auto init = let.init()) visit(init->node());
        for (ast::Ident ident : let.kind().bindings()) bind(ident.get());
        return;
      }
      case SyntaxKind::ForLoop: {
        ast::ForLoop loop(node);
        // Visited outside the loop's frame, since the pattern is not bound yet: `for x in x`
        // captures the outer `x`.
        visit(loop.iterable().node());
        enter();
        for (ast::Ident ident : loop.pattern().bindings()) bind(ident.get());
        visit(loop.body().node());
        exit();
        return;
      }
      case SyntaxKind::ModuleImport: {
        ast::ModuleImport import(node);
        visit(import.source().node());
        if (auto imports = import.imports(); imports && imports->kind() == ast::Imports::Kind::Items)
          for (ast::ImportItem item : imports->items().iter()) bind(item.bound_name().get());
        return;
      }
      default: children(node); return;
    }
  }

  Scope take() { return std::move(captures_); }

 private:
  void children(const SyntaxNode& node) {
    for (const SyntaxNode& child : node.children()) visit(child);
  }

  void closure(ast::Closure closure) {
    // Defaults are evaluated where the closure is made: they see only the outer names.
    for (ast::Param param : closure.params().children())
      if (param.kind() == ast::Param::Kind::Named) visit(param.named().expr().node());
    // The closure's own name goes into the new frame, so a recursive call is not captured;
    // closure_call defines that name at each call.
    enter();
    if (auto name = closure.name()) bind(name->get());
    for (ast::Param param : closure.params().children()) {
      switch (param.kind()) {
        case ast::Param::Kind::Pos:
          for (ast::Ident ident : param.pos().bindings()) bind(ident.get());
          break;
        case ast::Param::Kind::Named: bind(param.named().name().get()); break;
        case ast::Param::Kind::Spread:
          if (auto sink = param.spread().sink_ident()) bind(sink->get());
          break;
      }
    }
    // A nested closure is walked with the outer frames still in place. What it needs from further
    // out thus lands in the outer closure's captures, where it must be when the outer body runs
    // and makes the inner one.
    visit(closure.body().node());
    exit();
  }

  enum class Lookup : std::uint8_t { Code, Math };

  void capture(std::string_view name, Lookup lookup) {
    for (auto it = internal_.rbegin(); it != internal_.rend(); ++it)
      for (std::string_view bound : *it)
        if (bound == name) return;
    // The body runs with its captures alone, so library names are captured as well: in math
    // from the library's math scope.
    auto found = lookup == Lookup::Math ? ev_.scopes.get_in_math(name) : ev_.scopes.get(name);
    // A name found nowhere is left out without an error here.
    if (found) captures_.define(Str(name), **found, kind_);
  }

  void bind(std::string_view name) { internal_.back().push_back(name); }
  void enter() { internal_.emplace_back(); }
  void exit() { internal_.pop_back(); }

  const Evaluator& ev_;
  BindingKind kind_;
  std::vector<std::vector<std::string_view>> internal_;
  Scope captures_;
};

}  // namespace

Scope closure_captures(const Evaluator& ev, const syntax::SyntaxNode& node, BindingKind kind) {
  // For a closure the node is the whole expression, so parameters get bound; for `context` it is
  // the body alone.
  CaptureVisitor visitor(ev, kind);
  visitor.visit(node);
  return visitor.take();
}

}  // namespace zarvo::eval_detail
