#pragma once

// Typographic quotes for straight ones: the four quote strings in force for a language,
// region and the `alternative` switch (or custom quotes), and the per-paragraph state that
// decides whether a straight quote opens, closes, is a prime or stays an apostrophe.

#include <cstdint>
#include <optional>
#include <string_view>

#include "zarvo/text/text_marks.h"
#include "zarvo/text/lang.h"

namespace zarvo {

struct SmartQuotes {
  Str single_open, single_close, double_open, double_close;

  std::string_view open(bool double_quote) const noexcept { return double_quote ? double_open : single_open; }
  std::string_view close(bool double_quote) const noexcept { return double_quote ? double_close : single_close; }
  // ′ or ″ after a number.
  static std::string_view prime(bool double_quote) noexcept { return double_quote ? "\u2033" : "\u2032"; }
  // ’ (an apostrophe) or the straight double quote.
  static std::string_view fallback(bool double_quote) noexcept { return double_quote ? "\"" : "\u2019"; }
};

// The quotes of the language and region (two-letter codes only), custom ones replacing them.
SmartQuotes smart_quotes_for(const AutoOr<SmartQuoteDict>& quotes, Lang lang, std::optional<Region> region,
                             bool alternative);

enum class QuoteKind : std::uint8_t { Single, Double };

// The state of one paragraph's quotes.
class SmartQuoter {
 public:
  // After each child of the paragraph: its last character and whether the child was a quote.
  void last(char32_t c, bool is_quote) noexcept;
  // The string for a straight quote; `peeked` is the character after it, if any.
  std::string_view pick(const SmartQuotes& quotes, bool double_quote, std::optional<char32_t> peeked) noexcept;

 private:
  std::uint64_t depth_ = 0;
  bool expect_opening_ = true;
  bool last_numeric_ = false;
  std::optional<QuoteKind> previous_opening_;
};

}  // namespace zarvo
