#pragma once

// The decoded works of one bibliography: every entry in the processor's item form, in file
// order, with its interned key. Math in entry texts is kept between two private-use marks so
// that it survives formatting and can be told from text that merely holds a dollar sign.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "zarvo/csl/csl.h"
#include "zarvo/utils/interner.h"

namespace zarvo {

inline constexpr std::string_view kMathOpen = "\xEE\x80\x80";   // U+E000
inline constexpr std::string_view kMathClose = "\xEE\x80\x81";  // U+E001

struct BibliographyEntries {
  std::vector<InternedStr> keys;
  std::vector<csl::Item> items;  // `id` is the key's text
  std::unordered_map<std::uint32_t, std::size_t> index;

  std::optional<std::size_t> find(InternedStr key) const {
    auto it = index.find(key.id);
    if (it == index.end()) return std::nullopt;
    return it->second;
  }
};

}  // namespace zarvo
