/*
 * Turns decoded pieces into values and texts for the format readers and writers. A finished map
 * passes through a check that may make it a datetime, raw bytes are checked as UTF-8 before they
 * become strings, and numbers are spelled out for output or refusal messages. The functions share
 * no state and do not depend on call order. Float text starts from the shortest scientific digits
 * and is then laid out again as plain or exponent notation.
 */
#include "data_rules.h"

#include <charconv>
#include <cstdlib>

#include "zarvo/foundations/time_arith.h"

namespace zarvo::loading {

namespace {

constexpr std::string_view kTomlDatetimeKey = "$__toml_private_datetime";

}  // namespace

Value value_from_map(Dict dict) {
  if (dict.size() == 1 && dict.key_at(0).view() == kTomlDatetimeKey && dict.value_at(0).is(Tag::Str)) {
    // Text that does not parse as a datetime is no error; the map then stays a dictionary.
    if (auto dt = datetime_from_data_text(dict.value_at(0).as_str().view())) return Value::datetime(*dt);
  }
  return Value::dict(std::move(dict));
}

std::string invalid_type(std::string_view found, std::string_view expected) {
  return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
}

bool valid_utf8(std::string_view text) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The lead byte needs n more bytes after it, so a character cut off by the end of the text is
    // refused before p[i] is read.
    if (end - p <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values above U+10FFFF, so E0 80 80 and ED A0 80 both
    // fail.
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    p += n + 1;
  }
  return true;
}

std::string float_text(double v, ExponentStyle style) {
  // Not a number and the infinities have no digits (a CBOR key may be one, for its refusal).
  if (v != v) return "NaN";
  if (v - v != 0) return v > 0 ? "inf" : "-inf";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  std::string out;
  if (!sci.empty() && sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const std::size_t e_at = sci.find('e');
  std::string mantissa;
  for (char c : sci.substr(0, e_at)) {
    if (c != '.') mantissa += c;
  }
  int exp = 0;
  // from_chars accepts a minus sign but no plus, so the plus is stepped over.
  std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
  if (v == 0) return out + "0.0";
  // For 1234.5 the mantissa is 12345 and exp is 3, so the point goes after four digits. 1e16 has
  // exp 16 and keeps an exponent.
  if (exp >= -5 && exp <= 15) {
    if (exp >= 0) {
      const auto whole = static_cast<std::size_t>(exp) + 1;
      if (mantissa.size() <= whole) {
        out += mantissa + std::string(whole - mantissa.size(), '0') + ".0";
      } else {
        out += mantissa.substr(0, whole) + "." + mantissa.substr(whole);
      }
    } else {
      out += "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + mantissa;
    }
    return out;
  }
  out += mantissa.substr(0, 1);
  if (mantissa.size() > 1) out += "." + mantissa.substr(1);
  out += 'e';
  if (exp < 0) {
    out += '-';
  } else if (style == ExponentStyle::Json) {
    out += '+';
  }
  out += std::to_string(std::abs(exp));
  return out;
}

std::string uint128_text(unsigned __int128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v > 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

std::string int128_text(__int128 v) {
  if (v >= 0) return uint128_text(static_cast<unsigned __int128>(v));
  // Adding 1 before negating avoids overflow for the smallest value.
  return "-" + uint128_text(static_cast<unsigned __int128>(-(v + 1)) + 1);
}

}  // namespace zarvo::loading
