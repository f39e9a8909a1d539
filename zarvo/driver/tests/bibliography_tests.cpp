// Bibliographies and citations in whole compilations: loading and its errors, citation styles,
// the works of a document (groups, forms, `full`, note styles, links) and the reference list.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "compile_harness.h"
#include "zarvo/driver/compile.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/frame_dump.h"

namespace zarvo {
namespace {

using compile_test::test_fonts;

constexpr std::string_view kRefs =
    "@book{knuth, author = {Knuth, Donald E.}, title = {The TeXbook}, publisher = {Addison-Wesley}, year = {1984},"
    " url = {https://example.com/texbook}}\n"
    "@article{lamport, author = {Lamport, Leslie}, title = {Time, Clocks}, journal = {Communications},"
    " volume = {21}, pages = {558--565}, year = {1978}, doi = {10.1145/359545.359563}}\n"
    "@misc{bad, title = {Bad Link}, url = {javascript:alert(1)}, year = {2001}}\n";

// Without white space: the dump splits lines and runs where the layout does.
std::string squeezed(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\n') out += c;
  }
  return out;
}

struct Result {
  bool ok = false;
  std::string text;     // the pages' texts, without white space
  std::string message;  // the first error
  std::size_t errors = 0;
  std::vector<std::string> warnings;
};

Result compile_files(std::string main, std::map<std::string, std::string> files = {{"/refs.bib", std::string(kRefs)}}) {
  MemoryWorld world;
  world.add_file("/main.zvo", Bytes::copy_of(main));
  for (const auto& [path, data] : files) world.add_file(path, Bytes::copy_of(data));
  world.set_fonts(test_fonts());
  Tracer tracer;
  auto out = compile(world, tracer);
  Result r;
  for (const auto& w : tracer.warnings()) r.warnings.emplace_back(w.message.view());
  r.ok = out.has_value();
  if (!out) {
    r.errors = out.error().size();
    r.message = std::string(out.error()[0].message.view());
    return r;
  }
  const std::string dump = pages_dump(document_frames(out->paged));
  for (std::size_t at = dump.find("text \""); at != std::string::npos; at = dump.find("text \"", at + 1)) {
    const std::size_t start = at + 6;
    const std::size_t end = dump.find('"', start);
    if (end == std::string::npos) break;
    r.text += squeezed(dump.substr(start, end - start));
  }
  return r;
}

TEST(CompileBibliography, LoadingErrorsAreReportedAtThePath) {
  struct Case {
    const char* source;
    std::map<std::string, std::string> files;
    const char* message;  // the whole first message
  };
  const std::map<std::string, std::string> refs{{"/refs.bib", std::string(kRefs)}};
  const Case cases[] = {
      {"#bibliography()", refs, "missing argument: path to bibliography file"},
      {"#bibliography(1)", refs, "expected string or array, found integer"},
      {"#bibliography((\"refs.bib\", 2))", refs, "expected string, found integer"},
      {"#bibliography(\"missing.bib\")", refs, "file not found (searched at /missing.bib)"},
      {"#bibliography(\"bad.bib\")", {{"/bad.bib", "@book{a, title={\xff}}"}}, "file is not valid utf-8"},
      // The text test comes before the extension test.
      {"#bibliography(\"bad.txt\")", {{"/bad.txt", "\xff"}}, "file is not valid utf-8"},
      {"#bibliography(\"refs.json\")", {{"/refs.json", "{}"}},
       "unknown bibliography format (must be .yml/.yaml or .bib)"},
      {"#bibliography(\"refs\")", {{"/refs", "x"}}, "unknown bibliography format (must be .yml/.yaml or .bib)"},
      {"#bibliography((\"refs.bib\", \"refs.bib\"))", refs, "duplicate bibliography keys: knuth, lamport, bad"},
      {"#bibliography((\"a.bib\", \"b.bib\", \"c.bib\"))",
       {{"/a.bib", "@book{x, title={A}}"}, {"/b.bib", "@book{x, title={B}}"}, {"/c.bib", "@book{x, title={C}}"}},
       "duplicate bibliography keys: x, x"},
      {"#bibliography(\"refs.bib\", style: \"nope\")", refs, "unknown style: `nope`"},
      {"#bibliography(\"refs.bib\", style: \"APA\")", refs, "unknown style: `APA`"},
      {"#bibliography(\"refs.bib\", style: \"x.xml\")", refs, "unknown style: `x.xml`"},
      {"#bibliography(\"refs.bib\", style: \"missing.CSL\")", refs, "file not found (searched at /missing.CSL)"},
      {"#bibliography(\"refs.bib\", style: 1)", refs, "expected string, found integer"},
      {"#bibliography(\"refs.bib\", full: 1)", refs, "expected boolean, found integer"},
      {"#cite(<knuth>)", refs, "the document does not contain a bibliography"},
      {"#cite(<knuth>)\n#bibliography(\"refs.bib\")\n#bibliography(\"refs.bib\")", refs,
       "multiple bibliographies are not yet supported"},
      {"#cite(<nope>)\n#bibliography(\"refs.bib\")", refs, "key `nope` does not exist in the bibliography"},
      {"#cite(<knuth>, form: \"Normal\")", refs,
       "expected \"normal\", \"prose\", \"full\", \"author\", \"year\", or none"},
      {"#cite(\"knuth\")", refs, "expected label, found string"},
      {"#cite(<knuth>, style: \"nope\")\n#bibliography(\"refs.bib\")", refs, "unknown style: `nope`"},
      {"#bibliography(\"refs.bib\", style: \"dep.csl\")",
       {{"/refs.bib", std::string(kRefs)},
        {"/dep.csl", "<?xml version=\"1.0\"?><style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"in-text\" "
                     "version=\"1.0\"><info><title>D</title><id>d</id><link href=\"http://x/apa\" "
                     "rel=\"independent-parent\"/></info></style>"}},
       "failed to load CSL style (expected an independent style but got a dependent style)"},
      {"= K <knuth>\n@knuth\n#bibliography(\"refs.bib\")", refs, "label occurs in the document and its bibliography"},
  };
  for (const Case& c : cases) {
    const Result r = compile_files(c.source, c.files);
    EXPECT_FALSE(r.ok) << c.source;
    EXPECT_EQ(r.message, c.message) << c.source;
  }
  // Thousands of duplicates: the first few are named and the rest counted.
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "@misc{k" + std::to_string(i) + ", title = {T}}\n";
  const Result r = compile_files("#bibliography((\"a.bib\", \"b.bib\"))", {{"/a.bib", many}, {"/b.bib", many}});
  EXPECT_EQ(r.message, "duplicate bibliography keys: k0, k1, k2, k3, k4, k5, k6, k7, k8, k9 and 4990 more");
}

// What real files hold: a macro defined in another file, an e-mail address in a comment line,
// a set of works. The file loads, the compile warns of the macro, and the set cites its members.
TEST(CompileBibliography, RealFilesLoadWithWarningsAndSets) {
  const std::string refs =
      "% Maintained by someone@example.org\n"
      "@article{lamport, author = {Lamport, Leslie}, title = {Time, Clocks}, journal = j-CACM, year = {1978}}\n"
      "@book{knuth, author = {Knuth, Donald E.}, title = {The TeXbook}, year = {1984}}\n"
      "@set{both, entryset = {knuth, lamport, gone}}\n";
  const Result r = compile_files("See @both[p. 7] and @knuth.\n#bibliography(\"refs.bib\")", {{"/refs.bib", refs}});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_NE(r.text.find(squeezed("See [1], [2, p. 7] and [1].")), std::string::npos) << r.text;
  EXPECT_NE(r.text.find(squeezed("[1] D. E. Knuth")), std::string::npos) << r.text;
  EXPECT_NE(r.text.find(squeezed("[2] L. Lamport")), std::string::npos) << r.text;
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"refs.bib:2: undefined macro `j-CACM`, read as empty",
                                                  "refs.bib: set `both` names `gone`, which is not in the bibliography"}));
}

TEST(CompileBibliography, ParserErrorsNameTheFileAndLine) {
  const Result bib = compile_files("#bibliography(\"refs.bib\")", {{"/refs.bib", "@book{a, title={A}}\n\n\n\n@book{"}});
  ASSERT_FALSE(bib.ok);
  EXPECT_EQ(bib.message.rfind("failed to parse BibLaTeX file (refs.bib:5: ", 0), 0u) << bib.message;
  const Result yaml = compile_files("#bibliography(\"refs.yml\")", {{"/refs.yml", "a: [b\n"}});
  ASSERT_FALSE(yaml.ok);
  EXPECT_EQ(yaml.message.rfind("failed to parse YAML (", 0), 0u) << yaml.message;
  // Of two broken files only the first is reported.
  const Result two = compile_files("#bibliography((\"a.yml\", \"b.bib\"))", {{"/a.yml", "a: [b\n"}, {"/b.bib", "@book{"}});
  EXPECT_EQ(two.message.rfind("failed to parse YAML (", 0), 0u) << two.message;
}

TEST(CompileBibliography, WorksFollowTheStyleAndTheForms) {
  struct Case {
    std::string source;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::string bib = "\n#bibliography(\"refs.bib\"";
  const Case cases[] = {
      // Numbered in order of first citation; only cited works are listed; capital extensions.
      {"See @lamport and @knuth.\n#bibliography(\"refs.BIB\")",
       {"See [1] and [2].", "[1] L. Lamport", "[2] D. E. Knuth"}, {"Bad Link"}},
      // Two citations with a space between them form one group; the supplement is the locator.
      {"See @knuth @lamport[p. 7]." + bib + ")", {"See [1], [2, p. 7]."}, {}},
      // A citation of form none is listed but shows nothing.
      {"A #cite(<lamport>, form: none)B." + bib + ")", {"A B.", "[1] L. Lamport"}, {"[1]B"}},
      // `full` lists every work; uncited ones after the cited, in file order.
      {"@lamport" + bib + ", full: true)", {"[1] L. Lamport", "[2] D. E. Knuth", "[3]", "Bad Link"}, {}},
      // An author-date style: no prefixes, a hanging indent, names first.
      {"@knuth and @lamport." + bib + ", style: \"apa\")",
       {"(Knuth, 1984) and (Lamport, 1978).", "Knuth, D. E. (1984)."}, {"[1]"}},
      // Citations of different forms are no group: each keeps its form and its place, with the
      // space between them; a hidden one goes with its neighbours.
      {"A @lamport #cite(<knuth>, form: \"prose\") B" + bib + ", style: \"apa\")",
       {"A (Lamport, 1978) Knuth (1984) B"}, {"Knuth (1984); Lamport", "Lamport, 1978 B"}},
      {"A #cite(<knuth>, form: \"prose\") @lamport B" + bib + ", style: \"apa\")",
       {"A Knuth (1984) (Lamport, 1978) B"}, {}},
      {"A @lamport #cite(<bad>, form: none) @knuth B" + bib + ", style: \"apa\")",
       {"A (Knuth, 1984; Lamport, 1978) B"}, {}},
      // A group's style comes from its first citation.
      {"#cite(<knuth>, style: \"apa\") @lamport" + bib + ")", {"(Knuth, 1984; Lamport, 1978)"}, {}},
      // Titles: localised, none, custom.
      {"#set text(lang: \"de\")\n@knuth" + bib + ")", {"Bibliographie"}, {"Bibliography"}},
      {"#set text(lang: \"el\")\n@knuth" + bib + ")", {"Βιβλιογραφία"}, {}},
      {"@knuth" + bib + ", title: none)", {"[1] D. E. Knuth"}, {"Bibliography"}},
      {"@knuth" + bib + ", title: [Works Cited])", {"Works Cited"}, {"Bibliography"}},
      // An empty list of files loads nothing and lists nothing.
      {"#bibliography(())", {"Bibliography"}, {"[1]"}},
      // Set rules of both elements apply.
      {"#set cite(form: \"year\")\n#set bibliography(style: \"apa\")\n@knuth" + bib + ")", {"(1984)"}, {"Knuth, 1984"}},
  };
  for (const Case& c : cases) {
    const Result r = compile_files(c.source, {{"/refs.bib", std::string(kRefs)}, {"/refs.BIB", std::string(kRefs)}});
    ASSERT_TRUE(r.ok) << c.source << ": " << r.message;
    for (const std::string& p : c.present) {
      EXPECT_NE(r.text.find(squeezed(p)), std::string::npos) << c.source << "\n" << r.text;
    }
    for (const std::string& a : c.absent) {
      EXPECT_EQ(r.text.find(squeezed(a)), std::string::npos) << c.source << "\n" << r.text;
    }
  }
}

TEST(CompileBibliography, NoteStylesPutNormalCitationsIntoFootnotes) {
  const Result r = compile_files(
      "One @knuth[8]. Four #cite(<lamport>, form: \"prose\").\n"
      "#bibliography(\"refs.bib\", style: \"chicago-notes\")");
  ASSERT_TRUE(r.ok) << r.message;
  // The normal citation became a footnote; the prose one stays in the text.
  EXPECT_NE(r.text.find(squeezed("One ¹. Four Lamport")), std::string::npos) << r.text;
  EXPECT_NE(r.text.find(squeezed("¹ Knuth, The TeXbook, 8.")), std::string::npos) << r.text;
}

TEST(CompileBibliography, APlainSupplementIsTheLocatorTheStyleCompares) {
  // A second citation of the same work at another place is ibid with a locator, at the same
  // place plain ibid.
  const std::string csl =
      "<?xml version=\"1.0\"?><style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"note\" version=\"1.0\">"
      "<info><title>N</title><id>n</id></info><citation><layout><choose>"
      "<if position=\"ibid-with-locator\"><text value=\"IbidAt\"/></if>"
      "<else-if position=\"ibid\"><text value=\"IbidSame\"/></else-if>"
      "<else><text variable=\"title\"/></else></choose></layout></citation></style>";
  const Result r = compile_files("A @knuth[p. 8]. B @knuth[p. 9]. C @knuth[p. 9].\n#bibliography(\"refs.bib\")",
                                 {{"/refs.bib", std::string(kRefs)}, {"/n.csl", csl}});
  ASSERT_TRUE(r.ok) << r.message;
  const Result notes = compile_files(
      "#set cite(style: \"n.csl\")\nA @knuth[p. 8]. B @knuth[p. 9]. C @knuth[p. 9].\n#bibliography(\"refs.bib\")",
      {{"/refs.bib", std::string(kRefs)}, {"/n.csl", csl}});
  ASSERT_TRUE(notes.ok) << notes.message;
  EXPECT_NE(notes.text.find(squeezed("¹ The TeXbook ² IbidAt ³ IbidSame")), std::string::npos) << notes.text;
}

TEST(CompileBibliography, IbidInNotesLooksPastCitationsInTheText) {
  // A prose citation stays in the text; the next note still refers back to the note before it.
  const std::string csl =
      "<?xml version=\"1.0\"?><style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"note\" version=\"1.0\">"
      "<info><title>N</title><id>n</id></info><citation><layout><choose>"
      "<if position=\"ibid\"><text value=\"IbidSame\"/></if>"
      "<else><text variable=\"title\"/></else></choose></layout></citation></style>";
  const Result r = compile_files(
      "#set cite(style: \"n.csl\")\nA @knuth. B #cite(<lamport>, form: \"prose\"). C @knuth.\n#bibliography(\"refs.bib\")",
      {{"/refs.bib", std::string(kRefs)}, {"/n.csl", csl}});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_NE(r.text.find(squeezed("¹ The TeXbook ² IbidSame")), std::string::npos) << r.text;
}

TEST(CompileBibliography, AStyleWithoutBibliographyFormatsCitationsOnly) {
  const std::string csl =
      "<?xml version=\"1.0\"?><style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"in-text\" version=\"1.0\">"
      "<info><title>T</title><id>t</id></info><citation><layout prefix=\"&lt;\" suffix=\"&gt;\">"
      "<text variable=\"title\"/></layout></citation></style>";
  const Result cite_only =
      compile_files("#cite(<knuth>, style: \"t.csl\")\n#bibliography(\"refs.bib\")", {{"/refs.bib", std::string(kRefs)},
                                                                                     {"/t.csl", csl}});
  EXPECT_TRUE(cite_only.ok) << cite_only.message;
  EXPECT_NE(cite_only.text.find("<TheTeXbook>"), std::string::npos) << cite_only.text;
  const Result listed = compile_files("@knuth\n#bibliography(\"refs.bib\", style: \"t.csl\")",
                                      {{"/refs.bib", std::string(kRefs)}, {"/t.csl", csl}});
  EXPECT_EQ(listed.message, "CSL style is not suitable for bibliographies");
}

TEST(CompileBibliography, StyleAndPathFieldsReadBack) {
  const Result r = compile_files(
      "#let b = bibliography(\"refs.bib\", style: \"apa\")\n"
      "#let f = bibliography(\"refs.bib\", style: \"t.csl\")\n"
      "#(repr(b.style) == \"\\\"apa\\\"\") #(repr(f.style) == \"..\") #(b.path == (\"refs.bib\",)) "
      "#b.has(\"full\") #b.has(\"bibliography\") #(bibliography((\"refs.bib\",)).path == b.path) "
      "#(type(b.style) == type(f.style)) #b.has(\"lang\")",
      {{"/refs.bib", std::string(kRefs)},
       {"/t.csl",
        "<?xml version=\"1.0\"?><style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"in-text\" version=\"1.0\">"
        "<info><title>T</title><id>t</id></info><citation><layout><text variable=\"title\"/></layout></citation>"
        "</style>"}});
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.text, "truetruetruefalsefalsetruetruefalse");
}

}  // namespace
}  // namespace zarvo
