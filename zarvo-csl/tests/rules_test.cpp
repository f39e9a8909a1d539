// Rules of the style language, each shown by a minimal style: a table of style, items and the
// text they must give.

#include <gtest/gtest.h>

#include <chrono>

#include "rules_support.h"
#include "zarvo/csl/csl.h"
#include "zarvo/csl/json.h"
#include "zarvo/utils/work_account.h"

namespace {

using namespace zarvo::csl;
using namespace csl_rules;

// How output comes together: delimiters through conditions, what a substitute uses up, and the
// affixes of a date range.
TEST(CslRules, DelimitersSubstitutesRangesAndPunctuation) {
  const Case cases[] = {
      {"a group's delimiter stands between the children of a chosen branch",
       "<citation><layout><group delimiter=\", \"><choose><if variable=\"title\"><text variable=\"title\"/>"
       "<text variable=\"page\"/></if></choose></group></layout></citation>",
       R"([{"id": "a", "type": "book", "title": "T", "page": "1-163"}])", false, "T, 1–163",
       " page-range-format=\"expanded\""},
      {"through nested conditions too, but not into a macro",
       "<macro name=\"m\"><text value=\"x\"/><text value=\"y\"/></macro>"
       "<citation><layout><group delimiter=\"; \"><choose><if type=\"book\"><choose><if variable=\"title\">"
       "<text variable=\"title\"/><text macro=\"m\"/></if></choose></if></choose><text value=\"z\"/></group>"
       "</layout></citation>",
       R"([{"id": "a", "type": "book", "title": "T"}])", false, "T; xy; z"},
      {"a substitute uses up only the variables it shows",
       "<macro name=\"m\"><choose><if variable=\"URL\"><text variable=\"title\"/></if></choose></macro>"
       "<citation><layout><group delimiter=\". \"><names variable=\"author\"><substitute><text macro=\"m\"/>"
       "</substitute></names><text variable=\"publisher\"/><text variable=\"URL\"/><text variable=\"title\"/>"
       "</group></layout></citation>",
       R"([{"id": "a", "type": "book", "title": "T", "publisher": "P", "URL": "http://u.example"}])", false,
       "T. P. http://u.example"},
      {"a variable in a branch not taken stays available",
       "<macro name=\"m\"><choose><if type=\"thesis\"><text variable=\"publisher\"/></if>"
       "<else><text variable=\"title\"/></else></choose></macro>"
       "<citation><layout><group delimiter=\". \"><names variable=\"author\"><substitute><text macro=\"m\"/>"
       "</substitute></names><text variable=\"publisher\"/></group></layout></citation>",
       R"([{"id": "a", "type": "book", "title": "T", "publisher": "P"}])", false, "T. P"},
      {"a variable shown before the substitute stays available after it",
       "<citation><layout><group delimiter=\" \"><text variable=\"title\"/><names variable=\"author\"><substitute>"
       "<text variable=\"title\"/></substitute></names><text variable=\"title\"/></group></layout></citation>",
       R"([{"id": "a", "type": "book", "title": "T"}])", false, "T T T"},
      {"affixes around a date part stand once around its range",
       "<citation><layout><date variable=\"issued\"><date-part name=\"year\" prefix=\"(\" suffix=\")\"/></date>"
       "</layout></citation>",
       R"([{"id": "a", "type": "book", "issued": {"date-parts": [[1984], [1986]]}}])", false, "(1984–1986)"},
      {"a prefix alone marks both ends",
       "<citation><layout><date variable=\"issued\"><date-part name=\"year\" form=\"short\" prefix=\"'\"/>"
       "</date></layout></citation>",
       R"([{"id": "a", "type": "book", "issued": {"date-parts": [[1999], [2002]]}}])", false, "'99–'02"},
  };
  for (const Case& c : cases) run(c, c.want);
}

// Punctuation where affixes and delimiters meet: marks that touch merge; a separator (a mark and a
// space) after a suffix that ends in a space takes the space's place when it is a comma or period
// or repeats the mark before it; a delimiter's own text, an end mark and typed affixes stand.
TEST(CslRules, PunctuationWhereAffixesMeet) {
  const char* item = R"([{"id": "a", "type": "book", "title": "T", "publisher": "P"}])";
  const char* question = R"([{"id": "a", "type": "book", "title": "Why?", "publisher": "P"}])";
  auto in_macro = [](std::string inner_suffix, std::string outer_suffix) {
    return "<macro name=\"m\"><text variable=\"title\" suffix=\"" + inner_suffix + "\"/></macro><citation><layout>"
           "<text macro=\"m\" suffix=\"" + outer_suffix + "\"/><text variable=\"publisher\"/></layout></citation>";
  };
  auto before_delimiter = [](std::string suffix, std::string delimiter) {
    return "<citation><layout><group delimiter=\"" + delimiter + "\"><text variable=\"title\" suffix=\"" + suffix +
           "\"/><text variable=\"publisher\" font-style=\"italic\"/></group></layout></citation>";
  };
  struct Row {
    const char* what;
    std::string style;
    const char* items;
    const char* want;
  };
  const Row rows[] = {
      {"a suffix's period and space inside a macro's give one", in_macro(". ", ". "), item, "T. P"},
      {"a question mark takes the place of the period after it", in_macro(". ", ". "), question, "Why? P"},
      {"touching marks merge", in_macro(".", ". "), item, "T. P"},
      {"a colon and a period after it keep the colon", in_macro(": ", ". "), item, "T: P"},
      {"a comma and a period after it both stand, touching", in_macro(", ", ". "), item, "T,. P"},
      {"a suffix's space stays before a delimiter's comma", before_delimiter(" ", ", "), item, "T , <i>P</i>"},
      {"after a period too", before_delimiter(". ", ", "), item, "T. , <i>P</i>"},
      {"and after a comma", before_delimiter(", ", ", "), item, "T, , <i>P</i>"},
      {"and before a colon", before_delimiter(" ", ": "), item, "T : <i>P</i>"},
      {"a delimiter followed by a prefix stands as written",
       "<citation><layout><group delimiter=\", \"><text variable=\"title\"/><text variable=\"publisher\" "
       "prefix=\", \"/></group></layout></citation>",
       item, "T, , P"},
      {"an end mark after a suffix's space is no separator and stands",
       "<citation><layout suffix=\".\"><text variable=\"title\" suffix=\". \"/></layout></citation>", item, "T. ."},
  };
  for (const Row& r : rows) run({r.what, r.style.c_str(), r.items, false, nullptr}, r.want);
  // A cite's own suffix is typed text: its punctuation stays as written.
  const std::string cites = R"([{"note": 0, "items": [{"id": "a", "suffix": ". p"}]}])";
  auto typed = render_json(style_xml("<citation><layout><text variable=\"title\" suffix=\". \"/></layout></citation>"),
                           item, &cites, false);
  ASSERT_TRUE(typed.has_value()) << typed.error();
  EXPECT_EQ(*typed, "T. . p");
}

// Numbers as they are written, ordinals of an older locale, and title case around a no-break
// space.
TEST(CslRules, NumbersOrdinalsAndTitleCase) {
  const Case cases[] = {
      {"numbers joined by a hyphen are a range",
       "<citation><layout delimiter=\"; \"><number variable=\"number\"/></layout></citation>",
       R"([{"id": "a", "type": "report", "number": "99-02"}, {"id": "b", "type": "report", "number": "2 - 4"}])",
       false, "99\u201302; 2\u20134"},
      {"a number variable shown as text keeps its hyphen, range or not",
       "<citation><layout><group delimiter=\"; \"><text variable=\"number\"/><text variable=\"issue\"/></group></layout></citation>",
       R"([{"id": "a", "type": "report", "number": "99-02", "issue": "3-4"}])", false, "99-02; 3-4"},
      {"pages take the range delimiter, also when the style formats no page ranges",
       "<citation><layout><group delimiter=\" \"><number variable=\"page\"/><text variable=\"page\"/></group></layout></citation>",
       R"([{"id": "a", "type": "book", "page": "5-7"}])", false, "5\u20137 5\u20137"},
      {"formatted page ranges, by number and by text",
       "<citation><layout><group delimiter=\" \"><number variable=\"page\"/><text variable=\"page\"/></group></layout></citation>",
       R"([{"id": "a", "type": "book", "page": "321-328"}])", false, "321–8 321–8", " page-range-format=\"minimal\""},
      {"ordinals given as ordinal-01 to ordinal-04 serve every number",
       "<locale><terms><term name=\"ordinal-01\">ère</term><term name=\"ordinal-02\">nd</term>"
       "<term name=\"ordinal-03\">rd</term><term name=\"ordinal-04\">e</term></terms></locale>"
       "<citation><layout delimiter=\" \"><number variable=\"edition\" form=\"ordinal\"/></layout></citation>",
       R"([{"id": "a", "type": "book", "edition": "1"}, {"id": "b", "type": "book", "edition": "2"},
           {"id": "c", "type": "book", "edition": "6"}, {"id": "d", "type": "book", "edition": "11"},
           {"id": "e", "type": "book", "edition": "13"}, {"id": "f", "type": "book", "edition": "15"},
           {"id": "g", "type": "book", "edition": "23"}])",
       false, "1ère 2nd 6e 11e 13e 15e 23rd"},
      {"title case takes a no-break space as part of a word",
       "<citation><layout><text variable=\"title\" text-case=\"title\"/></layout></citation>",
       "[{\"id\": \"a\", \"type\": \"book\", \"title\": \"from 1.5 to 5.2\u00a0Nm: a study\"}]", false,
       "From 1.5 to 5.2\u00a0Nm: A Study"},
  };
  for (const Case& c : cases) run(c, c.want);
}

// The bibliography: labels stay out of sort keys, and the names that a repeated author gives way
// on are those of the first names element that shows something.
TEST(CslRules, SortKeysAndRepeatedAuthors) {
  const Case sort_case{
      "an editor's label does not order the entries",
      "<macro name=\"who\"><names variable=\"author\"><name/><label form=\"short\" prefix=\" (\" suffix=\")\"/>"
      "<substitute><names variable=\"editor\"/></substitute></names></macro>"
      "<citation><layout><text variable=\"title\"/></layout></citation>"
      "<bibliography><sort><key macro=\"who\"/><key variable=\"title\"/></sort>"
      "<layout><text macro=\"who\" suffix=\". \"/><text variable=\"title\"/></layout></bibliography>",
      R"([{"id": "b", "type": "book", "title": "Beta", "author": [{"family": "Doe", "given": "Jo"}]},
          {"id": "a", "type": "book", "title": "Alpha", "editor": [{"family": "Doe", "given": "Jo"}]}])",
      true, nullptr};
  run(sort_case, entries({"Jo Doe (ed.). Alpha", "Jo Doe. Beta"}));
  const Case substitute_case{
      "the names chosen for the type are the ones compared",
      "<macro name=\"who\"><choose><if type=\"interview\"><names variable=\"interviewer\"/></if>"
      "<else><names variable=\"author\"/></else></choose></macro>"
      "<citation><layout><text variable=\"title\"/></layout></citation>"
      "<bibliography subsequent-author-substitute=\"———\"><layout><text macro=\"who\" suffix=\". \"/>"
      "<text variable=\"title\"/></layout></bibliography>",
      R"([{"id": "a", "type": "book", "title": "A", "author": [{"family": "Doe", "given": "Jo"}]},
          {"id": "b", "type": "book", "title": "B", "author": [{"family": "Doe", "given": "Jo"}]},
          {"id": "c", "type": "interview", "title": "C", "author": [{"family": "Doe", "given": "Jo"}],
           "interviewer": [{"family": "Roe", "given": "Al"}]}])",
      true, nullptr};
  run(substitute_case, entries({"Jo Doe. A", "———. B", "Al Roe. C"}));
}

// Years before the common era and small years of it take their era terms; dates sort with the
// years before the era reversed; a macro's sort key is the text it gives, initials and all.
TEST(CslRules, EraTermsAndSortKeys) {
  const Case cases[] = {
      {"negative years take \"bc\", positive years under four digits \"ad\", others nothing",
       "<citation><layout delimiter=\"; \"><date variable=\"issued\"><date-part name=\"year\"/></date>"
       "</layout></citation>",
       R"([{"id": "a", "type": "book", "issued": {"date-parts": [[79]]}},
           {"id": "b", "type": "book", "issued": {"date-parts": [[-2500]]}},
           {"id": "c", "type": "book", "issued": {"date-parts": [[999]]}},
           {"id": "d", "type": "book", "issued": {"date-parts": [[1000]]}}])",
       false, "79AD; 2500BC; 999AD; 1000"},
      {"years before the era sort in reverse, ahead of those of it",
       "<citation><sort><key variable=\"issued\"/></sort><layout delimiter=\", \"><date variable=\"issued\">"
       "<date-part name=\"year\"/></date></layout></citation>",
       R"([{"id": "a", "type": "book", "issued": {"date-parts": [[100]]}},
           {"id": "b", "type": "book", "issued": {"date-parts": [[-50]]}},
           {"id": "c", "type": "book", "issued": {"date-parts": [[50]]}},
           {"id": "d", "type": "book", "issued": {"date-parts": [[-100]]}}])",
       false, "100BC, 50BC, 50AD, 100AD"},
  };
  for (const Case& c : cases) run(c, c.want);
  // "Jon" and "Ja" both read "J." in the macro, so the title decides; by the given names in full
  // "Ja" would come first.
  const Case initials{
      "a macro that shows initials sorts by the initials",
      "<macro name=\"who\"><names variable=\"author\"><name initialize-with=\".\"/></names></macro>"
      "<citation><layout><text variable=\"title\"/></layout></citation>"
      "<bibliography><sort><key macro=\"who\"/><key variable=\"title\"/></sort>"
      "<layout><group delimiter=\" \"><names variable=\"author\"/><text variable=\"title\"/></group></layout>"
      "</bibliography>",
      R"([{"id": "b", "type": "book", "title": "B", "author": [{"family": "Doe", "given": "Ja"}]},
          {"id": "a", "type": "book", "title": "A", "author": [{"family": "Doe", "given": "Jon"}]}])",
      true, nullptr};
  run(initials, entries({"Jon Doe A", "Ja Doe B"}));
}

// Text case: capitals are added only to words in lower case, title case brings a text in
// capitals down to its initials and keeps stop words down inside the title, and only English
// items are put in title case.
TEST(CslRules, TextCase) {
  struct TextCase {
    const char* text_case;
    const char* title;
    const char* want;
  } cases[] = {
      {"lowercase", "The iPhone", "the iphone"},
      {"uppercase", "The iPhone", "THE IPHONE"},
      {"capitalize-first", "a pen", "A pen"},
      {"capitalize-first", "iPhone review", "iPhone review"},
      {"capitalize-first", "o.\u00a0A.", "O.\u00a0A."},
      {"capitalize-all", "an iPhone review", "An iPhone Review"},
      {"title", "THE ART OF WAR", "THE ART OF WAR"},
      {"title", "the iPhone and the NASA story", "The iPhone and the NASA Story"},
      {"title", "what it is made of", "What It Is Made Of"},
      {"title", "war: and peace", "War: And Peace"},
      {"title", "why war? and a peace", "Why War? And a Peace"},  // so does a sentence's end
      {"title", "life under the sea", "Life under the Sea"},      // the style language's stop words
      {"title", "a study according to plan", "A Study According to Plan"},  // a phrase is its words
      {"title", "the case for according status", "The Case for According Status"},
      {"title", "two-thirds of it", "Two-Thirds of It"},
  };
  for (const TextCase& c : cases) {
    const std::string style = std::string("<citation><layout><text variable=\"title\" text-case=\"") + c.text_case +
                              "\"/></layout></citation>";
    const std::string items = std::string(R"([{"id": "a", "type": "book", "title": ")") + c.title + "\"}]";
    const Case row{c.text_case, style.c_str(), items.c_str(), false, c.want};
    run(row, c.want);
  }
  // An item in another language keeps its case; under a style whose default locale is not English,
  // only an item marked English is put in title case.
  const char* layout = "<citation><layout delimiter=\"; \"><text variable=\"title\" text-case=\"title\"/></layout></citation>";
  const char* items = R"([{"id": "a", "type": "book", "title": "der krieg", "language": "de"},
                          {"id": "b", "type": "book", "title": "the war", "language": "en-GB"},
                          {"id": "c", "type": "book", "title": "la guerre"}])";
  run(Case{"under an English style", layout, items, false, nullptr}, "der krieg; The War; La Guerre");
  auto german = render_json(
      "<style xmlns=\"http://purl.org/net/xbiblio/csl\" version=\"1.0\" class=\"in-text\" default-locale=\"de-DE\">" +
          std::string(layout) + "</style>",
      items, nullptr, false);
  ASSERT_TRUE(german.has_value()) << german.error();
  EXPECT_EQ(*german, "der krieg; The War; la guerre");
}

// Straight quotation marks in a value pair up into quotations; a mark after a space closes
// nothing, and one that opens a later quotation leaves the one before it unpaired, as typed.
TEST(CslRules, QuotationMarksInValues) {
  const struct {
    const char* title;
    const char* want;
  } cases[] = {
      {R"(a \"b\" and \"c\")", "a “b” and “c”"},
      {R"(of \"Positive Obligations \" of State)", "of \"Positive Obligations \" of State"},
      {R"(of \"Positive \" of \"Real\" x)", "of \"Positive \" of “Real” x"},
      {R"(an \"orphan)", "an \"orphan"},
  };
  for (const auto& c : cases) {
    const std::string items = std::string(R"([{"id": "a", "type": "book", "title": ")") + c.title + "\"}]";
    run(Case{c.title, "<citation><layout><text variable=\"title\"/></layout></citation>", items.c_str(), false, nullptr},
        c.want);
  }
}

// A request past its deadline, its own or that of the compilation it runs in, ends with the
// time error rather than running on.
TEST(CslRules, RenderingStopsAtTheDeadline) {
  auto style = parse_style(style_xml(
      "<citation disambiguate-add-names=\"true\" et-al-min=\"2\" et-al-use-first=\"1\"><layout>"
      "<names variable=\"author\"/></layout></citation>"));
  ASSERT_TRUE(style.has_value()) << style.error();
  Request req;
  req.style = *style;
  std::vector<Name> shared;
  for (int k = 0; k < 200; ++k) shared.push_back(Name{.family = "F" + std::to_string(k), .given = "G"});
  for (int i = 0; i < 20; ++i) {
    Item it{.id = "w" + std::to_string(i), .type = "book"};
    it.names["author"] = shared;
    it.names["author"].back().family = "Last" + std::to_string(i);
    req.items.push_back(std::move(it));
    req.citations.push_back(Citation{.items = {CitationItem{.item = static_cast<std::size_t>(i)}}});
  }
  const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  req.deadline = past;
  auto stopped = render(req);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), kRenderTookTooLong);
  req.deadline.reset();
  {
    zarvo::WorkAccount account(std::uint64_t{1} << 40, past);
    const zarvo::WorkAccountScope scope(&account);
    auto under_account = render(req);
    ASSERT_FALSE(under_account.has_value());
    EXPECT_EQ(under_account.error(), kRenderTookTooLong);
  }
  // Without a deadline the same works are told apart by the last of their names.
  auto done = render(req);
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_TRUE(done->citations[0].html.ends_with("Last0")) << done->citations[0].html;
}

// Work of few but long steps meets the deadline too: the sort keys of many long titles and the
// initials of a name with a long initials' text stop there, rather than running on until the
// compilation's memory refuses them.
TEST(CslRules, LongSortsAndInitialsStopAtTheDeadline) {
  const std::string long_text(100'000, 'x');
  struct Case {
    const char* what;
    std::string style;
    Request req;
  };
  std::vector<Case> cases;
  {
    Case sort{"sort keys", style_xml("<citation><layout><text variable=\"title\"/></layout></citation>"
                                     "<bibliography><sort><key variable=\"title\"/></sort><layout>"
                                     "<text variable=\"title\"/></layout></bibliography>"), {}};
    for (int i = 0; i < 400; ++i) {
      Item it{.id = "w" + std::to_string(i), .type = "book"};
      it.variables["title"] = long_text + std::to_string(400 - i);
      sort.req.items.push_back(std::move(it));
    }
    sort.req.all_items = true;
    cases.push_back(std::move(sort));
  }
  {
    Case initials{"initials", style_xml("<citation><layout><names variable=\"author\"><name initialize-with=\"" +
                                        std::string(1 << 20, '.') + "\"/></names></layout></citation>"), {}};
    Item it{.id = "w", .type = "book"};
    std::string given;
    for (int k = 0; k < 400; ++k) given += "Ab ";
    it.names["author"] = {Name{.family = "Family", .given = given}};
    initials.req.items.push_back(std::move(it));
    initials.req.citations.push_back(Citation{.items = {CitationItem{.item = 0}}});
    cases.push_back(std::move(initials));
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto style = parse_style(c.style);
    ASSERT_TRUE(style.has_value()) << style.error();
    c.req.style = *style;
    zarvo::WorkAccount account(std::uint64_t{64} << 20, std::chrono::steady_clock::now() - std::chrono::seconds(1));
    const zarvo::WorkAccountScope scope(&account);
    auto stopped = render(c.req);
    ASSERT_FALSE(stopped.has_value());
    EXPECT_EQ(stopped.error(), kRenderTookTooLong);
  }
}

}  // namespace
