// What an element renders against: the cite, the name options in effect, the request's budget of
// steps and the small helpers that build names, labels and sort keys.

#include "render_context.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "markup.h"
#include "numbers.h"
#include "text_case.h"

namespace zarvo::csl::detail {

std::string name_key(const Name& n) {
  std::string given;
  for (char c : n.given)
    if (c != ' ' && c != '.') given += c;
  // A name of one part is the same name whether it came as a literal or as a family name.
  if (n.literal.empty() && given.empty() && n.non_dropping_particle.empty() && n.dropping_particle.empty() &&
      n.suffix.empty())
    return n.family + "\x1f\x1f\x1f\x1f\x1f";
  return n.literal + '\x1f' + n.family + '\x1f' + given + '\x1f' + n.non_dropping_particle + '\x1f' +
         n.dropping_particle + '\x1f' + n.suffix;
}

bool same_names(const std::vector<Name>& a, const std::vector<Name>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (name_key(a[i]) != name_key(b[i])) return false;
  return true;
}

std::string citation_label(const Item& item) {
  const std::vector<Name>* names = nullptr;
  for (const char* role : {"author", "editor", "translator"})
    if (auto it = item.names.find(role); it != item.names.end() && !it->second.empty()) {
      names = &it->second;
      break;
    }
  auto letters = [](const Name& n, int count) {
    const std::string& fam = n.family.empty() ? n.literal : n.family;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(fam);
    std::string out;
    int taken = 0;
    for (int32_t i = 0; i < u.length() && taken < count; i = u.moveIndex32(i, 1)) {
      UChar32 c = u.char32At(i);
      if (!u_isalpha(c)) continue;
      icu::UnicodeString ch(c);
      out += to_utf8(ch);
      ++taken;
    }
    return out;
  };
  std::string label;
  if (names) {
    // Four letters of one name, two of each of two, two and one and one of three, one of each of
    // the first four of more.
    static constexpr int kTake[4][4] = {{4, 0, 0, 0}, {2, 2, 0, 0}, {2, 1, 1, 0}, {1, 1, 1, 1}};
    const int* take = kTake[std::min<std::size_t>(names->size(), 4) - 1];
    for (std::size_t i = 0; i < 4 && take[i]; ++i) label += letters((*names)[i], take[i]);
  } else if (auto it = item.variables.find("title"); it != item.variables.end()) {
    Name n;
    n.family = it->second;
    label = letters(n, 4);
  }
  if (auto it = item.dates.find("issued"); it != item.dates.end() && !it->second.parts.empty() && it->second.parts[0].year) {
    int y = std::abs(it->second.parts[0].year) % 100;
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", y);
    label += buf;
  }
  return label;
}

std::string date_key(const Date& d) {
  if (d.parts.empty() || !d.parts[0].year) return d.literal;
  std::string out;
  for (const DateParts& p : d.parts) {
    char buf[40];
    long long year = std::clamp<long long>(p.year, -99999, 899999) + 100000;
    std::snprintf(buf, sizeof buf, "%06lld%02d%02d", year, std::clamp(p.month > 12 ? 0 : p.month, 0, 99), std::clamp(p.day, 0, 99));
    out += buf;
  }
  if (d.parts.size() == 1) out += "00000000000000";
  return out;
}

std::string number_key(std::string_view v) {
  std::size_t i = 0;
  while (i < v.size() && !std::isdigit(static_cast<unsigned char>(v[i]))) ++i;
  std::size_t j = i;
  while (j < v.size() && std::isdigit(static_cast<unsigned char>(v[j]))) ++j;
  std::string digits(v.substr(i, j - i));
  if (digits.size() > 12) digits = digits.substr(digits.size() - 12);
  return std::string(12 - digits.size(), '0') + digits + std::string(v.substr(j));
}

std::string initialize(std::string_view given, std::string_view with, bool all, bool hyphen) {
  struct Part {
    std::string text;
    bool initial;       // one letter, or letters ended by a period
    bool abbreviation;  // ended by a period: shown with its letters
    bool after_hyphen;  // joined to the part before by a hyphen
    bool lower;         // opens with a lower-case letter
    bool particle = false;  // a lower-case particle among the names: never an initial
    std::string open = {}, close = {};  // markup tags before and after the part
    bool after_nbsp = false;  // written after a no-break space, which holds it to the part before
  };
  std::vector<Part> parts;
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(given.data(), static_cast<int32_t>(given.size())));
  icu::UnicodeString cur;
  std::string open;  // tags that open before the next part
  bool hyphen_next = false, nbsp_next = false;
  int32_t next_gt = -2;  // the first '>' at or after the scan, found once for a run of '<'
  auto flush = [&](bool period) {
    if (cur.isEmpty()) return;
    int32_t letters = cur.countChar32();
    parts.push_back({to_utf8(cur), letters == 1 || period, period && letters > 1, hyphen_next,
                     u_islower(cur.char32At(0)) != 0, false, std::move(open), {}, nbsp_next});
    open.clear();
    cur.remove();
    hyphen_next = nbsp_next = false;
  };
  for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
    UChar32 c = u.char32At(i);
    if (c == '<' && next_gt != -1 && next_gt < i) next_gt = u.indexOf(u'>', i);
    if (int32_t gt = c == '<' ? next_gt : -1; gt > i) {
      std::string tag = to_utf8(icu::UnicodeString(u, i, gt + 1 - i));
      if (tag.starts_with("</")) {
        flush(false);
        if (!parts.empty()) parts.back().close += tag;
        else open += tag;
      } else {
        flush(false);
        open += tag;
      }
      i = gt;
      continue;
    }
    if (c == ' ' || c == 0xA0) {
      flush(false);
      nbsp_next = c == 0xA0;
    } else if (c == '-' || c == 0x2010) {
      flush(false);
      hyphen_next = true;
    } else if (c == '.') {
      flush(true);
    } else {
      cur.append(c);
    }
  }
  flush(false);
  // A lower-case word after the first ("de" in "Maria de los Angeles") is a particle, not a
  // name: it stays whole among the initials, unless no part of the name is capitalised at all.
  bool capitalised = std::any_of(parts.begin(), parts.end(), [](const Part& p) { return !p.lower; });
  if (all && capitalised)
    for (std::size_t k = 1; k < parts.size(); ++k)
      if (!parts[k].after_hyphen && !parts[k].initial && parts[k].lower)
        parts[k].particle = true;
  // The spaces of the initials' text stand outside the markup of the part they follow.
  std::string_view with_mark = with.substr(0, with.find_last_not_of(' ') + 1);
  std::string_view with_space = with.substr(with_mark.size());
  std::string out;
  // Spaces, no-break ones too, of the initials' text where a hyphen or the name's end follows.
  auto drop_trailing_spaces = [&out] {
    while (!out.empty() && (out.back() == ' ' || out.ends_with("\u00A0"))) out.resize(out.size() - (out.back() == ' ' ? 1 : 2));
  };
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // Each initial adds the initials' text, which may be long: the request's limits are read
    // as the name grows.
    if (must_stop_now()) break;
    const Part& p = parts[k];
    bool make_initial = (all && !p.particle) || p.initial;
    // The part after a hyphen that the name writes in lower case is no name of its own and gives
    // no initial: "Guo-ping" → "G.", while "Jean-Luc" → "J.-L.".
    if (all && make_initial && p.after_hyphen && p.lower && !p.abbreviation) {
      out += p.open;
      out += p.close;
      continue;
    }
    if (k > 0) {
      bool prev_initial = (all && !parts[k - 1].particle) || parts[k - 1].initial;
      if (p.after_hyphen && (hyphen || !make_initial || !prev_initial)) {
        drop_trailing_spaces();
        out += '-';
      } else if ((!make_initial || !prev_initial) && !out.empty() && out.back() != ' ') {
        out += p.after_nbsp ? "\u00A0" : " ";  // a name kept whole stands apart from its neighbours
      }
    }
    out += p.open;
    if (make_initial && p.abbreviation) {
      out += p.text;
      out += with_mark;
      out += p.close;
      out += with_space;
    } else if (make_initial) {
      icu::UnicodeString w = icu::UnicodeString::fromUTF8(p.text);
      // The initial is the first letter, with any marks before it ("ʿAbd" → "ʿA.", "'Amr" → "'A.").
      int32_t at = 0;
      while (at < w.length() && !(u_isalnum(w.char32At(at)) && u_charType(w.char32At(at)) != U_MODIFIER_LETTER))
        at = w.moveIndex32(at, 1);
      if (at >= w.length()) at = 0;
      int32_t len = at + U16_LENGTH(w.char32At(at));
      icu::UnicodeString first(w, 0, len);
      first.toUpper(icu::Locale::getRoot());
      // A name that opens with a digraph in capitals ("TSerendorjiin") keeps it: "Ts."
      int32_t end = len;
      while (end < w.length() && u_isupper(w.char32At(end))) end = w.moveIndex32(end, 1);
      if (end > len && end < w.length() && u_islower(w.char32At(end))) {
        icu::UnicodeString rest(w, len, end - len);
        first += rest.toLower(icu::Locale::getRoot());
      }
      out += to_utf8(first);
      out += with_mark;
      out += p.close;
      out += with_space;
    } else {
      out += p.text + p.close;
    }
  }
  out += open;
  drop_trailing_spaces();  // the name's own spacing follows the last initial
  return out;
}

std::string link_target(std::string_view var, std::string_view v) {
  auto trimmed = [](std::string_view x) {
    while (!x.empty() && static_cast<unsigned char>(x.front()) <= ' ') x.remove_prefix(1);
    while (!x.empty() && static_cast<unsigned char>(x.back()) <= ' ') x.remove_suffix(1);
    return x;
  };
  v = trimmed(v);
  if (v.empty()) return {};
  std::string head = lower(v.substr(0, 16));
  bool web = head.starts_with("http://") || head.starts_with("https://") || head.starts_with("ftp://") ||
             head.starts_with("mailto:");
  if (var == "URL") {
    if (!web) return {};
    for (char c : v)
      if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return {};
    return std::string(v);
  }
  if (web) return head.starts_with("mailto:") ? std::string() : std::string(v);
  if (head.starts_with("doi:")) v = trimmed(v.substr(4));
  std::string out = "https://doi.org/";
  for (unsigned char c : v) {
    if (c <= ' ' || c >= 0x7f || std::strchr("\"<>\\^`{|}%#?", c)) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Apostrophes in names read as typographic ones ("d’Arcus").
std::string typographic_apostrophes(std::string s) {
  for (std::size_t at = s.find('\''); at != std::string::npos; at = s.find('\'', at + 3)) s.replace(at, 1, "\u2019");
  return s;
}

Out name_text(const std::string& s) {
  std::string t = typographic_apostrophes(s);
  return t.find('<') == std::string::npos ? leaf(std::move(t)) : rich(t);
}

}  // namespace zarvo::csl::detail
