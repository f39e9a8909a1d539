// The entry model's own operations and the link check for bibliography URLs.

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "zarvo/csl/bibliography_data.h"

namespace zarvo::bib {

namespace {

constexpr std::array<std::string_view, kEntryTypeCount> kTypeNames = {
    "article",     "chapter",    "entry",      "anthos",      "report",   "thesis",
    "web",         "scene",      "artwork",    "patent",      "case",     "newspaper",
    "legislation", "manuscript", "post",       "misc",        "performance", "periodical",
    "proceedings", "book",       "blog",       "reference",   "conference", "anthology",
    "repository",  "thread",     "video",      "audio",       "exhibition", "original",
};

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

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// A URL may carry no control characters, spaces or quotes: they would end it early in a PDF viewer
// or change what it names.
bool clean_url(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u == 0x7f || c == '"' || c == '<' || c == '>' || c == '\\';
  });
}

}  // namespace

std::string_view entry_type_name(EntryType type) {
  auto i = static_cast<std::size_t>(type);
  return i < kTypeNames.size() ? kTypeNames[i] : std::string_view("misc");
}

std::optional<EntryType> entry_type_from_name(std::string_view name) {
  for (std::size_t i = 0; i < kTypeNames.size(); ++i)
    if (iequals(kTypeNames[i], name)) return static_cast<EntryType>(i);
  return std::nullopt;
}

std::string RichText::plain() const {
  std::string out;
  for (const Run& r : runs) {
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

const std::string* Entry::serial_number(std::string_view kind) const {
  for (const auto& [k, v] : serial_numbers)
    if (k == kind) return &v;
  return nullptr;
}

const Entry* Library::find(std::string_view key) const {
  for (const Entry& e : entries)
    if (e.key == key) return &e;
  return nullptr;
}

std::vector<std::string> Library::duplicate_keys() const {
  std::vector<std::string> out;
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
    if (istarts_with(doi, p)) {
      doi.remove_prefix(p.size());
      break;
    }
  }
  doi = trim(doi);
  // A DOI is "10." + registrant + "/" + suffix.
  if (doi.size() < 6 || !doi.starts_with("10.")) return std::nullopt;
  std::size_t slash = doi.find('/');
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

}  // namespace zarvo::bib
