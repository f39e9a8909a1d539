#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "print/book_markup.h"
#include "print/payload.h"

namespace folivra {

// What the pictures of the chapters that a print export typesets ask of it, known before any
// picture is worked on: the places that show one (each takes room on a page), and the bytes
// their pixels take once decoded (decoded_picture_bytes, each distinct picture once).
struct BookPictures {
  std::size_t shown = 0;
  std::uint64_t decoded_bytes = 0;
};
BookPictures measure_book_pictures(const std::vector<PdfChapter>& chapters, FrontMatter front_matter);

}  // namespace folivra
