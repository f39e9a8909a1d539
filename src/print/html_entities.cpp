/*
 * Reads the character reference that starts at a given place in UTF-32 text and reports its length
 * together with its decoded forms. The end is sought first, within a short window; the text up to
 * it is then compared with a table of named entities, and only after that read as a decimal or
 * hexadecimal number. A reference that neither step accepts still comes back with a length, but
 * with nothing decoded, so the caller decides how to print it.
 */
#include "print/html_entities.h"

#include <algorithm>
#include <cstdint>

#include "print/unicode_text.h"

namespace folivra {

namespace {

// One known reference and its forms for different readers. The three texts differ only for the
// no-break space, which is "~" as markup, a plain space to the look-aheads and U+00A0 in a string.
struct EntityRow {
  // Whole reference, from "&" to ";", matched in exact letter case, since "&prime;" and "&Prime;"
  // are different characters. A name longer than the ten-character window of entity_at would never
  // match.
  std::string_view name;
  std::string_view text;        // what the main scan writes
  bool markup;                  // `text` is markup already (the no-break space), not escaped
  std::string_view look_ahead;  // what the look-aheads see
  std::string_view plain;       // the characters themselves, for a string
};

// The character entities the editor writes, and the named ones that pasted text brings along.
constexpr EntityRow kEntities[] = {
    {"&lt;", "<", false, "<", "<"},
    {"&gt;", ">", false, ">", ">"},
    {"&amp;", "&", false, "&", "&"},
    {"&quot;", "\"", false, "\"", "\""},
    {"&apos;", "'", false, "'", "'"},
    {"&nbsp;", "~", true, " ", "\u00a0"},
    {"&#160;", "~", true, " ", "\u00a0"},
    {"&mdash;", "\u2014", false, "\u2014", "\u2014"},
    {"&ndash;", "\u2013", false, "\u2013", "\u2013"},
    {"&hellip;", "\u2026", false, "\u2026", "\u2026"},
    {"&ldquo;", "\u201c", false, "\u201c", "\u201c"},
    {"&rdquo;", "\u201d", false, "\u201d", "\u201d"},
    {"&lsquo;", "\u2018", false, "\u2018", "\u2018"},
    {"&rsquo;", "\u2019", false, "\u2019", "\u2019"},
    {"&sbquo;", "\u201a", false, "\u201a", "\u201a"},
    {"&bdquo;", "\u201e", false, "\u201e", "\u201e"},
    {"&laquo;", "\u00ab", false, "\u00ab", "\u00ab"},
    {"&raquo;", "\u00bb", false, "\u00bb", "\u00bb"},
    {"&lsaquo;", "\u2039", false, "\u2039", "\u2039"},
    {"&rsaquo;", "\u203a", false, "\u203a", "\u203a"},
    {"&bull;", "\u2022", false, "\u2022", "\u2022"},
    {"&middot;", "\u00b7", false, "\u00b7", "\u00b7"},
    {"&prime;", "\u2032", false, "\u2032", "\u2032"},
    {"&Prime;", "\u2033", false, "\u2033", "\u2033"},
    {"&copy;", "\u00a9", false, "\u00a9", "\u00a9"},
    {"&reg;", "\u00ae", false, "\u00ae", "\u00ae"},
    {"&trade;", "\u2122", false, "\u2122", "\u2122"},
    {"&deg;", "\u00b0", false, "\u00b0", "\u00b0"},
    {"&sect;", "\u00a7", false, "\u00a7", "\u00a7"},
    {"&para;", "\u00b6", false, "\u00b6", "\u00b6"},
    {"&times;", "\u00d7", false, "\u00d7", "\u00d7"},
    {"&divide;", "\u00f7", false, "\u00f7", "\u00f7"},
    {"&plusmn;", "\u00b1", false, "\u00b1", "\u00b1"},
    {"&euro;", "\u20ac", false, "\u20ac", "\u20ac"},
    {"&pound;", "\u00a3", false, "\u00a3", "\u00a3"},
    {"&yen;", "\u00a5", false, "\u00a5", "\u00a5"},
    {"&cent;", "\u00a2", false, "\u00a2", "\u00a2"},
    {"&curren;", "\u00a4", false, "\u00a4", "\u00a4"},
    {"&iexcl;", "\u00a1", false, "\u00a1", "\u00a1"},
    {"&iquest;", "\u00bf", false, "\u00bf", "\u00bf"},
    {"&frac12;", "\u00bd", false, "\u00bd", "\u00bd"},
    {"&frac14;", "\u00bc", false, "\u00bc", "\u00bc"},
    {"&frac34;", "\u00be", false, "\u00be", "\u00be"},
    {"&sup1;", "\u00b9", false, "\u00b9", "\u00b9"},
    {"&sup2;", "\u00b2", false, "\u00b2", "\u00b2"},
    {"&sup3;", "\u00b3", false, "\u00b3", "\u00b3"},
    {"&ordf;", "\u00aa", false, "\u00aa", "\u00aa"},
    {"&ordm;", "\u00ba", false, "\u00ba", "\u00ba"},
    {"&micro;", "\u00b5", false, "\u00b5", "\u00b5"},
    {"&dagger;", "\u2020", false, "\u2020", "\u2020"},
    {"&Dagger;", "\u2021", false, "\u2021", "\u2021"},
    {"&permil;", "\u2030", false, "\u2030", "\u2030"},
    {"&ensp;", "\u2002", false, "\u2002", "\u2002"},
    {"&emsp;", "\u2003", false, "\u2003", "\u2003"},
    {"&thinsp;", "\u2009", false, "\u2009", "\u2009"},
    {"&shy;", "\u00ad", false, "\u00ad", "\u00ad"},
    {"&agrave;", "\u00e0", false, "\u00e0", "\u00e0"},
    {"&aacute;", "\u00e1", false, "\u00e1", "\u00e1"},
    {"&acirc;", "\u00e2", false, "\u00e2", "\u00e2"},
    {"&atilde;", "\u00e3", false, "\u00e3", "\u00e3"},
    {"&auml;", "\u00e4", false, "\u00e4", "\u00e4"},
    {"&aring;", "\u00e5", false, "\u00e5", "\u00e5"},
    {"&aelig;", "\u00e6", false, "\u00e6", "\u00e6"},
    {"&ccedil;", "\u00e7", false, "\u00e7", "\u00e7"},
    {"&egrave;", "\u00e8", false, "\u00e8", "\u00e8"},
    {"&eacute;", "\u00e9", false, "\u00e9", "\u00e9"},
    {"&ecirc;", "\u00ea", false, "\u00ea", "\u00ea"},
    {"&euml;", "\u00eb", false, "\u00eb", "\u00eb"},
    {"&igrave;", "\u00ec", false, "\u00ec", "\u00ec"},
    {"&iacute;", "\u00ed", false, "\u00ed", "\u00ed"},
    {"&icirc;", "\u00ee", false, "\u00ee", "\u00ee"},
    {"&iuml;", "\u00ef", false, "\u00ef", "\u00ef"},
    {"&eth;", "\u00f0", false, "\u00f0", "\u00f0"},
    {"&ntilde;", "\u00f1", false, "\u00f1", "\u00f1"},
    {"&ograve;", "\u00f2", false, "\u00f2", "\u00f2"},
    {"&oacute;", "\u00f3", false, "\u00f3", "\u00f3"},
    {"&ocirc;", "\u00f4", false, "\u00f4", "\u00f4"},
    {"&otilde;", "\u00f5", false, "\u00f5", "\u00f5"},
    {"&ouml;", "\u00f6", false, "\u00f6", "\u00f6"},
    {"&oslash;", "\u00f8", false, "\u00f8", "\u00f8"},
    {"&ugrave;", "\u00f9", false, "\u00f9", "\u00f9"},
    {"&uacute;", "\u00fa", false, "\u00fa", "\u00fa"},
    {"&ucirc;", "\u00fb", false, "\u00fb", "\u00fb"},
    {"&uuml;", "\u00fc", false, "\u00fc", "\u00fc"},
    {"&yacute;", "\u00fd", false, "\u00fd", "\u00fd"},
    {"&thorn;", "\u00fe", false, "\u00fe", "\u00fe"},
    {"&szlig;", "\u00df", false, "\u00df", "\u00df"},
    {"&yuml;", "\u00ff", false, "\u00ff", "\u00ff"},
    {"&oelig;", "\u0153", false, "\u0153", "\u0153"},
    {"&scaron;", "\u0161", false, "\u0161", "\u0161"},
    {"&Agrave;", "\u00c0", false, "\u00c0", "\u00c0"},
    {"&Aacute;", "\u00c1", false, "\u00c1", "\u00c1"},
    {"&Acirc;", "\u00c2", false, "\u00c2", "\u00c2"},
    {"&Atilde;", "\u00c3", false, "\u00c3", "\u00c3"},
    {"&Auml;", "\u00c4", false, "\u00c4", "\u00c4"},
    {"&Aring;", "\u00c5", false, "\u00c5", "\u00c5"},
    {"&AElig;", "\u00c6", false, "\u00c6", "\u00c6"},
    {"&Ccedil;", "\u00c7", false, "\u00c7", "\u00c7"},
    {"&Egrave;", "\u00c8", false, "\u00c8", "\u00c8"},
    {"&Eacute;", "\u00c9", false, "\u00c9", "\u00c9"},
    {"&Ecirc;", "\u00ca", false, "\u00ca", "\u00ca"},
    {"&Euml;", "\u00cb", false, "\u00cb", "\u00cb"},
    {"&Igrave;", "\u00cc", false, "\u00cc", "\u00cc"},
    {"&Iacute;", "\u00cd", false, "\u00cd", "\u00cd"},
    {"&Icirc;", "\u00ce", false, "\u00ce", "\u00ce"},
    {"&Iuml;", "\u00cf", false, "\u00cf", "\u00cf"},
    {"&ETH;", "\u00d0", false, "\u00d0", "\u00d0"},
    {"&Ntilde;", "\u00d1", false, "\u00d1", "\u00d1"},
    {"&Ograve;", "\u00d2", false, "\u00d2", "\u00d2"},
    {"&Oacute;", "\u00d3", false, "\u00d3", "\u00d3"},
    {"&Ocirc;", "\u00d4", false, "\u00d4", "\u00d4"},
    {"&Otilde;", "\u00d5", false, "\u00d5", "\u00d5"},
    {"&Ouml;", "\u00d6", false, "\u00d6", "\u00d6"},
    {"&Oslash;", "\u00d8", false, "\u00d8", "\u00d8"},
    {"&Ugrave;", "\u00d9", false, "\u00d9", "\u00d9"},
    {"&Uacute;", "\u00da", false, "\u00da", "\u00da"},
    {"&Ucirc;", "\u00db", false, "\u00db", "\u00db"},
    {"&Uuml;", "\u00dc", false, "\u00dc", "\u00dc"},
    {"&Yacute;", "\u00dd", false, "\u00dd", "\u00dd"},
    {"&THORN;", "\u00de", false, "\u00de", "\u00de"},
    {"&OElig;", "\u0152", false, "\u0152", "\u0152"},
    {"&Scaron;", "\u0160", false, "\u0160", "\u0160"},
    {"&Yuml;", "\u0178", false, "\u0178", "\u0178"},
};

// "&#8220;" and "&#x201C;": any scalar value but the C0 and C1 controls (tab, line feed and
// carriage return aside) and the non-characters U+FFFE and U+FFFF.
std::optional<char32_t> numeric_reference(std::u32string_view s, std::size_t i, std::size_t length) {
  // The shortest numeric form, such as "&#9;", has four characters. This also keeps the reads of
  // s[i + 1] and s[i + 2] inside the reference.
  if (length < 4 || s[i + 1] != '#') return std::nullopt;
  std::size_t k = i + 2;
  const bool hex = s[k] == 'x' || s[k] == 'X';
  if (hex) ++k;
  const std::size_t end = i + length - 1;  // the ";"
  // "&#x;" passes the length test but has no digits: k and end are both i + 3 here.
  if (k == end) return std::nullopt;
  std::uint32_t value = 0;
  for (; k < end; ++k) {
    const char32_t c = s[k];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    // For "&#x201C;" the value goes 2, 32, 513, 8220, the last being U+201C.
    value = value * (hex ? 16 : 10) + digit;
    // Checked after each digit, not once at the end, so the value cannot wrap: at most 0x10FFFF
    // enters the next step, and sixteen times that plus 15 still fits in 32 bits.
    if (value > 0x10FFFF) return std::nullopt;
  }
  // DEL (0x7F) counts as a control along with the C1 range. "&#150;" is 0x96 and so is refused,
  // while "&#160;" would be just past the range.
  const bool control = (value < 0x20 && value != '\t' && value != '\n' && value != '\r') || (value >= 0x7F && value < 0xA0);
  // Surrogates are not scalar values and have no valid UTF-8 form, so they must not reach
  // append_utf8.
  if (value == 0 || control || (value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF)
    return std::nullopt;
  return static_cast<char32_t>(value);
}

}  // namespace

// The position must lie inside the text, since s[i + length - 1] is read below, and should be that
// of an "&": the numeric branch does not look at the first character itself.
EntityMatch entity_at(std::u32string_view s, std::size_t i) {
  // Ten characters, the "&" included, hold the longest numeric forms without leading zeros,
  // "&#x10FFFF;" and "&#1114111;". The limit also keeps a stray "&" from searching far ahead for a
  // semicolon.
  const std::size_t limit = std::min(s.size(), i + 10);
  // Stays the size of the whole window when no ";" is found, which near the end of the text is
  // less than ten.
  std::size_t length = limit - i;
  for (std::size_t j = i + 1; j < limit; ++j)
    if (s[j] == ';') {
      length = j - i + 1;
      break;
    }
  // The table goes before the numeric reading because "&#160;" has a row of its own: read as a
  // number, it would give U+00A0 in every form instead of the markup "~".
  for (const EntityRow& row : kEntities) {
    // Equal lengths keep the comparison inside the window and rule out prefix matches. As the
    // names all end in ";", a reference without one matches no row.
    if (row.name.size() != length) continue;
    bool same = true;
    for (std::size_t k = 0; k < length && same; ++k) same = s[i + k] == static_cast<unsigned char>(row.name[k]);
    if (same)
      return {length, DecodedEntity{std::string(row.text), row.markup, std::string(row.look_ahead), std::string(row.plain)}};
  }
  if (s[i + length - 1] == ';')
    if (const std::optional<char32_t> c = numeric_reference(s, i, length)) {
      // The same characters serve all three forms, marked as not yet markup: "&#60;" gives a "<"
      // that still has to be escaped.
      std::string text;
      append_utf8(text, *c);
      return {length, DecodedEntity{text, false, text, text}};
    }
  // An unknown reference such as "&foo;" ends here with length 5 and no decoded value. Without a
  // semicolon the length covers ordinary text after the "&" too.
  return {length, std::nullopt};
}

}  // namespace folivra
