#include "print/page_estimate.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lib/keyed_hash.h"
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

// What a character of set prose takes of a line on average, spaces included, in ems of the
// body text.
constexpr double kCharEm = 0.43;

// The characters of the HTML's text with tags taken out, an entity counting as one character
// and a run of white space as one. Letters and spaces, most of a book, are counted by a table;
// a tag, an entity or a byte of a longer sequence is looked at closely.
constexpr std::size_t kLongestEntity = 32;
constexpr std::array<std::uint8_t, 256> kCharacterKinds = [] {
  std::array<std::uint8_t, 256> kinds = kByteKinds;
  kinds['&'] = kOtherByte;
  kinds['>'] = kWordByte;
  return kinds;
}();

bool entity_name(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name)
    if (!(c == '#' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

std::uint64_t count_characters(std::string_view html) {
  std::uint64_t characters = 0;
  bool space = true;
  const std::size_t n = html.size();
  for (std::size_t at = 0; at < n; ++at) {
    const auto b = static_cast<unsigned char>(html[at]);
    const std::uint8_t kind = kCharacterKinds[b];
    if (kind != kOtherByte) {
      const bool white = kind == kSpaceByte;
      characters += static_cast<std::uint64_t>(!(white && space));
      space = white;
      continue;
    }
    if (b == '<') {
      const std::size_t close = html.find('>', at);
      if (close == std::string_view::npos) break;
      at = close;
      continue;
    }
    if (b == '&') {
      // An entity is one character; the search for its end looks no further than the longest.
      const std::size_t semicolon = html.substr(at, kLongestEntity + 1).find(';');
      if (semicolon != std::string_view::npos && entity_name(html.substr(at + 1, semicolon - 1))) at += semicolon;
      ++characters;
      space = false;
      continue;
    }
    if ((b & 0xC0) == 0x80) continue;  // within a longer sequence
    ++characters;
    space = false;
  }
  return characters;
}

// A chapter's opening: the sink above its heading (in points) and the heading's own lines.
constexpr double kOpeningSinkPt = 1.8 * 72;
constexpr double kHeadingLines = 3;

std::uint32_t to_pages(double pages) {
  constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
  return pages >= kMax ? std::numeric_limits<std::uint32_t>::max() : static_cast<std::uint32_t>(pages);
}

ChapterCounts count_chapter(std::string_view html) {
  ChapterCounts counts;
  counts.words = count_words(html);
  for (std::size_t at = 0; at < html.size();) {
    std::size_t end = html.find("</p>", at);
    end = end == std::string_view::npos ? html.size() : end + 4;
    counts.paragraph_characters.push_back(count_characters(html.substr(at, end - at)));
    at = end;
  }
  return counts;
}

// The counts of the chapters of the last book counted, by a keyed hash of their HTML.
struct CountedBook {
  std::mutex mutex;
  std::unordered_map<zarvo::Hash128, std::shared_ptr<const ChapterCounts>, zarvo::Hash128Hasher> by_html;
};

CountedBook& counted_book() {
  static CountedBook book;
  return book;
}

}  // namespace

BookCounts count_chapters(const std::vector<PdfChapter>& chapters) {
  std::vector<zarvo::Hash128> keys;
  keys.reserve(chapters.size());
  for (const PdfChapter& chapter : chapters) {
    zarvo::Hasher h = process_keyed_hasher();
    h.write_bytes(chapter.content);
    keys.push_back(h.finish());
  }
  CountedBook& book = counted_book();
  BookCounts counts(chapters.size());
  {
    const std::lock_guard lock(book.mutex);
    for (std::size_t i = 0; i < chapters.size(); ++i)
      if (auto it = book.by_html.find(keys[i]); it != book.by_html.end()) counts[i] = it->second;
  }
  for (std::size_t i = 0; i < chapters.size(); ++i)
    if (!counts[i]) counts[i] = std::make_shared<const ChapterCounts>(count_chapter(chapters[i].content));
  // Only this book's chapters are kept: the next export is of the same book, mostly unchanged.
  decltype(book.by_html) kept;
  for (std::size_t i = 0; i < chapters.size(); ++i) kept.emplace(keys[i], counts[i]);
  const std::lock_guard lock(book.mutex);
  book.by_html.swap(kept);
  return counts;
}

void forget_counted_chapters() {
  CountedBook& book = counted_book();
  decltype(book.by_html) none;
  const std::lock_guard lock(book.mutex);
  book.by_html.swap(none);
}

std::uint32_t expected_typeset_pages(const std::vector<PdfChapter>& chapters, FrontMatter front_matter,
                                     const BodyTextBlock& block, bool chapters_on_one_side) {
  return expected_typeset_pages(chapters, count_chapters(chapters), front_matter, block, chapters_on_one_side);
}

std::uint32_t expected_typeset_pages(const std::vector<PdfChapter>& chapters, const BookCounts& counts,
                                     FrontMatter front_matter, const BodyTextBlock& block, bool chapters_on_one_side) {
  if (!(block.width_pt > 0 && block.height_pt > 0 && block.line_pitch_pt > 0)) {
    return estimate_page_count(chapters, counts, front_matter);
  }
  const double page_lines =
      std::max(1.0, std::floor(std::max(0.0, block.height_pt - block.first_line_pt) / block.line_pitch_pt) + 1);
  const double characters_per_line = std::max(1.0, block.width_pt / (kCharEm * block.size_pt));
  const double opening_lines = kOpeningSinkPt / block.line_pitch_pt + kHeadingLines;
  // A chapter that starts on a given side leaves the page before it blank when it would not.
  const auto to_side = [&](double pages) { return chapters_on_one_side ? 2 * std::ceil(pages / 2) : pages; };
  double front = 0, body = 0, last = 0, entries = 0;
  bool contents = false;
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    const PdfChapter& chapter = chapters[i];
    if (chapter.type == "front") {
      if (front_matter == FrontMatter::Exclude) continue;
      if (chapter.template_id == "toc") {
        contents = true;
      } else {
        front += 1;
      }
      continue;
    }
    ++entries;
    // Each paragraph starts a line of its own and fills its last one only in part.
    double lines = opening_lines;
    for (const std::uint64_t characters : counts[i]->paragraph_characters)
      lines += std::ceil(static_cast<double>(characters) / characters_per_line);
    body += to_side(last);
    last = std::max(1.0, std::ceil(lines / page_lines));
  }
  body += last;
  if (contents) front += std::ceil((entries + kHeadingLines) / page_lines);
  return to_pages(std::max(1.0, (body > 0 ? to_side(front) : front) + body));
}

std::uint32_t estimate_page_count(const std::vector<PdfChapter>& chapters, FrontMatter front_matter) {
  return estimate_page_count(chapters, count_chapters(chapters), front_matter);
}

std::uint32_t estimate_page_count(const std::vector<PdfChapter>& chapters, const BookCounts& counts,
                                  FrontMatter front_matter) {
  std::uint64_t words = 0;
  for (std::size_t i = 0; i < chapters.size(); ++i) {
    if (front_matter == FrontMatter::Exclude && chapters[i].type == "front") continue;
    words += counts[i]->words;
  }
  return to_pages(std::max(1.0, std::ceil(static_cast<double>(words) / kWordsPerPage)));
}

}  // namespace folivra
