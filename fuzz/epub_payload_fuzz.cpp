// The export_epub payload: one JSON text tried as the chapter list, the metadata and the
// theme. Reading fails with a located message or gives records, and every document the
// package would hold that is made of what was read (chapter pages in both forms, the
// package document, the navigation document, the NCX) is well-formed XML.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "epub/builtin_fonts.h"
#include "epub/chapter_page.h"
#include "epub/epub_images.h"
#include "epub/epub_package.h"
#include "epub/package_documents.h"
#include "epub/payload.h"
#include "epub/stylesheet.h"
#include "fuzz_check.h"
#include "xml_check.h"

// Feeds one text to three independent readers and renders a book from whichever of them succeed,
// with defaults standing in for the rest. Pictures are first taken out of the chapters, then the
// chapter entries are built, and those entries feed the pages, the package document, the NCX and
// the navigation document. Each rendered XML document goes through the same well-formedness check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folivra::epub;
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  auto chapters = read_chapters(json);
  auto metadata = read_metadata(json);
  auto theme = read_theme(json);
  // error() may only be asked of a reader that failed, so a reader that succeeded contributes a
  // null pointer and is skipped.
  for (const std::string* error : {chapters ? nullptr : &chapters.error(), metadata ? nullptr : &metadata.error(),
                                   theme ? nullptr : &theme.error()}) {
    if (error) FUZZ_CHECK(error->find(" at line ") != std::string::npos);
  }
  if (!chapters && !metadata && !theme) return 0;

  // When the chapters cannot be read, one default chapter takes their place, so a text that is
  // only valid metadata or a valid theme still reaches the renderers.
  std::vector<Chapter> live = live_chapters(chapters ? *chapters : std::vector<Chapter>{Chapter{}});
  if (live.empty()) live.push_back(Chapter{});
  std::vector<EpubImage> images;
  // This has to run before chapter_entries, so that the entries are made from the rewritten HTML
  // and images already holds what content.opf is given.
  for (Chapter& chapter : live) {
    ExtractedImages extracted = extract_chapter_images(chapter.content);
    chapter.content = std::move(extracted.html);
    for (EpubImage& image : extracted.images) images.push_back(std::move(image));
  }
  const Metadata book = metadata ? std::move(*metadata) : Metadata{};
  const ThemeInput look = theme ? std::move(*theme) : ThemeInput{};
  const std::vector<const BuiltinFontFamily*> fonts;
  const std::string inline_stylesheet = render_stylesheet(look, fonts, StylesheetForm::Kindle, "../fonts/");
  (void)render_stylesheet(look, fonts, StylesheetForm::Plain, "fonts/");
  const std::vector<ChapterEntry> entries = chapter_entries(live);

  // Counts body chapters from 1; other chapters get the count so far. Types other, body, other,
  // body give 0, 1, 1, 2.
  std::uint32_t body_number = 0;
  for (const ChapterEntry& entry : entries) {
    const bool is_body = entry.chapter.type == "body";
    if (is_body) ++body_number;
    for (StylesheetForm form : {StylesheetForm::Plain, StylesheetForm::Kindle}) {
      const auto page = render_chapter_page(ChapterPageInput{entry.chapter, book, look,
                                                             is_body ? BodyChapter::Yes : BodyChapter::No,
                                                             body_number, form, inline_stylesheet, entries});
      // A refused page is accepted here without looking at its message.
      if (page) folivra::fuzz::check_well_formed_xml(*page, "chapter page");
    }
  }
  const std::string identifier = package_identifier(book);
  // The time is a constant rather than the clock, so a saved input replays with the same argument.
  folivra::fuzz::check_well_formed_xml(
      render_content_opf(book, identifier, std::nullopt, entries, fonts, images, "2024-01-01T00:00:00Z"), "content.opf");
  folivra::fuzz::check_well_formed_xml(render_toc_ncx(book, identifier, entries), "toc.ncx");
  folivra::fuzz::check_well_formed_xml(render_nav_document(entries), "toc.xhtml");
  folivra::fuzz::check_well_formed_xml(render_cover_page(book.title, "cover.jpg"), "cover.xhtml");
  return 0;
}
