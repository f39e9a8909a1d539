// The entry model's own operations and the link check for bibliography URLs.

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include "bib_internal.h"
#include "zarvo/csl/bibliography_data.h"

namespace zarvo::bib {

using detail::trim;

namespace {

// Turns entry types into names and back, edits rich text, looks entries up, and parses the strings
// an entry is made of: links, months, EDTF dates and Unicode text. Link and date text that does
// not parse comes back as an empty optional, and a bad month as 0, so callers must test the
// result; nfc hands back its input when ICU fails. link_target passes bare DOIs on to doi_url, and
// parse_edtf runs edtf_point on each closed end of a range. The table here is indexed by the
// EntryType value, so its order must follow the enum's.
constexpr std::array<std::string_view, kEntryTypeCount> kTypeNames = {
    "article",     "chapter",    "entry",      "anthos",      "report",   "thesis",
    "web",         "scene",      "artwork",    "patent",      "case",     "newspaper",
    "legislation", "manuscript", "post",       "misc",        "performance", "periodical",
    "proceedings", "book",       "blog",       "reference",   "conference", "anthology",
    "repository",  "thread",     "video",      "audio",       "exhibition", "original",
};

// Folds ASCII letters only and ignores the locale, so the bytes of a multi-byte UTF-8 character
// pass through unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool istarts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// A URL may carry no control characters, spaces or quotes: they would end it early in a PDF viewer
// or change what it names.
bool clean_url(std::string_view s) {
  // Bytes from 0x80 up are accepted, so a URL may hold raw UTF-8 letters. The cast matters: where
  // char is signed, those bytes would be negative and fall under the 0x20 test.
  return std::none_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '"' || c == '<' || c == '>' || c == '\\';
  });
}

}  // namespace

std::string_view entry_type_name(EntryType type) {
  auto i = static_cast<std::size_t>(type);
  // A value beyond the table reads as "misc" instead of indexing past the end.
  return i < kTypeNames.size() ? kTypeNames[i] : std::string_view("misc");
}

std::optional<EntryType> entry_type_from_name(std::string_view name) {
  // The index found is cast straight to the enum, the reverse of entry_type_name, and case is
  // ignored: "Book" and "book" both match.
  for (std::size_t i = 0; i < kTypeNames.size(); ++i)
    if (iequals(kTypeNames[i], name)) return static_cast<EntryType>(i);
  return std::nullopt;
}

std::string RichText::plain() const {
  std::string out;
  for (const Run& r : runs) {
    // Math keeps its dollar delimiters, so the plain text still shows where a formula begins and
    // ends; the other flags are dropped.
    if (r.flags & kMath) {
      out += '$';
      out += r.text;
      out += '$';
    } else {
      out += r.text;
    }
  }
  return out;
}

void RichText::append(std::string_view text, std::uint8_t flags) {
  if (text.empty()) return;
  // Text with the same flags joins the last run, but a math run stays on its own: plain() puts
  // dollars around each one, so joining "a" and "b" would turn "$a$$b$" into "$ab$".
  if (!runs.empty() && runs.back().flags == flags && !(flags & kMath)) {
    runs.back().text += text;
    return;
  }
  runs.push_back(Run{std::string(text), flags});
}

RichText RichText::from_plain(std::string_view text) {
  RichText r;
  r.append(text);
  return r;
}

// The pointer leads into this entry, so it must not outlive the entry or a change to its serial
// numbers; null means there is none of that kind. The kind is matched with its case.
const std::string* Entry::serial_number(std::string_view kind) const {
  for (const auto& [k, v] : serial_numbers)
    if (k == kind) return &v;
  return nullptr;
}

// A linear scan in which the first of several entries with the same key wins. The pointer is into
// `entries`, so adding to or reordering the library can invalidate it.
const Entry* Library::find(std::string_view key) const {
  for (const Entry& e : entries)
    if (e.key == key) return &e;
  return nullptr;
}

std::vector<std::string> Library::duplicate_keys() const {
  std::vector<std::string> out;
  // The set holds views of the entries' own keys, not copies. Each repeat after the first is
  // reported, so a key used three times is listed twice.
  std::unordered_set<std::string_view> seen;
  seen.reserve(entries.size());
  for (const Entry& e : entries)
    if (!seen.insert(e.key).second) out.push_back(e.key);
  return out;
}

std::optional<std::string> doi_url(std::string_view doi) {
  doi = trim(doi);
  for (std::string_view p : {"https://doi.org/", "http://doi.org/", "https://dx.doi.org/",
                             "http://dx.doi.org/", "doi:"}) {
    // At most one prefix is removed; the trim after the loop then takes care of "doi: 10.1000/x".
    if (istarts_with(doi, p)) {
      doi.remove_prefix(p.size());
      break;
    }
  }
  doi = trim(doi);
  // A DOI is "10." + registrant + "/" + suffix.
  if (doi.size() < 6 || !doi.starts_with("10.")) return std::nullopt;
  std::size_t slash = doi.find('/');
  // The slash must leave at least one character of registrant after "10." and one of suffix behind
  // it: in "10.1/a", the shortest form accepted, it is at index 4.
  if (slash == std::string_view::npos || slash < 4 || slash + 1 >= doi.size()) return std::nullopt;
  for (std::size_t i = 3; i < slash; ++i)
    if (!((doi[i] >= '0' && doi[i] <= '9') || doi[i] == '.')) return std::nullopt;
  // Characters that a URL path cannot hold as they are get percent-encoded; control characters
  // make it no DOI at all.
  std::string out = "https://doi.org/";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : doi) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return std::nullopt;
    // Bytes outside this set are encoded one by one, so "10.1000/a#b" ends in "a%23b" and a
    // two-byte UTF-8 letter becomes two escapes. '?' and '#' must not stay raw, or the rest of the
    // DOI would be read as a query or fragment.
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                std::string_view("-._~/:;()[]@!$*+,=").find(c) != std::string_view::npos;
    if (keep) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::optional<std::string> link_target(std::string_view url) {
  url = trim(url);
  if (url.empty()) return std::nullopt;
  // DOIs are handled before clean_url because doi_url encodes characters, such as '<', that
  // clean_url would refuse.
  if (url.starts_with("10.") || istarts_with(url, "doi:")) return doi_url(url);
  if (!clean_url(url)) return std::nullopt;
  if (istarts_with(url, "https://") || istarts_with(url, "http://")) {
    std::size_t scheme = url.find("//") + 2;
    if (scheme >= url.size() || url[scheme] == '/') return std::nullopt;  // no host
    return std::string(url);
  }
  if (istarts_with(url, "mailto:") && url.size() > 7) return std::string(url);
  return std::nullopt;
}

namespace detail {

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

std::string nfc(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance, so it must not be deleted.
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || !n) return std::string(utf8);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  icu::UnicodeString out = n->normalize(u, status);
  if (U_FAILURE(status)) return std::string(utf8);
  std::string result;
  out.toUTF8String(result);
  return result;
}

int parse_month(std::string_view text) {
  text = trim(text);
  if (text.empty()) return 0;
  // One or two digits are read as a number, so "07" gives 7 and "13" gives 0. Longer digit strings
  // go on to the name test and fail there.
  if (text.size() <= 2 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int m = 0;
    for (char c : text) m = m * 10 + (c - '0');
    return m >= 1 && m <= 12 ? m : 0;
  }
  static constexpr std::string_view kNames[] = {"january", "february", "march",     "april",   "may",      "june",
                                                "july",    "august",   "september", "october", "november", "december"};
  std::string l = to_lower(text);
  if (!l.empty() && l.back() == '.') l.pop_back();
  for (int i = 0; i < 12; ++i) {
    // Three letters are the least that tell the English months apart: "jun" and "jul" differ only
    // in the third. "Sept." arrives here as "sept" and gives 9.
    if (l == kNames[i] || (l.size() >= 3 && kNames[i].starts_with(l))) return i + 1;
  }
  return 0;
}

namespace {

// One EDTF date: [-]YYYY[-MM[-DD]] with a trailing qualifier; a time part after "T" is ignored.
std::optional<DatePoint> edtf_point(std::string_view s, bool& uncertain, bool& approximate) {
  s = trim(s);
  std::size_t t = s.find('T');
  if (t != std::string_view::npos) s = s.substr(0, t);
  // Qualifiers may be stacked, and '%' sets both flags. The flags are only ever set here, not
  // cleared, so the two ends of a range can share them.
  while (!s.empty() && (s.back() == '?' || s.back() == '~' || s.back() == '%')) {
    if (s.back() != '~') uncertain = true;
    if (s.back() != '?') approximate = true;
    s.remove_suffix(1);
  }
  bool negative = false;
  if (!s.empty() && s.front() == '-') negative = true, s.remove_prefix(1);
  int parts[3] = {0, 0, 0};
  int count = 0;
  while (count < 3) {
    std::size_t n = 0;
    long v = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') {
      // Six digits at most, which keeps the value well within an int.
      if (n >= 6) return std::nullopt;
      v = v * 10 + (s[n] - '0');
      ++n;
    }
    if (n == 0) return std::nullopt;
    // A year may have one to six digits, but month and day need exactly two: "2020-5" is refused.
    if (count == 0 ? n < 1 : n != 2) return std::nullopt;
    parts[count++] = static_cast<int>(v);
    s.remove_prefix(n);
    if (s.empty()) break;
    if (s.front() != '-') return std::nullopt;
    s.remove_prefix(1);
  }
  if (!s.empty()) return std::nullopt;
  DatePoint p;
  p.year = negative ? -parts[0] : parts[0];
  // EDTF writes seasons as months 21 to 24, so "2021-22" gives season 2. With a day after it, the
  // same number falls to the month check and is refused.
  if (parts[1] >= 21 && parts[1] <= 24 && count == 2) {
    p.season = parts[1] - 20;
  } else if (count >= 2) {
    if (parts[1] < 1 || parts[1] > 12) return std::nullopt;
    p.month = parts[1];
  }
  if (count == 3) {
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The index is in range: three parts rule out the season branch, so the month has been checked
    // to be 1 to 12.
    if (parts[2] < 1 || parts[2] > kDays[p.month - 1]) return std::nullopt;
    p.day = parts[2];
  }
  return p;
}

}  // namespace

std::optional<EntryDate> parse_edtf(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  EntryDate d;
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    auto p = edtf_point(text, d.uncertain, d.approximate);
    if (!p) return std::nullopt;
    d.start = *p;
    return d;
  }
  std::string_view a = trim(text.substr(0, slash)), b = trim(text.substr(slash + 1));
  if (b.find('/') != std::string_view::npos) return std::nullopt;
  // Either an empty side or ".." marks an open end, so "/2001" and "../2001" read the same. A
  // range open on both sides holds no date and is refused.
  bool a_open = a.empty() || a == "..", b_open = b.empty() || b == "..";
  if (a_open && b_open) return std::nullopt;
  if (a_open) {
    auto p = edtf_point(b, d.uncertain, d.approximate);
    if (!p) return std::nullopt;
    d.end = *p;
    d.open_start = true;
    return d;
  }
  auto p = edtf_point(a, d.uncertain, d.approximate);
  if (!p) return std::nullopt;
  d.start = *p;
  if (b_open) {
    d.open_end = true;
    return d;
  }
  auto q = edtf_point(b, d.uncertain, d.approximate);
  if (!q) return std::nullopt;
  d.end = *q;
  return d;
}

}  // namespace detail

}  // namespace zarvo::bib
