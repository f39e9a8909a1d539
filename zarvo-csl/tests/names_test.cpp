// Personal and literal names as the style shows them: initials, the formatting of name parts,
// the labels beside a names element, the delimiters of a list, and what CSL-JSON names read as.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "rules_support.h"
#include "zarvo/csl/json.h"

namespace {

using namespace csl_rules;

// A names element of the author with the name element's attributes and children.
std::string author_names(std::string_view name_attrs, std::string_view inside = {}) {
  return "<citation><layout><names variable=\"author\"><name " + std::string(name_attrs) + ">" + std::string(inside) +
         "</name></names></layout></citation>";
}

// One book by the people given (CSL-JSON name objects), under the role given.
std::string by(std::string_view people, std::string_view role = "author") {
  return R"([{"id": "a", "type": "book", ")" + std::string(role) + R"(": [)" + std::string(people) + "]}]";
}

// Given names become initials; a lower-case particle among them is no name and stays whole,
// while a given name written all in lower case is still initialized. An initial is a letter:
// an apostrophe or a mark of transliteration before it stays in front. A no-break space the data
// writes between names kept whole is kept.
TEST(CslNames, Initials) {
  run_rows({
      {"particles among the given names", author_names("initialize-with=\". \""),
       by(R"({"family": "Doe", "given": "Maria de los Angeles"})"), "M. de los A. Doe"},
      {"a particle kept by the reader in the given name",
       author_names("initialize-with=\".\" name-as-sort-order=\"all\""),
       by(R"({"family": "Doe", "given": "Jean de", "parse-names": false})"), "Doe, J. de"},
      {"a given name all in lower case", author_names("initialize-with=\". \""),
       by(R"({"family": "Doe", "given": "john edward"})"), "J. E. Doe"},
      {"a lower-case name after a hyphen gives no initial", author_names("initialize-with=\".\""),
       by(R"({"family": "Doe", "given": "Jean-luc Marie"}, {"family": "Wang", "given": "Guo-ping"})"),
       "J.M. Doe, G. Wang"},
      {"and so without a text after the initials", author_names("initialize-with=\"\""),
       by(R"({"family": "Wang", "given": "Guo-ping"}, {"family": "Li", "given": "Hsien-Li"})"), "G Wang, H-L Li"},
      {"an upper-case one keeps its initial and the hyphen", author_names("initialize-with=\".\""),
       by(R"({"family": "Godard", "given": "Jean-Luc"}, {"family": "Li", "given": "Hsien-Li Ming"})"),
       "J.-L. Godard, H.-L.M. Li"},
      {"and so with the hyphen dropped", author_names("initialize-with=\". \""),
       by(R"({"family": "Wang", "given": "Guo-ping"}, {"family": "Godard", "given": "Jean-Luc"})"), "G. Wang, J. L. Godard",
       " initialize-with-hyphen=\"false\""},
      {"names kept whole keep their parts", author_names("initialize-with=\".\" initialize=\"false\""),
       by(R"({"family": "Wang", "given": "Guo-ping"})"), "Guo-ping Wang"},
      {"marks before the first letter stay with it", author_names("initialize-with=\". \""),
       by(R"({"family": "Doe", "given": "\u02bfAbd 'Amr", "parse-names": false})"), "\u02bfA. \u2019A. Doe"},
      {"no-break spaces after initials end with the given name", author_names("initialize-with=\".&#160;\""),
       by(R"({"family": "Doe", "given": "John Edward"})"), "J.\u00a0E. Doe"},
      {"a no-break space between names kept whole stays", author_names("initialize-with=\".\" initialize=\"false\""),
       by(R"({"family": "Doe", "given": "Jan\u00a0Piet T"})"), "Jan\u00a0Piet T. Doe"},
      {"and so before a particle kept whole", author_names("initialize-with=\".\""),
       by(R"({"family": "Doe", "given": "Maria\u00a0de los Angeles"})"), "M.\u00a0de los A. Doe"},
  });
}

// The family part's formatting reaches the non-dropping particle wherever it stands; demoted,
// the particle stands inside the given part's affixes.
TEST(CslNames, NamePartFormatting) {
  const char* fontaine =
      R"({"family": "Fontaine", "given": "Jean", "dropping-particle": "de", "non-dropping-particle": "La", "suffix": "III"})";
  const char* parts = "<name-part name=\"family\" text-case=\"uppercase\"/><name-part name=\"given\" prefix=\"[\" suffix=\"]\"/>";
  run_rows({
      {"demoted: family formatting, given affixes", author_names("name-as-sort-order=\"all\"", parts), by(fontaine),
       "FONTAINE, [Jean de LA], III"},
      {"not demoted: the particle leads the family name", author_names("name-as-sort-order=\"all\"", parts), by(fontaine),
       "LA FONTAINE, [Jean de], III", " demote-non-dropping-particle=\"never\""},
      {"not inverted", author_names("", parts), by(fontaine), "[Jean] de LA FONTAINE III"},
      {"a name part naming no part formats nothing", author_names("", "<name-part text-case=\"uppercase\"/>"), by(fontaine),
       "Jean de La Fontaine III"},
  });
}

// The count form counts the names that would show, the last one after an ellipsis too; a person
// known by one name keeps the suffix outside the given part's formatting.
TEST(CslNames, CountAndOneNamePersons) {
  const char* five = R"({"family": "A", "given": "a"}, {"family": "B", "given": "b"}, {"family": "C", "given": "c"},
                        {"family": "D", "given": "d"}, {"family": "E", "given": "e"})";
  run_rows({
      {"count after et al.", author_names("form=\"count\" et-al-min=\"5\" et-al-use-first=\"3\""), by(five), "3"},
      {"count with the last name", author_names("form=\"count\" et-al-min=\"5\" et-al-use-first=\"3\" et-al-use-last=\"true\""),
       by(five), "4"},
      {"count inherited as the name form",
       "<citation name-form=\"count\"><layout><names variable=\"author\"/></layout></citation>", by(five), "5"},
      {"one name and a suffix", author_names("", "<name-part name=\"given\" font-style=\"italic\"/>"),
       by(R"({"given": "Prince", "suffix": "II"})"), "<i>Prince</i> II"},
  });
}

// A list truncated to no names (a first count of 0) shows nothing, neither names nor "et al.":
// the names element is empty, a group around it goes with it, and the substitute is not asked
// for, as the names are there. A shorter list is whole; left unwritten, the count truncates
// nothing.
TEST(CslNames, EtAlAfterNoNames) {
  const char* three = R"({"family": "Doe", "given": "J"}, {"family": "Roe", "given": "A"}, {"family": "Poe", "given": "E"})";
  const std::string twice = R"([{"note": 1, "items": [{"id": "a"}]}, {"note": 2, "items": [{"id": "a"}]}])";
  auto titled = [](std::string_view name_attrs, std::string_view more = {}) {
    return "<citation><layout delimiter=\"; \"><group delimiter=\": \"><group><text term=\"by\" suffix=\" \"/>"
           "<names variable=\"author\"><name " + std::string(name_attrs) + "/><label prefix=\" (\" suffix=\")\"/>"
           "<substitute><text value=\"Anon\"/></substitute></names>" + std::string(more) +
           "</group><text variable=\"title\"/></group></layout></citation>";
  };
  const std::string book = R"([{"id": "a", "type": "book", "title": "T", "author": [)" + std::string(three) + "]}]";
  run_rows({
      {"no names first", titled("et-al-min=\"3\" et-al-use-first=\"0\""), book, "T"},
      {"whatever precedes et al. or follows it",
       titled("et-al-min=\"2\" et-al-use-first=\"0\" delimiter-precedes-et-al=\"always\" et-al-use-last=\"true\""),
       book, "T"},
      {"a shorter list is whole", titled("et-al-min=\"4\" et-al-use-first=\"0\""), book, "by J Doe, A Roe, E Poe: T"},
      {"no first count truncates nothing", titled("et-al-min=\"2\""), book, "by J Doe, A Roe, E Poe: T"},
      {"none in subsequent cites",
       titled("et-al-min=\"3\" et-al-use-first=\"1\" et-al-subsequent-min=\"3\" et-al-subsequent-use-first=\"0\""),
       book, "by J Doe et al.: T\nT", "", twice.c_str()},
  });
}

// An editor who is also the translator shows once, under the combined term; where the style's
// own locale makes that term empty in the label's form, each role shows with its own label.
TEST(CslNames, EditorWhoTranslates) {
  const std::string same = R"([{"id": "a", "type": "book", "editor": [{"family": "Doe", "given": "John"}],
                                "translator": [{"family": "Doe", "given": "John"}]}])";
  auto style = [](std::string_view locale, std::string_view label) {
    return std::string(locale) + "<citation><layout><names variable=\"editor translator\" delimiter=\", \"><name/>" +
           std::string(label) + "</names></layout></citation>";
  };
  const char* short_label = "<label form=\"short\" prefix=\" (\" suffix=\")\"/>";
  run_rows({
      {"combined under the locale's term", style("", short_label), same, "John Doe (ed. &#38; tran.)"},
      {"an empty combined term of the style", style("<locale><terms><term name=\"editortranslator\" form=\"short\">"
                                                   "<single/><multiple/></term></terms></locale>", short_label),
       same, "John Doe (ed.), John Doe (tran.)"},
      {"an empty term of another form leaves them combined",
       style("<locale><terms><term name=\"editortranslator\"/></terms></locale>", short_label), same,
       "John Doe (ed. &#38; tran.)"},
      {"without a label they are combined", style("<locale><terms><term name=\"editortranslator\" form=\"short\"/>"
                                                  "</terms></locale>", ""), same, "John Doe"},
  });
}

// A label stands after the names only when a name element precedes it in the names element that
// holds it; a substitute's shorthand names element keeps the outer element's order.
TEST(CslNames, LabelPlacement) {
  const char* doe = R"({"family": "Doe", "given": "John"})";
  auto names_with = [](std::string_view role, std::string_view children) {
    return "<citation><layout><names variable=\"" + std::string(role) + "\">" + std::string(children) +
           "</names></layout></citation>";
  };
  run_rows({
      {"no name element: the label follows", names_with("editor", "<label prefix=\" (\" suffix=\")\"/>"), by(doe, "editor"),
       "John Doe (editor)"},
      {"after the name element", names_with("editor", "<name/><label prefix=\" (\" suffix=\")\"/>"), by(doe, "editor"),
       "John Doe (editor)"},
      {"before the name element", names_with("editor", "<label form=\"verb\" suffix=\" \"/><name/>"), by(doe, "editor"),
       "edited by John Doe"},
      {"taken over by a substitute, before",
       names_with("author", "<label form=\"verb\" suffix=\" \"/><name/><substitute><names variable=\"editor\"/></substitute>"),
       by(doe, "editor"), "edited by John Doe"},
      {"taken over by a substitute, after",
       names_with("author", "<name/><label form=\"short\" prefix=\" \"/><substitute><names variable=\"editor\"/></substitute>"),
       by(doe, "editor"), "John Doe ed."},
      {"the combined editor and translator given as such",
       names_with("editor-translator", "<name/><label prefix=\" (\" suffix=\")\"/>"), by(doe, "editor-translator"),
       "John Doe (editor &#38; translator)"},
  });
}

// A names element without children inside a substitute takes the outer element's name and et-al
// settings, however deep it stands in conditions or macros of the substitute; one with children
// of its own in a macro keeps to them, and takes no label it does not have.
TEST(CslNames, SubstitutesInheritTheOuterName) {
  const std::string outer =
      "<names variable=\"author\"><name name-as-sort-order=\"all\" et-al-min=\"2\" et-al-use-first=\"1\">"
      "<name-part name=\"family\" text-case=\"uppercase\"/></name><et-al term=\"and others\"/><substitute>";
  auto listed = [&](std::string_view substitute, std::string_view macros = {}) {
    return std::string(macros) + "<citation><layout><text value=\"x\"/></layout></citation><bibliography><layout>"
           "<group delimiter=\". \">" + outer + std::string(substitute) +
           "</substitute></names><text variable=\"title\"/></group></layout></bibliography>";
  };
  const std::string one = R"([{"id": "a", "type": "book", "title": "Beta", "editor": [{"family": "Roe", "given": "Ann"}]}])";
  const std::string two = R"([{"id": "a", "type": "book", "title": "Beta",
      "editor": [{"family": "Roe", "given": "Ann"}, {"family": "Doe", "given": "Jo"}]}])";
  const char* roe = "<div class=\"csl-bib-body\">\n  <div class=\"csl-entry\">ROE, Ann. Beta</div>\n</div>";
  const char* roe_others =
      "<div class=\"csl-bib-body\">\n  <div class=\"csl-entry\">ROE, Ann and others. Beta</div>\n</div>";
  run_rows({
      {"directly", listed("<names variable=\"editor\"/>"), one, roe, "", nullptr, true},
      {"inside a condition", listed("<choose><if type=\"book\"><names variable=\"editor\"/></if></choose>"), one,
       roe, "", nullptr, true},
      {"inside a macro", listed("<text macro=\"eds\"/>", "<macro name=\"eds\"><names variable=\"editor\"/></macro>"),
       one, roe, "", nullptr, true},
      {"the et-al settings too", listed("<choose><if type=\"book\"><names variable=\"editor\"/></if></choose>"), two,
       roe_others, "", nullptr, true},
      {"a macro's names with a name of its own",
       "<macro name=\"eds\"><names variable=\"editor\"><name/></names></macro><citation><layout><text value=\"x\"/>"
       "</layout></citation><bibliography><layout><group delimiter=\". \"><names variable=\"author\"><name "
       "name-as-sort-order=\"all\"/><label prefix=\" (\" suffix=\")\"/><substitute><text macro=\"eds\"/></substitute>"
       "</names><text variable=\"title\"/></group></layout></bibliography>",
       one, "<div class=\"csl-bib-body\">\n  <div class=\"csl-entry\">Ann Roe. Beta</div>\n</div>", "", nullptr, true},
  });
}

// Names in scripts that write the family name first keep that order without a space, inverted
// or not; a Latin name with characters from far up the code space (a ligature) is still turned.
TEST(CslNames, FamilyFirstScripts) {
  const std::string inverted = author_names("name-as-sort-order=\"all\" initialize-with=\".\"");
  run_rows({
      {"Chinese", inverted, by(R"({"family": "毛", "given": "泽东"})"), "毛泽东"},
      {"Japanese kana", inverted, by(R"({"family": "やまだ", "given": "たろう"})"), "やまだたろう"},
      {"Korean", inverted, by(R"({"family": "김", "given": "민수"})"), "김민수"},
      {"short form: the family name", author_names("form=\"short\""), by(R"({"family": "毛", "given": "泽东"})"), "毛"},
      {"a ligature in a Latin name", inverted, by(R"({"family": "Gri\ufb03n", "given": "John"})"), "Gri\ufb03n, J."},
  });
}

// "after-inverted-name" asks whether the name before was turned around: a literal name never is.
TEST(CslNames, DelimiterAfterInvertedName) {
  const std::string style = author_names("name-as-sort-order=\"first\" and=\"text\" delimiter-precedes-last=\"after-inverted-name\"");
  run_rows({
      {"after an inverted person", style, by(R"({"family": "Roe", "given": "Jane"}, {"family": "Doe", "given": "John"})"),
       "Roe, Jane, and John Doe"},
      {"after a literal name", style, by(R"({"literal": "WHO"}, {"family": "Doe", "given": "John"})"), "WHO and John Doe"},
      {"after a name in a family-first script", style, by(R"({"family": "毛", "given": "泽东"}, {"family": "Doe", "given": "John"})"),
       "毛泽东 and John Doe"},
  });
}

// The "and" and "et al." terms take a space on each side, except where the term brings its own
// or is written in a script without spaces.
TEST(CslNames, ListTermSpacing) {
  const char* two = R"({"family": "Doe", "given": "John"}, {"family": "Roe", "given": "Jane"})";
  run_rows({
      {"a plain term", author_names("and=\"text\""), by(two), "John Doe and Jane Roe"},
      {"an and term ending in a no-break space",
       "<locale><terms><term name=\"and\">+&#160;</term></terms></locale>" + author_names("and=\"text\""), by(two),
       "John Doe +\u00a0Jane Roe"},
      {"an et-al term opening with a thin space",
       "<locale><terms><term name=\"et-al\">&#8201;et al.</term></terms></locale>" +
           author_names("et-al-min=\"2\" et-al-use-first=\"1\""),
       by(two), "John Doe\u2009et al."},
      {"a term in a script without spaces", author_names("and=\"text\""),
       by(R"({"family": "山田", "given": "太郎"}, {"family": "鈴木", "given": "一郎"})"), "山田太郎と鈴木一郎",
       " default-locale=\"ja-JP\""},
  });
}

// CSL-JSON names as written by reference managers: suffixes after a comma in the given name
// ("John,! Jr." asks for the comma in the name as shown), no particle split off a given name
// all in lower case, stray spaces dropped, and a name of no parts left out of its list.
TEST(CslNames, ReadingNames) {
  // The family part's affixes show which words the dropping particle took.
  const char* family_affixes = "<name-part name=\"family\" prefix=\"(\" suffix=\")\"/>";
  run_rows({
      {"a suffix after a comma", author_names(""), by(R"({"family": "Doe", "given": "John, Jr."})"), "John Doe Jr."},
      {"a suffix shown after a comma", author_names(""), by(R"({"family": "Doe", "given": "John,! Jr."})"), "John Doe, Jr."},
      {"a comma suffix inverted", author_names("name-as-sort-order=\"all\""), by(R"({"family": "Doe", "given": "John,! Jr."})"),
       "Doe, John, Jr."},
      {"a lower-case given name keeps its words", author_names("", family_affixes),
       by(R"({"family": "hooks", "given": "bell belle"})"), "bell belle (hooks)"},
      {"a trailing particle of a capitalised given name", author_names("", family_affixes),
       by(R"({"family": "Humboldt", "given": "Alexander von"})"), "Alexander (von Humboldt)"},
      {"flags written as numbers or text; a name kept family first keeps its suffix", author_names("name-as-sort-order=\"all\""),
       by(R"({"family": "van Gogh", "given": "Vincent", "parse-names": 0},
             {"family": "Doe", "given": "John", "suffix": "Jr.", "comma-suffix": "true", "static-ordering": 1})"),
       "van Gogh, Vincent, Doe John Jr."},
      {"stray spaces around and inside parts", author_names("name-as-sort-order=\"all\""),
       by(R"({"family": " Doe ", "given": "John  Edward "})"), "Doe, John Edward"},
      {"an empty name is no one", author_names("and=\"text\""), by(R"({}, {"family": "Doe", "given": "John"})"), "John Doe"},
  });
}

// A particle that ends in an apostrophe joins the family name as the data writes it: glued when
// written glued or given apart, with the space when the family name holds one. Sorting passes
// with the apostrophe before every letter: "d’Wander" comes before "de’ Frinkle". Every part of
// a name, its suffix too, prints the apostrophe as a typographic one.
TEST(CslNames, ApostropheParticles) {
  const char* people = R"({"family": "d'Wander", "given": "W"}, {"family": "de’ Frinkle", "given": "F"},
                          {"family": "Jones", "given": "J", "non-dropping-particle": "d'"})";
  const std::string sorted = R"([{"id": "w", "type": "book", "author": [{"family": "d'Wander", "given": "W"}]},
                                 {"id": "f", "type": "book", "author": [{"family": "de' Frinkle", "given": "F"}]}])";
  const std::string by_name = "<citation><sort><key variable=\"author\"/></sort><layout delimiter=\"; \">"
                              "<names variable=\"author\"/></layout></citation>";
  run_rows({
      {"long form", author_names(""), by(people), "W d’Wander, F de’ Frinkle, J d’Jones"},
      {"short form", author_names("form=\"short\""), by(people), "d’Wander, de’ Frinkle, d’Jones"},
      {"inverted, particle in front", author_names("name-as-sort-order=\"all\""), by(people),
       "d’Wander, W, de’ Frinkle, F, d’Jones, J", " demote-non-dropping-particle=\"never\""},
      {"sorted with the particle", by_name, sorted, "W d’Wander; F de’ Frinkle", " demote-non-dropping-particle=\"never\""},
      {"a suffix read from the given name", author_names(""), by(R"({"family": "Aubignac", "given": "François, abbé d'"})"),
       "François Aubignac abbé d’"},
      {"and inverted", author_names("name-as-sort-order=\"all\""),
       by(R"({"family": "Aubignac", "given": "François", "suffix": "abbé d'"})"), "Aubignac, François, abbé d’"},
  });
}

}  // namespace
