/*
 * Makes a theme usable for the print document: a value that fails its check is replaced by the
 * default or removed, and a warning for the user says so. Nothing here fails as a whole; the
 * caller gets back the corrected theme with its warnings, in the order of the checks. Lengths are
 * parsed and may be rewritten, colours are checked by their digits and numbers by a range. Members
 * without a check, such as the font families, pass through unchanged.
 */
#include "print/theme_check.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>

#include "print/unicode_text.h"

namespace folivra {

namespace {

// Bounds of the numeric theme values: large enough for any real design, small enough that
// the numbers written into the document stay ordinary.
constexpr double kMaxHeadingSize = 1000;
constexpr double kMaxLineHeight = 10;
constexpr double kMaxDropCapSize = 20;
// In bytes, after the white space around the text is trimmed.
constexpr std::size_t kMaxLengthText = 24;
constexpr std::size_t kShownChars = 40;

// The units a markup length literal may carry.
constexpr std::string_view kUnits[] = {"pt", "mm", "cm", "in", "em"};

// Without a precision, `to_chars` writes the shortest text that reads back as the same value of
// that type. Keeping the argument's own type matters: 1.8f gives "1.8", but widened to double it
// would give "1.7999999523162842".
template <class Number>
std::string number_text(Number value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

// A user value quoted in a warning, cut short when long.
std::string shown(std::string_view value) {
  std::string out = "\"";
  std::size_t chars = 0;
  for (std::size_t at = 0; at < value.size();) {
    // A value of exactly 40 characters is shown whole; the ellipsis appears only when a 41st is
    // met.
    if (chars++ == kShownChars) {
      out += "\u2026";
      break;
    }
    // Steps by whole characters rather than bytes, so the cut cannot split a UTF-8 sequence.
    append_utf8(out, next_scalar(value, at));
  }
  return out + "\"";
}

// A length literal of the markup: digits with an optional fraction (or a fraction alone) and
// a unit; a bare zero becomes "0pt". Anything else is refused.
std::optional<std::string> markup_length(std::string_view text) {
  while (!text.empty() && is_ascii_white_space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && is_ascii_white_space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  if (text.empty() || text.size() > kMaxLengthText) return std::nullopt;
  std::size_t k = 0;
  std::size_t whole = 0;
  while (k < text.size() && is_ascii_digit(static_cast<unsigned char>(text[k]))) ++k, ++whole;
  std::size_t fraction = 0;
  if (k < text.size() && text[k] == '.') {
    ++k;
    while (k < text.size() && is_ascii_digit(static_cast<unsigned char>(text[k]))) ++k, ++fraction;
    // A point needs digits after it: "12.pt" is refused, ".5em" is accepted.
    if (fraction == 0) return std::nullopt;
  }
  // Text that starts with a sign or a letter stops here, so negative lengths are refused.
  if (whole == 0 && fraction == 0) return std::nullopt;
  const std::string_view number = text.substr(0, k);
  const std::string_view unit = text.substr(k);
  if (unit.empty()) {
    // "0" and "0.00" both become "0pt", while "12" is refused for want of a unit.
    if (number.find_first_not_of("0.") == std::string_view::npos) return std::string("0pt");
    return std::nullopt;
  }
  // The unit must match exactly: for "1.5em" the rest is "em", but "1.5 em" leaves " em" and
  // "1.5EM" leaves "EM", and both are refused.
  for (std::string_view known : kUnits)
    if (unit == known) return std::string(text);
  return std::nullopt;
}

// The leading # is optional and three, four, six or eight digits are accepted. The text is not
// rewritten, so a stored colour may come with or without the #.
bool hex_colour(std::string_view text) {
  if (text.starts_with('#')) text.remove_prefix(1);
  if (text.size() != 3 && text.size() != 4 && text.size() != 6 && text.size() != 8) return false;
  for (char ch : text)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))) return false;
  return true;
}

// The upper bound is allowed and zero is not; NaN and the infinities are refused.
bool within(double value, double max) { return std::isfinite(value) && value > 0 && value <= max; }

}  // namespace

CheckedTheme check_pdf_theme(PdfTheme theme) {
  CheckedTheme checked;
  std::vector<std::string>& warnings = checked.warnings;
  // Fallback values and the numbers named in the warnings come from the member initialisers of
  // `PdfTheme`, so the two cannot drift apart.
  const PdfTheme defaults;

  if (auto length = markup_length(theme.paragraph_indent)) {
    // An accepted length is stored again too, since it may have been trimmed or given a unit.
    theme.paragraph_indent = *length;
  } else {
    // The warning is built before the value is replaced, because it quotes the refused text.
    warnings.push_back("Print theme: the paragraph indent " + shown(theme.paragraph_indent) +
                       " is not a length such as 1.5em or 12pt; " + defaults.paragraph_indent + " is used.");
    theme.paragraph_indent = defaults.paragraph_indent;
  }
  // An absent spacing is fine and gives no warning, but an empty string is not a length: it is
  // warned about and removed.
  if (theme.paragraph_spacing) {
    if (auto length = markup_length(*theme.paragraph_spacing)) {
      theme.paragraph_spacing = *length;
    } else {
      warnings.push_back("Print theme: the paragraph spacing " + shown(*theme.paragraph_spacing) +
                         " is not a length such as 1.1em or 12pt; no space is set between paragraphs.");
      theme.paragraph_spacing.reset();
    }
  }
  if (theme.drop_cap_color && !hex_colour(*theme.drop_cap_color)) {
    warnings.push_back("Print theme: the drop-cap colour " + shown(*theme.drop_cap_color) +
                       " is not a hex colour such as #a35e40; #a35e40 is used.");
    // Only clears the colour; the one named in the warning is not set here, so that text must
    // agree with what is used when the theme has none.
    theme.drop_cap_color.reset();
  }
  // A size of 0 gives "heading size 0 is not above 0 and at most 1000; 32 is used."
  if (!within(theme.heading_size, kMaxHeadingSize)) {
    warnings.push_back("Print theme: the heading size " + number_text(theme.heading_size) +
                       " is not above 0 and at most " + number_text(kMaxHeadingSize) + "; " +
                       number_text(defaults.heading_size) + " is used.");
    theme.heading_size = defaults.heading_size;
  }
  if (!within(theme.body_line_height, kMaxLineHeight)) {
    warnings.push_back("Print theme: the body line height " + number_text(theme.body_line_height) +
                       " is not above 0 and at most " + number_text(kMaxLineHeight) + "; " +
                       number_text(defaults.body_line_height) + " is used.");
    theme.body_line_height = defaults.body_line_height;
  }
  if (theme.drop_cap_size && !within(*theme.drop_cap_size, kMaxDropCapSize)) {
    warnings.push_back("Print theme: the drop-cap size " + number_text(*theme.drop_cap_size) +
                       " is not above 0 and at most " + number_text(kMaxDropCapSize) + "; no drop caps are set.");
    // The default theme has no drop-cap size, so a refused one, such as 25, is removed rather than
    // replaced.
    theme.drop_cap_size.reset();
  }
  // Must come after all the checks, as `theme` is moved from here.
  checked.theme = std::move(theme);
  return checked;
}

}  // namespace folivra
