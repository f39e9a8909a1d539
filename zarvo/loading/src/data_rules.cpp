#include "data_rules.h"

#include <charconv>
#include <cstdlib>

namespace zarvo::loading {

namespace {

constexpr std::string_view kTomlDatetimeKey = "$__toml_private_datetime";

bool digits(std::string_view& s, std::size_t n, int& out) {
  if (s.size() < n) return false;
  int v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  s.remove_prefix(n);
  return true;
}

bool eat(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

bool real_date(int y, int m, int d) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= kDays[m - 1] + (m == 2 && leap ? 1 : 0);
}

// year "-" month "-" day, exactly.
bool read_date(std::string_view& s, Datetime& dt) {
  int y, m, d;
  if (!digits(s, 4, y) || !eat(s, '-') || !digits(s, 2, m) || !eat(s, '-') || !digits(s, 2, d)) return false;
  if (!real_date(y, m, d)) return false;
  dt.year = y;
  dt.month = static_cast<std::uint8_t>(m);
  dt.day = static_cast<std::uint8_t>(d);
  return true;
}

// hour ":" minute ":" second, without a fraction.
bool read_time(std::string_view& s, Datetime& dt) {
  int h, mi, se;
  if (!digits(s, 2, h) || !eat(s, ':') || !digits(s, 2, mi) || !eat(s, ':') || !digits(s, 2, se)) return false;
  if (h > 23 || mi > 59 || se > 59) return false;
  dt.hour = static_cast<std::uint8_t>(h);
  dt.minute = static_cast<std::uint8_t>(mi);
  dt.second = static_cast<std::uint8_t>(se);
  return true;
}

std::optional<Datetime> datetime_of_text(std::string_view text) {
  Datetime dt;
  std::string_view s = text;
  if (read_date(s, dt)) {
    if (s.empty()) {
      dt.kind = Datetime::Kind::Date;
      return dt;
    }
    if (!eat(s, 'T') || !read_time(s, dt)) return std::nullopt;
    eat(s, 'Z');  // accepted and dropped: the value keeps no offset
    if (!s.empty()) return std::nullopt;
    dt.kind = Datetime::Kind::DateTime;
    return dt;
  }
  s = text;
  dt = Datetime{};
  if (!read_time(s, dt) || !s.empty()) return std::nullopt;
  dt.kind = Datetime::Kind::Time;
  return dt;
}

}  // namespace

Value value_from_map(Dict dict) {
  if (dict.size() == 1 && dict.key_at(0).view() == kTomlDatetimeKey && dict.value_at(0).is(Tag::Str)) {
    if (auto dt = datetime_of_text(dict.value_at(0).as_str().view())) return Value::datetime(*dt);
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
    if (end - p <= n) return false;
    for (int i = 1; i <= n; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)) {
      return false;
    }
    p += n + 1;
  }
  return true;
}

std::string float_text(double v, ExponentStyle style) {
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
  std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exp);
  if (v == 0) return out + "0.0";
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
  return "-" + uint128_text(static_cast<unsigned __int128>(-(v + 1)) + 1);
}

}  // namespace zarvo::loading
