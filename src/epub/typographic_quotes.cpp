/*
 * Walks once through a page and replaces straight quotes in its text, copying all else byte for
 * byte. The loop in typographic_quotes splits the input into tags, references, quotes and other
 * characters. Quotes go to a Quoter, which decides from what came before and from one character of
 * lookahead; other text is reported to it through after(), so its state follows the page. Block
 * tags reset that state, while inline tags leave it alone, so a quotation may run across emphasis.
 */
#include "epub/typographic_quotes.h"

#include <unicode/uchar.h>

#include <array>
#include <cstdint>
#include <optional>

#include "epub/text.h"

namespace folivra::epub {
namespace {

// Elements whose start begins a new run of text, so a quote after them opens.
constexpr std::array<std::string_view, 14> kBlocks{"p",  "h1", "h2", "h3", "h4", "h5",         "h6",
                                                    "li", "div", "blockquote", "td", "th", "br", "section"};

// Takes start and end tags alike and compares the whole name: "<br/>" and "</p>" match as "br" and
// "p", while "<pre>" does not match "p".
bool is_block_tag(std::string_view tag) {
  std::size_t k = tag.starts_with("</") ? 2 : 1;
  std::size_t end = k;
  while (end < tag.size() && tag[end] != ' ' && tag[end] != '/' && tag[end] != '>' && tag[end] != '\t' &&
         tag[end] != '\n')
    ++end;
  const std::string name = ascii_lower(tag.substr(k, end - k));
  for (std::string_view block : kBlocks)
    if (name == block) return true;
  return false;
}

// The quoting rule of the typesetter, character by character.
class Quoter {
 public:
  // last_numeric_ can stay as it is: a quote coming next opens before that flag is looked at, and
  // any character sets it anew.
  void reset() {
    expect_opening_ = true;
    depth_ = 0;
    previous_opening_.reset();
  }

  // The text for a quote (`double_quote` or single), given the character after it.
  std::string_view quote(bool double_quote, std::optional<char32_t> next) {
    // The end of a run counts as a space, so a quote standing last in a paragraph can close.
    const char32_t p = next.value_or(U' ');
    const Kind kind = double_quote ? Kind::Double : Kind::Single;
    bool expect = expect_opening_;
    const std::optional<Kind> previous = previous_opening_;
    previous_opening_.reset();
    // Lets a nested quotation open: in "'Hi,' she said" the single quote directly follows an
    // opening double one, so it opens too and the depth becomes 2. Two quotes of the same kind do
    // not do this, so an empty pair opens and closes.
    if (previous && *previous != kind) expect = true;
    std::string_view text;
    if (expect) {
      ++depth_;
      previous_opening_ = kind;
      text = double_quote ? "\u201C" : "\u2018";
    } else if (depth_ > 0 && (ascii_punctuation(p) || u_isUWhiteSpace(static_cast<UChar32>(p)))) {
      // Closing needs an open quote and a following space or ASCII punctuation. Both kinds share
      // one depth, so the kind of the open quote is not compared. The apostrophe in "don't" is
      // followed by a letter and leaves the depth untouched.
      --depth_;
      text = double_quote ? "\u201D" : "\u2019";
    } else if (last_numeric_) {
      // Reached when the quote neither opened nor closed: in 5'10" outside a quotation the two
      // marks become a prime and a double prime. Inside one, a mark after a number and before a
      // space has already been taken as closing.
      text = double_quote ? "\u2033" : "\u2032";
    } else {
      // A single quote left over is an apostrophe; a double one has no such reading and stays
      // straight.
      text = double_quote ? "\"" : "\u2019";
    }
    // The quote becomes the preceding character for what follows. The flag keeps previous_opening_
    // alive for a quote that comes directly next.
    after(double_quote ? U'"' : U'\'', true);
    return text;
  }

  // Must be called for each character of text that is not a quote, or the next quote would be
  // judged by an older neighbour.
  void after(char32_t c, bool is_quote = false) {
    expect_opening_ = u_isUWhiteSpace(static_cast<UChar32>(c)) || c == '(' || c == '[' || c == '{';
    const auto category = u_charType(static_cast<UChar32>(c));
    last_numeric_ = category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
    if (!is_quote) previous_opening_.reset();
  }

 private:
  enum class Kind : std::uint8_t { Double, Single };
  static bool ascii_punctuation(char32_t p) {
    return (p >= 0x21 && p <= 0x2F) || (p >= 0x3A && p <= 0x40) || (p >= 0x5B && p <= 0x60) || (p >= 0x7B && p <= 0x7E);
  }
  bool expect_opening_ = true;
  bool last_numeric_ = false;
  std::uint64_t depth_ = 0;
  std::optional<Kind> previous_opening_;
};

// A quote written as a character reference in text.
std::optional<std::pair<bool, std::size_t>> quote_entity(std::string_view text, std::size_t at) {
  // Gives whether the quote is double and how many bytes the reference takes, so that the caller
  // can skip it. The spellings are matched exactly, including case.
  for (const auto& [name, double_quote] : {std::pair<std::string_view, bool>{"&quot;", true},
                                           {"&#34;", true},
                                           {"&#x22;", true},
                                           {"&apos;", false},
                                           {"&#39;", false},
                                           {"&#x27;", false}})
    if (text.compare(at, name.size(), name) == 0) return std::pair{double_quote, name.size()};
  return std::nullopt;
}

}  // namespace

std::string typographic_quotes(std::string_view xhtml) {
  // A page without a possible quote is returned as a plain copy. The test for "&#" is wider than
  // needed: a numeric reference to some other character only costs the full walk.
  if (xhtml.find_first_of("\"'") == std::string_view::npos && xhtml.find("&quot;") == std::string_view::npos &&
      xhtml.find("&#") == std::string_view::npos && xhtml.find("&apos;") == std::string_view::npos)
    return std::string(xhtml);
  std::string out;
  // A curly quote takes three bytes where a straight one takes one, so some room is added to spare
  // the string from growing.
  out.reserve(xhtml.size() + xhtml.size() / 16);
  Quoter quoter;
  // The character after position `at` of the text (a tag counts as nothing; a block ends the run).
  const auto next_char = [&](std::size_t at) -> std::optional<char32_t> {
    // Inline tags are stepped over so that in "<em>Hi the first quote sees the H. A block tag
    // gives no character, which the Quoter takes as a space.
    while (at < xhtml.size() && xhtml[at] == '<') {
      const std::size_t gt = xhtml.find('>', at);
      if (gt == std::string_view::npos || is_block_tag(xhtml.substr(at, gt + 1 - at))) return std::nullopt;
      at = gt + 1;
    }
    if (at >= xhtml.size()) return std::nullopt;
    if (xhtml[at] == '&') {
      if (auto entity = quote_entity(xhtml, at)) return entity->first ? U'"' : U'\'';
      // A no-break space is white space to the Quoter, so an open quote before it can close. Other
      // references are seen as "&", which counts as punctuation.
      if (xhtml.compare(at, 6, "&#160;") == 0 || xhtml.compare(at, 6, "&nbsp;") == 0) return U'\u00A0';
      return U'&';
    }
    std::size_t k = at;
    return next_code_point(xhtml, k);
  };
  std::size_t i = 0;
  while (i < xhtml.size()) {
    const char c = xhtml[i];
    if (c == '<') {
      // Comments, CDATA and tags pass unchanged.
      std::string_view close = ">";
      if (xhtml.compare(i, 4, "<!--") == 0) close = "-->";
      if (xhtml.compare(i, 9, "<![CDATA[") == 0) close = "]]>";
      const std::size_t end = xhtml.find(close, i + 1);
      const std::size_t stop = end == std::string_view::npos ? xhtml.size() : end + close.size();
      const std::string_view tag = xhtml.substr(i, stop - i);
      // Only real tags are tested; a comment or CDATA section passes without touching the quoting
      // state.
      if (close == ">" && is_block_tag(tag)) quoter.reset();
      out.append(tag);
      i = stop;
      continue;
    }
    if (c == '&') {
      if (auto entity = quote_entity(xhtml, i)) {
        // The reference is replaced by the chosen character itself, and the lookahead starts
        // behind the whole reference, not behind its "&".
        out += quoter.quote(entity->first, next_char(i + entity->second));
        i += entity->second;
        continue;
      }
      const std::size_t semicolon = xhtml.find(';', i);
      const std::size_t end = semicolon == std::string_view::npos ? i + 1 : semicolon + 1;
      const bool space = xhtml.compare(i, 6, "&#160;") == 0 || xhtml.compare(i, 6, "&nbsp;") == 0;
      out.append(xhtml.substr(i, end - i));
      // After a no-break space the next quote opens; after any other reference it does not, since
      // "&" is neither white space nor an opening bracket.
      quoter.after(space ? U'\u00A0' : U'&');
      i = end;
      continue;
    }
    if (c == '"' || c == '\'') {
      out += quoter.quote(c == '"', next_char(i + 1));
      ++i;
      continue;
    }
    const std::size_t start = i;
    const char32_t code = next_code_point(xhtml, i);
    // The source bytes are copied, not the decoded character, so even ill-formed bytes come out
    // unchanged; the decoded value only feeds the Quoter.
    out.append(xhtml.substr(start, i - start));
    quoter.after(code);
  }
  return out;
}

}  // namespace folivra::epub
