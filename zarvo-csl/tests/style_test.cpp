// Style reading: the errors a broken or hostile style ends with, and what the reader keeps.

#include <gtest/gtest.h>

#include "zarvo/csl/csl.h"
#include "zarvo/csl/json.h"

namespace {

using namespace zarvo::csl;

// Wraps `body` in a complete style document. The XML declaration and its newline take exactly 39
// characters, and two cases below cut them off with `substr(39)` to put a DOCTYPE before the root
// element. A change to the declaration's length must change those offsets too. `root_attrs` goes
// unescaped into the root tag, so it has to be well-formed attribute text.
std::string style(std::string_view body, std::string_view root_attrs = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<style xmlns=\"http://purl.org/net/xbiblio/csl\" "
         "version=\"1.0\" " + std::string(root_attrs) + ">" + std::string(body) + "</style>";
}

// The smallest body used here that parses: a style without a citation element is rejected, so
// cases that test something else append this one.
const char* kLayout = "<citation><layout><text variable=\"title\"/></layout></citation>";

TEST(CslStyle, BrokenStylesEndWithAClearError) {
  // The 200 opened groups are all closed again, which keeps the XML well-formed and leaves the
  // nesting limit as the reason for the error.
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<group>";
  for (int i = 0; i < 200; ++i) deep += "</group>";
  struct Case {
    std::string xml;
    // A part of the expected message, not the whole. The three-macro cycle a, b, c, a gives just
    // "calls itself", so the test does not fix which macro the message names.
    std::string error;
  } cases[] = {
      {style("<info><link rel=\"independent-parent\" href=\"http://x\"/></info>"),
       "expected an independent style but got a dependent style"},
      {style(std::string("<macro name=\"a\"><text macro=\"a\"/></macro>") + kLayout), "macro `a` calls itself"},
      {style(std::string("<macro name=\"a\"><group><text macro=\"b\"/></group></macro>"
                         "<macro name=\"b\"><text macro=\"c\"/></macro><macro name=\"c\"><text macro=\"a\"/></macro>") + kLayout),
       "calls itself"},
      {style("<citation><layout><text macro=\"nowhere\"/></layout></citation>"), "macro `nowhere` is not defined"},
      {style("<citation><layout>" + deep + "</layout></citation>"), "nests elements more than"},
      {"<!DOCTYPE style [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>" + style(kLayout).substr(39),
       "entity declarations are not allowed"},
      {"<!DOCTYPE style SYSTEM \"file:///etc/passwd\">" + style("<citation><layout><text value=\"x\"/></layout></citation>").substr(39), ""},
      {style("<citation><layout>") , "invalid XML"},
      {std::string(17u << 20, ' '), "larger than"},
      {style("<bibliography/>"), "no citation element"},
  };
  for (const Case& c : cases) {
    auto r = parse_style(c.xml);
    // An empty `error` marks a style that has to parse. It must leave the loop body before the
    // ASSERT_FALSE below, which would fail on it.
    if (c.error.empty()) {
      // An external DTD is never fetched: the style reads as if it had none.
      EXPECT_TRUE(r.has_value()) << r.error();
      continue;
    }
    // A failed ASSERT returns from the whole test, so `error()` is not read from a successful
    // result, and the cases after it do not run.
    ASSERT_FALSE(r.has_value()) << c.error;
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
  }
}

TEST(CslStyle, KeepsClassLocaleAndBibliography) {
  // The result holds a pointer to the style, hence the double dereference below: once for the
  // result, once for the pointer.
  auto note = parse_style(style(kLayout, "class=\"note\" default-locale=\"de-DE\""));
  ASSERT_TRUE(note.has_value()) << note.error();
  EXPECT_EQ(style_class(**note), StyleClass::Note);
  EXPECT_EQ(style_default_locale(**note), "de-DE");
  EXPECT_FALSE(style_has_bibliography(**note));
  auto text = parse_style(style(std::string(kLayout) + "<bibliography><layout><text variable=\"title\"/></layout></bibliography>", "class=\"in-text\""));
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(style_class(**text), StyleClass::InText);
  EXPECT_TRUE(style_has_bibliography(**text));
}

// Terms come from the style's locales first (exact, then language, then unlabelled), then the
// built-in locale, its language's main dialect, and en-US.
TEST(CslLocale, TermsFollowTheFallbackChain) {
  // Each term is defined at fewer levels than the one before: "editor" in all three locales,
  // "translator" in two, "director" in the unlabelled one only. The text of a term names the level
  // that supplied it.
  std::string locales =
      "<locale xml:lang=\"de-AT\"><terms><term name=\"editor\" form=\"short\">exact</term></terms></locale>"
      "<locale xml:lang=\"de\"><terms><term name=\"editor\" form=\"short\">lang</term>"
      "<term name=\"translator\" form=\"short\">lang</term></terms></locale>"
      "<locale><terms><term name=\"editor\" form=\"short\">any</term><term name=\"translator\" form=\"short\">any</term>"
      "<term name=\"director\" form=\"short\">any</term></terms></locale>";
  // "and" and "no date" are in none of the style's locales, so the last two fields show the
  // built-in terms.
  std::string layout =
      "<citation><layout><group delimiter=\"|\"><text term=\"editor\" form=\"short\"/><text term=\"translator\" form=\"short\"/>"
      "<text term=\"director\" form=\"short\"/><text term=\"and\"/><text term=\"no date\" form=\"short\"/></group></layout></citation>";
  std::string items = R"([{"id": "a", "type": "book"}])";
  // For de-CH no exact locale matches, so "editor" falls to "de" and gives "lang", and "director"
  // falls further to "any". For fr-FR both German locales are passed over, and the first three
  // fields read "any".
  struct Case {
    std::string locale, expected;
  } cases[] = {
      {"de-AT", "exact|lang|any|und|o.\u00a0J."},  // built-in de-AT
      {"de-CH", "lang|lang|any|und|o.\u00a0J."},
      {"fr-FR", "any|any|any|et|s.\u00a0d."},
      {"xx-YY", "any|any|any|and|n.d."},  // no such locale: en-US
  };
  for (const Case& c : cases) {
    // With a null citation list the single item is still cited once.
    auto out = render_json(style(locales + layout, "default-locale=\"" + c.locale + "\""), items, nullptr, false);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(*out, c.expected) << c.locale;
  }
}

}  // namespace

namespace {

// Every built-in style reads as an independent style and renders a citation and its bibliography.
TEST(CslBuiltinStyles, AllParseAndRender) {
  // The count and the spot checks pin the order of the table, 0 and 80 being its first and last
  // index. Adding or moving a style means updating these numbers and the lookups below.
  ASSERT_EQ(builtin_style_count(), 81u);
  EXPECT_EQ(builtin_style_info(0).name, "annual-reviews");
  EXPECT_EQ(builtin_style_info(80).name, "alphanumeric");
  EXPECT_EQ(builtin_style_info(5).display_name, "China National Standard GB/T 7714-2015 (author-date, 中文)");
  EXPECT_EQ(builtin_style_info(73).display_name, "Council of Science Editors, Citation-Sequence (numeric, brackets)");
  // Several names may share one index, as the two for 40 do. Lookup is exact: other letter case or
  // a file extension finds nothing.
  struct Lookup {
    std::string_view name;
    std::optional<std::size_t> index;
  } lookups[] = {{"ieee", 40}, {"institute-of-electrical-and-electronics-engineers", 40}, {"apa", 19},
                 {"mla", 79}, {"mla-8", 28}, {"bmj", 9}, {"plos", 77}, {"IEEE", std::nullopt},
                 {"deutsche-gesellschaft-für-psychologie", 35}, {"ieee.csl", std::nullopt}};
  for (const Lookup& l : lookups) EXPECT_EQ(builtin_style_find(l.name), l.index) << l.name;
  // One request serves all styles; the loop replaces only its `style`.
  Request req;
  Item item;
  item.id = "k";
  item.type = "article-journal";
  item.names["author"] = {Name{.family = "Knuth", .given = "Donald"}, Name{.family = "Plass", .given = "Michael"}};
  item.variables = {{"title", "Breaking paragraphs into lines"}, {"container-title", "Software"}, {"volume", "11"},
                    {"page", "1119-1184"}};
  item.dates["issued"] = Date{.parts = {{1981, 11, 0}}};
  req.items = {item};
  // `item` is a position in `req.items`, not the id "k".
  req.citations = {Citation{.items = {CitationItem{.item = 0}}}};
  for (std::size_t i = 0; i < builtin_style_count(); ++i) {
    auto s = builtin_style(i);
    ASSERT_TRUE(s.has_value()) << builtin_style_info(i).name << ": " << s.error();
    req.style = *s;
    auto out = render(req);
    ASSERT_TRUE(out.has_value()) << builtin_style_info(i).name;
    EXPECT_NE(out->citations.at(0).html, "") << builtin_style_info(i).name;
    // A style may have no bibliography; then the citation check alone applies.
    if (out->bibliography) {
      ASSERT_EQ(out->bibliography->entries.size(), 1u);
      // The search is case-sensitive, so each entry has to show the container title as it was
      // given.
      EXPECT_NE(out->bibliography->entries[0].html.find("Software"), std::string::npos) << builtin_style_info(i).name;
    }
  }
}

}  // namespace
