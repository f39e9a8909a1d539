// The worlds and the reporting helpers of the driver.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "zarvo/driver/compile.h"
#include "zarvo/foundations/standard_library.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/text/font_set.h"

#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/syntax/file_id.h"

namespace zarvo {
namespace {

FileId id(std::string_view path) { return *syntax::file_id_new(std::nullopt, syntax::project_path_new(path)); }

TEST(MemoryWorld, ServesItsFilesOnly) {
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of("= Hi"));
  world.add_file("images\\cover.png", Bytes::copy_of("png"));
  world.add_file("/bad.zvo", Bytes::copy_of("\xff\xfe"));
  EXPECT_EQ(world.main(), id("/main.zvo"));
  ASSERT_TRUE(world.source(id("/main.zvo")).has_value());
  EXPECT_EQ(world.file(id("/images/cover.png"))->view(), "png");  // backslashes are slashes
  EXPECT_EQ(world.file(id("/other.png")).error().view(), "file not found (searched at /other.png)");
  EXPECT_EQ(world.source(id("/bad.zvo")).error().view(), "file is not valid utf-8");
  std::optional<Datetime> fixed = Datetime{};
  fixed->year = 2024;
  world.set_today(fixed);
  EXPECT_EQ(world.today(std::nullopt)->year, 2024);
  EXPECT_EQ(world.book().size(), 0u);
  EXPECT_FALSE(world.font(0).has_value());
}

// A new world with the same bytes (the next export of an unchanged book) shares the parsed
// tree; other bytes, or the same bytes under another path, are parsed for themselves.
TEST(MemoryWorld, SameBytesShareTheirParsedTree) {
  const auto parse = [](std::string_view path, std::string_view text) {
    MemoryWorld world;
    world.add_file(path, Bytes::copy_of(text));
    return *world.source(id(path));
  };
  const syntax::SourceFile a = parse("/main.zvo", "= Title\nSome *text*.");
  const syntax::SourceFile b = parse("/main.zvo", "= Title\nSome *text*.");
  EXPECT_EQ(&a.root(), &b.root());
  const syntax::SourceFile edited = parse("/main.zvo", "= Title\nSome *more*.");
  EXPECT_NE(&edited.root(), &a.root());
  EXPECT_EQ(edited.text(), "= Title\nSome *more*.");
  const syntax::SourceFile elsewhere = parse("/other.zvo", "= Title\nSome *text*.");
  EXPECT_NE(&elsewhere.root(), &a.root());
  EXPECT_EQ(elsewhere.id(), id("/other.zvo"));
}

// Bytes found to be UTF-8 once are not read through again by the next world; bytes that are not
// are refused however often they are asked for, and after valid texts of the same path and length.
TEST(MemoryWorld, OnlyValidTextIsTakenAfterAnEarlierCompilation) {
  const auto source = [](std::string_view text) {
    MemoryWorld world;
    world.add_file("/main.zvo", Bytes::copy_of(text));
    auto first = world.source(id("/main.zvo"));
    auto again = world.source(id("/main.zvo"));
    EXPECT_EQ(first.has_value(), again.has_value()) << text;
    return first.has_value() ? std::string("ok") : std::string(first.error().view());
  };
  const std::string valid = "= Title\nSome t\xc3\xa9xt.";
  struct Case {
    std::string text;
    const char* answer;
  };
  const Case cases[] = {
      {valid, "ok"},
      {"= Title\nSome t\xc3\x28xt.", "file is not valid utf-8"},  // a broken sequence
      {"= Title\nSome t\xc3", "file is not valid utf-8"},          // cut short
      {valid, "ok"},
      {"= Title\nSome t\xed\xa0\x80t.", "file is not valid utf-8"},  // a surrogate
      {"= Title\nSome t\xc3\xa9xt!", "ok"},
  };
  for (int round = 0; round < 2; ++round)
    for (const Case& c : cases) EXPECT_EQ(source(c.text), c.answer) << round << ": " << c.text;
}

// The parsed tree reads the world's own bytes (a book's chapters are not copied once more for
// it), and keeps them after the world is gone.
TEST(MemoryWorld, SourceReadsTheWorldsBytes) {
  const std::string text = "= Chapter\n\n" + std::string(4096, 'a') + "\n";
  std::optional<syntax::SourceFile> source;
  const char* at = nullptr;
  {
    MemoryWorld world;
    const Bytes bytes = Bytes::copy_of(text);
    at = bytes.view().data();
    world.add_file("/kept.zvo", bytes);
    source = *world.source(id("/kept.zvo"));
  }
  EXPECT_EQ(source->text().data(), at);
  EXPECT_EQ(source->text(), text);
}

TEST(Diagnostics, AccessDeniedHintsComeFromTheWorld) {
  const DiagList denied = message_at_span(Span::detached(), "failed to load file (access denied)");
  DiagList in_memory = denied;
  apply_access_denied_hints(in_memory, MemoryWorld());
  EXPECT_TRUE(in_memory[0].hints.empty());
  DiagList on_disk = denied;
  apply_access_denied_hints(on_disk, DirWorld("/tmp"));
  ASSERT_EQ(on_disk[0].hints.size(), 2u);
  EXPECT_EQ(on_disk[0].hints[1].view(), "you can adjust the project root with the --root argument");
}

TEST(Diagnostics, DeduplicatesBySpanAndMessage) {
  DiagList list = message_at_span(Span::detached(), "a");
  Diagnostic with_hint = list[0];
  with_hint.hints.push_back(Str("h"));
  list.push_back(with_hint);
  list.push_back(message_at_span(Span::detached(), "b")[0]);
  list.push_back(message_at_span(Span::detached(), "a")[0]);
  deduplicate_diagnostics(list);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(list[0].hints.empty());
  EXPECT_EQ(list[1].message.view(), "b");
}

std::string compiled_text(MemoryWorld& world, std::string_view source) {
  static const std::shared_ptr<const FontSet> fonts = [] {
    auto set = std::make_shared<FontSet>();
    (void)set->add_dir("/usr/share/fonts/truetype/dejavu");
    return std::shared_ptr<const FontSet>(std::move(set));
  }();
  world.add_file("/main.zvo", Bytes::copy_of(source));
  world.set_fonts(fonts);
  Tracer tracer;
  auto result = compile(world, tracer);
  if (!result) return "error: " + diagnostics_text(result.error());
  return pages_dump(document_frames(result->paged));
}

TEST(MemoryWorld, EvaluatesWithItsOwnLibrary) {
  const std::string source = "#sys.inputs.at(\"edition\", default: \"none\")";
  Dict inputs;
  inputs.insert(Str("edition"), Value::str(Str("second")));
  MemoryWorld with_inputs;
  with_inputs.set_library(std::make_shared<const Library>(build_standard_library(inputs)));
  EXPECT_NE(compiled_text(with_inputs, source).find("\"second\""), std::string::npos);
  // Without one, the engine's library, whose inputs are empty; the memoised evaluation of the
  // same file is not reused across the two libraries.
  MemoryWorld plain;
  EXPECT_NE(compiled_text(plain, source).find("\"none\""), std::string::npos);
  EXPECT_EQ(plain.library_hash(), MemoryWorld().library_hash());
  EXPECT_NE(with_inputs.library_hash(), plain.library_hash());
}

TEST(Worlds, ListTheirPackages) {
  MemoryWorld memory;
  EXPECT_TRUE(memory.packages().empty());
  const PackageEntry entry{syntax::PackageSpec{Str("preview"), Str("tools"), {1, 2, 3}}, Str("Small tools.")};
  memory.set_packages({entry});
  EXPECT_EQ(memory.packages(), std::vector<PackageEntry>{entry});
  // A directory world lists the versions under namespace/name/ and passes over anything else.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zarvo-packages-" + std::to_string(::getpid()));
  for (const char* sub : {"preview/tools/1.2.3", "preview/tools/0.1.0", "preview/tools/latest", "local/my-pkg/2.0.0",
                          "bad name/x/1.0.0"}) {
    std::filesystem::create_directories(dir / sub);
  }
  std::ofstream(dir / "preview" / "stray.txt") << "x";
  DirWorld disk("/tmp", dir.string());
  std::vector<std::string> found;
  for (const PackageEntry& p : disk.packages()) found.push_back(syntax::package_spec_display(p.spec));
  EXPECT_EQ(found, (std::vector<std::string>{"@local/my-pkg:2.0.0", "@preview/tools:0.1.0", "@preview/tools:1.2.3"}));
  EXPECT_TRUE(DirWorld("/tmp").packages().empty());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zarvo

