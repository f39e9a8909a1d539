// The entry points (files and texts), the route, the tracked world reads, the directory world
// and the standard definitions.

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "evaluator.h"
#include "math_ahead.h"
#include "markup.h"
#include "stack.h"
#include "zarvo/eval/deadline.h"
#include "zarvo/foundations/args.h"
#include "zarvo/foundations/array.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/library.h"
#include "zarvo/foundations/standard_library.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/span_within.h"
#include "zarvo/foundations/value_hash.h"
#include "zarvo/foundations/str.h"
#include "zarvo/visualize/visualize.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/syntax/located.h"
#include "zarvo/syntax/package.h"
#include "zarvo/syntax/parser.h"
#include "zarvo/syntax/source.h"

namespace zarvo {

using namespace eval_detail;

bool Route::within(std::size_t depth) const noexcept {
  std::size_t total = 0;
  for (const Route* r = this; r; r = r->outer) {
    total += r->len;
    if (total > depth) return false;
  }
  return true;
}

bool Route::contains(FileId file) const noexcept {
  for (const Route* r = this; r; r = r->outer)
    if (r->id == file) return true;
  return false;
}

namespace {

DiagList syntax_errors(const syntax::SyntaxNode& root, std::optional<Span> at) {
  DiagList out;
  for (const auto& e : root.errors()) {
    Diagnostic d;
    d.span = at ? *at : e.span;
    d.message = e.message;
    for (const auto& h : e.hints) d.hints.push_back(h);
    out.push_back(std::move(d));
  }
  return out;
}

std::string module_name_of(FileId id) {
  const std::string_view path = syntax::file_id_path(id).rootless();
  std::string_view name = path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
  if (auto dot = name.find_last_of('.'); dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

SourceResult<Value> eval_in(Evaluator& ev, const syntax::SyntaxNode& root, EvalMode mode) {
  SourceResult<Value> out;
  if (mode == EvalMode::Code) {
    out = eval_code(ev, ast::Code(root));
  } else if (mode == EvalMode::Markup) {
    auto c = eval_markup(ev, ast::Markup(root));
    if (c) out = Value::content(std::move(*c)); else out = std::unexpected(std::move(c.error()));
  } else {
    out = content_value(eval_math_text(ev, ast::Math(root)));
  }
  if (out && ev.flow) return std::unexpected(flow_signal_error(*ev.flow));
  return out;
}

// ---- the `eval` function -------------------------------------------------------------------

SourceResult<Value> eval_string_hook(Engine* engine, Context*, const Spanned<Str>& source, EvalMode mode, Dict dict) {
  Scope scope;
  for (std::size_t i = 0; i < dict.size(); ++i) scope.define(dict.key_at(i), dict.value_at(i));
  // The text runs inside the caller's route, so recursion through `eval` meets the same limits.
  Engine inner;
  if (engine) inner = *engine;
  return eval_string(inner, source.v.view(), mode, &scope, source.span);
}

struct EvalHookInstaller {
  EvalHookInstaller() { install_eval_string(&eval_string_hook); }
} const kEvalHookInstaller;

}  // namespace

namespace {
syntax::SyntaxNode parse_in(std::string_view text, EvalMode mode) {
  switch (mode) {
    case EvalMode::Code: return syntax::parse_code(text);
    case EvalMode::Markup: return syntax::parse_markup(text);
    case EvalMode::Math: break;
  }
  return syntax::parse_math(text);
}
}  // namespace

std::optional<syntax::ByteRange> text_span_range(std::string_view text, EvalMode mode, FileId id, Span span) {
  syntax::SyntaxNode root = parse_in(text, mode);
  (void)root.numberize(id, Span::kNumberMin, Span::kNumberEnd);
  auto node = syntax::LocatedNode::root(root).find(span);
  if (!node) return std::nullopt;
  return syntax::ByteRange{node->offset(), node->end()};
}

const Library& eval_library() {
  // TODO(library): one library per compilation request, handed in by the driver.
  static const Library library = (install_visualize(), build_standard_library());
  return library;
}

namespace {
// The world's library when there is a world (its read recorded), else the engine's own.
const Library& library_of(const Engine& engine) {
  return engine.world ? world_library_tracked(*engine.world) : eval_library();
}
}  // namespace

namespace {

SourceResult<Value> eval_string_fresh(const Engine& engine, std::string_view text, EvalMode mode, const Scope* scope,
                                      Span span, std::optional<FileId> id) {
  if (text.size() > kMaxSourceBytes) return error_at(span, source_too_large_error());
  syntax::SyntaxNode root = parse_in(text, mode);
  if (id) {
    (void)root.numberize(*id, Span::kNumberMin, Span::kNumberEnd);
  } else {
    root.synthesize(span);
  }
  if (root.erroneous()) return std::unexpected(syntax_errors(root, std::nullopt));
  Route route{engine.route, std::nullopt, 1};
  Engine inner = engine;
  inner.route = &route;
  // The text reports to a tracer of its own, dropped with it.
  Tracer tracer;
  inner.tracer.emplace(tracer);
  // Names resolve in the text's own definitions, then the given scope, then the library.
  Evaluator ev{inner, ScopeStack(&library_of(inner), scope ? *scope : Scope()), std::nullopt, nullptr, std::nullopt};
  ev.scopes.enter();
  return eval_in(ev, root, mode);
}

Hash128 scope_key(const Scope* scope) {
  Hasher h;
  if (scope) {
    h.write_u64(scope->bindings().size());
    for (const Binding& b : scope->bindings()) {
      hash_fields(h, b.name.view(), static_cast<std::uint8_t>(b.kind));
      value_hash(b.value, h);
    }
  }
  return h.finish();
}

}  // namespace

SourceResult<Value> eval_string(Engine& engine, std::string_view text, EvalMode mode, const Scope* scope, Span span,
                                std::optional<FileId> id) {
  if (!engine.world) return eval_string_fresh(engine, text, mode, scope, span, id);
  // The same text at the same place, with the same definitions, evaluates once while the files
  // it read are unchanged. Its warnings are its own and are not reported, so only the world
  // is tracked.
  const Hash128 key = hash_of(text, span.raw(), static_cast<std::uint8_t>(mode), scope_key(scope), id,
                              route_key(engine.route));
  static Memo<SourceResult<Value>, Tracked<World>> cache("eval_string", std::size_t{64} << 20);
  return cache.call(
      key,
      [&](Tracked<World> world) {
        Engine inner = engine;
        inner.world.emplace(world);
        auto result = eval_string_fresh(inner, text, mode, scope, span, id);
        forget_if_cut_short(inner);
        return result;
      },
      *engine.world);
}

namespace {
Hash128 source_result_hash(const StrResult<syntax::SourceFile>& r) {
  if (!r) return hash_of(std::uint8_t{1}, r.error().view());
  return hash_of(std::uint8_t{0}, r->id(), r->text_hash(), r->root_hash());
}
Hash128 bytes_result_hash(const StrResult<Bytes>& r) {
  if (!r) return hash_of(std::uint8_t{1}, r.error().view());
  return hash_of(std::uint8_t{0}, r->digest());
}
}  // namespace

Hash128 Tracking<World>::replay(const World& world, const Call& call) {
  switch (call.op) {
    case WorldCall::Op::Source: return source_result_hash(world.source(call.id));
    case WorldCall::Op::File: return bytes_result_hash(world.file(call.id));
    case WorldCall::Op::Book: return world.book_hash();
    case WorldCall::Op::Font: return font_result_hash(world.font(static_cast<std::size_t>(call.offset.value_or(0))));
    case WorldCall::Op::Today: return today_result_hash(world.today(call.offset));
    case WorldCall::Op::Library: return world.library_hash();
    case WorldCall::Op::Packages: return packages_result_hash(world.packages());
  }
  return {};
}

StrResult<syntax::SourceFile> world_source_tracked(const Tracked<World>& world, FileId id) {
  auto r = world.untracked().source(id);
  world.record_with(WorldCall{WorldCall::Op::Source, id, std::nullopt}, [&] { return source_result_hash(r); });
  return r;
}

namespace {
// A span lies within another when its node's text lies inside the other's, in the other's
// file; when that text cannot be found there is nothing to compare with, and it counts as
// within.
bool span_within_source(Engine* engine, Span inner, Span outer) {
  if (!engine || !engine->world || !outer.id()) return true;
  auto file = world_source_tracked(*engine->world, *outer.id());
  if (!file) return true;
  const std::optional<syntax::ByteRange> range = file->range(outer);
  if (!range) return true;
  const std::optional<syntax::ByteRange> within = file->range(inner);
  return within && within->start >= range->start && within->end <= range->end;
}
struct SpanWithinInstaller {
  SpanWithinInstaller() { install_span_within(&span_within_source); }
} const kSpanWithinInstaller;
}  // namespace

StrResult<Bytes> world_file_tracked(const Tracked<World>& world, FileId id) {
  auto r = world.untracked().file(id);
  world.record_with(WorldCall{WorldCall::Op::File, id, std::nullopt}, [&] { return bytes_result_hash(r); });
  return r;
}

Hash128 eval_detail::route_key(const Route* route) {
  std::size_t depth = 0;
  std::vector<FileId> open;
  for (const Route* r = route; r; r = r->outer) {
    depth += r->len;
    if (r->id) open.push_back(*r->id);
  }
  return hash_of(depth, open);
}

namespace {
SourceResult<Module> eval_source_fresh(Engine& engine, const syntax::SourceFile& source) {
  const FileId id = source.id();
  if (source.text().size() > kMaxSourceBytes) return error_at(source.root().span(), source_too_large_error());
  // A file already on the route is refused as a cyclic import rather than treated as a fault
  // that ends the process: the engine runs inside the application that holds the author's book.
  if (engine.route && engine.route->contains(id))
    return error_at(source.root().span(), "cyclic import");
  const syntax::SyntaxNode& root = source.root();
  Route route{engine.route, id, 1};
  Engine inner = engine;
  inner.route = &route;
  const Library& library = library_of(inner);
  Evaluator ev{inner, ScopeStack(&library), std::nullopt, nullptr, inspect_for(inner, root.span())};
  // A file being inspected (an editor asking for a value) is evaluated despite its errors,
  // which the markup walk skips.
  if (root.erroneous() && !ev.inspected) return std::unexpected(syntax_errors(root, std::nullopt));
  // An inspected file traces what each of its formulas gives, in order.
  std::optional<MathAhead> ahead;
  if (!ev.inspected && source.text().find('$') != std::string_view::npos) {
    ahead.emplace(ev.engine, library, root, source.text());
    ev.math_ahead = &*ahead;
  }
  ZARVO_TRY(content, eval_markup(ev, ast::Markup(root)));
  if (ev.flow) return std::unexpected(flow_signal_error(*ev.flow));
  auto record = Rc<ModuleRecord>::make(std::move(ev.scopes.current()), std::move(content));
  return Module(Str(module_name_of(id)), std::move(record));
}
}  // namespace

SourceResult<Module> eval_source(Engine& engine, const syntax::SourceFile& source) {
  if (!engine.world) return eval_source_fresh(engine, source);
  const Hash128 key = hash_of(source.id(), source.text_hash(), source.root_hash(), route_key(engine.route));
  static Memo<SourceResult<Module>, Tracked<World>, TrackedMut<Tracer>> cache("eval_source", std::size_t{256} << 20);
  const Route* route = engine.route;
  Tracer dropped;
  const TrackedMut<Tracer> tracer = engine.tracer ? *engine.tracer : TrackedMut<Tracer>(dropped);
  return cache.call(
      key,
      [&](Tracked<World> world, TrackedMut<Tracer> t) {
        Engine inner;
        inner.world.emplace(world);
        inner.route = route;
        inner.tracer.emplace(t);
        inner.deadline = engine.deadline;
        auto result = eval_source_fresh(inner, source);
        forget_if_cut_short(inner);
        return result;
      },
      *engine.world, tracer);
}


// ---- the directory world -------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

fs::path canonical_dir(const std::string& dir) {
  std::error_code ec;
  auto canonical = fs::weakly_canonical(dir, ec);
  return ec ? fs::path(dir) : canonical;
}

// Whether `path` (canonical) is `base` itself or lies below it.
bool lies_under(const fs::path& path, const fs::path& base) {
  const auto rel = path.lexically_relative(base);
  return !rel.empty() && *rel.begin() != "..";
}

// The bytes of `rel` under `base`. Symbolic links and ".." are resolved first: what is left
// must lie under `base`. `shown` is how the file is named in messages.
StrResult<std::string> read_confined(const fs::path& base, std::string_view rel, std::string_view shown,
                                     std::uintmax_t limit) {
  const std::string not_found = "file not found (searched at " + std::string(shown) + ")";
  std::error_code ec;
  const auto full = fs::weakly_canonical(base / std::string(rel), ec);
  if (ec) return fail(not_found);
  if (!lies_under(full, base)) return fail("failed to load file (access denied)");
  // Without O_NONBLOCK opening a FIFO would wait for a writer; what is opened is then asked what
  // it is, so that a name swapped for something else after the checks above is refused too.
  const int fd = ::open(full.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(errno == EISDIR ? "failed to load file (is a directory)" : not_found);
  const struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info{};
  if (::fstat(fd, &info) != 0) return fail(not_found);
  if (S_ISDIR(info.st_mode)) return fail("failed to load file (is a directory)");
  // Devices, FIFOs and sockets never end or wait for a writer.
  if (!S_ISREG(info.st_mode)) return fail("failed to load file (not a regular file)");
  // Refused before anything is read.
  if (static_cast<std::uintmax_t>(info.st_size) > limit) return fail(source_too_large_error());
  // Bounded as it is read, too: the file may grow after the size was asked.
  std::string text;
  char chunk[1 << 16];
  while (true) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(not_found);
    if (n == 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
    if (text.size() > limit) return fail(source_too_large_error());
  }
  return text;
}

}  // namespace

DirWorld::DirWorld(std::string root, std::optional<std::string> packages) : root_(canonical_dir(root).string()) {
  if (packages) packages_ = canonical_dir(*packages).string();
}

std::string source_too_large_error() {
  return "source is too large (at most " + std::to_string(kMaxSourceBytes >> 20) + " MiB)";
}

StrResult<std::string> DirWorld::read(FileId id, std::uintmax_t limit) const {
  const std::string_view rel = syntax::file_id_path(id).rootless();
  const auto& package = syntax::file_id_package(id);
  if (!package) return read_confined(root_, rel, rel, limit);
  const std::string spec = syntax::package_spec_display(*package);
  const std::string not_found = "package not found (searched for " + spec + ")";
  // Namespace and name become directory names: only identifiers, never "..", "/" or empty.
  if (!packages_ || !syntax::is_ident(package->namespace_.view()) || !syntax::is_ident(package->name.view()))
    return fail(not_found);
  std::error_code ec;
  const fs::path packages_dir(*packages_);
  const auto dir = fs::weakly_canonical(
      packages_dir / package->namespace_.str() / package->name.str() / syntax::package_version_display(package->version), ec);
  if (ec || !fs::is_directory(dir, ec)) return fail(not_found);
  // A package directory that is a link out of the packages directory is refused like a file
  // that leads out of its package.
  if (!lies_under(dir, packages_dir)) return fail("failed to load file (access denied)");
  return read_confined(dir, rel, spec + std::string(syntax::file_id_path(id).rooted()), limit);
}

std::vector<PackageEntry> DirWorld::packages() const {
  // A packages directory may hold anything: the walk looks at a bounded number of entries and
  // keeps the directories whose three levels are an identifier, an identifier and a version.
  constexpr std::size_t kMaxEntries = 100000;
  std::vector<PackageEntry> out;
  if (!packages_) return out;
  std::size_t seen = 0;
  std::error_code ec;
  const auto dirs = [&](const fs::path& dir) {
    std::vector<fs::path> found;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end && seen < kMaxEntries; it.increment(ec)) {
      ++seen;
      std::error_code type_ec;
      if (it->is_directory(type_ec)) found.push_back(it->path());
    }
    ec.clear();
    std::sort(found.begin(), found.end());
    return found;
  };
  for (const fs::path& ns : dirs(fs::path(*packages_))) {
    if (!syntax::is_ident(ns.filename().string())) continue;
    for (const fs::path& name : dirs(ns)) {
      if (!syntax::is_ident(name.filename().string())) continue;
      for (const fs::path& version : dirs(name)) {
        auto parsed = syntax::package_version_parse(version.filename().string());
        if (!parsed) continue;
        out.push_back(PackageEntry{syntax::PackageSpec{Str(ns.filename().string()), Str(name.filename().string()), *parsed},
                                   std::nullopt});
      }
    }
  }
  return out;
}

StrResult<syntax::SourceFile> DirWorld::source(FileId id) const {
  ZARVO_TRY(text, read(id, kMaxSourceBytes));
  if (!utf8_valid(text)) return fail(kFileNotUtf8);
  return syntax::SourceFile::make(id, std::move(text));
}

StrResult<Bytes> DirWorld::file(FileId id) const {
  ZARVO_TRY(text, read(id, std::numeric_limits<std::uintmax_t>::max()));
  return Bytes::adopt(std::move(text));
}

}  // namespace zarvo
