/*
 * These tests feed text to the quoter one character at a time and compare the curly quotes, primes
 * and apostrophes it puts in. The quote set is chosen first from language, region, the alternative
 * flag and custom quotes. For each straight quote the quoter then picks a string using the next
 * character and what it was told about the text so far, so it must be informed after every
 * character.
 */
#include "zarvo/text/smart_quotes.h"

#include <gtest/gtest.h>

#include "zarvo/utils/utf8.h"

namespace zarvo {
namespace {

// Runs a paragraph through the quoter as collection does: `'` and `"` are straight quotes,
// every other character is text.
std::string quote(std::string_view text, std::string_view lang = "en", std::optional<std::string_view> region = {},
                  bool alternative = false, AutoOr<SmartQuoteDict> custom = {}) {
  const SmartQuotes quotes = smart_quotes_for(custom, *Lang::parse(lang),
                                              region ? Region::parse(*region) : std::nullopt, alternative);
  // The quoter keeps state from one character to the next, so each text starts with a new one.
  SmartQuoter quoter;
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool is_quote = c == '"' || c == '\'';
    if (is_quote) {
      std::optional<char32_t> peeked;
      // A following ' is passed on as ", so both kinds of straight quote look the same ahead. At
      // the end of the text there is no next character and the value stays empty.
      if (i + 1 < text.size()) peeked = text[i + 1] == '\'' ? U'"' : char32_t(static_cast<unsigned char>(text[i + 1]));
      out += quoter.pick(quotes, c == '"', peeked);
    } else {
      out += c;
    }
    // The last character of the text so far, decoded.
    std::size_t at = out.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(out[at]) & 0xC0) == 0x80) --at;
    std::u32string last;
    // The output may end in a multibyte quote. For “, the bytes E2 80 9C, the loop has stepped
    // back to E2, and the three byte branch gives 0x2000 + 0 + 0x1C = 0x201C.
    const std::string tail = out.substr(at);
    char32_t ch = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(tail.data());
    if (p[0] < 0x80) ch = p[0];
    else if (p[0] < 0xE0) ch = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    else if (p[0] < 0xF0) ch = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    else ch = ((p[0] & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    // This must follow every character, quote or not, because the next pick depends on it.
    quoter.last(ch, is_quote);
  }
  return out;
}

TEST(SmartQuotes, Sentences) {
  struct Case {
    std::string_view text, lang;
    std::optional<std::string_view> region;
    bool alternative;
    std::string_view expected;
  };
  // A quote after a digit becomes a prime, one inside a word an apostrophe, and a double quote
  // between two letters stays straight. "deu" has no quotes of its own and gets the English ones.
  const Case cases[] = {
      {"\"Hello,\" she said.", "en", {}, false, "“Hello,” she said."},
      {"don't", "en", {}, false, "don’t"},
      {"5'10\"", "en", {}, false, "5′10″"},
      {"\"a 'b' c\"", "en", {}, false, "“a ‘b’ c”"},
      {"\"'x'\"", "en", {}, false, "“‘x’”"},
      {"\"\"", "en", {}, false, "“”"},
      {"(\"x\")", "en", {}, false, "(“x”)"},
      {"\"x\"y", "en", {}, false, "“x\"y"},
      {"\"Hallo\"", "de", {}, false, "„Hallo“"},
      {"\"Hallo\"", "de", "CH", false, "«Hallo»"},
      {"\"Hallo\"", "de", {}, true, "»Hallo«"},
      {"\"Hallo\"", "de", "CH", true, "„Hallo“"},
      {"\"Bonjour\"", "fr", {}, false, "«\u00A0Bonjour\u00A0»"},
      {"\"Bonjour\"", "fr", {}, true, "“Bonjour”"},
      {"\"a 'b'\"", "es", {}, false, "«a “b”»"},
      {"\"a 'b'\"", "es", "ES", false, "«a “b”»"},
      {"\"a\"", "es", "MX", false, "“a”"},
      {"\"shalom\"", "he", {}, false, "”shalom“"},
      {"\"x\"", "deu", {}, false, "“x”"},
      {"\"x\"", "gr", {}, false, "«x»"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::string(c.lang));
    EXPECT_EQ(quote(c.text, c.lang, c.region, c.alternative), c.expected);
  }
}

TEST(SmartQuotes, CustomQuotesReplaceOneKind) {
  SmartQuoteDict doubles;
  doubles.double_quotes = AutoOr<SmartQuoteSet>::custom({Str("«"), Str("»")});
  EXPECT_EQ(quote("\"a 'b'\"", "en", {}, false, AutoOr<SmartQuoteDict>::custom(doubles)), "«a ‘b’»");
  SmartQuoteDict singles;
  singles.single_quotes = AutoOr<SmartQuoteSet>::custom({Str("‹"), Str("›")});
  // Only the single quotes are custom; the double ones still come from the alternative German set.
  EXPECT_EQ(quote("\"a 'b'\"", "de", {}, true, AutoOr<SmartQuoteDict>::custom(singles)), "»a ‹b›«");
  // Copies keep their strings.
  const SmartQuotes copy = [&] {
    SmartQuotes q = smart_quotes_for(AutoOr<SmartQuoteDict>::custom(doubles), kLangEnglish, std::nullopt, false);
    return q;
  }();
  EXPECT_EQ(copy.open(true), "«");
}

}  // namespace
}  // namespace zarvo
