// Chapter HTML on its way into an EPUB: whatever the editor's HTML holds, the fragment made
// of it and the whole chapter page are well-formed XML, or the chapter is refused with a
// message (nesting too deep).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "epub/chapter_body.h"
#include "epub/chapter_page.h"
#include "epub/epub_images.h"
#include "epub/package_documents.h"
#include "epub/xhtml_fragment.h"
#include "fuzz_check.h"
#include "xml_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace folivra::epub;
  const std::string html(reinterpret_cast<const char*>(data), size);

  if (const auto fragment = to_xhtml_fragment(html)) {
    folivra::fuzz::check_well_formed_xml("<div xmlns=\"http://www.w3.org/1999/xhtml\">" + fragment->text + "</div>",
                                         "fragment");
  } else {
    FUZZ_CHECK(!fragment.error().empty());
  }

  // The chapter as the export renders it, pictures taken out first.
  const ExtractedImages extracted = extract_chapter_images(html);
  for (const EpubImage& image : extracted.images) {
    FUZZ_CHECK(extracted.html.find("../images/" + image.file_name) != std::string::npos);
  }
  Chapter chapter;
  chapter.id = "c";
  chapter.title = "Chapter";
  chapter.type = "body";
  chapter.content = extracted.html;
  if (size > 0 && data[0] % 2 == 0) chapter.settings = ChapterSettings{true, true, true};
  const ThemeInput theme = [&] {
    ThemeInput t;
    t.drop_cap_enabled = size > 0 && data[0] % 3 == 0;
    return t;
  }();
  const Metadata metadata;
  const std::vector<ChapterEntry> entries{ChapterEntry{"ch-001", "ch-001.xhtml", chapter}};
  const auto page = render_chapter_page(ChapterPageInput{chapter, metadata, theme, BodyChapter::Yes, 1,
                                                         StylesheetForm::Plain, "", entries});
  if (page) {
    folivra::fuzz::check_well_formed_xml(*page, "chapter page");
  } else {
    FUZZ_CHECK(!page.error().empty());
  }
  return 0;
}
