#pragma once

// The chapters' HTML as converted for print, kept between exports: an export after an edit
// converts again only the chapters that changed, with their pictures (flattening a picture is
// the dearest part of a conversion). Shared by the exports of one process, bounded in bytes.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "print/chapter_html.h"
#include "print/image_helpers.h"
#include "zarvo/utils/hash.h"

namespace folivra {

struct ConvertedChapter {
  std::string markup;
  ImageFileMap images;
  ConversionNotes notes;  // what prints otherwise than the HTML has it, and why
};

class ConversionCache {
 public:
  explicit ConversionCache(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // The conversion of `html` with `drop_cap` through `helpers`, from the cache or made now.
  // The helpers must be the same for every call on one cache.
  std::shared_ptr<const ConvertedChapter> convert(std::string_view html, const ImageHelpers& helpers, DropCap drop_cap);

 private:
  struct Slot {
    std::shared_ptr<const ConvertedChapter> value;
    std::size_t bytes;
    std::list<zarvo::Hash128>::iterator age;
  };
  std::mutex mutex_;
  std::unordered_map<zarvo::Hash128, Slot, zarvo::Hash128Hasher> slots_;
  std::list<zarvo::Hash128> ages_;  // most recently used first
  std::size_t bytes_ = 0;
  std::size_t max_bytes_;
};

// The process's cache of the print export, which converts with the project's image helpers.
ConversionCache& print_conversion_cache();

}  // namespace folivra
