// The export_pdf payload: one JSON text tried as the chapter list, the metadata, the theme
// and the interior colour. Reading fails with a located message or gives records, and a
// book made of what was read generates a document that parses without an error. With
// PRINT_COMPILE the document is compiled as the export does; the export either fails with
// its "[Zarvo] Error: ..." text or gives a PDF that reads back cleanly with the same pages.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "print/book_markup.h"
#include "print/kdp_rules.h"
#include "print/page_estimate.h"
#include "print/payload.h"
#include "print/theme_check.h"
#include "commands/image_store.h"
#include "print_helpers.h"
#if PRINT_COMPILE
#include "commands/pdf/pdf_compile.h"
#include "pdf_check.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folivra;
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  static const ImageHelpers helpers = project_image_helpers();
  static const TrimEntry trim = find_trim("6x9").value();

  auto chapters = read_pdf_chapters(json);
  auto metadata = read_pdf_metadata(json);
  auto theme = read_pdf_theme(json);
  for (const std::string* error : {chapters ? nullptr : &chapters.error(), metadata ? nullptr : &metadata.error(),
                                   theme ? nullptr : &theme.error()}) {
    if (error) FUZZ_CHECK(error->find(" at line ") != std::string::npos);
  }
  (void)read_color_mode(json);
  (void)color_mode_from_json(json);
  if (!chapters && !metadata && !theme) return 0;

  const std::vector<PdfChapter> live = live_chapters(chapters ? std::move(*chapters) : std::vector<PdfChapter>{});
  const PdfMetadata book_metadata = metadata ? std::move(*metadata) : PdfMetadata{};
  const PdfTheme book_theme = theme ? std::move(*theme) : PdfTheme{};
  const CheckedTheme checked = check_pdf_theme(book_theme);
  const std::uint32_t pages = estimate_page_count(live, FrontMatter::Include);
  const double margin = inside_margin_for_page_count(clamp_for_margin_lookup(pages)).value_or(0.375);
  const std::string_view start = size % 3 == 0 ? "recto" : size % 3 == 1 ? "verso" : "any";
  const std::optional<std::string_view> target =
      size % 2 == 0 ? std::optional<std::string_view>("kdp-paperback") : std::nullopt;
  const BookMarkupRequest request{live, book_metadata, book_theme, trim, start, margin, target,
                                  size % 5 == 0 ? FrontMatter::Exclude : FrontMatter::Include};
  const GeneratedBook book = generate_book_markup(request, helpers);
  fuzz::check_document_parses(book.markup);
  (void)checked;
#if PRINT_COMPILE
  // Long books are the print targets' concern; here the time goes to many short ones.
  if (book.markup.size() > 64 * 1024) return 0;
  // As the export compiles it: a main file and one file for each chapter section.
  auto compiled = compile_sources_to_pdf(book_source_files(book), book.images);
  if (!compiled) {
    FUZZ_CHECK(compiled.error().starts_with("[Zarvo] "));
    return 0;
  }
  fuzz::check_pdf(compiled->bytes, compiled->pages);
#endif
  return 0;
}
