// The evaluator on short texts (EVAL_MODE: 0 markup, 1 code), as a file of a small project
// whose other file, lib.zvo, can be imported and included. Every error, its trace and every
// warning must point into the text or into lib.zvo. Texts that are not UTF-8 never reach the
// evaluator (files are decoded first), and longer texts are left out: the fuzzer is after
// short documents.
//
// Loops and recursion multiply without bound (nested loops over large ranges), so each text
// gets a deadline, as a host would give it, and the fuzz build's smaller size bounds keep any
// single operation short; what must not happen is a hang inside one operation. Each text is
// one compilation: the memo caches are emptied after it, so no text sees another's results.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "zarvo/eval/eval.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/str.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/syntax/located.h"
#include "zarvo/syntax/parser.h"
#include "zarvo/utils/memo.h"

namespace {

using namespace zarvo;

constexpr std::size_t kMaxText = 8 << 10;
constexpr auto kDeadline = std::chrono::seconds(1);
constexpr EvalMode kMode = EVAL_MODE == 0 ? EvalMode::Markup : EvalMode::Code;

constexpr std::string_view kLibrary =
    "#let double(x) = 2 * x\n"
    "#let greet(name, punct: \"!\") = [Hello, #name#punct]\n"
    "#let items = (1, \"two\", 3.0, (a: 1))\n"
    "#let twice(f, x) = f(f(x))\n"
    "Library *text* with _emphasis_.\n";

FileId id_of(std::string_view path) { return *syntax::file_id_new(std::nullopt, syntax::project_path_new(path)); }

const FileId& main_id() {
  static const FileId id = id_of("/main.zvo");
  return id;
}

// The project: lib.zvo, and nothing else (the text itself is not a file, so it cannot
// include itself).
class FuzzWorld : public World {
 public:
  FuzzWorld() : lib_id_(id_of("/lib.zvo")) {}
  StrResult<syntax::SourceFile> source(FileId id) const override {
    if (id != lib_id_) return fail("file not found");
    return syntax::SourceFile::make(id, std::string(kLibrary));
  }
  StrResult<Bytes> file(FileId id) const override {
    if (id != lib_id_) return fail("file not found");
    return Bytes::copy_of(kLibrary);
  }
  FileId lib_id() const { return lib_id_; }

 private:
  FileId lib_id_;
};

const FuzzWorld& world() {
  static const FuzzWorld w;
  return w;
}

// The text's tree numbered as the evaluator numbers it, built once for all the spans to check.
class TextSpans {
 public:
  explicit TextSpans(std::string_view text) : text_(text) {}

  // A span must lead to bytes of the text or of lib.zvo.
  void check(Span span) {
    const auto id = span.id();
    FUZZ_CHECK(id.has_value());
    if (*id != main_id()) {
      FUZZ_CHECK(*id == world().lib_id());
      const auto lib = world().source(*id);
      FUZZ_CHECK(lib && lib->range(span).has_value());
      return;
    }
    if (!root_) {
      root_.emplace(kMode == EvalMode::Markup ? syntax::parse_markup(text_) : syntax::parse_code(text_));
      (void)root_->numberize(main_id(), Span::kNumberMin, Span::kNumberEnd);
    }
    const auto node = syntax::LocatedNode::root(*root_).find(span);
    FUZZ_CHECK(node && node->offset() <= node->end() && node->end() <= text_.size());
  }

  void check(const Diagnostic& d) {
    FUZZ_CHECK(!d.message.empty());
    check(d.span);
    for (const TracePoint& point : d.trace) check(point.span);
  }

 private:
  std::string_view text_;
  std::optional<syntax::SyntaxNode> root_;
};

struct Job {
  std::string_view text;
};

void evaluate(void* data) {
  const std::string_view text = static_cast<Job*>(data)->text;
  Route root;
  Engine engine{&world(), &root};
  Tracer tracer;
  engine.tracer.emplace(tracer);
  engine.deadline = std::chrono::steady_clock::now() + kDeadline;
  const auto result = eval_string(engine, text, kMode, nullptr, Span::detached(), main_id());
  TextSpans spans(text);
  if (result) {
    (void)value_repr(*result);
  } else {
    FUZZ_CHECK(!result.error().empty());
    for (const Diagnostic& d : result.error()) spans.check(d);
  }
  for (const Diagnostic& d : tracer.warnings()) spans.check(d);
  memo_evict(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxText) return 0;
  Job job{std::string_view(reinterpret_cast<const char*>(data), size)};
  if (!utf8_valid(job.text)) return 0;
  run_with_large_stack(&evaluate, &job);
  return 0;
}
