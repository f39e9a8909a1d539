#pragma once

// The bidirectional analysis of a paragraph's text (UTF-8) and the visual order of its lines.
// The analysis works on UTF-16, as the Unicode library does; every offset that leaves this
// header is a byte offset into the UTF-8 text.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace zarvo {

// One bidi paragraph: a byte range ended by a paragraph separator (or the text's end) and its
// base level (odd: right to left).
struct BidiParagraph {
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint8_t level = 0;
};

// A run of one level in visual order: the byte range and the level after line adjustment.
struct VisualRun {
  std::size_t start = 0;
  std::size_t end = 0;
  std::uint8_t level = 0;
  bool rtl() const noexcept { return (level & 1) != 0; }
};

enum class BaseDirection : std::uint8_t { Ltr, Rtl, Auto };

// Whether the algorithm leaves the text wholly at level 0 in a left-to-right or automatic
// paragraph: no right-to-left letter or Arabic digit, no embedding, override or isolate, and
// no paragraph separator.
bool plain_left_to_right(std::string_view text);

class BidiAnalysis {
 public:
  // Runs the bidirectional algorithm over the text. A failure of the Unicode library (which
  // no text should cause) leaves every byte at the base level (0 for Auto) in one paragraph.
  BidiAnalysis(std::string_view text, BaseDirection base);
  ~BidiAnalysis();
  BidiAnalysis(BidiAnalysis&&) noexcept;
  BidiAnalysis& operator=(BidiAnalysis&&) noexcept;

  std::string_view text() const noexcept { return text_; }
  // The resolved embedding level of every byte.
  const std::vector<std::uint8_t>& levels() const noexcept { return levels_; }
  std::uint8_t level_at(std::size_t byte) const noexcept {
    return byte < levels_.size() ? levels_[byte] : (paragraphs_.empty() ? 0 : paragraphs_.back().level);
  }
  const std::vector<BidiParagraph>& paragraphs() const noexcept { return paragraphs_; }
  // The bidi paragraph that holds the byte (the last one for the text's end).
  const BidiParagraph& paragraph_at(std::size_t byte) const noexcept;
  // Whether any byte is right to left (a text without one needs no reordering).
  bool has_rtl() const noexcept { return has_rtl_; }

  // The runs of the line [start, end) in visual order, left to right, with trailing white
  // space reset to the paragraph level. A line that crosses a paragraph separator is ordered
  // per paragraph, each in turn.
  std::vector<VisualRun> visual_runs(std::size_t start, std::size_t end) const;

 private:
  struct Icu;
  std::string_view text_;
  std::vector<std::uint8_t> levels_;
  std::vector<BidiParagraph> paragraphs_;
  bool has_rtl_ = false;
  std::unique_ptr<Icu> icu_;
};

}  // namespace zarvo
