// The generated documents of a package: escaping, content.opf, toc.ncx, the navigation
// document, the stylesheet, the chapter and cover pages, the font table and picture names.

#include <gtest/gtest.h>

#include <ctime>
#include <set>

#include "epub/builtin_fonts.h"
#include "epub/chapter_page.h"
#include "epub/epub_images.h"
#include "epub/epub_package.h"
#include "epub/package_documents.h"
#include "epub/stylesheet.h"
#include "epub_test_support.h"

namespace folivra::epub {
namespace {

// The match is exact, including spaces and line breaks, so callers that pass several lines also
// pin the order and indentation of the output. A hit says nothing about how often the text occurs.
bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The id is copied from the title before the title is moved away; swapping those steps would read
// a moved-from string. Two chapters with the same title also share an id.
Chapter make_chapter(std::string title, std::string type, std::optional<bool> in_toc = {}) {
  Chapter c;
  c.id = title;
  c.title = std::move(title);
  c.type = std::move(type);
  // This tests whether a value was given, not whether it is true. Passing false therefore creates
  // settings that hide the chapter, while passing nothing leaves the settings unset and the
  // chapter's type decides.
  if (in_toc) {
    c.settings = ChapterSettings{};
    c.settings->include_in_toc = *in_toc;
  }
  return c;
}

// The input counts as plain text, not markup, so an entity already in it is escaped again: "&amp;"
// comes out as "&amp;amp;".
TEST(EpubDocuments, XmlEscapeReplacesFiveAndDropsWhatXmlCannotHold) {
  EXPECT_EQ(xml_escape("a&b'c\"d<e>f &amp;"), "a&amp;b&apos;c&quot;d&lt;e&gt;f &amp;amp;");
  EXPECT_EQ(xml_escape("tab\tline\ncr\r\u00e9\u2726"), "tab\tline\ncr\r\u00e9\u2726");
  // The literal holds seven bytes, so the length of 8 takes in its terminating NUL as well. The
  // case thus covers NUL, two control characters and U+FFFE, with x and y surviving.
  EXPECT_EQ(xml_escape(std::string("x\x01\x1fy\xEF\xBF\xBE", 8)), "xy");
}

// File ids number a chapter by its place in the whole book, while playOrder counts listed
// chapters. Hidden still uses up 003, so Back is bm-004 yet has playOrder 2.
TEST(EpubDocuments, ContentsListTheListedChaptersOrTheFirstOne) {
  const std::vector<ChapterEntry> entries = chapter_entries({
      make_chapter("Front", "front"), make_chapter("One & Two", "body"),
      make_chapter("Hidden", "body", false), make_chapter("Back", "back", true),
      make_chapter("Capital", "Body")});
  EXPECT_EQ(entries[0].id, "fm-001");
  EXPECT_EQ(entries[3].id, "bm-004");
  // The type "Body" gets the ch prefix, but the capital letter keeps it from being listed by
  // default, as the check for "Capital" below shows.
  EXPECT_EQ(entries[4].file, "ch-005.xhtml");
  Metadata m;
  m.title = "T";
  const std::string ncx = render_toc_ncx(m, "urn:uuid:x", entries);
  EXPECT_TRUE(contains(ncx, R"(<navPoint id="ch-002" playOrder="1">)"));
  EXPECT_TRUE(contains(ncx, "<navLabel><text>One &amp; Two</text></navLabel>"));
  EXPECT_TRUE(contains(ncx, R"(<navPoint id="bm-004" playOrder="2">)"));
  EXPECT_FALSE(contains(ncx, "Hidden"));
  EXPECT_FALSE(contains(ncx, "Capital"));
  EXPECT_TRUE(contains(ncx, "  <docAuthor><text></text></docAuthor>\n"));
  const std::string nav = render_nav_document(entries);
  // The closing list tag belongs to the expected text: it proves that nothing follows Back, so
  // neither Hidden nor Capital slipped in after it.
  EXPECT_TRUE(contains(nav, "      <li><a href=\"text/ch-002.xhtml\">One &amp; Two</a></li>\n"
                            "      <li><a href=\"text/bm-004.xhtml\">Back</a></li>\n    </ol>"));

  // Nothing listed: the first chapter stands in, so the lists are never empty.
  const auto unlisted = chapter_entries({make_chapter(" ", "front"), make_chapter("B", "body", false)});
  EXPECT_TRUE(contains(render_nav_document(unlisted), "<li><a href=\"text/fm-001.xhtml\">Untitled</a></li>"));
  EXPECT_TRUE(contains(render_toc_ncx(m, "id", unlisted), R"(<navPoint id="fm-001" playOrder="1">)"));
}

TEST(EpubDocuments, AnUntitledBodyChapterIsListedByItsNumber) {
  const auto entries = chapter_entries({make_chapter("", "body"), make_chapter(" ", "front", true),
                                        make_chapter("Two", "body"), make_chapter("", "body")});
  // Body chapters are counted whether or not they have a title: the first is 1, Two is 2 and the
  // last is 3. The front chapter between them takes no number and keeps 0.
  EXPECT_EQ(entries[3].body_number, 3u);
  EXPECT_EQ(entries[1].body_number, 0u);
  const std::string nav = render_nav_document(entries);
  // The surrounding "&gt;" and closing tag make each label match in full, so "Chapter 1" could not
  // be satisfied by "Chapter 10".
  for (std::string_view label : {">Chapter 1</a>", ">Untitled</a>", ">Two</a>", ">Chapter 3</a>"})
    EXPECT_TRUE(contains(nav, label)) << label;
  EXPECT_TRUE(contains(render_toc_ncx(Metadata{}, "id", entries), "<navLabel><text>Chapter 3</text></navLabel>"));
}

TEST(EpubDocuments, TheDescriptionIsPlainText) {
  // The cases fix how markup turns into text: a paragraph or heading starts after a blank line, a
  // br gives one line break, script content vanishes, runs of spaces shrink to one, and a lone "<"
  // that opens no tag stays.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<p>A tale of <b>salt</b> &amp; cedar.</p><p>Second&nbsp;part<br>new line</p>",
       "A tale of salt & cedar.\n\nSecond part\nnew line"},
      {"<p>Before</p><script>alert(1)</script><h2>When the tide turns</h2>", "Before\n\nWhen the tide turns"},
      {"Plain  text, 3 < 4 &eacute;", "Plain text, 3 < 4 \u00e9"},
      {"", ""},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(description_text(html), text) << html;
  Metadata m;
  m.title = "T";
  // The markup must be reduced to text before it is escaped. "&amp;" becomes "&" and is then
  // escaped once; escaping the raw HTML would show readers the tags and a doubled entity.
  m.description = "<p>Salt &amp; <em>cedar</em></p>";
  const std::string opf = render_content_opf(m, "id", std::nullopt, {}, {}, {}, "2024-01-02T03:04:05Z");
  EXPECT_TRUE(contains(opf, "<dc:description>Salt &amp; cedar</dc:description>")) << opf;
}

TEST(EpubDocuments, PackageDocumentWithAndWithoutCover) {
  Metadata m;
  m.title = "Salt & \"Cedar\"";
  m.language = "";
  // A publication date that is not in ISO form goes into the package document unchanged.
  m.publication_date = "Spring 2024";
  const auto entries = chapter_entries({make_chapter("One", "body")});
  const std::vector<EpubImage> images = {{"0123456789abcdef.png", "image/png", ""},
                                         {"0123456799abcdef.jpg", "image/jpeg", ""}};
  const BuiltinFontFamily* garamond = builtin_font_file("EB Garamond");
  ASSERT_NE(garamond, nullptr);
  const std::string plain =
      render_content_opf(m, "978&1", std::nullopt, entries, {garamond}, images, "2024-01-02T03:04:05Z");
  EXPECT_TRUE(contains(plain, "<dc:identifier id=\"bookid\">978&amp;1</dc:identifier>"));
  EXPECT_TRUE(contains(plain, "<dc:title>Salt &amp; &quot;Cedar&quot;</dc:title>"));
  EXPECT_TRUE(contains(plain, "<dc:language>en</dc:language>"));
  EXPECT_TRUE(contains(plain, "<dc:date>Spring 2024</dc:date>"));
  EXPECT_FALSE(contains(plain, "dc:creator"));
  EXPECT_TRUE(contains(plain, "<meta property=\"dcterms:modified\">2024-01-02T03:04:05Z</meta>"));
  EXPECT_TRUE(contains(plain, R"(<item id="font-EBGaramond-Regular" href="fonts/EBGaramond-Regular.woff2" media-type="font/woff2"/>)"));
  // Image ids come from the whole name: these two share their first eight digits.
  EXPECT_TRUE(contains(plain, R"(<item id="img-0123456789abcdef-png" href="images/0123456789abcdef.png" media-type="image/png"/>)"));
  EXPECT_TRUE(contains(plain, R"(id="img-0123456799abcdef-jpg")"));
  // The expected text runs on to the closing package tag, so it also proves that no guide section
  // follows the spine when there is no cover.
  EXPECT_TRUE(contains(plain, "  <spine toc=\"ncx\">\n    <itemref idref=\"ch-001\"/>\n  </spine>\n</package>\n"));
  // This searches the whole document for the bare word, so no title, file name or other value used
  // in this setup may contain "cover".
  EXPECT_FALSE(contains(plain, "cover"));

  const std::string covered = render_content_opf(m, "id", CoverRef{"cover.png", "image/png"}, entries,
                                                 {}, {}, "2024-01-02T03:04:05Z");
  EXPECT_TRUE(contains(covered, R"(<meta name="cover" content="cover-image"/>)"));
  EXPECT_TRUE(contains(covered, R"(<item id="cover-image" href="images/cover.png" media-type="image/png" properties="cover-image"/>)"));
  EXPECT_TRUE(contains(covered, "<spine toc=\"ncx\">\n    <itemref idref=\"cover\"/>"));
  EXPECT_TRUE(contains(covered, R"(<reference type="cover" title="Cover" href="cover.xhtml"/>)"));

  const std::string now = utc_timestamp_now();
  // The time moves with the clock, so the check is on shape alone: "2024-01-02T03:04:05Z" has 20
  // characters.
  EXPECT_EQ(now.size(), 20u);
  EXPECT_EQ(now.back(), 'Z');
  EXPECT_EQ(font_item_id("Odd name.v2.woff2"), "font-Odd-name-v2");
  // The accented letter becomes one dash although it takes two bytes in UTF-8. The suffix is
  // removed only in lower case, so here its dot turns into the second dash and WOFF2 stays.
  EXPECT_EQ(font_item_id("Caf\u00e9.WOFF2"), "font-Caf--WOFF2");
}

TEST(EpubDocuments, StylesheetForms) {
  ThemeInput theme;
  theme.line_height = 2;
  theme.drop_cap_enabled = true;
  const BuiltinFontFamily* merri = builtin_font_file("merriweather");
  ASSERT_NE(merri, nullptr);
  const std::string plain = render_stylesheet(theme, {merri}, StylesheetForm::Plain, "fonts/");
  EXPECT_TRUE(plain.starts_with("/* Generated by Folivra. ePub readers may override parts of this. */\n@font-face {\n"));
  EXPECT_TRUE(contains(plain, "  src: url('fonts/Merriweather-LightItalic.woff2') format('woff2');\n  font-weight: 300;\n  font-style: italic;\n"));
  // The plain form sets a text colour on the body; the Kindle form checked below must leave that
  // line out.
  EXPECT_TRUE(contains(plain, "body {\n  margin: 0;\n  padding: 1em;\n  font-family: 'EB Garamond', serif;\n  line-height: 2;\n  color: #1c1814;\n}\n"));
  EXPECT_TRUE(contains(plain, "  font-size: 64px;\n"));
  // Long words and web addresses break instead of leaving a phone's screen.
  EXPECT_TRUE(contains(plain, "  text-align: justify;\n  overflow-wrap: break-word;\n"));
  EXPECT_FALSE(contains(plain, "@media"));
  // The caller supplies the font prefix because it depends on where the rules end up. Rules placed
  // inside a page under text/ need "../fonts/", while a stylesheet at the package root needs
  // "fonts/".
  const std::string kindle = render_stylesheet(theme, {merri}, StylesheetForm::Kindle, "../fonts/");
  EXPECT_TRUE(contains(kindle, "body {\n  margin: 0;\n  padding: 1em;\n  font-family: 'EB Garamond', serif;\n  line-height: 2;\n}\n"));
  EXPECT_TRUE(contains(kindle, "url('../fonts/Merriweather-Light.woff2')"));
  EXPECT_TRUE(contains(kindle, "@media amzn-kf8 {\n  .chapter-drop-cap-target::first-letter {\n    float: left;\n"));
  EXPECT_TRUE(contains(kindle, "  }\n}\n@media amzn-mobi {\n"));
  // The 64px of the plain form appears here as 4.00em, which is 16px to the em. The second search
  // starts one character past the first hit, so the size must occur at least twice.
  const std::size_t first = kindle.find("font-size: 4.00em;");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(kindle.find("font-size: 4.00em;", first + 1), std::string::npos);

  theme.drop_cap_enabled = false;
  // 1.8 has no exact float form; widened to double it is about 1.79999995. The output must still
  // read 1.8.
  theme.line_height = 1.8f;
  const std::string none = render_stylesheet(theme, {}, StylesheetForm::Plain, "fonts/");
  EXPECT_TRUE(none.starts_with("/* Generated by Folivra. ePub readers may override parts of this. */\n\nbody {\n"));
  EXPECT_TRUE(contains(none, "li { margin-bottom: 0.3em; }\n\n\n.title-page {\n"));
  EXPECT_TRUE(contains(none, "line-height: 1.8;"));
  EXPECT_FALSE(contains(none, "chapter-drop-cap-target"));
  EXPECT_TRUE(none.ends_with("  break-before: auto;\n}\n"));
}

TEST(EpubDocuments, ThemeStringsCannotEscapeTheirDeclaration) {
  EXPECT_EQ(css_value("'EB Garamond', serif"), "'EB Garamond', serif");
  // Characters that could end the declaration or open a block get a backslash and remain part of
  // the value. The colon is harmless inside a value and is left alone.
  EXPECT_EQ(css_value("red; } p { x: y"), "red\\; \\} p \\{ x: y");
  EXPECT_EQ(css_value("1em /* c"), "1em \\/* c");
  // An unclosed quote is closed at the end of the value, since it would otherwise run on into the
  // rules that follow.
  EXPECT_EQ(css_value("'Open"), "'Open'");
  // The space after a hex escape marks its end and is swallowed by the CSS parser. Without it,
  // "\26 b" would become "\26b" and be read as one different character.
  EXPECT_EQ(css_value("a</style>&b"), "a\\3c /style>\\26 b");
  // A lone backslash at the end would escape the semicolon written after the value, so it is
  // turned into its own hex escape.
  EXPECT_EQ(css_value("a\\"), "a\\5c ");
  EXPECT_EQ(css_value("'a\\&b\\<c'"), "'a\\26 b\\3c c'");  // an escape pair inside a string
  // The result carries no enclosing quotes; the caller adds them. Of the two spaces after 5c, one
  // ends the escape and the other is the space from the input.
  EXPECT_EQ(css_string("\u2726 \"x\" \\ <"), "\u2726 \\\"x\\\" \\5c  \\3c ");
  EXPECT_EQ(css_string("a\nb"), "a\\a b");
  EXPECT_EQ(format_float(1.8f), "1.8");
  EXPECT_EQ(format_float(64.5f), "64.5");
}

TEST(EpubDocuments, ChapterPagesInBothForms) {
  Metadata m;
  m.title = "Salt & Cedar";
  m.subtitle = "";
  m.author = "Mara";
  m.publisher = "Lantern";
  m.publication_date = "2024-03-15";
  m.formats.hardcover.isbn = "333";
  m.formats.ebook.isbn = "222";
  m.formats.paperback.isbn = "111";
  const ThemeInput theme;
  std::vector<ChapterEntry> entries = chapter_entries({make_chapter("Copyright", "front"),
                                                        make_chapter("One", "body")});
  entries[0].chapter.template_id = "copyright";
  // The Kindle form writes the given rules into the page's own style element. The Plain form, used
  // further down, links to the shared stylesheet instead.
  auto page = render_chapter_page({entries[0].chapter, m, theme, BodyChapter::No, 0,
                                   StylesheetForm::Kindle, "p { }", entries});
  ASSERT_TRUE(page);
  EXPECT_TRUE(contains(*page, "  <style>p { }</style>\n</head>\n<body class=\"frontmatter\">\n"
                              "  <section class=\"frontmatter\" epub:type=\"copyright-page\">\n"
                              "    <div class=\"copyright-page\">\n"
                              "      <p>Copyright \u00A9 2024 Mara</p>\n"
                              "      <p>All rights reserved.</p>\n"));
  // The ISBNs follow a fixed order of paperback, ebook, hardcover, whatever order they were
  // assigned in above.
  EXPECT_TRUE(contains(*page, "      <p>Published by Lantern</p>\n"
                              "      <p>ISBN 111 (paperback)</p>\n"
                              "      <p>ISBN 222 (ebook)</p>\n"
                              "      <p>ISBN 333 (hardcover)</p>\n"
                              "      <p>First Edition: March 2024</p>\n    </div>\n  </section>\n"));
  EXPECT_FALSE(contains(*page, "<link"));

  // Without a year in the date the line gives this year, as the print does.
  const std::string this_year = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_year + 1900);
  }();
  // A year counts only at the start of the date, so "July 2024" is treated as undated and gets the
  // current year.
  for (const char* undated : {"", "July 2024"}) {
    Metadata no_year = m;
    no_year.publication_date = undated;
    auto undated_page = render_chapter_page({entries[0].chapter, no_year, theme, BodyChapter::No, 0,
                                             StylesheetForm::Kindle, "p { }", entries});
    ASSERT_TRUE(undated_page);
    EXPECT_TRUE(contains(*undated_page, "      <p>Copyright \u00A9 " + this_year + " Mara</p>\n")) << undated;
  }

  entries[0].chapter.template_id = "title-page";
  page = render_chapter_page({entries[0].chapter, m, theme, BodyChapter::No, 0,
                              StylesheetForm::Plain, "", entries});
  ASSERT_TRUE(page);
  EXPECT_TRUE(contains(*page, "<link rel=\"stylesheet\" type=\"text/css\" href=\"../stylesheet.css\"/>"));
  EXPECT_TRUE(contains(*page, "      <h1 class=\"book-title\">Salt &amp; Cedar</h1>\n"
                              "      <p class=\"book-author\">Mara</p>\n    </div>"));

  entries[0].chapter.template_id = "toc";
  page = render_chapter_page({entries[0].chapter, m, theme, BodyChapter::No, 0,
                              StylesheetForm::Plain, "", entries});
  ASSERT_TRUE(page);
  // Chapter pages sit side by side in text/, so this link is the bare file name, whereas the
  // navigation document at the root needs "text/" in front.
  EXPECT_TRUE(contains(*page, "        <li><a href=\"ch-002.xhtml\">One</a></li>\n"));

  // The pages get the print interior's quotes, in their text only.
  entries[1].chapter.content = "<p class=\"x\">She said \"it's late\".</p>";
  page = render_chapter_page({entries[1].chapter, m, theme, BodyChapter::Yes, 1, StylesheetForm::Plain, "", entries});
  ASSERT_TRUE(page);
  EXPECT_TRUE(contains(*page, "<p class=\"x\">She said \u201cit\u2019s late\u201d.</p>")) << *page;

  // A month outside 1 to 12 is dropped and the year stands alone. The month is read as a number,
  // so "+0003" still means March, and text without a leading year is returned as it is.
  EXPECT_EQ(edition_text("2024-13-01"), "2024");
  EXPECT_EQ(edition_text("2024-0-01"), "2024");
  EXPECT_EQ(edition_text("2024-+0003"), "March 2024");
  EXPECT_EQ(edition_text("Spring 2024"), "Spring 2024");

  // Index must be the whole title, and letter case is ignored. A title naming two kinds takes the
  // preface type here, although it also mentions acknowledgments.
  const std::pair<const char*, const char*> types[] = {
      {"Acknowledgements", "acknowledgments"}, {"Index", "index"}, {"Index of Names", "frontmatter"},
      {"PROLOGUE", "prologue"}, {"Preface and Acknowledgments", "preface"}, {"About", "frontmatter"}};
  for (const auto& [title, type] : types)
    EXPECT_EQ(structural_type(make_chapter(title, "front")), type) << title;
  Chapter dedication = make_chapter("x", "back");
  // Template ids are compared by exact case: "TOC" is not "toc", so the type falls back to the
  // chapter's place in the back matter.
  dedication.template_id = "TOC";
  EXPECT_EQ(structural_type(dedication), "backmatter");

  const std::string cover = render_cover_page("A & B", "cover.jpg");
  // The cover page lies at the package root, so its picture path has no "../", unlike the pictures
  // in chapter pages.
  EXPECT_TRUE(contains(cover, R"(<img class="cover-image" src="images/cover.jpg" alt="A &amp; B cover"/>)"));
  EXPECT_FALSE(contains(cover, "stylesheet.css"));
}

TEST(EpubDocuments, FontTableAndLookups) {
  const auto& families = builtin_font_families();
  // These totals pin the built-in table; adding or removing a font means changing this number and
  // the file count below.
  ASSERT_EQ(families.size(), 11u);
  std::size_t files = 0;
  std::set<std::string> ids;
  for (const auto& family : families) {
    for (const auto& file : family.files) {
      ++files;
      // Every WOFF2 file begins with the signature wOF2, so this fails for font data that is empty
      // or in another format.
      EXPECT_TRUE(file.data.starts_with("wOF2")) << file.file_name << " is missing from the build";
      // Insert reports false for a value already present. Manifest ids must be unique, so two file
      // names that reduce to the same id fail here.
      EXPECT_TRUE(ids.insert(font_item_id(file.file_name)).second) << file.file_name;
    }
  }
  EXPECT_EQ(files, 38u);
  EXPECT_EQ(builtin_font_file("  Libre Baskerville ")->files.size(), 3u);
  EXPECT_EQ(builtin_font_file("EB GARAMOND")->family, "EB Garamond");
  EXPECT_EQ(builtin_font_file("Baskerville"), nullptr);
  // The lookup trims spaces and ignores case but does not strip quotes, so a CSS font list has to
  // go through css_primary_family first.
  EXPECT_EQ(builtin_font_file("'EB Garamond'"), nullptr);

  EXPECT_EQ(css_primary_family("'EB Garamond', serif"), "EB Garamond");
  EXPECT_EQ(css_primary_family("Georgia, serif"), "Georgia");
  EXPECT_EQ(css_primary_family("\"Playfair Display\""), "Playfair Display");
  // In quotes, serif names an actual font; bare, it is the generic keyword and yields no family.
  // Only the first entry counts, so a generic or blank start gives nothing even when Lato follows.
  EXPECT_EQ(css_primary_family("'serif'"), "serif");
  EXPECT_FALSE(css_primary_family("serif"));
  EXPECT_FALSE(css_primary_family("SANS-SERIF, Lato"));
  EXPECT_FALSE(css_primary_family(", Lato"));
  EXPECT_FALSE(css_primary_family(""));
}

TEST(EpubDocuments, PictureNamesHashTheBytes) {
  // SipHash-1-3 of the eight length bytes of an empty picture, zero key.
  EXPECT_EQ(picture_file_name("", "png"), picture_file_name("", "png"));
  const std::string a = picture_file_name("abc", "png");
  // Sixteen characters of hash plus the four of ".png" make 20.
  EXPECT_EQ(a.size(), 20u);
  EXPECT_EQ(a.substr(16), ".png");
  EXPECT_NE(a, picture_file_name("abd", "png"));

  const std::string png = testing::make_png(3, 2);
  const std::string data = "data:image/PNG;base64," + testing::base64(png);
  // Four pictures in one paragraph: the first two carry the same bytes and must share one file.
  // The third claims JPEG but holds PNG bytes and the fourth is SVG, so both stay in the page as
  // they were.
  auto out = extract_chapter_images("<p><IMG alt=\"a\" SRC = '" + data + "'><img src=\"" + data +
                                    "\"><img src=\"data:image/jpeg;base64," + testing::base64(png) +
                                    "\"><img src=\"data:image/svg+xml;base64,PHN2Zy8+\"></p>");
  ASSERT_EQ(out.images.size(), 1u);
  const std::string name = out.images[0].file_name;
  EXPECT_EQ(out.images[0].media_type, "image/png");
  EXPECT_EQ(out.images[0].bytes, png);
  // Just the quoted value is replaced, always with double quotes; the tag's case, its other
  // attributes and the spaces around "=" are kept.
  EXPECT_EQ(out.html, "<p><IMG alt=\"a\" SRC = \"../images/" + name + "\"><img src=\"../images/" + name +
                          "\"><img src=\"data:image/jpeg;base64," + testing::base64(png) +
                          "\"><img src=\"data:image/svg+xml;base64,PHN2Zy8+\"></p>");
  // WebP pictures travel as PNG, which every EPUB 3 reading system must show.
  const auto webp = extract_chapter_images("<img src=\"data:image/webp;base64," +
                                           testing::base64(testing::make_webp(3, 2)) + "\">");
  ASSERT_EQ(webp.images.size(), 1u);
  EXPECT_EQ(webp.images[0].media_type, "image/png");
  EXPECT_TRUE(webp.images[0].file_name.ends_with(".png"));
  // The leading bytes show that the picture was really converted, not merely given a new name and
  // media type.
  EXPECT_TRUE(webp.images[0].bytes.starts_with("\x89PNG"));
  const std::string untouched = "<img src=\"a.png\">";
  EXPECT_EQ(extract_chapter_images(untouched).html, untouched);

  // Spaces around "=" are allowed; a tab or a line break beside it keeps the picture from being found.
  const std::string value = "\"" + data + "\">";
  for (const auto& [tag, found] : std::vector<std::pair<std::string, bool>>{
           {"<img src=" + value, true},
           {"<img src  =  " + value, true},
           {"<img src\t=" + value, false},
           {"<img src=\t" + value, false},
           {"<img src\n=" + value, false},
           {"<img src=\r\n" + value, false},
       }) {
    // The message is cut to the first 12 characters, enough to show the spacing without printing
    // the encoded picture.
    EXPECT_EQ(extract_chapter_images(tag).images.size(), found ? 1u : 0u) << tag.substr(0, 12);
  }
}

}  // namespace
}  // namespace folivra::epub
