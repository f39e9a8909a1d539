// A document realized in slices between its own page breaks, each slice cached: after an edit,
// the realization made from the slices the edit left and those it touched must be the one a
// realization of the edited document from nothing gives, to its locations, chains and delayed
// errors.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "realize_harness.h"
#include "zarvo/eval/compile_budget.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/utils/memo.h"

namespace zarvo {
namespace {

// The book's files, each chapter one of its own, as the print export writes them (an edit
// leaves the other files, and the places in them, as they were).
class BookFiles final : public World {
 public:
  FileId add(std::string_view path, std::string text) {
    const FileId id = *syntax::file_id_new(std::nullopt, syntax::project_path_new(path));
    files_.emplace(id, std::move(text));
    return id;
  }
  StrResult<syntax::SourceFile> source(FileId id) const override {
    auto it = files_.find(id);
    if (it == files_.end()) return std::unexpected(Str("file not found"));
    return syntax::SourceFile::make(id, it->second);
  }
  StrResult<Bytes> file(FileId) const override { return std::unexpected(Str("file not found")); }

 private:
  std::map<FileId, std::string> files_;
};

struct Realization {
  std::string tree;  // the tree as text, or the error
  Hash128 content;   // the document's hash: every location of its elements included
  Hash128 trunk;
  std::vector<Location> located;
  std::vector<std::string> delayed;
  bool operator==(const Realization&) const = default;
};

// Evaluated from the files, then realized through the cache.
Realization realize_book(const BookFiles& world, FileId main) {
  Route route;
  Tracer tracer;
  Engine engine{&world, &route};
  engine.tracer.emplace(tracer);
  Locator locator;
  engine.locator = &locator;
  auto source = world.source(main);
  auto module = eval_source(engine, *source);
  EXPECT_TRUE(module) << (module ? "" : module.error()[0].message.str());
  if (!module) return {};
  RealizeArenas arenas;
  const StyleChain root;
  auto realized = realize_root(engine, arenas, module_content(*module), root);
  Realization out;
  if (!realized) {
    out.tree = "error: " + realized.error()[0].message.str();
    return out;
  }
  out.tree = realized_tree_text(*realized, {.source = &*source});
  out.content = content_hash128(realized->content);
  out.trunk = style_chain_hash128(realized->styles);
  for (const Content& c : arenas.located()) out.located.push_back(*c.record()->location);
  for (const Diagnostic& d : tracer.delayed()) out.delayed.push_back(d.message.str());
  return out;
}

// A chapter of a few hundred items (words and spaces between them), opening on a page of its
// own with its heading and a mark that every chapter shows (the same element, from the same
// place: located, each is told from the others by the number of those before it).
std::string chapter(int n, std::string_view extra = "") {
  std::string text =
      "#import \"/marks.zvo\": mark\n#pagebreak(weak: true)\n= Chapter " + std::to_string(n) + "\n#mark\n";
  for (int p = 0; p < 12; ++p) {
    text += "Paragraph " + std::to_string(p) + " of chapter " + std::to_string(n) + ":";
    for (int w = 0; w < 20; ++w) text += " word #h(1pt) " + std::to_string(w);
    text += ".\n\n";
    if (p == 8) text += std::string(extra);
  }
  return text;
}

// The book with an extra piece of markup in each chapter; `rule` comes first.
Realization realize_text(const std::vector<std::string>& extras,
                         std::string_view rule = "#show linebreak: it => it\n") {
  BookFiles world;
  world.add("/marks.zvo", "#let mark = [= Mark]\n");
  std::string main = std::string(rule) +
                     "#set document(title: [Book])\n#set page(width: 200pt, height: 300pt, numbering: \"i\")\n"
                     "#set par(justify: true)\n#show heading: set par(leading: 1em)\n"
                     "#show heading.where(level: 2): it => panic(\"late\")\nFront matter.\n#pagebreak()\n"
                     "#set page(numbering: \"1\")\n";
  for (std::size_t i = 0; i < extras.size(); ++i) {
    const std::string path = "/chapter-" + std::to_string(i + 1) + ".zvo";
    world.add(path, chapter(static_cast<int>(i + 1), extras[i]));
    main += "#include \"" + path + "\"\n";
  }
  return realize_book(world, world.add("/main.zvo", std::move(main)));
}

// The tree without its first line, the trunk's styles.
std::string below_trunk(const std::string& tree) { return tree.substr(tree.find('\n') + 1); }

// After each edit, the book realized with the slices of the book before it reads as the edited
// book realized from nothing, and as the edited book realized whole: a rule on page breaks (one
// that changes nothing) leaves it uncut.
TEST(RealizeSlices, AnEditedBookReadsAsRealizedFromNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> before, after;
    const char* shows;  // in the edited tree
  };
  const std::vector<std::string> plain(5, "");
  auto with = [&](std::size_t i, std::string extra) {
    std::vector<std::string> extras = plain;
    extras[i] = std::move(extra);
    return extras;
  };
  const Case cases[] = {
      {"nothing", plain, plain, "Chapter 5"},
      {"a word of one chapter", plain, with(2, "Edited words.\n\n"), "Edited words."},
      {"set rules that reach the chapters after", plain,
       with(1, "#set par(first-line-indent: 1em)\n#set page(margin: 30pt)\nIndented words.\n\n"), "Indented words."},
      {"a page break of its own", plain, with(0, "A page.\n#pagebreak()\nAnother page.\n\n"), "Another page."},
      {"a mark less before the rest", with(0, "#mark\n"), plain, "Chapter 5"},
      {"tags the flow keeps across a page break", plain,
       with(1, "#set page(margin: 40pt)\n#v(1em, weak: true) <kept>\n#pagebreak(weak: true)\nAfter the tag.\n\n"),
       "After the tag."},
      {"a failing rule in one chapter", plain, with(3, "== Sub\n"), "Chapter 4"},
      {"a document rule after the content", plain, with(2, "#set document(author: \"A\")\n"),
       "error: document set rules must appear before any content"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    memo_evict(0);
    (void)realize_text(c.before);
    const Realization edited = realize_text(c.after);
    memo_evict(0);
    const Realization cold = realize_text(c.after);
    const Realization whole = realize_text(c.after, "#show pagebreak: it => it\n");
    EXPECT_EQ(edited.tree, cold.tree);
    EXPECT_TRUE(edited == cold);
    EXPECT_EQ(below_trunk(cold.tree), below_trunk(whole.tree));
    EXPECT_EQ(cold.content, whole.content);
    EXPECT_EQ(cold.located, whole.located);
    EXPECT_EQ(cold.delayed, whole.delayed);
    EXPECT_NE(edited.tree.find(c.shows), std::string::npos) << edited.tree;
  }
}

// The bound on a document's pages counts the pages of every chapter, reused or not: a chapter
// that grows by a page takes the book past it.
TEST(RealizeSlices, ThePageBoundCountsReusedChapters) {
  memo_evict(0);
  CompileBudget budget(kMaxDocumentImageBytes, kMaxDocumentTextBytes, 6);  // the front matter and five chapters
  const CompileBudgetScope within(budget);
  EXPECT_EQ(realize_text(std::vector<std::string>(5, "")).tree.find("error"), std::string::npos);
  const Realization grown = realize_text({"A page.\n#pagebreak()\nAnother page.\n\n", "", "", "", ""});
  EXPECT_EQ(grown.tree.rfind("error: the layout of this document needs more than 6", 0), 0u)
      << grown.tree.substr(0, 200);
}

// What a show rule makes of a page break stays with the content around it: text it adds after
// the break opens the next page.
TEST(RealizeSlices, WhatARuleAddsToAPageBreakIsKept) {
  for (const char* rule :
       {"#show pagebreak: it => it + [Added.]\n", "#show heading: it => pagebreak() + [Added.] + it\n"}) {
    SCOPED_TRACE(rule);
    const Realization r = realize_text(std::vector<std::string>(3, ""), rule);
    std::size_t added = 0;
    for (std::size_t at = r.tree.find("Added."); at != std::string::npos; at = r.tree.find("Added.", at + 1)) ++added;
    EXPECT_GE(added, 3u) << r.tree;
  }
}

}  // namespace
}  // namespace zarvo
