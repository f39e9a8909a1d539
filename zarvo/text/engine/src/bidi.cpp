/*
 * Finds an embedding level for each byte by running the Unicode library over a UTF-16 copy and
 * mapping the answers back to byte offsets. The constructor first tries a cheap scan for text that
 * stays at level 0, and both that shortcut and library failures end in one paragraph of uniform
 * level with no library state. Otherwise the paragraph object is kept, and ordering a line later
 * reads it again. The text itself is only viewed, so its bytes must outlive the analysis.
 */
#include "zarvo/text/engine/bidi.h"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>

#include "zarvo/text/engine/utf16_text.h"

namespace zarvo {

// The Unicode library's state: the paragraph object keeps pointing into the UTF-16 copy, so
// both live as long as the analysis (lines are ordered against them later).
struct BidiAnalysis::Icu {
  explicit Icu(std::string_view text) : utf16(text) {}
  // The body runs before the members are destroyed, so the paragraph object is closed while the
  // UTF-16 copy it points into still exists.
  ~Icu() {
    if (para) ubidi_close(para);
  }
  Utf16Text utf16;
  UBiDi* para = nullptr;
};

namespace {

// Closes the line object on every way out of a loop pass, including an exception from growing the
// run list.
struct LineHandle {
  UBiDi* line = nullptr;
  ~LineHandle() {
    if (line) ubidi_close(line);
  }
};

}  // namespace

// Most paragraphs are such text, and need not be copied to UTF-16 and analysed.
bool plain_left_to_right(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // In ASCII only these are paragraph separators, and no other ASCII character can raise a
      // level above 0 in a left-to-right paragraph.
      if (byte == 0x0A || byte == 0x0D || (byte >= 0x1C && byte <= 0x1E)) return false;
      ++i;
      continue;
    }
    const auto [c, len] = decode_utf8_at(text, i);
    switch (u_charDirection(static_cast<UChar32>(c))) {
      case U_RIGHT_TO_LEFT: case U_RIGHT_TO_LEFT_ARABIC: case U_ARABIC_NUMBER: case U_BLOCK_SEPARATOR:
      case U_LEFT_TO_RIGHT_EMBEDDING: case U_LEFT_TO_RIGHT_OVERRIDE: case U_RIGHT_TO_LEFT_EMBEDDING:
      case U_RIGHT_TO_LEFT_OVERRIDE: case U_POP_DIRECTIONAL_FORMAT: case U_FIRST_STRONG_ISOLATE:
      case U_LEFT_TO_RIGHT_ISOLATE: case U_RIGHT_TO_LEFT_ISOLATE: case U_POP_DIRECTIONAL_ISOLATE:
        return false;
      default:
        break;
    }
    i += std::max<std::size_t>(len, 1);
  }
  return true;
}

BidiAnalysis::BidiAnalysis(std::string_view text, BaseDirection base)
    : text_(text), levels_(text.size(), base == BaseDirection::Rtl ? 1 : 0) {
  const std::uint8_t fallback_level = base == BaseDirection::Rtl ? 1 : 0;
  // Overwrites whatever was filled in so far: if reading the third paragraph fails, the first two
  // are dropped with the levels already copied.
  auto one_paragraph = [&] {
    levels_.assign(text.size(), fallback_level);
    paragraphs_.assign(1, BidiParagraph{0, text.size(), fallback_level});
    has_rtl_ = fallback_level == 1 && !text.empty();
    icu_.reset();
  };
  if (text.empty()) {
    // Even an empty text gets a paragraph, since paragraph_at falls back on the last one.
    paragraphs_.push_back({0, 0, fallback_level});
    return;
  }
  // A right-to-left base cannot take the shortcut: Latin letters there resolve to level 2, not to
  // the base level 1.
  if (base != BaseDirection::Rtl && plain_left_to_right(text)) {
    one_paragraph();
    return;
  }
  icu_ = std::make_unique<Icu>(text);
  UErrorCode status = U_ZERO_ERROR;
  icu_->para = ubidi_openSized(icu_->utf16.length(), 0, &status);
  if (U_FAILURE(status) || !icu_->para) { one_paragraph(); return; }
  // For Auto, each paragraph takes its level from its first strong character, or 0 if it has none.
  const UBiDiLevel para_level = base == BaseDirection::Ltr   ? 0
                                : base == BaseDirection::Rtl ? 1
                                                             : UBIDI_DEFAULT_LTR;
  ubidi_setPara(icu_->para, reinterpret_cast<const UChar*>(icu_->utf16.data()), icu_->utf16.length(), para_level,
                nullptr, &status);
  if (U_FAILURE(status)) { one_paragraph(); return; }
  const UBiDiLevel* levels = ubidi_getLevels(icu_->para, &status);
  if (U_FAILURE(status) || !levels) { one_paragraph(); return; }
  for (std::size_t b = 0; b < text.size(); ++b) {
    // All bytes of a character share its level: a two-byte Hebrew letter at offset 0 reads unit 0
    // for both bytes.
    levels_[b] = levels[icu_->utf16.to_utf16(b)];
    has_rtl_ = has_rtl_ || (levels_[b] & 1);
  }
  const std::int32_t count = ubidi_countParagraphs(icu_->para);
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t start = 0, limit = 0;
    UBiDiLevel level = 0;
    ubidi_getParagraphByIndex(icu_->para, i, &start, &limit, &level, &status);
    if (U_FAILURE(status)) { one_paragraph(); return; }
    paragraphs_.push_back({icu_->utf16.to_utf8(start), icu_->utf16.to_utf8(limit), level});
  }
  if (paragraphs_.empty()) { one_paragraph(); return; }
  paragraphs_.back().end = text.size();
}

BidiAnalysis::~BidiAnalysis() = default;
BidiAnalysis::BidiAnalysis(BidiAnalysis&&) noexcept = default;
BidiAnalysis& BidiAnalysis::operator=(BidiAnalysis&&) noexcept = default;

const BidiParagraph& BidiAnalysis::paragraph_at(std::size_t byte) const noexcept {
  // Finds the first paragraph ending after the byte. With [0, 4) and [4, 9), byte 4 gives the
  // second, and byte 9 finds none and gets the last.
  auto it = std::upper_bound(paragraphs_.begin(), paragraphs_.end(), byte,
                             [](std::size_t b, const BidiParagraph& p) { return b < p.end; });
  if (it == paragraphs_.end()) return paragraphs_.back();
  return *it;
}

std::vector<VisualRun> BidiAnalysis::visual_runs(std::size_t start, std::size_t end) const {
  std::vector<VisualRun> runs;
  end = std::min(end, text_.size());
  if (start >= end) return runs;
  if (!has_rtl_ || !icu_) {
    // Nothing to reorder: one run per level, in logical order.
    runs.push_back({start, end, levels_[start]});
    return runs;
  }
  const Utf16Text& u = icu_->utf16;
  // Order each piece of the line that lies in one bidi paragraph: the library orders lines
  // only inside a paragraph.
  std::size_t piece_start = start;
  while (piece_start < end) {
    const BidiParagraph& para = paragraph_at(piece_start);
    // A line [2, 8) over paragraphs [0, 4) and [4, 9) is cut into [2, 4) and [4, 8); the lower
    // bound of one byte keeps the loop advancing.
    const std::size_t piece_end = std::min(end, std::max(para.end, piece_start + 1));
    UErrorCode status = U_ZERO_ERROR;
    LineHandle line;
    line.line = ubidi_openSized(u.length(), 0, &status);
    if (U_SUCCESS(status))
      ubidi_setLine(icu_->para, u.to_utf16(piece_start), u.to_utf16(piece_end), line.line, &status);
    const std::int32_t count = U_SUCCESS(status) ? ubidi_countRuns(line.line, &status) : 0;
    const UBiDiLevel* line_levels = U_SUCCESS(status) ? ubidi_getLevels(line.line, &status) : nullptr;
    if (U_FAILURE(status) || count < 0 || !line_levels) {
      // Keep the piece in logical order rather than lose it.
      runs.push_back({piece_start, piece_end, para.level});
    } else {
      // Run positions count from the piece's start: with offset 5, a run at 2 of length 3 covers
      // units 7 to 10.
      const std::int32_t offset = u.to_utf16(piece_start);
      for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t logical = 0, length = 0;
        ubidi_getVisualRun(line.line, i, &logical, &length);
        const std::size_t a = u.to_utf8(offset + logical);
        const std::size_t b = u.to_utf8(offset + logical + length);
        // The level comes from the line object, not from levels_, so that the reset of trailing
        // white space shows.
        runs.push_back({a, b, line_levels[logical]});
      }
    }
    piece_start = piece_end;
  }
  return runs;
}

}  // namespace zarvo
