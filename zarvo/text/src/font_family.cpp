/*
 * Reduces a font's family name to the part its styles share, by cutting style words off the end.
 * White space and leading dots go first; then each round works on a lower-case copy and shortens
 * it by whole words until a round removes nothing. The copy serves only for matching: its final
 * length says how much of the original spelling is returned.
 */
#include "zarvo/text/font_family.h"

#include <array>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace zarvo {
namespace {

constexpr std::array<std::string_view, 29> kSuffixes = {
    "normal", "italic", "oblique", "slanted", "thin", "th", "hairline", "light", "lt", "regular",
    "medium", "med", "md", "bold", "bd", "demi", "extb", "black", "blk", "bk", "heavy", "narrow",
    "condensed", "cond", "cn", "cd", "compressed", "expanded", "exp"};
// The search stops at the first match, so "ex" must stand before "x": for "foo ex", a match on "x"
// would leave "foo e", which ends in no separator, and nothing would be cut.
constexpr std::array<std::string_view, 10> kModifiers = {"extra", "ext", "ex", "x", "semi",
                                                         "sem", "sm", "demi", "dem", "ultra"};

bool is_separator(char c) { return c == ' ' || c == '-' || c == '_'; }

// Unicode white space trimmed from both ends.
std::string_view trim_white_space(std::string_view s) {
  auto at = [&](std::int32_t& i) {
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, static_cast<std::int32_t>(s.size()), c);
    return c;
  };
  std::int32_t start = 0;
  while (start < static_cast<std::int32_t>(s.size())) {
    std::int32_t next = start;
    if (!u_isUWhiteSpace(at(next))) break;
    start = next;
  }
  std::int32_t end = start, last_kept = start;
  while (end < static_cast<std::int32_t>(s.size())) {
    // Ill-formed bytes decode to a negative value, which is not white space, so they are kept.
    if (!u_isUWhiteSpace(at(end))) last_kept = end;
  }
  return s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(last_kept - start));
}

}  // namespace

std::string typographic_family(std::string_view name) {
  std::string_view family = trim_white_space(name);
  while (!family.empty() && family.front() == '.') family.remove_prefix(1);

  // Only ASCII letters change, so both strings keep the same byte length and a length found in one
  // is valid in the other.
  std::string lower(family);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::string_view trimmed = lower;
  for (;;) {
    const std::size_t len = trimmed.size();
    std::string_view t = trimmed;
    // Cut style words off the end, first match in list order each time.
    bool cut = false;
    // Joined words fall in one round: "foo bolditalic" becomes "foo bold", then "foo ".
    for (bool again = true; again;) {
      again = false;
      for (std::string_view suffix : kSuffixes) {
        if (t.ends_with(suffix)) {
          t.remove_suffix(suffix.size());
          cut = again = true;
          break;
        }
      }
    }
    // A name made of style words alone, such as "Bold", is kept whole.
    if (!cut || t.empty()) break;
    // Only a word standing after a separator counts as removed.
    if (is_separator(t.back())) {
      t.remove_suffix(1);
      trimmed = t;
    }
    // A modifier before the word ("extra bold", "semi bold") goes with it.
    for (std::string_view modifier : kModifiers) {
      if (!t.ends_with(modifier)) continue;
      std::string_view before = t.substr(0, t.size() - modifier.size());
      if (!before.empty() && is_separator(before.back())) trimmed = before.substr(0, before.size() - 1);
      break;
    }
    // "foobold" ends here uncut, since neither a separator nor a modifier vouched for the word.
    if (trimmed.size() >= len) break;
  }
  return std::string(family.substr(0, trimmed.size()));
}

}  // namespace zarvo
