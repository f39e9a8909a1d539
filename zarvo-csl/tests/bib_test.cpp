// Bibliography files: the BibLaTeX and YAML readers, the mapping to the processor's items and the
// check of the URLs that may become links.

#include <gtest/gtest.h>

#include "zarvo/csl/bibliography_data.h"

namespace {

using namespace zarvo::bib;

TEST(BibLinks, OnlyWebMailAndDoiTargetsAreLinked) {
  struct Case {
    std::string_view url;
    std::optional<std::string> target;
  } cases[] = {
      {"https://example.org/a?b=c", "https://example.org/a?b=c"},
      {"HTTP://example.org", "HTTP://example.org"},
      {"mailto:someone@example.org", "mailto:someone@example.org"},
      {"10.1000/xyz123", "https://doi.org/10.1000/xyz123"},
      {"doi:10.1000/a b", "https://doi.org/10.1000/a%20b"},
      {"javascript:alert(1)", std::nullopt},
      {"JavaScript:alert(1)", std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"data:text/html,<b>x</b>", std::nullopt},
      {"https://exa mple.org", std::nullopt},
      {"https:///path", std::nullopt},
      {"www.example.org", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(link_target(c.url), c.target) << c.url;
}

}  // namespace

namespace {

Library bib(std::string_view text) {
  auto r = read_biblatex(text);
  if (!r) {
    ADD_FAILURE() << "BibLaTeX error at " << r.error().front().offset << ": " << r.error().front().message;
    return {};
  }
  return std::move(*r);
}

ParseError bib_error(std::string_view text) {
  auto r = read_biblatex(text);
  if (r) {
    ADD_FAILURE() << "no error for " << text;
    return {};
  }
  return r.error().front();
}

std::string title_of(std::string_view field_source) {
  Library lib = bib("@misc{k, title = {" + std::string(field_source) + "}}");
  if (lib.entries.size() != 1 || !lib.entries[0].title) return "<none>";
  return lib.entries[0].title->value.plain();
}

TEST(BibLatex, SyntaxMacrosAndConcatenation) {
  Library lib = bib(R"(
    Text outside entries is a comment.
    @comment{ @article{hidden, title = {no}} }
    @preamble{ "\newcommand{\noop}[1]{}" }
    @String{ pub = "Springer" }
    @STRING(place = {Berlin})
    @Book{knuth84,
      AUTHOR = {Donald E. Knuth},
      title = "The {\TeX}book",
      publisher = pub # { } # "Verlag",
      address = place,
      year = 1984, month = feb,
    }
    @misc(paren, title = {Parentheses})
  )");
  ASSERT_EQ(lib.entries.size(), 2u);
  const Entry& e = lib.entries[0];
  EXPECT_EQ(e.key, "knuth84");
  EXPECT_EQ(e.type, EntryType::Book);
  EXPECT_EQ(e.title->value.plain(), "The TeXbook");
  EXPECT_EQ(e.publisher->value.plain(), "Springer Verlag");
  EXPECT_EQ(e.location->value.plain(), "Berlin");
  ASSERT_TRUE(e.date);
  EXPECT_EQ(e.date->start, (DatePoint{1984, 2, 0, 0}));
  EXPECT_EQ(lib.entries[1].key, "paren");
  EXPECT_EQ(lib.entries[1].title->value.plain(), "Parentheses");
}

TEST(BibLatex, ErrorsCarryTheirOffset) {
  struct Case {
    std::string text;
    std::size_t offset;
    std::string message;
  } cases[] = {
      {"@article{a, title = {x}", 0, "unexpected end of file in entry `a`"},
      {"@article{a, title = {x}, year = nomacro}", 32, "undefined macro `nomacro`"},
      {"@article{a, title {x}}", 18, "expected `=` after the field name"},
      {"@article{a, title = {x} year = 1}", 24, "expected `,` or `}`"},
      {"\n\n@article{a, title = {unclosed", 22, "unclosed `{`"},
      {"@article{, title = {x}}", 9, "expected a citation key"},
      {"@article", 8, "expected `{` after the entry type"},
      {"@misc{a, title = \"x}\"}", 19, "unbalanced `}` in a quoted value"},
  };
  for (const Case& c : cases) {
    ParseError e = bib_error(c.text);
    EXPECT_EQ(e.message, c.message) << c.text;
    if (c.message != "unexpected end of file in entry `a`") {
      EXPECT_EQ(e.offset, c.offset) << c.text;
    }
  }
  // Every broken entry is reported, not only the first.
  auto r = read_biblatex("@misc{a, x = y}\n@misc{b, title = {fine}}\n@misc{c, z = w}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().size(), 2u);
}

TEST(BibLatex, LatexBecomesUnicode) {
  struct Case {
    std::string_view source, plain;
  } cases[] = {
      {R"(Caf\'e \"uber na\"{\i}ve \c{c}a \v{S}koda \'{E}cole \^o \`a \~n \u{g} \H{o} \k{a} \r{a} \={a} \.{z})",
       "Café über naïve ça Škoda École ô à ñ ğ ő ą å ā ż"},
      {R"({\'e}t{\'e} \ss\ \ae{} \O \l{} \aa\AA\o)", "été ß æ Øł åÅø"},
      {"pages 10--20, a---b, x-y", "pages 10–20, a—b, x-y"},
      {"Dr.~Who", "Dr.\u00A0Who"},
      {"``quoted'' and `single'", "“quoted” and ‘single’"},
      {R"(\& \% \$ \# \_ \{ \})", "& % $ # _ { }"},
      {"  many   spaces\n\tand lines  ", "many spaces and lines"},
      {R"(\unknowncommand{kept} \LaTeX)", "kept LaTeX"},
      {R"(\href{https://x.org}{link text} \url{http://a.b/~c})", "link text http://a.b/~c"},
  };
  for (const Case& c : cases) EXPECT_EQ(title_of(c.source), c.plain) << c.source;
}

TEST(BibLatex, FormattingNoCaseAndMathAreRuns) {
  Library lib = bib(R"(@misc{k, title = {The \emph{Origin} of {DNA} in $x^{2}$ and \textbf{bold {\em it}}}})");
  ASSERT_EQ(lib.entries.size(), 1u);
  const RichText& t = lib.entries[0].title->value;
  std::vector<zarvo::bib::Run> want = {{"The ", 0},          {"Origin", kItalic}, {" of ", 0}, {"DNA", kNoCase},
                           {" in ", 0},          {"x^{2}", kMath},    {" and ", 0}, {"bold ", kBold},
                           {"it", kBold | kItalic}};
  EXPECT_EQ(t.runs, want);
  EXPECT_EQ(csl_markup(t),
            "The <i>Origin</i> of <span class=\"nocase\">DNA</span> in $x^{2}$ and <b>bold </b><i><b>it</b></i>");
  // \emph inside \emph turns italics off; an unclosed $ stays a dollar sign.
  EXPECT_EQ(title_of(R"(\emph{a \emph{b} c})"), "a b c");
  Library l2 = bib(R"(@misc{k, title = {\emph{a \emph{b} c} costs \$5 or $6}})");
  EXPECT_EQ(l2.entries[0].title->value.runs,
            (std::vector<zarvo::bib::Run>{{"a", kItalic}, {" b ", 0}, {"c", kItalic}, {" costs $5 or $6", 0}}));
}

TEST(BibLatex, NameLists) {
  struct Case {
    std::string_view source;
    std::vector<Person> people;
    bool others = false;
  } cases[] = {
      {"Donald E. Knuth", {{"Donald E.", "", "Knuth", "", "", false}}},
      {"Knuth, Donald E.", {{"Donald E.", "", "Knuth", "", "", false}}},
      {"Ludwig van Beethoven", {{"Ludwig", "van", "Beethoven", "", "", false}}},
      {"van Beethoven, Ludwig", {{"Ludwig", "van", "Beethoven", "", "", false}}},
      {"Jean de La Fontaine", {{"Jean", "de", "La Fontaine", "", "", false}}},
      {"Ford, Jr., Henry", {{"Henry", "", "Ford", "Jr.", "", false}}},
      {"{Barnes and Noble}", {{"", "", "Barnes and Noble", "", "", true}}},
      {"{\\'E}mile Zola and Kurt G{\\\"o}del", {{"Émile", "", "Zola", "", "", false}, {"Kurt", "", "Gödel", "", "", false}}},
      {"family=Doe, given=Jane, prefix=von, useprefix=true", {{"Jane", "von", "Doe", "", "", false}}},
      {"A. Smith AND B. Jones and others",
       {{"A.", "", "Smith", "", "", false}, {"B.", "", "Jones", "", "", false}},
       true},
      {"Plato", {{"", "", "Plato", "", "", false}}},
  };
  for (const Case& c : cases) {
    Library lib = bib("@book{k, author = {" + std::string(c.source) + "}}");
    ASSERT_EQ(lib.entries.size(), 1u) << c.source;
    EXPECT_EQ(lib.entries[0].authors.people, c.people) << c.source;
    EXPECT_EQ(lib.entries[0].authors.others, c.others) << c.source;
  }
}

TEST(BibLatex, DatesWithYearAndMonthFallback) {
  struct Case {
    std::string_view fields;
    EntryDate date;
  } cases[] = {
      {"date = {2004-04-05}", {{2004, 4, 5, 0}, std::nullopt, false, false, false, false, ""}},
      {"date = {1988/1992}", {{1988, 0, 0, 0}, DatePoint{1992, 0, 0, 0}, false, false, false, false, ""}},
      {"date = {2004-02/2004-05}", {{2004, 2, 0, 0}, DatePoint{2004, 5, 0, 0}, false, false, false, false, ""}},
      {"date = {2004/..}", {{2004, 0, 0, 0}, std::nullopt, false, true, false, false, ""}},
      {"date = {../2004}", {{}, DatePoint{2004, 0, 0, 0}, true, false, false, false, ""}},
      {"date = {1850?}", {{1850, 0, 0, 0}, std::nullopt, false, false, true, false, ""}},
      {"date = {1850~}", {{1850, 0, 0, 0}, std::nullopt, false, false, false, true, ""}},
      {"date = {-0044-03-15}", {{-44, 3, 15, 0}, std::nullopt, false, false, false, false, ""}},
      {"date = {2004-22}", {{2004, 0, 0, 2}, std::nullopt, false, false, false, false, ""}},
      {"year = {2001}, month = {March}", {{2001, 3, 0, 0}, std::nullopt, false, false, false, false, ""}},
      {"year = 2001, month = dec, day = 24", {{2001, 12, 24, 0}, std::nullopt, false, false, false, false, ""}},
      {"date = {not a date}, year = {1999}", {{1999, 0, 0, 0}, std::nullopt, false, false, false, false, ""}},
      {"year = {1999a}", {{1999, 0, 0, 0}, std::nullopt, false, false, false, false, ""}},
      {"year = {forthcoming}", {{}, std::nullopt, false, false, false, false, "forthcoming"}},
  };
  for (const Case& c : cases) {
    Library lib = bib("@misc{k, " + std::string(c.fields) + "}");
    ASSERT_EQ(lib.entries.size(), 1u) << c.fields;
    ASSERT_TRUE(lib.entries[0].date) << c.fields;
    EXPECT_EQ(*lib.entries[0].date, c.date) << c.fields;
  }
}

TEST(BibLatex, AliasesVerbatimFieldsAndParents) {
  Library lib = bib(R"(
    @article{a,
      author = {Ann Author},
      title = {An Article},
      journal = {J. of {T}ests},
      volume = 12, number = {3}, pages = {100--110},
      year = 2020,
      doi = {10.1000/a_b%c},
      url = {https://example.org/~x_y%20z},
      file = {C:\papers\a.pdf},
    }
    @phdthesis{t, author = {T. Student}, title = {Thesis}, school = {MIT}, year = 2019}
    @incollection{c, author = {C. Writer}, title = {Chapter}, booktitle = {The Collection},
      editor = {E. Editor}, publisher = {Pub}, address = {Paris}, year = 2010, series = {Series}, number = 7}
  )");
  ASSERT_EQ(lib.entries.size(), 3u);
  const Entry& a = lib.entries[0];
  EXPECT_EQ(a.type, EntryType::Article);
  ASSERT_EQ(a.parents.size(), 1u);
  EXPECT_EQ(a.parents[0].type, EntryType::Periodical);
  EXPECT_EQ(a.parents[0].title->value.plain(), "J. of Tests");
  EXPECT_EQ(a.parents[0].volume->plain(), "12");
  EXPECT_EQ(a.parents[0].issue->plain(), "3");
  EXPECT_EQ(*a.page_range, "100–110");
  EXPECT_EQ(*a.serial_number("doi"), "10.1000/a_b%c");
  EXPECT_EQ(a.url->value, "https://example.org/~x_y%20z");
  const Entry& t = lib.entries[1];
  EXPECT_EQ(t.type, EntryType::Thesis);
  EXPECT_EQ(t.organization->value.plain(), "MIT");
  EXPECT_EQ(t.genre->value.plain(), "PhD thesis");
  const Entry& c = lib.entries[2];
  EXPECT_EQ(c.type, EntryType::Anthos);
  ASSERT_EQ(c.parents.size(), 1u);
  EXPECT_EQ(c.parents[0].type, EntryType::Anthology);
  EXPECT_EQ(c.parents[0].editors.people.at(0).family, "Editor");
  EXPECT_EQ(c.parents[0].publisher->value.plain(), "Pub");
  ASSERT_EQ(c.parents[0].parents.size(), 1u);
  EXPECT_EQ(c.parents[0].parents[0].title->value.plain(), "Series");
  EXPECT_EQ(c.parents[0].parents[0].issue->plain(), "7");
}

TEST(BibLatex, CrossrefXrefAndXdataInherit) {
  Library lib = bib(R"(
    @inbook{ch, author = {C. Author}, title = {Chapter One}, crossref = {bk}, pages = {1--9}}
    @book{bk, author = {B. Author}, title = {The Book}, publisher = {Pub}, year = 2001, xdata = {pubdata}}
    @xdata{pubdata, location = {London}}
    @inproceedings{p, title = {Talk}, xref = {conf}}
    @proceedings{conf, title = {Conference 2020}, year = 2020}
  )");
  ASSERT_EQ(lib.entries.size(), 4u);  // the xdata entry is no work of its own
  const Entry& ch = lib.entries[0];
  EXPECT_EQ(ch.title->value.plain(), "Chapter One");
  EXPECT_EQ(ch.authors.people.at(0).family, "Author");
  ASSERT_EQ(ch.parents.size(), 1u);
  EXPECT_EQ(ch.parents[0].title->value.plain(), "The Book");
  EXPECT_EQ(ch.parents[0].authors.people.at(0).given, "B.");
  EXPECT_EQ(ch.parents[0].publisher->value.plain(), "Pub");
  EXPECT_EQ(ch.parents[0].location->value.plain(), "London");
  EXPECT_EQ(ch.date->start.year, 2001);
  EXPECT_EQ(lib.entries[1].location->value.plain(), "London");
  EXPECT_EQ(lib.entries[2].parents.at(0).title->value.plain(), "Conference 2020");
}

TEST(BibLatex, InheritanceLoopsAndDeepInputEndWithAnError) {
  EXPECT_EQ(bib_error("@misc{a, crossref = {b}}\n@misc{b, crossref = {a}}").message,
            "entry `b` inherits from itself through `a`");
  EXPECT_EQ(bib_error("@misc{a, xdata = {a}}").message, "entry `a` inherits from itself through `a`");
  EXPECT_EQ(bib_error("@xdata{x, xdata = {y}}\n@xdata{y, xdata = {x}}\n@misc{a, xdata = {x}}").offset, 33u);
  // A long chain without a loop.
  std::string chain;
  for (int i = 0; i < 200; ++i) chain += "@misc{e" + std::to_string(i) + ", crossref = {e" + std::to_string(i + 1) + "}}\n";
  EXPECT_EQ(bib_error(chain).message, "the inheritance chain of entry `e63` is too long");
  // Braces nested a hundred thousand deep: an error, no stack overflow.
  std::string deep = "@misc{a, title = " + std::string(100000, '{') + std::string(100000, '}') + "}";
  EXPECT_EQ(bib_error(deep).message, "braces are nested too deeply");
  std::string fine = "@misc{a, title = " + std::string(100, '{') + "x" + std::string(100, '}') + "}";
  EXPECT_EQ(bib(fine).entries.at(0).title->value.plain(), "x");
}

TEST(BibLatex, DuplicateKeysStayVisible) {
  Library lib = bib("@misc{a, title={1}}\n@misc{b, title={2}}\n@misc{a, title={3}}\n@misc{a, title={4}}");
  EXPECT_EQ(lib.entries.size(), 4u);
  EXPECT_EQ(lib.duplicate_keys(), (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(lib.find("a")->title->value.plain(), "1");
}

}  // namespace
