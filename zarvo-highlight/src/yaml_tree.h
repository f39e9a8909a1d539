#pragma once

// A YAML document as a tree of scalars, sequences and mappings. Aliases share the node they
// name; the size of the tree with every alias expanded is bounded, as is the nesting depth,
// so a file cannot make the walks over it endless.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarvo::highlight {

struct YamlNode;
using YamlRef = std::shared_ptr<const YamlNode>;

struct YamlNode {
  enum class Kind { Scalar, Sequence, Mapping } kind = Kind::Scalar;
  std::string scalar;
  bool plain = false;  // an unquoted scalar (true/false/numbers are plain)
  std::vector<YamlRef> items;
  std::vector<std::pair<YamlRef, YamlRef>> entries;
  std::size_t weight = 1;  // nodes with aliases expanded

  bool is_scalar() const { return kind == Kind::Scalar; }
  bool is_seq() const { return kind == Kind::Sequence; }
  bool is_map() const { return kind == Kind::Mapping; }
  // The value under a scalar key of a mapping.
  const YamlNode* get(std::string_view key) const;
};

inline constexpr std::size_t kMaxYamlWeight = 1'000'000;
inline constexpr std::size_t kMaxYamlDepth = 128;

// The first document of the text; an empty text is an empty scalar.
std::expected<YamlRef, std::string> parse_yaml(std::string_view text);

}  // namespace zarvo::highlight
