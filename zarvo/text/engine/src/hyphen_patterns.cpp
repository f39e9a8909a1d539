/*
 * Finds the byte offsets at which a UTF-8 word may be hyphenated, from a file of letter patterns
 * with digits between the letters. Parsing fills one or two tries and seals them after the last
 * insert, since lookups read the sorted flat arrays that sealing builds. Hyphenation runs the
 * compound trie over the word, cuts it at the points found, then runs the syllable trie over each
 * part. Where patterns overlap, the highest digit at a gap wins, and an odd one allows a break.
 */
#include "hyphen_patterns.h"

#include <algorithm>
#include <charconv>

namespace zarvo {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The line must start with the keyword, which is cut off by its length alone. Text that is no
// number, or one too large for an int, gives 0, because from_chars then leaves v untouched.
int keyword_number(std::string_view line, std::string_view keyword) {
  int v = 0;
  std::string_view rest = trim(line.substr(keyword.size()));
  std::from_chars(rest.data(), rest.data() + rest.size(), v);
  return v;
}

// Character counts of the word's bytes before each offset.
std::vector<int> char_counts(std::string_view word) {
  std::vector<int> count(word.size() + 1, 0);
  int n = 0;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // Stored before the character is counted, so a two-byte letter followed by a one-byte letter
    // gives 0, 1, 1, 2.
    count[i] = n;
    if (!is_continuation(word[i])) ++n;
  }
  count[word.size()] = n;
  return count;
}

// Odd marks of one trie over a part of the word, as offsets into the part, kept when at least
// `left` characters precede and `right` follow.
void points_in(const PatternTrie& trie, std::string_view part, int left, int right, std::size_t base,
               std::vector<std::size_t>& out) {
  if (trie.empty() || part.empty()) return;
  // The dots let a pattern that begins or ends with a dot match only at that edge of the part.
  // They also shift indexes by one: with pattern a1b and part "cab", the text is ".cab.", a sits
  // at 2, marks[3] becomes 1, and p = 2 is reported, between a and b.
  std::string dotted;
  dotted.reserve(part.size() + 2);
  dotted += '.';
  dotted += part;
  dotted += '.';
  // One entry more than the text has bytes, since a digit after a pattern's last letter can point
  // just past the closing dot.
  std::vector<std::uint8_t> marks(dotted.size() + 1, 0);
  trie.apply(dotted, marks);
  const std::vector<int> count = char_counts(part);
  const int total = count[part.size()];
  for (std::size_t p = 1; p < part.size(); ++p) {
    if (is_continuation(part[p]) || (marks[p + 1] & 1) == 0) continue;
    if (count[p] < left || total - count[p] < right) continue;
    out.push_back(base + p);
  }
}

}  // namespace

void PatternTrie::insert(std::string_view letters, const std::vector<std::pair<std::uint8_t, std::uint8_t>>& values) {
  std::uint32_t node = 0;
  for (char ch : letters) {
    const auto byte = static_cast<std::uint8_t>(ch);
    std::uint32_t next = 0;
    for (const Kid& k : building_[node])
      if (k.byte == byte) next = k.node;
    // 0 can stand for "no child" because node 0 is the root, which is never a child.
    if (next == 0) {
      next = static_cast<std::uint32_t>(nodes_.size());
      nodes_.push_back({});
      building_.emplace_back();
      // The list is indexed again here, as growing building_ may have moved the lists.
      building_[node].push_back({byte, next});
    }
    node = next;
  }
  // Letters inserted a second time replace the node's values; the earlier ones stay in values_ but
  // are no longer reached.
  nodes_[node].values_begin = static_cast<std::uint32_t>(values_.size());
  nodes_[node].values_count = static_cast<std::uint32_t>(values.size());
  values_.insert(values_.end(), values.begin(), values.end());
}

// Puts each node's children side by side in kids_, in byte order, as the binary search in child
// needs. The build lists are dropped, so no insert may follow.
void PatternTrie::seal() {
  kids_.clear();
  for (std::size_t n = 0; n < nodes_.size(); ++n) {
    auto& kids = building_[n];
    std::sort(kids.begin(), kids.end(), [](const Kid& a, const Kid& b) { return a.byte < b.byte; });
    nodes_[n].kids_begin = static_cast<std::uint32_t>(kids_.size());
    nodes_[n].kids_count = static_cast<std::uint32_t>(kids.size());
    kids_.insert(kids_.end(), kids.begin(), kids.end());
  }
  building_.clear();
  building_.shrink_to_fit();
}

std::uint32_t PatternTrie::child(std::uint32_t node, std::uint8_t byte) const noexcept {
  const Node& n = nodes_[node];
  const Kid* first = kids_.data() + n.kids_begin;
  const Kid* last = first + n.kids_count;
  const Kid* it = std::lower_bound(first, last, byte, [](const Kid& k, std::uint8_t b) { return k.byte < b; });
  return it != last && it->byte == byte ? it->node : 0;
}

void PatternTrie::apply(std::string_view text, std::vector<std::uint8_t>& marks) const {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A match starts only at the first byte of a character, never inside one.
    if (is_continuation(text[i])) continue;
    std::uint32_t node = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
      node = child(node, static_cast<std::uint8_t>(text[j]));
      if (node == 0) break;
      const Node& n = nodes_[node];
      for (std::uint32_t v = 0; v < n.values_count; ++v) {
        const auto [offset, value] = values_[n.values_begin + v];
        std::uint8_t& m = marks[i + offset];
        // If a1b gives a gap 1 and ca2b gives it 2, the result is 2, which is even and forbids the
        // break, whatever the order of matching.
        m = std::max(m, value);
      }
    }
  }
}

HyphenPatterns parse_hyphen_patterns(std::string_view file, int left_min, int right_min) {
  HyphenPatterns out;
  out.left_min = left_min;
  out.right_min = right_min;
  PatternTrie* level = &out.syllables;
  bool has_next_level = false;
  // Patterns before NEXTLEVEL go to the compound level only when the file has one.
  has_next_level = file.find("\nNEXTLEVEL") != std::string_view::npos;
  // Without a second level the compound trie stays empty, and hyphenate_with treats the whole word
  // as one part.
  if (has_next_level) level = &out.compound;
  // The file's first line is passed over and never read as a pattern.
  std::size_t at = file.find('\n');
  at = at == std::string_view::npos ? file.size() : at + 1;
  std::string letters;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> values;
  while (at < file.size()) {
    std::size_t eol = file.find('\n', at);
    if (eol == std::string_view::npos) eol = file.size();
    const std::string_view line = trim(file.substr(at, eol - at));
    at = eol + 1;
    if (line.empty() || line[0] == '%' || line[0] == '#') continue;
    if (line.starts_with("NEXTLEVEL")) {
      level = &out.syllables;
      continue;
    }
    if (line.starts_with("LEFTHYPHENMIN")) {
      // The file can raise the caller's minimum but not lower it; the compound minimums below are
      // taken as they stand.
      out.left_min = std::max(out.left_min, keyword_number(line, "LEFTHYPHENMIN"));
      continue;
    }
    if (line.starts_with("RIGHTHYPHENMIN")) {
      out.right_min = std::max(out.right_min, keyword_number(line, "RIGHTHYPHENMIN"));
      continue;
    }
    if (line.starts_with("COMPOUNDLEFTHYPHENMIN")) {
      out.compound_left_min = keyword_number(line, "COMPOUNDLEFTHYPHENMIN");
      continue;
    }
    if (line.starts_with("COMPOUNDRIGHTHYPHENMIN")) {
      out.compound_right_min = keyword_number(line, "COMPOUNDRIGHTHYPHENMIN");
      continue;
    }
    if (line.starts_with("NOHYPHEN")) continue;
    // A pattern that changes the spelling at its break ("ff1f/ff=f,...") cannot be honoured
    // by breaking alone; such patterns are left out.
    if (line.find('/') != std::string_view::npos) continue;
    const std::string_view pattern = line.substr(0, line.find_first_of(" \t"));
    letters.clear();
    values.clear();
    bool bad = false;
    for (char ch : pattern) {
      if (ch >= '0' && ch <= '9') {
        // An offset is stored in one byte, so a digit after more than 255 bytes of letters rejects
        // the pattern.
        if (letters.size() > 255) {
          bad = true;
          break;
        }
        values.emplace_back(static_cast<std::uint8_t>(letters.size()), static_cast<std::uint8_t>(ch - '0'));
      } else {
        letters += ch;
      }
    }
    if (bad || letters.empty() || letters.size() > 255) continue;
    // Marks start at 0 and only rise, so a zero digit could change nothing.
    std::erase_if(values, [](const auto& v) { return v.second == 0; });
    level->insert(letters, values);
  }
  out.compound.seal();
  out.syllables.seal();
  return out;
}

std::vector<std::size_t> hyphenate_with(const HyphenPatterns& patterns, std::string_view word) {
  std::vector<std::size_t> out;
  if (word.empty()) return out;
  // The compound level cuts the word into parts; each part then gets its syllables, with the
  // compound minimums at the inner edges.
  std::vector<std::size_t> joints;
  points_in(patterns.compound, word, patterns.left_min, patterns.right_min, 0, joints);
  std::size_t part_start = 0;
  // One turn more than there are joints, for the last part. A 10-byte word with a joint at 4 gives
  // 0 to 4 and 4 to 10; the second part uses compound_left_min on its left and right_min on its
  // right.
  for (std::size_t k = 0; k <= joints.size(); ++k) {
    const std::size_t part_end = k < joints.size() ? joints[k] : word.size();
    const int left = part_start == 0 ? patterns.left_min : patterns.compound_left_min;
    const int right = part_end == word.size() ? patterns.right_min : patterns.compound_right_min;
    points_in(patterns.syllables, word.substr(part_start, part_end - part_start), left, right, part_start, out);
    if (k < joints.size()) out.push_back(joints[k]);
    part_start = part_end;
  }
  // Inner points near the word's ends obey the word's minimums too.
  const std::vector<int> count = char_counts(word);
  const int total = count[word.size()];
  std::erase_if(out, [&](std::size_t p) { return count[p] < patterns.left_min || total - count[p] < patterns.right_min; });
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace zarvo
