// Letter case, quotation marks, punctuation and display blocks: each rule a row of a minimal style.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "rules_support.h"
#include "zarvo/csl/json.h"

namespace {

using namespace csl_rules;

// A citation layout of the given children, and the same as a bibliography's.
std::string cited(std::string_view layout, std::string_view layout_attrs = {}) {
  return "<citation><layout" + std::string(layout_attrs) + ">" + std::string(layout) + "</layout></citation>";
}
std::string listed(std::string_view layout, std::string_view layout_attrs = {}) {
  return "<citation><layout><text value=\"x\"/></layout></citation><bibliography><layout" + std::string(layout_attrs) +
         ">" + std::string(layout) + "</layout></bibliography>";
}

std::string titled(std::string_view title, std::string_view more = {}) {
  return R"([{"id": "a", "type": "book", "title": ")" + std::string(title) + "\"" + std::string(more) + "}]";
}

std::string cased(std::string_view text_case) {
  return cited("<text variable=\"title\" text-case=\"" + std::string(text_case) + "\"/>");
}

// A word is a word however its letters are formatted: markup inside it does not start a new one,
// so no capital lands in its middle, and a capital before the markup makes it a word with capitals.
// Marks standing alone are no words, first or last; "v." between parties is a stop word as "vs." is.
TEST(CslCaseRules, TextCaseFindsWords) {
  run_rows({
      {"capitalize-first passes over an ellipsis", cased("capitalize-first"), titled("... and then"), "... And then"},
      {"sentence case passes over a parenthesis", cased("sentence"), titled("( the end )"), "( The end )"},
      {"title case keeps v. down", cased("title"), titled("roe v. wade"), "Roe v. Wade"},
      {"title case, a last word before a mark standing alone", cased("title"), titled("what it is made of :"),
       "What It Is Made Of :"},
      {"title case, a first word after a dash standing alone", cased("title"), titled("- of the end"),
       "- Of the End"},
      {"title case, a word with an italic ending", cased("title"), titled("fo<i>o</i> bar"), "Fo<i>o</i> Bar"},
      {"title case, a plural after an italic stem", cased("title"), titled("the <i>book</i>s of it"),
       "The <i>Book</i>s of It"},
      {"title case, a possessive after an italic name", cased("title"), titled("<i>hamlet</i>'s ghost"),
       "<i>Hamlet</i>’s Ghost"},
      {"title case, a text in capitals across markup keeps them", cased("title"),
       titled("HOW TO <i>KILL</i> A BIRD"), "HOW TO <i>KILL</i> A BIRD"},
      {"capitalize-all, a word with an italic ending", cased("capitalize-all"), titled("fo<i>o</i> bar"),
       "Fo<i>o</i> Bar"},
      {"capitalize-first, a first word with capitals after its markup", cased("capitalize-first"),
       titled("<i>i</i>Phone review"), "<i>i</i>Phone review"},
      {"capitalize-first, an italic first word in lower case", cased("capitalize-first"), titled("<i>this</i> is"),
       "<i>This</i> is"},
      {"sentence case, a text in capitals keeps what may not change", cased("sentence"),
       titled(R"(THE <span class=\"nocase\">NASA</span> STORY)"), "The NASA story"},
      {"title case, a phrase a space apart counts as its words", cased("title"), titled("a study according to plan"),
       "A Study According to Plan"},
      {"title case, a text in capitals keeps its capitals", cased("title"),
       titled("07-X RAYS OF X-RAY TEST"), "07-X RAYS OF X-RAY TEST"},
      {"title case, a letter in lower case joined by a hyphen stays", cased("title"), titled("07-x rays"),
       "07-x Rays"},
  });
}

// Letters change case by the rules of the language an item gives: Turkish has a dotted and a
// dotless i in both cases, so "I" lowers to "ı" and "i" raises to "İ"; other languages keep the
// common rules, and so does an item without a language in a Turkish style, whose terms follow
// Turkish rules.
TEST(CslCaseRules, LettersFollowTheirLanguage) {
  const std::string turkish = R"(, "language": "tr")";
  run_rows({
      {"Turkish, lower case", cased("lowercase"), titled("İstanbul ve Iğdır", turkish), "istanbul ve ığdır"},
      {"Turkish, upper case", cased("uppercase"), titled("istanbul ve ığdır", turkish), "İSTANBUL VE IĞDIR"},
      {"Turkish, capitalize-all", cased("capitalize-all"), titled("istanbul ve iki", turkish), "İstanbul Ve İki"},
      {"the common rules elsewhere", cased("uppercase"), titled("istanbul", R"(, "language": "de")"), "ISTANBUL"},
      {"and without a language", cased("lowercase"), titled("IĞDIR"), "iğdir"},
      {"an item without a language in a Turkish style, and its terms",
       "<citation><layout><group delimiter=\" \"><text term=\"in\" text-case=\"capitalize-first\"/><text "
       "variable=\"title\" text-case=\"uppercase\"/></group></layout></citation>",
       titled("smith"), "İçinde SMITH", " default-locale=\"tr-TR\""},
  });
}

// The layout's affixes, unlike any other element's, stand inside its formatting; where the
// bibliography's entries are laid out in blocks, they stand inside the first and last blocks, so
// that no text is left outside them.
TEST(CslCaseRules, LayoutAffixes) {
  run_rows({
      {"a citation's layout formats its affixes",
       cited("<text variable=\"title\"/>", " prefix=\"(\" suffix=\")\" font-style=\"italic\""), titled("T"),
       "<i>(T)</i>"},
      {"and so does a bibliography's",
       listed("<text variable=\"title\"/>", " prefix=\"(\" suffix=\")\" font-style=\"italic\""), titled("T"),
       "<div class=\"csl-bib-body\">\n  <div class=\"csl-entry\"><i>(T)</i></div>\n</div>", "", nullptr, true},
      {"the suffix ends the last block",
       listed("<text variable=\"title\" display=\"block\"/><text variable=\"note\" display=\"indent\"/>",
              " prefix=\"&gt; \" suffix=\".\""),
       titled("T", R"(, "note": "N")"),
       "<div class=\"csl-bib-body\">\n  <div class=\"csl-entry\">\n\n    <div class=\"csl-block\">&#62; T</div>\n"
       "<div class=\"csl-indent\">N.</div>\n  </div>\n</div>", "", nullptr,
       true},
      {"after a left margin, the right-inline block takes the suffix",
       listed("<text variable=\"citation-number\" display=\"left-margin\" prefix=\"[\" suffix=\"]\"/>"
              "<text variable=\"title\" display=\"right-inline\"/>",
              " suffix=\".\""),
       titled("T"),
       "<div class=\"csl-bib-body\">\n  <div class=\"csl-entry\">\n    <div class=\"csl-left-margin\">[1]</div>"
       "<div class=\"csl-right-inline\">T.</div>\n  </div>\n</div>", "", nullptr,
       true},
      {"text after the last block keeps the suffix",
       listed("<text variable=\"title\" display=\"block\"/><text variable=\"note\" prefix=\"; \"/>", " suffix=\".\""),
       titled("T", R"(, "note": "N")"),
       "<div class=\"csl-bib-body\">\n  <div class=\"csl-entry\">\n\n    <div class=\"csl-block\">T</div>\n; N.</div>\n"
       "</div>", "", nullptr,
       true},
  });
}

// Outside the closing quotation mark, a delimiter's or suffix's mark that the quoted text's own
// last mark already gives is dropped, as where two marks meet without quotes; other marks stand.
TEST(CslCaseRules, PunctuationAfterAClosingQuote) {
  const std::string delimited =
      cited("<group delimiter=\". \"><text variable=\"title\" quotes=\"true\"/><text variable=\"publisher\"/></group>");
  const std::string comma =
      cited("<group delimiter=\", \"><text variable=\"title\" quotes=\"true\"/><text variable=\"publisher\"/></group>");
  const char* british = " default-locale=\"en-GB\"";
  run_rows({
      {"a question mark takes the period's place", delimited, titled("Why?", R"(, "publisher": "P")"), "‘Why?’ P",
       british},
      {"a period is not doubled", delimited, titled("Done.", R"(, "publisher": "P")"), "‘Done.’ P", british},
      {"a comma after a question mark stands", comma, titled("Why?", R"(, "publisher": "P")"), "‘Why?’, P", british},
      {"a title without a mark takes the delimiter's", delimited, titled("Done", R"(, "publisher": "P")"), "‘Done’. P",
       british},
      {"the layout's suffix after nested quotes", cited("<text variable=\"title\" quotes=\"true\"/>", " suffix=\".\""),
       titled(R"(A \"b.\")"), "‘A “b.”’", british},
      {"a cite's typed suffix keeps its mark", cited("<text variable=\"title\" quotes=\"true\"/>"), titled("Why?"),
       "‘Why?’. p", british, R"([{"note": 0, "items": [{"id": "a", "suffix": ". p"}]}])"},
      {"inside quotes the marks merge there", delimited, titled("Why?", R"(, "publisher": "P")"), "“Why?” P"},
  });
}

// A style's suffix that ends in a space keeps it before a delimiter, mark or not: only where two
// spaces meet does one go. Before another suffix that opens with a mark the space gives way, and
// the marks meet as touching ones do, one of two alike.
TEST(CslCaseRules, MarksAfterASpacedSuffix) {
  auto joined = [](const char* suffix, const char* delimiter) {
    return cited(std::string("<group delimiter=\"") + delimiter + "\"><text variable=\"title\" suffix=\"" + suffix +
                 "\"/><text variable=\"publisher\"/></group>");
  };
  auto nested = [](const char* inner, const char* outer) {
    return cited(std::string("<group suffix=\"") + outer + "\"><text variable=\"title\" suffix=\"" + inner +
                 "\"/></group><text variable=\"publisher\"/>");
  };
  const std::string book = titled("Alpha", R"(, "publisher": "P")");
  const std::string cites = R"([{"note": 0, "items": [{"id": "a"}, {"id": "b"}]}])";
  const char* two = R"([{"id": "a", "type": "book", "title": "Alpha"}, {"id": "b", "type": "book", "page": "1-5"}])";
  run_rows({
      {"a comma and a semicolon", joined(", ", "; "), book, "Alpha, ; P"},
      {"a period and a semicolon", joined(". ", "; "), book, "Alpha. ; P"},
      {"two spaces meet", joined(". ", " "), book, "Alpha. P"},
      {"a cite's suffix before the layout's delimiter",
       cited("<text variable=\"title\" suffix=\". \"/><text variable=\"page\"/>", " delimiter=\"; \""), two,
       "Alpha. ; 1–5", "", cites.c_str()},
      {"before another suffix the space gives way", nested(". ", ". "), book, "Alpha. P"},
      {"and a word takes the comma", nested(" ", ", "), book, "Alpha, P"},
  });
}

// A cite's typed suffix and the delimiter or suffix the style sets after it write one piece of
// punctuation twice where both bring a mark: it is merged, the stronger of a comma and a semicolon
// standing, while a typed period (an abbreviation's) keeps the style's mark after it.
TEST(CslCaseRules, TypedSuffixBeforeTheStylesMark) {
  const char* two = R"([{"id": "a", "type": "book", "title": "Alpha"}, {"id": "b", "type": "book", "title": "Beta"}])";
  auto cites = [](const char* suffix) {
    return std::string(R"([{"note": 0, "items": [{"id": "a", "suffix": ")") + suffix + R"("}, {"id": "b"}]}])";
  };
  const std::string semi = cites(" ch. 2,"), spaced = cites(" ch. 2, "), semi_typed = cites(" ch. 2;"),
                    dotted = cites(" ff."), question = cites(" why?"),
                    last = R"([{"note": 0, "items": [{"id": "a"}, {"id": "b", "suffix": " ch. 2,"}]}])";
  const std::string by_semicolons = cited("<text variable=\"title\"/>", " prefix=\"(\" suffix=\")\" delimiter=\"; \"");
  const std::string by_commas = cited("<text variable=\"title\"/>", " prefix=\"(\" suffix=\")\" delimiter=\", \"");
  const std::string noted = cited("<text variable=\"title\"/>", " suffix=\".\" delimiter=\"; \"");
  run_rows({
      {"a typed comma gives way to the delimiter's semicolon", by_semicolons, two, "(Alpha ch. 2; Beta)", "",
       semi.c_str()},
      {"and so with a space after it", by_semicolons, two, "(Alpha ch. 2; Beta)", "", spaced.c_str()},
      {"a typed comma and the delimiter's, spaces between", by_commas, two, "(Alpha ch. 2, Beta)", "", spaced.c_str()},
      {"a typed semicolon takes the delimiter comma's place", by_commas, two, "(Alpha ch. 2; Beta)", "",
       semi_typed.c_str()},
      {"a typed period keeps the delimiter's mark", by_commas, two, "(Alpha ff., Beta)", "", dotted.c_str()},
      {"a typed question mark keeps the comma", by_commas, two, "(Alpha why?, Beta)", "", question.c_str()},
      {"a typed comma before the layout's period", noted, two, "Alpha; Beta ch. 2.", "", last.c_str()},
  });
}

// A straight single mark after a word, formatted or not, or before a year's last two digits is
// an apostrophe; only the others pair up into quotations. A tag around nothing shows nothing.
TEST(CslCaseRules, MarkupInValues) {
  const std::string plain = cited("<text variable=\"title\"/>");
  run_rows({
      {"after an italic word", plain, titled("<i>Book</i>'s and 'x' y"), "<i>Book</i>’s and “x” y"},
      {"before a decade", plain, titled("the '90s and 'x' y"), "the ’90s and “x” y"},
      {"a year in quotes", plain, titled("the '1990' x"), "the “1990” x"},
      {"a quotation after a closing tag and a space", plain, titled("<b>a</b> 'y'"), "<b>a</b> “y”"},
      {"a quotation inside markup", plain, titled("<i>'x'</i> z"), "<i>“x”</i> z"},
      {"empty tags", plain, titled("a<i></i>b <sc></sc>c"), "ab c"},
  });
}

// Straight double marks nest as quotations do: one that may open (at the start, after a space,
// bracket, opening tag or opening mark, before a letter) opens inside any quotation already open,
// one after text closes the innermost; marks that open nothing or are left open stay as typed.
// Straight single marks around them add no level. The marks of a tag are the tag's.
TEST(CslCaseRules, StraightDoubleQuotes) {
  const std::string plain = cited("<text variable=\"title\"/>");
  run_rows({
      {"one quotation", plain, titled(R"(a \"b\" c)"), "a “b” c"},
      {"two in a row", plain, titled(R"(\"a\" and \"b\")"), "“a” and “b”"},
      {"nested", plain, titled(R"(a \"b \"c\" d\" e)"), "a “b ‘c’ d” e"},
      {"nested at the edges", plain, titled(R"(\"\"c\" d\")"), "“‘c’ d”"},
      {"in brackets", plain, titled(R"(a (\"b\") c)"), "a (“b”) c"},
      {"around markup", plain, titled(R"(a \"<i>b</i>\" c)"), "a “<i>b</i>” c"},
      {"one left open stays", plain, titled(R"(said \"yes and \"no\")"), "said \"yes and “no”"},
      {"one after a space that opens nothing stays", plain,
       titled(R"(Nation of \"Positive Obligations \" of State)"), "Nation of \"Positive Obligations \" of State"},
      {"inside a small-capitals span", plain, titled(R"(<span style=\"font-variant: small-caps\">\"x\"</span> y)"),
       "<span style=\"font-variant:small-caps;\">“x”</span> y"},
      {"inside straight single marks, the outer pair still", plain, titled(R"(a 'b \"c\" d' e)"), "a “b “c” d” e"},
      {"and so right inside them", plain, titled(R"('\"Yes\" she said' and ‘\"b\" c’)"), "““Yes” she said” and “‘b’ c”"},
      {"a single mark right inside a double one opens", plain, titled(R"(\"'Tis\" and \"'x' y\")"), "“’Tis” and “‘x’ y”"},
      {"in a quoted title the inner pair, single marks or not", cited("<text variable=\"title\" quotes=\"true\"/>"),
       titled(R"(a \"b\" 'c \"d\" e')"), "“a ‘b’ ‘c ‘d’ e’”"},
  });
}

// The quotation marks of an element stand outside its own formatting, and the marks that follow
// and move inside the closing quotation mark stand outside the formatting too.
TEST(CslCaseRules, QuotesAroundFormatting) {
  const std::string italic = "<text variable=\"title\" quotes=\"true\" font-style=\"italic\"/>";
  const std::string then_publisher =
      cited("<group delimiter=\", \">" + italic + "<text variable=\"publisher\"/></group>");
  const std::string physics = titled("Physics", R"(, "publisher": "P")");
  run_rows({
      {"a period after an italic quoted title", cited(italic, " suffix=\".\""), physics, "“<i>Physics</i>.”"},
      {"a comma of a delimiter", then_publisher, physics, "“<i>Physics</i>,” P"},
      {"the title's own mark stays in its formatting", cited(italic, " suffix=\".\""), titled("Why?"), "“<i>Why?</i>”"},
      {"and a mark after it stands beside", then_publisher, titled("Why?", R"(, "publisher": "P")"), "“<i>Why?</i>,” P"},
      {"outside the marks where punctuation stays out", cited(italic, " suffix=\".\""), physics, "‘<i>Physics</i>’.",
       " default-locale=\"en-GB\""},
      {"in nested quotes, before the inner closing mark", "<macro name=\"t\">" + italic + "</macro>" + cited("<text macro=\"t\" quotes=\"true\"/>", " suffix=\".\""),
       physics, "“‘<i>Physics</i>.’”"},
  });
}

// A span styled in small capitals is markup however its style is written, and title case leaves
// its text alone; a span of another style is text.
TEST(CslCaseRules, SmallCapitalsSpans) {
  const std::string title = cited("<text variable=\"title\" text-case=\"title\"/>");
  const char* sc = "<span style=\"font-variant:small-caps;\">unesco</span>";
  run_rows({
      {"as written", title, titled(R"(the <span style=\"font-variant:small-caps;\">unesco</span> report)"),
       (std::string("The ") + sc + " Report").c_str()},
      {"spaced", title, titled(R"(the <span style=\"font-variant : small-caps ; \">unesco</span> report)"),
       (std::string("The ") + sc + " Report").c_str()},
      {"without the semicolon, first", title, titled(R"(<span style=\"font-variant:small-caps\">unesco</span> report)"),
       (std::string(sc) + " Report").c_str()},
      {"in single quotes", title, titled(R"(the <span style='font-variant:small-caps'>unesco</span> report)"),
       (std::string("The ") + sc + " Report").c_str()},
      {"inside straight double quotes", title, titled(R"(\"<span style=\"font-variant:small-caps;\">unesco</span>\" report)"),
       (std::string("“") + sc + "” Report").c_str()},
  });
}

}  // namespace
