// Cite positions and the conditions that read them, and the other parts of a names element that
// stand in for its names: substitutes and their labels.

#include <gtest/gtest.h>

#include <string>

#include "rules_support.h"
#include "zarvo/csl/json.h"

namespace {

using namespace csl_rules;

struct CiteRow {
  const char* what;
  std::string style;  // the style's children
  const char* cites;  // citations
  const char* want;   // one line per citation
  const char* cls = "note";  // the style's class
};

const char* kTwoBooks = R"([{"id": "a", "type": "book", "title": "A"}, {"id": "b", "type": "book", "title": "B"}])";

void run_cites(std::initializer_list<CiteRow> rows, const char* items = kTwoBooks) {
  for (const CiteRow& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string cites = r.cites;
    const std::string style = "<style xmlns=\"http://purl.org/net/xbiblio/csl\" version=\"1.0\" class=\"" +
                              std::string(r.cls) + "\">" + r.style + "</style>";
    auto out = zarvo::csl::render_json(style, items, &cites, false);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(*out, r.want);
  }
}

// Each cite shows its position (the narrowest that holds) and the note of its work's first note.
std::string positions(std::string_view citation_attrs = {}) {
  return "<citation " + std::string(citation_attrs) +
         "><layout delimiter=\"; \"><choose><if position=\"ibid-with-locator\"><text value=\"ibid-loc\"/></if>"
         "<else-if position=\"ibid\"><text value=\"ibid\"/></else-if>"
         "<else-if position=\"near-note\"><text value=\"near\"/></else-if>"
         "<else-if position=\"subsequent\"><text value=\"later\"/></else-if><else><text value=\"first\"/></else>"
         "</choose><text variable=\"first-reference-note-number\" prefix=\" n\"/></layout></citation>";
}

// Ibid follows the same work just before (in the citation, or as the whole citation before) and
// weighs the locators; near-note counts notes only, within the style's distance.
TEST(CslPositions, CitePositions) {
  run_cites({
      {"locators decide between ibid and ibid-with-locator", positions(),
       R"([{"note": 1, "items": [{"id": "a"}]}, {"note": 2, "items": [{"id": "a"}]},
           {"note": 3, "items": [{"id": "a", "locator": "3"}]}, {"note": 4, "items": [{"id": "a", "locator": "3"}]},
           {"note": 5, "items": [{"id": "a", "locator": "4"}]}, {"note": 6, "items": [{"id": "a"}]}])",
       "first\nibid n1\nibid-loc n1\nibid n1\nibid-loc n1\nnear n1"},
      {"ibid within a citation, not after a citation of two", positions(),
       R"([{"note": 1, "items": [{"id": "b"}, {"id": "a"}]}, {"note": 2, "items": [{"id": "a"}, {"id": "a"}]}])",
       "first; first\nnear n1; ibid n1"},
      {"near-note within the distance only", positions("near-note-distance=\"2\""),
       R"([{"note": 1, "items": [{"id": "a"}]}, {"note": 2, "items": [{"id": "b"}]}, {"note": 3, "items": [{"id": "a"}]},
           {"note": 6, "items": [{"id": "b"}]}])",
       "first\nfirst\nnear n1\nlater n2"},
      {"a cite in the text is near no note, and the first note is the first one with the work", positions(),
       R"([{"note": 0, "items": [{"id": "a"}]}, {"note": 3, "items": [{"id": "a"}]}, {"note": 4, "items": [{"id": "b"}]},
           {"note": 5, "items": [{"id": "a"}]}])",
       "first\nlater\nfirst\nnear n3"},
      {"an in-text style places no cite in a note", positions(),
       R"([{"note": 1, "items": [{"id": "a"}]}, {"note": 2, "items": [{"id": "b"}]}, {"note": 3, "items": [{"id": "a"}]}])",
       "first\nfirst\nlater", "in-text"},
  });
}

// A substitute's names without a name element of their own show the outer one's, and their label
// after the names.
TEST(CslPositions, SubstituteLabels) {
  const char* items = R"([{"id": "a", "type": "book", "title": "T",
                           "editor": [{"family": "Doe", "given": "J"}, {"family": "Roe", "given": "R"}]}])";
  const char* cite = R"([{"note": 0, "items": [{"id": "a"}]}])";
  run_cites({
      {"a label of the substitute's own follows the names",
       "<citation><layout><names variable=\"author\"><name form=\"short\" and=\"text\"/><substitute>"
       "<names variable=\"editor\"><label form=\"short\" prefix=\" (\" suffix=\")\"/></names></substitute></names>"
       "</layout></citation>",
       cite, "Doe and Roe (eds.)"},
      {"a label before its own name element precedes it",
       "<citation><layout><names variable=\"author\"><substitute><names variable=\"editor\">"
       "<label form=\"short\" suffix=\" \"/><name form=\"short\"/></names></substitute></names></layout></citation>",
       cite, "eds. Doe, Roe"},
      {"the outer label comes along, in the outer order",
       "<citation><layout><names variable=\"author\"><label form=\"short\" suffix=\" \"/><name form=\"short\"/>"
       "<substitute><names variable=\"editor\"/></substitute></names></layout></citation>",
       cite, "eds. Doe, Roe"},
  }, items);
}

// A date without a year or a text is an empty variable: the variable condition fails on it and
// a group that calls only it is left out.
TEST(CslConditions, EmptyDates) {
  const char* items = R"([{"id": "a", "type": "book", "title": "A", "issued": {"date-parts": [[]]}},
                          {"id": "b", "type": "book", "title": "B", "issued": {}},
                          {"id": "c", "type": "book", "title": "C", "issued": {"date-parts": [[1990]]}},
                          {"id": "d", "type": "book", "title": "D", "issued": {"literal": "ancient"}}])";
  const char* cites = R"([{"note": 0, "items": [{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "d"}]}])";
  run_cites({
      {"the variable condition", "<citation><layout delimiter=\"; \"><text variable=\"title\"/><choose>"
       "<if variable=\"issued\"><text value=\"+\"/></if></choose></layout></citation>",
       cites, "A; B; C+; D+", "in-text"},
      {"group suppression", "<citation><layout delimiter=\"; \"><text variable=\"title\"/><group prefix=\" \">"
       "<text value=\"in\"/><date variable=\"issued\" prefix=\" \"><date-part name=\"year\"/></date></group>"
       "</layout></citation>",
       cites, "A; B; C in 1990; D in ancient", "in-text"},
  }, items);
}

}  // namespace
