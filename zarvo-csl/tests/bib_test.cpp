// Bibliography files: the BibLaTeX and YAML readers, the mapping to the processor's items and the
// check of the URLs that may become links.

#include <gtest/gtest.h>

#include <chrono>

#include "zarvo/csl/bibliography_data.h"
#include "zarvo/utils/work_account.h"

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

// Reads text that must be valid. This returns a value, so gtest's fatal `ASSERT_*` macros cannot
// be used in it; a parse error is recorded with `ADD_FAILURE` and an empty library comes back.
// Callers therefore check the number of entries, or use `at`, before they look into one.
Library bib(std::string_view text) {
  auto r = read_biblatex(text);
  if (!r) {
    ADD_FAILURE() << "BibLaTeX error at " << r.error().front().offset << ": " << r.error().front().message;
    return {};
  }
  // `*r` is not the local variable itself, so without `std::move` the whole library would be
  // copied.
  return std::move(*r);
}

// The counterpart of `bib` for text that must fail. It hands back only the first error, so a test
// that cares how many there are has to call the reader itself. If the text is read after all, the
// failure is recorded and a default error is returned.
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

// Keywords and field names are read in any case, and parentheses may stand in for the outer
// braces. The article inside `@comment` must not surface as an entry. For the publisher, `pub`, a
// braced space and `"Verlag"` are joined before blanks are trimmed; trimming each piece first
// would give `SpringerVerlag`.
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
  // Fatal on purpose: the lines below index the entries, which would be undefined behaviour on a
  // shorter list.
  ASSERT_EQ(lib.entries.size(), 2u);
  const Entry& e = lib.entries[0];
  EXPECT_EQ(e.key, "knuth84");
  EXPECT_EQ(e.type, EntryType::Book);
  EXPECT_EQ(e.title->value.plain(), "The TeXbook");
  EXPECT_EQ(e.publisher->value.plain(), "Springer Verlag");
  EXPECT_EQ(e.location->value.plain(), "Berlin");
  ASSERT_TRUE(e.date);
  // `feb` is not defined in the text, so the month names must be known beforehand. The day stays
  // 0, which stands for "not given".
  EXPECT_EQ(e.date->start, (DatePoint{1984, 2, 0, 0}));
  EXPECT_EQ(lib.entries[1].key, "paren");
  EXPECT_EQ(lib.entries[1].title->value.plain(), "Parentheses");
}

// Offsets count bytes from the start of the whole text, not of the entry. In the fourth row two
// line breaks come first, so the unclosed brace at 20 within the entry is reported at 22. In the
// last row the error points at the stray `}` at 19, not at the quote that opened the value.
TEST(BibLatex, ErrorsCarryTheirOffset) {
  struct Case {
    std::string text;
    std::size_t offset;
    std::string message;
  } cases[] = {
      {"@article{a, title = {x}", 0, "unexpected end of file in entry `a`"},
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
    // For an entry that the end of the file cuts off only the message is compared; the 0 in that
    // row is a placeholder in the table and is not checked.
    if (c.message != "unexpected end of file in entry `a`") {
      EXPECT_EQ(e.offset, c.offset) << c.text;
    }
  }
  // Every broken entry is reported, not only the first.
  auto r = read_biblatex("@misc{a, x {y}}\n@misc{b, title = {fine}}\n@misc{c, z = }");
  ASSERT_FALSE(r);
  // Entries `a` and `c` are broken and `b` between them is fine, so the reader has to pick up
  // again after an error. The result as a whole is still a failure: the good entry is not handed
  // out beside the errors.
  EXPECT_EQ(r.error().size(), 2u);
}

// A macro that the file does not define (one defined in a file of macros it was written
// with) is read as empty: the entry stays, and each such name is warned of once, where it is
// first used.
TEST(BibLatex, UndefinedMacrosAreEmptyWithAWarning) {
  auto r = read_biblatex(
      "@article{a, title = {A}, publisher = ack-dgk # { Press}, year = 1999}\n"
      "@book{b, title = {B}, publisher = ACK-DGK, note = nomacro}\n");
  ASSERT_TRUE(r) << r.error().front().message;
  ASSERT_EQ(r->entries.size(), 2u);
  // The undefined macro adds nothing and the blank that led `{ Press}` is trimmed from the joined
  // value.
  EXPECT_EQ(r->entries[0].publisher->value.plain(), "Press");
  // A field that consists only of an undefined macro counts as not given, rather than as a
  // publisher with an empty name.
  EXPECT_FALSE(r->entries[1].publisher);
  // `ACK-DGK` in the second entry is the same name as `ack-dgk`, because macro names ignore case,
  // so it gets no warning of its own. The offsets are those of the names: 37 in the first line,
  // and 50 into the second line, which starts at 70, gives 120.
  EXPECT_EQ(r->warnings, (std::vector<ParseError>{{37, "undefined macro `ack-dgk`, read as empty"},
                                                  {120, "undefined macro `nomacro`, read as empty"}}));
  // Thousands of names do not make thousands of warnings.
  std::string many;
  // Each entry uses a different name, `m0` to `m999`; a repeated name would be warned of once and
  // would not reach the limit.
  for (int i = 0; i < 1000; ++i) many += "@misc{k" + std::to_string(i) + ", note = m" + std::to_string(i) + "}\n";
  r = read_biblatex(many);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->entries.size(), 1000u);
  // Twenty warnings and a closing one that stands for the remaining 980 names. The limit applies
  // to the warnings alone: all 1000 entries are kept.
  ASSERT_EQ(r->warnings.size(), 21u);
  EXPECT_EQ(r->warnings.back().message, "more undefined macros, read as empty");
}

// Text outside entries is a comment; a line of it that starts with `%` hides an `@` (an e-mail
// address) from the reader, and a stray `@` is an error on its own line, not on the next entry's.
TEST(BibLatex, TextOutsideEntriesIsAComment) {
  auto r = read_biblatex("% Maintained by someone@example.org\n@misc{a, title = {A}}\n%@misc{hidden, title = {H}}\n");
  ASSERT_TRUE(r) << r.error().front().message;
  ASSERT_EQ(r->entries.size(), 1u);
  EXPECT_EQ(r->entries[0].key, "a");
  auto stray = read_biblatex("Write to someone@example.org\n@misc{b, title = {B}}\n");
  ASSERT_FALSE(stray);
  ASSERT_EQ(stray.error().size(), 1u);
  // The reader takes the `@` of the address for the start of an entry and misses its brace. Offset
  // 28 is the line break after `example.org`, so the search for `{` does not run on into the next
  // line, where it would have swallowed entry `b`.
  EXPECT_EQ(stray.error()[0], (ParseError{28, "expected `{` after the entry type"}));
}

// A set names its members; a set without members is left out with a warning.
TEST(BibLatex, SetsNameTheirMembers) {
  auto r = read_biblatex(
      "@set{both, entryset = {knuth, lamport}}\n"
      "@book{knuth, title = {T}}\n@misc{lamport, title = {L}}\n@set{none, title = {x}}\n");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->entries.size(), 3u);
  EXPECT_EQ(r->entries[0].key, "both");
  EXPECT_EQ(r->entries[0].set_members, (std::vector<std::string>{"knuth", "lamport"}));
  EXPECT_TRUE(r->entries[1].set_members.empty());
  // The title of `none` does not save it, since a set is kept for its members. This is a warning
  // at the entry's `@`, so the other three entries are still returned.
  EXPECT_EQ(r->warnings, (std::vector<ParseError>{{94, "set `none` names no members (`entryset`), left out"}}));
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
      {R"({\noopsort{b}}Zeta \textcolor{red}{red})", "Zeta red"},
  };
  for (const Case& c : cases) EXPECT_EQ(title_of(c.source), c.plain) << c.source;
}

// Text is held as runs of flags, where bits combine: `{\em it}` within bold is `kBold | kItalic`.
// Braces around plain text, as in `{DNA}`, protect its case, while braces that only limit `\em` do
// not. The source of a formula is kept as it stands, inner braces included.
TEST(BibLatex, FormattingNoCaseAndMathAreRuns) {
  Library lib = bib(R"(@misc{k, title = {The \emph{Origin} of {DNA} in $x^{2}$ and \textbf{bold {\em it}}}})");
  ASSERT_EQ(lib.entries.size(), 1u);
  const RichText& t = lib.entries[0].title->value;
  std::vector<zarvo::bib::Run> want = {{"The ", 0},          {"Origin", kItalic}, {" of ", 0}, {"DNA", kNoCase},
                           {" in ", 0},          {"x^{2}", kMath},    {" and ", 0}, {"bold ", kBold},
                           {"it", kBold | kItalic}};
  EXPECT_EQ(t.runs, want);
  // Each run is wrapped separately, with no tag left open across runs, so bold is closed after
  // `bold ` and opened again inside the italics. The formula gets its dollar signs back, as `runs`
  // holds it without them.
  EXPECT_EQ(csl_markup(t),
            "The <i>Origin</i> of <span class=\"nocase\">DNA</span> in $x^{2}$ and <b>bold </b><i><b>it</b></i>");
  // \emph inside \emph turns italics off; an unclosed $ stays a dollar sign.
  EXPECT_EQ(title_of(R"(\emph{a \emph{b} c})"), "a b c");
  Library l2 = bib(R"(@misc{k, title = {\emph{a \emph{b} c} costs \$5 or $6}})");
  // Both blanks around the inner word belong to the upright run. The escaped `\$` and the lone `$`
  // end up in one unformatted run with the text around them, so neither leaves a math run behind.
  EXPECT_EQ(l2.entries[0].title->value.runs,
            (std::vector<zarvo::bib::Run>{{"a", kItalic}, {" b ", 0}, {"c", kItalic}, {" costs $5 or $6", 0}}));
}

// The values of a person are given name, prefix, family and suffix, a fifth that is empty in all
// rows, and the literal flag. A lower-case word starts the prefix and the next capital ends it:
// `Jean de La Fontaine` splits into `de` and `La Fontaine`. Outer braces make one literal name, so
// the `and` in `{Barnes and Noble}` does not split it. A final `others` sets the flag of the list
// and adds no person.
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
    // The source is wrapped in braces here, so a row written as `{Barnes and Noble}` reaches the
    // reader with two pairs, and only the inner pair marks the literal name.
    Library lib = bib("@book{k, author = {" + std::string(c.source) + "}}");
    ASSERT_EQ(lib.entries.size(), 1u) << c.source;
    EXPECT_EQ(lib.entries[0].authors.people, c.people) << c.source;
    EXPECT_EQ(lib.entries[0].authors.others, c.others) << c.source;
  }
}

// A date holds its start, an optional end, flags for open start, open end, uncertain (`?`) and
// approximate (`~`), and a literal text. A point is year, month, day and season, 0 meaning absent.
// Month numbers from 21 are seasons: `2004-22` gives season 22 - 20 = 2 and no month. A `date`
// that cannot be read gives way to `year`, and a year without digits survives only as the literal
// text.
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
      {"year = {2004--2006}", {{2004, 0, 0, 0}, DatePoint{2006, 0, 0, 0}, false, false, false, false, ""}},
      {"year = {1999a}", {{1999, 0, 0, 0}, std::nullopt, false, false, false, false, ""}},
      {"year = {forthcoming}", {{}, std::nullopt, false, false, false, false, "forthcoming"}},
  };
  for (const Case& c : cases) {
    Library lib = bib("@misc{k, " + std::string(c.fields) + "}");
    ASSERT_EQ(lib.entries.size(), 1u) << c.fields;
    // A date is expected even for `forthcoming`, whose start is all zeros. The check must be fatal
    // because the next line dereferences the optional.
    ASSERT_TRUE(lib.entries[0].date) << c.fields;
    EXPECT_EQ(*lib.entries[0].date, c.date) << c.fields;
  }
}

// `journal`, `school`, `address` and `booktitle` are older names of BibLaTeX fields and must land
// where the current ones do. Fields such as `doi`, `url` and `file` are verbatim: `_`, `%`, `~`
// and backslashes there are plain characters, so a Windows path must not be taken for a string of
// commands.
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
  // Volume and number describe the journal's issue, so they sit on the periodical and not on the
  // article, while the pages stay with the article.
  EXPECT_EQ(a.parents[0].volume->plain(), "12");
  EXPECT_EQ(a.parents[0].issue->plain(), "3");
  EXPECT_EQ(*a.page_range, "100–110");
  EXPECT_EQ(*a.serial_number("doi"), "10.1000/a_b%c");
  EXPECT_EQ(a.url->value, "https://example.org/~x_y%20z");
  const Entry& t = lib.entries[1];
  EXPECT_EQ(t.type, EntryType::Thesis);
  EXPECT_EQ(t.organization->value.plain(), "MIT");
  // The genre is not written in the entry; it follows from the type `@phdthesis`, which is
  // otherwise folded into the general thesis type.
  EXPECT_EQ(t.genre->value.plain(), "PhD thesis");
  const Entry& c = lib.entries[2];
  EXPECT_EQ(c.type, EntryType::Anthos);
  ASSERT_EQ(c.parents.size(), 1u);
  EXPECT_EQ(c.parents[0].type, EntryType::Anthology);
  EXPECT_EQ(c.parents[0].editors.people.at(0).family, "Editor");
  EXPECT_EQ(c.parents[0].publisher->value.plain(), "Pub");
  // The series is a parent of the collection, not a second parent of the chapter. The number 7
  // goes with it, because in a collection it counts the volume within the series and not an issue.
  ASSERT_EQ(c.parents[0].parents.size(), 1u);
  EXPECT_EQ(c.parents[0].parents[0].title->value.plain(), "Series");
  EXPECT_EQ(c.parents[0].parents[0].issue->plain(), "7");
}

// `ch` refers to `bk` and `bk` to `pubdata`, each defined further down, so inheritance can be
// settled only once the whole file has been read. It also has to run in steps: the chapter's
// parent shows `London` only if `bk` took it from the xdata entry.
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
  // The book's title, author and publisher describe the container and must not replace the
  // chapter's own title and author. The year, in contrast, reaches the chapter itself.
  ASSERT_EQ(ch.parents.size(), 1u);
  EXPECT_EQ(ch.parents[0].title->value.plain(), "The Book");
  EXPECT_EQ(ch.parents[0].authors.people.at(0).given, "B.");
  EXPECT_EQ(ch.parents[0].publisher->value.plain(), "Pub");
  EXPECT_EQ(ch.parents[0].location->value.plain(), "London");
  EXPECT_EQ(ch.date->start.year, 2001);
  EXPECT_EQ(lib.entries[1].location->value.plain(), "London");
  EXPECT_EQ(lib.entries[2].parents.at(0).title->value.plain(), "Conference 2020");
}

// A loop is reported by the entry that closes it: starting at `a`, the reader comes to `b`, whose
// reference leads back.
TEST(BibLatex, InheritanceLoopsAndDeepInputEndWithAnError) {
  EXPECT_EQ(bib_error("@misc{a, crossref = {b}}\n@misc{b, crossref = {a}}").message,
            "entry `b` inherits from itself through `a`");
  EXPECT_EQ(bib_error("@misc{a, xdata = {a}}").message, "entry `a` inherits from itself through `a`");
  // No ordinary entry is needed for the loop to be found. The second line starts at 23 and its
  // `xdata` field ten bytes later, so 33 is the field that closes the loop.
  EXPECT_EQ(bib_error("@xdata{x, xdata = {y}}\n@xdata{y, xdata = {x}}\n@misc{a, xdata = {x}}").offset, 33u);
  // A long chain without a loop.
  std::string chain;
  for (int i = 0; i < 200; ++i) chain += "@misc{e" + std::to_string(i) + ", crossref = {e" + std::to_string(i + 1) + "}}\n";
  // Followed from `e0`, `e63` is the 64th entry of the chain, and there the reader gives up. It
  // never gets as far as `e200`, which the text does not define.
  EXPECT_EQ(bib_error(chain).message, "the inheritance chain of entry `e63` is too long");
  // Braces nested a hundred thousand deep: an error, no stack overflow.
  std::string deep = "@misc{a, title = " + std::string(100000, '{') + std::string(100000, '}') + "}";
  EXPECT_EQ(bib_error(deep).message, "braces are nested too deeply");
  // A hundred levels are still accepted, so the bound must stay above what this line builds.
  std::string fine = "@misc{a, title = " + std::string(100, '{') + "x" + std::string(100, '}') + "}";
  EXPECT_EQ(bib(fine).entries.at(0).title->value.plain(), "x");
}

TEST(BibLatex, RepeatedTextIsBounded) {
  // Each macro doubles the last: 2^40 bytes if expanded.
  std::string doubling = "@string{m0 = {" + std::string(1000, 'x') + "}}\n";
  // From 1000 bytes in `m0` the text passes a million at `m10` (1000 * 1024). The bound therefore
  // has to take effect while the macros are built up; checking the finished text would come too
  // late for the memory.
  for (int i = 1; i <= 40; ++i)
    doubling += "@string{m" + std::to_string(i) + " = m" + std::to_string(i - 1) + " # m" + std::to_string(i - 1) + "}\n";
  EXPECT_EQ(bib_error(doubling).message, "the file's macros expand to too much text");
  // One large xdata entry that every entry takes.
  std::string fan = "@xdata{x, note = {" + std::string(1 << 20, 'y') + "}}\n";
  // The file itself is little more than 1 MiB, but the copies would come to about 200 MiB. The
  // size of the input says nothing about this cost, so the text that inheritance copies is counted
  // separately.
  for (int i = 0; i < 200; ++i) fan += "@misc{e" + std::to_string(i) + ", xdata = {x}}\n";
  EXPECT_EQ(bib_error(fan).message, "the file's inheritance copies too much text");
}

// An entry of many fields, given or inherited, is read in time proportional to its fields (these
// took minutes when each field was looked for among all the others); past the bound of one
// entry's own fields the entry is refused, the error at the entry.
TEST(BibLatex, EntriesOfManyFields) {
  // Writes `count` fields named `f<from>` onwards, each with its comma in front, so the result can
  // follow a key or another field directly. Different values of `from` keep the names of two
  // blocks apart.
  const auto fields = [](int count, int from) {
    std::string out;
    for (int i = from; i < from + count; ++i) out += ", f" + std::to_string(i) + " = {v}";
    return out;
  };
  std::string fine = "@misc{big" + fields(4000, 0) + ", title = {Many}}\n@xdata{shared" + fields(4000, 0) + "}\n";
  // Each entry has 102 fields of its own and takes 4000 more, 4102 in all. That is above 4096 and
  // still accepted, since the bound counts only what an entry itself writes. The names start at
  // `f5000`, so none of them hides an inherited field.
  for (int i = 0; i < 50; ++i) fine += "@misc{e" + std::to_string(i) + ", xdata = {shared}, title = {T}" + fields(100, 5000) + "}\n";
  Library lib = bib(fine);
  ASSERT_EQ(lib.entries.size(), 51u);
  EXPECT_EQ(lib.entries[0].title->value.plain(), "Many");
  EXPECT_EQ(lib.entries[50].title->value.plain(), "T");

  const std::string huge = "% before\n@misc{huge" + fields(400000, 0) + "}\n";
  const ParseError refused = bib_error(huge);
  EXPECT_EQ(refused.message, "entry `huge` has more than 4096 fields");
  // The comment line in front moves the entry away from offset 0, so an error that merely carried
  // a default offset would not pass.
  EXPECT_EQ(refused.offset, huge.find('@'));
  const std::string inherited = "@xdata{x" + fields(400000, 0) + "}\n@misc{a, xdata = {x}}\n";
  // The error names `x`, which holds the fields, and not `a`, which would inherit them.
  EXPECT_EQ(bib_error(inherited).message, "entry `x` has more than 4096 fields");
}

// Reading stops once the work's time has run out, with the one error that says so.
TEST(BibLatex, ReadingStopsAtTheWorksDeadline) {
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "@misc{e" + std::to_string(i) + ", title = {T}}\n";
  // The deadline is already a second past when reading starts, so the outcome does not depend on
  // how fast the machine is.
  zarvo::WorkAccount account(std::uint64_t{1} << 40, std::chrono::steady_clock::now() - std::chrono::seconds(1));
  {
    // The reader is not given the account as an argument; it finds it through this scope. The
    // braces around the block matter, because the account must be gone again before the last check
    // of the test.
    const zarvo::WorkAccountScope scope(&account);
    auto stopped = read_biblatex(many);
    ASSERT_FALSE(stopped);
    // One error for the whole text, not one for each of the 1000 entries left unread.
    ASSERT_EQ(stopped.error().size(), 1u);
    EXPECT_EQ(stopped.error()[0].message, kReadStopped);
  }
  // The same text is read in full once the scope has ended, which shows that the stop came from
  // the account and left nothing behind.
  EXPECT_EQ(bib(many).entries.size(), 1000u);
}

TEST(BibLatex, DuplicateKeysStayVisible) {
  Library lib = bib("@misc{a, title={1}}\n@misc{b, title={2}}\n@misc{a, title={3}}\n@misc{a, title={4}}");
  EXPECT_EQ(lib.entries.size(), 4u);
  // A key is listed once for each entry after its first: `a` occurs three times and so appears
  // twice. `find` returns the first of them.
  EXPECT_EQ(lib.duplicate_keys(), (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(lib.find("a")->title->value.plain(), "1");
}

}  // namespace

namespace {

// Like `bib`, but this reader's failure holds a single error and not a list, hence no `front()`.
Library yml(std::string_view text) {
  auto r = read_yaml_bibliography(text);
  if (!r) {
    ADD_FAILURE() << "YAML error: " << r.error().message;
    return {};
  }
  return std::move(*r);
}

std::string yml_error(std::string_view text) {
  auto r = read_yaml_bibliography(text);
  if (r) {
    ADD_FAILURE() << "no error for " << text;
    return {};
  }
  return r.error().message;
}

// A file that cannot be opened gives an empty string, which the YAML reader accepts as an empty
// bibliography. A missing fixture thus shows only in the caller's check of the number of entries.
std::string read_file(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk; text mode would change line ends on Windows.
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  std::string out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

TEST(BibYaml, FormatsFixture) {
  Library lib = yml(read_file(std::string(FOLIVRA_TEST_SOURCE_DIR) + "/zarvo-csl/tests/bib/formats.yml"));
  // Besides guarding the indexing below, this is where a wrong path to the fixture is noticed.
  ASSERT_EQ(lib.entries.size(), 4u);

  const Entry& d = lib.entries[0];
  EXPECT_EQ(d.key, "darwin1859");
  EXPECT_EQ(d.type, EntryType::Book);
  EXPECT_EQ(d.title->value.runs, (std::vector<zarvo::bib::Run>{{"On the Origin of Species by Means of ", 0},
                                                              {"Natural Selection", kNoCase}}));
  EXPECT_EQ(d.title->short_form->plain(), "Origin of Species");
  EXPECT_EQ(d.authors.people, (std::vector<Person>{{"Charles", "", "Darwin", "", "", false}}));
  EXPECT_EQ(d.date->start, (DatePoint{1859, 11, 24, 0}));
  EXPECT_EQ(d.publisher->value.plain(), "John Murray");
  EXPECT_EQ(d.location->value.plain(), "London");
  EXPECT_EQ(d.edition->plain(), "1");
  EXPECT_EQ(d.page_total, 502);
  EXPECT_EQ(*d.serial_number("isbn"), "978-0-19-921922-7");
  EXPECT_EQ(d.url->value, "https://example.org/origin");
  EXPECT_EQ(d.url->visited->start, (DatePoint{2024, 3, 1, 0}));

  const Entry& w = lib.entries[1];
  EXPECT_EQ(w.authors.people.size(), 2u);
  EXPECT_EQ(w.authors.people[1].given, "Francis H. C.");
  EXPECT_TRUE(w.authors.others);
  ASSERT_EQ(w.parents.size(), 1u);
  EXPECT_EQ(w.parents[0].type, EntryType::Periodical);  // the usual container of an article
  EXPECT_EQ(w.parents[0].issue->plain(), "4356");
  // The range is expected with a plain hyphen here, unlike the BibLaTeX reader, which turns `--`
  // into an en dash.
  EXPECT_EQ(*w.page_range, "737-738");

  const Entry& f = lib.entries[2];
  EXPECT_EQ(f.authors.people.at(0).prefix, "de");
  EXPECT_EQ(f.authors.people.at(0).family, "La Fontaine");
  EXPECT_TRUE(f.date->uncertain);
  ASSERT_EQ(f.parents.size(), 1u);
  EXPECT_EQ(f.parents[0].editors.people.at(0).suffix, "Jr.");
  ASSERT_EQ(f.parents[0].parents.size(), 1u);
  EXPECT_EQ(f.parents[0].parents[0].title->value.plain(), "Collected Works");

  const Entry& q = lib.entries[3];
  // Braces are ordinary characters in this format: `{C}` stays in the text and makes no run of
  // protected case, as it would in BibLaTeX.
  EXPECT_EQ(q.title->value.runs, (std::vector<zarvo::bib::Run>{{"Solving ", 0}, {"x^2 + 1 = 0", kMath}, {" over {C}", 0}}));
  EXPECT_TRUE(q.authors.people.at(0).literal);
  EXPECT_TRUE(q.date->open_end);
  EXPECT_EQ(*q.serial_number("serial"), "WHO-42");
  ASSERT_EQ(q.affiliated.size(), 2u);
  EXPECT_EQ(q.affiliated[0].role, PersonRole::Translator);
  EXPECT_EQ(q.affiliated[0].persons.people.at(0).family, "Müller");
  EXPECT_EQ(q.affiliated[1].role, PersonRole::Director);
  EXPECT_EQ(q.volume_total, 3);
}

// A repeated citation key keeps both entries, in file order, so that the user can be told of it.
// This differs from a repeated key inside one entry, which is an error.
TEST(BibYaml, DuplicateKeysStayVisible) {
  Library lib = yml("a:\n  title: One\nb:\n  title: Two\na:\n  title: Three\n");
  ASSERT_EQ(lib.entries.size(), 3u);
  EXPECT_EQ(lib.duplicate_keys(), std::vector<std::string>{"a"});
  EXPECT_EQ(yml("").entries.size(), 0u);
  EXPECT_EQ(yml("# only a comment\n").entries.size(), 0u);
}

// Messages carry their own position, with lines and columns counted from 1. An unknown key is
// reported at the key, a bad value at the value: in `  type: bok` the word starts at column 9.
// Where an entry has been reached, its key is named as well.
TEST(BibYaml, Errors) {
  struct Case {
    std::string_view text, message;
  } cases[] = {
      {"a:\n  titel: X\n", "unknown key `titel` in entry `a` at line 2, column 3"},
      {"a:\n  type: bok\n", "unknown entry type `bok` in entry `a` at line 2, column 9"},
      {"a:\n  date: 2001-13\n", "invalid date `2001-13` in entry `a` at line 2, column 9"},
      {"a:\n  title: A\n  title: B\n", "duplicate key `title` in entry `a` at line 3, column 3"},
      {"a:\n  page-total: many\n", "expected a whole number in entry `a` at line 2, column 15"},
      {"a:\n  author: {given-name: X}\n", "a name needs a `name` in entry `a` at line 2, column 11"},
      {"- a\n- b\n", "a bibliography must be a mapping from citation keys to entries at line 1, column 1"},
      {"a: [1\n", "while parsing a flow sequence: did not find expected ',' or ']' at line 2, column 1"},
      {"a: *nothing\n", "unknown anchor at line 1, column 4"},
      {"a: {}\n---\nb: {}\n", "a bibliography file holds one document, found another at line 2, column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(yml_error(c.text), c.message) << c.text;
}

TEST(BibYaml, DeepAndRepeatingInputEndsWithAnError) {
  // Parents nested past the bound.
  std::string deep = "a:\n";
  // Each level is indented by two more blanks, up to 80 for the last `parent:`, so the title at 82
  // sits inside the fortieth parent.
  for (int i = 0; i < 40; ++i) deep += std::string(2 * i + 2, ' ') + "parent:\n";
  deep += std::string(82, ' ') + "title: x\n";
  // The first 39 characters are the message without its position, so the test does not fix the
  // exact depth at which the reader gives up.
  EXPECT_EQ(yml_error(deep).substr(0, 39), "`parent` entries are nested too deeply ");
  // Flow nesting far beyond any bibliography.
  std::string flow = "a: " + std::string(100000, '[') + std::string(100000, ']') + "\n";
  EXPECT_NE(yml_error(flow).find("nested too deeply"), std::string::npos);
  // Aliases that double at each level: refused instead of expanded.
  std::string laughs = "x0: &p0 {title: t}\n";
  // Each entry lists the one before it twice as a parent. Expanded, `x1` would hold 3 entries,
  // `x2` 7, and `x29` 2^30 - 1, from a text of thirty lines.
  for (int i = 1; i < 30; ++i)
    laughs += "x" + std::to_string(i) + ": &p" + std::to_string(i) + " {title: t, parent: [*p" + std::to_string(i - 1) +
              ", *p" + std::to_string(i - 1) + "]}\n";
  EXPECT_EQ(yml_error(laughs), "the file's aliases repeat too many values");
  std::string wide = "x0: &p0 [A, B, C, D, E, F, G, H]\n";
  for (int i = 1; i < 24; ++i)
    wide += "x" + std::to_string(i) + ": &p" + std::to_string(i) + " {author: [*p" + std::to_string(i - 1) + ", *p" +
            std::to_string(i - 1) + "]}\n";
  // Here the doubling is in lists of names: the 8 letters would grow to 8 * 2^23, some 67 million.
  // Only the refusal is checked, not its message.
  EXPECT_FALSE(read_yaml_bibliography(wide));
}

}  // namespace

namespace {

using Vars = std::map<std::string, std::string, std::less<>>;

TEST(BibCsl, EntriesBecomeItems) {
  Library lib = bib(R"(
    @article{art, author = {Ann Author and others}, title = {On {DNA}}, journal = {Nature}, shortjournal = {Nat.},
      volume = 12, number = 3, pages = {100--110}, date = {2020-05}, doi = {10.1/x}, issn = {1234-5678}}
    @incollection{inc, author = {C. Writer}, title = {Chapter}, booktitle = {The Collection}, editor = {E. Editor},
      publisher = {Pub}, address = {Paris}, year = 2010, series = {Series}, number = 7}
    @phdthesis{th, author = {T. Student}, title = {Thesis}, school = {MIT}, year = {2019}}
    @book{bk, title = {Volume}, series = {Lecture Notes}, number = 42, date = {2001/2003}}
    @inproceedings{pr, title = {Talk}, booktitle = {Proc. of X}, date = {1999-23?}, eventtitle = {X 99},
      venue = {Oslo}}
    @article{mag, title = {News}, journal = {Weekly}, entrysubtype = {magazine}}
  )");
  ASSERT_EQ(lib.entries.size(), 6u);
  // The rows stand in the order of the entries above and are matched by index. `entrysubtype`
  // turns the last article into a magazine article, and the school of a thesis becomes its
  // publisher. The parents are flattened: a journal or collection gives `container-title`, a
  // series `collection-title` with its number.
  struct Case {
    std::string type;
    Vars vars;
  } cases[] = {
      {"article-journal",
       {{"DOI", "10.1/x"}, {"ISSN", "1234-5678"}, {"container-title", "Nature"}, {"container-title-short", "Nat."},
        {"issue", "3"}, {"page", "100–110"}, {"page-first", "100"}, {"title", "On <span class=\"nocase\">DNA</span>"},
        {"volume", "12"}}},
      {"chapter",
       {{"collection-number", "7"}, {"collection-title", "Series"}, {"container-title", "The Collection"},
        {"publisher", "Pub"}, {"publisher-place", "Paris"}, {"title", "Chapter"}}},
      {"thesis", {{"genre", "PhD thesis"}, {"publisher", "MIT"}, {"title", "Thesis"}}},
      {"book", {{"collection-number", "42"}, {"collection-title", "Lecture Notes"}, {"title", "Volume"}}},
      {"paper-conference",
       {{"container-title", "Proc. of X"}, {"event-place", "Oslo"}, {"event-title", "X 99"}, {"title", "Talk"}}},
      {"article-magazine", {{"container-title", "Weekly"}, {"title", "News"}}},
  };
  for (std::size_t i = 0; i < lib.entries.size(); ++i) {
    zarvo::csl::Item item = to_csl_item(lib.entries[i]);
    EXPECT_EQ(item.id, lib.entries[i].key);
    EXPECT_EQ(item.type, cases[i].type) << item.id;
    // The maps are compared whole, so a variable too many fails just as a missing one does. Names
    // and dates are kept outside this map and are checked after the loop.
    EXPECT_EQ(item.variables, cases[i].vars) << item.id;
  }
  zarvo::csl::Item art = to_csl_item(lib.entries[0]);
  // The `and others` of the source does not become a name of its own.
  ASSERT_EQ(art.names["author"].size(), 1u);
  EXPECT_EQ(art.names["author"][0].family, "Author");
  EXPECT_EQ(art.dates["issued"].parts.at(0).month, 5);
  zarvo::csl::Item inc = to_csl_item(lib.entries[1]);
  EXPECT_EQ(inc.names["editor"].at(0).family, "Editor");
  EXPECT_EQ(inc.dates["issued"].parts.at(0).year, 2010);
  zarvo::csl::Item bk = to_csl_item(lib.entries[3]);
  // A range such as `2001/2003` becomes two parts, its start and its end.
  EXPECT_EQ(bk.dates["issued"].parts.size(), 2u);
  zarvo::csl::Item pr = to_csl_item(lib.entries[4]);
  // Seasons follow the twelve months: `1999-23` is season 3, and 12 + 3 = 15. The `?` of the same
  // date sets `circa`.
  EXPECT_EQ(pr.dates["issued"].parts.at(0).month, 15);  // autumn
  EXPECT_TRUE(pr.dates["issued"].circa);
}

TEST(BibCsl, TheProcessorFormatsReadEntries) {
  Library lib = bib(R"(@article{watson, author = {Watson, J. D. and Crick, F. H. C.},
    title = {Molecular structure of nucleic acids}, journal = {Nature}, volume = 171, number = 4356,
    pages = {737--738}, year = 1953})");
  auto style = zarvo::csl::builtin_style(*zarvo::csl::builtin_style_find("apa"));
  ASSERT_TRUE(style);
  zarvo::csl::Request req;
  req.style = *style;
  req.items.push_back(to_csl_item(lib.entries.at(0)));
  // The 0 refers to the only item, pushed just above.
  req.citations.push_back(zarvo::csl::Citation{{zarvo::csl::CitationItem{0}}});
  auto out = zarvo::csl::render(req);
  ASSERT_TRUE(out);
  // The output is HTML, so the ampersand of the style arrives as the entity `&#38;`.
  EXPECT_EQ(out->citations.at(0).html, "(Watson &#38; Crick, 1953)");
  ASSERT_TRUE(out->bibliography);
  // The whole path is covered here, from the BibLaTeX text to the finished markup: the `--` of the
  // pages shows as an en dash, and the volume is in italics while the issue in parentheses is not.
  EXPECT_EQ(out->bibliography->entries.at(0).html,
            "<div class=\"csl-entry\">Watson, J. D., &#38; Crick, F. H. C. (1953). Molecular structure of nucleic "
            "acids. <i>Nature</i>, <i>171</i>(4356), 737–738.</div>");
}

}  // namespace
