#pragma once

// Pictures that the chapter editor keeps inline as data URIs become files of the package.

#include <string>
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

}  // namespace folivra::epub

namespace folivra::epub {

// A picture format the package can carry, known by the signature of its bytes.
struct PictureKind {
  std::string_view media_type;  // "image/png", ...
  std::string_view extension;   // "png", ...
};

// The format whose signature `bytes` begin with, or nullptr.
const PictureKind* sniff_picture(std::string_view bytes);

// The package file name of picture bytes: 16 hex digits of their hash, '.', extension.
std::string picture_file_name(std::string_view bytes, std::string_view extension);

}  // namespace folivra::epub
