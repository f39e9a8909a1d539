/*
 * Keeps a list of font descriptions and picks the closest one, either within a named family or, as
 * a fallback, among all that hold a given character. Pushing a description appends it to the list
 * and files its position under the lowercased family name; selections return such positions. Both
 * selections rank faces by the same style, width and weight distance, and the fallback puts
 * likeness to another font before it. Character coverage is a list of run lengths, which the
 * coverage functions build and walk.
 */
#include "zarvo/text/font_book.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <tuple>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/unistr.h>

#include "zarvo/utils/utf8.h"

namespace zarvo {

// Shows at most the first eight characters, so a long run of uncovered text does not swell the
// message.
std::string uncovered_chars_message(std::span<const char32_t> chars) {
  std::string out = "no font could be found for some characters: ";
  for (std::size_t i = 0; i < chars.size() && i < 8; ++i) utf8_append(out, chars[i]);
  return out;
}

// Turns code points in any order, duplicates included, into run lengths that alternate between
// absent and present, starting with absent. The points 3, 4, 5 and 9 become 3, 3, 3, 1: skip
// three, hold three, skip three, hold one.
Coverage coverage_from_codepoints(std::vector<std::uint32_t> codepoints) {
  std::sort(codepoints.begin(), codepoints.end());
  codepoints.erase(std::unique(codepoints.begin(), codepoints.end()), codepoints.end());
  Coverage runs;
  std::uint32_t cursor = 0;
  for (std::uint32_t c : codepoints) {
    // The empty test matters for code point 0, which equals the starting cursor: it must open with
    // an absent run of length 0 to keep the alternation.
    if (c == cursor && !runs.empty()) {
      ++runs.back();
    } else {
      runs.push_back(c - cursor);
      runs.push_back(1);
    }
    cursor = c + 1;
  }
  return runs;
}

// Walks the runs until one ends past c. With runs 3, 3, 3, 1, the point 4 falls in the second run
// and is present, 7 in the third and is absent. Points after the last run are absent.
bool coverage_contains(const Coverage& coverage, std::uint32_t c) {
  std::uint64_t start = 0;
  bool present = false;
  for (std::uint32_t n : coverage) {
    if (c < start + n) return present;
    present = !present;
    start += n;
  }
  return false;
}

// The characters must be in ascending order, since the walk does not go back; duplicates do no
// harm. An empty list is covered, and a character beyond the last run is not.
bool coverage_contains_all(const Coverage& coverage, std::span<const std::uint32_t> chars) {
  // One walk over the runs and the characters together.
  std::uint64_t start = 0;
  bool present = false;
  auto c = chars.begin();
  for (const std::uint32_t n : coverage) {
    const std::uint64_t end = start + n;
    for (; c != chars.end() && *c < end; ++c)
      if (!present) return false;
    present = !present;
    start = end;
  }
  return c == chars.end();
}

// Expects ascending characters too, and held at least as long as chars. It only ever sets entries
// to true, so calls with several coverages add up to their union.
void coverage_mark(const Coverage& coverage, std::span<const std::uint32_t> chars, std::vector<bool>& held) {
  std::uint64_t start = 0;
  bool present = false;
  std::size_t c = 0;
  for (const std::uint32_t n : coverage) {
    const std::uint64_t end = start + n;
    for (; c < chars.size() && chars[c] < end; ++c)
      if (present) held[c] = true;
    present = !present;
    start = end;
  }
}

// Lowercases by the root locale, so a key does not depend on the user's language. The lookups in
// alias and select take keys as they are, so callers must fold names with this first.
std::string font_family_key(std::string_view family) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(family.data(), static_cast<std::int32_t>(family.size())));
  std::string out;
  u.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

void FontBook::push(FontInfo info) {
  // The position is taken before the description is appended, and the family is read before info
  // is moved from; both depend on this order.
  families_[font_family_key(info.family)].push_back(infos_.size());
  infos_.push_back(std::move(info));
}

const FontInfo* FontBook::info(std::size_t index) const {
  return index < infos_.size() ? &infos_[index] : nullptr;
}

// Does nothing when the family is unknown or the alias is already a family. The positions are
// copied, so faces pushed to the family later do not appear under the alias.
void FontBook::alias(std::string_view alias_key, std::string_view family_key) {
  auto it = families_.find(family_key);
  if (it == families_.end() || families_.contains(alias_key)) return;
  std::vector<std::size_t> indices = it->second;
  families_.emplace(std::string(alias_key), std::move(indices));
}

namespace {

// Style first, then width, then weight; smaller is closer.
std::tuple<int, double, std::uint16_t> distance(FontVariant face, FontVariant want) {
  // 0 for the same style, 1 when both are slanted but differ, 2 when just one is. For an italic of
  // weight 400, an oblique of 700 thus beats an upright of 400.
  const int style = face.style == want.style ? 0
                    : (face.style != FontStyle::Normal && want.style != FontStyle::Normal) ? 1
                                                                                           : 2;
  const double stretch = std::abs(face.stretch / 1000.0 - want.stretch / 1000.0);
  const auto weight = static_cast<std::uint16_t>(face.weight > want.weight ? face.weight - want.weight
                                                                           : want.weight - face.weight);
  return {style, stretch, weight};
}

}  // namespace

std::optional<std::size_t> FontBook::select(std::string_view family, FontVariant variant) const {
  auto it = families_.find(family);
  if (it == families_.end() || it->second.empty()) return std::nullopt;
  std::size_t best = it->second.front();
  auto best_key = distance(infos_[best].variant, variant);
  for (std::size_t i : it->second) {
    auto key = distance(infos_[i].variant, variant);
    if (key < best_key) best = i, best_key = key;  // ties keep the earlier face
  }
  return best;
}

namespace {

// The words of a name (segments with a letter or digit), in order.
std::vector<std::string> name_words(std::string_view name) {
  std::vector<std::string> words;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) return words;
  const icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
  it->setText(u);
  for (std::int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE;
       start = end, end = it->next()) {
    // The piece borrows the text of u instead of copying it, so u must stay unchanged while it is
    // in use.
    const icu::UnicodeString piece = u.tempSubStringBetween(start, end);
    bool wordlike = false;
    for (std::int32_t i = 0; i < piece.length();) {
      const UChar32 c = piece.char32At(i);
      if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || u_isdigit(c) || u_charType(c) == U_LETTER_NUMBER ||
          u_charType(c) == U_OTHER_NUMBER) {
        wordlike = true;
        break;
      }
      i += U16_LENGTH(c);
    }
    if (!wordlike) continue;
    std::string utf8;
    piece.toUTF8String(utf8);
    words.push_back(std::move(utf8));
  }
  return words;
}

// Counts equal words from the start and stops at the first difference, minding case. "Alder Sans
// Mono" and "Alder Sans Arabic" share two.
std::size_t shared_leading_words(std::string_view a, std::string_view b) {
  const auto wa = name_words(a), wb = name_words(b);
  std::size_t n = 0;
  while (n < wa.size() && n < wb.size() && wa[n] == wb[n]) ++n;
  return n;
}

std::optional<UChar32> first_non_space(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto size = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(p, i, size, c);
    // Malformed UTF-8 yields a negative value and is passed over like white space. Text with
    // nothing else gives nullopt, and then no fallback is chosen.
    if (c >= 0 && !u_isUWhiteSpace(c)) return c;
  }
  return std::nullopt;
}

}  // namespace

// Only the first character that is not white space decides, so the chosen face may lack later
// ones. Positions listed in skip are passed over, which lets a caller ask again for another face.
std::optional<std::size_t> FontBook::select_fallback(const FontInfo* like, FontVariant variant,
                                                     std::string_view text, std::span<const std::size_t> skip) const {
  const std::optional<UChar32> c = first_non_space(text);
  if (!c) return std::nullopt;
  // (monospace differs, serif differs, fewer shared words, longer name) then the distances;
  // without `like` the first four are all zero.
  using Key = std::tuple<bool, bool, std::size_t, std::size_t, int, double, std::uint16_t>;
  std::optional<std::size_t> best;
  Key best_key{};
  for (std::size_t i = 0; i < infos_.size(); ++i) {
    const FontInfo& f = infos_[i];
    if (!coverage_contains(f.coverage, static_cast<std::uint32_t>(*c))) continue;
    if (std::find(skip.begin(), skip.end(), i) != skip.end()) continue;
    const auto [style, stretch, weight] = distance(f.variant, variant);
    Key key{false, false, 0, 0, style, stretch, weight};
    if (like) {
      std::get<0>(key) = ((f.flags ^ like->flags) & kFontMonospace) != 0;
      std::get<1>(key) = ((f.flags ^ like->flags) & kFontSerif) != 0;
      // Smaller keys win, so the count is subtracted to put more shared words first: two shared
      // words give SIZE_MAX - 2, which sorts before SIZE_MAX - 1.
      std::get<2>(key) = SIZE_MAX - shared_leading_words(f.family, like->family);
      std::get<3>(key) = f.family.size();
    }
    // Until a first face is found best_key means nothing, hence the test of best. The strict
    // comparison keeps the earlier face on a tie.
    if (!best || key < best_key) best = i, best_key = key;
  }
  return best;
}

}  // namespace zarvo
