/*
 * Feeds JSON texts to the payload readers and checks either the decoded values or the exact error
 * message. The chapter, metadata and theme readers give a value or an error text that ends in a
 * line and column, while the colour mode errors pinned here carry no position. Records may be
 * written as objects or as arrays of fields in order, and many cases turn on how the two forms
 * differ. The messages are compared word for word, so rewording one in the reader breaks these
 * tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "print/payload.h"

namespace folivra {
namespace {

// The error text without its position, which the cases below do not pin down.
std::string without_position(const std::string& error) { return error.substr(0, error.rfind(" at line ")); }

TEST(PrintPayload, EmptyTextsGiveDefaults) {
  auto chapters = read_pdf_chapters(" [ ]\n");
  ASSERT_TRUE(chapters) << chapters.error();
  EXPECT_TRUE(chapters->empty());

  // An empty array is the array form of a record with no field given, so it must yield the same
  // defaults as an empty object. This works because no metadata or theme field is required; an
  // empty array as a chapter is an error, because title and type are.
  for (const char* text : {"{}", "[]"}) {
    auto metadata = read_pdf_metadata(text);
    ASSERT_TRUE(metadata) << metadata.error();
    EXPECT_EQ(metadata->title, "");
    // A missing subtitle is absent, whereas a missing title or author is an empty string.
    EXPECT_FALSE(metadata->subtitle);
    EXPECT_EQ(metadata->author, "");
    EXPECT_EQ(metadata->publisher, "");
    EXPECT_EQ(metadata->publication_date, "");
    EXPECT_FALSE(metadata->formats.ebook.isbn);
    EXPECT_FALSE(metadata->formats.paperback.isbn);
    EXPECT_FALSE(metadata->formats.hardcover.isbn);

    auto theme = read_pdf_theme(text);
    ASSERT_TRUE(theme) << theme.error();
    EXPECT_EQ(theme->body_family, "EB Garamond");
    EXPECT_EQ(theme->heading_family, "Cormorant Garamond");
    EXPECT_EQ(theme->heading_align, "center");
    EXPECT_EQ(theme->heading_weight, 400u);
    EXPECT_EQ(theme->heading_size, 32.0f);
    // The f suffix matters: the float nearest to 1.8 does not equal the double 1.8, so an exact
    // comparison with the latter would fail for a float.
    EXPECT_EQ(theme->body_line_height, 1.8f);
    EXPECT_EQ(theme->paragraph_indent, "1.5em");
    EXPECT_EQ(theme->scene_break, "\u2726 \u2726 \u2726");
    // Three stars of three UTF-8 bytes each and two plain spaces make 11 bytes. No-break spaces
    // would look alike but make 13.
    EXPECT_EQ(theme->scene_break.size(), 11u);
    EXPECT_EQ(theme->ornament, "");
    EXPECT_TRUE(theme->running_header);
    EXPECT_FALSE(theme->drop_cap_size);
    EXPECT_FALSE(theme->drop_cap_color);
    EXPECT_FALSE(theme->drop_cap_family);
  }
}

// The six chapters mix object and array forms with missing, null and empty values. Unknown keys
// such as "notes" are skipped however deeply their values nest.
TEST(PrintPayload, ChapterFieldsAndForms) {
  auto chapters = read_pdf_chapters(R"([
    {"title": "One", "type": "body"},
    {"title": "Two", "type": "front", "settings": {}, "content": "<p>x</p>", "trashed": true,
     "templateId": "toc", "wordCount": 12, "notes": {"deep": [1, [2, {"x": null}]]}},
    {"title": "Three", "type": "back", "settings": null},
    ["Four", "body"],
    {"title": "Five", "type": "body", "settings": {"showChapterNumber": false, "startPage": "verso",
     "customSubtitle": "Sub", "dropCap": null}},
    {"title": "Six", "type": "body", "settings": [false, "verso"]}
  ])");
  ASSERT_TRUE(chapters) << chapters.error();
  // The count is a fatal check because the lines below index up to c[5].
  ASSERT_EQ(chapters->size(), 6u);
  const auto& c = *chapters;
  EXPECT_EQ(c[0].title, "One");
  EXPECT_EQ(c[0].content, "");
  EXPECT_FALSE(c[0].trashed);
  EXPECT_FALSE(c[0].settings);
  EXPECT_FALSE(c[0].template_id);
  // An empty settings object counts as settings, filled with defaults (number shown, recto start).
  // A missing or null one, as in c[0] and c[2], leaves the chapter without settings.
  ASSERT_TRUE(c[1].settings);
  EXPECT_TRUE(c[1].settings->show_chapter_number);
  EXPECT_EQ(c[1].settings->start_page, "recto");
  EXPECT_FALSE(c[1].settings->custom_subtitle);
  EXPECT_FALSE(c[1].settings->drop_cap);
  EXPECT_TRUE(c[1].trashed);
  EXPECT_EQ(c[1].template_id, "toc");
  EXPECT_EQ(c[1].content, "<p>x</p>");
  EXPECT_FALSE(c[2].settings);
  EXPECT_EQ(c[3].title, "Four");
  EXPECT_EQ(c[3].type, "body");
  ASSERT_TRUE(c[4].settings);
  EXPECT_FALSE(c[4].settings->show_chapter_number);
  EXPECT_EQ(c[4].settings->start_page, "verso");
  EXPECT_EQ(c[4].settings->custom_subtitle, "Sub");
  EXPECT_FALSE(c[4].settings->drop_cap);
  // The array form may stop early when the remaining fields have defaults: two values set the
  // chapter number and start page here.
  ASSERT_TRUE(c[5].settings);
  EXPECT_FALSE(c[5].settings->show_chapter_number);
  EXPECT_EQ(c[5].settings->start_page, "verso");
  // A type error inside an array-form record is still a type error.
  auto bad = read_pdf_chapters(R"([{"title": "Six", "type": "body", "settings": [1]}])");
  ASSERT_FALSE(bad);
  // The 1 stands in the first place, which belongs to the boolean for showing the chapter number.
  EXPECT_EQ(without_position(bad.error()), "invalid type: integer `1`, expected a boolean");

  // The trashed chapter "Two" is left out and the order of the others is kept, so five remain and
  // "Three" moves up to index 1.
  const auto live = live_chapters(*chapters);
  ASSERT_EQ(live.size(), 5u);
  EXPECT_EQ(live[1].title, "Three");
}

TEST(PrintPayload, MetadataAndThemeValues) {
  auto metadata = read_pdf_metadata(R"({"title": "T\u00e9", "subtitle": null, "author": "A",
    "formats": {"paperback": {}, "ebook": {"isbn": null}, "hardcover": {"isbn": " 978 "}}})");
  ASSERT_TRUE(metadata) << metadata.error();
  EXPECT_EQ(metadata->title, "T\u00e9");
  EXPECT_FALSE(metadata->subtitle);
  EXPECT_FALSE(metadata->formats.paperback.isbn);
  EXPECT_FALSE(metadata->formats.ebook.isbn);
  EXPECT_EQ(metadata->formats.hardcover.isbn, " 978 ");

  // "lineHeight" and "dropCapLines" are unknown keys and change nothing: the line height stays
  // 1.75 despite the later 2. Whole numbers are accepted for the fractional fields, as with 28 and
  // 3.
  auto theme = read_pdf_theme(R"({"headingSize": 28, "bodyLineHeight": 1.75, "headingWeight": 600,
    "dropCapSize": 3, "dropCapColor": "#a35e40", "dropCapFamily": null, "lineHeight": 2, "dropCapLines": 3})");
  ASSERT_TRUE(theme) << theme.error();
  EXPECT_EQ(theme->heading_size, 28.0f);
  EXPECT_EQ(theme->body_line_height, 1.75f);
  EXPECT_EQ(theme->heading_weight, 600u);
  EXPECT_EQ(theme->drop_cap_size, 3.0);
  EXPECT_EQ(theme->drop_cap_color, "#a35e40");
  EXPECT_FALSE(theme->drop_cap_family);
}

struct ErrorCase {
  const char* what;
  // A value other than 0 or 1 goes to the theme reader.
  int text;  // 0 chapters, 1 metadata, 2 theme
  const char* json;
  const char* error;
};

TEST(PrintPayload, ErrorTexts) {
  // This string has to outlive the table, which keeps only a pointer to its characters. The
  // brackets are never closed, yet the nesting limit is what gets reported, so it is reached
  // before the end of the text. They sit under an unknown key, which shows that skipped values
  // count towards the limit too.
  const std::string deep = R"({"x": )" + std::string(200, '[');
  // For the u32 weight, 400.0 is a wrong type although it is whole, while -5 and 4294967296 (one
  // above the largest u32) are integers with a wrong value. A repeated key is a fault even if both
  // values are null or equal.
  const ErrorCase cases[] = {
      {"type missing", 0, R"([{"title": "a"}])", "missing field `type`"},
      {"title missing", 0, R"([{"type": "body"}])", "missing field `title`"},
      {"array form too short", 0, R"([["a"]])", "invalid length 1, expected struct PdfChapter with 6 elements"},
      {"empty array form", 0, R"([[]])", "invalid length 0, expected struct PdfChapter with 6 elements"},
      {"array form too long", 0, R"([["a", "body", null, "", false, null, 7]])", "trailing characters"},
      {"array form trailing comma", 0, R"([["a", "body", null, "", false, null,]])", "trailing comma"},
      {"one chapter, not a list", 0, R"({"title": "a", "type": "body"})", "invalid type: map, expected a sequence"},
      {"chapter not a record", 0, R"(["a"])", "invalid type: string \"a\", expected struct PdfChapter"},
      {"text after the list", 0, "[] x", "trailing characters"},
      {"second value", 0, "[] []", "trailing characters"},
      {"null boolean", 0, R"([{"title": "a", "type": "b", "settings": {"showChapterNumber": null}}])",
       "invalid type: null, expected a boolean"},
      {"duplicate key", 1, R"({"author": "A", "author": "A"})", "duplicate field `author`"},
      {"duplicate nulls", 1, R"({"subtitle": null, "subtitle": null})", "duplicate field `subtitle`"},
      {"null title", 1, R"({"title": null})", "invalid type: null, expected a string"},
      {"null edition", 1, R"({"formats": {"paperback": null}})", "invalid type: null, expected struct PdfIsbn"},
      {"number title", 1, R"({"title": 5})", "invalid type: integer `5`, expected a string"},
      {"boolean title", 1, R"({"title": true})", "invalid type: boolean `true`, expected a string"},
      {"quoted string", 1, R"({"formats": "x\"y"})", "invalid type: string \"x\\\"y\", expected struct PdfFormats"},
      {"metadata list", 1, R"({"formats": {"ebook": [[]]}})", "invalid type: sequence, expected a string"},
      {"theme as string", 2, R"("x")", "invalid type: string \"x\", expected struct PdfTheme"},
      {"weight with fraction", 2, R"({"headingWeight": 400.0})", "invalid type: floating point `400.0`, expected u32"},
      {"weight fraction", 2, R"({"headingWeight": 1.5})", "invalid type: floating point `1.5`, expected u32"},
      {"negative weight", 2, R"({"headingWeight": -5})", "invalid value: integer `-5`, expected u32"},
      {"weight too large", 2, R"({"headingWeight": 4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"size as string", 2, R"({"headingSize": "32"})", "invalid type: string \"32\", expected f32"},
      {"drop-cap size as map", 2, R"({"dropCapSize": {}})", "invalid type: map, expected f64"},
      {"number out of range", 2, R"({"dropCapSize": 1e999})", "number out of range"},
      {"empty text", 2, "", "EOF while parsing a value"},
      {"unclosed object", 2, R"({"ornament": "x")", "EOF while parsing an object"},
      {"unclosed string", 2, R"({"ornament": "x)", "EOF while parsing a string"},
      {"value missing at end", 2, R"({"ornament":)", "EOF while parsing a value"},
      {"missing colon", 2, R"({"ornament" "x"})", "expected `:`"},
      {"missing comma", 2, R"({"ornament": "x" "y": 1})", "expected `,` or `}`"},
      {"missing value", 2, R"({"ornament": })", "expected value"},
      {"trailing comma in object", 2, R"({"ornament": "x",})", "trailing comma"},
      {"bad literal", 2, R"({"runningHeader": tru})", "expected ident"},
      {"raw line feed in string", 2, "{\"ornament\": \"a\nb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string"},
      {"deep nesting", 2, deep.c_str(), "recursion limit exceeded"},
  };
  for (const ErrorCase& c : cases) {
    // The readers return different types, so only their error is carried over. The result starts
    // as a success and stays one when a reader accepts the text, which then fails the check below.
    std::expected<int, std::string> result = 0;
    if (c.text == 0) {
      auto r = read_pdf_chapters(c.json);
      if (!r) result = std::unexpected(r.error());
    } else if (c.text == 1) {
      auto r = read_pdf_metadata(c.json);
      if (!r) result = std::unexpected(r.error());
    } else {
      auto r = read_pdf_theme(c.json);
      if (!r) result = std::unexpected(r.error());
    }
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(without_position(result.error()), c.error) << c.what;
    // without_position returns a message unchanged when it finds no position, so the comparison
    // above would also pass for an error that lacks one.
    EXPECT_NE(result.error().find(" at line "), std::string::npos) << c.what;
  }
}

// Types are checked as the text is read, not after the whole of it has been parsed.
TEST(PrintPayload, FirstFaultInTextOrderWins) {
  // A wrong value comes before a later syntax error and is the one reported.
  auto chapters = read_pdf_chapters(R"([{"title": 5}, {)");
  ASSERT_FALSE(chapters);
  EXPECT_EQ(without_position(chapters.error()), "invalid type: integer `5`, expected a string");
  // A syntax error inside an unknown key's value still stops the reading.
  auto theme = read_pdf_theme(R"({"extra": [1, 2 3], "ornament": 5})");
  ASSERT_FALSE(theme);
  // The number given for "ornament" would be a type error, but it comes after the missing comma
  // and is not reached.
  EXPECT_EQ(without_position(theme.error()), "expected `,` or `]`");
}

TEST(PrintPayload, ErrorPositions) {
  EXPECT_EQ(read_pdf_metadata(R"({"title": 5})").error(), "invalid type: integer `5`, expected a string at line 1 column 11");
  EXPECT_EQ(read_pdf_chapters("[\n  {\"title\": \"a\"}\n]").error(), "missing field `type` at line 2 column 16");
  EXPECT_EQ(read_pdf_theme("{}\n x").error(), "trailing characters at line 2 column 2");
}

// A mode is read from its bare name or from a map with that name as key and null as value, and the
// case of letters matters. Of the texts going out, color_mode_name gives a capitalised form that
// the reader does not accept, and color_mode_json gives the reader's spelling without the quotes a
// JSON string needs.
TEST(PrintPayload, ColorModes) {
  EXPECT_EQ(read_color_mode(R"("stdColor")"), ColorMode::StdColor);
  EXPECT_EQ(read_color_mode(R"({"bwCream": null})"), ColorMode::BwCream);
  EXPECT_EQ(read_color_mode(R"("BwWhite")").error(),
            "unknown variant `BwWhite`, expected one of `bwWhite`, `bwCream`, `stdColor`, `premiumColor`");
  EXPECT_EQ(read_color_mode("5").error(), "invalid type: integer `5`, expected string or map");
  EXPECT_EQ(read_color_mode("null").error(), "invalid type: null, expected string or map");
  EXPECT_EQ(read_color_mode("[]").error(), "invalid type: sequence, expected string or map");
  EXPECT_EQ(color_mode_label(ColorMode::BwWhite), "B&W white");
  EXPECT_EQ(color_mode_label(ColorMode::PremiumColor), "Premium color");
  EXPECT_EQ(color_mode_name(ColorMode::BwCream), "BwCream");
  EXPECT_EQ(color_mode_json(ColorMode::StdColor), "stdColor");
}

}  // namespace
}  // namespace folivra
