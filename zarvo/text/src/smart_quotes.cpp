/*
 * Picks the strings that replace straight quotes and decides, quote by quote, whether one opens,
 * closes or is a prime or fallback mark. The strings come from a table row chosen by language and
 * region, over which custom pairs are laid. The quoter is a small state machine: the caller
 * reports characters as it passes them, then asks for a string when it meets a quote, giving the
 * character that follows. The answer depends on the last reported character, the nesting depth and
 * whether a quote was opened just before.
 */
#include "zarvo/text/smart_quotes.h"

#include <utility>

#include <unicode/uchar.h>

namespace zarvo {
namespace {

constexpr std::string_view kLaquo = "\u00AB", kRaquo = "\u00BB", kLsaquo = "\u2039", kRsaquo = "\u203A",
                           kBdquo = "\u201E", kLdquo = "\u201C", kRdquo = "\u201D", kSbquo = "\u201A",
                           kLsquo = "\u2018", kRsquo = "\u2019";

// One language's quotes, with a second set for when alternatives are asked for. Languages without
// a distinct second set repeat the first, so the alternative flag then changes nothing.
struct QuoteRow {
  std::string_view double_open, double_close, single_open, single_close;
  std::string_view alt_double_open, alt_double_close, alt_single_open, alt_single_close;
};

constexpr QuoteRow kSwissGerman{kLaquo, kRaquo, kLsaquo, kRsaquo, kBdquo, kLdquo, kSbquo, kLsquo};
constexpr QuoteRow kGerman{kBdquo, kLdquo, kSbquo, kLsquo, kRaquo, kLaquo, kRsaquo, kLsaquo};
constexpr QuoteRow kDanish{kLdquo, kRdquo, kLsquo, kRsquo, kRaquo, kLaquo, kRsaquo, kLsaquo};
constexpr QuoteRow kBaltic{kBdquo, kLdquo, kSbquo, kLsquo, kBdquo, kLdquo, kSbquo, kLsquo};
// The no-break spaces belong to the quote strings, so a quote here can be more than one character
// long.
constexpr QuoteRow kFrench{"\u00AB\u00A0", "\u00A0\u00BB", "\u2039\u00A0", "\u00A0\u203A", kLdquo, kRdquo, kLsquo, kRsquo};
constexpr QuoteRow kRussian{kLaquo, kRaquo, kRsquo, kRsquo, kLdquo, kRdquo, kLsquo, kRsquo};
constexpr QuoteRow kNordic{kRdquo, kRdquo, kRsquo, kRsquo, kRaquo, kRaquo, kRsquo, kRsquo};
constexpr QuoteRow kBosnian{kRdquo, kRdquo, kRsquo, kRsquo, kRdquo, kRdquo, kRsquo, kRsquo};
constexpr QuoteRow kSpanish{kLaquo, kRaquo, kLdquo, kRdquo, kLaquo, kRaquo, kLdquo, kRdquo};
constexpr QuoteRow kPolish{kBdquo, kRdquo, kRsquo, kRsquo, kBdquo, kRdquo, kRsquo, kRsquo};
constexpr QuoteRow kNorwegian{kLaquo, kRaquo, kRsquo, kRsquo, kBdquo, kLdquo, kSbquo, kLsquo};
constexpr QuoteRow kUkrainian{kLaquo, kRaquo, kRsquo, kRsquo, kLaquo, kRaquo, kRsquo, kRsquo};
constexpr QuoteRow kGreek{kLaquo, kRaquo, kLsquo, kRsquo, kLaquo, kRaquo, kLsquo, kRsquo};
constexpr QuoteRow kLtr{kLdquo, kRdquo, kLsquo, kRsquo, kLdquo, kRdquo, kLsquo, kRsquo};
// The left-to-right row with opening and closing marks exchanged.
constexpr QuoteRow kRtl{kRdquo, kLdquo, kRsquo, kLsquo, kRdquo, kLdquo, kRsquo, kLsquo};

const QuoteRow& row_for(Lang lang, std::optional<Region> region) {
  // Codes that are not two letters long become empty, match no row below and end up at the choice
  // by direction.
  const std::string_view code = lang.len == 2 ? lang.as_str() : std::string_view();
  const std::string_view r = region ? region->as_str() : std::string_view();
  auto is = [&](std::initializer_list<std::string_view> codes) {
    for (std::string_view c : codes) {
      if (c == code) return true;
    }
    return false;
  };
  // Must come before the general German test, which would also match: "de" with CH gets the Swiss
  // row, "de" with AT the German one.
  if (code == "de" && (r == "CH" || r == "LI")) return kSwissGerman;
  if (is({"de", "cs", "sk", "sl"})) return kGerman;
  if (code == "da") return kDanish;
  if (is({"et", "is", "lt", "lv"})) return kBaltic;
  if (code == "fr") return kFrench;
  if (code == "ru") return kRussian;
  if (is({"fi", "sv"})) return kNordic;
  if (code == "bs") return kBosnian;
  // Spanish without a region or with ES uses guillemets; with MX, say, it falls through to the
  // default row.
  if (code == "es" && (!region || r == "ES")) return kSpanish;
  if (is({"hu", "pl", "ro"})) return kPolish;
  if (is({"no", "nb", "nn"})) return kNorwegian;
  if (code == "ua") return kUkrainian;
  if (code == "gr") return kGreek;
  return lang_dir(lang) == Direction::Rtl ? kRtl : kLtr;
}

bool is_newline(char32_t c) noexcept {
  return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

}  // namespace

SmartQuotes smart_quotes_for(const AutoOr<SmartQuoteDict>& quotes, Lang lang, std::optional<Region> region,
                             bool alternative) {
  const QuoteRow& row = row_for(lang, region);
  SmartQuotes out;
  if (alternative) {
    out.double_open = row.alt_double_open, out.double_close = row.alt_double_close;
    out.single_open = row.alt_single_open, out.single_close = row.alt_single_close;
  } else {
    out.double_open = row.double_open, out.double_close = row.double_close;
    out.single_open = row.single_open, out.single_close = row.single_close;
  }
  // Custom quotes replace whole pairs, and double and single quotes are independent: a dictionary
  // that sets only the double pair keeps the language's single quotes.
  if (quotes.is_custom()) {
    const SmartQuoteDict& custom = quotes.get();
    if (custom.double_quotes.is_custom()) {
      out.double_open = custom.double_quotes.get().open;
      out.double_close = custom.double_quotes.get().close;
    }
    if (custom.single_quotes.is_custom()) {
      out.single_open = custom.single_quotes.get().open;
      out.single_close = custom.single_quotes.get().close;
    }
  }
  return out;
}

void SmartQuoter::last(char32_t c, bool is_quote) noexcept {
  expect_opening_ = u_isUWhiteSpace(static_cast<UChar32>(c)) || is_newline(c) || c == '(' || c == '[' || c == '{';
  const auto category = u_charType(static_cast<UChar32>(c));
  last_numeric_ = category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
  // The memory of an opening quote survives only further quotes. Any ordinary character clears it,
  // so it matters just for quotes standing directly side by side.
  if (!is_quote) previous_opening_.reset();
}

std::string_view SmartQuoter::pick(const SmartQuotes& quotes, bool double_quote, std::optional<char32_t> peeked) noexcept {
  // The end of the text counts as a space, so a final quote can still close.
  const char32_t p = peeked.value_or(U' ');
  const QuoteKind kind = double_quote ? QuoteKind::Double : QuoteKind::Single;
  bool expect = expect_opening_;
  const std::optional<QuoteKind> previous = std::exchange(previous_opening_, std::nullopt);
  // A quote right after an opening quote of the other kind opens too. In "'a'" the single quote
  // follows no space, yet it must open inside the double one; with the same kind, as in "", the
  // second is free to close.
  if (previous && *previous != kind) expect = true;
  if (expect) {
    ++depth_;
    previous_opening_ = kind;
    return quotes.open(double_quote);
  }
  const bool ascii_punct = (p >= 0x21 && p <= 0x2F) || (p >= 0x3A && p <= 0x40) || (p >= 0x5B && p <= 0x60) ||
                           (p >= 0x7B && p <= 0x7E);
  // Closing needs an open quote and a following space, newline or ASCII punctuation. The
  // apostrophe in don't is followed by a letter, so it leaves the depth alone and takes the
  // fallback.
  if (depth_ > 0 && (ascii_punct || u_isUWhiteSpace(static_cast<UChar32>(p)) || is_newline(p))) {
    --depth_;
    return quotes.close(double_quote);
  }
  // Reached only when nothing could close: 6" outside any quotes gives a prime, whereas a quote
  // opened before the 6 would be closed by the same mark before a space.
  if (last_numeric_) return SmartQuotes::prime(double_quote);
  return SmartQuotes::fallback(double_quote);
}

}  // namespace zarvo
