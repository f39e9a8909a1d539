// `import` and `include`: finding the source (a module value, a file of the project or of a
// package, the scope of a built-in function or type), evaluating it, and binding its names.

#include <string>

#include "evaluator.h"
#include "stack.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/field.h"
#include "zarvo/foundations/str.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/syntax/package.h"

namespace zarvo::eval_detail {

namespace {

constexpr std::string_view kSameNameRename = "unnecessary import rename to same name";

enum class Accept : std::uint8_t { PathsAndModules, FunctionsAndTypes };

// Whether a diagnostic lies within the syntax node `site` of its own file. Spans are numbered
// in tree order, so an inner node's descendants are exactly the numbers up to its upper end.
bool lies_within(Span span, const syntax::SyntaxNode& site) {
  const Span at = site.span();
  if (span == at) return true;
  if (site.upper() == 0 || span.is_detached() || span.id() != at.id()) return false;
  return span.number() >= at.number() && span.number() < site.upper();
}

// The errors of an imported file's evaluation, each marked as coming through this import
// unless it already points into the import's own source expression.
DiagList with_import_trace(DiagList errors, const syntax::SyntaxNode& site) {
  const Span at = site.span();
  if (at.is_detached()) return errors;
  Diagnostic* diags = errors.data_mut();
  for (std::size_t i = 0; i < errors.size(); ++i) {
    if (!lies_within(diags[i].span, site)) diags[i].trace.push_back(TracePoint{at, Str("import")});
  }
  return errors;
}

// Loads and evaluates one file of the project or of a package.
SourceResult<Module> import_file(Evaluator& ev, FileId id, const syntax::SyntaxNode& site) {
  const Span span = site.span();
  auto file = world_source_tracked(*ev.engine.world, id);
  if (!file) return error_at(span, file.error().view());
  if (ev.engine.route && ev.engine.route->contains(id)) return error_at(span, "cyclic import");
  auto module = with_stack([&] { return eval_source(ev.engine, *file); });
  if (!module) return std::unexpected(with_import_trace(std::move(module.error()), site));
  return module;
}

Module module_with_name(Module module, Str name) { return Module(std::move(name), std::move(module.record_handle())); }

// "@namespace/name:1.2.3": the manifest at the package's root names the entry file; the module
// takes the package's name.
SourceResult<Module> import_package(Evaluator& ev, std::string_view text, const syntax::SyntaxNode& site) {
  const Span span = site.span();
  auto spec = syntax::package_spec_parse(text);
  if (!spec) return error_at(span, spec.error());
  auto manifest_id = syntax::file_id_new(*spec, syntax::project_path_new("zarvo.toml"));
  if (!manifest_id) return error_at(span, manifest_id.error());
  auto bytes = world_file_tracked(*ev.engine.world, *manifest_id);
  if (!bytes) return error_at(span, bytes.error().view());
  if (!utf8_valid(bytes->view())) return error_at(span, kFileNotUtf8);
  auto manifest = syntax::manifest_read(bytes->view());
  if (!manifest) return error_at(span, syntax::package_manifest_malformed(manifest.error()));
  if (auto valid = syntax::package_manifest_validate(*manifest, *spec); !valid) return error_at(span, valid.error());
  auto entry = syntax::file_id_join(*manifest_id, manifest->package.entrypoint.view());
  if (!entry) return error_at(span, entry.error());
  ZARVO_TRY(module, import_file(ev, *entry, site));
  return module_with_name(std::move(module), manifest->package.name);
}

// The module that a source value stands for: a module itself, or the evaluated file or
// package that a path names.
SourceResult<Module> eval_import_source(Evaluator& ev, const Value& source, ast::Expr source_expr, Accept accept) {
  const syntax::SyntaxNode& site = source_expr.node();
  const Span span = site.span();
  if (source.is(Tag::Module)) return source.as_module();
  if (source.is(Tag::Str)) {
    const std::string_view text = source.as_str().view();
    if (!ev.engine.world) return error_at(span, "cannot access file system from here");
    if (!text.empty() && text.front() == '@') return import_package(ev, text, site);
    auto id = syntax::resolve_path_at_span(span, text);
    if (!id) return error_at(span, id.error());
    return import_file(ev, *id, site);
  }
  const std::string type(value_type(source).long_name);
  if (accept == Accept::FunctionsAndTypes) return error_at(span, "expected path, module, function, or type, found " + type);
  return error_at(span, "expected path or module, found " + type);
}

// The scope that an import takes its names from.
const Scope& importable_scope(const Value& value) {
  if (value.is(Tag::Type)) return value.as_type().scope.get();
  if (value.is(Tag::Func)) {
    const Function& inner = value.as_func().innermost();
    if (inner.form() == Function::Form::Native) return inner.native_desc()->scope.get();
    return inner.element_desc()->scope.get();
  }
  return module_scope(value.as_module());
}

SourceResult<Value> eval_module_import(Evaluator& ev, ast::ModuleImport import) {
  const ast::Expr source_expr = import.source();
  const Span span = source_expr.span();
  ZARVO_TRY(source, eval_expr(ev, source_expr));
  Value target;
  if (source.is(Tag::Type)) {
    target = std::move(source);
  } else if (source.is(Tag::Func)) {
    if (source.as_func().innermost().form() == Function::Form::Closure)
      return error_at(span, "cannot import from user-defined functions");
    target = std::move(source);
  } else {
    ZARVO_TRY(module, eval_import_source(ev, source, source_expr, Accept::FunctionsAndTypes));
    target = Value::module(std::move(module));
  }

  const auto new_name = import.new_name();
  if (new_name) {
    if (source_expr.kind() == syntax::ExprKind::Ident && source_expr.to<ast::Ident>().get() == new_name->get())
      evaluator_warn(ev, warning_at(new_name->span(), kSameNameRename));
    ev.scopes.current().define(Str(new_name->get()), target);
  }

  const auto imports = import.imports();
  if (!imports) {
    if (!new_name) {
      if (auto name = importable_name(target)) ev.scopes.current().define(std::move(*name), target);
    }
    return Value::none();
  }
  const Scope& scope = importable_scope(target);
  if (imports->kind() == ast::Imports::Kind::Wildcard) {
    for (const Binding& b : scope.bindings()) ev.scopes.current().define(b.name, b.value);
    return Value::none();
  }
  // Every item that exists is bound, even when others are missing; the missing ones are
  // reported together, in the order written.
  DiagList errors;
  for (ast::ImportItem item : imports->items().iter()) {
    const ast::Ident imported = item.imported_name();
    const Value* v = scope.get(imported.get());
    if (!v) {
      errors.push_back(diagnostic_error_from_string(imported.span(), "unresolved import"));
      continue;
    }
    const ast::Ident bound = item.bound_name();
    if (item.kind() == ast::ImportItem::Kind::Renamed && bound.get() == imported.get())
      evaluator_warn(ev, warning_at(bound.span(), kSameNameRename));
    if (ev.inspected && *ev.inspected == bound.span()) evaluator_trace(ev, *v);
    ev.scopes.current().define(Str(bound.get()), *v);
  }
  if (!errors.empty()) return std::unexpected(std::move(errors));
  return Value::none();
}

SourceResult<Value> eval_module_include(Evaluator& ev, ast::ModuleInclude include) {
  const ast::Expr source_expr = include.source();
  ZARVO_TRY(source, eval_expr(ev, source_expr));
  ZARVO_TRY(module, eval_import_source(ev, source, source_expr, Accept::PathsAndModules));
  return Value::content(module_into_content(std::move(module)));
}

}  // namespace

SourceResult<Value> import_or_include(Evaluator& ev, ast::Expr expr) {
  if (expr.kind() == syntax::ExprKind::ModuleInclude) return eval_module_include(ev, expr.to<ast::ModuleInclude>());
  return eval_module_import(ev, expr.to<ast::ModuleImport>());
}

}  // namespace zarvo::eval_detail
