// The typeset print interior as a reader sees it: the fonts every built-in theme names are in
// the embedded set, the contents page shows the pages on which the chapters really start, and
// the export's warnings and KDP checks follow the typeset book.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/export.h"
#include "commands/image_store.h"
#include "commands/pdf/embedded_fonts.h"
#include "commands/pdf/pdf_compile.h"
#include "commands/pdf/pdf_inspect.h"
#include "print/book_markup.h"
#include "print/kdp_rules.h"
#include "print/page_estimate.h"
#include "print/payload.h"
#include "print/chapter_html.h"
#include "print_interior.h"
#include "test_images.h"
#include "test_support.h"
#include "zarvo/driver/compile.h"
#include "zarvo/driver/diagnostics.h"
#include "zarvo/driver/engine_setup.h"
#include "zarvo/driver/memory_world.h"
#include "zarvo/layout/frame_dump.h"
#include "zarvo/text/font_set.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/text/text_item.h"
#include "zarvo/utils/memo.h"

namespace folivra {
namespace {
namespace fs = std::filesystem;

fs::path source_dir() {
  if (const char* root = std::getenv("FOLIVRA_SOURCE_DIR")) return root;
  return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Every family that a built-in theme of the user interface names (body, headings, chapter
// numbers, drop caps), from the theme table itself, so that a theme added later is covered.
std::set<std::string> theme_families() {
  std::ifstream in(source_dir() / "ui/src/model/themes.ts");
  std::stringstream text;
  text << in.rdbuf();
  const std::string source = text.str();
  std::set<std::string> families;
  const std::regex family(R"(family: "'([^']+)')");
  for (auto it = std::sregex_iterator(source.begin(), source.end(), family); it != std::sregex_iterator(); ++it)
    families.insert((*it)[1].str());
  return families;
}

TEST(PrintThemeFonts, EveryThemeFamilyIsEmbedded) {
  const std::set<std::string> families = theme_families();
  ASSERT_GE(families.size(), 11u) << "the theme table was not read";
  const zarvo::FontBook& book = embedded_font_set()->book();
  std::string markup;
  for (const std::string& name : families) {
    EXPECT_TRUE(book.select(lower(name), zarvo::FontVariant{})) << name << " is not in resources/print-fonts.tsv";
    markup += "#[#set text(font: \"" + name + "\")\nThe harbour lay quiet.]\n\n";
  }
  auto compiled = compile_markup_to_pdf(markup, {});
  ASSERT_TRUE(compiled) << compiled.error();
  for (const std::string& warning : compiled->warnings)
    EXPECT_FALSE(warning.starts_with("unknown font family")) << warning;
  EXPECT_TRUE(inspect_compiled_pdf(compiled->bytes).empty());
}

// The book's markup reads no file but its pictures, its own text included, and its date is the
// UTC date whatever offset it asks for: twelve hours ahead and behind always fall on two dates.
TEST(PrintWorld, ReadsNoSourceAndIgnoresTheDateOffset) {
  auto same_day = compile_markup_to_pdf(
      "#assert(datetime.today(offset: 12) == datetime.today(offset: -12))\n"
      "#assert(datetime.today(offset: 5) == datetime.today())\nDated.",
      {});
  EXPECT_TRUE(same_day) << same_day.error();
  for (const std::string_view call : {"#read(\"/main.zvo\")", "#read(\"main.zvo\")"}) {
    auto own = compile_markup_to_pdf(std::string(call) + "\nText.", {});
    ASSERT_FALSE(own) << call;
    EXPECT_NE(own.error().find("file not found (searched at main.zvo)"), std::string::npos) << own.error();
  }
  // A missing picture and a missing module are named by their project path without the root.
  for (const auto& [call, path] : {std::pair{"#image(\"/img/none.png\")", "img/none.png"},
                                   std::pair{"#import \"lib/x.zvo\": *", "lib/x.zvo"}}) {
    auto missing = compile_markup_to_pdf(std::string(call) + "\nText.", {});
    ASSERT_FALSE(missing) << call;
    EXPECT_NE(missing.error().find("file not found (searched at " + std::string(path) + ")"), std::string::npos)
        << missing.error();
  }
}

// The texts of each page of a compiled document, the text items joined by single spaces.
std::vector<std::string> page_texts(const zarvo::Document& document) {
  std::vector<std::string> pages;
  const std::vector<zarvo::Frame> frames = zarvo::document_frames(document.paged);
  for (const zarvo::Frame& frame : frames) {
    const std::string dump = zarvo::pages_dump(std::span<const zarvo::Frame>(&frame, 1));
    std::string text;
    for (std::size_t at = dump.find("text \""); at != std::string::npos; at = dump.find("text \"", at + 1)) {
      const std::size_t start = at + 6;
      const std::size_t end = dump.find('"', start);
      if (end == std::string::npos) break;
      text += ' ';
      text += dump.substr(start, end - start);
    }
    std::string collapsed;
    for (char c : text)
      if (c != ' ' || (!collapsed.empty() && collapsed.back() != ' ')) collapsed += c;
    while (!collapsed.empty() && collapsed.back() == ' ') collapsed.pop_back();
    pages.push_back(collapsed);
  }
  return pages;
}

// The front matter of a book: half-title, title page, copyright and contents.
std::vector<PdfChapter> front_matter_chapters() {
  std::vector<PdfChapter> list;
  for (const char* id : {"half-title", "title-page", "copyright", "toc"}) {
    PdfChapter page;
    page.title = id;
    page.type = "front";
    page.template_id = id;
    list.push_back(page);
  }
  return list;
}

// A book with a contents page and chapters of very different lengths, starting on recto pages.
GeneratedBook generated_book(std::string_view chapter_start, std::optional<std::string_view> target) {
  static const std::vector<PdfChapter> chapters = [] {
    std::vector<PdfChapter> list = front_matter_chapters();
    const std::string paragraph =
        "<p>The fog lay thick over the harbour, and the gulls were quiet as her father would have said. She "
        "pulled her coat tighter and walked on past the shuttered shops and the old boatyard.</p>";
    const int lengths[] = {1, 40, 3, 0, 75, 12};
    for (int k = 0; k < 6; ++k) {
      PdfChapter chapter;
      chapter.title = "Harbour " + std::string(1, static_cast<char>('A' + k));
      chapter.type = "body";
      for (int p = 0; p < lengths[k]; ++p) chapter.content += paragraph;
      list.push_back(chapter);
    }
    PdfChapter thanks;
    thanks.title = "Acknowledgements";
    thanks.type = "back";
    thanks.content = "<p>To the harbour master.</p>";
    list.push_back(thanks);
    PdfChapter back;
    back.title = "About the Author";
    back.type = "back";
    // A picture: its file is named from the section's own file too.
    back.content =
        "<p>Ann Lee lives by the sea.</p><p><img src=\"data:image/png;base64,"
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==\"></p>";
    list.push_back(back);
    return list;
  }();
  PdfMetadata metadata;
  metadata.title = "The Long Road";
  metadata.author = "Ann Lee";
  auto theme = read_pdf_theme(R"({"dropCapSize": 3, "runningHeader": true})");
  const TrimEntry trim = *find_trim("6x9");
  const BookMarkupRequest request{chapters, metadata, *theme, trim, chapter_start, 0.75, target, FrontMatter::Include};
  return generate_book_markup(request, project_image_helpers());
}


zarvo::SourceResult<zarvo::Document> compile_book(const GeneratedBook& book) {
  zarvo::install_engine();
  zarvo::MemoryWorld world("/main.zvo");
  world.add_file("/main.zvo", zarvo::Bytes::copy_of(book.markup));
  for (const auto& [path, bytes] : book.images)
    world.add_file(path, zarvo::Bytes::copy_of(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
  world.set_fonts(embedded_font_set());
  zarvo::Tracer tracer;
  return zarvo::compile(world, tracer);
}

TEST(PrintContentsPage, PageNumbersAreWhereTheChaptersStart) {
  struct Case {
    std::string_view chapter_start;
    std::optional<std::string_view> target;
  };
  const Case cases[] = {{"recto", "kdp-paperback"}, {"verso", "ingramspark"}, {"any", std::nullopt}, {"recto", "digital-pdf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.chapter_start) + " " + std::string(c.target.value_or("none")));
    auto document = compile_book(generated_book(c.chapter_start, c.target));
    ASSERT_TRUE(document) << zarvo::diagnostics_text(document.error());
    const std::vector<std::string> pages = page_texts(*document);

    // The rows of the contents page: "Chapter k — Harbour X" and the page number.
    std::map<std::string, int> listed;
    const std::regex row(R"(Chapter \d+ — (Harbour [A-F]) (\d+))");
    std::size_t contents = pages.size();
    for (std::size_t p = 0; p < pages.size(); ++p) {
      if (pages[p].find("CONTENTS") == std::string::npos) continue;
      contents = p;
      for (auto it = std::sregex_iterator(pages[p].begin(), pages[p].end(), row); it != std::sregex_iterator(); ++it)
        listed[(*it)[1].str()] = std::stoi((*it)[2].str());
    }
    ASSERT_LT(contents, pages.size()) << "no contents page";
    ASSERT_EQ(listed.size(), 6u) << pages[contents];

    // The physical page of each chapter heading, and the number that its footer shows.
    std::map<std::string, std::size_t> starts;
    for (std::size_t p = contents + 1; p < pages.size(); ++p)
      for (char k = 'A'; k <= 'F'; ++k) {
        const std::string title = std::string("Harbour ") + k;
        if (!starts.contains(title) && pages[p].find(title) != std::string::npos) starts[title] = p;
      }
    ASSERT_EQ(starts.size(), 6u);
    const bool digital = c.target == "digital-pdf";
    for (const auto& [title, page] : starts) {
      // Arabic numbers count from the first chapter's page (from the first page for digital).
      const int shown = static_cast<int>(page) + 1 - (digital ? 0 : static_cast<int>(starts["Harbour A"]));
      EXPECT_EQ(listed[title], shown) << title << " starts on page " << page + 1 << ":\n" << pages[page];
      EXPECT_TRUE(pages[page].ends_with(" " + std::to_string(shown))) << "the footer shows " << shown << ":\n" << pages[page];
      // No running header where a chapter opens; the next page of a long chapter has one.
      EXPECT_EQ(pages[page].find("Ann Lee"), std::string::npos) << pages[page];
      EXPECT_EQ(pages[page].find("The Long Road"), std::string::npos) << pages[page];
      if (c.chapter_start == "recto" && !digital) {
        EXPECT_EQ(page % 2, 0u) << title << " starts on a recto page";
      }
      if (c.chapter_start == "verso") {
        EXPECT_EQ(page % 2, 1u) << title << " starts on a verso page";
      }
    }
    // The back matter follows the chapters on the contents page, each with the page it starts on.
    for (const std::string title : {"Acknowledgements", "About the Author"}) {
      const std::smatch found = [&] {
        std::smatch m;
        std::regex_search(pages[contents], m, std::regex(title + " (\\d+)"));
        return m;
      }();
      ASSERT_FALSE(found.empty()) << title << " is not listed:\n" << pages[contents];
      std::size_t page = starts["Harbour F"] + 1;
      while (page < pages.size() && pages[page].find(title) == std::string::npos) ++page;
      ASSERT_LT(page, pages.size()) << title;
      const int shown = static_cast<int>(page) + 1 - (digital ? 0 : static_cast<int>(starts["Harbour A"]));
      EXPECT_EQ(std::stoi(found[1].str()), shown) << title;
    }
    if (!digital) {
      EXPECT_EQ(listed["Harbour A"], 1) << "the first chapter is page 1";
      EXPECT_TRUE(pages[contents].ends_with(" v")) << "the front matter has roman numbers:\n" << pages[contents];
      const std::string& next = pages[starts["Harbour E"] + 1];
      // The title on odd page numbers, the author on even ones.
      EXPECT_NE(next.find((listed["Harbour E"] + 1) % 2 ? "The Long Road" : "Ann Lee"), std::string::npos) << next;
    }
  }
}

// The export compiles the book as a main file that includes one file for each chapter section:
// the PDF is the one the single markup document gives, to the byte.
TEST(PrintSourceFiles, TypesetAsTheOneDocument) {
  const struct {
    std::string_view chapter_start;
    std::optional<std::string_view> target;
  } cases[] = {{"recto", "kdp-paperback"}, {"verso", "ingramspark"}, {"recto", "digital-pdf"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.chapter_start) + " " + std::string(c.target.value_or("none")));
    const GeneratedBook book = generated_book(c.chapter_start, c.target);
    const auto files = book_source_files(book);
    ASSERT_EQ(files.size(), book.sections.size() + 2);
    ASSERT_EQ(book.images.size(), 1u);
    auto one = compile_markup_to_pdf(book.markup, book.images);
    auto split = compile_sources_to_pdf(files, book.images);
    ASSERT_TRUE(one) << one.error();
    ASSERT_TRUE(split) << split.error();
    EXPECT_EQ(split->pages, one->pages);
    EXPECT_TRUE(split->bytes == one->bytes) << "the PDFs differ";
  }
}

PdfExportRequest request_for(const fs::path& path, std::string chapters, std::string theme, const char* target) {
  PdfExportRequest request;
  request.path = path.string();
  request.chapters = std::move(chapters);
  request.metadata = R"({"title":"Look","author":"A. Writer"})";
  request.theme = std::move(theme);
  request.trim_size = "6x9";
  request.chapter_start = "recto";
  request.interior_color = "bwWhite";
  if (target != nullptr) request.export_target = target;
  return request;
}

// What the author can act on reaches the reply, for every target and for none.
TEST(PrintExport, CompileWarningsReachTheReply) {
  test::TempDir dir;
  const std::string chapters =
      R"([{"title":"One","type":"body","content":"<p>Hello there 中文.</p><img src=\"https://example.org/a.png\">)"
      // A damaged JPEG (a quantisation table 1 byte long) is left out like any picture that
      // cannot be read.
      R"(<img src=\"data:image/jpeg;base64,/9j/2wABAAAA\">"}])";
  const std::string theme = R"({"bodyFamily": "'Nowhere Sans', serif"})";
  for (const char* target : {"digital-pdf", static_cast<const char*>(nullptr), "kdp-paperback"}) {
    SCOPED_TRACE(target != nullptr ? target : "no target");
    auto warnings = export_print_pdf(request_for(dir / "w.pdf", chapters, theme, target));
    if (target != nullptr && std::string_view(target) == "kdp-paperback") {
      // Too short for KDP: refused on the typeset page count.
      ASSERT_FALSE(warnings);
      continue;
    }
    ASSERT_TRUE(warnings) << warnings.error();
    for (const std::string expected :
         {"unknown font family: nowhere sans", "no font could be found for some characters: 中文",
          "A picture in “One” was left out of the print PDF: the picture is not stored in the book.",
          "A picture in “One” was left out of the print PDF: image_flatten: decode failed (Bogus marker length)."})
      EXPECT_NE(std::find(warnings->begin(), warnings->end(), expected), warnings->end()) << expected;
  }
}

// Every picture type the editor takes reaches the print PDF: a WebP picture, transparent or
// not, prints as a picture of the page; one that cannot be read is left out with a word that
// names its chapter.
TEST(PrintExport, WebpPicturesPrint) {
  test::TempDir dir;
  const std::string chapters =
      R"([{"title":"Seen","type":"body","content":"<p>A picture.</p><img src=\")" +
      make_data_url("image/webp", test::encode_webp_lossless(test::gradient(8, 8, 4))) + R"(\"><img src=\")" +
      make_data_url("image/webp", test::encode_webp_lossless(test::gradient(6, 5, 3))) + R"(\">"},)"
      R"({"title":"Torn","type":"body","content":"<p>Another.</p><img src=\"data:image/webp;base64,UklGRgwAAABXRUJQVlA4TA==\">"}])";
  auto warnings = export_print_pdf(request_for(dir / "webp.pdf", chapters, "{}", "digital-pdf"));
  ASSERT_TRUE(warnings) << warnings.error();
  std::ifstream in(dir / "webp.pdf", std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), {});
  std::size_t images = 0;
  for (std::size_t at = 0; (at = pdf.find("/Subtype /Image", at)) != std::string::npos; ++at) ++images;
  EXPECT_GE(images, 2u);
  ASSERT_EQ(warnings->size(), 1u) << warnings->front();
  EXPECT_TRUE(warnings->front().starts_with("A picture in \u201cTorn\u201d was left out of the print PDF: ")) << warnings->front();
}

// The bounds of the compilation, met by a real book, are said before compiling and in the
// author's terms.
TEST(PrintExport, BooksBeyondTheCompilationsBoundsAreRefusedByChapter) {
  test::TempDir dir;
  std::string long_text;
  while (long_text.size() < (5u << 20)) long_text += "<p>The harbour lay quiet under the fog, and the gulls were still.</p>";
  const std::string too_long = R"([{"title":"Short","type":"body","content":"<p>A.</p>"},)"
                               R"({"title":"Old","type":"body","trashed":true,"content":"<p>B.</p>"},)"
                               R"({"title":"The Long One","type":"body","content":")" + long_text + R"("}])";
  auto refused = export_print_pdf(request_for(dir / "long.pdf", too_long, "{}", "digital-pdf"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "Chapter 2 is too long to print: \u201cThe Long One\u201d makes more than 4 MiB of print text. Split it into "
            "shorter chapters.");

  // One paragraph of 50 MB: refused on its size, before any of the book is generated.
  const std::string paragraph = R"([{"title":"Wall","type":"body","content":"<p>)" + std::string(50u << 20, 'w') + R"(</p>"}])";
  auto wall = export_print_pdf(request_for(dir / "wall.pdf", paragraph, "{}", "digital-pdf"));
  ASSERT_FALSE(wall);
  EXPECT_EQ(wall.error(),
            "Chapter 1 is too long to print: \u201cWall\u201d makes more than 4 MiB of print text. Split it into shorter "
            "chapters.");

  std::string many = "[";
  for (int i = 0; i <= 10'000; ++i) many += std::string(i ? "," : "") + R"({"title":"c","type":"body","content":""})";
  many += "]";
  auto crowded = export_print_pdf(request_for(dir / "many.pdf", many, "{}", "digital-pdf"));
  ASSERT_FALSE(crowded);
  EXPECT_EQ(crowded.error(), "The book has too many chapters to print: 10001 (at most 10000).");
  EXPECT_FALSE(fs::exists(dir / "long.pdf") || fs::exists(dir / "wall.pdf") || fs::exists(dir / "many.pdf"));
}

// An outline pasted from a word processor, twelve levels deep, prints; what nests past the
// typesetter's bounds is refused by its chapter.
TEST(PrintExport, DeepOutlinesPrintAndDeeperNestingIsRefusedByChapter) {
  test::TempDir dir;
  const auto book = [](const std::string& html) {
    return R"([{"title":"First","type":"body","content":"<p>A.</p>"},)"
           R"({"title":"The Outline","type":"body","content":"<p>Plan.</p>)" + html + R"("}])";
  };
  const auto nested = [](int levels, const std::string& open, const std::string& close) {
    std::string html;
    for (int i = 0; i < levels; ++i) html += open + "level " + std::to_string(i);
    for (int i = 0; i < levels; ++i) html += close;
    return html;
  };
  auto twelve = export_print_pdf(request_for(dir / "twelve.pdf", book(nested(12, "<ul><li>", "</li></ul>")), "{}", "digital-pdf"));
  ASSERT_TRUE(twelve) << twelve.error();
  const struct {
    std::string html;
    std::string error;
  } refused[] = {{nested(13, "<ul><li>", "</li></ul>"), "maximum list nesting depth exceeded"},
                 {nested(40, "<blockquote>", "</blockquote>"), "maximum layout depth exceeded"}};
  for (const auto& r : refused) {
    auto out = export_print_pdf(request_for(dir / "deep.pdf", book(r.html), "{}", "digital-pdf"));
    ASSERT_FALSE(out);
    EXPECT_TRUE(out.error().starts_with("Chapter 2, \u201cThe Outline\u201d, cannot be printed: [Zarvo] Error: " + r.error))
        << out.error();
  }
  EXPECT_FALSE(fs::exists(dir / "deep.pdf"));
}

// The first layout of a printed book takes the margin of the page count it is expected to
// typeset to: that count follows the typeset one for prose on small and large trims, with long
// and short paragraphs, whichever side the chapters start on.
TEST(PrintExport, ExpectedPagesFollowTheTypesetCount) {
  std::vector<PdfChapter> chapters = front_matter_chapters();
  // Entities and inline tags, as the editor writes them, take no more room than their letters.
  const std::string sentence =
      "The fog lay thick over the <em>harbour</em> &mdash; the gulls were &ldquo;quiet,&rdquo; as her father said. ";
  const std::pair<int, int> shapes[] = {{30, 4}, {90, 1}, {12, 9}, {45, 3}, {60, 2}};  // paragraphs, sentences each
  for (const auto& [paragraphs, sentences] : shapes) {
    PdfChapter chapter;
    chapter.title = "Harbour";
    chapter.type = "body";
    for (int p = 0; p < paragraphs; ++p) {
      chapter.content += "<p>";
      for (int k = 0; k < sentences; ++k) chapter.content += sentence;
      chapter.content += "</p>";
    }
    chapters.push_back(chapter);
  }
  PdfMetadata metadata;
  metadata.title = "The Long Road";
  metadata.author = "Ann Lee";
  const PdfTheme theme = *read_pdf_theme(R"({"runningHeader": true})");
  for (const char* trim_id : {"5x8", "6x9", "8.5x11"}) {
    for (std::string_view start : {"recto", "any"}) {
      SCOPED_TRACE(std::string(trim_id) + " " + std::string(start));
      const TrimEntry trim = *find_trim(trim_id);
      const BookMarkupRequest request{chapters, metadata, theme, trim, start, 0.75, "kdp-paperback", FrontMatter::Include};
      const GeneratedBook book = generate_book_markup(request, project_image_helpers());
      auto document = compile_book(book);
      ASSERT_TRUE(document);
      const double typeset = static_cast<double>(zarvo::document_frames(document->paged).size());
      const double expected = expected_typeset_pages(chapters, FrontMatter::Include, body_text_block(trim, theme, 0.75),
                                                     start == "recto");
      EXPECT_NEAR(expected, typeset, std::max(2.0, typeset * 0.06)) << "typeset " << typeset;
    }
  }
}

// A book exported again as it was gives the same file and the same warnings, on every target;
// once a word of it changed, the file follows the change, and back again.
TEST(PrintExport, ExportingAgainGivesTheSameBookAndFollowsAChange) {
  test::TempDir dir;
  const auto chapters = [](const std::string& word) {
    std::string list = "[";
    for (int k = 0; k < 16; ++k)
      list += std::string(k ? "," : "") + R"({"title":"Page )" + std::to_string(k) + R"(","type":"body","content":"<p>)" +
              (k == 3 ? word : std::string("Look")) + R"(!</p>"})";
    return list + "]";
  };
  const std::string theme = R"({"bodyFamily": "'Nowhere Sans', serif"})";
  for (const char* target : {"digital-pdf", "kdp-paperback"}) {
    SCOPED_TRACE(target);
    std::vector<std::string> files, warnings;
    for (const char* word : {"Look", "Look", "Listen", "Look"}) {
      const fs::path path = dir / (std::to_string(files.size()) + ".pdf");
      auto said = export_print_pdf(request_for(path, chapters(word), theme, target));
      ASSERT_TRUE(said) << said.error();
      std::string joined;
      for (const std::string& w : *said) joined += w + "\n";
      warnings.push_back(joined);
      files.push_back(test::read_file(path));
    }
    EXPECT_NE(warnings[0].find("unknown font family: nowhere sans"), std::string::npos);
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(warnings[1], warnings[0]);
    EXPECT_NE(files[2], files[0]);
    EXPECT_EQ(files[3], files[0]);
    EXPECT_EQ(warnings[3], warnings[0]);
  }
}

// A re-export after an edit answers what a first export of the edited book answers: the same
// file and the same warnings, whether a word or a picture changed, on every target.
TEST(PrintExport, AnEditedBookExportsAsItsFirstExportWould) {
  test::TempDir dir;
  const auto chapters = [](const std::string& word, int channels) {
    std::string list = "[";
    for (int k = 0; k < 16; ++k) {
      std::string content = "<p>" + std::string(k == 3 ? word : "Look") + " here, and there.</p>";
      if (k == 5) content += R"(<img src=\")" + make_data_url("image/png", test::encode_png(test::gradient(8, 8, channels))) + R"(\">)";
      list += std::string(k ? "," : "") + R"({"title":"Part )" + std::to_string(k) + R"(","type":"body","content":")" + content +
              R"("})";
    }
    return list + "]";
  };
  const std::string theme = R"({"bodyFamily": "'Nowhere Sans', serif"})";
  const auto first_export = [] {
    forget_last_print_export();
    zarvo::memo_evict(0);
    zarvo::forget_paragraphs_laid_out_ahead();
  };
  struct Edit {
    const char* word;
    int channels;
  };
  const Edit edits[] = {{"Listen", 3}, {"Listen", 4}, {"Look", 4}, {"Look", 3}};
  for (const char* target : {"digital-pdf", "kdp-paperback"}) {
    SCOPED_TRACE(target);
    const auto exported = [&](const Edit& e, const std::string& name) {
      const fs::path path = dir / (name + ".pdf");
      auto said = export_print_pdf(request_for(path, chapters(e.word, e.channels), theme, target));
      EXPECT_TRUE(said) << said.error();
      return std::pair{test::read_file(path), said ? *said : std::vector<std::string>{}};
    };
    first_export();
    const auto original = exported({"Look", 3}, "original");
    std::vector<std::string> files{original.first};
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(e.word) + " " + std::to_string(e.channels));
      const auto again = exported(e, "again");
      first_export();
      const auto first = exported(e, "first");
      EXPECT_TRUE(again.first == first.first) << "the files differ";
      EXPECT_EQ(again.second, first.second);
      EXPECT_FALSE(first.second.empty());
      files.push_back(first.first);
    }
    // Each edit shows in the file, and editing it back gives the first file again.
    EXPECT_NE(files[1], files[0]);
    EXPECT_NE(files[2], files[1]);
    EXPECT_NE(files[3], files[2]);
    EXPECT_TRUE(files[4] == files[0]);
  }
}

// A picture book has few words and many pages: KDP judges the typeset pages, not the words.
TEST(PrintExport, FewWordsOnManyPagesPassKdp) {
  test::TempDir dir;
  std::string chapters = "[";
  for (int k = 0; k < 16; ++k)
    chapters += std::string(k ? "," : "") + R"({"title":"Page )" + std::to_string(k) + R"(","type":"body","content":"<p>Look!</p>"})";
  chapters += "]";
  auto warnings = export_print_pdf(request_for(dir / "picture.pdf", chapters, "{}", "kdp-paperback"));
  ASSERT_TRUE(warnings) << warnings.error();
  EXPECT_TRUE(warnings->empty());
  EXPECT_GE(count_pdf_pages(test::read_file(dir / "picture.pdf")).value_or(0), 24u);
}

}  // namespace
}  // namespace folivra

namespace folivra {
namespace {

// An imported table prints as one: each row on a line of its own, set in the body's font, and
// within the text block however long its cells' texts are.
TEST(PrintTables, AnImportedTablePrintsItsRowsInsideTheTextBlock) {
  test::TempDir dir;
  std::string words;
  for (int i = 0; i < 120; ++i) words += "an ox ";
  const std::string row_of_long = "<tr><td><p>1972</p></td><td><p>" + words.substr(0, 200) +
                                  "</p></td><td><p>" + words.substr(0, 150) + "</p></td></tr>";
  const std::string chapters =
      R"([{"title":"The Ledger","type":"body","content":"<p>)" + words +
      R"(</p><table><thead><tr><th><p>Year</p></th><th><p>Bushels</p></th><th><p>Price</p></th></tr></thead><tbody>)"
      R"(<tr><td><p>1968</p></td><td><p>410</p></td><td><p>$2.10</p></td></tr>)"
      R"(<tr><td><p>1969</p></td><td><p>388</p></td><td><p>$2.25</p></td></tr>)" +
      row_of_long + R"(</tbody></table><p>After 1971 the ledger stops.</p>"}])";
  const std::string theme = R"({"bodyFamily":"'EB Garamond', serif","paragraphIndent":"0"})";
  const fs::path out = dir / "table.pdf";
  auto warnings = export_print_pdf(request_for(out, chapters, theme, "digital-pdf"));
  ASSERT_TRUE(warnings) << warnings.error();
  EXPECT_TRUE(warnings->empty()) << testing::PrintToString(*warnings);
  std::ifstream in(out, std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), {});
  std::set<std::string> lines;
  std::istringstream text(test::pdf_layout_text(pdf));
  for (std::string line; std::getline(text, line);) {
    std::string collapsed;
    std::istringstream parts(line);
    for (std::string part; parts >> part;) collapsed += (collapsed.empty() ? "" : " ") + part;
    lines.insert(collapsed);
  }
  for (const char* row : {"Year Bushels Price", "1968 410 $2.10", "1969 388 $2.25"})
    EXPECT_TRUE(lines.contains(row)) << row;
  // The paragraph of short words before it shows the text block's edges (to a word's width).
  const std::vector<test::PdfWord> placed = test::pdf_words(pdf);
  double left = 1e9;
  double right = 0;
  bool in_table = false;
  std::size_t table_words = 0;
  for (const test::PdfWord& w : placed) {
    if (w.text == "Year") in_table = true;
    if (w.text == "After") break;
    if (!in_table) {
      if (w.text == "an" || w.text == "ox") {
        left = std::min(left, w.x0);
        right = std::max(right, w.x1);
      }
      continue;
    }
    ++table_words;
    EXPECT_GE(w.x0, left) << w.text;
    EXPECT_LE(w.x1, right + 3) << w.text;
  }
  EXPECT_GT(table_words, 60u);
  // The header cells in the body's bold; no face of the engine's own stands in.
  EXPECT_NE(pdf.find("+EBGaramond-Bold"), std::string::npos);
  EXPECT_EQ(pdf.find("LinLibertine"), std::string::npos);
}

// A poem's stanzas (paragraphs of lines) print each line on its own and with space between
// them, as the e-book sets paragraphs apart, while the prose around them keeps the book's rule.
TEST(PrintExport, StanzasPrintWithSpaceBetweenThem) {
  test::TempDir dir;
  const std::string chapters =
      R"([{"title":"Songs","type":"body","content":"<p>Prose one.</p><p>Prose two.</p>)"
      R"(<p>Alpha line<br>Beta line</p><p>Gamma line<br>Delta line</p>"}])";
  const std::string theme = R"({"paragraphIndent":"1.5em","paragraphSpacing":"0.9em"})";
  const fs::path out = dir / "poem.pdf";
  auto warnings = export_print_pdf(request_for(out, chapters, theme, "digital-pdf"));
  ASSERT_TRUE(warnings) << warnings.error();
  std::ifstream in(out, std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), {});
  std::map<std::string, double> top;
  for (const test::PdfWord& w : test::pdf_words(pdf)) top.emplace(w.text, w.y0);
  for (const char* word : {"Prose", "two.", "Alpha", "Beta", "Gamma", "Delta"}) ASSERT_TRUE(top.contains(word)) << word;
  const double pitch = top["Beta"] - top["Alpha"];
  EXPECT_GT(pitch, 0);
  EXPECT_NEAR(top["Delta"] - top["Gamma"], pitch, 0.01);
  const double prose = top["two."] - top["Prose"];
  // Nine tenths of an em of the 11 pt text, less what the rounding of positions takes.
  EXPECT_GT(top["Gamma"] - top["Beta"], prose + 9);
  EXPECT_GT(top["Alpha"] - top["two."], prose + 9);
}

// Tables however their HTML is put together typeset without an error: every cell has a place
// of its own on the grid.
TEST(PrintTables, AnyTableHtmlTypesets) {
  const std::vector<std::string> pieces = {"<table>", "</table>", "<tr>", "</tr>", "<td>", "</td>", "<th>", "</th>",
                                           "<td colspan=\"2\">", "<td rowspan=\"3\">", "<th rowspan=\"0\">",
                                           "<td colspan=\"9\" rowspan=\"2\">", "<caption>", "<p>", "</p>", "<b>",
                                           "</b>", "<ul>", "<li>", "</ul>", "x", "y z"};
  std::mt19937 random(4321);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(1, 30);
  for (int i = 0; i < 300; ++i) {
    std::string html = "<table>";
    for (int n = length(random); n > 0; --n) html += pieces[pick(random)];
    ImageFileMap images;
    const std::string markup = chapter_html_to_markup(html, images, ImageHelpers{}, DropCap::None);
    auto compiled = compile_markup_to_pdf(markup, {});
    ASSERT_TRUE(compiled) << html << "\n" << markup << "\n" << compiled.error();
  }
}

// A word or an address wider than the text block is broken; a line that still runs past it
// (letters held together by word joiners) is named in the reply with its page.
TEST(PrintExport, LinesPastTheTextBlockAreNamedWithTheirPage) {
  const std::string joined = [] {
    std::string s;
    for (int i = 0; i < 60; ++i) s += i ? "\u2060m" : "m";
    return s;
  }();
  const std::string markup =
      "#set page(width: 6in, height: 9in, margin: 0.75in)\n#set text(lang: \"en\")\n"
      "The Pneumonoultramicroscopicsilicovolcanoconiosisantidisestablishme word and "
      "www.example.org/averyveryverylongpathwithoutanybreaksatallinsideitsname break.\n"
      "#pagebreak()\nFirst page two.\n\n" + joined + " stays whole.\n";
  auto compiled = compile_markup_to_pdf(markup, {});
  ASSERT_TRUE(compiled) << compiled.error();
  std::vector<std::string> overflows;
  for (const std::string& w : compiled->warnings)
    if (w.find("line runs past the text block") != std::string::npos) overflows.push_back(w);
  ASSERT_EQ(overflows.size(), 1u) << testing::PrintToString(compiled->warnings);
  EXPECT_TRUE(overflows[0].starts_with("Page 2: a line runs past the text block by ")) << overflows[0];
  EXPECT_NE(overflows[0].find("pt: \"m\u2060m"), std::string::npos) << overflows[0];
}

}  // namespace
}  // namespace folivra

namespace folivra {
namespace {

// A text item of a page: its left edge and baseline on the page, its size and text.
struct PlacedText {
  double x = 0;
  double y = 0;
  double size = 0;
  std::string text;
};

void collect_texts(const zarvo::Frame& frame, double dx, double dy, std::vector<PlacedText>& out) {
  for (const zarvo::FrameEntry& e : frame.items()) {
    const double x = dx + e.pos.x.pt.get();
    const double y = dy + e.pos.y.pt.get();
    if (e.item.kind() == zarvo::FrameItemKind::Group) {
      const zarvo::GroupItem& g = e.item.as_group();
      collect_texts(g.frame, x + g.transform.tx.pt.get(), y + g.transform.ty.pt.get(), out);
    } else if (const zarvo::TextItem* t = zarvo::text_item_if(e.item)) {
      out.push_back({x, y, t->size.pt.get(), std::string(t->text.view())});
    }
  }
}

// One body chapter with a three-line drop cap, typeset; the texts of the page that shows the
// letter `letter` (empty when none does).
std::vector<PlacedText> drop_cap_page(const std::string& content, std::string_view letter) {
  std::vector<PdfChapter> chapters(1);
  chapters[0].title = "Harbour";
  chapters[0].type = "body";
  chapters[0].content = content;
  PdfMetadata metadata;
  metadata.title = "Harbour";
  auto theme = read_pdf_theme(R"({"dropCapSize": 3})");
  const TrimEntry trim = *find_trim("6x9");
  const BookMarkupRequest request{chapters, metadata, *theme, trim, "any", 0.75, "kdp-paperback", FrontMatter::Exclude};
  const GeneratedBook book = generate_book_markup(request, project_image_helpers());
  auto document = compile_book(book);
  EXPECT_TRUE(document) << zarvo::diagnostics_text(document.error());
  std::vector<PlacedText> texts;
  if (!document) return texts;
  for (const zarvo::Page& page : document->paged.pages) {
    std::vector<PlacedText> on_page;
    collect_texts(page.frame, 0, 0, on_page);
    if (std::any_of(on_page.begin(), on_page.end(), [&](const PlacedText& t) { return t.text == letter && t.size > 20; }))
      texts = on_page;
  }
  return texts;
}

// The drop cap takes the lines beside it only: below the letter the paragraph goes on at the
// full measure, and an opening quotation mark stays with the first word at the text's size.
TEST(PrintDropCap, ParagraphTakesTheFullMeasureBelowTheLetter) {
  std::string words;
  for (int i = 0; i < 14; ++i) words += "The fog lay thick over the harbour and the gulls were quiet. ";
  const std::vector<PlacedText> texts = drop_cap_page("<p>\u201cQuiet,\u201d she said. " + words + "</p><p>After the cap.</p>", "Q");
  ASSERT_FALSE(texts.empty()) << "no page shows the letter";
  const auto cap = std::find_if(texts.begin(), texts.end(), [](const PlacedText& t) { return t.text == "Q"; });
  // The body's lines: the baselines of text at the body size (to the point), each with its
  // leftmost text.
  std::map<double, double> line_starts;  // baseline -> left edge
  std::string seen;
  for (const PlacedText& t : texts) {
    seen += std::to_string(t.x) + "," + std::to_string(t.y) + " " + t.text + "\n";
    if (std::abs(t.size - 11) > 0.01) continue;
    auto [it, fresh] = line_starts.try_emplace(std::round(t.y), t.x);
    if (!fresh) it->second = std::min(it->second, t.x);
  }
  ASSERT_GE(line_starts.size(), 6u) << seen;
  std::vector<double> starts;
  for (const auto& [baseline, x] : line_starts) starts.push_back(x);
  // The opening quote, at the text's size on the first line, stands before the letter.
  EXPECT_LT(starts[0], cap->x) << seen;
  // The two lines below the first stand beside the letter; the lines below it start at the
  // margin, where the letter stands.
  for (std::size_t i = 1; i < 3; ++i) EXPECT_GT(starts[i], cap->x + 20) << "line " << i + 1 << "\n" << seen;
  for (std::size_t i = 3; i < 6; ++i) EXPECT_NEAR(starts[i], cap->x, 0.01) << "line " << i + 1 << "\n" << seen;
}

// A paragraph shorter than the letter is tall keeps what follows it below the letter: the
// scene break and the next paragraph, which starts at the margin where the letter stands.
TEST(PrintDropCap, WhatFollowsAShortParagraphStandsBelowTheLetter) {
  const std::vector<PlacedText> texts =
      drop_cap_page("<p>Quiet night.</p><p class=\"scene-break\"></p><p>After the break the harbour woke.</p>", "Q");
  ASSERT_FALSE(texts.empty()) << "no page shows the letter";
  std::string seen;
  for (const PlacedText& t : texts) seen += std::to_string(t.x) + "," + std::to_string(t.y) + " " + std::to_string(t.size) + " " + t.text + "\n";
  const auto cap = std::find_if(texts.begin(), texts.end(), [](const PlacedText& t) { return t.text == "Q" && t.size > 20; });
  // The break's glyphs, the theme's default ones.
  std::vector<PlacedText> glyphs;
  std::copy_if(texts.begin(), texts.end(), std::back_inserter(glyphs), [](const PlacedText& t) { return t.text == "\u2726"; });
  ASSERT_FALSE(glyphs.empty()) << seen;
  for (const PlacedText& g : glyphs) EXPECT_GT(g.y - g.size, cap->y) << "the break's top is above the letter's foot\n" << seen;
  const auto after = std::find_if(texts.begin(), texts.end(), [](const PlacedText& t) { return t.text.starts_with("After"); });
  ASSERT_NE(after, texts.end()) << seen;
  EXPECT_GT(after->y, glyphs.front().y) << seen;
  EXPECT_NEAR(after->x, cap->x, 0.01) << seen;
}

// The markers of a chapter's notes link to the notes at the chapter's end, each chapter to its
// own, and the notes keep their numbers.
TEST(PrintNotes, MarkersLinkToTheChaptersOwnNotes) {
  std::vector<PdfChapter> chapters(2);
  const std::string notes = "<h3>Notes</h3><ol><li><p>By the compass.</p></li><li><p>It always did.</p></li></ol>";
  for (PdfChapter& c : chapters) {
    c.type = "body";
    c.content = "<p>North<sup>1</sup> road, fog<sup>2</sup> and x<sup>3</sup>.</p>" + notes;
  }
  chapters[0].title = "One";
  chapters[1].title = "Two";
  PdfMetadata metadata;
  metadata.title = "Notes";
  auto theme = read_pdf_theme("{}");
  const TrimEntry trim = *find_trim("6x9");  // the request holds it by reference
  const BookMarkupRequest request{chapters, metadata, *theme, trim, "any", 0.75, "kdp-paperback", FrontMatter::Exclude};
  const GeneratedBook book = generate_book_markup(request, project_image_helpers());
  auto document = compile_book(book);
  ASSERT_TRUE(document) << zarvo::diagnostics_text(document.error());
  const std::vector<zarvo::Frame> frames = zarvo::document_frames(document->paged);
  const std::string dump = zarvo::pages_dump(frames);
  // Two markers in each chapter are links within the book; the superscript past the notes is none.
  std::size_t links = 0;
  for (std::size_t at = dump.find("meta link"); at != std::string::npos; at = dump.find("meta link", at + 1)) ++links;
  EXPECT_EQ(links, 4u) << dump;
  const std::vector<std::string> pages = page_texts(*document);
  std::string all;
  for (const std::string& p : pages) all += p + "\n";
  EXPECT_NE(all.find("By the compass."), std::string::npos) << all;
}

}  // namespace
}  // namespace folivra
