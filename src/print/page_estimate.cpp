#include "print/page_estimate.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "print/unicode_text.h"

namespace folivra {

namespace {

constexpr double kWordsPerPage = 250;

// What a byte is to the word count: a letter of a word, white space, or one to look at closely
// (a tag's bracket, the first byte of a longer sequence).
constexpr std::uint8_t kWordByte = 0, kSpaceByte = 1, kOtherByte = 2;
constexpr std::array<std::uint8_t, 256> kByteKinds = [] {
  std::array<std::uint8_t, 256> kinds{};
  kinds.fill(kWordByte);
  for (std::size_t b = 0x80; b < 256; ++b) kinds[b] = kOtherByte;
  for (std::size_t b = 0x09; b <= 0x0D; ++b) kinds[b] = kSpaceByte;
  kinds[' '] = kSpaceByte;
  kinds['<'] = kOtherByte;
  kinds['>'] = kOtherByte;
  return kinds;
}();

// Words of the HTML with tags taken out: every tag end counts as a space, entities are not
// decoded. A book is mostly ASCII letters and spaces, counted without a branch per byte; a tag
// is passed over to its end at once (an unclosed one runs to the end of the text).
std::uint64_t count_words(std::string_view html) {
  std::uint64_t words = 0;
  bool in_word = false;
  const std::size_t n = html.size();
  for (std::size_t at = 0; at < n;) {
    const std::uint8_t kind = kByteKinds[static_cast<unsigned char>(html[at])];
    if (kind != kOtherByte) {
      const bool space = kind == kSpaceByte;
      words += static_cast<std::uint64_t>(!space && !in_word);
      in_word = !space;
      ++at;
      continue;
    }
    const char32_t c = next_scalar(html, at);
    if (c == '<') {
      const std::size_t close = html.find('>', at);
      if (close == std::string_view::npos) break;
      at = close + 1;
      in_word = false;
    } else if (c == '>' || is_white_space(c)) {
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
