/*
 * Turns decimal text into integers and doubles, and clamps doubles to the 64-bit integer range.
 * Both parsers strip one leading sign themselves, check the characters, let from_chars compute the
 * number and demand that the whole text is used, so spaces or trailing characters give nullopt. An
 * integer out of range is refused, whereas a float out of range becomes infinity or zero.
 */
#include "zarvo/foundations/text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace zarvo {

std::optional<std::int64_t> parse_decimal_int(std::string_view text) noexcept {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    // Checking the digits here also refuses a second sign, as in "+-5".
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Read the magnitude as unsigned so that the smallest integer fits.
  std::uint64_t magnitude = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
  constexpr std::uint64_t kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (negative) {
    if (magnitude > kMax + 1) return std::nullopt;
    // The magnitude 9223372036854775808 has no positive int64 counterpart, so it maps straight to
    // the minimum; casting it and then negating would overflow.
    return magnitude == kMax + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

namespace {

// Lowers `a` but not `b`, so `b` must be given in lower case.
bool equals_ignore_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

}  // namespace

std::optional<double> parse_decimal_float(std::string_view text) noexcept {
  bool negative = false;
  std::string_view body = text;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  if (equals_ignore_case(body, "inf") || equals_ignore_case(body, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  // The sign of a NaN is dropped: "-nan" gives the same value as "nan".
  if (equals_ignore_case(body, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // The grammar: digits [. digits] [e [sign] digits], with at least one digit in the mantissa.
  std::size_t i = 0, mantissa_digits = 0;
  while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++mantissa_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++mantissa_digits;
  }
  // Digits may stand on either side of the point, so "1." and ".5" pass while "." and "e5" do not.
  if (mantissa_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;

  double value = 0;
  const auto r = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
  // from_chars leaves `value` untouched in this case, so the result has to be worked out from the
  // text.
  if (r.ec == std::errc::result_out_of_range) {
    // Too large or too small for a double: the nearest float is infinity or zero. Tell them
    // apart by the decimal exponent of the leading significant digit.
    long exponent = 0;
    std::size_t e = body.find_first_of("eE");
    if (e != std::string_view::npos) {
      std::string_view exp_text = body.substr(e + 1);
      bool exp_negative = false;
      if (!exp_text.empty() && (exp_text.front() == '+' || exp_text.front() == '-')) {
        exp_negative = exp_text.front() == '-';
        exp_text.remove_prefix(1);
      }
      long parsed = 0;
      const auto er = std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), parsed);
      // A quarter of the limit stands in for an exponent too long for a long, which leaves room to
      // add `lead` below without overflow.
      if (er.ec == std::errc::result_out_of_range) parsed = std::numeric_limits<long>::max() / 4;
      exponent = exp_negative ? -parsed : parsed;
    }
    const std::string_view mantissa = body.substr(0, e);
    const std::size_t dot = mantissa.find('.');
    const std::size_t int_len = dot == std::string_view::npos ? mantissa.size() : dot;
    std::size_t first = mantissa.find_first_not_of("0.");
    long lead = 0;  // decimal exponent of the first significant digit
    if (first != std::string_view::npos) {
      // "123.4" has int_len 3 and first 0, so lead is 2; "0.005" has int_len 1 and first 4, so
      // lead is -3.
      lead = first < int_len ? static_cast<long>(int_len - first - 1) : -static_cast<long>(first - int_len);
    }
    // "1e400" sums to 400 and becomes infinity; "0.001e-400" sums to -403 and becomes zero.
    value = (first != std::string_view::npos && exponent + lead > 0) ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Truncates toward zero, so -2.7 gives -2, and NaN gives 0. The bounds are 2^63 and -2^63, which a
// double holds exactly; they must be tested before the cast, which is undefined for values outside
// the range.
std::int64_t saturating_int(double x) noexcept {
  if (std::isnan(x)) return 0;
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

}  // namespace zarvo
