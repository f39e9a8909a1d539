// Rules where what authors' citation tools all print decides: ranges of pages and numbers, the
// delimiters of collapsed cites, title and sentence case, the year suffix of a date range, the
// case of terms for items and styles in other languages, the name element's formatting and
// affixes, and the group of a term and a year suffix. Each rule a table of minimal styles.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "rules_support.h"

namespace {

using namespace csl_rules;

std::string cited(std::string_view layout) {
  return "<citation><layout delimiter=\"; \">" + std::string(layout) + "</layout></citation>";
}

// Pages take the range delimiter (the locale's term, an en dash by default) whether or not the
// style formats page ranges; only the format itself needs the attribute. A number shown through
// cs:number is a range too; the same number shown as text keeps its hyphen.
TEST(CslPractice, PageAndNumberRanges) {
  const std::string both = cited(
      "<group delimiter=\" \"><text variable=\"page\"/><number variable=\"page\"/></group>");
  const std::string pages = R"([{"id": "a", "type": "book", "page": "321-328"},
                                 {"id": "b", "type": "book", "page": "i-ix"},
                                 {"id": "c", "type": "book", "page": "3\\-B"},
                                 {"id": "d", "type": "book", "page": "Michaelson-Morely"},
                                 {"id": "e", "type": "book", "page": "5-7, 12-15"}])";
  const std::string numbers = cited(
      "<group delimiter=\" \"><number variable=\"edition\"/><number variable=\"issue\"/>"
      "<number variable=\"number\"/><text variable=\"number\"/><text variable=\"issue\"/></group>");
  const std::string numbered = R"([{"id": "a", "type": "report", "edition": "3-5", "issue": "3 - 4",
                                    "number": "99-02"}])";
  const std::string own_delimiter =
      "<locale><terms><term name=\"page-range-delimiter\">\u2011</term></terms></locale>" +
      cited("<text variable=\"page\"/>");
  run_rows({
      {"pages without a range format take the en dash, both ways", both, pages,
       "321\u2013328 321\u2013328; i\u2013ix i\u2013ix; 3-B 3-B; Michaelson-Morely Michaelson-Morely; "
       "5\u20137, 12\u201315 5\u20137, 12\u201315"},
      {"the range format still needs the attribute", both, pages,
       "321\u20138 321\u20138; i\u2013ix i\u2013ix; 3-B 3-B; Michaelson-Morely Michaelson-Morely; "
       "5\u20137, 12\u20135 5\u20137, 12\u20135",
       " page-range-format=\"minimal\""},
      {"the locale's delimiter term, with or without a format", own_delimiter,
       R"([{"id": "a", "type": "book", "page": "463-509"}])", "463\u2011509"},
      {"numbers through cs:number are ranges, as text they keep the hyphen", numbers, numbered,
       "3\u20135 3\u20134 99\u201302 99-02 3 - 4"},
  });
}

// Collapsed cites: where a style collapses by year, its after-collapse delimiter parts every
// names' group of cites from the next, collapsed or not; where it collapses year suffixes, only a
// group that collapsed. Year suffixes without a delimiter of their own take the cite-group
// delimiter, and the layout's only where no cite-group delimiter is set.
TEST(CslPractice, CollapseDelimiters) {
  const std::string works = R"([
      {"id": "w67", "type": "book", "title": "A", "author": [{"family": "Whittaker"}], "issued": {"date-parts": [[1967]]}},
      {"id": "w75", "type": "book", "title": "B", "author": [{"family": "Whittaker"}], "issued": {"date-parts": [[1975]]}},
      {"id": "i1", "type": "book", "title": "C", "author": [{"family": "Wiens"}], "issued": {"date-parts": [[1989]]}},
      {"id": "i2", "type": "book", "title": "D", "author": [{"family": "Wiens"}], "issued": {"date-parts": [[1989]]}},
      {"id": "g", "type": "book", "title": "E", "author": [{"family": "Garcia"}], "issued": {"date-parts": [[1998]]}}])";
  auto style = [](std::string_view attrs) {
    return "<citation disambiguate-add-year-suffix=\"true\" " + std::string(attrs) +
           "><layout prefix=\"(\" suffix=\")\" delimiter=\", \"><group delimiter=\" \"><names variable=\"author\">"
           "<name form=\"short\"/></names><date variable=\"issued\"><date-part name=\"year\"/></date></group>"
           "</layout></citation>";
  };
  const char* cites = R"([{"note": 0, "items": [{"id": "w67"}, {"id": "w75"}, {"id": "i1"}, {"id": "i2"}]},
                          {"note": 0, "items": [{"id": "w67"}, {"id": "i2"}, {"id": "g"}]}])";
  run_rows({
      {"the after-collapse delimiter after groups that did not collapse too",
       style("collapse=\"year\" after-collapse-delimiter=\"; \""), works,
       "(Whittaker 1967, 1975; Wiens 1989a, 1989b)\n(Whittaker 1967; Wiens 1989b; Garcia 1998)", "", cites},
      {"year suffixes take the cite-group delimiter; the after-collapse one follows collapsed groups",
       style("collapse=\"year-suffix\" cite-group-delimiter=\",\" after-collapse-delimiter=\"; \""), works,
       "(Whittaker 1967,1975; Wiens 1989a,b)\n(Whittaker 1967, Wiens 1989b, Garcia 1998)", "", cites},
      {"a year-suffix delimiter of their own wins",
       style("collapse=\"year-suffix\" cite-group-delimiter=\",\" year-suffix-delimiter=\"/\""), works,
       "(Whittaker 1967,1975, Wiens 1989a/b)\n(Whittaker 1967, Wiens 1989b, Garcia 1998)", "", cites},
      {"without a cite-group delimiter, the layout's", style("collapse=\"year-suffix\""), works,
       "(Whittaker 1967, 1975, Wiens 1989a, b)\n(Whittaker 1967, Wiens 1989b, Garcia 1998)", "", cites},
  });
}

std::string titled(std::string_view title, std::string_view more = {}) {
  return R"([{"id": "a", "type": "book", "title": ")" + std::string(title) + "\"" + std::string(more) + "}]";
}

// Title case: a word in capitals keeps them and is never a stop word; a stop word that opens a
// sentence inside the title is capitalised as a first word is; phrases count as their words; a
// stop word or particle stays low only where the data writes it low, one written with a capital
// keeps it; the particles of names stay as written. Sentence case lowers words with only a first
// capital, not those with capitals of their own.
TEST(CslPractice, TitleAndSentenceCase) {
  const std::string title = cited("<text variable=\"title\" text-case=\"title\"/>");
  const std::string sentence = cited("<text variable=\"title\" text-case=\"sentence\"/>");
  auto named = [](std::string_view name_attrs) {
    return "<macro name=\"who\"><names variable=\"author\"><name " + std::string(name_attrs) +
           "/></names></macro>" + cited("<text macro=\"who\" text-case=\"title\"/>");
  };
  const std::string particles = R"([{"id": "a", "type": "book", "author": [
      {"family": "Gaulle", "non-dropping-particle": "de", "given": "charles"},
      {"family": "Humboldt", "dropping-particle": "von", "given": "Alexander"}]}])";
  run_rows({
      {"a name's particles stay as written, first or last", named("name-as-sort-order=\"first\" and=\"text\""),
       particles, "Gaulle, Charles de and Alexander von Humboldt"},
      {"and in the short form", named("form=\"short\" and=\"text\""), particles, "de Gaulle and Humboldt"},
      {"capitals stay", title, titled("a guide to CTAN in the UK"), "A Guide to CTAN in the UK"},
      {"a text all in capitals stays", title, titled("FOO BAR"), "FOO BAR"},
      {"an upper-case word is no stop word", title, titled("higher-dimensional algebra V: 2-groups"),
       "Higher-Dimensional Algebra V: 2-Groups"},
      {"an upper-case A inside a title", title, titled("the case of A and B"), "The Case of A and B"},
      {"while the stop word v. stays down", title, titled("brown v. board of education"),
       "Brown v. Board of Education"},
      {"a stop word after a sentence's end", title, titled("the twentieth century. a history"),
       "The Twentieth Century. A History"},
      {"after a roman numeral's full stop", title, titled("part I. the beginning"), "Part I. The Beginning"},
      {"after a question", title, titled("why? the answer"), "Why? The Answer"},
      {"a phrase counts as its words", title, titled("a study according to plan"), "A Study According to Plan"},
      {"a word opening with an apostrophe keeps its case", title, titled("’t Hooft and the ’s-hertogenbosch 'tis"),
       "’t Hooft and the ’s-Hertogenbosch ’tis"},
      {"particles and about are stop words", title, titled("reise von berlin and van gogh de la tour about it"),
       "Reise von Berlin and van Gogh de La Tour about It"},
      {"but first and last they are capitalised", title, titled("von here to de"), "Von Here to De"},
      {"a capitalised stop word keeps its capital", title, titled(R"(aristotle's \"De Motu Animalium\")"),
       "Aristotle’s “De Motu Animalium”"},
      {"whether stop word or particle", title, titled("a Study Of Things by Von Mises: the Book About Nothing"),
       "A Study Of Things by Von Mises: The Book About Nothing"},
      {"while one written low stays low", title, titled("notes on de Gaulle and the van Eycks"),
       "Notes on de Gaulle and the van Eycks"},
      {"sentence case lowers capitalised words after the first", sentence,
       titled(R"(This is a Pen that is a <span class=\"nocase\">Smith</span> Pencil)"),
       "This is a pen that is a Smith pencil"},
      {"and keeps words with capitals of their own", sentence, titled("Data From NASA and the iPhone"),
       "Data from NASA and the iPhone"},
      {"a text in capitals is brought down", sentence, titled("ALL IN CAPITALS"), "All in capitals"},
  });
}

// The year suffix of a date range follows the range's last year; a range within one year keeps it
// on that year.
TEST(CslPractice, YearSuffixOnADateRange) {
  const std::string style =
      "<citation disambiguate-add-year-suffix=\"true\"><layout delimiter=\"; \"><group delimiter=\" \">"
      "<names variable=\"author\"><name form=\"short\"/></names><date variable=\"issued\" form=\"text\" "
      "date-parts=\"year\"/></group></layout></citation>";
  const std::string month_style =
      "<citation disambiguate-add-year-suffix=\"true\"><layout delimiter=\"; \"><group delimiter=\" \">"
      "<names variable=\"author\"><name form=\"short\"/></names><date variable=\"issued\">"
      "<date-part name=\"month\" suffix=\" \"/><date-part name=\"year\"/></date></group></layout></citation>";
  const std::string ranges = R"([
      {"id": "a", "type": "book", "title": "A", "author": [{"family": "Roe"}], "issued": {"date-parts": [[1984], [1986]]}},
      {"id": "b", "type": "book", "title": "B", "author": [{"family": "Roe"}], "issued": {"date-parts": [[1984], [1986]]}}])";
  const std::string months = R"([
      {"id": "a", "type": "book", "title": "A", "author": [{"family": "Roe"}], "issued": {"date-parts": [[1984, 5], [1984, 6]]}},
      {"id": "b", "type": "book", "title": "B", "author": [{"family": "Roe"}], "issued": {"date-parts": [[1984, 5], [1984, 6]]}}])";
  run_rows({
      {"years ranging", style, ranges, "Roe 1984\u20131986a\nRoe 1984\u20131986b", "",
       R"([{"note": 0, "items": [{"id": "a"}]}, {"note": 0, "items": [{"id": "b"}]}])"},
      {"months ranging within a year", month_style, months, "Roe May\u2013June 1984a\nRoe May\u2013June 1984b", "",
       R"([{"note": 0, "items": [{"id": "a"}]}, {"note": 0, "items": [{"id": "b"}]}])"},
  });
}

// Terms are the locale's text: an English style's role labels and terms take title case for items
// of any language, while the item's own title keeps its case.
TEST(CslPractice, TermsOfItemsInOtherLanguages) {
  const std::string style = cited(
      "<group delimiter=\" \"><text variable=\"title\" text-case=\"title\"/><names variable=\"editor\">"
      "<name/><label form=\"short\" prefix=\" (\" suffix=\")\" text-case=\"title\"/></names>"
      "<label variable=\"page\" form=\"short\" text-case=\"title\"/><text term=\"in\" text-case=\"title\"/></group>");
  const std::string items = R"([{"id": "a", "type": "book", "title": "über die dinge", "language": "de",
                                 "editor": [{"family": "Roe", "given": "Ann"}], "page": "5"},
                                {"id": "b", "type": "book", "title": "of things", "language": "en",
                                 "editor": [{"family": "Roe", "given": "Ann"}], "page": "5"}])";
  run_rows({
      {"a German item in an English style", style, items,
       "über die dinge Ann Roe (Ed.) P. In; Of Things Ann Roe (Ed.) P. In"},
  });
}

// Title case on a term follows no item's language: a French style's role label under title case
// is capitalised, and an item marked English is title-cased there while an unmarked one keeps
// its case.
TEST(CslPractice, TermsInStylesOfOtherLanguages) {
  const std::string style = cited(
      "<group delimiter=\" \"><text variable=\"title\" text-case=\"title\"/><names variable=\"editor\">"
      "<name/><label form=\"short\" prefix=\" (\" suffix=\")\" text-case=\"title\"/></names>"
      "<text term=\"in\" text-case=\"title\"/></group>");
  const std::string items = R"([{"id": "a", "type": "book", "title": "des choses", "editor": [{"family": "Roe", "given": "Ann"}]},
                                {"id": "b", "type": "book", "title": "of things", "language": "en-US",
                                 "editor": [{"family": "Roe", "given": "Ann"}, {"family": "Doe", "given": "Jo"}]}])";
  run_rows({
      {"a French style", style, items, "des choses Ann Roe (Éd.) In; Of Things Ann Roe, Jo Doe (Éd.) In",
       " default-locale=\"fr-FR\""},
      {"a Turkish style keeps its letters' case rules", cited("<text term=\"in\" text-case=\"title\"/>"),
       R"([{"id": "a", "type": "book"}])", "İçinde", " default-locale=\"tr-TR\""},
  });
}

// The name element's formatting and affixes dress each name: the delimiters, "and", the ellipsis
// and "et al." stand outside them, and doubled spaces and marks where an affix meets a delimiter
// merge as they do elsewhere.
TEST(CslPractice, NameFormattingPerName) {
  auto names = [](std::string_view attrs, std::string_view role = "author") {
    return cited("<names variable=\"" + std::string(role) + "\"><name " + std::string(attrs) + "/></names>");
  };
  auto by = [](std::string_view people, std::string_view role = "author") {
    return R"([{"id": "a", "type": "book", ")" + std::string(role) + R"(": [)" + std::string(people) + "]}]";
  };
  const char* two = R"({"family": "Aksın", "given": "Ö"}, {"family": "Türkmen", "given": "H"})";
  const char* four = R"({"family": "Aa", "given": "A"}, {"family": "Bb", "given": "B"}, {"family": "Cc", "given": "C"},
                        {"family": "Dd", "given": "D"})";
  run_rows({
      {"bold names, plain delimiter", names("font-weight=\"bold\" name-as-sort-order=\"all\" sort-separator=\" \""),
       by(two), "<b>Aksın Ö</b>, <b>Türkmen H</b>"},
      {"a suffix on each name", names("suffix=\".\" name-as-sort-order=\"all\" sort-separator=\" \""), by(two),
       "Aksın Ö., Türkmen H."},
      {"a prefix before every name, and stays outside",
       names("prefix=\" traduit par \" and=\"text\" initialize-with=\". \"", "translator"),
       by(R"({"family": "Wicksteed", "given": "Philip Henry"}, {"family": "Cornford", "given": "Francis M"})", "translator"),
       " traduit par P. H. Wicksteed and traduit par F. M. Cornford"},
      {"et al. and the ellipsis stand outside", names("font-style=\"italic\" et-al-min=\"3\" et-al-use-first=\"1\""),
       by(four), "<i>A Aa</i> et al."},
      {"the last name after the ellipsis is dressed too",
       names("font-style=\"italic\" et-al-min=\"4\" et-al-use-first=\"2\" et-al-use-last=\"true\""), by(four),
       "<i>A Aa</i>, <i>B Bb</i>, … <i>D Dd</i>"},
      {"a space suffix stays before the delimiter; before the label two spaces meet",
       cited("<names variable=\"editor\"><name suffix=\" \" form=\"short\"/><label form=\"short\" prefix=\" \"/></names>"),
       by(two, "editor"), "Aksın , Türkmen eds."},
      {"and so a mark's space before a delimiter's mark",
       cited("<names variable=\"author\"><name suffix=\". \" delimiter=\"; \" name-as-sort-order=\"all\" "
             "initialize-with=\".\"/></names><text value=\"2001\"/>"),
       by(R"({"family": "Hostetler", "given": "M J"}, {"family": "Wingate", "given": "J E"})"),
       "Hostetler, M.J. ; Wingate, J.E. 2001"},
      {"with name-part formatting the delimiters stay plain",
       cited("<names variable=\"author\"><name and=\"symbol\"><name-part name=\"family\" font-variant=\"small-caps\"/>"
             "</name></names>"),
       by(two), "Ö <span style=\"font-variant:small-caps;\">Aksın</span> &#38; H "
                "<span style=\"font-variant:small-caps;\">Türkmen</span>"},
  });
}

// An empty year suffix is no variable the group around it called: a group of a term and a year
// suffix shows the term whether or not the work needs a suffix, while a group whose other
// variables are empty still goes.
TEST(CslPractice, TermAndEmptyYearSuffix) {
  const std::string style =
      "<citation disambiguate-add-year-suffix=\"true\"><layout delimiter=\"; \"><names variable=\"author\"/>"
      "<group prefix=\" (\" suffix=\")\"><text term=\"no date\" form=\"short\"/>"
      "<text variable=\"year-suffix\" prefix=\"-\"/></group></layout></citation>";
  const std::string items = R"([{"id": "a", "type": "book", "title": "A", "author": [{"family": "Doe"}]},
                                {"id": "b", "type": "book", "title": "B", "author": [{"family": "Doe"}]},
                                {"id": "c", "type": "book", "title": "C", "author": [{"family": "Roe"}]}])";
  const std::string with_volume =
      "<citation disambiguate-add-year-suffix=\"true\"><layout delimiter=\"; \"><names variable=\"author\"/>"
      "<group prefix=\" (\" suffix=\")\"><text variable=\"volume\"/><text variable=\"year-suffix\"/></group>"
      "</layout></citation>";
  run_rows({
      {"the term stands with a suffix and without one", style, items, "Doe (n.d.-a); Doe (n.d.-b); Roe (n.d.)"},
      {"an empty variable beside the suffix still counts", with_volume, items, "Doe (a); Doe (b); Roe"},
  });
}

// Where year suffixes may be added they tell works apart first: a disambiguate branch is taken
// only by works the suffix leaves alike, as where the suffix shows only in that branch.
TEST(CslPractice, YearSuffixBeforeTheCondition) {
  auto style = [](std::string_view attrs, std::string_view branch) {
    return "<citation" + std::string(attrs) + "><layout prefix=\"(\" suffix=\")\" delimiter=\"; \">"
           "<group delimiter=\", \"><choose><if disambiguate=\"true\">" + std::string(branch) +
           "</if><else><names variable=\"author\"><name form=\"short\"/></names><date variable=\"issued\">"
           "<date-part name=\"year\"/></date></else></choose></group></layout></citation>";
  };
  const std::string fuller = "<names variable=\"author\"/><date variable=\"issued\"><date-part name=\"year\"/></date>";
  const std::string suffixed =
      "<names variable=\"author\"><name form=\"short\"/></names><group><date variable=\"issued\">"
      "<date-part name=\"year\"/></date><text variable=\"year-suffix\"/></group>";
  const std::string works = R"([
      {"id": "a", "type": "book", "title": "A", "author": [{"family": "Knuth", "given": "Alpha"}], "issued": {"date-parts": [[1986]]}},
      {"id": "b", "type": "book", "title": "B", "author": [{"family": "Knuth", "given": "Alpha"}], "issued": {"date-parts": [[1986]]}}])";
  const char* both = R"([{"note": 0, "items": [{"id": "a"}]}, {"note": 0, "items": [{"id": "b"}]}])";
  run_rows({
      {"the suffix, not the branch", style(" disambiguate-add-year-suffix=\"true\"", fuller), works,
       "(Knuth, 1986a)\n(Knuth, 1986b)", "", both},
      {"the branch where the suffix shows only there", style(" disambiguate-add-year-suffix=\"true\"", suffixed), works,
       "(Knuth, 1986a)\n(Knuth, 1986b)", "", both},
      {"without suffixes, the branch", style("", fuller), works, "(Alpha Knuth, 1986)\n(Alpha Knuth, 1986)", "", both},
  });
}

// Upper case leaves a name part in small capitals of its own as written; the other parts and
// the rest of the text are upper-cased.
TEST(CslPractice, UpperCaseOverOwnSmallCapitals) {
  const std::string style =
      "<macro name=\"who\"><names variable=\"author\"><name><name-part name=\"family\" font-variant=\"small-caps\"/>"
      "</name></names><text value=\" et\"/></macro>" +
      cited("<text macro=\"who\" text-case=\"uppercase\"/>");
  const std::string lowered =
      "<macro name=\"who\"><names variable=\"author\"><name><name-part name=\"family\" font-variant=\"small-caps\"/>"
      "</name></names></macro>" +
      cited("<text macro=\"who\" text-case=\"lowercase\"/>");
  const char* aksin = R"([{"id": "a", "type": "book", "author": [{"family": "Aksın", "given": "Ömer"}]}])";
  run_rows({
      {"the small-capitals part as written", style, aksin,
       "ÖMER <span style=\"font-variant:small-caps;\">Aksın</span> ET"},
      {"lower case still reaches it", lowered, aksin, "ömer <span style=\"font-variant:small-caps;\">aksın</span>"},
  });
}

}  // namespace
