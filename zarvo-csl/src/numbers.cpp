// Numbers in values: numeric tests, ranges, plurals, ordinals and roman numerals.

#include "numbers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text_case.h"

namespace zarvo::csl::detail {

// Digits must follow the leading spaces at once, so "12th" gives 12 while "L2" and "-5" give 0.
long to_long(std::string_view s) {
  long v = 0;
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > 1000000000L) return 1000000000L;
  }
  return v;
}

// Reads the text in one pass as a small state machine. A separator is accepted only after a
// number, and the text must not end while one is still wanted, so "", "-3" and "3-" all fail.
bool is_numeric(std::string_view s) {
  // Numbers alternate with separators; spaces may stand around a separator but never part two
  // numbers on their own ("2 3" is no number), and a hyphen may be doubled ("2--4").
  enum { Want, InNumber, AfterNumber } state = Want;
  bool token_digit = false;
  bool last_dash = false;  // the separator just read is a hyphen or dash
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // An en dash takes three bytes in UTF-8, so the length found here is also how far the loop
    // must step past it.
    const std::size_t dash = c == '-' ? 1 : s.substr(i).starts_with("\u2013") ? 3 : 0;
    if (c == ' ') {
      if (state == InNumber) state = AfterNumber;
      last_dash = false;
      ++i;
    } else if (c == ',' || c == '&' || dash) {
      const bool doubled = dash && last_dash && state == Want && i > 0 && s[i - 1] != ' ';
      if (state == Want && !doubled) return false;
      state = Want;
      last_dash = dash != 0;
      i += dash ? dash : 1;
    } else if (std::isalnum(c)) {
      if (state == AfterNumber) return false;
      // The flag starts afresh with each token, so the digit in "2-a" cannot vouch for the "a".
      if (state == Want) token_digit = false;
      token_digit |= std::isdigit(c) != 0;
      state = InNumber;
      last_dash = false;
      ++i;
      // A token ends where its letters and digits do; without a digit it is a word.
      if (i >= s.size() || !std::isalnum(static_cast<unsigned char>(s[i])))
        if (!token_digit) return false;
    } else {
      return false;
    }
  }
  return state != Want;
}

std::string trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

// Splits at the first hyphen, or at the first en dash when there is no hyphen. In "1-2-3" the
// second end is "2-3", whose prefix "2-" holds a hyphen, so the result is no range.
std::optional<RangeEnds> range_ends(std::string_view part) {
  // One escaped hyphen anywhere rules out a range, even if a plain dash stands elsewhere in the
  // text.
  if (part.find("\\-") != std::string_view::npos) return std::nullopt;
  std::size_t dash = part.find('-');
  std::size_t dlen = 1;
  if (dash == std::string_view::npos) dash = part.find("\u2013"), dlen = 3;
  if (dash == std::string_view::npos) return std::nullopt;
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  std::string_view a = trim(part.substr(0, dash)), b = trim(part.substr(dash + dlen));
  if (a.empty() || b.empty()) return std::nullopt;
  // Cuts off the trailing digits and leaves what stands before them as the prefix: "N110" becomes
  // "N" and "110". Both outputs are written even when it returns false.
  auto split = [](std::string_view s, std::string& prefix, std::string& digits) {
    std::size_t k = s.size();
    while (k > 0 && std::isdigit(static_cast<unsigned char>(s[k - 1]))) --k;
    prefix = std::string(s.substr(0, k));
    digits = std::string(s.substr(k));
    return !digits.empty() && std::none_of(prefix.begin(), prefix.end(), [](char c) { return c == ' ' || c == '-'; });
  };
  RangeEnds r;
  if (split(a, r.a_prefix, r.a_digits) && split(b, r.b_prefix, r.b_digits) &&
      (r.b_prefix.empty() ? r.a_prefix.empty() : r.b_prefix == r.a_prefix))
    return r;
  // Only the letters are tested, not whether they form a proper numeral; the ends are kept as text
  // and never converted.
  auto roman_numeral = [](std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return std::strchr("ivxlcdmIVXLCDM", c) != nullptr; });
  };
  if (roman_numeral(a) && roman_numeral(b)) {
    // The failed split has already filled fields: for "i-ix" it left "i" in a_prefix, which would
    // otherwise stay in the result.
    r = {};
    r.a_digits = std::string(a), r.b_digits = std::string(b), r.numeric = false;
    return r;
  }
  return std::nullopt;
}

// Only a backslash directly before a hyphen is dropped; others, including one that ends the text,
// are kept.
std::string unescape_hyphens(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] != '\\' || i + 1 >= s.size() || s[i + 1] != '-') out += s[i];
  return out;
}

// Unescaping comes first, so a hyphen that was escaped also loses the spaces around it. Only the
// first dash found is treated, and a hyphen is preferred to an en dash.
std::string plain_range_text(std::string_view part) {
  std::string s = unescape_hyphens(part);
  for (std::string_view dash : {std::string_view("-"), std::string_view("\u2013")}) {
    std::size_t at = s.find(dash);
    if (at == std::string::npos) continue;
    std::size_t lo = at, hi = at + dash.size();
    while (lo > 0 && s[lo - 1] == ' ') --lo;
    while (hi < s.size() && s[hi] == ' ') ++hi;
    // Text must stand on both sides: "a - b" becomes "a-b", but "- b" and "a - " stay as they are.
    if (lo > s.find_first_not_of(' ') && hi < s.size()) s = s.substr(0, lo) + std::string(dash) + s.substr(hi);
    break;
  }
  return s;
}

// The checks look at separators, not at amounts, so "5-5" counts as plural. The English "and" is
// accepted whatever the locale's word is.
bool is_plural_value(std::string_view s, std::string_view and_term) {
  if (s.find_first_of(",&") != std::string_view::npos) return true;
  if (s.find(" and ") != std::string_view::npos) return true;
  if (!and_term.empty() && and_term != "and" && s.find(" " + std::string(and_term) + " ") != std::string_view::npos) return true;
  return range_ends(s).has_value();
}

// Takes the largest value that still fits, again and again, so the table must stay in descending
// order with the subtractive pairs in it: 1994 gives m, cm, xc, iv, or "mcmxciv". Numbers outside
// 1 to 3999 come back as plain digits.
std::string roman(long n) {
  if (n <= 0 || n >= 4000) return std::to_string(n);
  static const std::pair<int, const char*> kR[] = {{1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"},
                                                   {100, "c"},  {90, "xc"},  {50, "l"},  {40, "xl"},
                                                   {10, "x"},   {9, "ix"},   {5, "v"},   {4, "iv"}, {1, "i"}};
  std::string s;
  for (auto [v, r] : kR)
    while (n >= v) s += r, n -= v;
  return s;
}

// Tries the most specific term first: the whole number, then its last two digits, then its last
// digit, then the general suffix. For 112 that means "ordinal-12" before "ordinal-02". When
// nothing fits, the bare number is returned.
std::string ordinal(const Locales& loc, long n, std::string_view gender) {
  const Locale* ol = loc.ordinal_locale();
  Locales one;
  // The chain holds this one locale alone, so suffixes from different locales are not mixed.
  if (ol) one.chain = {ol};
  auto pick = [&](const std::string& name, std::string_view match) -> const Term* {
    const Term* t = one.find(name, "long", gender);
    // A term of another gender does not stand for this one: the general ordinal does.
    if (!t || (!t->gender_form.empty() && t->gender_form != gender)) return nullptr;
    std::string_view m = t->match;
    // A term without a match rule gets one from its name: a tens digit of 0, as in "ordinal-02",
    // means the last digit, while "ordinal-12" means the last two digits.
    if (m.empty()) m = name.size() == 10 && name[8] == '0' ? "last-digit" : "last-two-digits";
    return m == match ? t : nullptr;
  };
  char buf[32];
  const Term* t = nullptr;
  // Ordinals given only as "ordinal-01" to "ordinal-04", without the general "ordinal": the
  // first three serve numbers ending in 1, 2 and 3 (not 11, 12 and 13), the fourth all others.
  if (!one.find("ordinal", "long") && one.find("ordinal-01", "long")) {
    if (const Term* fourth = one.find("ordinal-04", "long", gender)) {
      // The tens digit singles out the teens: 111 has last 1 and tens 1, so it takes "ordinal-04",
      // while 121 has tens 2 and takes "ordinal-01".
      const long last = n % 10, tens = n % 100 / 10;
      std::snprintf(buf, sizeof buf, "ordinal-%02ld", last >= 1 && last <= 3 && tens != 1 ? last : 4);
      t = one.find(buf, "long", gender);
      return std::to_string(n) + (t ? t : fourth)->single;
    }
  }
  if (n < 100) {
    std::snprintf(buf, sizeof buf, "ordinal-%02ld", n);
    t = pick(buf, "whole-number");
  }
  if (!t) {
    std::snprintf(buf, sizeof buf, "ordinal-%02ld", n % 100);
    t = pick(buf, "last-two-digits");
  }
  if (!t) {
    std::snprintf(buf, sizeof buf, "ordinal-%02ld", n % 10);
    t = pick(buf, "last-digit");
  }
  if (!t) {
    // The general suffix, of this gender or neuter: another gender's is none of this one's.
    t = one.find("ordinal", "long", gender);
    if (t && !t->gender_form.empty() && t->gender_form != gender) t = nullptr;
  }
  return std::to_string(n) + (t ? t->single : "");
}

// Numbers from 1 to 10 are looked up as words through all of the given locales; other numbers, and
// those without such a term, fall back to the digits with a suffix.
std::string long_ordinal(const Locales& loc, long n, std::string_view gender) {
  if (n >= 1 && n <= 10) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "long-ordinal-%02ld", n);
    if (const Term* t = loc.find(buf, "long", gender)) return t->single;
  }
  return ordinal(loc, n, gender);
}

}  // namespace zarvo::csl::detail
