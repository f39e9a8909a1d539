#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "print/book_markup.h"
#include "print/kdp_rules.h"
#include "print/page_estimate.h"
#include "print/theme_check.h"

// Golden documents: each case's generated markup is compared byte for byte with a file in
// src/tests/print_fixtures. Run with FOLIVRA_UPDATE_GOLDEN=1 to write the files afresh after an
// intended change, and review the difference.
namespace folivra {
namespace {

namespace fs = std::filesystem;

// The environment variable wins when it is set. The fallback relies on __FILE__, the path the
// compiler was given; if that was relative, it holds only when the test runs from the matching
// working directory.
fs::path fixture_dir() {
  if (const char* root = std::getenv("FOLIVRA_SOURCE_DIR")) return fs::path(root) / "src/tests/print_fixtures";
  return fs::path(__FILE__).parent_path() / "print_fixtures";
}

// Update mode depends on the variable being present, not on its value, so even
// FOLIVRA_UPDATE_GOLDEN=0 rewrites the files. In that mode nothing is compared. The ASSERT inside
// needs a void function and leaves only this one, so a missing file is reported and the calling
// test goes on to its next document.
void expect_golden(const std::string& name, const std::string& actual) {
  const fs::path path = fixture_dir() / (name + ".zvo");
  if (std::getenv("FOLIVRA_UPDATE_GOLDEN")) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << path << " (run with FOLIVRA_UPDATE_GOLDEN=1)";
  std::stringstream expected;
  expected << in.rdbuf();
  if (expected.str() == actual) return;
  // Point at the first line that differs.
  std::istringstream a(actual), e(expected.str());
  std::string la, le;
  int line = 1;
  while (std::getline(e, le) && std::getline(a, la) && la == le) ++line;
  ADD_FAILURE() << name << ": differs from " << path << " at line " << line << "\n  expected: " << le
                << "\n  actual:   " << la;
}

// Stands in for real image handling so that the markup does not depend on an image library. The
// payload is not base64-decoded: "data:image/png;base64,iVBOR" simply becomes the five bytes of
// "iVBOR". Flattening returns its input, and the file name is the same for any bytes, so two
// images with the same extension in one book would share a path. The sample book has just one.
ImageHelpers fake_image_helpers() {
  ImageHelpers helpers;
  helpers.parse_data_url = [](std::string_view url) -> std::optional<DataUrlImage> {
    constexpr std::string_view kPrefix = "data:image/png;base64,";
    if (!url.starts_with(kPrefix)) return std::nullopt;
    const std::string_view payload = url.substr(kPrefix.size());
    return DataUrlImage{"image/png", ImageBytes(payload.begin(), payload.end())};
  };
  helpers.flatten = [](const ImageBytes& bytes, std::string_view) -> std::expected<ImageBytes, std::string> {
    return bytes;
  };
  helpers.file_name = [](const ImageBytes&, std::string_view extension) {
    return std::string(64, 'a') + "." + std::string(extension);
  };
  return helpers;
}

constexpr std::string_view kChapters = R"json([
  {"title": "Half title", "type": "front", "templateId": "half-title"},
  {"title": "Title page", "type": "front", "templateId": "title-page"},
  {"title": "Copyright", "type": "front", "templateId": "copyright"},
  {"title": "Contents", "type": "front", "templateId": "toc"},
  {"title": "Dedication", "type": "front", "content": "<p>For Mira, who waited.</p>"},
  {"title": "The Beginning", "type": "body",
   "settings": {"showChapterNumber": true, "startPage": "recto", "customSubtitle": null, "dropCap": null},
   "content": "<p>\u201cQuiet,\u201d she said. The harbour was <em>still</em> &mdash; almost <b>too</b> still.</p><p>Nothing moved &amp; nobody spoke.</p><hr class=\"scene-break\"><p>By dawn the boats were gone.</p><blockquote class=\"verse\"><p>Salt on the wind,<br>and a bell.</p></blockquote><ol><li>rope</li><li>lamp</li></ol>"},
  {"title": "Storm\nat Sea", "type": "body",
   "settings": {"customSubtitle": "  A night on the water  "},
   "content": "<h2>Part Two</h2><p>The wind rose.</p><p><img src=\"data:image/png;base64,iVBOR\"></p><h3>Later</h3><p>It passed.</p>"},
  {"title": "Interlude", "type": "body", "settings": {"showChapterNumber": false, "dropCap": false},
   "content": "<p>A short <s>dull</s> <u>pause</u>.</p>"},
  {"title": "Old draft", "type": "body", "trashed": true, "content": "<p>gone</p>"},
  {"title": "Empty", "type": "body"},
  {"title": "About the Author", "type": "back", "content": "<p>Ann Lee lives by the sea.</p><ul><li>Books</li></ul>"},
  {"title": "Notes", "type": "other", "content": "<p>never printed</p>"}
])json";

// The paperback ISBN has spaces around it, the ebook one is blank and the hardcover has none, so
// the stored documents cover each of these forms.
constexpr std::string_view kMetadata = R"json({"title": "The Quiet Harbour", "subtitle": "A Novel",
  "author": "Ann Lee", "publisher": "Harbour Press", "publicationDate": "2024-03-15",
  "formats": {"paperback": {"isbn": " 978-1-23456-789-0 "}, "ebook": {"isbn": "  "}, "hardcover": {}}})json";

// The six built-in themes as the front end sends them.
struct ThemeCase {
  const char* id;
  const char* json;
};
// The order matters: the first entry is the default theme of sample_book, and tests below spell
// out its values, such as heading size 32 printed as 24.0pt. Each id also names a golden file, so
// renaming one needs a new file.
constexpr ThemeCase kThemes[] = {
    {"classic", R"json({"bodyFamily": "'EB Garamond', serif", "headingFamily": "'Cormorant Garamond', serif",
      "headingAlign": "center", "headingWeight": 400, "headingSize": 32, "bodyLineHeight": 1.8,
      "paragraphIndent": "1.5em", "sceneBreak": "✦ ✦ ✦", "ornament": "═══", "runningHeader": true,
      "dropCapSize": 3, "dropCapColor": "#a35e40", "dropCapFamily": "'Cormorant Garamond', serif"})json"},
    {"modern", R"json({"bodyFamily": "'Source Serif Pro', serif", "headingFamily": "'Montserrat', sans-serif",
      "headingAlign": "left", "headingWeight": 600, "headingSize": 28, "bodyLineHeight": 1.75,
      "paragraphIndent": "1.3em", "sceneBreak": "• • •", "ornament": "—", "runningHeader": true,
      "dropCapSize": null, "dropCapColor": null, "dropCapFamily": null})json"},
    {"literary", R"json({"bodyFamily": "'Libre Baskerville', serif", "headingFamily": "'Playfair Display', serif",
      "headingAlign": "center", "headingWeight": 400, "headingSize": 30, "bodyLineHeight": 1.85,
      "paragraphIndent": "1.6em", "sceneBreak": "❊  ❊  ❊", "ornament": "✦", "runningHeader": true,
      "dropCapSize": 3, "dropCapColor": "#a35e40", "dropCapFamily": "'Playfair Display', serif"})json"},
    {"minimal", R"json({"bodyFamily": "'Crimson Text', serif", "headingFamily": "'Lato', sans-serif",
      "headingAlign": "left", "headingWeight": 300, "headingSize": 26, "bodyLineHeight": 1.8,
      "paragraphIndent": "0", "sceneBreak": "✦ ✦ ✦", "ornament": "", "runningHeader": false,
      "dropCapSize": null, "dropCapColor": null, "dropCapFamily": null})json"},
    {"romantic", R"json({"bodyFamily": "'Cormorant Garamond', serif", "headingFamily": "'Cormorant SC', serif",
      "headingAlign": "center", "headingWeight": 400, "headingSize": 30, "bodyLineHeight": 1.95,
      "paragraphIndent": "1.8em", "sceneBreak": "⚜", "ornament": "❧", "runningHeader": true,
      "dropCapSize": 3, "dropCapColor": "#a35e40", "dropCapFamily": "'Cormorant SC', serif"})json"},
    {"thriller", R"json({"bodyFamily": "'Merriweather', serif", "headingFamily": "'Raleway', sans-serif",
      "headingAlign": "left", "headingWeight": 600, "headingSize": 26, "bodyLineHeight": 1.6,
      "paragraphIndent": "1.2em", "sceneBreak": "———", "ornament": "", "runningHeader": false,
      "dropCapSize": null, "dropCapColor": null, "dropCapFamily": null})json"},
};

// Holds the parsed parts by value, so a test can change one field, such as the heading alignment
// or the publication date, and generate again without parsing anew.
struct Book {
  std::vector<PdfChapter> chapters;
  PdfMetadata metadata;
  PdfTheme theme;
  TrimEntry trim;
};

// EXPECT is used because ASSERT cannot appear in a function that returns a value. After a failed
// parse the function therefore goes on, and each part is taken over only if it was read; the
// others keep their defaults and the test is already marked as failed.
Book read_book(std::string_view chapters, std::string_view metadata, std::string_view theme, std::string_view trim) {
  Book book;
  auto c = read_pdf_chapters(chapters);
  auto m = read_pdf_metadata(metadata);
  auto t = read_pdf_theme(theme);
  auto found = find_trim(trim);
  EXPECT_TRUE(c && m && t && found);
  if (c) book.chapters = live_chapters(std::move(*c));
  if (m) book.metadata = std::move(*m);
  if (t) book.theme = std::move(*t);
  if (found) book.trim = *found;
  return book;
}

// Callers name only the fields they change. Designated initialisers must follow the order of
// declaration, so moving a field can stop the calls below from compiling. The string views own
// nothing and are meant for literals.
struct Options {
  std::string_view chapter_start = "recto";
  std::optional<std::string_view> target = "kdp-paperback";
  FrontMatter front_matter = FrontMatter::Include;
  std::optional<double> inside_margin = std::nullopt;  // default: from the page estimate
};

GeneratedBook generate(const Book& book, const Options& options = {}) {
  double margin = 0.375;
  if (options.inside_margin) {
    margin = *options.inside_margin;
  } else {
    // The estimate depends on whether front matter is included, so that switch can change the
    // margin as well as the pages. It is clamped before the lookup, which works on page ranges.
    // Tests that check an exact margin pass inside_margin and skip this path, so they do not shift
    // when the estimate does.
    const std::uint32_t estimate = estimate_page_count(book.chapters, options.front_matter);
    margin = inside_margin_for_page_count(clamp_for_margin_lookup(estimate)).value_or(0);
  }
  const BookMarkupRequest request{book.chapters,         book.metadata, book.theme, book.trim,
                                  options.chapter_start, margin,        options.target, options.front_matter};
  return generate_book_markup(request, fake_image_helpers());
}

Book sample_book(std::string_view theme = kThemes[0].json, std::string_view trim = "6x9") {
  return read_book(kChapters, kMetadata, theme, trim);
}

TEST(PrintBookMarkup, GoldenPerTheme) {
  for (const ThemeCase& theme : kThemes) {
    const GeneratedBook generated = generate(sample_book(theme.json));
    // Built-in themes must pass the value checks without a substitution. A warning here means that
    // a theme's own setting was replaced by a default.
    EXPECT_TRUE(generated.warnings.empty()) << theme.id;
    expect_golden(std::string("theme-") + theme.id, generated.markup);
  }
}

TEST(PrintBookMarkup, GoldenPerSwitch) {
  const Book book = sample_book();
  expect_golden("start-verso", generate(book, {.chapter_start = "verso"}).markup);
  expect_golden("start-other", generate(book, {.chapter_start = "any"}).markup);
  expect_golden("no-front-matter", generate(book, {.front_matter = FrontMatter::Exclude}).markup);
  expect_golden("target-digital-pdf", generate(book, {.target = "digital-pdf"}).markup);
  expect_golden("target-ingramspark", generate(book, {.target = "ingramspark", .inside_margin = 0.875}).markup);
  // An absent or unknown target takes the paperback branches.
  const std::string paperback = generate(book).markup;
  // These two are compared with the paperback text made in this run, not with files of their own.
  // The second shows that target names are matched with their case: "Digital-PDF" is not
  // "digital-pdf".
  EXPECT_EQ(generate(book, {.target = std::nullopt}).markup, paperback);
  EXPECT_EQ(generate(book, {.target = "Digital-PDF"}).markup, paperback);
}

TEST(PrintBookMarkup, ImagesOfTheChapters) {
  const GeneratedBook generated = generate(sample_book());
  // ASSERT, because the next check reads the first entry, which an empty collection does not have.
  ASSERT_EQ(generated.images.size(), 1u);
  const std::string path = "/img/" + std::string(64, 'a') + ".png";
  EXPECT_EQ(generated.images.begin()->first, path);
  EXPECT_NE(generated.markup.find("#image(\"" + path + "\", width: auto)"), std::string::npos);
}

// Matches a whole line, indentation included. The newline put in front lets the first line match;
// the last line matches only if the markup ends it with a newline. Text that merely contains the
// wanted line does not count.
bool has_line(const std::string& markup, std::string_view line) {
  return ("\n" + markup).find("\n" + std::string(line) + "\n") != std::string::npos;
}

// A margin rule that names only some sides keeps the others but drops two-sided mode, which
// would move the gutter to the wrong side of verso pages: the whole margin, inside and outside
// included, is set by one rule and no later rule sets a margin again.
TEST(PrintBookMarkup, OneRuleSetsTheWholeMargin) {
  const Book book = sample_book();
  const std::string variants[] = {generate(book).markup, generate(book, {.chapter_start = "verso"}).markup,
                                  generate(book, {.front_matter = FrontMatter::Exclude}).markup,
                                  generate(book, {.target = "digital-pdf"}).markup,
                                  generate(book, {.target = "ingramspark", .inside_margin = 0.875}).markup};
  for (const std::string& markup : variants) {
    // The search is for the bare word with its colon, anywhere in the document, so sample text
    // that held "margin:" would make this test fail too. The rule must also stay on one line,
    // because only the text up to the next newline is searched for the two sides.
    const std::size_t first = markup.find("margin:");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(markup.find("margin:", first + 1), std::string::npos);
    const std::string line = markup.substr(first, markup.find('\n', first) - first);
    EXPECT_NE(line.find("inside:"), std::string::npos) << line;
    EXPECT_NE(line.find("outside:"), std::string::npos) << line;
  }
}

TEST(PrintBookMarkup, PageSetUp) {
  const Book book = sample_book();
  // Pairs of the margin asked for and the inside margin printed. Anything below 0.75 is raised to
  // it, so 0.375 prints as 0.75, while 0.875 is kept.
  const std::pair<double, const char*> margins[] = {
      {0.375, "0.75"}, {0.5, "0.75"}, {0.625, "0.75"}, {0.75, "0.75"}, {0.875, "0.875"}};
  for (auto [margin, text] : margins)
    EXPECT_TRUE(has_line(generate(book, {.inside_margin = margin}).markup,
                         "  margin: (top: 0.75in, bottom: 0.75in, outside: 0.625in, inside: " + std::string(text) +
                             "in),"))
        << margin;
  // A digital PDF has no gutter: the 0.875 passed in is dropped and the inside margin equals the
  // outside one, 0.625.
  EXPECT_TRUE(has_line(generate(book, {.target = "digital-pdf", .inside_margin = 0.875}).markup,
                       "  margin: (top: 0.75in, bottom: 0.75in, outside: 0.625in, inside: 0.625in),"));
  const std::string a4 = generate(sample_book(kThemes[0].json, "8.27x11.69")).markup;
  EXPECT_TRUE(has_line(a4, "  width: 8.27in,"));
  EXPECT_TRUE(has_line(a4, "  height: 11.69in,"));
  const std::string six_by_nine = generate(book).markup;
  EXPECT_TRUE(has_line(six_by_nine, "  width: 6in,"));
  // The theme's line height of 1.8 comes out as a leading of 1.17em, which is 1.8 x 0.65.
  EXPECT_TRUE(has_line(six_by_nine, "#set par(leading: 1.17em, first-line-indent: 1.5em, justify: false)"));
}

TEST(PrintBookMarkup, HeadingsAndNumbers) {
  Book book = sample_book();
  // An alignment that is not recognised falls back to centre. The capital R is enough to show it,
  // as the lines below expect center.
  book.theme.heading_align = "Right";
  const std::string markup = generate(book).markup;
  // The theme gives 32 and the markup prints three quarters of it, 24.0pt; the other heading is
  // four fifths of that, 19.2pt.
  EXPECT_TRUE(has_line(markup, "  align(center)[#text(font: \"Cormorant Garamond\", size: 24.0pt, weight: 400)[#title]]"));
  EXPECT_TRUE(has_line(markup, "  align(center)[#text(font: \"Cormorant Garamond\", size: 19.2pt, weight: 400)[#upper[#title]]]"));
  // Body chapters are counted whether or not their number shows.
  EXPECT_TRUE(has_line(markup, "#chapter-heading(number: 1, title: \"The Beginning\")"));
  // The title goes into a quoted string, so its line break is written as an escape and the call
  // stays on one line. The spaces around the subtitle are trimmed.
  EXPECT_TRUE(has_line(markup,
                       "#chapter-heading(number: 2, title: \"Storm\\nat Sea\", subtitle: \"A night on the water\")"));
  EXPECT_TRUE(has_line(markup, "#chapter-heading(number: none, title: \"Interlude\")"));
  EXPECT_TRUE(has_line(markup, "#chapter-heading(number: 4, title: \"Empty\")"));
  // An empty body: the heading line is followed by three empty lines.
  EXPECT_NE(markup.find("#chapter-heading(number: 4, title: \"Empty\")\n\n\n\n"), std::string::npos);
  EXPECT_TRUE(has_line(markup, "#section-heading(title: \"About the Author\")"));
  EXPECT_EQ(markup.find("never printed"), std::string::npos);
  EXPECT_EQ(markup.find("Old draft"), std::string::npos);

  // A book with no body chapters must still restart its page numbers at 1, although there is no
  // chapter heading to start from.
  Book back_only = read_book(R"([{"title": "Afterword", "type": "back", "content": "<p>x</p>"}])", "{}", "{}", "6x9");
  const std::string back = generate(back_only).markup;
  EXPECT_EQ(back.find("#chapter-heading(number:"), std::string::npos);
  EXPECT_TRUE(has_line(back, "#counter(page).update(1)"));
  EXPECT_EQ(back.find("#let dropcap"), std::string::npos);
}

// A title that repeats its label ("Chapter 2"): the label prints, the title does not
// print again under it, and the contents list it by its number alone. Another number, or a
// chapter whose label is hidden, keeps the title.
TEST(PrintBookMarkup, ATitleThatRepeatsTheLabelIsPrintedOnce) {
  // The body chapters count from 1 to 5. " chapter  2 " is the second and matches its label
  // despite case and spacing, so its title is emptied. The next one has the title "Chapter 2" but
  // is number 3, so it keeps it. The fourth hides its label, so "Chapter 4" is all the reader sees
  // and must stay. The fifth has neither label nor title and is given "Chapter 5".
  const Book book = read_book(R"([{"title": "Contents", "type": "front", "templateId": "toc"},
    {"title": "The Start", "type": "body"}, {"title": " chapter  2 ", "type": "body"},
    {"title": "Chapter 2", "type": "body"},
    {"title": "Chapter 4", "type": "body", "settings": {"showChapterNumber": false}},
    {"title": " ", "type": "body", "settings": {"showChapterNumber": false}}])",
                              "{}", "{}", "6x9");
  const std::string markup = generate(book).markup;
  // An untitled chapter whose label is hidden is headed by its own number.
  EXPECT_TRUE(has_line(markup, "#chapter-heading(number: none, title: \"Chapter 5\")"));
  EXPECT_TRUE(has_line(markup, "#chapter-heading(number: 2, title: \"\")"));
  EXPECT_TRUE(has_line(markup, "#chapter-heading(number: 3, title: \"Chapter 2\")"));
  EXPECT_TRUE(has_line(markup, "#chapter-heading(number: none, title: \"Chapter 4\")"));
  EXPECT_TRUE(has_line(markup, "#box(width: 100%)[#set par(hanging-indent: 2em);#text(size: 11pt)[Chapter 2#h(1fr)#chapter-page(2)]]\\"));
  EXPECT_TRUE(has_line(markup,
                       "#box(width: 100%)[#set par(hanging-indent: 2em);#text(size: 11pt)[Chapter 3  \u2014  Chapter 2#h(1fr)#chapter-page(3)]]\\"));
  EXPECT_TRUE(has_line(markup, "#box(width: 100%)[#set par(hanging-indent: 2em);#text(size: 11pt)[Chapter 4#h(1fr)#chapter-page(4)]]\\"));
}

// A chapter that prints no number is listed in the contents by its title alone, as its heading
// names it: the parts and chapters of a book in parts, whose parts are counted among the
// chapters, and every chapter of a theme that prints no numbers.
TEST(PrintBookMarkup, AChapterThatPrintsNoNumberIsListedByItsTitle) {
  // Builds the contents line expected for an entry. The number k is the chapter's place among the
  // body chapters, which the page lookup needs even when the entry itself shows no number.
  const auto row = [](std::string_view entry, int k) {
    return "#box(width: 100%)[#set par(hanging-indent: 2em);#text(size: 11pt)[" + std::string(entry) + "#h(1fr)#chapter-page(" +
           std::to_string(k) + ")]]\\";
  };
  const std::string_view chapters = R"([{"title": "Contents", "type": "front", "templateId": "toc"},
    {"title": "Part I", "type": "body", "settings": {"showChapterNumber": false}},
    {"title": "Chapter One", "type": "body", "settings": {"showChapterNumber": false}},
    {"title": "Low Water", "type": "body"}])";
  const std::string in_parts = generate(read_book(chapters, "{}", "{}", "6x9")).markup;
  EXPECT_TRUE(has_line(in_parts, row("Part I", 1)));
  EXPECT_TRUE(has_line(in_parts, row("Chapter One", 2)));
  EXPECT_TRUE(has_line(in_parts, row("Chapter 3  \u2014  Low Water", 3)));
  // The same chapters under a theme that hides all numbers: Low Water loses its "Chapter 3" prefix
  // but is still looked up as chapter 3.
  const std::string unnumbered = generate(read_book(chapters, "{}", R"({"chapterNumberShow": false})", "6x9")).markup;
  EXPECT_TRUE(has_line(unnumbered, row("Low Water", 3)));
  EXPECT_TRUE(has_line(unnumbered, "#chapter-heading(number: none, title: \"Low Water\")"));
}

TEST(PrintBookMarkup, TemplatePages) {
  // Template names are matched with their case, so "TOC" is treated as an ordinary section titled
  // "t". The lower-case "toc" gives a contents list even though its chapter is back matter, and
  // the rows checked below come from it.
  Book book = read_book(R"([{"title": "Fish_and #Chips", "type": "body"}, {"title": "c", "type": "front",
    "templateId": "copyright"}, {"title": "t", "type": "front", "templateId": "TOC"},
    {"title": "t", "type": "back", "templateId": "toc"}, {"title": " ", "type": "body"}])",
                        R"({"author": "Ann Lee", "publicationDate": "15-03-2024"})", "{}", "6x9");
  const std::string markup = generate(book).markup;
  // Without a year in the date, the copyright line gives this year.
  const std::string this_year = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::to_string(local.tm_year + 1900);
  }();
  const std::string undated = "Copyright \u00a9 " + this_year + " Ann Lee\\";
  // The same title is escaped in two ways. In the contents it is markup text, where _ and # have a
  // meaning and need a backslash; in the heading call below it is a quoted string, where both are
  // plain characters.
  EXPECT_TRUE(has_line(markup,
                       "#box(width: 100%)[#set par(hanging-indent: 2em);#text(size: 11pt)[Chapter 1  \u2014  Fish\\_and \\#Chips#h(1fr)#chapter-page(1)]]\\"));
  // The untitled chapter is listed by its number alone.
  EXPECT_TRUE(has_line(markup, "#box(width: 100%)[#set par(hanging-indent: 2em);#text(size: 11pt)[Chapter 2#h(1fr)#chapter-page(2)]]\\"));
  EXPECT_TRUE(has_line(markup, "#chapter-heading(number: 1, title: \"Fish_and #Chips\")"));
  EXPECT_TRUE(has_line(markup, "#section-heading(title: \"t\")"));  // "TOC" is no template
  EXPECT_TRUE(has_line(markup, undated));
  EXPECT_TRUE(has_line(markup, "First Edition: March 15"));

  struct DateCase {
    const char* date;
    std::string copyright;
    const char* edition;
  };
  const DateCase dates[] = {
      {"2024-07-01", "Copyright \u00a9 2024 Ann Lee\\", "First Edition: July 2024"},
      {"July 2024", undated, "First Edition: July 2024"},
      {"2024", "Copyright \u00a9 2024 Ann Lee\\", "First Edition: 2024"},
      {"2024-13-01", "Copyright \u00a9 2024 Ann Lee\\", "First Edition: 2024"},
      {"2024-+3", "Copyright \u00a9 2024 Ann Lee\\", "First Edition: March 2024"},
      {"2024-0", "Copyright \u00a9 2024 Ann Lee\\", "First Edition: 2024"},
      {"2024-3a", "Copyright \u00a9 2024 Ann Lee\\", "First Edition: 2024"},
  };
  for (const DateCase& d : dates) {
    book.metadata.publication_date = d.date;
    const std::string page = generate(book).markup;
    EXPECT_TRUE(has_line(page, d.copyright)) << d.date;
    EXPECT_TRUE(has_line(page, d.edition)) << d.date;
  }
  // With no author the line ends right after the year, with no stray space before the backslash,
  // and with no date the edition line is left out altogether.
  book.metadata.author = "";
  book.metadata.publication_date = "";
  const std::string bare = generate(book).markup;
  EXPECT_TRUE(has_line(bare, "Copyright \u00a9 " + this_year + "\\"));
  EXPECT_EQ(bare.find("First Edition"), std::string::npos);
  EXPECT_TRUE(has_line(generate(book, {.target = "digital-pdf"}).markup, "#pagebreak(weak: true)"));
}

// Text that tries to break out of its place in the document comes out as plain text, and theme
// values that would land in code are refused.
TEST(PrintBookMarkup, GoldenHostileBook) {
  // Each field tries to close the construct it lands in: quotes and brackets in titles, comment
  // marks and list signs in text, an unclosed tag in the last chapter. The "json" delimiter is
  // needed because the theme contains a bracket followed by a quote, which would end a plain raw
  // string early.
  const Book book = read_book(
      R"json([
        {"title": "x\")[#panic()] //", "type": "body", "settings": {"customSubtitle": "\" + str(1) + \""},
         "content": "<p>]] #panic() /* never closed</p><p>- list? = heading? + enum? 1984. / term: x</p><p>$x$ `raw` @ref <label> ~ -- ... http://a.b/c(</p>"},
        {"title": "/* ]] */", "type": "front", "templateId": "toc"},
        {"title": "t", "type": "front", "templateId": "title-page"},
        {"title": "c", "type": "front", "templateId": "copyright"},
        {"title": "<h2>", "type": "back", "content": "<h2>Part One</h2><h2>Part \")#x</h2><p><b>unclosed"}
      ])json",
      R"json({"title": "]] #panic() //", "subtitle": "= Sub", "author": "- Ann */", "publisher": "@pub #",
        "publicationDate": "2024-01-01", "formats": {"paperback": {"isbn": "978 // 0"}}})json",
      R"json({"bodyFamily": "\"x\\\", font: panic(), y: \"", "headingFamily": "a\"b",
        "paragraphIndent": "1em, justify: panic()", "sceneBreak": "* * */*", "ornament": "// ]]",
        "dropCapSize": 3, "dropCapColor": "\"), panic(), rgb(\"", "dropCapFamily": "\\"})json",
      "6x9");
  const GeneratedBook generated = generate(book);
  // ASSERT, since both entries are read by index next. Only the indent and the drop-cap colour are
  // refused with a warning; the font names, ornament and scene break raise none, and the golden
  // file pins how they are written.
  ASSERT_EQ(generated.warnings.size(), 2u);
  EXPECT_EQ(generated.warnings[0],
            "Print theme: the paragraph indent \"1em, justify: panic()\" is not a length such as 1.5em or 12pt; "
            "1.5em is used.");
  EXPECT_EQ(generated.warnings[1],
            "Print theme: the drop-cap colour \"\"), panic(), rgb(\"\" is not a hex colour such as #a35e40; #a35e40 "
            "is used.");
  expect_golden("hostile-book", generated.markup);
}

// One theme setting or a few, a line that must then appear whole, and the exact number of
// warnings. Settings left out of the JSON take their defaults, so each line also pins values the
// case does not mention, such as the 1.17em leading.
struct ThemeValueCase {
  const char* json;
  const char* line;          // a line the document must hold
  std::size_t warnings;
};

TEST(PrintBookMarkup, ThemeValuesReachingCode) {
  // An indent is trimmed and must be a non-negative number with a known unit, or a bare 0, which
  // becomes 0pt. ".5in" is kept, but "1.em" lacks a digit after the point and becomes 1.5em with
  // one warning. A line height of 2 gives 2 x 0.65 = 1.30em; 0 and 1e39, which is beyond the range
  // of a float, give the default. Colours may leave out the # but must be hex digits. Where the
  // expected line is the page numbering rule, which does not depend on the refused value, the
  // warning count is the real check.
  const ThemeValueCase cases[] = {
      {R"({"paragraphIndent": "0"})", "#set par(leading: 1.17em, first-line-indent: 0pt, justify: false)", 0},
      {R"({"paragraphIndent": " 12pt "})", "#set par(leading: 1.17em, first-line-indent: 12pt, justify: false)", 0},
      {R"({"paragraphIndent": ".5in"})", "#set par(leading: 1.17em, first-line-indent: .5in, justify: false)", 0},
      {R"({"paragraphIndent": "12px"})", "#set par(leading: 1.17em, first-line-indent: 1.5em, justify: false)", 1},
      {R"({"paragraphIndent": "-1em"})", "#set par(leading: 1.17em, first-line-indent: 1.5em, justify: false)", 1},
      {R"({"paragraphIndent": "1.em"})", "#set par(leading: 1.17em, first-line-indent: 1.5em, justify: false)", 1},
      {R"({"paragraphIndent": ""})", "#set par(leading: 1.17em, first-line-indent: 1.5em, justify: false)", 1},
      {R"({"bodyLineHeight": 0})", "#set par(leading: 1.17em, first-line-indent: 1.5em, justify: false)", 1},
      {R"({"bodyLineHeight": 1e39})", "#set par(leading: 1.17em, first-line-indent: 1.5em, justify: false)", 1},
      {R"({"bodyLineHeight": 2})", "#set par(leading: 1.30em, first-line-indent: 1.5em, justify: false)", 0},
      {R"({"headingSize": -4})", "  align(center)[#text(font: \"Cormorant Garamond\", size: 24.0pt, weight: 400)[#title]]", 1},
      {R"({"headingSize": 28, "headingWeight": 4294967295})",
       "  align(center)[#text(font: \"Cormorant Garamond\", size: 21.0pt, weight: 4294967295)[#title]]", 0},
      {R"({"dropCapSize": 2.5, "dropCapColor": "#ABC"})",
       "  let cap = text(font: \"Cormorant Garamond\", size: 5.16em, fill: rgb(\"#ABC\"), weight: 400)[#letter]", 0},
      {R"({"dropCapSize": 3, "dropCapColor": "12345678", "dropCapFamily": "'Lato', serif"})",
       "  let cap = text(font: \"Lato\", size: 6.55em, fill: rgb(\"12345678\"), weight: 400)[#letter]", 0},
      {R"({"dropCapSize": 3, "dropCapColor": "red"})",
       "  let cap = text(font: \"Cormorant Garamond\", size: 6.55em, fill: rgb(\"#a35e40\"), weight: 400)[#letter]", 1},
      // A letter that drops two and a half lines stands beside the two lines below the first.
      {R"({"dropCapSize": 2.5})",
       "  let p = par(first-line-indent: 0pt, hanging-indent: width, hanging-lines: 2)[#box(width: width)"
       "[#hang#place(top + left, dy: -rise, cap)]#body]", 0},
      {R"({"dropCapSize": 1})", "  let p = par(first-line-indent: 0pt)[#box(width: width)[#hang#place(top + left, dy: -rise, cap)]#body]", 0},
      {R"({"dropCapSize": 0})", "#set page(numbering: \"i\")", 1},
      // Paragraph spacing reaches print where paragraphs have no indent to tell them apart.
      {R"({"paragraphIndent": "0", "paragraphSpacing": "1.1em"})", "#set block(spacing: 1.17em + 1.1em)", 0},
      {R"({"paragraphIndent": "0", "paragraphSpacing": "1.1em; x: y"})", "#set page(numbering: \"i\")", 1},
      {R"({"chapterNumberShow": false})", "#chapter-heading(number: none, title: \"The Beginning\")", 0},
  };
  for (const ThemeValueCase& c : cases) {
    const GeneratedBook generated = generate(sample_book(c.json));
    EXPECT_TRUE(has_line(generated.markup, c.line)) << c.json;
    EXPECT_EQ(generated.warnings.size(), c.warnings) << c.json;
  }
  // A refused drop-cap size means no drop caps at all.
  const GeneratedBook zero = generate(sample_book(R"({"dropCapSize": 0})"));
  // The bare word covers the helper's definition as well as its uses, so neither may be left in
  // the document.
  EXPECT_EQ(zero.markup.find("dropcap"), std::string::npos);
}

// An empty ornament gives no markup at all, so no blank gap is left above the heading. The colour
// depends on the target: grey for ingramspark, the brown #a35e40 when no target is given.
TEST(PrintBookMarkup, EyebrowLine) {
  EXPECT_EQ(eyebrow_markup("", "align(left)", "ingramspark"), "");
  EXPECT_EQ(eyebrow_markup("\u2767", "align(left)", "ingramspark"),
            "v(0.2em)\n  align(left)[#text(fill: luma(140), tracking: 0.2em, size: 10pt)[\u2767]]");
  // The ornament is markup text, so its brackets and star are escaped. Of the three brackets at
  // the end, the first belongs to the ornament and the other two close the text and align calls.
  EXPECT_EQ(eyebrow_markup("[*]", "align(center)", std::nullopt),
            "v(0.2em)\n  align(center)[#text(fill: rgb(\"#a35e40\"), tracking: 0.2em, size: 10pt)[\\[\\*\\]]]");
}

}  // namespace
}  // namespace folivra
