#include "commands/pdf/book_pictures.h"

#include <string_view>
#include <unordered_set>

#include "commands/image_store.h"

namespace folivra {

BookPictures measure_book_pictures(const std::vector<PdfChapter>& chapters, FrontMatter front_matter) {
  BookPictures pictures;
  std::unordered_set<std::string_view> seen;  // the data URLs, in the chapters' own text
  for (const PdfChapter& chapter : chapters) {
    // Front chapters are left out of a book without front matter, their pictures with them.
    if (front_matter == FrontMatter::Exclude && chapter.type == "front") continue;
    const std::string_view html = chapter.content;
    for (std::size_t at = 0;;) {
      const auto tag_at = find_img_tag(html, at);
      if (!tag_at) break;
      const std::size_t close = html.find('>', *tag_at);
      if (close == std::string_view::npos) break;
      const std::string_view tag = html.substr(*tag_at, close + 1 - *tag_at);
      at = close + 1;
      const auto value = find_src_value(tag, "data:");
      if (!value) continue;
      ++pictures.shown;
      const std::string_view url = tag.substr(value->first, value->second - value->first);
      if (!seen.insert(url).second) continue;
      if (auto picture = parse_data_url(url)) pictures.decoded_bytes += decoded_picture_bytes(picture->bytes, picture->mime);
    }
  }
  return pictures;
}

}  // namespace folivra
