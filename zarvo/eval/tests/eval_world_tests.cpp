/*
 * Evaluates small programs held in strings and checks the value's repr, the diagnostics or the
 * cache counters that come out. Most tests build a world, either files in memory or a scratch
 * directory on disk, hand it with a Route to an Engine, and pass a source to eval_source; imports
 * inside that source then read more files through the same world. The world has to outlive the
 * engine, which holds a plain pointer to it. Memoised results outlive a single engine and even a
 * single test, so cache checks compare a counter before and after instead of expecting a fixed
 * value. The last test leaves evaluation aside and checks the digest of a font book.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "zarvo/eval/eval.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/text/font_book.h"

namespace zarvo {
namespace {

// A project path, or "@ns/name:1.2.3/path" for a file of a package.
FileId path_id(std::string_view path) {
  // Stays empty for a project path, and that is what keeps a project file and a package file with
  // the same path apart.
  std::optional<syntax::PackageSpec> package;
  if (path.starts_with('@')) {
    // The namespace is followed by a slash too, so the search for the path starts at the colon. In
    // "@test/util:0.1.0/src/lib.zvo" the slashes are at 5 and 16 and the colon at 10: the one at
    // 16 is found, which gives the specification "@test/util:0.1.0" and the path "/src/lib.zvo".
    const std::size_t slash = path.find('/', path.find(':'));
    package = *syntax::package_spec_parse(path.substr(0, slash));
    path = path.substr(slash);
  }
  // Both results are dereferenced without a check, so callers have to pass a well-formed path, and
  // for a package also a version and a slash after it.
  return *syntax::file_id_new(package, syntax::project_path_new(path));
}

// Files held in memory, under paths of a test project and of packages.
class MemWorld : public World {
 public:
  // Keys pass through path_id just as lookups do, so a file is found by its id and not by the
  // spelling of its path.
  explicit MemWorld(std::map<std::string, std::string> files) {
    for (auto& [path, text] : files) files_[path_id(path)] = text;
  }
  // Adds or replaces a file while the world keeps its address. The memoisation tests depend on
  // this: engines made before and after the change point at the same world, so only the content
  // can tell them that something is different.
  void set(std::string_view path, std::string text) { files_[path_id(path)] = std::move(text); }
  // Builds a new SourceFile from the stored text at each call, so a later set() shows in the next
  // call and leaves sources already handed out as they were. The error text for an absent id turns
  // up unchanged as a diagnostic's message in the tests below.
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
  // The id includes the package, so "/p/secret.zvo" of the project and
  // "@test/util:0.1.0/p/secret.zvo" are two entries.
  std::map<FileId, std::string> files_;
};

// One of the two fields is left empty: repr after a failure, message after a success. Callers tell
// the cases apart by whether message is empty.
struct FileOutcome {
  std::string repr;     // of the module's content
  std::string message;  // of the first error
};

// Makes a new Route and Engine for each call, so no import chain carries over from one call to the
// next. Memoised results do carry over, and the test of failed reads counts on that when it
// evaluates the same path twice.
FileOutcome eval_file(MemWorld& world, std::string_view path) {
  Route root;
  Engine engine{&world, &root};
  auto source = world.source(path_id(path));
  // A fatal ASSERT needs a function returning void, so this check only records a failure and goes
  // on. The source is dereferenced right after it, which is why the path given must exist in the
  // world.
  EXPECT_TRUE(source.has_value());
  auto module = eval_source(engine, *source);
  if (!module) return {"", module.error()[0].message.str()};
  return {value_repr(Value::content(module_content(*module))).str(), ""};
}

// Covers each form of import next to its failures. lib.zvo holds a function, a string and plain
// text, so one file can show what a named item, a renamed item, the whole module, a star and an
// include each bring in.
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
  // double(21) shows as [42], and title, the new name of name, shows as [lib]. A part of the repr
  // is searched for because the content around it, such as spaces, is of no interest here.
  EXPECT_NE(eval_file(world, "/w/items.zvo").repr.find("[42]"), std::string::npos);
  EXPECT_NE(eval_file(world, "/w/items.zvo").repr.find("[lib]"), std::string::npos);
  EXPECT_NE(eval_file(world, "/w/whole.zvo").repr.find("[10]"), std::string::npos);
  EXPECT_NE(eval_file(world, "/w/renamed.zvo").repr.find("[lib]"), std::string::npos);
  EXPECT_NE(eval_file(world, "/w/star.zvo").repr.find("[lib]"), std::string::npos);
  EXPECT_NE(eval_file(world, "/w/include.zvo").repr.find("Library"), std::string::npos);
  // self.zvo reaches itself directly and a.zvo by way of b.zvo. Both have to end in an error,
  // since following such a chain would otherwise recurse without end.
  EXPECT_EQ(eval_file(world, "/w/self.zvo").message, "cyclic import");
  EXPECT_EQ(eval_file(world, "/w/a.zvo").message, "cyclic import");
  EXPECT_EQ(eval_file(world, "/w/unresolved.zvo").message, "unresolved import");
  EXPECT_EQ(eval_file(world, "/w/missing.zvo").message, "file not found");
  EXPECT_EQ(eval_file(world, "/w/wrong.zvo").message, "expected path, module, function, or type, found integer");
}

// The text a diagnostic points at, or "" when its file is not in the world.
std::string text_under(const MemWorld& world, const Diagnostic& d) {
  // A span may belong to no file. This comes first because the id is dereferenced in the next
  // step.
  if (!d.span.id()) return "";
  auto source = world.source(*d.span.id());
  if (!source) return "";
  // Resolves the span to a start and an end offset in the text, the end exclusive. A span that
  // this source cannot place also gives "".
  auto range = source->range(d.span);
  return range ? std::string(source->text().substr(range->start, range->end - range->start)) : "";
}

// Returns the whole list of errors where eval_file keeps the first message. If the evaluation
// succeeds after all, the test is marked as failed and the list is empty, so callers assert the
// size before they index into it.
DiagList eval_errors(MemWorld& world, std::string_view path) {
  Route root;
  Engine engine{&world, &root};
  auto module = eval_source(engine, *world.source(path_id(path)));
  EXPECT_FALSE(module.has_value());
  return module ? DiagList{} : module.error();
}

// The entry point is fixed to lib.zvo at the package's root. The extra text lands after the last
// key of the [package] table, so it has to be whole lines of further keys, such as a compiler
// bound.
std::string manifest(std::string_view name, std::string_view version, std::string_view extra = "") {
  return "[package]\nname = \"" + std::string(name) + "\"\nversion = \"" + std::string(version) +
         "\"\nentrypoint = \"lib.zvo\"\n" + std::string(extra);
}

// Packages here are well formed or broken in one respect each, so that a message can be traced to
// one cause. The compiler bounds lie around the current version 0.11.1: 0.11.1 itself is accepted,
// 0.11.2 and 0.12.0 are refused.
TEST(EvalFiles, PackageImports) {
  MemWorld world({
      {"@test/util:0.1.0/zarvo.toml", "[package]\nname = \"util\"\nversion = \"0.1.0\"\nentrypoint = \"src/lib.zvo\""},
      {"@test/util:0.1.0/src/lib.zvo", "#import \"helper.zvo\": h\n#let f(x) = h + x\nPackage text"},
      // Above the package's root is still its root: the project's files are out of reach.
      {"@test/util:0.1.0/src/helper.zvo", "#let h = \"h\"\n#import \"../../p/secret.zvo\""},
      {"@test/util:0.1.0/p/secret.zvo", ""},
      {"/p/secret.zvo", "#panic()"},
      {"@test/selfish:1.0.0/zarvo.toml", manifest("selfish", "1.0.0")},
      {"@test/selfish:1.0.0/lib.zvo", "#import \"@test/selfish:1.0.0\""},
      {"@test/named:1.0.0/zarvo.toml", manifest("other", "1.0.0")},
      {"@test/ver:1.0.0/zarvo.toml", manifest("ver", "1.0.1")},
      {"@test/new:1.0.0/zarvo.toml", manifest("new", "1.0.0", "compiler = \"0.11.1\"\n")},
      {"@test/new:1.0.0/lib.zvo", "#let ok = \"fits\""},
      {"@test/newer:1.0.0/zarvo.toml", manifest("newer", "1.0.0", "compiler = \"0.11.2\"\n")},
      {"@test/newest:1.0.0/zarvo.toml", manifest("newest", "1.0.0", "compiler = \"0.12.0\"\n")},
      {"@test/noentry:1.0.0/zarvo.toml", "[package]\nname = \"noentry\"\nversion = \"1.0.0\""},
      {"@test/broken:1.0.0/zarvo.toml", "[package\n"},
      {"@test/binary:1.0.0/zarvo.toml", "\xff\xfe"},
      {"@test/lost:1.0.0/zarvo.toml", manifest("lost", "1.0.0")},
  });
  // One field serves both outcomes, so a row does not say whether it expects content or an error;
  // the loop below decides that from the result.
  struct PackageCase {
    std::string_view main;
    std::string_view expected;  // a part of the content's repr, or the first error's message
  };
  // The first rows run through three files: helper.zvo gives h = "h", lib.zvo defines f(x) = h +
  // x, and so f("x") shows as [hx]. They also prove where "../../p/secret.zvo" leads from
  // /src/helper.zvo: to the package's own empty file, because the project's file of that path
  // would panic and turn the row into an error.
  const PackageCase cases[] = {
      {"#import \"@test/util:0.1.0\"\n#util.f(\"x\")", "[hx]"},
      {"#import \"@test/util:0.1.0\": f\n#f(\"y\")", "[hy]"},
      {"#import \"@test/util:0.1.0\" as u\n#u.f(\"z\")", "[hz]"},
      {"#include \"@test/util:0.1.0\"", "Package text"},
      {"#import \"@test/new:1.0.0\": ok\n#ok", "[fits]"},
      {"#import \"@test/selfish:1.0.0\"", "cyclic import"},
      {"#import \"@test/named:1.0.0\"", "package manifest contains mismatched name `other`"},
      {"#import \"@test/ver:1.0.0\"", "package manifest contains mismatched version 1.0.1"},
      {"#import \"@test/newer:1.0.0\"", "package requires zarvo 0.11.2 or newer (current version is 0.11.1)"},
      {"#import \"@test/newest:1.0.0\"", "package requires zarvo 0.12.0 or newer (current version is 0.11.1)"},
      {"#import \"@test/noentry:1.0.0\"", "package manifest is malformed (missing field `entrypoint`)"},
      {"#import \"@test/binary:1.0.0\"", kFileNotUtf8},
      {"#import \"@test/lost:1.0.0\"", "file not found"},
      {"#import \"@test/absent:1.0.0\"", "file not found"},
      {"#import \"@\"", "package specification is missing namespace"},
      {"#import \"@test/util\"", "package specification is missing version"},
  };
  for (const PackageCase& c : cases) {
    SCOPED_TRACE(std::string(c.main));
    // Every case reuses the same path with new text, so a result cached for the previous case must
    // not be returned for this one.
    world.set("/p/main.zvo", std::string(c.main));
    const FileOutcome o = eval_file(world, "/p/main.zvo");
    // Content is searched for the expected part, while a message has to match as a whole. A row
    // meant to fail that evaluates after all ends up in the first branch, where its error text is
    // looked for in the repr.
    if (o.message.empty()) {
      EXPECT_NE(o.repr.find(c.expected), std::string::npos) << o.repr;
    } else {
      EXPECT_EQ(o.message, c.expected);
    }
  }
  // Kept out of the table because only the start of the message is pinned; the words in the
  // parentheses describe the parse failure in detail.
  world.set("/p/main.zvo", "#import \"@test/broken:1.0.0\"");
  EXPECT_TRUE(eval_file(world, "/p/main.zvo").message.starts_with("package manifest is malformed ("));

  // The package's own file ids carry its specification, so the self-import is caught at the
  // entry file's import, inside the package.
  world.set("/p/main.zvo", "#import \"@test/selfish:1.0.0\"");
  const DiagList cyclic = eval_errors(world, "/p/main.zvo");
  ASSERT_EQ(cyclic.size(), 1u);
  EXPECT_EQ(text_under(world, cyclic[0]), "\"@test/selfish:1.0.0\"");
  // The text under the error is the same in main.zvo and in the package's lib.zvo, so the check
  // above cannot tell them apart. Only the id of the package's file carries a specification, which
  // places the error in lib.zvo.
  EXPECT_TRUE(syntax::file_id_package(*cyclic[0].span.id()).has_value());
}

TEST(EvalFiles, ImportErrorsInDetail) {
  MemWorld world({
      {"/e/lib.zvo", "#let a = 1\n#let b = 2"},
      {"/e/items.zvo", "#import \"lib.zvo\": nope, a, nah, b"},
      {"/e/bad.zvo", "#let x = 1\n#(1 + \"s\")"},
      {"/e/main.zvo", "#import \"bad.zvo\""},
      {"/e/outer.zvo", "#include \"main.zvo\""},
  });
  // Every missing item is reported at its own name.
  const DiagList missing = eval_errors(world, "/e/items.zvo");
  // The import lists nope, a, nah, b and the library defines a and b. Two errors therefore show
  // that the check went on past the first missing name and the valid one after it.
  ASSERT_EQ(missing.size(), 2u);
  EXPECT_EQ(missing[0].message.view(), "unresolved import");
  EXPECT_EQ(text_under(world, missing[0]), "nope");
  EXPECT_EQ(text_under(world, missing[1]), "nah");

  // An error inside an imported file carries one import step per import it came through.
  const DiagList nested = eval_errors(world, "/e/outer.zvo");
  // outer.zvo includes main.zvo, which imports bad.zvo, where the addition fails. The one error
  // stays at the addition itself instead of moving to an import.
  ASSERT_EQ(nested.size(), 1u);
  EXPECT_EQ(text_under(world, nested[0]), "1 + \"s\"");
  // The steps run from the innermost outwards: step 0 is the import of "bad.zvo" in main.zvo, step
  // 1 the include of "main.zvo" in outer.zvo.
  ASSERT_EQ(nested[0].trace.size(), 2u);
  EXPECT_EQ(nested[0].trace[0].what.view(), "import");
  // text_under takes a diagnostic, so the span of a trace step is wrapped in one that has nothing
  // else set.
  EXPECT_EQ(text_under(world, Diagnostic{.span = nested[0].trace[0].span}), "\"bad.zvo\"");
  EXPECT_EQ(text_under(world, Diagnostic{.span = nested[0].trace[1].span}), "\"main.zvo\"");
  // Errors of the import itself get no import step.
  EXPECT_TRUE(missing[0].trace.empty());
}

// A scratch directory, removed at the end of the test.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    // The process id separates test processes running at the same time, and the object's address
    // separates two directories alive in the same process.
    path = std::filesystem::temp_directory_path() /
           ("zarvo-world-" + std::to_string(::getpid()) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    // With an error code remove_all reports a failure there instead of throwing a filesystem
    // error, which must not leave a destructor. What cannot be removed is left behind silently.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  // rel has to be a relative path: joining an absolute one would replace the scratch directory and
  // write outside it. Missing parent directories are created first, since opening a file for
  // writing does not create them.
  void write(const std::string& rel, const std::string& text) const {
    std::filesystem::create_directories((path / rel).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before anything reads it. Binary mode keeps the bytes as given.
    std::ofstream(path / rel, std::ios::binary) << text;
  }
  void link(const std::string& rel, const std::string& target) const {
    std::filesystem::create_directories((path / rel).parent_path());
    // The target is joined to the scratch root, not to the directory the link is in, so callers
    // write both arguments from the same starting point. The target comes first in this call, and
    // it need not exist yet.
    std::filesystem::create_symlink(path / target, path / rel);
  }
};

// Builds the specification from its parts instead of parsing text as path_id does, so a test can
// pass a namespace such as "..". The version is 1.0.0 throughout.
FileId package_file(std::string_view ns, std::string_view name, std::string_view path) {
  syntax::PackageSpec spec{Str(ns), Str(name), {1, 0, 0}};
  return *syntax::file_id_new(spec, syntax::project_path_new(path));
}

// Folds success and failure into one string, so a single comparison covers both. The "read: "
// prefix keeps a file's content from being mistaken for an error message.
std::string file_message(const World& world, FileId id) {
  auto r = world.file(id);
  return r ? "read: " + std::string(r->view()) : r.error().str();
}

// Packages live at PACKAGES/namespace/name/version; nothing of a package leads out of its own
// directory, and nothing of the project leads out of the project.
TEST(EvalFiles, DirectoryWorldConfinesProjectAndPackages) {
  TempDir dir;
  dir.write("proj/main.zvo", "#import \"@test/pkg:1.0.0\": v\n#v");
  dir.write("proj/secret.txt", "secret");
  dir.write("outside.txt", "outside");
  // The link's own path lies inside the project and its target outside, so a check of the path's
  // text alone would let it through; the place it resolves to has to be checked.
  dir.link("proj/out.txt", "outside.txt");
  dir.write("pkgs/test/pkg/1.0.0/zarvo.toml", "[package]\nname = \"pkg\"\nversion = \"1.0.0\"\nentrypoint = \"lib.zvo\"");
  dir.write("pkgs/test/pkg/1.0.0/lib.zvo", "#let v = \"from the package\"");
  dir.write("pkgs/test/other/1.0.0/x.txt", "other package");
  dir.link("pkgs/test/pkg/1.0.0/to-project.txt", "proj/secret.txt");
  dir.link("pkgs/test/pkg/1.0.0/to-other.txt", "pkgs/test/other/1.0.0/x.txt");
  dir.write("elsewhere/1.0.0/y.txt", "elsewhere");
  // Here the package directory itself is the link. elsewhere/1.0.0/y.txt exists and would be
  // /y.txt of @test/linked:1.0.0, so the refusal expected below is about where the package lies
  // and not about a missing file.
  dir.link("pkgs/test/linked", "elsewhere");
  std::filesystem::create_directories(dir.path / "pkgs/test/pkg/1.0.0/sub");

  const DirWorld world((dir.path / "proj").string(), (dir.path / "pkgs").string());
  const std::string denied = "failed to load file (access denied)";
  // The project may read this file itself, so when the package's link to the same file is denied
  // below, the file is known to exist and to be readable.
  EXPECT_EQ(file_message(world, path_id("/secret.txt")), "read: secret");
  EXPECT_EQ(file_message(world, path_id("/out.txt")), denied);
  // Written after the world was made, so the world has to look at the disk when it is asked.
  dir.write("proj/binary.zvo", "\xff\xfe");
  ASSERT_FALSE(world.source(path_id("/binary.zvo")).has_value());
  EXPECT_EQ(world.source(path_id("/binary.zvo")).error().view(), kFileNotUtf8);
  EXPECT_EQ(file_message(world, package_file("test", "pkg", "/lib.zvo")), "read: #let v = \"from the package\"");
  EXPECT_EQ(file_message(world, package_file("test", "pkg", "/to-project.txt")), denied);
  EXPECT_EQ(file_message(world, package_file("test", "pkg", "/to-other.txt")), denied);
  EXPECT_EQ(file_message(world, package_file("test", "pkg", "/sub")), "failed to load file (is a directory)");
  // A FIFO would wait for a writer for ever, a device never end: only regular files are read.
  ASSERT_EQ(::mkfifo((dir.path / "proj/fifo").c_str(), 0600), 0);
  EXPECT_EQ(file_message(world, path_id("/fifo")), "failed to load file (not a regular file)");
  // The source path is tried as well as the file path, since each has to refuse before it opens
  // the FIFO. If one did not, the test would hang here and not report a failed check.
  EXPECT_FALSE(world.source(path_id("/fifo")).has_value());
  EXPECT_EQ(file_message(world, package_file("test", "linked", "/y.txt")), denied);
  EXPECT_EQ(file_message(world, package_file("..", "test", "/pkg/1.0.0/lib.zvo")),
            "package not found (searched for @../test:1.0.0)");
  EXPECT_EQ(file_message(world, package_file("test", "absent", "/zarvo.toml")),
            "package not found (searched for @test/absent:1.0.0)");
  // The same id was read successfully above. A world given no package directory answers as it does
  // for a package that does not exist.
  EXPECT_EQ(file_message(DirWorld((dir.path / "proj").string()), package_file("test", "pkg", "/lib.zvo")),
            "package not found (searched for @test/pkg:1.0.0)");

  Route root;
  Engine engine{&world, &root};
  // The same layout used from end to end: main.zvo finds the package through its manifest, whose
  // entry point leads to lib.zvo and the string v.
  auto module = eval_source(engine, *world.source(path_id("/main.zvo")));
  ASSERT_TRUE(module.has_value()) << module.error()[0].message.view();
  EXPECT_NE(value_repr(Value::content(module_content(*module))).view().find("from the package"), std::string_view::npos);
}

// A source beyond the bound is refused before it is read or parsed, wherever it comes from.
TEST(EvalFiles, OversizedSourcesAreRefused) {
  TempDir dir;
  // One byte over the bound, while edge.zvo below is exactly at it. Together they fix the bound as
  // inclusive.
  const std::string big(kMaxSourceBytes + 1, 'a');
  dir.write("proj/big.zvo", big);
  dir.write("proj/edge.zvo", std::string(kMaxSourceBytes, 'a'));
  const DirWorld world((dir.path / "proj").string());
  const std::string too_large = source_too_large_error();
  // Pins the wording together with the limit it names, so a changed bound fails here until the
  // text is looked at again.
  EXPECT_EQ(too_large, "source is too large (at most 4 MiB)");
  ASSERT_FALSE(world.source(path_id("/big.zvo")).has_value());
  EXPECT_EQ(world.source(path_id("/big.zvo")).error().view(), too_large);
  EXPECT_TRUE(world.source(path_id("/edge.zvo")).has_value());
  // Data files are not sources.
  EXPECT_TRUE(world.file(path_id("/big.zvo")).has_value());

  Route root;
  // There is no world behind this engine, so the refusals below cannot come from a file read:
  // eval_string and eval_source have to check the size themselves.
  Engine engine{nullptr, &root};
  auto text = eval_string(engine, big, EvalMode::Markup, nullptr, Span::detached());
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error()[0].message.view(), too_large);
  // The memory world hands out a source of any size, as the dereference below needs, which leaves
  // the refusal to eval_source.
  MemWorld mem({{"/big.zvo", big}});
  auto module = eval_source(engine, *mem.source(path_id("/big.zvo")));
  ASSERT_FALSE(module.has_value());
  EXPECT_EQ(module.error()[0].message.view(), too_large);
}

TEST(EvalFiles, RenamingAnImportToItsOwnNameWarns) {
  MemWorld world({
      {"/r/lib.zvo", "#let a = 1\n#let b = 2"},
      {"/r/main.zvo", "#import \"lib.zvo\" as lib\n#import \"lib.zvo\": a as a, b as c\n#let m = calc\n#import m as m\n#import calc as calc"},
  });
  Route root;
  Engine engine{&world, &root};
  Tracer tracer;
  // Has to happen before the evaluation, as the warnings are read back from this local tracer
  // afterwards.
  engine.tracer.emplace(tracer);
  ASSERT_TRUE(eval_source(engine, *world.source(path_id("/r/main.zvo"))).has_value());
  // A path is never "the same name"; `a as a` and the two identifiers renamed to themselves are.
  std::vector<std::string> warned;
  for (const Diagnostic& w : tracer.warnings()) {
    EXPECT_EQ(w.severity, Severity::Warning);
    EXPECT_EQ(w.message.view(), "unnecessary import rename to same name");
    warned.push_back(text_under(world, w));
  }
  // The order is part of the check: the warnings come in the order of the imports in the file.
  EXPECT_EQ(warned, (std::vector<std::string>{"a", "m", "calc"}));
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
  // The expected number is taken from the parser for the same text, not written down, so the test
  // says that every syntax error is passed on. The text has to stay equal to the entry in the
  // world above.
  EXPECT_EQ(module.error().size(), syntax::SourceFile::make(path_id("/w/errors.zvo"), "#(1 + ) #{ let } #[ ]]").root().errors().size());
}

// The counters belong to the process, not to a world or engine, so only a difference between two
// readings means anything. A name that is not listed gives 0, which a misspelt name would give as
// well.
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
  // Read after the first evaluation, so that lookups made during it do not count. One more hit is
  // then the lookup of main.zvo alone: a reused result does not evaluate dep.zvo again.
  const auto hits = source_cache_hits();
  auto again = eval_source(engine, main);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(source_cache_hits(), hits + 1);
  EXPECT_TRUE(again->same_body(*first));

  // main.zvo does not read this file, so the earlier body has to be reused although the world has
  // changed.
  world.set("/m/other.zvo", "changed");
  Engine fresh_handle{&world, &root};
  auto unrelated = eval_source(fresh_handle, main);
  EXPECT_TRUE(unrelated->same_body(*first));

  // The source passed in is still the same object; only a file it imports has changed. A cache
  // that looked at main.zvo's text alone would return "one" here.
  world.set("/m/dep.zvo", "#let v = \"two\"");
  Engine changed{&world, &root};
  auto second = eval_source(changed, main);
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(second->same_body(*first));
  EXPECT_NE(value_repr(Value::content(module_content(*second))).view().find("two"), std::string_view::npos);
}

// Searches depth first and tests a node before its children, so the outermost match that starts
// earliest wins. The pointer leads into the tree, so the source has to stay alive while it is
// used; a kind that does not occur gives null.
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
    // Without an inspected span the unfinished "1 + " in the last line makes the evaluation fail,
    // and no value is traced.
    EXPECT_FALSE(eval_source(engine, source).has_value());
    EXPECT_TRUE(tracer.values().empty());
  }
  Tracer tracer;
  // Set before the evaluation, which consults it while it runs. The same source failed a moment
  // ago, so the success below also shows that the earlier failure is not reused for a tracer that
  // inspects.
  tracer.set_inspected(binary->span());
  Engine engine{&world, &root};
  engine.tracer.emplace(tracer);
  auto module = eval_source(engine, source);
  ASSERT_TRUE(module.has_value()) << module.error()[0].message.str();
  // The expression x + i runs once per round with x = 1 and i = 0, 1, 2, which gives 1, 2 and 3;
  // the value at index 2 is therefore 3.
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
  // f(1) runs in three rounds: one miss, then two hits. f(2) differs in its argument and g(1) in
  // its closure, so neither adds a hit.
  EXPECT_EQ(cache_hits("closure_call"), before + 2);
  // f(2) and g(1) both give 3, so the result alone would not show a mix-up of the two. The [ ]
  // between them is the space in the source.
  EXPECT_EQ(value_repr(Value::content(module_content(*module))).str(), "[([([2], [2], [2])], [3], [ ], [3])]");
}

// An `eval` text at one place with the same definitions is evaluated once.
TEST(EvalFiles, EvalTextsAreMemoised) {
  MemWorld world(std::map<std::string, std::string>{
      {"/e/main.zvo", "#for i in range(3) [#eval(\"x * 2\", scope: (x: 1))]#eval(\"x * 2\", scope: (x: 2))"}});
  Route root;
  Engine engine{&world, &root};
  const auto before = cache_hits("eval_string");
  auto module = eval_source(engine, *world.source(path_id("/e/main.zvo")));
  ASSERT_TRUE(module.has_value()) << module.error()[0].message.str();
  // The first eval runs three times with x = 1, one miss and two hits. The second has the same
  // text but another place and x = 2, so it misses and gives 4.
  EXPECT_EQ(cache_hits("eval_string"), before + 2);
  EXPECT_EQ(value_repr(Value::content(module_content(*module))).str(), "[([([2], [2], [2])], [4])]");
}

// Warnings are kept once per span and message, and a reused evaluation (of a file or of a
// closure call) reports its warnings again.
TEST(EvalFiles, WarningsSurviveMemoisation) {
  MemWorld world(std::map<std::string, std::string>{
      {"/wn/main.zvo", "#for i in range(2) [**]\n__ __\n#let f(x) = [__#x]\n#for i in range(2) [#f(1)]"}});
  const auto source = *world.source(path_id("/wn/main.zvo"));
  Route root;
  // Each call uses its own tracer, so the warnings of the second run cannot be left over from the
  // first.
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
  // One hit over two runs means that the second list came from a reused evaluation, whose warnings
  // were handed to the new tracer.
  EXPECT_EQ(source_cache_hits(), hits + 1);
}

// A failed read is remembered like a successful one: the cached failure holds while the file
// stays missing, and gives way once it appears. A package's manifest is a read too.
TEST(EvalFiles, MemoisedEvaluationFollowsFailedReadsAndManifests) {
  MemWorld world({
      {"/f/main.zvo", "#import \"late.zvo\": v\n#v"},
      {"/f/pkg.zvo", "#import \"@test/memo:1.0.0\": w\n#w"},
      {"@test/memo:1.0.0/zarvo.toml", manifest("memo", "1.0.0")},
      {"@test/memo:1.0.0/lib.zvo", "#let w = \"pkg\""},
  });
  // Fills the cache with a failure. The next call has to find that entry, which the hit counter
  // confirms.
  EXPECT_EQ(eval_file(world, "/f/main.zvo").message, "file not found");
  const auto hits = source_cache_hits();
  EXPECT_EQ(eval_file(world, "/f/main.zvo").message, "file not found");
  EXPECT_EQ(source_cache_hits(), hits + 1);
  world.set("/f/late.zvo", "#let v = \"arrived\"");
  EXPECT_NE(eval_file(world, "/f/main.zvo").repr.find("arrived"), std::string::npos);

  EXPECT_NE(eval_file(world, "/f/pkg.zvo").repr.find("pkg"), std::string::npos);
  // Only the manifest changes; pkg.zvo and the package's lib.zvo stay the same. The new error
  // appears only if the manifest counts among the reads that the cached result depends on.
  world.set("@test/memo:1.0.0/zarvo.toml", manifest("renamed", "1.0.0"));
  EXPECT_EQ(eval_file(world, "/f/pkg.zvo").message, "package manifest contains mismatched name `renamed`");
}

// Each distinct read is recorded once, with a hash of what it gave.
TEST(EvalFiles, TrackedReadsAreRecordedOncePerOperationAndFile) {
  MemWorld world({{"/t/data.txt", "one"}, {"/t/other.txt", ""}});
  Constraint<World> constraint;
  const Tracked<World> handle = Tracked<World>(world).recording_into(&constraint);
  const FileId data = path_id("/t/data.txt");
  const FileId gone = path_id("/t/gone.txt");
  EXPECT_TRUE(world_file_tracked(handle, data).has_value());
  EXPECT_TRUE(world_file_tracked(handle, data).has_value());
  EXPECT_TRUE(world_source_tracked(handle, data).has_value());
  EXPECT_FALSE(world_file_tracked(handle, gone).has_value());
  // Four reads leave three records: the repeated file read of data.txt adds none, its read as a
  // source is a separate operation, and the failed read of gone.txt counts too.
  EXPECT_EQ(constraint.size(), 3u);
  EXPECT_TRUE(constraint.validate(world));
  world.set("/t/data.txt", "two");
  EXPECT_FALSE(constraint.validate(world));
  // Restoring the text makes the records of data.txt match again, which leaves gone.txt as the one
  // difference. It now exists but is empty, so a failed read and an empty file must not hash
  // alike.
  world.set("/t/data.txt", "one");
  world.set("/t/gone.txt", "");
  EXPECT_FALSE(constraint.validate(world));
}

// A result cut short by a deadline is not kept for later evaluations.
TEST(EvalFiles, ResultsCutShortAreNotReused) {
  MemWorld world(std::map<std::string, std::string>{{"/d/main.zvo", "#let f(x) = x + 1\n#f(1)"}});
  const auto source = *world.source(path_id("/d/main.zvo"));
  Route root;
  Tracer tracer;
  Engine hurried{&world, &root};
  hurried.tracer.emplace(tracer);
  // The deadline has already passed when the evaluation starts, so the cut does not depend on how
  // fast the machine is.
  hurried.deadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  auto cut = eval_source(hurried, source);
  ASSERT_FALSE(cut.has_value());
  EXPECT_EQ(cut.error()[0].message.str(), "evaluation took too long");
  Engine patient{&world, &root};
  // World, source and tracer are the ones of the hurried run and only the deadline differs, so a
  // stored failure would be found again here.
  patient.tracer.emplace(tracer);
  auto full = eval_source(patient, source);
  ASSERT_TRUE(full.has_value()) << full.error()[0].message.str();
  EXPECT_EQ(value_repr(Value::content(module_content(*full))).str(), "[2]");
}

TEST(EvalFiles, TextsWithoutAWorldCannotImport) {
  Route root;
  Engine engine{nullptr, &root};
  // The text is given a file id, so the relative path has something to start from and the lack of
  // a world is what stops the import.
  auto r = eval_string(engine, "import \"x.zvo\"", EvalMode::Code, nullptr, Span::detached(), path_id("/w/text.zvo"));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error()[0].message.view(), "cannot access file system from here");
}

// The font book's digest covers its family table (with the faces of each family) and every
// face: its family, variant, flags and coverage.
TEST(WorldDigests, FontBookDigestFollowsItsContent) {
  // Fixes style and the other attributes, so two faces made here can differ in family, weight and
  // coverage alone.
  const auto face = [](std::string family, std::uint16_t weight, Coverage coverage) {
    return FontInfo{std::move(family), FontVariant{FontStyle::Normal, weight, 1000}, 0, std::move(coverage)};
  };
  FontBook book;
  const Hash128 empty = font_book_hash(book);
  book.push(face("Serif", 400, {0x20, 0x7f}));
  const Hash128 one = font_book_hash(book);
  EXPECT_NE(one, empty);
  FontBook same;
  same.push(face("Serif", 400, {0x20, 0x7f}));
  // A second book with equal content must give the same digest, so the digest cannot depend on
  // addresses.
  EXPECT_EQ(font_book_hash(same), one);
  // Each of these differs from the first face in one attribute: the family, the weight or the end
  // of the coverage. A digest that left one of them out would fail for that face.
  for (const FontInfo& other : {face("Sans", 400, {0x20, 0x7f}), face("Serif", 700, {0x20, 0x7f}),
                                face("Serif", 400, {0x20, 0x80})}) {
    FontBook changed;
    changed.push(other);
    EXPECT_NE(font_book_hash(changed), one) << other.family << " " << other.variant.weight;
  }
  // Another name for a family changes the family table only.
  FontBook aliased;
  aliased.push(face("Serif", 400, {0x20, 0x7f}));
  aliased.alias("roman", "serif");
  // The faces are the same as in the first book, so the difference can come from the alias alone.
  EXPECT_NE(font_book_hash(aliased), one);
  book.push(face("Serif", 700, {0x20, 0x7f}));
  EXPECT_NE(font_book_hash(book), one);
}

}  // namespace
}  // namespace zarvo
