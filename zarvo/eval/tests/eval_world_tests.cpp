#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

#include "zarvo/eval/eval.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/syntax/file_id.h"

namespace zarvo {
namespace {

FileId path_id(std::string_view path) { return *syntax::file_id_new(std::nullopt, syntax::project_path_new(path)); }

// Files held in memory, under paths of a test project.
class MemWorld : public World {
 public:
  explicit MemWorld(std::map<std::string, std::string> files) {
    for (auto& [path, text] : files) files_[path_id(path)] = text;
  }
  void set(std::string_view path, std::string text) { files_[path_id(path)] = std::move(text); }
  StrResult<syntax::SourceFile> source(FileId id) const override {
    auto it = files_.find(id);
    if (it == files_.end()) return fail("file not found");
    return syntax::SourceFile::make(id, it->second);
  }
  StrResult<Bytes> file(FileId id) const override {
    auto it = files_.find(id);
    if (it == files_.end()) return fail("file not found");
    return Bytes::copy_of(it->second);
  }

 private:
  std::map<FileId, std::string> files_;
};

struct FileOutcome {
  std::string repr;     // of the module's content
  std::string message;  // of the first error
};

FileOutcome eval_file(MemWorld& world, std::string_view path) {
  Route root;
  Engine engine{&world, &root};
  auto source = world.source(path_id(path));
  EXPECT_TRUE(source.has_value());
  auto module = eval_source(engine, *source);
  if (!module) return {"", module.error()[0].message.str()};
  return {value_repr(Value::content(module_content(*module))).str(), ""};
}

TEST(EvalFiles, ImportsAndIncludes) {
  MemWorld world({
      {"/w/lib.zvo", "#let double(x) = 2 * x\n#let name = \"lib\"\nLibrary text"},
      {"/w/items.zvo", "#import \"lib.zvo\": double, name as title\n#double(21) #title"},
      {"/w/whole.zvo", "#import \"lib.zvo\"\n#lib.double(5)"},
      {"/w/renamed.zvo", "#import \"lib.zvo\" as m\n#m.name"},
      {"/w/star.zvo", "#import \"lib.zvo\": *\n#name"},
      {"/w/include.zvo", "#include \"lib.zvo\""},
      {"/w/self.zvo", "#include \"self.zvo\""},
      {"/w/a.zvo", "#import \"b.zvo\""},
      {"/w/b.zvo", "#import \"a.zvo\""},
      {"/w/unresolved.zvo", "#import \"lib.zvo\": nope"},
      {"/w/missing.zvo", "#import \"gone.zvo\""},
      {"/w/wrong.zvo", "#import 5"},
  });
  EXPECT_NE(eval_file(world, "/w/items.zvo").repr.find("[42]"), std::string::npos);
  EXPECT_NE(eval_file(world, "/w/items.zvo").repr.find("[lib]"), std::string::npos);
  EXPECT_NE(eval_file(world, "/w/whole.zvo").repr.find("[10]"), std::string::npos);
  EXPECT_NE(eval_file(world, "/w/renamed.zvo").repr.find("[lib]"), std::string::npos);
  EXPECT_NE(eval_file(world, "/w/star.zvo").repr.find("[lib]"), std::string::npos);
  EXPECT_NE(eval_file(world, "/w/include.zvo").repr.find("Library"), std::string::npos);
  EXPECT_EQ(eval_file(world, "/w/self.zvo").message, "cyclic import");
  EXPECT_EQ(eval_file(world, "/w/a.zvo").message, "cyclic import");
  EXPECT_EQ(eval_file(world, "/w/unresolved.zvo").message, "unresolved import");
  EXPECT_EQ(eval_file(world, "/w/missing.zvo").message, "file not found");
  EXPECT_EQ(eval_file(world, "/w/wrong.zvo").message, "expected path or module, found integer");
}

TEST(EvalFiles, TopLevelSignalsAndSyntaxErrors) {
  MemWorld world({
      {"/w/brk.zvo", "#break"},
      {"/w/ret.zvo", "#return"},
      {"/w/errors.zvo", "#(1 + ) #{ let } #[ ]]"},
  });
  EXPECT_EQ(eval_file(world, "/w/brk.zvo").message, "cannot break outside of loop");
  EXPECT_EQ(eval_file(world, "/w/ret.zvo").message, "cannot return outside of function");
  Route root;
  Engine engine{&world, &root};
  auto module = eval_source(engine, *world.source(path_id("/w/errors.zvo")));
  ASSERT_FALSE(module.has_value());
  EXPECT_EQ(module.error().size(), syntax::SourceFile::make(path_id("/w/errors.zvo"), "#(1 + ) #{ let } #[ ]]").root().errors().size());
}

std::uint64_t cache_hits(std::string_view name) {
  for (const auto& s : memo_stats())
    if (s.name == name) return s.hits;
  return 0;
}
std::uint64_t source_cache_hits() { return cache_hits("eval_source"); }

// A file is evaluated again only when a file it read changed.
TEST(EvalFiles, MemoisedEvaluationFollowsTheFilesRead) {
  MemWorld world({
      {"/m/main.zvo", "#import \"dep.zvo\": v\n#v"},
      {"/m/dep.zvo", "#let v = \"one\""},
      {"/m/other.zvo", "unrelated"},
  });
  Route root;
  Engine engine{&world, &root};
  const auto main = *world.source(path_id("/m/main.zvo"));
  auto first = eval_source(engine, main);
  ASSERT_TRUE(first.has_value());
  const auto hits = source_cache_hits();
  auto again = eval_source(engine, main);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(source_cache_hits(), hits + 1);
  EXPECT_TRUE(again->same_body(*first));

  world.set("/m/other.zvo", "changed");
  Engine fresh_handle{&world, &root};
  auto unrelated = eval_source(fresh_handle, main);
  EXPECT_TRUE(unrelated->same_body(*first));

  world.set("/m/dep.zvo", "#let v = \"two\"");
  Engine changed{&world, &root};
  auto second = eval_source(changed, main);
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->same_body(*first));
  EXPECT_NE(value_repr(Value::content(module_content(*second))).view().find("two"), std::string_view::npos);
}

const syntax::SyntaxNode* first_of_kind(const syntax::SyntaxNode& node, syntax::SyntaxKind kind) {
  if (node.kind() == kind) return &node;
  for (const auto& child : node.children())
    if (const auto* found = first_of_kind(child, kind)) return found;
  return nullptr;
}

// An editor asking for the values at a span gets them traced, and a file being inspected is
// evaluated despite its syntax errors.
TEST(EvalFiles, ValuesAtTheInspectedSpanAreTraced) {
  MemWorld world(std::map<std::string, std::string>{{"/i/main.zvo", "#let x = 1\n#for i in range(3) [#(x + i)]\n#(1 + )"}});
  const auto source = *world.source(path_id("/i/main.zvo"));
  const auto* binary = first_of_kind(source.root(), syntax::SyntaxKind::Binary);
  ASSERT_TRUE(binary);
  Route root;
  {
    Tracer tracer;
    Engine engine{&world, &root};
    engine.tracer.emplace(tracer);
    EXPECT_FALSE(eval_source(engine, source).has_value());
    EXPECT_TRUE(tracer.values().empty());
  }
  Tracer tracer;
  tracer.set_inspected(binary->span());
  Engine engine{&world, &root};
  engine.tracer.emplace(tracer);
  auto module = eval_source(engine, source);
  ASSERT_TRUE(module.has_value()) << module.error()[0].message.str();
  ASSERT_EQ(tracer.values().size(), 3u);
  EXPECT_EQ(value_repr(tracer.values()[2].value).str(), "3");
  EXPECT_FALSE(tracer.values()[2].styles);
}

// Equal calls of one closure are evaluated once; a different argument or closure misses.
TEST(EvalFiles, ClosureCallsAreMemoised) {
  MemWorld world(std::map<std::string, std::string>{
      {"/c/main.zvo", "#let f(x) = x + 1\n#let g(x) = x + 2\n#for i in range(3) [#f(1)]#f(2) #g(1)"}});
  Route root;
  Tracer tracer;
  Engine engine{&world, &root};
  engine.tracer.emplace(tracer);
  const auto before = cache_hits("closure_call");
  auto module = eval_source(engine, *world.source(path_id("/c/main.zvo")));
  ASSERT_TRUE(module.has_value());
  EXPECT_EQ(cache_hits("closure_call"), before + 2);
  EXPECT_EQ(value_repr(Value::content(module_content(*module))).str(), "[([([2], [2], [2])], [3], [ ], [3])]");
}

// Warnings are kept once per span and message, and a reused evaluation (of a file or of a
// closure call) reports its warnings again.
TEST(EvalFiles, WarningsSurviveMemoisation) {
  MemWorld world(std::map<std::string, std::string>{
      {"/wn/main.zvo", "#for i in range(2) [**]\n__ __\n#let f(x) = [__#x]\n#for i in range(2) [#f(1)]"}});
  const auto source = *world.source(path_id("/wn/main.zvo"));
  Route root;
  auto warnings = [&] {
    Tracer tracer;
    Engine engine{&world, &root};
    engine.tracer.emplace(tracer);
    EXPECT_TRUE(eval_source(engine, source).has_value());
    std::vector<std::string> out;
    for (const Diagnostic& d : tracer.warnings()) out.push_back(d.message.str());
    return out;
  };
  // Stars once (one span, two loop rounds), underscores at two spans, and the closure's once.
  const std::vector<std::string> expected = {"no text within stars", "no text within underscores",
                                             "no text within underscores", "no text within underscores"};
  const auto hits = source_cache_hits();
  EXPECT_EQ(warnings(), expected);
  EXPECT_EQ(warnings(), expected);
  EXPECT_EQ(source_cache_hits(), hits + 1);
}

TEST(EvalFiles, TextsWithoutAWorldCannotImport) {
  Route root;
  Engine engine{nullptr, &root};
  auto r = eval_string(engine, "import \"x.zvo\"", EvalMode::Code, nullptr, Span::detached(), path_id("/w/text.zvo"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error()[0].message.view(), "cannot access file system from here");
}

}  // namespace
}  // namespace zarvo
