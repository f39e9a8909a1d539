#include "print/page_estimate.h"

#include <cmath>
#include <limits>
#include <string_view>

#include "print/unicode_text.h"

namespace folivra {

namespace {

constexpr double kWordsPerPage = 250;

// Words of the HTML with tags taken out: every tag end counts as a space, entities are not
// decoded.
std::uint64_t count_words(std::string_view html) {
  std::uint64_t words = 0;
  bool in_tag = false;
  bool in_word = false;
  for (std::size_t at = 0; at < html.size();) {
    const char32_t c = next_scalar(html, at);
    if (c == '<') {
      in_tag = true;
      continue;
    }
    if (c == '>') {
      in_tag = false;
      in_word = false;
      continue;
    }
    if (in_tag) continue;
    if (is_white_space(c)) {
      in_word = false;
    } else if (!in_word) {
      in_word = true;
      ++words;
    }
  }
  return words;
}

}  // namespace

std::uint32_t estimate_page_count(const std::vector<PdfChapter>& chapters, FrontMatter front_matter) {
  std::uint64_t words = 0;
  for (const PdfChapter& chapter : chapters) {
    if (front_matter == FrontMatter::Exclude && chapter.type == "front") continue;
    words += count_words(chapter.content);
  }
  const double pages = std::max(1.0, std::ceil(static_cast<double>(words) / kWordsPerPage));
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  return pages >= kMax ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(pages);
}

}  // namespace folivra
