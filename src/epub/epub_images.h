#pragma once

// Pictures that the chapter editor keeps inline as data URIs become files of the package.

#include <string>
#include <string_view>
#include <vector>

namespace folivra::epub {

struct EpubImage {
  std::string file_name;   // 16 lowercase hex digits, '.', extension
  std::string media_type;
  std::string bytes;
};

struct ExtractedImages {
  std::string html;                // `src` values point at "../images/<file name>"
  std::vector<EpubImage> images;   // in order of first occurrence, names distinct
};

// Never fails: a picture it cannot accept stays in the HTML as it was.
ExtractedImages extract_chapter_images(const std::string& html);

// The package file name of picture bytes: 16 hex digits of their hash, '.', extension.
std::string picture_file_name(std::string_view bytes, std::string_view extension);

}  // namespace folivra::epub
