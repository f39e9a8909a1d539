// `read` and the frame every file function shares: argument order, paths relative to the
// calling file, file errors at the path argument, and the bytes value's own functions.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "loading_harness.h"

namespace zarvo {
namespace {

using namespace loading_test;

// Each test gets its own world by value. The main file lies at the root, so `data/a.json` and
// `/data/a.json` lead to the same file.
MemoryWorld project() {
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of(""));
  world.add_file("/empty.txt", Bytes::copy_of(""));
  // `read` changes nothing in the text: 3 bytes of byte order mark, 2 of `hi` and 2 of line end
  // give the length 7 expected below.
  world.add_file("/bom.txt", Bytes::copy_of("\xEF\xBB\xBFhi\r\n"));
  // The length is passed because the data starts with a zero byte; without it the view would end
  // there and the file would be empty.
  world.add_file("/bin.dat", Bytes::copy_of(std::string_view("\x00\xFF\x01", 3)));
  world.add_file("/data/a.json", Bytes::copy_of("{\"k\": [1, 2]}"));
  world.add_file("/data/bad.json", Bytes::copy_of("{\"k\": }"));
  world.add_file("/data/t.csv", Bytes::copy_of("a,b\n1,2\n"));
  world.add_file("/data/t.yaml", Bytes::copy_of("k: v\n"));
  world.add_file("/data/t.toml", Bytes::copy_of("k = 'v'\n"));
  world.add_file("/data/t.xml", Bytes::copy_of("<k/>"));
  // The `k` can directly follow `\x61` because it is no hex digit and so ends the escape.
  world.add_file("/data/t.cbor", Bytes::copy_of("\xA1\x61k\x01"));
  return world;
}

// `missing.txt` with an extra `2` reports the argument and not the file, so arguments are checked
// before the file is looked up. Encoding names must match `utf8` exactly; neither a hyphen nor
// capitals are accepted.
TEST(Read, Cases) {
  const MemoryWorld world = project();
  check_cases(world, {
      {"read(\"empty.txt\")", "\"\""},
      {"read(\"bom.txt\").codepoints().first() == \"\\u{feff}\"", "true"},
      {"read(\"bom.txt\").len()", "7"},
      {"read(\"bin.dat\", encoding: none)", "bytes(3)"},
      {"array(read(\"bin.dat\", encoding: none))", "(0, 255, 1)"},
      {"read(\"bin.dat\")", "file is not valid utf-8", "\"bin.dat\""},
      {"read(\"empty.txt\", encoding: \"utf-8\")", "expected \"utf8\" or none", "\"utf-8\""},
      {"read(\"empty.txt\", encoding: \"UTF8\")", "expected \"utf8\" or none", "\"UTF8\""},
      {"read(\"missing.txt\")", "file not found (searched at /missing.txt)", "\"missing.txt\""},
      {"read(\"missing.txt\", 2)", "unexpected argument", "2"},
      {"read()", "missing argument: path"},
      {"read(path: \"empty.txt\")", "the argument `path` is positional", "path: \"empty.txt\""},
      {"read(\"/data/../empty.txt\")", "\"\""},
  });
}

// In `{"k": }` the closing brace is the seventh character, hence column 7, while the span still
// marks the path argument. `json.decode` takes a symbol as text, so `sym.arrow.r` fails in the
// parser and not on its type.
TEST(Read, FileFunctionsResolveAndReportAtThePath) {
  const MemoryWorld world = project();
  check_cases(world, {
      {"json(\"data/a.json\")", "(k: (1, 2))"},
      {"json(\"/data/bad.json\")", "failed to parse JSON (expected value at line 1 column 7)", "\"/data/bad.json\""},
      {"csv(\"data/t.csv\", row-type: dictionary)", "((a: \"1\", b: \"2\"),)"},
      {"yaml(\"data/t.yaml\")", "(k: \"v\")"},
      {"toml(\"data/t.toml\")", "(k: \"v\")"},
      {"xml(\"data/t.xml\").first().tag", "\"k\""},
      {"cbor(\"data/t.cbor\")", "(k: 1)"},
      {"json(\"nothing.json\", 1)", "unexpected argument", "1"},
      {"json()", "missing argument: path"},
      {"yaml(\"data/none.yaml\")", "file not found (searched at /data/none.yaml)", "\"data/none.yaml\""},
      {"json.decode(sym.arrow.r)", "failed to parse JSON (expected value at line 1 column 1)"},
  });
}

TEST(Read, AccessOutsideTheRootCarriesTheHints) {
  const auto dir = std::filesystem::temp_directory_path() / "zarvo_loading_read_test";
  // Clears what an aborted run may have left, since creating a symlink that already exists throws.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "root");
  // The temporary stream is closed at the end of the statement, so the text is on disk before
  // anything reads it.
  std::ofstream(dir / "outside.txt") << "secret";
  // The link's own path lies inside the root and has no `..` in it, so the access can be refused
  // only by following the link to its target.
  std::filesystem::create_symlink(dir / "outside.txt", dir / "root" / "link.txt");
  std::ofstream(dir / "root" / "inside.txt") << "fine";
  DirWorld world((dir / "root").string());
  // An ordinary file is read first, so the refusal that follows comes from the link and not from a
  // world that can't read at all.
  EXPECT_EQ(eval_in(world, "read(\"inside.txt\")").repr, "\"fine\"");
  const Outcome o = eval_in(world, "read(\"link.txt\")");
  EXPECT_EQ(o.repr, "failed to load file (access denied)");
  EXPECT_EQ(o.under, "\"link.txt\"");
  // Must stop the test if hints are missing, as both are indexed below.
  ASSERT_EQ(o.hints.size(), 2u);
  EXPECT_EQ(o.hints[0], "cannot read file outside of project root");
  EXPECT_EQ(o.hints[1], "you can adjust the project root with the --root argument");
  // ".." cannot climb above the root: it stays inside the project.
  EXPECT_EQ(eval_in(world, "read(\"../../inside.txt\")").repr, "\"fine\"");
  std::filesystem::remove_all(dir);
}

// Negative positions count from the end: on ten bytes `slice(-3)` starts at 7. A default of none
// is still a default, so `at(-4, default: none)` gives none where `at(3)` without one fails. A
// slice may start at the length and is then empty, but 11 of 10 is an error, and an end before the
// start gives no bytes. When both are given, the end wins over `count`: `slice(2, 5, count: 1)`
// has 3 bytes.
TEST(Bytes, ConstructorAndMethods) {
  check_cases({
      {"bytes(\"Hello\").len()", "5"},
      {"bytes(\"\")", "bytes(0)"},
      {"array(bytes((123, 160, 22, 0)))", "(123, 160, 22, 0)"},
      {"bytes((256,))", "number must be between 0 and 255"},
      {"bytes((-1,))", "number must be between 0 and 255"},
      {"bytes((1, \"a\"))", "expected integer, found string"},
      {"bytes(1)", "expected string, array, or bytes, found integer"},
      {"let b = bytes((1, 2, 3)); (b.at(0), b.at(-1), b.at(-4, default: none), b.at(5, default: 7))", "(1, 3, none, 7)"},
      {"bytes((1, 2, 3)).at(3)", "byte index out of bounds (index: 3, len: 3) and no default value was specified"},
      {"let b = bytes(range(10)); (b.slice(2).len(), b.slice(2, 5).len(), array(b.slice(-3)), b.slice(5, 2).len())",
       "(8, 3, (7, 8, 9), 0)"},
      {"let b = bytes(range(10)); (b.slice(2, count: 3) == b.slice(2, 5), b.slice(2, 5, count: 1).len(), "
       "b.slice(-2, count: 2).len(), b.slice(10).len())",
       "(true, 3, 0, 0)"},
      {"bytes(range(10)).slice(11)", "byte index out of bounds (index: 11, len: 10)"},
      {"bytes(range(10)).slice(0, 11)", "byte index out of bounds (index: 11, len: 10)"},
      {"bytes(range(10)).slice(-11)", "byte index out of bounds (index: -11, len: 10)"},
      {"bytes(\"a\") + bytes(\"b\") == bytes(\"ab\")", "true"},
      {"bytes(\"ab\") == bytes(\"ab\")", "true"},
      {"bytes(\"ab\") == bytes(\"ba\")", "false"},
  });
}

}  // namespace
}  // namespace zarvo
