/*
 * Strips the title from the front, word, white space, then digits, and compares what is left with
 * the chapter's number.
 */
#include "lib/chapter_label.h"

#include <charconv>

namespace folivra {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool title_repeats_label(std::string_view title, std::uint32_t number) {
  while (!title.empty() && is_space(title.front())) title.remove_prefix(1);
  while (!title.empty() && is_space(title.back())) title.remove_suffix(1);
  constexpr std::string_view kWord = "chapter";
  // Rejects a bare "chapter" too, so a character is left for the white space test after the word.
  if (title.size() <= kWord.size()) return false;
  for (std::size_t i = 0; i < kWord.size(); ++i)
    if ((title[i] | 0x20) != kWord[i]) return false;
  title.remove_prefix(kWord.size());
  if (!is_space(title.front())) return false;
  while (!title.empty() && is_space(title.front())) title.remove_prefix(1);
  if (title.empty() || title.front() < '0' || title.front() > '9') return false;
  // Sixty-four bits keep 4294967299 from wrapping to 3. The number must end the title: "Chapter
  // 03" matches 3, "Chapter 3: Home" does not.
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(title.data(), title.data() + title.size(), value);
  return ec == std::errc() && end == title.data() + title.size() && value == number;
}

}  // namespace folivra
