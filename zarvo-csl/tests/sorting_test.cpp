// Sort keys: how a variable or a macro becomes a key (names inverted and counted, numbers and
// dates by value, text without case or markup), the order of several keys and where an empty key
// goes.

#include <gtest/gtest.h>

#include <string>

#include "rules_support.h"
#include "zarvo/csl/json.h"

namespace {

using namespace csl_rules;

struct SortRow {
  const char* what;
  std::string keys;     // the children of the citation's sort element
  std::string items;    // CSL-JSON; each is cited once, all in one citation, in this order
  const char* want;     // the titles in the sorted order
  std::string macros = {};
};

// One citation of every item, showing each title, sorted by `keys`.
void run_sorted(std::initializer_list<SortRow> rows) {
  for (const SortRow& r : rows) {
    SCOPED_TRACE(r.what);
    std::string style = r.macros + "<citation><sort>" + r.keys +
                        "</sort><layout delimiter=\"; \"><text variable=\"title\"/></layout></citation>";
    std::string cites = R"([{"note": 0, "items": [)";
    std::size_t n = 0;
    for (std::size_t at = r.items.find("\"id\""); at != std::string::npos; at = r.items.find("\"id\"", at + 1)) {
      std::size_t q = r.items.find('"', r.items.find(':', at) + 1);
      std::string id = r.items.substr(q + 1, r.items.find('"', q + 1) - q - 1);
      cites += (n++ ? ", " : "") + std::string(R"({"id": ")") + id + "\"}";
    }
    cites += "]}]";
    auto out = zarvo::csl::render_json(style_xml(style), r.items, &cites, false);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(*out, r.want);
  }
}

const char* kAuthorMacro = "<macro name=\"who\"><names variable=\"author\"/></macro>";
const char* kCountMacro = "<macro name=\"count\"><names variable=\"author\"><name form=\"count\"/></names></macro>";

std::string people(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::string(R"({"family": "F)") + std::to_string(i) + R"(", "given": "G"})";
  return s;
}

// Text keys: case and markup do not order; a tie in one key goes to the next; the direction
// turns the order but not the place of empty keys.
TEST(CslSorting, TextKeys) {
  run_sorted({
      {"case ties, so the second key decides", "<key variable=\"title\"/><key variable=\"volume\"/>",
       R"([{"id": "a", "type": "book", "title": "alpha", "volume": "2"},
           {"id": "b", "type": "book", "title": "Alpha", "volume": "1"},
           {"id": "c", "type": "book", "title": "ALPHA", "volume": "3"}])",
       "Alpha; alpha; ALPHA"},
      {"case does not split a descending order either", "<key variable=\"title\" sort=\"descending\"/>",
       R"([{"id": "a", "type": "book", "title": "beta"}, {"id": "b", "type": "book", "title": "Alpha"},
           {"id": "c", "type": "book", "title": "Beta"}])",
       "beta; Beta; Alpha"},
      {"markup is not sorted on", "<key variable=\"title\"/>",
       R"([{"id": "a", "type": "book", "title": "<i>Zeta</i>"}, {"id": "b", "type": "book", "title": "Beta"},
           {"id": "c", "type": "book", "title": "<b>Alpha</b>"}])",
       "<b>Alpha</b>; Beta; <i>Zeta</i>"},
      {"an apostrophe before every letter, a space too; other marks pass", "<key variable=\"title\"/>",
       R"([{"id": "a", "type": "book", "title": "de' Frinkle"}, {"id": "b", "type": "book", "title": "Dalton"},
           {"id": "c", "type": "book", "title": "d'Wander"}, {"id": "d", "type": "book", "title": "D’Angelo"},
           {"id": "e", "type": "book", "title": "Obama"}, {"id": "f", "type": "book", "title": "O’Brien"},
           {"id": "g", "type": "book", "title": "Dale-Xu"}, {"id": "h", "type": "book", "title": "Dale Xu"},
           {"id": "i", "type": "book", "title": "Dalebout"}])",
       "D’Angelo; d’Wander; Dale Xu; Dalebout; Dale-Xu; Dalton; de’ Frinkle; O’Brien; Obama"},
      {"an empty key goes last ascending", "<key variable=\"note\"/>",
       R"([{"id": "a", "type": "book", "title": "none"}, {"id": "b", "type": "book", "title": "B", "note": "b"},
           {"id": "c", "type": "book", "title": "A", "note": "a"}])",
       "A; B; none"},
      {"and descending", "<key variable=\"note\" sort=\"descending\"/>",
       R"([{"id": "a", "type": "book", "title": "none"}, {"id": "b", "type": "book", "title": "A", "note": "a"},
           {"id": "c", "type": "book", "title": "B", "note": "b"}])",
       "B; A; none"},
  });
}

// Name keys from a variable are whole inverted lists; from a macro they follow its names, with
// the key's own et-al numbers and without the et-al term; a count sorts as a number.
TEST(CslSorting, NameKeys) {
  const std::string two_and_ten = R"([{"id": "a", "type": "book", "title": "ten", "author": [)" + people(10) +
                                  R"(]}, {"id": "b", "type": "book", "title": "two", "author": [)" + people(2) +
                                  R"(]}, {"id": "c", "type": "book", "title": "none"}])";
  const std::string four_and_two = R"([{"id": "a", "type": "book", "title": "four", "author": [)" + people(4) +
                                   R"(]}, {"id": "b", "type": "book", "title": "two", "author": [)" + people(2) + "]}]";
  const char* doe_lists = R"([{"id": "a", "type": "book", "title": "DZ",
                               "author": [{"family": "Doe", "given": "J"}, {"family": "Zed", "given": "A"}]},
                              {"id": "b", "type": "book", "title": "DA",
                               "author": [{"family": "Doe", "given": "J"}, {"family": "Adams", "given": "A"}]},
                              {"id": "c", "type": "book", "title": "D", "author": [{"family": "Doe", "given": "J"}]}])";
  run_sorted({
      {"a count sorts by number, no names as none, first", "<key macro=\"count\"/>", two_and_ten, "none; two; ten",
       kCountMacro},
      {"a count descending", "<key macro=\"count\" sort=\"descending\"/>", two_and_ten, "ten; two; none", kCountMacro},
      {"the key's names-min and names-use-first cut the count", "<key macro=\"count\" names-min=\"3\" names-use-first=\"1\"/>",
       four_and_two, "four; two", kCountMacro},
      {"a shorter list of the same names first", "<key variable=\"author\"/>", doe_lists, "D; DA; DZ"},
      {"the et-al term is no part of the key: a tie the next key breaks",
       "<key macro=\"who\" names-min=\"2\" names-use-first=\"1\"/><key variable=\"title\" sort=\"descending\"/>",
       doe_lists, "DZ; DA; D", kAuthorMacro},
  });
}

// Numbers sort by value and dates by their parts, a missing part before any given one; a macro's
// date holds only the parts it shows.
TEST(CslSorting, NumberAndDateKeys) {
  const char* dates = R"([{"id": "a", "type": "book", "title": "2000-05-01", "issued": {"date-parts": [[2000, 5, 1]]}},
                          {"id": "b", "type": "book", "title": "none"},
                          {"id": "c", "type": "book", "title": "2000-2002", "issued": {"date-parts": [[2000], [2002]]}},
                          {"id": "d", "type": "book", "title": "2000-05", "issued": {"date-parts": [[2000, 5]]}},
                          {"id": "e", "type": "book", "title": "2000", "issued": {"date-parts": [[2000]]}}])";
  run_sorted({
      {"numbers by value", "<key variable=\"volume\"/>",
       R"([{"id": "a", "type": "book", "title": "10", "volume": "10"}, {"id": "b", "type": "book", "title": "9", "volume": "9"},
           {"id": "c", "type": "book", "title": "2a", "volume": "2a"}])",
       "2a; 9; 10"},
      {"dates ascending: less specific first, a range after its start, no date last", "<key variable=\"issued\"/>",
       dates, "2000; 2000-2002; 2000-05; 2000-05-01; none"},
      {"dates descending: no date still last", "<key variable=\"issued\" sort=\"descending\"/>", dates,
       "2000-05-01; 2000-05; 2000-2002; 2000; none"},
      {"a macro's date of years only ties on the year", "<key macro=\"year\"/><key variable=\"title\" sort=\"descending\"/>",
       R"([{"id": "a", "type": "book", "title": "A", "issued": {"date-parts": [[2000, 1]]}},
           {"id": "b", "type": "book", "title": "B", "issued": {"date-parts": [[2000, 12]]}}])",
       "B; A", "<macro name=\"year\"><date variable=\"issued\"><date-part name=\"year\"/></date></macro>"},
  });
}

// Sorting by the citation number, as a variable or through a macro, keeps the numbers the works
// have from their first citation; any other key gives the works new numbers in the sorted order.
TEST(CslSorting, CitationNumberKeys) {
  const char* items = R"([{"id": "a", "type": "book", "title": "A"}, {"id": "b", "type": "book", "title": "B"},
                          {"id": "c", "type": "book", "title": "C"}])";
  const std::string cites = R"([{"note": 0, "items": [{"id": "b"}]}, {"note": 0, "items": [{"id": "c"}]},
                                 {"note": 0, "items": [{"id": "a"}]}])";
  struct {
    const char* what;
    const char* key;
    const char* want[3];
  } rows[] = {
      {"by the variable, descending", "<key variable=\"citation-number\" sort=\"descending\"/>", {"3. A", "2. C", "1. B"}},
      {"by a macro that shows it, descending", "<key macro=\"number\" sort=\"descending\"/>", {"3. A", "2. C", "1. B"}},
      {"by the title: numbered anew", "<key variable=\"title\"/>", {"1. A", "2. B", "3. C"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string style =
        "<macro name=\"number\"><group><text variable=\"citation-number\"/></group></macro>"
        "<citation><layout><text variable=\"citation-number\"/></layout></citation><bibliography><sort>" +
        std::string(r.key) +
        "</sort><layout><text variable=\"citation-number\" suffix=\". \"/><text variable=\"title\"/></layout>"
        "</bibliography>";
    auto out = zarvo::csl::render_json(style_xml(style), items, &cites, true);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(*out, entries({r.want[0], r.want[1], r.want[2]}));
  }
}

}  // namespace
