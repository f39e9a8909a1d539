/*
 * Covers the way from a written path to a position in a source. Paths are normalised first, a file
 * table then turns each pair of package and path into a small identifier, and a source carries
 * that identifier in the spans of its tree. The later tests go back from spans to byte ranges and
 * paths, and from bytes to lines and columns. Tests with a FileTable of their own can count on
 * identifiers starting at 0; those that use file_id_new must not expect particular values.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "zarvo/syntax/chars.h"
#include "zarvo/syntax/file_id.h"
#include "zarvo/syntax/located.h"
#include "zarvo/syntax/source.h"

namespace zarvo::syntax {
namespace {

// Copies the result into a string because the path it is read from is a temporary.
std::string rooted(std::string_view text) { return std::string(project_path_new(text).rooted()); }

TEST(ProjectPath, Normalisation) {
  ProjectPath main = project_path_new("/main.zvo");
  EXPECT_EQ(main.components(), std::vector<std::string_view>{"main.zvo"});
  EXPECT_EQ(main.rootless(), "main.zvo");
  EXPECT_EQ(project_path_new("main.zvo"), main);
  // "." adds nothing and ".." takes back "b", which leaves "a" and "c.zvo".
  EXPECT_EQ(rooted("a/./b/../c.zvo"), "/a/c.zvo");
  // Empty parts, from a doubled or a trailing slash, are dropped.
  EXPECT_EQ(rooted("a//b/"), "/a/b");
  EXPECT_EQ(rooted(""), "/");
  EXPECT_EQ(project_path_new("").rootless(), "");
}

// A path can never lead above its root: ".." there is dropped.
TEST(ProjectPath, DotDotStopsAtTheRoot) {
  EXPECT_EQ(rooted("../x.zvo"), "/x.zvo");
  EXPECT_EQ(rooted("a/../../x.zvo"), "/x.zvo");
  EXPECT_EQ(rooted("/../../../etc/passwd"), "/etc/passwd");
  ProjectPath chapter = project_path_new("/chapters/one.zvo");
  // Joining starts from /chapters: the first ".." removes it, and the other three have nothing
  // left to remove.
  EXPECT_EQ(project_path_join(chapter, "../../../../secret").rooted(), "/secret");
}

TEST(ProjectPath, Join) {
  ProjectPath chapter = project_path_new("/chapters/one.zvo");
  EXPECT_EQ(project_path_join(chapter, "img/p.png").rooted(), "/chapters/img/p.png");
  // A leading slash makes the joined path start again at the root instead of beside the chapter.
  EXPECT_EQ(project_path_join(chapter, "/img/p.png").rooted(), "/img/p.png");
  EXPECT_EQ(project_path_join(chapter, "../p.png").rooted(), "/p.png");
  // The root has no last component to replace, so the name is simply added.
  EXPECT_EQ(project_path_join(project_path_new("/"), "a.zvo").rooted(), "/a.zvo");
  EXPECT_EQ(project_path_join(project_path_new("/main.zvo"), "data.json").rooted(), "/data.json");
}

TEST(FileTable, InternsPairsOnce) {
  FileTable table;
  ProjectPath path = project_path_new("/lib.zvo");
  PackageSpec spec{"ns", "pkg", {1, 0, 0}};
  FileId a = *table.intern(std::nullopt, path);
  // The spelling without the slash normalises to the same path, so the existing identifier comes
  // back.
  EXPECT_EQ(*table.intern(std::nullopt, project_path_new("lib.zvo")), a);
  FileId b = *table.intern(spec, path);
  EXPECT_NE(a, b);
  // A difference in the patch number alone makes a different package, and so a different file.
  PackageSpec other = spec;
  other.version.patch = 1;
  EXPECT_NE(*table.intern(other, path), b);
  EXPECT_EQ(table.lookup(b)->package, spec);
  EXPECT_EQ(table.lookup(b)->path, path);
  // Identifiers count up from 0, so the table's size is the first one not yet given out.
  EXPECT_EQ(table.lookup(static_cast<FileId>(table.size())), nullptr);
}

// Reaching the limit is a failure the caller gets, not the end of the process.
TEST(FileTable, FullTableIsAnError) {
  FileTable table(3);
  // These take identifiers 0, 1 and 2 and fill the table exactly.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(table.intern(std::nullopt, project_path_new("/f" + std::to_string(i))));
  auto full = table.intern(std::nullopt, project_path_new("/f3"));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), "out of file ids");
  EXPECT_EQ(*table.intern(std::nullopt, project_path_new("/f1")), 1);  // known pairs still resolve
}

TEST(FileTable, TheWholeRangeOfIdentifiers) {
  FileTable table;
  FileId last = 0;
  // Each path is new, so each call uses up one identifier; the last is one below the count because
  // the first is 0.
  for (std::size_t i = 0; i < kMaxFileIds; ++i) last = *table.intern(std::nullopt, project_path_new("/" + std::to_string(i)));
  EXPECT_EQ(last, 65535);
  EXPECT_FALSE(table.intern(std::nullopt, project_path_new("/one-more")));
}

// Threads that intern the same new paths at the same moment all get the same identifiers.
TEST(FileTable, ThreadsAgreeOnIdentifiers) {
  FileTable table;
  constexpr int kThreads = 8, kPaths = 500;
  // Sized in full before the threads start: each thread then writes only to its own row, and no
  // lock is needed for the results.
  std::vector<std::vector<FileId>> ids(kThreads, std::vector<FileId>(kPaths));
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      // Spins until every thread has started, so that the calls to intern overlap instead of
      // running one thread after another.
      while (ready < kThreads) {}
      for (int p = 0; p < kPaths; ++p) ids[t][p] = *table.intern(std::nullopt, project_path_new("/p" + std::to_string(p)));
    });
  }
  for (auto& th : threads) th.join();
  // 8 threads make 4000 calls, but only the 500 distinct paths may take up entries.
  EXPECT_EQ(table.size(), static_cast<std::size_t>(kPaths));
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(ids[t], ids[0]);
}

TEST(SourceFile, NumberedTreeHashesAndRanges) {
  FileId id = *file_id_new(std::nullopt, project_path_new("/chapters/one.zvo"));
  SourceFile source = source_file_new(id, "= Title\n\nA *b* c.\n");
  EXPECT_EQ(source.id(), id);
  EXPECT_EQ(source.root().span().id(), id);
  EXPECT_EQ(source.range(source.root().span()), (ByteRange{0, source.text().size()}));
  EXPECT_EQ(source.range(Span::detached()), std::nullopt);
  FileId other = *file_id_new(std::nullopt, project_path_new("/other.zvo"));
  // The number exists in this source, but the span names another file, and that alone must make
  // the lookup fail.
  EXPECT_EQ(source.range(*Span::from_number(other, source.root().span().number())), std::nullopt);

  // The strong element's range, found back from its span.
  LocatedNode strong = *LocatedNode::root(source.root()).children().next_back();
  while (strong.kind() != SyntaxKind::Strong) strong = *strong.prev_sibling();
  // "= Title" and two newlines take bytes 0 to 8, "A " takes 9 and 10, so "*b*" covers 11 up to,
  // not including, 14.
  EXPECT_EQ(source.range(strong.span()), (ByteRange{11, 14}));

  SourceFile same = source_file_new(id, "= Title\n\nA *b* c.\n");
  EXPECT_EQ(same.text_hash(), source.text_hash());
  EXPECT_EQ(same.root_hash(), source.root_hash());
  SourceFile elsewhere = source_file_new(other, "= Title\n\nA *b* c.\n");
  // The text hash depends on the text alone, while the root hash also changes with the file.
  EXPECT_EQ(elsewhere.text_hash(), source.text_hash());
  EXPECT_NE(elsewhere.root_hash(), source.root_hash());  // spans carry the file
  SourceFile changed = source_file_new(id, "= Title\n\nA *b* d.\n");
  EXPECT_NE(changed.text_hash(), source.text_hash());
}

// A source made over a text kept elsewhere reads that text in place, for as long as it lives,
// and is the source a copy of the text makes; so is one of a text too short to leave its string.
TEST(SourceFile, KeptTextIsReadInPlace) {
  FileId id = *file_id_new(std::nullopt, project_path_new("/kept.zvo"));
  const std::string text = "= Title\n\nA *b* c, with $x^2$ in it.\n";
  auto holder = std::make_shared<const std::string>(text);
  // Remembered before the holder is given up, to show afterwards that the source reads the same
  // storage and not a copy.
  const char* const at = holder->data();
  SourceFile kept = SourceFile::make_kept(id, *holder, holder);
  holder.reset();  // the source holds it now
  EXPECT_EQ(kept.text().data(), at);
  EXPECT_EQ(kept.text(), text);
  const SourceFile copied = source_file_new(id, text);
  EXPECT_EQ(kept.text_hash(), copied.text_hash());
  EXPECT_EQ(kept.root_hash(), copied.root_hash());
  EXPECT_EQ(kept.range(kept.root().span()), (ByteRange{0, text.size()}));
  EXPECT_EQ(kept.lines().line_count(), copied.lines().line_count());
  for (const std::string_view small : {"", "*a*", "= Hi"}) {
    const SourceFile own = source_file_new(id, std::string(small));
    EXPECT_EQ(own.text(), small);
    EXPECT_EQ(SourceFile::make_kept(id, small, nullptr).text(), small);  // no holder: a copy
  }
}

TEST(SourceFile, LineIndex) {
  FileId id = *file_id_new(std::nullopt, project_path_new("/lines.zvo"));
  // The bytes are: "ab" 0-1, CR LF 2-3, "c" 4, "é" 5-6, "d" 7, LF 8, "e" 9, U+2028 10-12, "f" 13.
  // The lines therefore start at 0, 4, 9 and 13, and the text is 14 bytes long.
  SourceFile source = source_file_new(id, "ab\r\nc\u00E9d\ne\u2028f");
  EXPECT_EQ(source.lines().line_count(), 4u);
  EXPECT_EQ(source.byte_to_line(0), 0u);
  EXPECT_EQ(source.byte_to_line(3), 0u);  // inside the CR LF break
  EXPECT_EQ(source.byte_to_line(4), 1u);
  EXPECT_EQ(source.byte_to_column(7), 2u);  // after "cé": two characters
  EXPECT_EQ(source.line_to_byte(2), 9u);
  EXPECT_EQ(source.line_column_to_byte(1, 2), 7u);
  EXPECT_EQ(source.line_column_to_byte(1, 99), 8u);  // the line's end, before its break
  // The position just past the last byte still belongs to the last line; one further belongs to
  // none.
  EXPECT_EQ(source.byte_to_line(source.text().size()), 3u);
  EXPECT_EQ(source.byte_to_line(source.text().size() + 1), std::nullopt);
  EXPECT_EQ(source.line_to_byte(4), std::nullopt);
}

// The line starts the index finds, eight bytes at a time, are those a walk byte by byte finds,
// wherever the breaks fall among the eight.
TEST(SourceFile, LineIndexFindsEveryBreakWhereverItFalls) {
  const std::string breaks[] = {"\n", "\r", "\r\n", "\v", "\f", "\u0085", "\u2028", "\u2029"};
  // Near misses that a search by single bytes could take for breaks: U+2030 shares its first two
  // bytes with U+2028, "é" ends in the same byte as U+2029, and tab and 0x0E lie next to the range
  // from LF to CR.
  const std::string others[] = {"\u00E9", "\u2030", "\t", "\x0E", "\x7F", "\u00C2"};
  for (const std::string& brk : breaks) {
    // Offsets 0 to 16 put the break at each place within a group of eight, and across the border
    // between two groups.
    for (std::size_t at = 0; at < 17; ++at) {
      std::string text(24, 'a');
      text.insert(at, brk);
      // Two breaks in a row at the end also test an empty line and a text that ends in a break.
      text += others[at % std::size(others)] + brk + brk;
      std::vector<std::size_t> expected{0};
      for (std::size_t i = 0; i < text.size();) {
        // eat_newline moves `i` past a break it finds, so `i` is then the next line's start; CR LF
        // counts as one break.
        if (eat_newline(text, i)) {
          expected.push_back(i);
        } else {
          ++i;
        }
      }
      const LineIndex lines(text);
      ASSERT_EQ(lines.line_count(), expected.size()) << at;
      for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(lines.line_to_byte(k), expected[k]) << at;
    }
  }
}

TEST(FileId, ResolvePathAtSpan) {
  auto detached = resolve_path_at_span(Span::detached(), "data.json");
  // A detached span names no file, so there is nothing to resolve against.
  ASSERT_FALSE(detached);
  EXPECT_EQ(detached.error(), "cannot access file system from here");

  PackageSpec spec{"shelf", "tables", {1, 2, 0}};
  FileId in_package = *file_id_new(spec, project_path_new("/chapters/one.zvo"));
  SourceFile source = source_file_new(in_package, "x");
  FileId data = *resolve_path_at_span(source.root().span(), "data.json");
  EXPECT_EQ(file_id_path(data).rooted(), "/chapters/data.json");
  // The package comes from the file the span lies in; the relative path does not mention it.
  EXPECT_EQ(file_id_package(data), spec);
  FileId manifest = *file_id_new(spec, project_path_new("zarvo.toml"));
  EXPECT_EQ(file_id_path(*file_id_join(manifest, "lib.zvo")).rooted(), "/lib.zvo");
}

}  // namespace
}  // namespace zarvo::syntax
