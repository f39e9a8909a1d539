// Reading the export_epub payload: defaults, types, nulls, duplicates, array forms and
// the messages with their positions.

#include <gtest/gtest.h>

#include "epub/payload.h"

namespace folivra::epub {
namespace {

// The message without its " at line L column C" tail.
std::string reason(const std::string& message) {
  // The search runs from the end, so the same words quoted earlier in a message would not cut it
  // short. A message without a position comes back whole, which is why the refusal test checks for
  // the position separately.
  const std::size_t at = message.rfind(" at line ");
  return at == std::string::npos ? message : message.substr(0, at);
}

TEST(EpubPayload, EmptyObjectsGiveTheDefaults) {
  auto theme = read_theme("{}");
  ASSERT_TRUE(theme) << theme.error();
  EXPECT_FLOAT_EQ(theme->line_height, 1.8f);
  EXPECT_EQ(theme->heading_weight, 400u);
  EXPECT_EQ(theme->heading_align, "center");
  EXPECT_EQ(theme->scene_break, "\u2726 \u2726 \u2726");
  EXPECT_EQ(theme->body_family, "'EB Garamond', serif");
  EXPECT_EQ(theme->chapter_number_family, "'EB Garamond', serif");
  EXPECT_EQ(theme->drop_cap_family, "'Cormorant Garamond', serif");
  EXPECT_TRUE(theme->chapter_number_show);
  EXPECT_FALSE(theme->drop_cap_enabled);
  EXPECT_FLOAT_EQ(theme->drop_cap_size, 64.0f);
  EXPECT_EQ(theme->drop_cap_lines, 3u);
  EXPECT_EQ(theme->drop_cap_color, "#a35e40");
  EXPECT_EQ(theme->ornament, "");

  // Blanks and a line end around the object are no trailing characters.
  auto metadata = read_metadata(" {} \n");
  ASSERT_TRUE(metadata) << metadata.error();
  EXPECT_EQ(metadata->title, "");
  // An absent subtitle stays distinct from an empty one, while an absent title simply reads as
  // empty text.
  EXPECT_FALSE(metadata->subtitle);
  EXPECT_FALSE(metadata->persisted_epub_id);
  // The payload has no formats at all, yet the nested objects can be read: they exist with their
  // fields unset.
  EXPECT_FALSE(metadata->formats.ebook.isbn);
  EXPECT_FALSE(metadata->formats.hardcover.isbn);

  auto chapters = read_chapters("[]");
  ASSERT_TRUE(chapters);
  EXPECT_TRUE(chapters->empty());
}

TEST(EpubPayload, ChapterSettingsAndOptionals) {
  // The rows set absent, null, empty and filled settings side by side. The last chapter uses the
  // array form, where position stands for the key: id, title, type, with the remaining elements
  // left out.
  auto chapters = read_chapters(R"([
    {"id":"a","title":"A","type":"body"},
    {"id":"b","title":"B","type":"front","settings":null,"templateId":null},
    {"id":"c","title":"C","type":"back","settings":{},"trashed":true,"templateId":"toc"},
    {"id":"d","title":"D","type":"body","settings":{"includeInToc":false,"showChapterNumber":false,"dropCap":null}},
    {"id":"e","title":"E","type":"body","settings":{"dropCap":false},"content":"<p>x</p>"},
    ["f","F","body"]
  ])");
  ASSERT_TRUE(chapters) << chapters.error();
  ASSERT_EQ(chapters->size(), 6u);
  const auto& c = *chapters;
  EXPECT_FALSE(c[0].settings);
  EXPECT_FALSE(c[1].settings);
  EXPECT_FALSE(c[1].template_id);
  // An empty object is not the same as null: settings exist here, with both switches on and no
  // choice about the drop cap.
  ASSERT_TRUE(c[2].settings);
  EXPECT_TRUE(c[2].settings->include_in_toc);
  EXPECT_TRUE(c[2].settings->show_chapter_number);
  // This asks whether a value is present, not whether it is true. The comparison with false for
  // the fifth chapter holds only if a value is there, so together they tell "not set" from
  // "switched off".
  EXPECT_FALSE(c[2].settings->drop_cap);
  EXPECT_TRUE(c[2].trashed);
  EXPECT_EQ(c[2].template_id, "toc");
  EXPECT_FALSE(c[3].settings->include_in_toc);
  EXPECT_FALSE(c[3].settings->drop_cap);
  EXPECT_EQ(c[4].settings->drop_cap, false);
  EXPECT_EQ(c[4].content, "<p>x</p>");
  EXPECT_EQ(c[5].id, "f");
  EXPECT_EQ(c[5].type, "body");
}

TEST(EpubPayload, NumbersFollowTheirTypes) {
  // A whole number is accepted for a float field. 4294967295 is the largest 32-bit unsigned value;
  // one more is refused in RefusalsNameTheFault.
  auto theme = read_theme(R"({"lineHeight":2,"dropCapSize":64.5,"headingWeight":700,"dropCapLines":4294967295})");
  ASSERT_TRUE(theme) << theme.error();
  EXPECT_FLOAT_EQ(theme->line_height, 2.0f);
  EXPECT_FLOAT_EQ(theme->drop_cap_size, 64.5f);
  EXPECT_EQ(theme->drop_cap_lines, 4294967295u);
}

TEST(EpubPayload, UnknownKeysAreSkippedWhateverTheyHold) {
  // The key keywords stands twice with different types and does no harm, because repeats are
  // refused only for known keys, such as a chapter's title.
  auto metadata = read_metadata(
      R"({"coverImage":"data:image/png;base64,AAAA","keywords":[1,[2,{"x":null}]],"title":"T",)"
      R"("formats":{"ebook":{"isbn":"978","price":4.99,"trim":{"w":5}},"audio":{}},"keywords":3})");
  ASSERT_TRUE(metadata) << metadata.error();
  EXPECT_EQ(metadata->title, "T");
  EXPECT_EQ(metadata->formats.ebook.isbn, "978");
  // Keys are compared with their letter case, so the capital L makes the first one unknown and the
  // default line height stays. A theme has no title, so its repeat passes as well.
  auto theme = read_theme(R"({"LineHeight":3,"title":1,"title":2})");
  ASSERT_TRUE(theme) << theme.error();
  EXPECT_FLOAT_EQ(theme->line_height, 1.8f);
}

// The field what picks the reader: chapters, metadata, and read_theme for anything else.
struct Refusal {
  const char* what;
  const char* text;
  const char* message;
};

TEST(EpubPayload, RefusalsNameTheFault) {
  // Array rows may hold three to seven elements: two fall short of the required fields, and an
  // eighth is reported as trailing characters. Numbers are told apart by kind before range: 400.0
  // is a wrong type though it is whole, while -1 and 4294967296 are integers with a wrong value.
  const Refusal cases[] = {
      {"chapters", R"({"id":"a"})", "invalid type: map, expected a sequence"},
      {"chapters", R"([{}])", "missing field `id`"},
      {"chapters", R"([{"id":"a"}])", "missing field `title`"},
      {"chapters", R"([{"id":"a","title":"t","title":"u","type":"body"}])", "duplicate field `title`"},
      {"chapters", R"([["a","b"]])", "invalid length 2, expected struct Chapter with 7 elements"},
      {"chapters", R"([["a","b","c",null,"",false,null,1]])", "trailing characters"},
      {"chapters", R"([{"id":"a","title":"t","type":"body","settings":true}])",
       "invalid type: boolean `true`, expected struct ChapterSettings"},
      {"chapters", R"([{"id":"a","title":"t","type":"body","trashed":null}])",
       "invalid type: null, expected a boolean"},
      {"chapters", R"([] [])", "trailing characters"},
      {"chapters", R"([{"id":"a",}])", "trailing comma"},
      {"chapters", R"([["a","b","c"],])", "trailing comma"},
      {"chapters", R"([["a","b","c" 1]])", "expected `,` or `]`"},
      {"chapters", R"([["a","b","c"])", "EOF while parsing a list"},
      {"chapters", R"([{"id":"a)", "EOF while parsing a string"},
      {"chapters", R"([tru])", "expected value"},
      {"chapters", R"([{"id" "a"}])", "expected `:`"},
      {"chapters", R"([{"id":"a" "title":"t"}])", "expected `,` or `}`"},
      {"chapters", R"([{1:2}])", "key must be a string"},
      {"chapters", R"([{"id":"a")", "EOF while parsing an object"},
      {"metadata", R"({"formats":null})", "invalid type: null, expected struct Formats"},
      {"metadata", R"({"formats":{"ebook":null}})", "invalid type: null, expected struct IsbnFormat"},
      {"metadata", R"(null)", "invalid type: null, expected struct Metadata"},
      {"metadata", R"({"title":5})", "invalid type: integer `5`, expected a string"},
      {"theme", R"({"headingWeight":400.0})", "invalid type: floating point `400.0`, expected u32"},
      {"theme", R"({"headingWeight":-1})", "invalid value: integer `-1`, expected u32"},
      {"theme", R"({"dropCapLines":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {"theme", R"({"lineHeight":null})", "invalid type: null, expected f32"},
      {"theme", R"({"lineHeight":"2"})", "invalid type: string \"2\", expected f32"},
      {"theme", R"({"chapterNumberShow":1})", "invalid type: integer `1`, expected a boolean"},
  };
  for (const Refusal& c : cases) {
    std::string message;
    if (std::string_view(c.what) == "chapters") {
      auto r = read_chapters(c.text);
      ASSERT_FALSE(r) << c.text;
      message = r.error();
    } else if (std::string_view(c.what) == "metadata") {
      auto r = read_metadata(c.text);
      ASSERT_FALSE(r) << c.text;
      message = r.error();
    } else {
      auto r = read_theme(c.text);
      ASSERT_FALSE(r) << c.text;
      message = r.error();
    }
    EXPECT_EQ(reason(message), c.message) << c.text << " gave " << message;
    // Needed beside the comparison above, which a message without any position would also pass.
    EXPECT_NE(message.find(" at line "), std::string::npos) << message;
  }
}

TEST(EpubPayload, PositionsCountLinesAndColumns) {
  // On the third line the 7 stands at column 13, after three blanks, the quoted key, the colon and
  // a blank. The expected 14 is the brace behind it, so the column marks where the number ended,
  // not where it began.
  auto r = read_chapters("[\n  {\"id\": \"a\",\n   \"title\": 7}]");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid type: integer `7`, expected a string at line 3 column 14");
}

}  // namespace
}  // namespace folivra::epub
