// Dates as items write them, numbers and their labels, and where locale data comes from: each
// rule a row of a minimal style.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "rules_support.h"
#include "zarvo/csl/json.h"

namespace {

using namespace csl_rules;

std::string citation(std::string_view layout, std::string_view before = {}) {
  return std::string(before) + "<citation><layout delimiter=\"; \">" + std::string(layout) + "</layout></citation>";
}

// One book for each value of `var` given.
std::string books(std::string_view var, std::initializer_list<std::string_view> values) {
  std::string out = "[";
  int n = 0;
  for (std::string_view v : values) {
    if (n) out += ",";
    out += R"({"id": "i)" + std::to_string(n++) + R"(", "type": "book", ")" + std::string(var) + "\": " + std::string(v) + "}";
  }
  return out + "]";
}

const char* kMonthDayYear = "<date variable=\"issued\"><date-part name=\"month\" suffix=\" \"/><date-part name=\"day\" "
                            "suffix=\", \"/><date-part name=\"year\"/></date>";

// A date written as text, in a "raw" field or as the whole value, is read in the common ways of
// writing one; a range's end may leave out what it shares with the other end; what holds no date
// stays as written.
TEST(CslDates, RawDates) {
  auto raw = [](std::string_view text) { return books("issued", {R"({"raw": ")" + std::string(text) + "\"}"}); };
  run_rows({
      {"ISO order", citation(kMonthDayYear), raw("2005-12-15"), "December 15, 2005"},
      {"month named first", citation(kMonthDayYear), raw("December 15, 2005"), "December 15, 2005"},
      {"day first, abbreviated month", citation(kMonthDayYear), raw("15 Dec. 2005"), "December 15, 2005"},
      {"an ordinal day", citation(kMonthDayYear), raw("1st May 2005"), "May 1, 2005"},
      {"an ISO date with a time of day", citation(kMonthDayYear), raw("2005-12-15T10:30:00Z"), "December 15, 2005"},
      {"a season", citation(kMonthDayYear), raw("Spring 2005"), "Spring 2005"},
      {"a season as a month number", citation(kMonthDayYear), raw("2005-22"), "Summer 2005"},
      {"a range of years", citation(kMonthDayYear), raw("1999-2002"), "1999–2002"},
      {"a range of ISO months", citation(kMonthDayYear), raw("2005-03/2006-05"), "March 2005–May 2006"},
      {"the start takes the end's year", citation(kMonthDayYear), raw("May-June 2005"), "May–June 2005"},
      {"the start takes the end's month and year", citation(kMonthDayYear), raw("3-5 May 2005"), "May 3–5, 2005"},
      {"an open range", citation(kMonthDayYear), raw("2005/"), "2005–"},
      {"years before the era, by a minus or a word, and a year of the era", citation(kMonthDayYear),
       books("issued", {R"({"raw": "-44"})", R"({"raw": "-0044-03-15"})", R"({"raw": "5 BC"})",
                        R"({"raw": "44 BCE"})", R"({"raw": "AD 79"})", R"({"raw": "79 AD"})"}),
       "44BC; March 15, 44BC; 5BC; 44BC; AD 79; 79AD"},
      {"no date: as written", citation(kMonthDayYear), raw("in press"), "in press"},
      {"a date given as plain text", citation(kMonthDayYear), books("issued", {R"("2005-12-15")"}),
       "December 15, 2005"},
      {"uncertain dates",
       citation("<choose><if is-uncertain-date=\"issued\"><text value=\"~\"/></if></choose>"
                "<date variable=\"issued\"><date-part name=\"year\"/></date>"),
       books("issued", {R"({"raw": "circa 1990"})", R"({"raw": "1990?"})", R"({"raw": "1990"})"}), "~1990; ~1990; 1990"},
      {"the circa flag in its written forms",
       citation("<choose><if is-uncertain-date=\"issued\"><text value=\"~\"/></if></choose>"
                "<date variable=\"issued\"><date-part name=\"year\"/></date>"),
       books("issued", {R"({"date-parts": [[1990]], "circa": 1})", R"({"date-parts": [[1990]], "circa": 0})",
                        R"({"date-parts": [[1990]], "circa": "false"})", R"({"date-parts": [[1990]], "circa": true})", R"({"raw": "1990", "circa": true})"}),
       "~1990; 1990; 1990; ~1990; ~1990"},
  });
}

// A date with no year and no text is an empty variable: a group around it goes, and a test for
// the variable fails.
TEST(CslDates, EmptyDates) {
  const std::string style = citation(
      "<text value=\"T\"/><group prefix=\" (\" suffix=\")\"><text value=\"on \"/><date variable=\"issued\">"
      "<date-part name=\"year\"/></date></group><choose><if variable=\"issued\"><text value=\" dated\"/></if>"
      "</choose>");
  run_rows({
      {"empty forms", style,
       books("issued", {R"({"date-parts": [[]]})", R"({"date-parts": [[0]]})", R"({"literal": ""})", R"({})"}),
       "T; T; T; T"},
      {"a year", style, books("issued", {R"({"date-parts": [[2000]]})"}), "T (on 2000) dated"},
      {"a date whose parts show nothing empties its group, though the variable is set",
       citation("<text value=\"T\"/><group prefix=\" (\" suffix=\")\"><text value=\"in \"/><date variable=\"issued\">"
                "<date-part name=\"month\"/></date></group><choose><if variable=\"issued\"><text value=\" dated\"/>"
                "</if></choose>"),
       books("issued", {R"({"date-parts": [[2000]]})", R"({"date-parts": [[2000, 5]]})"}), "T dated; T (in May) dated"},
  });
}

// Dates of uneven detail: when one end of a range has nothing in the parts that range, both ends
// are shown whole, otherwise the shared parts stand once; a day beside a season is not shown.
TEST(CslDates, UnevenDetail) {
  const std::string text = citation("<date variable=\"issued\" form=\"text\"/>");
  auto range = [](std::string_view parts) { return books("issued", {R"({"date-parts": )" + std::string(parts) + "}"}); };
  run_rows({
      {"the end has no day", text, range("[[2000, 5, 3], [2000, 5]]"), "May 3, 2000–May 2000"},
      {"the start has no month", text, range("[[2000], [2000, 6]]"), "2000–June 2000"},
      {"the start has no day: the months range", text, range("[[2000, 5], [2000, 6, 2]]"), "May–June 2, 2000"},
      {"a season has no days", text, range("[[2000, 14, 3]]"), "Summer 2000"},
  });
}

// Content is numeric when it is numbers, with letters around them at most, parted by commas,
// hyphens or ampersands with or without spaces; a space alone parts no numbers.
TEST(CslNumbers, NumericTest) {
  const std::string style = citation(
      "<choose><if is-numeric=\"edition\"><text value=\"yes\"/></if><else><text value=\"no\"/></else></choose>");
  run_rows({
      {"numbers with affixes", style, books("edition", {R"("2nd")", R"("D2")", R"("L2d")", R"("3a-5b")"}),
       "yes; yes; yes; yes"},
      {"separators with and without spaces", style,
       books("edition", {R"("2, 3")", R"("2-4")", R"("2 & 4")", R"("2 - 4")", R"("2--4")"}), "yes; yes; yes; yes; yes"},
      {"words are no numbers", style, books("edition", {R"("second")", R"("2nd edition")", R"("2 and 4")"}),
       "no; no; no"},
      {"a space alone, or a separator with no number on one side", style,
       books("edition", {R"("2 3")", R"("2,")", R"("-2")", R"("2 - - 4")"}), "no; no; no; no"},
  });
}

// Labels: a locator's label names its term and its gender; an empty variable has no label;
// ranges and lists of numbers are plural, the counts of pages and volumes when above one.
TEST(CslNumbers, LabelsAndLocators) {
  const std::string locator = citation("<group delimiter=\" \"><label variable=\"locator\" form=\"short\"/>"
                                       "<text variable=\"locator\"/></group>",
                                       "");
  const char* feminine_page =
      "<locale><terms><term name=\"page\" gender=\"feminine\"><single>page</single><multiple>pages</multiple></term>"
      "<term name=\"ordinal\">e</term><term name=\"ordinal-01\" gender-form=\"feminine\" match=\"whole-number\">re"
      "</term></terms></locale>";
  run_rows({
      {"the label of each locator", locator, books("title", {R"("A")"}), "chap. 5\npp. 5–7",
       "", R"([{"note": 1, "items": [{"id": "i0", "locator": "5", "label": "chapter"}]},
               {"note": 2, "items": [{"id": "i0", "locator": "5-7"}]}])"},
      {"a locator of spaces has no label and is no locator",
       citation("<text value=\"T\"/><label variable=\"locator\" prefix=\" \"/><choose><if variable=\"locator\">"
                "<text value=\"!\"/></if></choose>"),
       books("title", {R"("A")"}), "T",
       "", R"([{"note": 1, "items": [{"id": "i0", "locator": " ", "label": "chapter"}]}])"},
      {"an ordinal locator agrees with its label's gender",
       citation("<number variable=\"locator\" form=\"ordinal\"/>", feminine_page), books("title", {R"("A")"}), "1re",
       "", R"([{"note": 1, "items": [{"id": "i0", "locator": "1"}]}])"},
      {"counts are plural above one",
       citation("<group delimiter=\" \"><text variable=\"number-of-volumes\"/><label variable=\"number-of-volumes\"/>"
                "</group>",
                "<locale><terms><term name=\"number-of-volumes\"><single>volume</single><multiple>volumes</multiple>"
                "</term></terms></locale>"),
       books("number-of-volumes", {R"("1")", R"("3")"}), "1 volume; 3 volumes"},
  });
}

// Ordinals agree with the gender of their noun, falling back to the neuter, never to another
// gender; a style's long ordinals leave the suffixes as they are; numbers joined by a dash lose
// the spaces around it as with a hyphen.
TEST(CslNumbers, OrdinalTerms) {
  const char* masculine_only = "<locale><terms><term name=\"ordinal\" gender-form=\"masculine\">o</term>"
                               "<term name=\"long-ordinal-01\" gender-form=\"feminine\">première</term></terms></locale>";
  run_rows({
      {"a neuter noun takes no masculine suffix",
       citation("<number variable=\"volume\" form=\"ordinal\"/>", masculine_only), books("volume", {R"("2")"}), "2"},
      {"a neuter long ordinal comes from the next locale that has one",
       citation("<number variable=\"volume\" form=\"long-ordinal\"/>", masculine_only), books("volume", {R"("1")"}),
       "first"},
      {"long ordinals do not replace the suffixes",
       citation("<number variable=\"edition\" form=\"ordinal\"/><number variable=\"volume\" form=\"long-ordinal\" "
                "prefix=\" \"/>",
                "<locale><terms><term name=\"long-ordinal-01\">PREMIER</term></terms></locale>"),
       R"([{"id": "a", "type": "book", "edition": "2", "volume": "1"}])", "2nd PREMIER"},
      {"a spaced en dash, a doubled hyphen, spaces around",
       citation("<number variable=\"edition\" prefix=\"[\" suffix=\"]\"/>"),
       books("edition", {R"("2 \u2013 4")", R"("1--3")", R"(" 2 ")"}), "[2\u20134]; [1\u20133]; [2]"},
  });
}

// Page ranges: the spaces before a comma or ampersand stay; a page number shown in another form
// joins its range with the range delimiter too.
TEST(CslNumbers, PageRangesInLists) {
  run_rows({
      {"a list of ranges", citation("<text variable=\"page\"/>"), books("page", {R"("1-3, 321-328 & 5-7")"}),
       "1–3, 321–8 &#38; 5–7", " page-range-format=\"minimal\""},
      {"ordinal pages", citation("<number variable=\"page\" form=\"ordinal\"/>"), books("page", {R"("3-8")"}),
       "3rd–8th", " page-range-format=\"minimal\""},
  });
}

// A bare language takes its primary dialect's locale in the style ahead of the language's own.
TEST(CslLocales, LanguageFallback) {
  const std::string style = citation("<text term=\"and\"/>",
                                     "<locale xml:lang=\"de\"><terms><term name=\"and\">DE</term></terms></locale>"
                                     "<locale xml:lang=\"de-DE\"><terms><term name=\"and\">DE-DE</term></terms></locale>");
  const std::string item = books("title", {R"("A")"});
  run_rows({
      {"a language: its primary dialect first", style, item, "DE-DE", " default-locale=\"de\""},
      {"a secondary dialect: the language, not the primary dialect", style, item, "DE", " default-locale=\"de-AT\""},
      {"the primary dialect", style, item, "DE-DE", " default-locale=\"de-DE\""},
      {"another language: the locale files", style, item, "and", " default-locale=\"en-GB\""},
  });
}

}  // namespace
