#pragma once

// The decoded works of one bibliography: every entry in the processor's item form, in file
// order, with its interned key. Math in entry texts is kept between two private-use marks so
// that it survives formatting and can be told from text that merely holds a dollar sign.

#include <cstdint>
#include <optional>
#include <string>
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
  // Sets of works: a set's key to its members' entries, in order. A set is no entry of its own.
  std::unordered_map<std::uint32_t, std::vector<std::size_t>> sets;
  // What the files' readers warned of, each with its file and line.
  std::vector<std::string> warnings;

  std::optional<std::size_t> find(InternedStr key) const {
    auto it = index.find(key.id);
    if (it == index.end()) return std::nullopt;
    return it->second;
  }
  // The entries that citing `key` cites: its own, or a set's members; none for a key that is
  // neither.
  std::vector<std::size_t> cited(InternedStr key) const {
    if (auto entry = find(key)) return {*entry};
    auto it = sets.find(key.id);
    return it == sets.end() ? std::vector<std::size_t>() : it->second;
  }
};

}  // namespace zarvo
