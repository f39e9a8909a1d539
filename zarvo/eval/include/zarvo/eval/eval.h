#pragma once

// Evaluation of sources: a whole file to a module, a text in code, markup or math mode to a
// value. Every evaluation runs inside an engine that carries the world through which files
// are read and the route of nested file evaluations and calls, whose depth is bounded.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/eval_mode.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/value.h"
#include "zarvo/syntax/node.h"
#include "zarvo/syntax/package.h"
#include "zarvo/syntax/source.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/text/font.h"
#include "zarvo/utils/memo.h"

namespace zarvo {

class FontSet;
class Introspector;
class Locator;
struct Library;

// A package the host has: its specification and, when the host knows one, its description.
struct PackageEntry {
  syntax::PackageSpec spec;
  std::optional<Str> description;
  friend bool operator==(const PackageEntry&, const PackageEntry&) = default;
};

// How many closure bodies and file evaluations may enclose a call.
inline constexpr std::size_t kMaxCallDepth = 80;

// One segment of the nesting record: a file evaluation (with its id) or a closure call. A
// segment lives on the stack of the code that opened it.
struct Route {
  const Route* outer = nullptr;
  std::optional<FileId> id;
  std::size_t len = 0;

  // Whether the segments from here to the root add up to at most `depth`.
  bool within(std::size_t depth) const noexcept;
  // Whether the file is being evaluated by this segment or one around it.
  bool contains(FileId id) const noexcept;
};

// The host's files. Paths are project paths; a file id that carries a package specification
// names a file of that package, its path rooted at the package's directory. A world never serves
// anything outside the project's root or outside a package's own directory.
class World {
 public:
  virtual ~World() = default;
  // The standard library evaluation starts from, and its hash (computed once by the host).
  // The default is the engine's own library, the same for every world.
  virtual const Library& library() const;
  virtual Hash128 library_hash() const;
  // The file a compilation evaluates ("/main.zvo" unless the world says otherwise).
  virtual FileId main() const;
  // The same id must give the same answer for as long as one handle of the world is in use.
  virtual StrResult<syntax::SourceFile> source(FileId id) const = 0;
  virtual StrResult<Bytes> file(FileId id) const = 0;
  // The catalogue of the fonts the host offers, and its hash (computed once by the host). An
  // index the book gives out is valid for the host's fonts. The default offers no fonts.
  virtual const FontBook& book() const;
  virtual Hash128 book_hash() const;
  // The face at a book index; none when the host cannot give it.
  virtual std::optional<Font> font(std::size_t index) const;
  // Why the face at a book index could not be given (naming its file), after `font` gave none
  // for it; none when the host cannot tell. The default cannot tell.
  virtual std::optional<std::string> font_problem(std::size_t index) const;
  // Today's date at the offset from UTC in hours (none: the host's local offset); none when
  // the host cannot tell. The default cannot tell.
  virtual std::optional<Datetime> today(std::optional<std::int64_t> offset) const;
  // The packages available to the host. The default has none.
  virtual std::vector<PackageEntry> packages() const { return {}; }
  // The hints that go with an error about a file outside the project, for hosts whose user
  // chooses the project root (a tool's `--root`). The default gives none.
  virtual std::vector<std::string> access_denied_hints() const { return {}; }
};

// The failure of a source or manifest whose bytes are not text.
inline constexpr std::string_view kFileNotUtf8 = "file is not valid utf-8";

// The largest source (a file, or a text given to evaluate) that is parsed at all: many times
// a whole book, and small enough that parsing and evaluating it takes seconds and bounded
// memory. Worlds refuse larger source files before reading them.
inline constexpr std::size_t kMaxSourceBytes = std::size_t{4} << 20;
// "source is too large (at most 4 MiB)"
std::string source_too_large_error();

// A world over directories of the file system: project path "/a/b.zvo" is ROOT/a/b.zvo, and a
// file of package @ns/name:1.2.3 is PACKAGES/ns/name/1.2.3/... when a packages directory is
// given. No path (symbolic links included) leads out of ROOT or out of the package's directory.
class DirWorld : public World {
 public:
  explicit DirWorld(std::string root, std::optional<std::string> packages = std::nullopt);
  void set_main(FileId main) { main_ = main; }
  FileId main() const override { return main_ ? *main_ : World::main(); }
  // The fonts the world offers (none until set).
  void set_fonts(std::shared_ptr<const FontSet> fonts);
  const FontBook& book() const override;
  Hash128 book_hash() const override;
  std::optional<Font> font(std::size_t index) const override;
  std::optional<std::string> font_problem(std::size_t index) const override;
  // The local date; a given offset counts from UTC instead.
  std::optional<Datetime> today(std::optional<std::int64_t> offset) const override;
  StrResult<syntax::SourceFile> source(FileId id) const override;
  StrResult<Bytes> file(FileId id) const override;
  // The versions found under PACKAGES/namespace/name/ (a bounded walk; no descriptions).
  std::vector<PackageEntry> packages() const override;
  std::vector<std::string> access_denied_hints() const override;

 private:
  StrResult<std::string> read(FileId id, std::uintmax_t limit) const;
  std::string root_;
  std::optional<std::string> packages_;
  std::optional<FileId> main_;
  std::shared_ptr<const FontSet> fonts_;
  Hash128 fonts_hash_{};
};

// One read of the world, as memoised evaluation records it.
struct WorldCall {
  enum class Op : std::uint8_t { Source, File, Book, Font, Today, Library, Packages };
  Op op;
  FileId id{};
  std::optional<std::int64_t> offset;  // of `today`; the index of `font`
  void hash_into(Hasher& h) const { hash_fields(h, static_cast<std::uint8_t>(op), id, offset); }
};

template <>
struct Tracking<World> {
  using Call = WorldCall;
  static Hash128 replay(const World& world, const Call& call);
};

// What worlds have in common: the identity of a font book (every face's family and variant, in
// order), and the host's date at an offset from UTC in hours (none: the local offset; an
// offset beyond a day gives none).
Hash128 font_book_hash(const FontBook& book);
std::optional<Datetime> host_today(std::optional<std::int64_t> offset);

// The hashes of answers of `today` and `font`, as recorded.
Hash128 today_result_hash(const std::optional<Datetime>& today);
Hash128 font_result_hash(const std::optional<Font>& font);
Hash128 packages_result_hash(const std::vector<PackageEntry>& packages);

// The world's reads made through a tracked handle (recorded when memoised work runs).
StrResult<syntax::SourceFile> world_source_tracked(const Tracked<World>& world, FileId id);
StrResult<Bytes> world_file_tracked(const Tracked<World>& world, FileId id);
const FontBook& world_book_tracked(const Tracked<World>& world);
std::optional<Font> world_font_tracked(const Tracked<World>& world, std::size_t index);
std::optional<Datetime> world_today_tracked(const Tracked<World>& world, std::optional<std::int64_t> offset);
const Library& world_library_tracked(const Tracked<World>& world);
std::vector<PackageEntry> world_packages_tracked(const Tracked<World>& world);

struct Engine {
  Engine() = default;
  Engine(const World* world, const Route* route) : route(route) {
    if (world) this->world.emplace(*world);
  }
  std::optional<Tracked<World>> world;
  // The index of the previous layout attempt; without one, every introspection reads the empty
  // index (evaluation outside a compilation).
  std::optional<Tracked<Introspector>> introspector;
  const Route* route = nullptr;
  // Hands out the locations of located elements during layout; realization without one
  // uses a locator of its own.
  Locator* locator = nullptr;
  // Where warnings and delayed errors go; without one they are dropped.
  std::optional<TrackedMut<Tracer>> tracer;
  // A host's bound on the time of one evaluation, for sources that nothing else bounds: loops
  // and recursion may multiply without limit (nested loops over large ranges, a function that
  // calls itself twice). Once it has passed, the next expression fails with "evaluation took
  // too long". Memoised work runs under it too; a result it cut short is never served to a
  // later evaluation (zarvo/eval/deadline.h).
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // How many show-rule results are being realized inside each other (bounded apart from the
  // nesting of calls and of layout, so that deep containers leave show rules their full depth).
  std::size_t show_depth = 0;
  // A first layout with no index to read yet: whatever asks the index is bound to be laid out
  // again, so a page places a marginal that is a `context` element without laying it out (its
  // located element alone, where the index finds its page), and the layout is not the last.
  bool sketch = false;
};

// The world's face at a book index, read through the engine's world; a face the world has but
// cannot give (a damaged file) is a warning at the document that names the file, once.
std::optional<Font> engine_font(const Engine& engine, std::size_t index);

// A file's module: its top-level definitions and its content. Memoised: an unchanged file at
// the same place of the route is not evaluated again while the files it read are unchanged.
SourceResult<Module> eval_source(Engine& engine, const syntax::SourceFile& source);

// A text as code, markup or math, with optional extra definitions. The text's tree is numbered
// under `id` when given (so that errors point into the text), else every node carries `span`.
SourceResult<Value> eval_string(Engine& engine, std::string_view text, EvalMode mode, const Scope* scope,
                                Span span, std::optional<FileId> id = std::nullopt);

// The byte range of a span within a text that `eval_string` numbered under `id` (parsing is
// deterministic, so the text's tree is rebuilt to find it).
std::optional<syntax::ByteRange> text_span_range(std::string_view text, EvalMode mode, FileId id, Span span);

// The engine's own standard definitions (built once): the default library of worlds, and the
// library of evaluations without a world.
const Library& eval_library();

// Runs `work` on a thread with a large stack, as every whole evaluation should: evaluation
// recurses with the nesting of the source.
void run_with_large_stack(void (*work)(void*), void* data, std::size_t stack_bytes = std::size_t{64} << 20);
// The same on a thread that is kept for the next call with the same stack size (at most a few
// are kept; past them, a thread of its own): the work of a compilation that follows another
// finds the memory the one before gave back.
void run_on_kept_large_stack(void (*work)(void*), void* data, std::size_t stack_bytes);

}  // namespace zarvo
