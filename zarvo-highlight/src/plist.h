#pragma once

// An XML property list as a tree: dictionaries (keys in file order), arrays, and the leaf
// values as their text. Entity declarations are refused and the nesting depth is bounded.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo::highlight {

struct PlistNode {
  enum class Kind { Dict, Array, String, Integer, Real, True, False, Data, Date } kind = Kind::String;
  std::string text;
  std::vector<std::unique_ptr<PlistNode>> items;              // arrays
  std::vector<std::pair<std::string, std::unique_ptr<PlistNode>>> entries;  // dictionaries

  const PlistNode* get(std::string_view key) const;
};

inline constexpr std::size_t kMaxPlistDepth = 64;

// The root value (the one child of the `plist` element).
std::expected<std::unique_ptr<PlistNode>, std::string> parse_plist(std::string_view bytes);

}  // namespace zarvo::highlight
