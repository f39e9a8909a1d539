// How cites and entries read: collapsing, superscripts and ordinals, note terms, cite affixes, text
// case, page ranges and labels, macros and substitutes, sort keys, formatting and punctuation,
// given-name disambiguation, later cites, and citation labels.

#include <gtest/gtest.h>

#include "render_support.h"
#include "zarvo/csl/csl.h"
#include "zarvo/csl/json.h"

namespace {

using namespace zarvo::csl;
using namespace csl_render;

TEST(CslRender, CollapsingDelimitersAndLayoutFormatting) {
  const std::string cite =
      "<layout prefix=\"(\" suffix=\")\" delimiter=\"; \"><group delimiter=\" \"><names variable=\"author\"><name form=\"short\"/></names>"
      "<date variable=\"issued\"><date-part name=\"year\"/></date></group></layout>";
  const std::vector<Item> works = {authored("a1", "Aalto", 2015), authored("a2", "Aalto", 2015), authored("b", "Bartleby", 2010),
                                   authored("s0", "Smith", 0), authored("s1", "Smith", 1900)};
  struct Case {
    std::string citation_attrs;
    std::vector<std::size_t> cited;
    std::string_view want;
  } cases[] = {
      // The suffixes take the cite-group delimiter when the style names no delimiter of their own.
      {"collapse=\"year-suffix\" cite-group-delimiter=\",\" disambiguate-add-year-suffix=\"true\"", {0, 1, 2}, "(Aalto 2015a,b; Bartleby 2010)"},
      {"collapse=\"year-suffix\" year-suffix-delimiter=\"/\" disambiguate-add-year-suffix=\"true\"", {0, 1}, "(Aalto 2015a/b)"},
      // A cite without a year heads its gathering.
      {"collapse=\"year\"", {3, 4}, "(Smith, 1900)"},
      {"collapse=\"year\" after-collapse-delimiter=\" | \"", {0, 2, 1}, "(Aalto 2015, 2015 | Bartleby 2010)"},
  };
  for (const Case& c : cases) {
    Request req;
    req.style = style("<citation " + c.citation_attrs + ">" + cite + "</citation>");
    req.items = works;
    Citation citation;
    for (std::size_t i : c.cited) citation.items.push_back(CitationItem{.item = i});
    req.citations = {citation};
    auto out = render(req);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(out->citations[0].html, c.want) << c.citation_attrs;
  }
  // Works without names gather as works of the same (no) names.
  Request req;
  req.style = style("<citation collapse=\"year-suffix\" disambiguate-add-year-suffix=\"true\" year-suffix-delimiter=\",\">"
                    "<layout prefix=\"(\" suffix=\")\" delimiter=\"; \"><date variable=\"issued\"><date-part name=\"year\"/></date></layout></citation>");
  req.items = {authored("x", "", 1965), authored("y", "", 1965)};
  req.citations = {Citation{.items = {CitationItem{.item = 0}, CitationItem{.item = 1}}}};
  auto out = render(req);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->citations[0].html, "(1965a,b)");
  // The layout's formatting holds its affixes.
  req.style = style("<citation collapse=\"citation-number\"><layout prefix=\"(\" suffix=\")\" font-weight=\"bold\" delimiter=\",\">"
                    "<text variable=\"citation-number\" prefix=\"[\" suffix=\"]\"/></layout></citation>");
  req.items = {authored("p", "P", 1), authored("q", "Q", 1), authored("r", "R", 1)};
  req.citations = {Citation{.items = {CitationItem{.item = 0}, CitationItem{.item = 1}, CitationItem{.item = 2}}}};
  out = render(req);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->citations[0].html, "<b>([1]\u2013[3])</b>");
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

TEST(CslRender, SuperscriptCharactersAndGenderedOrdinals) {
  Item it = authored("x", "X", 2000);
  it.variables["edition"] = "2";
  it.variables["issue"] = "2";
  // Superscript characters anywhere in the output are set as superscript letters.
  EXPECT_EQ(cite_with("<text value=\"1\u00aa \u2122 \u02c0\"/>", it), "1<sup>a</sup> <sup>TM</sup> <sup>\u0294</sup>");
  // An ordinal term of one gender does not stand for another: the general term does.
  EXPECT_EQ(cite_in("<locale><terms><term name=\"ordinal\">th</term><term name=\"ordinal-02\" gender-form=\"masculine\">nd</term>"
                    "<term name=\"issue\" gender=\"masculine\">issue</term><term name=\"edition\" gender=\"feminine\">edition</term>"
                    "</terms></locale><citation><layout><group delimiter=\", \"><number variable=\"edition\" form=\"ordinal\"/>"
                    "<number variable=\"issue\" form=\"ordinal\"/></group></layout></citation>",
                    it),
            "2th, 2nd");
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

TEST(CslRender, NoteTermsOpenSentencesAndPunctuatedPrefixesTakeTheDelimitersPlace) {
  auto run = [&](bool note_class, std::vector<Citation> citations) {
    auto s = parse_style(std::string("<style xmlns=\"http://purl.org/net/xbiblio/csl\" version=\"1.0\"") +
                         (note_class ? " class=\"note\"" : "") +
                         "><citation><layout delimiter=\"; \"><choose><if position=\"ibid\"><text term=\"ibid\"/></if>"
                         "<else><text variable=\"title\"/></else></choose></layout></citation></style>");
    Request req;
    req.style = *s;
    req.items = {authored("a", "A", 2000), authored("b", "B", 2000)};
    req.citations = std::move(citations);
    auto out = render(req);
    std::vector<std::string> html;
    if (out)
      for (const auto& c : out->citations) html.push_back(c.html);
    return html;
  };
  const Citation a{.items = {CitationItem{.item = 0}}};
  // In a note style the text and the notes are read apart: "ibid." follows the cite before it in
  // the same place, whatever stands in the other.
  const Citation a_text{.items = {CitationItem{.item = 0}}, .note = 0}, b_note{.items = {CitationItem{.item = 1}}, .note = 1};
  EXPECT_EQ(run(true, {a_text, b_note, a_text}), (std::vector<std::string>{"a", "b", "Ibid."}));
  EXPECT_EQ(run(true, {Citation{.items = {CitationItem{.item = 0}}, .note = 1}, Citation{.items = {CitationItem{.item = 1}}, .note = 0},
                       Citation{.items = {CitationItem{.item = 0}}, .note = 2}}),
            (std::vector<std::string>{"a", "b", "Ibid."}));
  EXPECT_EQ(run(false, {a_text, Citation{.items = {CitationItem{.item = 1}}}, a_text}), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(run(true, {a, a}), (std::vector<std::string>{"a", "Ibid."}));
  EXPECT_EQ(run(false, {a, a}), (std::vector<std::string>{"a", "ibid."}));
  EXPECT_EQ(run(true, {a, Citation{.items = {CitationItem{.item = 0, .prefix = "See it. "}}}}), (std::vector<std::string>{"a", "See it. Ibid."}));
  EXPECT_EQ(run(true, {a, Citation{.items = {CitationItem{.item = 0, .prefix = "Cf. "}}}}), (std::vector<std::string>{"a", "Cf. ibid."}));
  EXPECT_EQ(run(false, {Citation{.items = {CitationItem{.item = 0}, CitationItem{.item = 1, .prefix = ", cited in "}}}}),
            (std::vector<std::string>{"a, cited in b"}));
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

// A cite's prefix and suffix keep the typographic quotation marks the author typed; straight ones
// take the locale's marks, by their depth, as in any value.
TEST(CslRender, CiteAffixesKeepTypedQuotationMarks) {
  struct Case {
    std::string_view prefix, suffix, want;
  } cases[] = {
      {"meaning \u2018God willing\u2019: ", "", "meaning \u2018God willing\u2019: x"},
      {"<i>Insha\u2019Allah</i>, \u201cso\u201d ", "", "<i>Insha\u2019Allah</i>, \u201cso\u201d x"},
      {"he said \"see 'this'\" ", "", "he said \u201csee \u2018this\u2019\u201d x"},
      {"", " \u2018and that\u2019", "x \u2018and that\u2019"},
  };
  for (const Case& c : cases) {
    auto st = style("<citation><layout><text variable=\"title\"/></layout></citation>");
    Request req;
    req.style = st;
    req.items = {authored("x", "X", 2000)};
    req.citations = {Citation{.items = {CitationItem{.item = 0, .prefix = std::string(c.prefix), .suffix = std::string(c.suffix)}}}};
    auto out = render(req);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(out->citations[0].html, c.want) << c.prefix << c.suffix;
  }
}

TEST(CslRender, TitleAndSentenceCase) {
  struct Case {
    std::string_view text_case, title, want;
  } cases[] = {
      {"title", "traits\u2014self-esteem and control", "Traits\u2014Self-Esteem and Control"},  // dashes part words
      {"title", "saline solution of \u03b2-carotine", "Saline Solution of \u03b2-Carotine"},  // a letter as a symbol
      {"title", "07-x test", "07-x Test"},
      {"title", "my <sc>small caps</sc> in a title", "My <span style=\"font-variant:small-caps;\">small caps</span> in a Title"},
      // Sentence case lowers the capitalised words of a text in mixed case after the first, keeps
      // words with capitals of their own and raises a first word in lower case; a text all in
      // capitals comes down.
      {"sentence", "This is a Pen that is a <span class=\"nocase\">Smith</span> Pencil", "This is a pen that is a Smith pencil"},
      {"sentence", "the Quick brown fox", "The quick brown fox"},
      {"sentence", "Data from NASA and the iPhone", "Data from NASA and the iPhone"},
      {"sentence", "ALL IN CAPITALS", "All in capitals"},
  };
  for (const Case& c : cases) {
    Item it = authored("x", "X", 2000);
    it.variables["title"] = c.title;
    EXPECT_EQ(cite_with("<text variable=\"title\" text-case=\"" + std::string(c.text_case) + "\"/>", it), c.want) << c.title;
  }
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

// Only true ranges take the en dash, the page range format and a plural label: two numbers behind
// the same letters, or two roman numerals. Anything else keeps its dash and counts as one.
TEST(CslRender, PageRangesAndPluralLabels) {
  struct Case {
    std::string_view format, page, want;
  } cases[] = {
      // Without a page range format, a range takes the delimiter only; the label counts it.
      {"", "12-19", "pages 12\u201319"},
      {"", "iv - xii", "pages iv\u2013xii"},
      {"", "7\\-C", "page 7-C"},  // an escaped hyphen is a hyphen
      {"expanded", "12-19", "pages 12\u201319"},
      {"expanded", "iv - xii", "pages iv\u2013xii"},
      {"expanded", "7\\-C", "page 7-C"},
      {"expanded", "Smith-Jones", "page Smith-Jones"},
      {"expanded", "A20 - 24", "page A20-24"},  // letters on one end only
      {"expanded", "A20 - B24", "page A20-B24"},
      {"expanded", "A20 - A24", "pages A20\u2013A24"},
      {"expanded", "A20 - A4", "pages A20\u2013A24"},
      {"minimal", "x2345 - x2351", "pages x2345\u201351"},  // a shortened end drops its letters
      {"minimal", "x2345 - 2351", "page x2345-2351"},
      {"expanded", "330-5, 12 - 8", "pages 330\u2013335, 12\u201318"},
      {"", "4 and 9", "pages 4 and 9"},
  };
  for (const Case& c : cases) {
    std::string attrs = c.format.empty() ? "" : " page-range-format=\"" + std::string(c.format) + "\"";
    auto st = parse_style("<style xmlns=\"http://purl.org/net/xbiblio/csl\" version=\"1.0\"" + attrs +
                          "><citation><layout><group delimiter=\" \"><label variable=\"page\"/>"
                          "<text variable=\"page\"/></group></layout></citation></style>");
    ASSERT_TRUE(st.has_value()) << st.error();
    Request req;
    req.style = *st;
    Item it = book("x", "X", "T");
    it.variables["page"] = c.page;
    req.items = {it};
    req.citations = {Citation{.items = {CitationItem{.item = 0}}}};
    auto out = render(req);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(out->citations[0].html, c.want) << c.page;
  }
  // A name label follows its plural rule; an issue keeps the hyphen it was written with.
  Item edited = book("x", "X", "T");
  edited.names["editor"] = {Name{.family = "Ode", .given = "A."}};
  edited.variables["issue"] = "3-4";
  EXPECT_EQ(cite_with("<names variable=\"editor\"><name form=\"short\"/><label form=\"short\" plural=\"always\" prefix=\" \"/></names>"
                      "<text variable=\"issue\" prefix=\", \"/>", edited),
            "Ode eds., 3-4");
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

// Macros hold together as groups do, and a substitute uses up what it shows as soon as it shows it.
TEST(CslRender, MacrosAndSubstitutes) {
  Item plain_book = book("x", "Ode", "T");
  plain_book.names.erase("author");
  plain_book.names["editor"] = {Name{.family = "Ode", .given = "A."}};
  struct Case {
    std::string_view body, want;
  } cases[] = {
      // the term "in" goes with the empty container title of its macro
      {"<macro name=\"m\"><text term=\"in\" suffix=\" \"/><text variable=\"container-title\"/></macro>"
       "<citation><layout><group delimiter=\", \"><text variable=\"title\"/><text macro=\"m\"/></group></layout></citation>",
       "T"},
      // a term in a substitute ends it even when the locale leaves it empty, and counts as shown
      {"<locale><terms><term name=\"translator\"></term></terms></locale><citation><layout><group delimiter=\" \">"
       "<text value=\"By:\"/><names variable=\"author\"><substitute><text term=\"translator\"/><text variable=\"title\"/>"
       "</substitute></names></group></layout></citation>",
       "By:"},
      // the editors a substitute shows do not show again further in it
      {"<citation><layout><names variable=\"author\"><substitute><group delimiter=\"; \"><names variable=\"editor\"/>"
       "<names variable=\"editor\"><label form=\"short\"/></names></group></substitute></names></layout></citation>",
       "A. Ode"},
      // a macro that shows a value counts as shown content for its group, as a group does
      {"<macro name=\"nd\"><text value=\"n.d.\"/></macro><citation><layout><group delimiter=\", \">"
       "<text macro=\"nd\"/><group delimiter=\" \"><label variable=\"page\"/><text variable=\"page\"/></group>"
       "</group></layout></citation>",
       "n.d."},
  };
  for (const Case& c : cases) EXPECT_EQ(cite_in(c.body, plain_book), c.want) << c.body;

  // A title standing in for the names is replaced when it repeats, under the per-name rules too.
  auto st = style("<citation><layout><text value=\"x\"/></layout></citation><bibliography subsequent-author-substitute=\"---\" "
                  "subsequent-author-substitute-rule=\"partial-each\"><layout><names variable=\"author\"><substitute>"
                  "<text variable=\"title\"/></substitute></names></layout></bibliography>");
  Request req;
  req.style = st;
  Item a = book("a", "", "Same"), b = book("b", "", "Same");
  a.names.clear(), b.names.clear();
  req.items = {a, b};
  req.all_items = true;
  auto out = render(req);
  ASSERT_TRUE(out.has_value()) << out.error();
  ASSERT_TRUE(out->bibliography.has_value());
  ASSERT_EQ(out->bibliography->entries.size(), 2u);
  EXPECT_EQ(out->bibliography->entries[1].html, "<div class=\"csl-entry\">---</div>");
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

// Sort keys compare names one by one, so a shorter list of the same names comes first whatever
// the "and" between them says, and punctuation does not order works while spaces do.
TEST(CslRender, SortKeysCompareNamesOneByOne) {
  auto list = [](std::vector<std::string> families) {
    Item it;
    it.type = "book";
    for (const std::string& f : families) {
      it.id += f + ";";
      it.names["author"].push_back(Name{.family = f, .given = "A."});
    }
    return it;
  };
  struct Case {
    std::vector<std::vector<std::string>> authors;  // in the order wanted
    std::string_view macro;
  } cases[] = {
      {{{"Cole"}, {"Cole", "Rask", "Tomm"}, {"Cole", "Tomm"}}, "<names variable=\"author\"><name form=\"short\" and=\"text\"/></names>"},
      {{{"Beck"}, {"Beck", "Katz"}, {"Beck", "Katz", "Tull"}}, "<names variable=\"author\"><name and=\"symbol\"/></names>"},
      {{{"Doe"}, {"[F]linders"}, {"Roe"}}, "<names variable=\"author\"/>"},
      {{{"A Hans"}, {"Ab Del"}}, "<names variable=\"author\"/>"},
  };
  for (const Case& c : cases) {
    auto st = style("<macro name=\"k\">" + std::string(c.macro) + "</macro><citation><layout><text value=\"x\"/></layout></citation>"
                    "<bibliography><sort><key macro=\"k\"/></sort><layout><text variable=\"title\"/></layout></bibliography>");
    Request req;
    req.style = st;
    for (auto it = c.authors.rbegin(); it != c.authors.rend(); ++it) {
      req.items.push_back(list(*it));
      req.items.back().variables["title"] = req.items.back().id;
    }
    req.all_items = true;
    auto out = render(req);
    ASSERT_TRUE(out.has_value()) << out.error();
    ASSERT_TRUE(out->bibliography.has_value());
    std::string got, want;
    for (const BibliographyEntry& e : out->bibliography->entries) got += e.key + " ";
    for (const auto& a : c.authors) want += list(a).id + " ";
    EXPECT_EQ(got, want);
  }
}

// In a note, a term that follows a prefix ending a sentence, inside quotes or not, starts one.
TEST(CslRender, TermsAfterAPrefixThatEndsASentence) {
  auto st = parse_style("<style xmlns=\"http://purl.org/net/xbiblio/csl\" version=\"1.0\" class=\"note\"><citation><layout>"
                        "<choose><if position=\"ibid\"><text term=\"ibid\"/></if><else><text variable=\"title\"/></else></choose>"
                        "</layout></citation></style>");
  ASSERT_TRUE(st.has_value()) << st.error();
  for (std::string_view prefix : {"He said \"Stop.\" ", "Who knows? ", "He said \u201cStop!\u201d "}) {
    Request req;
    req.style = *st;
    req.items = {book("x", "X", "T")};
    CitationItem second{.item = 0};
    second.prefix = prefix;
    req.citations = {Citation{.items = {CitationItem{.item = 0}, second}}};
    auto out = render(req);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_NE(out->citations[0].html.find("Ibid"), std::string::npos) << out->citations[0].html;
  }
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

// Formatting nests from the font style inwards to the vertical alignment outwards, a locator loses
// the spaces around it, and a work the bibliography's layout shows nothing of has no entry.
TEST(CslRender, FormattingOrderLocatorSpacesAndEmptyEntries) {
  Item it = book("x", "X", "T");
  EXPECT_EQ(cite_with("<text variable=\"title\" font-weight=\"bold\" font-style=\"italic\" vertical-align=\"sup\" "
                      "text-decoration=\"underline\"/>", it),
            "<sup><span style=\"text-decoration:underline;\"><b><i>T</i></b></span></sup>");

  auto st = style("<citation><layout><text variable=\"title\" suffix=\":\"/><text variable=\"locator\"/></layout></citation>"
                  "<bibliography><layout><choose><if type=\"book\"><text variable=\"title\"/></if></choose></layout></bibliography>");
  Request req;
  req.style = st;
  Item article = book("y", "Y", "U");
  article.type = "article";
  req.items = {it, article};
  CitationItem located{.item = 0, .locator = "  66 "};
  req.citations = {Citation{.items = {located}}, Citation{.items = {CitationItem{.item = 1}}}};
  auto out = render(req);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->citations[0].html, "T:66");
  ASSERT_TRUE(out->bibliography.has_value());
  ASSERT_EQ(out->bibliography->entries.size(), 1u);
  EXPECT_EQ(out->bibliography->entries[0].key, "x");
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

// Where two pieces' marks meet they merge, and in a locale that puts punctuation inside quotes the
// closing quote goes after the periods, commas, exclamation and question marks, before the others.
TEST(CslRender, PunctuationWherePiecesMeet) {
  struct Case {
    bool quoted;
    std::string_view first, second, want;
  } cases[] = {
      {false, ";", ":", "a; b"},   {false, ",", ".", "a,. b"}, {false, ":", ".", "a: b"},
      {false, ":", "!", "a! b"},   {false, ";", "?", "a? b"},  {false, ".", "?", "a.? b"},
      {true, ":", ".", "\u201ca\u201d: b"},   {true, ",", ".", "\u201ca,.\u201d b"},
      {true, ";", "!", "\u201ca!\u201d b"},   {true, ".", ";", "\u201ca.\u201d; b"},
      {true, ":", ",", "\u201ca\u201d:, b"},  {true, "?", ":", "\u201ca?\u201d b"},
  };
  Item it = book("x", "X", "T");
  for (const Case& c : cases) {
    std::string layout = "<text value=\"a\" suffix=\"" + std::string(c.first) + "\"" + (c.quoted ? " quotes=\"true\"" : "") +
                         "/><text value=\"b\" prefix=\"" + std::string(c.second) + " \"/>";
    EXPECT_EQ(cite_with(layout, it), c.want) << c.first << c.second << c.quoted;
  }
  // A period moves into nested quotations; a cite's prefix keeps its punctuation where it was typed.
  it.variables["title"] = "This is 'The One'";
  EXPECT_EQ(cite_with("<text variable=\"title\" quotes=\"true\" suffix=\".\"/>", it), "\u201cThis is \u2018The One.\u2019\u201d");
  auto st = style("<citation><layout><text variable=\"title\"/></layout></citation>");
  Request req;
  req.style = st;
  req.items = {book("x", "X", "T")};
  CitationItem ci{.item = 0};
  ci.prefix = "'so', ";
  req.citations = {Citation{.items = {ci}}};
  auto out = render(req);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->citations[0].html, "\u201cso\u201d, T");
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

// Markup that sets text off from the formatting around it, nested groups that show something
// holding up their group, and locator labels written with spaces.
TEST(CslRender, NodecorNestedGroupsAndSpacedLabels) {
  Item it = book("x", "X", "Lessard <span class=\"nodecor\">v.</span> Schmidt");
  EXPECT_EQ(cite_with("<text variable=\"title\" font-style=\"italic\"/>", it),
            "<i>Lessard <span style=\"font-style:normal;\">v.</span> Schmidt</i>");
  EXPECT_EQ(cite_with("<group delimiter=\" \"><text variable=\"note\"/><group><text value=\"shown\"/></group></group>", it),
            "shown");
  EXPECT_EQ(cite_with("<group delimiter=\" \"><text variable=\"note\"/><text value=\"gone\"/></group><text value=\"|\"/>", it), "|");

  std::string cites = "[{\"items\": [{\"id\": \"a\", \"locator\": \"word\", \"label\": \"sub verbo\"}]}]";
  auto out = render_json("<style xmlns=\"http://purl.org/net/xbiblio/csl\" version=\"1.0\"><citation><layout>"
                    "<group delimiter=\" \"><label variable=\"locator\" form=\"short\"/><text variable=\"locator\"/></group>"
                    "</layout></citation></style>",
                    "[{\"id\": \"a\", \"type\": \"book\"}]", &cites, false);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(*out, "s.v. word");
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

// Given names shown to tell cites apart: only where they do, by initials or whole as the rule
// allows, names added with their given names by cite, and initials spaced otherwise the same person.
TEST(CslRender, GivenNameDisambiguation) {
  auto person = [](std::string id, std::vector<std::pair<std::string, std::string>> names) {
    Item it;
    it.id = std::move(id);
    it.type = "book";
    for (auto& [f, g] : names) it.names["author"].push_back(Name{.family = f, .given = g});
    it.variables["title"] = it.id;
    return it;
  };
  struct Case {
    std::string_view citation_attrs;
    std::vector<Item> items;
    std::string_view want;
  } cases[] = {
      {"disambiguate-add-givenname=\"true\" givenname-disambiguation-rule=\"all-names-with-initials\"",
       {person("a", {{"Lee", "Cecil"}}), person("b", {{"Lee", "Carl"}}), person("c", {{"Ray", "Bo"}}), person("d", {{"Ray", "Jo"}})},
       "Lee; Lee; B. Ray; J. Ray"},
      {"disambiguate-add-givenname=\"true\" disambiguate-add-names=\"true\" et-al-min=\"3\" et-al-use-first=\"1\" "
       "givenname-disambiguation-rule=\"by-cite\"",
       {person("a", {{"Ash", "Al"}, {"Bell", "Bram"}, {"Cox", "Cy"}}), person("b", {{"Ash", "Al"}, {"Bell", "Bill"}, {"Cox", "Cal"}})},
       "A. Ash, Bram Bell, et al.; A. Ash, Bill Bell, et al."},
      {"disambiguate-add-givenname=\"true\" givenname-disambiguation-rule=\"all-names\"",
       {person("a", {{"Doe", "J. J."}}), person("b", {{"Doe", "J.J."}})},
       "Doe; Doe"},
  };
  for (const Case& c : cases) {
    auto st = style("<citation " + std::string(c.citation_attrs) + "><layout delimiter=\"; \"><names variable=\"author\">"
                    "<name form=\"" + (c.items.size() == 2 && c.items[0].names.at("author").size() > 1 ? "long" : "short") +
                    "\" delimiter=\", \" initialize-with=\".\"/></names></layout></citation>");
    Request req;
    req.style = st;
    req.items = c.items;
    Citation all;
    for (std::size_t i = 0; i < c.items.size(); ++i) all.items.push_back(CitationItem{.item = i});
    req.citations = {all};
    auto out = render(req);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(out->citations[0].html, c.want);
  }
}

}  // namespace

namespace {

using namespace zarvo::csl;
using namespace csl_render;

// Beside a first field set apart the entry's text is a block that ends with its words; an entry
// without one keeps what its layout gives.
TEST(CslRender, TheTextBesideAFirstFieldEndsWithItsWords) {
  struct Case {
    std::string_view bib_attrs, want;
  } cases[] = {
      {"second-field-align=\"flush\"",
       "<div class=\"csl-entry\">\n    <div class=\"csl-left-margin\">1. </div><div class=\"csl-right-inline\">x. A.</div>\n  </div>"},
      {"", "<div class=\"csl-entry\">1. x. A. </div>"},
  };
  for (const Case& c : cases) {
    auto st = style("<citation><layout><text variable=\"title\"/></layout></citation><bibliography " + std::string(c.bib_attrs) +
                    "><layout><text variable=\"citation-number\" suffix=\". \"/><text variable=\"title\" suffix=\". \"/>"
                    "<group suffix=\". \"><names variable=\"author\"><name form=\"short\"/></names></group>"
                    "<text variable=\"URL\" prefix=\" \"/></layout></bibliography>");
    Request req;
    req.style = st;
    Item it = authored("x", "A", 2000);
    req.items = {it};
    req.all_items = true;
    auto out = render(req);
    ASSERT_TRUE(out.has_value()) << out.error();
    ASSERT_TRUE(out->bibliography.has_value());
    EXPECT_EQ(out->bibliography->entries.at(0).html, c.want);
  }
}

// Terms in a script written without spaces ("等", "和") join the names beside them directly.
TEST(CslRender, EtAlAndAndTermsSpacedByTheirScript) {
  struct Case {
    std::string_view et_al, and_term, name_attrs, want;
  } cases[] = {
      {"\u7b49", "and", "et-al-min=\"3\" et-al-use-first=\"1\"", "Zu\u7b49"},
      {"et al.", "and", "et-al-min=\"3\" et-al-use-first=\"1\"", "Zu et al."},
      {"et al.", "\u548c", "and=\"text\" delimiter-precedes-last=\"never\"", "Zu, Yo\u548cXi"},
      {"et al.", "and", "and=\"text\"", "Zu, Yo, and Xi"},
      {"\u3001\u7b49", "and", "et-al-min=\"3\" et-al-use-first=\"1\"", "Zu\u3001\u7b49"},  // a full-width mark
      {"\n      ", "and", "et-al-min=\"3\" et-al-use-first=\"1\"", "Zu"},  // only the file's layout: no term
  };
  for (const Case& c : cases) {
    auto st = style("<locale><terms><term name=\"et-al\">" + std::string(c.et_al) + "</term><term name=\"and\">" +
                    std::string(c.and_term) + "</term></terms></locale><citation><layout><names variable=\"author\">"
                    "<name form=\"short\" " + std::string(c.name_attrs) + "/></names></layout></citation>");
    Item it = authored("x", "", 2000);
    for (const char* f : {"Zu", "Yo", "Xi"}) it.names["author"].push_back(Name{.family = f, .given = "A"});
    Request req;
    req.style = st;
    req.items = {it};
    req.citations = {Citation{.items = {CitationItem{.item = 0}}}};
    auto out = render(req);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(out->citations[0].html, c.want) << c.et_al << c.and_term;
  }
}

// Works whose later, shorter cites read alike take the disambiguate condition, though their first
// cites differ; a work whose later cite stands apart does not.
TEST(CslRender, LaterCitesThatReadAlikeAreToldApart) {
  auto st = parse_style(
      "<style xmlns=\"http://purl.org/net/xbiblio/csl\" version=\"1.0\" class=\"note\"><citation><layout delimiter=\"; \">"
      "<choose><if position=\"first\"><group delimiter=\", \"><names variable=\"author\"/><text variable=\"title\"/></group></if>"
      "<else><group delimiter=\", \"><names variable=\"author\"><name form=\"short\"/></names>"
      "<choose><if disambiguate=\"true\"><text variable=\"title\"/></if></choose>"
      "<text variable=\"first-reference-note-number\" prefix=\"n. \"/></group></else></choose></layout></citation></style>");
  ASSERT_TRUE(st.has_value()) << st.error();
  Item a = book("a", "Doe", "Book A"), b = book("b", "Doe", "Book B"), c = book("c", "Roe", "Book C");
  struct Case {
    std::vector<Citation> citations;
    std::vector<std::string> want;
  } cases[] = {
      // both of Doe's works first cited in note 1: "Doe, n. 1" would name either
      {{Citation{.items = {CitationItem{.item = 0}, CitationItem{.item = 1}}, .note = 1}, Citation{.items = {CitationItem{.item = 0}}, .note = 2}},
       {"A. Doe, Book A; A. Doe, Book B", "Doe, Book A, n. 1"}},
      // first cited in notes of their own, the later cites differ by the note
      {{Citation{.items = {CitationItem{.item = 0}}, .note = 1}, Citation{.items = {CitationItem{.item = 1}}, .note = 2},
        Citation{.items = {CitationItem{.item = 0}}, .note = 3}},
       {"A. Doe, Book A", "A. Doe, Book B", "Doe, n. 1"}},
      {{Citation{.items = {CitationItem{.item = 2}}, .note = 1}, Citation{.items = {CitationItem{.item = 2}}, .note = 2}},
       {"A. Roe, Book C", "Roe, n. 1"}},
  };
  for (const Case& k : cases) {
    Request req;
    req.style = *st;
    req.items = {a, b, c};
    req.citations = k.citations;
    auto out = render(req);
    ASSERT_TRUE(out.has_value()) << out.error();
    std::vector<std::string> got;
    for (const auto& cit : out->citations) got.push_back(cit.html);
    EXPECT_EQ(got, k.want);
  }
}

// Cites are told apart by what names the work: two works that differ only in the date they were
// read on still take year suffixes.
TEST(CslRender, TheAccessedDateDoesNotTellWorksApart) {
  auto undated = [](std::string id, std::string title, int accessed) {
    Item it;
    it.id = std::move(id);
    it.type = "webpage";
    it.names["author"] = {Name{.family = "Doe", .given = "J."}};
    it.variables["title"] = std::move(title);
    it.dates["accessed"] = Date{.parts = {{accessed, 6, 1}}};
    return it;
  };
  struct Case {
    std::string_view shown;  // what the cite shows beside the name
    std::vector<Item> items;
    std::string_view want;
  } cases[] = {
      {"", {undated("a", "Page", 1965), undated("b", "Page", 2065)}, "Doe n.d.-a [1965]; Doe n.d.-b [2065]"},
      {"<text variable=\"title\" prefix=\" \"/>", {undated("a", "Page", 1965), undated("b", "Other", 2065)},
       "Doe n.d. Page [1965]; Doe n.d. Other [2065]"},
  };
  for (const Case& c : cases) {
    auto st = style("<citation disambiguate-add-year-suffix=\"true\"><layout delimiter=\"; \"><group delimiter=\" \">"
                    "<names variable=\"author\"><name form=\"short\"/></names><group><text term=\"no date\" form=\"short\"/>"
                    "<text variable=\"year-suffix\" prefix=\"-\"/></group></group>" + std::string(c.shown) +
                    "<date variable=\"accessed\" prefix=\" [\" suffix=\"]\"><date-part name=\"year\"/></date></layout></citation>");
    Request req;
    req.style = st;
    req.items = c.items;
    req.citations = {Citation{.items = {CitationItem{.item = 0}, CitationItem{.item = 1}}}};
    auto out = render(req);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(out->citations[0].html, c.want);
  }
}

// A label made of the names and the year, with a year suffix after it when the style places none.
TEST(CslRender, CitationLabels) {
  auto named = [](std::string id, std::vector<std::string> families, int year) {
    Item it;
    it.id = std::move(id);
    it.type = "book";
    for (const std::string& f : families) it.names["author"].push_back(Name{.family = f, .given = "A."});
    it.dates["issued"] = Date{.parts = {{year, 0, 0}}};
    return it;
  };
  auto st = style("<citation disambiguate-add-year-suffix=\"true\"><layout delimiter=\", \"><text variable=\"citation-label\"/>"
                  "</layout></citation>");
  Request req;
  req.style = st;
  req.items = {named("a", {"Knuth"}, 1984), named("b", {"Knuth", "Plass"}, 1981), named("c", {"Aho", "Sethi", "Ullman"}, 1986),
               named("d", {"Abel", "Bohr", "Curie", "Dirac", "Euler"}, 1999), named("e", {"Aho", "Sethi", "Ullman"}, 1986)};
  Citation all;
  for (std::size_t i = 0; i < req.items.size(); ++i) all.items.push_back(CitationItem{.item = i});
  req.citations = {all};
  auto out = render(req);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->citations[0].html, "Knut84, KnPl81, AhSU86a, ABCD99, AhSU86b");
}

}  // namespace
