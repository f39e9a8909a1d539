#include "zarvo/text/engine/break_opportunities.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <utility>
#include <vector>
#include <mutex>
#include <stdexcept>

#include "zarvo/syntax/lexer.h"
#include "zarvo/text/engine/hyphenation.h"
#include "zarvo/text/engine/utf16_text.h"

namespace zarvo {
namespace {

enum class Segmenter { General, ChineseJapanese };

// The process-wide segmenters, built once (strict line breaking); each thread works on its
// own copy, since a segmenter holds the text it walks.
const icu::BreakIterator& prototype(Segmenter which) {
  static std::once_flag once[2];
  static std::unique_ptr<icu::BreakIterator> iters[2];
  const int i = which == Segmenter::General ? 0 : 1;
  std::call_once(once[i], [&] {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(which == Segmenter::General ? "en@lb=strict" : "ja@lb=strict");
    iters[i].reset(icu::BreakIterator::createLineInstance(locale, status));
    if (U_FAILURE(status) || !iters[i]) throw std::logic_error("the line segmenter's data cannot be loaded");
  });
  return *iters[i];
}

icu::BreakIterator& thread_segmenter(Segmenter which) {
  thread_local std::unique_ptr<icu::BreakIterator> mine[2];
  const int i = which == Segmenter::General ? 0 : 1;
  if (!mine[i]) mine[i].reset(prototype(which).clone());
  if (!mine[i]) throw std::logic_error("the line segmenter cannot be copied");
  return *mine[i];
}

// ASCII is answered here: its letters are the only alphabetic characters of it, and none of
// it is of a glue class.
bool is_alphabetic(char32_t c) {
  if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

std::int32_t line_break_class(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(analysis_char(c)), UCHAR_LINE_BREAK);
}

bool is_mandatory_class(char32_t c) {
  // In ASCII: the line feed, the line and form tabulations and the carriage return.
  if (c < 0x80) return c >= U'\n' && c <= U'\r';
  switch (line_break_class(c)) {
    case U_LB_MANDATORY_BREAK:
    case U_LB_CARRIAGE_RETURN:
    case U_LB_LINE_FEED:
    case U_LB_NEXT_LINE:
      return true;
    default:
      return false;
  }
}

enum class LinkCharKind { Letter, Digit, Opener, Other };

LinkCharKind link_char_kind(char32_t c) {
  if (is_alphabetic(c)) return LinkCharKind::Letter;
  const auto cat = u_charType(static_cast<UChar32>(c));
  if (cat == U_DECIMAL_DIGIT_NUMBER || cat == U_LETTER_NUMBER || cat == U_OTHER_NUMBER) return LinkCharKind::Digit;
  if (c == U'(' || c == U'[') return LinkCharKind::Opener;
  return LinkCharKind::Other;
}

// The word in [last, point): trailing characters that are not letters (spaces, punctuation) do
// not take part, nor do leading ones (an opening quote), so that the patterns see the word's
// edges. Empty when it holds no letter.
std::pair<std::size_t, std::size_t> word_bounds(std::string_view text, std::size_t last, std::size_t point) {
  std::size_t word_end = point;
  while (word_end > last) {
    const auto [c, len] = decode_utf8_before(text, word_end);
    if (is_alphabetic(c)) break;
    word_end -= len;
  }
  std::size_t word_start = last;
  while (word_start < word_end) {
    const auto [c, len] = decode_utf8_at(text, word_start);
    if (is_alphabetic(c)) break;
    word_start += len;
  }
  return {word_start, word_end};
}

// The language the patterns are asked for at a byte: the paragraph's, else its text item's.
// None when it cannot have patterns (they are known by two-letter codes).
std::optional<std::string_view> patterns_lang(const BreakSource& source, std::size_t at) {
  std::optional<std::string_view> lang = source.lang();
  if (!lang) lang = source.lang_at(at);
  if (!lang || lang->size() != 2) return std::nullopt;
  return lang;
}

void word_hyphenation_points(const BreakSource& source, std::size_t last, std::size_t point,
                             FunctionRef<void(std::size_t, BreakKind)> consumer) {
  const std::string_view text = source.text();
  const auto [word_start, word_end] = word_bounds(text, last, point);
  if (word_start >= word_end) return;
  // A language without patterns has no points (`hyphenation_points_view` is empty for it).
  const std::optional<std::string_view> lang = patterns_lang(source, last);
  if (!lang) return;

  const std::optional<bool> paragraph_hyphenate = source.hyphenate();
  // The points are copied out of the thread's memory of words: the consumer may hyphenate too.
  const auto found = hyphenation_points_view(text.substr(word_start, word_end - word_start), *lang);
  std::array<std::size_t, 64> local;
  std::vector<std::size_t> many;
  std::span<const std::size_t> points;
  if (found.size() <= local.size()) {
    std::copy(found.begin(), found.end(), local.begin());
    points = std::span<const std::size_t>(local.data(), found.size());
  } else {
    many.assign(found.begin(), found.end());
    points = many;
  }
  for (std::size_t at : points) {
    const std::size_t offset = word_start + at;
    if (!paragraph_hyphenate && source.hyphenate_at(offset) != true) continue;
    if (is_glue_class(decode_utf8_before(text, offset).c)) continue;
    consumer(offset, BreakKind::Hyphen);
  }
}

}  // namespace

bool is_glue_class(char32_t c) noexcept {
  if (c < 0x80) return false;
  switch (line_break_class(c)) {
    case U_LB_GLUE:
    case U_LB_WORD_JOINER:
    case U_LB_ZWJ:
      return true;
    default:
      return false;
  }
}

void link_break_opportunities(std::string_view link, FunctionRef<void(std::size_t)> consumer) {
  std::size_t offset = 0;
  LinkCharKind prev = LinkCharKind::Other;
  for (std::size_t end = 0; end < link.size();) {
    const auto [c, len] = decode_utf8_at(link, end);
    const LinkCharKind kind = link_char_kind(c);
    const bool due = end > 0 && prev != LinkCharKind::Opener &&
                     ((kind == LinkCharKind::Other && prev == LinkCharKind::Other) ||
                      (kind != LinkCharKind::Other && kind != prev));
    if (due) {
      if (end - offset < 16) {
        consumer(end);
        offset = end;
      } else {
        // A long piece breaks anywhere.
        while (offset < end) {
          offset += decode_utf8_at(link, offset).len;
          consumer(offset);
        }
      }
    }
    prev = kind;
    end += len;
  }
}

void for_each_emergency_break(const BreakSource& source, std::size_t start, std::size_t end, EmergencyBreaks which,
                              FunctionRef<void(std::size_t, BreakKind)> consumer) {
  const std::string_view text = source.text();
  end = std::min(end, text.size());
  if (start >= end) return;
  if (which == EmergencyBreaks::Hyphens) {
    // Text that hyphenates was offered its points already: the piece lies between two of them.
    const std::optional<bool> setting = source.hyphenate();
    if (setting ? *setting : source.hyphenate_at(start) == true) return;
    const auto [word_start, word_end] = word_bounds(text, start, end);
    if (word_start >= word_end) return;
    // Only a word of letters: an address, a number or a code is not hyphenated.
    for (std::size_t at = word_start; at < word_end;) {
      const auto [c, len] = decode_utf8_at(text, at);
      if (!is_alphabetic(c)) return;
      at += len;
    }
    const std::optional<std::string_view> lang = patterns_lang(source, start);
    if (!lang) return;
    const auto found = hyphenation_points_view(text.substr(word_start, word_end - word_start), *lang);
    const std::vector<std::size_t> points(found.begin(), found.end());
    for (const std::size_t at : points) {
      const std::size_t offset = word_start + at;
      if (!is_glue_class(decode_utf8_before(text, offset).c)) consumer(offset, BreakKind::Hyphen);
    }
    return;
  }
  thread_local std::unique_ptr<icu::BreakIterator> graphemes;
  if (!graphemes) {
    UErrorCode status = U_ZERO_ERROR;
    graphemes.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !graphemes) throw std::logic_error("the grapheme segmenter's data cannot be loaded");
  }
  const std::string_view piece = text.substr(start, end - start);
  const Utf16Text utf16(piece);
  const icu::UnicodeString alias(false, reinterpret_cast<const UChar*>(utf16.data()), utf16.length());
  graphemes->setText(alias);
  graphemes->first();
  for (std::int32_t next = graphemes->next(); next != icu::BreakIterator::DONE; next = graphemes->next()) {
    const std::size_t at = utf16.to_utf8(next);
    if (at >= piece.size()) break;
    // Glue holds on both sides: a no-break space never starts a line either.
    if (!is_glue_class(decode_utf8_before(piece, at).c) && !is_glue_class(decode_utf8_at(piece, at).c))
      consumer(start + at, BreakKind::Optional);
  }
}

void for_each_break_opportunity(const BreakSource& source, FunctionRef<void(std::size_t, BreakKind)> consumer) {
  const std::string_view text = source.text();
  if (text.empty()) return;
  const std::optional<std::string_view> lang = source.lang();
  const Segmenter which = lang && (*lang == "zh" || *lang == "ja") ? Segmenter::ChineseJapanese : Segmenter::General;
  const Utf16Text utf16(text);
  const icu::UnicodeString alias(false, reinterpret_cast<const UChar*>(utf16.data()), utf16.length());
  icu::BreakIterator& segmenter = thread_segmenter(which);
  segmenter.setText(alias);
  segmenter.first();

  const std::optional<bool> hyphenate_setting = source.hyphenate();
  const bool hyphenate = !hyphenate_setting || *hyphenate_setting;
  std::size_t last = 0;
  std::size_t skip_before = 0;  // segmenter opportunities inside a link are discarded
  std::optional<std::size_t> link_checked;
  std::size_t point = 0;
  bool have_point = false;
  while (true) {
    // 1. Link check, once per reported opportunity.
    if (link_checked != last) {
      link_checked = last;
      const std::string_view rest = text.substr(last);
      if ((last >= 3 && text.substr(0, last).ends_with("://")) || (rest.size() >= 4 && rest.starts_with("www."))) {
        const std::size_t link_len = syntax::link_prefix(rest).len;
        link_break_opportunities(rest.substr(0, link_len),
                                 [&](std::size_t p) { consumer(last + p, BreakKind::Optional); });
        skip_before = last + link_len;
      }
    }
    // 2. The segmenter's next opportunity.
    have_point = false;
    while (true) {
      const std::int32_t next = segmenter.next();
      if (next == icu::BreakIterator::DONE) break;
      point = utf16.to_utf8(next);
      if (point < skip_before) continue;
      have_point = true;
      break;
    }
    if (!have_point) break;
    // 3. Nothing before it.
    if (point == 0) continue;
    // 4. Kind.
    BreakKind kind = BreakKind::Optional;
    if (point == text.size()) {
      kind = BreakKind::Mandatory;
    } else {
      const char32_t before = decode_utf8_before(text, point).c;
      if (is_glue_class(before)) continue;
      if (is_mandatory_class(before)) kind = BreakKind::Mandatory;
    }
    // 5. Hyphenation of the word before it.
    if (hyphenate && last < point) word_hyphenation_points(source, last, point, consumer);
    // 6. Report.
    consumer(point, kind);
    last = point;
  }
  // The segmenter always ends at the text's end; a guard in case its data says otherwise.
  if (last != text.size()) consumer(text.size(), BreakKind::Mandatory);
}

}  // namespace zarvo
