// The style language's rules family by family (names, name sort keys, dates, group suppression,
// disambiguation, cite grouping and collapsing), each rule a row of a minimal style.

#include <gtest/gtest.h>

#include <string>

#include "rules_support.h"
#include "zarvo/csl/json.h"

namespace {

using namespace csl_rules;

// The citation holds nothing but the author names, so a row's expected text is the formatted name
// list and nothing around it. `name_attrs` is pasted into the opening name tag as raw XML and
// `inside` becomes its children, so both must already be well formed; an empty `name_attrs` just
// leaves a space in the tag, which XML allows.
std::string names_style(std::string_view name_attrs, std::string_view inside = {}) {
  return "<citation><layout><names variable=\"author\"><name " + std::string(name_attrs) + ">" + std::string(inside) +
         "</name></names></layout></citation>";
}

// `people` is a run of JSON objects without the array brackets, which is why callers can join the
// constants below with a comma. The item has no title or date, and the fixed id "a" means a single
// item per row.
std::string authored(std::string_view people) {
  return R"([{"id": "a", "type": "book", "author": [)" + std::string(people) + "]}]";
}

// A bare object rather than an array, to fit `authored`. There is no "comma-suffix", so the plain
// order gives "van Gogh III" with a space, while the inverted order sets the suffix off with a
// comma regardless.
const char* kVanGogh = R"({"family": "Gogh", "given": "Vincent", "non-dropping-particle": "van", "suffix": "III"})";
// The counterpart with a dropping particle: the short form loses "von" and gives "Humboldt", where
// the other name keeps its particle and gives "van Gogh".
const char* kHumboldt = R"({"family": "Humboldt", "given": "Alexander", "dropping-particle": "von", "suffix": "Jr."})";
// Four names pass an et-al-min of 3 and just meet one of 4, so the same list serves both limits.
// The line break inside the raw string is plain JSON whitespace between two array elements.
const char* kFour = R"({"family": "Doe", "given": "J."}, {"family": "Smith", "given": "S."},
                       {"family": "Williams", "given": "T."}, {"family": "Roe", "given": "R."})";

// The order of a name's parts by form, inversion and the demoting of particles; suffixes with
// and without a comma; initials beside particles; the name part's formatting and affixes.
TEST(CslRules, NamePartOrder) {
  // A row is a label, the style body, the items and the expected text; the optional fifth field
  // holds extra style attributes, written with a leading space so that they can follow others. In
  // the two demoting rows only that field differs, and it alone moves "van" from before "Gogh" to
  // after "Vincent". With name-as-sort-order "first" only the first name is inverted: "Humboldt,
  // A. von, Jr." is followed by "V. van Gogh III" in its natural order.
  run_rows({
      {"long form", names_style(""), authored(kVanGogh), "Vincent van Gogh III"},
      {"long form, dropping particle", names_style(""), authored(kHumboldt), "Alexander von Humboldt Jr."},
      {"inverted, particle kept in front", names_style("name-as-sort-order=\"all\""), authored(kVanGogh),
       "van Gogh, Vincent, III", " demote-non-dropping-particle=\"sort-only\""},
      {"inverted, particle demoted", names_style("name-as-sort-order=\"all\""), authored(kVanGogh),
       "Gogh, Vincent van, III", " demote-non-dropping-particle=\"display-and-sort\""},
      {"inverted, dropping particle after the given name", names_style("name-as-sort-order=\"all\""),
       authored(kHumboldt), "Humboldt, Alexander von, Jr."},
      {"short form keeps only the non-dropping particle", names_style("form=\"short\""),
       authored(std::string(kVanGogh) + "," + kHumboldt), "van Gogh, Humboldt"},
      {"initials beside particles", names_style("initialize-with=\". \" name-as-sort-order=\"first\""),
       authored(std::string(kHumboldt) + "," + kVanGogh), "Humboldt, A. von, Jr., V. van Gogh III"},
      {"a comma before the suffix", names_style(""),
       authored(R"({"family": "Doe", "given": "John", "suffix": "Jr.", "comma-suffix": true})"), "John Doe, Jr."},
      {"family-name scripts stay in their order", names_style("name-as-sort-order=\"all\""),
       authored(R"({"family": "毛", "given": "泽东"})"), "毛泽东"},
      {"the given part's formatting reaches the dropping particle",
       names_style("", "<name-part name=\"given\" text-case=\"uppercase\"/>"), authored(kHumboldt),
       "ALEXANDER VON Humboldt Jr."},
      {"the family part's affixes hold the particles and the suffix",
       names_style("", "<name-part name=\"family\" prefix=\"[\" suffix=\"]\"/>"), authored(kVanGogh),
       "Vincent [van Gogh III]"},
  });
}

// Where the name delimiter stands before the last name and before "et al.", rule by rule.
TEST(CslRules, NameListDelimiters) {
  // Two and three names lie on either side of the contextual rule's limit: with two there is no
  // comma before "and", with three there is one. The given names are already initials and no row
  // sets initialize-with, so they print as written.
  const char* two = R"({"family": "Doe", "given": "J."}, {"family": "Williams", "given": "T."})";
  // Under "after-inverted-name" this list gets no comma before "and", because only Doe is inverted
  // and the name just before "and" is "S. Smith".
  const char* three = R"({"family": "Doe", "given": "J."}, {"family": "Smith", "given": "S."},
                         {"family": "Williams", "given": "T."})";
  // The et-al rows depend on how many names are hidden. With five names and two shown, three are
  // left over, so the ellipsis can stand for the middle ones and "L. Last" closes the list. With
  // four names and three shown only one is left over, an ellipsis would replace nothing, and the
  // list falls back to "et al.".
  run_rows({
      {"contextual, two names", names_style("and=\"text\""), authored(two), "J. Doe and T. Williams"},
      {"contextual, three names", names_style("and=\"text\""), authored(three), "J. Doe, S. Smith, and T. Williams"},
      {"after an inverted name",
       names_style("and=\"text\" delimiter-precedes-last=\"after-inverted-name\" name-as-sort-order=\"first\""),
       authored(three), "Doe, J., S. Smith and T. Williams"},
      {"always", names_style("and=\"text\" delimiter-precedes-last=\"always\""), authored(two),
       "J. Doe, and T. Williams"},
      {"never", names_style("and=\"text\" delimiter-precedes-last=\"never\""), authored(three),
       "J. Doe, S. Smith and T. Williams"},
      {"et al. after one name takes a space", names_style("et-al-min=\"3\" et-al-use-first=\"1\""), authored(kFour),
       "J. Doe et al."},
      {"et al. after two takes the delimiter", names_style("et-al-min=\"3\" et-al-use-first=\"2\""), authored(kFour),
       "J. Doe, S. Smith, et al."},
      {"et al. after an inverted name",
       names_style("et-al-min=\"3\" et-al-use-first=\"2\" name-as-sort-order=\"first\" "
                   "delimiter-precedes-et-al=\"after-inverted-name\""),
       authored(kFour), "Doe, J., S. Smith et al."},
      {"et-al-use-last: an ellipsis and the last name",
       names_style("et-al-min=\"4\" et-al-use-first=\"2\" et-al-use-last=\"true\""),
       authored(std::string(kFour) + R"(, {"family": "Last", "given": "L."})"), "J. Doe, S. Smith, … L. Last"},
      {"et-al-use-last needs two names more than shown",
       names_style("et-al-min=\"4\" et-al-use-first=\"3\" et-al-use-last=\"true\""), authored(kFour),
       "J. Doe, S. Smith, T. Williams, et al."},
  });
}

// Name sort keys: the particle goes with the family name only when it is never demoted; given
// names, then suffixes, break ties; the article of a literal name is not sorted on.
TEST(CslRules, NameSortKeys) {
  // The layout prints titles only, so the expected text spells out the sort order and the names
  // themselves never show. These rows give no citations, and expect all the items as cites of one
  // citation.
  const std::string sorted = "<citation><sort><key variable=\"author\"/></sort><layout delimiter=\"; \">"
                             "<text variable=\"title\"/></layout></citation>";
  // Here the key is a macro that renders names, not the variable itself. The short form displays
  // "van Gogh", so this checks that the particle is still left out of the key when it is demoted
  // for sorting.
  const std::string by_short_name = "<macro name=\"au\"><names variable=\"author\"><name form=\"short\"/></names></macro>"
                                    "<citation><sort><key macro=\"au\"/></sort><layout delimiter=\"; \">"
                                    "<text variable=\"title\"/></layout></citation>";
  // The items stand in the exact reverse of the "never" order, so output left unsorted matches no
  // row. "hu" also guards the dropping particle: sorted on "von" it would come after "mi", but in
  // both orders it comes before.
  const std::string painters = R"([
      {"id": "a", "type": "book", "title": "vg", "author": [{"family": "Gogh", "given": "V", "non-dropping-particle": "van"}]},
      {"id": "b", "type": "book", "title": "mi", "author": [{"family": "Miller", "given": "A"}]},
      {"id": "c", "type": "book", "title": "hu", "author": [{"family": "Humboldt", "given": "A", "dropping-particle": "von"}]},
      {"id": "d", "type": "book", "title": "ga", "author": [{"family": "Gauguin", "given": "P"}]}])";
  // Only the particle moves between the orders: "vg" is last when sorted as "van Gogh" and second,
  // after Gauguin, when sorted as "Gogh". In the suffix row "jr" is listed before "john", so the
  // expected order needs the suffix to be compared and not just the input order kept; a name
  // without a suffix comes first.
  run_rows({
      {"never demoted: by particle and family", sorted, painters, "ga; hu; mi; vg", " demote-non-dropping-particle=\"never\""},
      {"demoted for sorting: by family", sorted, painters, "ga; vg; hu; mi", " demote-non-dropping-particle=\"sort-only\""},
      {"a short name in a macro too", by_short_name, painters, "ga; vg; hu; mi",
       " demote-non-dropping-particle=\"sort-only\""},
      {"a short name in a macro, never demoted", by_short_name, painters, "ga; hu; mi; vg",
       " demote-non-dropping-particle=\"never\""},
      {"given names, then suffixes", sorted, R"([
          {"id": "a", "type": "book", "title": "jr", "author": [{"family": "Doe", "given": "John", "suffix": "Jr."}]},
          {"id": "b", "type": "book", "title": "john", "author": [{"family": "Doe", "given": "John"}]},
          {"id": "c", "type": "book", "title": "adam", "author": [{"family": "Doe", "given": "Adam"}]}])",
       "adam; john; jr"},
      {"a literal name's article is not sorted on", sorted, R"([
          {"id": "a", "type": "book", "title": "nyt", "author": [{"literal": "The New York Times"}]},
          {"id": "b", "type": "book", "title": "nat", "author": [{"literal": "Nature"}]}])",
       "nat; nyt"},
  });
}

// Date ranges take the delimiter of the largest part that differs; seasons stand for months;
// a localized format takes the parts' own forms; the first day alone can be an ordinal.
TEST(CslRules, DateRangesAndParts) {
  // Day and year each name their own range delimiter and month names none, so the delimiter in the
  // output tells which part was taken as the largest that differs; month falls back to the en
  // dash.
  const std::string dmy = "<citation><layout><date variable=\"issued\"><date-part name=\"day\" suffix=\" \" "
                          "range-delimiter=\"-\"/><date-part name=\"month\" suffix=\" \"/><date-part name=\"year\" "
                          "range-delimiter=\"/\"/></date></layout></citation>";
  // `date` is a whole CSL-JSON date object, not just its parts, so a row can add "season"; two
  // arrays in "date-parts" make a range.
  auto issued = [](std::string_view date) {
    return R"([{"id": "a", "type": "book", "issued": )" + std::string(date) + "}]";
  };
  // For 1 to 4 May 2008 only the day differs: the days are joined by the day's own "-", the first
  // day loses its suffix space before it, and "May 2008" follows once. For May 2008 to June 2009
  // the year differs, so month and year print on both sides of "/". In the localized rows a
  // date-part child changes how that part looks but does not choose which parts appear, so day and
  // year still show. The last two rows are a pair: the month's ", " opens the range once, while
  // the apostrophe repeats as in "'99–'02".
  run_rows({
      {"days differ", dmy, issued(R"({"date-parts": [[2008, 5, 1], [2008, 5, 4]]})"), "1-4 May 2008"},
      {"months differ: the default en dash", dmy, issued(R"({"date-parts": [[2008, 5], [2008, 7]]})"),
       "May–July 2008"},
      {"years differ", dmy, issued(R"({"date-parts": [[2008, 5], [2009, 6]]})"), "May 2008/June 2009"},
      {"a season in place of the month", dmy, issued(R"({"date-parts": [[2009]], "season": 4})"), "Winter 2009"},
      {"a localized date with a short month",
       "<citation><layout><date variable=\"issued\" form=\"text\"><date-part name=\"month\" form=\"short\" "
       "strip-periods=\"true\"/></date></layout></citation>",
       issued(R"({"date-parts": [[2005, 12, 15]]})"), "Dec 15, 2005"},
      {"a localized range shares the year",
       "<citation><layout><date variable=\"issued\" form=\"text\"/></layout></citation>",
       issued(R"({"date-parts": [[2005, 11, 15], [2005, 12, 3]]})"), "November 15–December 3, 2005"},
      {"ordinal days limited to the first",
       "<locale><style-options limit-day-ordinals-to-day-1=\"true\"/></locale><citation><layout delimiter=\"; \">"
       "<date variable=\"issued\"><date-part name=\"day\" form=\"ordinal\"/></date></layout></citation>",
       R"([{"id": "a", "type": "book", "issued": {"date-parts": [[2005, 2, 1]]}},
           {"id": "b", "type": "book", "issued": {"date-parts": [[2005, 2, 2]]}}])",
       "1st; 2"},
      {"affixes that set the parts off stand once around the range",
       "<citation><layout><date variable=\"issued\" prefix=\"(\" suffix=\")\"><date-part name=\"month\" prefix=\", \"/>"
       "<date-part name=\"day\" prefix=\" \"/></date></layout></citation>",
       issued(R"({"date-parts": [[1984, 5, 2], [1986, 6, 3]]})"), "(, May 2–June 3)"},
      {"a prefix glued to the part marks each end",
       "<citation><layout><date variable=\"issued\"><date-part name=\"year\" form=\"short\" prefix=\"'\"/></date>"
       "</layout></citation>",
       issued(R"({"date-parts": [[1999], [2002]]})"), "'99–'02"},
  });
}

// A group is left out when it calls variables and all of them are empty; a nested group or a
// macro that shows something counts as a variable with a value; a substituted variable is empty.
TEST(CslRules, GroupSuppression) {
  // The title is the one variable with a value; URL and author are missing, so a call to URL is
  // always a call to an empty variable.
  const char* bare = R"([{"id": "a", "type": "book", "title": "T"}])";
  // The closing "." lies outside the tested group, so a suppressed group gives "." and not an
  // empty result. Macro "m" prints the title and is defined for every row, though only one calls
  // it.
  auto layout = [](std::string_view body) {
    return "<macro name=\"m\"><text variable=\"title\"/></macro><citation><layout>" + std::string(body) +
           "<text value=\".\"/></layout></citation>";
  };
  // In the nested row the outer group calls the empty URL and would vanish, but the inner group's
  // "B" counts as a value and "A" stays. In the branch row the item is a book, so the URL inside
  // the condition counts as called by the outer group, and "A" goes with it. The last row does not
  // use `layout`, hence no full stop: the missing author is replaced by the title, which then
  // counts as empty for the rest of the cite, so the "/" group disappears and "T" shows once.
  run_rows({
      {"all called variables empty", layout("<group delimiter=\" \"><text term=\"retrieved\"/><text term=\"from\"/>"
                                            "<text variable=\"URL\"/></group>"),
       bare, "."},
      {"no variable called: shown", layout("<group delimiter=\" \"><text term=\"retrieved\"/><text term=\"from\"/>"
                                           "</group>"),
       bare, "retrieved from."},
      {"a nested group with output holds the group up",
       layout("<group delimiter=\" \"><text value=\"A\"/><group><text value=\"B\"/></group><text variable=\"URL\"/>"
              "</group>"),
       bare, "A B."},
      {"a macro with output holds the group up",
       layout("<group delimiter=\" \"><text value=\"A\"/><text macro=\"m\"/><text variable=\"URL\"/></group>"), bare,
       "A T."},
      {"a variable in a chosen branch is called",
       layout("<group delimiter=\" \"><text value=\"A\"/><choose><if type=\"book\"><text variable=\"URL\"/></if>"
              "</choose></group>"),
       bare, "."},
      {"a substituted variable counts as empty",
       "<citation><layout><names variable=\"author\"><substitute><text variable=\"title\"/></substitute></names>"
       "<group delimiter=\" \"><text value=\"/\"/><text variable=\"title\"/></group></layout></citation>",
       bare, "T"},
  });
}

// `name_attrs` replaces the default rather than adding to it, so a caller that passes its own must
// repeat form="short" to keep family names alone. `delimiter` separates cites in the layout and
// matters most in the collapsing rows, where it has to be told apart from the other delimiters.
std::string author_year(std::string_view citation_attrs, std::string_view name_attrs = "form=\"short\"",
                        std::string_view delimiter = "; ") {
  // The parentheses belong to the layout and so enclose the whole citation, not each cite. The
  // locator stands outside the group: its prefix brings its own comma, giving "Doe 1999, p. 5",
  // and prints nothing when there is no locator.
  return "<citation " + std::string(citation_attrs) + "><layout prefix=\"(\" suffix=\")\" delimiter=\"" +
         std::string(delimiter) + "\"><group delimiter=\" \"><names variable=\"author\"><name " +
         std::string(name_attrs) + "/></names><date variable=\"issued\"><date-part name=\"year\"/></date></group>" +
         "<text variable=\"locator\" prefix=\", p. \"/></layout></citation>";
}

// One citation of the given ids, in order.
std::string one_citation(std::initializer_list<std::string_view> ids) {
  // The JSON is put together by hand without escaping, so ids and locators must not contain quotes
  // or backslashes. The result is an array holding one citation; an empty list would give it an
  // empty items array.
  std::string s = R"([{"note": 0, "items": [)";
  bool first = true;
  for (std::string_view id : ids) {
    if (!first) s += ", ";
    first = false;
    // A colon always starts a locator, so an id cannot contain one. The split is at the first
    // colon: "dnd:5" gives id "dnd" and locator "5", and later colons would stay in the locator.
    // The label is always "page".
    if (id.find(':') != std::string_view::npos) {  // "id:locator"
      std::string_view key = id.substr(0, id.find(':')), loc = id.substr(id.find(':') + 1);
      s += R"({"id": ")" + std::string(key) + R"(", "locator": ")" + std::string(loc) + R"(", "label": "page"})";
    } else {
      s += R"({"id": ")" + std::string(id) + R"("})";
    }
  }
  return s + "]}]";
}

// The disambiguation methods in their order: given names (by the rule chosen), more names, the
// disambiguate condition, and year suffixes, with the suffix placed where the style shows it.
TEST(CslRules, DisambiguationMethods) {
  // Same family name and year, so both cites read "Simpson 2005"; the initials H. and B. differ,
  // so an initial is enough to tell them apart.
  const std::string simpsons = R"([
      {"id": "h", "type": "book", "author": [{"family": "Simpson", "given": "Homer"}], "issued": {"date-parts": [[2005]]}},
      {"id": "b", "type": "book", "author": [{"family": "Simpson", "given": "Bart"}], "issued": {"date-parts": [[2005]]}}])";
  // The reverse case: the years already separate the cites, while the initials are both J. That
  // splits the rules: by cite nothing is added, all-names adds "Jane" and "John", and with
  // initials "J. Doe" would still be shared, so none is added.
  const std::string does = R"([
      {"id": "ja", "type": "book", "author": [{"family": "Doe", "given": "Jane"}], "issued": {"date-parts": [[1950]]}},
      {"id": "jo", "type": "book", "author": [{"family": "Doe", "given": "John"}], "issued": {"date-parts": [[2000]]}}])";
  // The first team differs from the others in its second name only; the last two agree in names
  // and year, so no number of added names can separate them and a year suffix must.
  const std::string teams = R"([
      {"id": "a", "type": "book", "author": [{"family": "Doe"}, {"family": "Roe"}, {"family": "Smith"}], "issued": {"date-parts": [[2000]]}},
      {"id": "b", "type": "book", "author": [{"family": "Doe"}, {"family": "Poe"}, {"family": "Smith"}], "issued": {"date-parts": [[2000]]}},
      {"id": "c", "type": "book", "author": [{"family": "Doe"}, {"family": "Poe"}, {"family": "Smith"}], "issued": {"date-parts": [[2000]]}}])";
  // Three authors meet the minimum of 3, so before disambiguation all three teams read "Doe et al.
  // 2000".
  const std::string et_al = "form=\"short\" et-al-min=\"3\" et-al-use-first=\"1\"";
  // No disambiguate-add attribute is set, so the condition is the only method left. It holds for
  // the two Does, who gain their titles, and not for Roe.
  const std::string cond = "<citation><layout delimiter=\"; \"><names variable=\"author\"><name form=\"short\"/></names>"
                           "<choose><if disambiguate=\"true\"><text variable=\"title\" prefix=\" [\" suffix=\"]\"/></if>"
                           "</choose></layout></citation>";
  // The style calls the year-suffix variable itself, so the letter appears there as "2000 #a" and
  // is not also attached to the year. For a cite without a suffix the text is empty and takes its
  // "#" and the group's space with it.
  const std::string suffix_text =
      "<citation disambiguate-add-year-suffix=\"true\"><layout delimiter=\"; \"><group delimiter=\" \"><names "
      "variable=\"author\"><name form=\"short\"/></names><date variable=\"issued\"><date-part name=\"year\"/></date>"
      "<text variable=\"year-suffix\" prefix=\"#\"/></group></layout></citation>";
  // Adding names stops as soon as it no longer helps. One more name gives "Doe, Roe, et al." and
  // "Doe, Poe, et al."; the third is Smith in every team and would separate nothing, so it stays
  // hidden and the two Poe cites become 2000a and 2000b.
  run_rows({
      {"initials first", author_year("disambiguate-add-givenname=\"true\"", "form=\"short\" initialize-with=\". \""),
       simpsons, "(H. Simpson 2005; B. Simpson 2005)"},
      {"full given names without initialize-with", author_year("disambiguate-add-givenname=\"true\""), simpsons,
       "(Homer Simpson 2005; Bart Simpson 2005)"},
      {"by cite: a cite that is not ambiguous stays", author_year("disambiguate-add-givenname=\"true\""), does,
       "(Doe 1950; Doe 2000)"},
      {"all names: names are told apart in every cite",
       author_year("disambiguate-add-givenname=\"true\" givenname-disambiguation-rule=\"all-names\""), does,
       "(Jane Doe 1950; John Doe 2000)"},
      {"with initials only: alike initials stay short",
       author_year("disambiguate-add-givenname=\"true\" givenname-disambiguation-rule=\"all-names-with-initials\"",
                   "form=\"short\" initialize-with=\". \""),
       does, "(Doe 1950; Doe 2000)"},
      {"names are added until the cites differ, then year suffixes",
       author_year("disambiguate-add-names=\"true\" disambiguate-add-year-suffix=\"true\"", et_al), teams,
       "(Doe, Roe, et al. 2000; Doe, Poe, et al. 2000a; Doe, Poe, et al. 2000b)"},
      {"the disambiguate condition", cond, R"([
          {"id": "x", "type": "book", "title": "X", "author": [{"family": "Doe"}]},
          {"id": "y", "type": "book", "title": "Y", "author": [{"family": "Doe"}]},
          {"id": "z", "type": "book", "title": "Z", "author": [{"family": "Roe"}]}])",
       "Doe [X]; Doe [Y]; Roe"},
      {"a year suffix the style places, on the ambiguous cites only", suffix_text, teams,
       "Doe, Roe, Smith 2000; Doe, Poe, Smith 2000 #a; Doe, Poe, Smith 2000 #b"},
  });
}

// Cites of one author gather; collapsing leaves out the repeated names, then the repeated years;
// the delimiters inside and after a collapsed group; a locator stops a cite from collapsing.
TEST(CslRules, CiteGroupingAndCollapsing) {
  // The Does cover different years and one missing date, for collapsing by year. The five Roes
  // share one year, so they can only be told apart by suffixes; their titles run in the same order
  // as their ids, which gives the bibliography row a sort key.
  const std::string works = R"([
      {"id": "d99", "type": "book", "author": [{"family": "Doe"}], "issued": {"date-parts": [[1999]]}},
      {"id": "s02", "type": "book", "author": [{"family": "Smith"}], "issued": {"date-parts": [[2002]]}},
      {"id": "d06", "type": "book", "author": [{"family": "Doe"}], "issued": {"date-parts": [[2006]]}},
      {"id": "j00", "type": "book", "author": [{"family": "Jones"}], "issued": {"date-parts": [[2000]]}},
      {"id": "b01", "type": "book", "author": [{"family": "Brown"}], "issued": {"date-parts": [[2001]]}},
      {"id": "dnd", "type": "book", "author": [{"family": "Doe"}]},
      {"id": "a", "type": "book", "title": "A", "author": [{"family": "Roe"}], "issued": {"date-parts": [[2000]]}},
      {"id": "b", "type": "book", "title": "B", "author": [{"family": "Roe"}], "issued": {"date-parts": [[2000]]}},
      {"id": "c", "type": "book", "title": "C", "author": [{"family": "Roe"}], "issued": {"date-parts": [[2000]]}},
      {"id": "d", "type": "book", "title": "D", "author": [{"family": "Roe"}], "issued": {"date-parts": [[2000]]}},
      {"id": "e", "type": "book", "title": "E", "author": [{"family": "Roe"}], "issued": {"date-parts": [[2000]]}}])";
  // Smith stands between the two Does, so the later Doe has to move forward to join its group;
  // unmoved cites would show up in the expected text.
  const std::string grouped = one_citation({"d99", "s02", "d06"});
  const std::string five = one_citation({"a", "b", "c", "d", "e"});
  // One group that collapses followed by two authors cited once, to show which delimiter comes
  // after the group and which between the single cites.
  const std::string four_authors = one_citation({"d99", "d06", "j00", "b01"});
  // The trailing space lets the next attribute be appended directly.
  const std::string ys = "disambiguate-add-year-suffix=\"true\" ";
  // Item "d" is cited last, after "e". Lettered by order of citing it would be 2000e; lettered by
  // the bibliography it is 2000d, which leaves the gap that splits the first citation's range into
  // "a–c,e".
  const std::string skipping_d = R"([{"note": 0, "items": [{"id": "a"}, {"id": "b"}, {"id": "c"}, {"id": "e"}]},
                                     {"note": 0, "items": [{"id": "d"}]}])";
  // Appended after the citation element by the one row that needs an order of entries different
  // from the order of citing.
  const std::string by_title = "<bibliography><sort><key variable=\"title\"/></sort><layout><text variable=\"title\"/>"
                               "</layout></bibliography>";
  // The sixth field holds the citations. A pointer taken from a temporary `one_citation` string
  // stays valid only until this whole call ends, so a row kept longer must not rely on it. Where
  // "dnd:5" follows "d99", its repeated name is left out and only the locator remains: "Doe 1999",
  // the delimiter ", " and the text ", p. 5" give "Doe 1999, , p. 5". In the last row "d:5" breaks
  // the range: "a–c" closes before it, and both it and "e" print their year again, though the name
  // is still not repeated.
  run_rows({
      {"grouping alone keeps the names", author_year("cite-group-delimiter=\",\""), works,
       "(Doe 1999,Doe 2006; Smith 2002)", "", grouped.c_str()},
      {"collapsing by year", author_year("collapse=\"year\""), works, "(Doe 1999, 2006; Smith 2002)", "",
       grouped.c_str()},
      {"the cite-group delimiter between the years", author_year("collapse=\"year\" cite-group-delimiter=\",\""),
       works, "(Doe 1999,2006; Smith 2002)", "", grouped.c_str()},
      {"the after-collapse delimiter follows every group once cites collapse",
       author_year("collapse=\"year\" after-collapse-delimiter=\"; \"", "form=\"short\"", ", "), works,
       "(Doe 1999, 2006; Jones 2000; Brown 2001)", "", four_authors.c_str()},
      {"without an after-collapse delimiter, the layout's delimiter follows a collapsed group",
       author_year("collapse=\"year\"", "form=\"short\"", ", "), works, "(Doe 1999, 2006, Jones 2000, Brown 2001)", "",
       four_authors.c_str()},
      {"a following cite with nothing but the repeated names shows nothing", author_year("collapse=\"year\""), works,
       "(Doe 1999, 2006; Smith 2002)", "", one_citation({"d99", "dnd", "s02", "d06"}).c_str()},
      {"heading the group it shows its names", author_year("collapse=\"year\""), works, "(Doe, 1999; Smith 2002)",
       "", one_citation({"dnd", "d99", "s02"}).c_str()},
      {"a locator keeps it", author_year("collapse=\"year\""), works, "(Doe 1999, , p. 5)", "",
       one_citation({"d99", "dnd:5"}).c_str()},
      {"grouping alone keeps it whole", author_year("cite-group-delimiter=\",\""), works, "(Doe 1999,Doe; Smith 2002)",
       "", one_citation({"d99", "s02", "dnd"}).c_str()},
      {"collapsing by year suffix, the suffix delimiter set",
       author_year(ys + "collapse=\"year-suffix\" year-suffix-delimiter=\",\""), works, "(Roe 2000a,b,c,d,e)", "",
       five.c_str()},
      {"the suffix delimiter set, the layout's delimiter after the group",
       author_year(ys + "collapse=\"year-suffix\" year-suffix-delimiter=\",\""), works, "(Roe 2000a,b; Jones 2000)", "",
       one_citation({"a", "b", "j00"}).c_str()},
      {"without a suffix delimiter, the cite-group delimiter joins the suffixes",
       author_year(ys + "collapse=\"year-suffix\" cite-group-delimiter=\",\"", "form=\"short\"", ", "), works,
       "(Roe 2000a,b, Jones 2000)", "", one_citation({"a", "b", "j00"}).c_str()},
      {"year suffixes in a range, lettered in the bibliography's order",
       author_year(ys + "collapse=\"year-suffix-ranged\"", "form=\"short\"", ",") + by_title, works,
       "(Roe 2000a–c,e)\n(Roe 2000d)", "", skipping_d.c_str()},
      {"a cite with a locator does not collapse",
       author_year(ys + "collapse=\"year-suffix-ranged\" year-suffix-delimiter=\",\"", "form=\"short\"", ", "), works,
       "(Roe 2000a–c, 2000d, p. 5, 2000e)", "", one_citation({"a", "b", "c", "d:5", "e"}).c_str()},
  });
}

// Range delimiters: a locator's and a page's hyphen become the en dash, whatever the label and
// whether or not the style formats page ranges; any other number shown as text stays as written.
TEST(CslRules, RangeDelimiters) {
  // Page, locator and volume print side by side, so one cite shows both the fields that change
  // their hyphen and the one that must not.
  const std::string style = "<citation><layout delimiter=\"; \"><group delimiter=\" \"><text variable=\"page\"/>"
                            "<text variable=\"locator\"/><text variable=\"volume\"/></group></layout></citation>";
  // The volume "2-3" is the control: it looks like a range but has to keep its hyphen.
  const std::string items = R"([{"id": "a", "type": "book", "page": "5-7", "volume": "2-3"}])";
  // The first cite labels its locator as a chapter and the second gives no label, so the two
  // together show that the dash does not depend on the label.
  const char* cites = R"([{"note": 1, "items": [{"id": "a", "locator": "200-201", "label": "chapter"}]},
                          {"note": 2, "items": [{"id": "a", "locator": "12-19"}]}])";
  // Both rows expect the same text. The ranges are already written in full, so the "expanded"
  // format has no digits to add and only the change of hyphen shows. The citations come out one to
  // a line.
  run_rows({
      {"no page range format", style, items, "5\u20137 200\u2013201 2-3\n5\u20137 12\u201319 2-3", "", cites},
      {"a page range format", style, items, "5\u20137 200\u2013201 2-3\n5\u20137 12\u201319 2-3",
       " page-range-format=\"expanded\"", cites},
  });
}

}  // namespace
