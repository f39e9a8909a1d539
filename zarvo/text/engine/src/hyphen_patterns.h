#pragma once

// Liang's hyphenation patterns in a compact trie, read from the usual word-processor pattern
// file (first line the character set, then patterns such as "1ba", "a1b2c", ".ex1"). A file may
// hold two levels, the first for the boundaries of compound words and the second (after
// "NEXTLEVEL") for the syllables of each part.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

class PatternTrie {
 public:
  void insert(std::string_view letters, const std::vector<std::pair<std::uint8_t, std::uint8_t>>& values);
  // Sorts the children for lookup; call once after the last insert.
  void seal();
  bool empty() const noexcept { return nodes_.size() <= 1; }
  // Raises `marks[i + offset]` to each matching pattern's value, for every start i of `text`
  // (`marks` has text.size() + 1 entries).
  void apply(std::string_view text, std::vector<std::uint8_t>& marks) const;

 private:
  struct Node {
    std::uint32_t kids_begin = 0;
    std::uint32_t kids_count = 0;
    std::uint32_t values_begin = 0;
    std::uint32_t values_count = 0;
  };
  struct Kid {
    std::uint8_t byte;
    std::uint32_t node;
  };
  std::uint32_t child(std::uint32_t node, std::uint8_t byte) const noexcept;
  std::vector<Node> nodes_{Node{}};
  std::vector<std::vector<Kid>> building_{{}};
  std::vector<Kid> kids_;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> values_;
};

struct HyphenPatterns {
  PatternTrie compound;   // first level: where compound words join (may be empty)
  PatternTrie syllables;  // second level, or the only one
  int left_min = 2;
  int right_min = 2;
  int compound_left_min = 2;
  int compound_right_min = 2;
};

// Reads a pattern file already converted to UTF-8 (its first line is skipped). The minimums
// of the file raise the given ones.
HyphenPatterns parse_hyphen_patterns(std::string_view utf8_file, int left_min, int right_min);

// The byte offsets after which the lower-case word may break.
std::vector<std::size_t> hyphenate_with(const HyphenPatterns& patterns, std::string_view word);

}  // namespace zarvo
