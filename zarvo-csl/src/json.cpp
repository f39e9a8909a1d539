// CSL-JSON reading for the developer tool and the tests.

#include "zarvo/csl/json.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zarvo::csl {
namespace {

using nlohmann::json;

constexpr int kMaxJsonDepth = 64;

std::string as_text(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number()) {
    std::string s = v.dump();
    return s;
  }
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  return {};
}

// Date parts and counts far beyond any real one are clamped, so later arithmetic cannot overflow.
int as_int(const json& v) {
  constexpr long long kLimit = 1000000000LL;
  auto clamp = [&](long double x) { return static_cast<int>(std::clamp<long double>(x, -kLimit, kLimit)); };
  if (v.is_number_integer()) return clamp(static_cast<long double>(v.get<long long>()));
  if (v.is_number()) return clamp(v.get<double>());
  if (v.is_string()) {
    try {
      return std::stoi(v.get<std::string>());
    } catch (...) {
      return 0;
    }
  }
  return 0;
}

// One end of a raw date, in any of the ways people write one: "2001-03-04", "March 4, 2001",
// "4 Mar. 2001", "Spring 2001", "3-4-2001" (a slash parts a range, never an end). A month number
// past 12 is a season. The end of a range may lack its year or month ("May" of "May–June 2001"):
// `partial` lets such an end through, with zeros where it is silent.
std::optional<DateParts> raw_point(std::string_view s, bool partial) {
  static constexpr std::string_view kMonths[] = {"january", "february", "march",     "april",   "may",      "june",
                                                 "july",    "august",   "september", "october", "november", "december"};
  static constexpr std::string_view kSeasons[] = {"spring", "summer", "autumn", "winter"};
  std::vector<long> numbers;
  std::vector<std::size_t> digits;
  int named_month = 0;
  bool year_first = false;
  // A year before the common era: a minus in front ("-44", "-0044-03-15") or an era word after it
  // ("44 BC"); "AD" and "CE" say the year is of the era.
  bool before_era = false, era_word = false;
  std::size_t era_year = std::string_view::npos;  // the number an era word follows is a year
  if (s.size() > 1 && s[0] == '-' && std::isdigit(static_cast<unsigned char>(s[1]))) {
    s.remove_prefix(1);
    before_era = year_first = true;
  }
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || c == ',' || c == '.' || c == '-') {
      ++i;
      continue;
    }
    std::size_t j = i;
    if (std::isdigit(c)) {
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      if (j - i > 7) return std::nullopt;
      if (numbers.empty() && !named_month && j - i >= 3) year_first = true;
      numbers.push_back(std::stol(std::string(s.substr(i, j - i))));
      digits.push_back(j - i);
    } else if (std::isalpha(c)) {
      while (j < s.size() && std::isalpha(static_cast<unsigned char>(s[j]))) ++j;
      std::string word(s.substr(i, j - i));
      for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      // An ordinal day ("1st May 2001"): the suffix says nothing more.
      const bool after_digit = i > 0 && std::isdigit(static_cast<unsigned char>(s[i - 1]));
      if (after_digit && (word == "st" || word == "nd" || word == "rd" || word == "th")) {
        i = j;
        continue;
      }
      if (word == "bc" || word == "bce" || word == "ad" || word == "ce") {
        if (era_word || numbers.empty()) return std::nullopt;
        era_word = true;
        era_year = numbers.size() - 1;
        before_era = before_era || word == "bc" || word == "bce";
        i = j;
        continue;
      }
      if (named_month) return std::nullopt;
      for (int m = 0; m < 12 && !named_month; ++m)
        if (word.size() >= 3 && kMonths[m].starts_with(word)) named_month = m + 1;
      for (int q = 0; q < 4 && !named_month; ++q)
        if (word == kSeasons[q] || (q == 2 && word == "fall")) named_month = 13 + q;
      if (!named_month) return std::nullopt;
    } else {
      return std::nullopt;
    }
    i = j;
  }
  DateParts d;
  std::size_t k = 0;
  auto is_year = [&](std::size_t at) { return digits[at] >= 3 || numbers[at] > 31 || at == era_year; };
  if (year_first) {
    d.year = static_cast<int>(numbers[k++]);
    if (named_month) d.month = named_month;
    else if (k < numbers.size()) d.month = static_cast<int>(numbers[k++]);
    if (k < numbers.size()) d.day = static_cast<int>(numbers[k++]);
  } else {
    std::vector<long> small;
    for (std::size_t n = 0; n < numbers.size(); ++n) {
      if (is_year(n) && !d.year) d.year = static_cast<int>(numbers[n]);
      else small.push_back(numbers[n]);
    }
    d.month = named_month;
    if (named_month && small.size() == 1) d.day = static_cast<int>(small[0]);
    else if (!named_month && small.size() == 2 && d.year) {
      // Month before day when the first could be a month ("3-4-2001" is March 4), else day first.
      const bool month_first = small[0] <= 12;
      d.month = static_cast<int>(month_first ? small[0] : small[1]);
      d.day = static_cast<int>(month_first ? small[1] : small[0]);
    } else if (!named_month && small.size() == 1 && partial && !d.year) {
      d.day = static_cast<int>(small[0]);
    } else if (!small.empty()) {
      return std::nullopt;
    }
    k = numbers.size();
  }
  if (k < numbers.size() || d.month < 0 || d.month > 24 || d.day < 0 || d.day > 31) return std::nullopt;
  if (before_era) d.year = -d.year;
  if (d.month > 12 && d.day) return std::nullopt;  // a season has no days
  if (!d.year && !partial) return std::nullopt;
  if (!d.year && !d.month && !d.day) return std::nullopt;
  return d;
}

// A raw date: one date or a range of two, the ends parted by a slash, an en dash or a hyphen
// that is not inside an ISO date ("2001-03/2001-05", "May–June 2001", "1999-2002"); an end left
// empty leaves the range open ("2001/"). An end silent on its year or month takes the other's.
// A question mark, tilde or "circa" in front marks the date as uncertain. Text that holds no
// date stays literal.
Date raw_date(const std::string& raw) {
  Date d;
  std::string_view s = raw;
  auto trim = [](std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
  };
  s = trim(s);
  bool circa = false;
  while (!s.empty() && (s.back() == '?' || s.back() == '~' || s.back() == '%')) s.remove_suffix(1), circa = true;
  for (std::string_view lead : {"circa ", "ca. ", "ca ", "c. ", "approx. "})
    if (s.size() > lead.size() && s.substr(0, lead.size()) == lead) s.remove_prefix(lead.size()), circa = true;
  // A time of day after an ISO date ("2001-03-04T10:00:00Z") is no part of the date.
  if (std::size_t t = s.find('T'); t >= 8 && t != std::string_view::npos && std::isdigit(static_cast<unsigned char>(s[t - 1])) &&
                                    s.substr(0, t).find_first_not_of("0123456789-") == std::string_view::npos)
    s = s.substr(0, t);
  s = trim(s);
  // No date is longer than this; longer text is kept as written without trying each dash.
  constexpr std::size_t kMaxRawDate = 80;
  if (s.size() > kMaxRawDate) {
    d.literal = raw;
    return d;
  }
  if (std::optional<DateParts> one = raw_point(s, false)) {
    d.parts.push_back(*one);
  } else {
    for (std::size_t at = 0; at < s.size() && d.parts.empty(); ++at) {
      std::size_t len = s.substr(at).starts_with("\u2013") ? 3 : (s[at] == '/' || s[at] == '-') ? 1 : 0;
      if (!len) continue;
      std::string_view a = trim(s.substr(0, at)), b = trim(s.substr(at + len));
      if (a.ends_with('?') || a.ends_with('~')) a.remove_suffix(1), circa = true;
      if (b.empty() || b == "..") {
        if (std::optional<DateParts> start = raw_point(a, false)) d.parts = {*start, DateParts{}};
        continue;
      }
      std::optional<DateParts> end = raw_point(b, false);
      std::optional<DateParts> start = end ? raw_point(a, true) : std::nullopt;
      if (!start) continue;
      if (!start->year) {
        start->year = end->year;
        if (!start->month) start->month = end->month;
      }
      if (start->day && !start->month) continue;
      d.parts = {*start, *end};
    }
  }
  for (DateParts& dp : d.parts) dp.year = std::clamp(dp.year, -1000000, 1000000);
  if (d.parts.empty()) d.literal = raw;
  else d.circa = circa;
  return d;
}

Date date_from(const json& v) {
  Date d;
  if (v.is_string()) return raw_date(v.get<std::string>());  // a date written out as text
  if (!v.is_object()) return d;
  if (auto it = v.find("date-parts"); it != v.end() && it->is_array()) {
    for (const json& p : *it) {
      if (!p.is_array() || p.empty()) continue;
      DateParts dp;
      dp.year = as_int(p[0]);
      if (p.size() > 1) dp.month = as_int(p[1]);
      if (p.size() > 2) dp.day = as_int(p[2]);
      d.parts.push_back(dp);
    }
  }
  if (auto it = v.find("season"); it != v.end()) {
    d.season = as_int(*it);
    if (!d.season && it->is_string()) {
      // A season named in English ("Spring", "fall").
      std::string s = it->get<std::string>();
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      d.season = s == "spring" ? 1 : s == "summer" ? 2 : s == "autumn" || s == "fall" ? 3 : s == "winter" ? 4 : 0;
    }
    if (d.season < 0 || d.season > 4) d.season = 0;
  }
  if (auto it = v.find("circa"); it != v.end()) {
    // A flag as a boolean, a number or a text: false, 0, "" and "false" leave the date certain.
    const std::string flag = as_text(*it);
    d.circa = it->is_boolean() ? it->get<bool>() : it->is_number() ? as_int(*it) != 0 : !flag.empty() && flag != "false" && flag != "0";
  }
  if (auto it = v.find("literal"); it != v.end()) d.literal = as_text(*it);
  if (d.parts.empty() && d.literal.empty())
    if (auto it = v.find("raw"); it != v.end()) {
      // The raw text gives the parts; the object's own season and circa flag still hold.
      Date raw = raw_date(as_text(*it));
      raw.circa |= d.circa;
      if (!raw.season) raw.season = d.season;
      d = std::move(raw);
    }
  return d;
}

// Particles written into the family or given name ("van Gogh", "Jean de") are split off, as
// CSL-JSON from many sources carries them that way: lower-case words leading the family name are
// its non-dropping particle, lower-case words ending the given name its dropping particle, and a
// suffix after a comma in the given name ("John, Jr.") is its suffix.
void split_particles(Name& n) {
  // "de", "van", "d'": lower-case, and no initial ("j.", "r")
  auto lower_word = [](std::string_view w) {
    return w.size() > 1 && std::islower(static_cast<unsigned char>(w.front())) != 0 && w.find('.') == std::string_view::npos;
  };
  // A family name in double quotes is taken as written.
  if (n.family.size() > 2 && n.family.front() == '"' && n.family.back() == '"') {
    n.family = n.family.substr(1, n.family.size() - 2);
    return;
  }
  // A family particle may hold periods ("v.d.") or open with an apostrophe ("'t").
  auto particle_word = [&](std::string_view w) {
    if (w.starts_with('\'')) w.remove_prefix(1);
    else if (w.starts_with("\u2019")) w.remove_prefix(3);
    return !w.empty() && std::islower(static_cast<unsigned char>(w.front())) != 0;
  };
  if (n.non_dropping_particle.empty() && !n.family.empty()) {
    std::string_view f = n.family;
    std::size_t cut = 0;
    for (std::size_t i = 0;;) {
      std::size_t sp = f.find(' ', i);
      std::string_view w = f.substr(i, sp == std::string_view::npos ? std::string_view::npos : sp - i);
      if (sp == std::string_view::npos) {
        // "d'Aubignac": a lower-case word glued on with an apostrophe
        std::size_t ap = w.find('\'');
        std::size_t len = 1;
        if (std::size_t curly = w.find("\u2019"); curly < ap) ap = curly, len = 3;
        if (lower_word(w) && ap != std::string_view::npos && ap + len < w.size() && ap <= 3) cut = i + ap + len;
        // "al-One": an Arabic article joined by a hyphen to a capitalised name
        static constexpr std::string_view kArticles[] = {"al", "el", "ad", "ar", "as", "at", "az", "an", "ash", "ath", "ul", "ud"};
        std::size_t hy = w.find('-');
        if (!cut && hy != std::string_view::npos && hy + 1 < w.size() && std::isupper(static_cast<unsigned char>(w[hy + 1])) &&
            std::find(std::begin(kArticles), std::end(kArticles), w.substr(0, hy)) != std::end(kArticles))
          cut = i + hy + 1;
        break;
      }
      if (!particle_word(w)) break;
      cut = sp + 1;
      i = sp + 1;
    }
    if (cut > 0 && cut < f.size()) {
      std::string particle(f.substr(0, cut));
      while (!particle.empty() && particle.back() == ' ') particle.pop_back();
      n.particle_spaced = particle.size() < cut;
      n.non_dropping_particle = particle;
      n.family = std::string(f.substr(cut));
    }
  }
  if (n.suffix.empty()) {
    // "John,! Jr." asks for the comma before the suffix in the name as shown ("John Doe, Jr.").
    if (auto bang = n.given.find(",! "); bang != std::string::npos) {
      n.suffix = n.given.substr(bang + 3);
      n.given.resize(bang);
      n.comma_suffix = true;
    } else if (auto comma = n.given.find(", "); comma != std::string::npos) {
      n.suffix = n.given.substr(comma + 2);
      n.given.resize(comma);
    }
  }
  // A given name all in lower case ("bell hooks") holds no particle: it is written so.
  if (n.dropping_particle.empty() && !n.given.empty() && !lower_word(n.given.substr(0, n.given.find(' ')))) {
    std::string_view g = n.given;
    std::size_t end = g.size();
    while (true) {
      std::size_t sp = g.rfind(' ', end - 1);
      if (sp == std::string_view::npos || end == 0) break;
      std::string_view w = g.substr(sp + 1, end - sp - 1);
      if (!lower_word(w)) break;
      end = sp;
    }
    if (end < g.size() && end > 0) {
      n.dropping_particle = std::string(g.substr(end + 1));
      n.given = std::string(g.substr(0, end));
    }
  }
}

// A name part as the reader means it: the spaces around it and doubled ones inside it are typing
// slips ("John  Edward ") that would otherwise show.
std::string tidy_name_part(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

Name name_from(const json& v) {
  Name n;
  if (!v.is_object()) return n;
  auto get = [&](const char* k) {
    auto it = v.find(k);
    return it == v.end() ? std::string() : tidy_name_part(as_text(*it));
  };
  n.family = get("family");
  n.given = get("given");
  n.non_dropping_particle = get("non-dropping-particle");
  n.dropping_particle = get("dropping-particle");
  n.suffix = get("suffix");
  n.literal = get("literal");
  // A flag of a name: true, 1 or "true" (a reference manager may write any of them).
  auto flag = [&](const char* k, bool fallback) {
    auto it = v.find(k);
    if (it == v.end() || it->is_null()) return fallback;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return as_int(*it) != 0;
    std::string t = as_text(*it);
    return t == "true" || t == "1" || (fallback && t != "false" && t != "0");
  };
  n.comma_suffix = flag("comma-suffix", false);
  n.static_ordering = flag("static-ordering", false);
  bool parse = flag("parse-names", true);
  if (parse && n.literal.empty()) split_particles(n);
  if (n.literal.empty() && n.given.empty() && !n.family.empty() && v.find("isInstitution") != v.end()) {
    n.literal = n.family;
    n.family.clear();
  }
  return n;
}

const std::unordered_map<std::string_view, bool> kDateVars = {
    {"accessed", true}, {"available-date", true}, {"event-date", true}, {"issued", true},
    {"original-date", true}, {"submitted", true}};

const std::unordered_map<std::string_view, bool> kNameVars = {
    {"author", true}, {"chair", true}, {"collection-editor", true}, {"compiler", true},
    {"composer", true}, {"container-author", true}, {"contributor", true}, {"curator", true},
    {"director", true}, {"editor", true}, {"editorial-director", true}, {"executive-producer", true},
    {"guest", true}, {"host", true}, {"illustrator", true}, {"interviewer", true}, {"narrator", true},
    {"organizer", true}, {"original-author", true}, {"performer", true}, {"producer", true},
    {"recipient", true}, {"reviewed-author", true}, {"script-writer", true}, {"series-creator", true},
    {"translator", true}, {"editortranslator", true}, {"editor-translator", true}};

// The text and number variables a note line may give.
const std::unordered_map<std::string_view, bool> kNoteTextVars = {
    {"abstract", true}, {"annote", true}, {"archive", true}, {"archive-location", true}, {"archive-place", true},
    {"authority", true}, {"call-number", true}, {"chapter-number", true}, {"collection-number", true},
    {"collection-title", true}, {"container-title", true}, {"container-title-short", true}, {"dimensions", true},
    {"DOI", true}, {"edition", true}, {"event", true}, {"event-place", true}, {"event-title", true}, {"genre", true},
    {"ISBN", true}, {"ISSN", true}, {"issue", true}, {"jurisdiction", true}, {"keyword", true}, {"language", true},
    {"medium", true}, {"number", true}, {"number-of-pages", true}, {"number-of-volumes", true},
    {"original-publisher", true}, {"original-publisher-place", true}, {"original-title", true}, {"page", true},
    {"part-number", true}, {"PMCID", true}, {"PMID", true}, {"publisher", true}, {"publisher-place", true},
    {"references", true}, {"reviewed-title", true}, {"scale", true}, {"section", true}, {"source", true},
    {"status", true}, {"supplement-number", true}, {"title", true}, {"title-short", true}, {"URL", true},
    {"version", true}, {"volume", true}, {"year-suffix", true}};

// Variables that a reference manager with no field for them wrote into the note, one a line as
// "name: value" (or "{:name: value}"): dates as raw dates, names as "Family || Given". A value
// the item has already stays; the lines read go from the note, and what is left is returned.
std::string note_variables(const std::string& note, Item& item) {
  std::string rest;
  std::vector<std::string> had_names;  // name lists of the item's own, which note lines do not extend
  for (const auto& [k, list] : item.names) had_names.push_back(k);
  std::size_t at = 0;
  while (at <= note.size()) {
    std::size_t eol = note.find('\n', at);
    if (eol == std::string::npos) eol = note.size();
    std::string_view line = std::string_view(note).substr(at, eol - at);
    at = eol + 1;
    std::string_view body = line;
    while (!body.empty() && (body.front() == ' ' || body.front() == '\t')) body.remove_prefix(1);
    bool braced = body.starts_with("{:") && body.ends_with("}");
    if (braced) body = body.substr(2, body.size() - 3);
    std::size_t colon = body.find(": ");
    std::string key(body.substr(0, colon));
    if (colon != std::string_view::npos) std::replace(key.begin(), key.end(), '_', '-');
    if (colon == std::string_view::npos || !(kDateVars.count(key) || kNameVars.count(key) || kNoteTextVars.count(key))) {
      if (!rest.empty()) rest += '\n';
      rest += line;
      continue;
    }
    std::string value(body.substr(colon + 2));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    if (kDateVars.count(key)) {
      if (!item.dates.count(key)) item.dates[key] = raw_date(value);
    } else if (kNameVars.count(key)) {
      if (std::find(had_names.begin(), had_names.end(), key) != had_names.end()) continue;
      Name n;
      if (std::size_t bars = value.find(" || "); bars != std::string::npos) n.family = value.substr(0, bars), n.given = value.substr(bars + 4);
      else n.literal = value;
      item.names[key].push_back(std::move(n));
    } else if (!item.variables.count(key)) {
      item.variables[key] = value;
    }
  }
  return rest;
}

std::expected<json, std::string> parse(std::string_view text) {
  if (text.size() > (64u << 20)) return std::unexpected(std::string("the JSON file is too large"));
  int depth = 0;
  bool too_deep = false;
  json::parser_callback_t cb = [&](int d, json::parse_event_t ev, json&) {
    if (ev == json::parse_event_t::object_start || ev == json::parse_event_t::array_start) {
      if (d > kMaxJsonDepth) too_deep = true;
    }
    depth = d;
    return !too_deep;
  };
  json j = json::parse(text, cb, false);
  if (too_deep) return std::unexpected(std::string("the JSON nests too deep"));
  if (j.is_discarded()) return std::unexpected(std::string("invalid JSON"));
  return j;
}

}  // namespace

std::expected<std::vector<Item>, std::string> items_from_json(std::string_view text) {
  auto j = parse(text);
  if (!j) return std::unexpected(j.error());
  if (!j->is_array()) return std::unexpected(std::string("the items are not an array"));
  std::vector<Item> items;
  std::unordered_map<std::string, std::size_t> seen;
  for (const json& o : *j) {
    if (!o.is_object()) return std::unexpected(std::string("an item is not an object"));
    Item item;
    for (const auto& [k, v] : o.items()) {
      if (k == "id") item.id = as_text(v);
      else if (k == "type") item.type = as_text(v);
      else if (kDateVars.count(k)) item.dates[k] = date_from(v);
      else if (kNameVars.count(k) && v.is_array()) {
        // The combined editor and translator is filed under the one spelling the processor reads.
        auto& list = item.names[k == "editor-translator" ? "editortranslator" : k];
        for (const json& n : v) {
          // A name with no part at all names no one: it would show as a stray delimiter.
          Name name = name_from(n);
          if (!name.family.empty() || !name.given.empty() || !name.literal.empty() || !name.non_dropping_particle.empty() ||
              !name.dropping_particle.empty() || !name.suffix.empty())
            list.push_back(std::move(name));
        }
      } else if (v.is_string() || v.is_number()) {
        // Older CSL-JSON names for the short title and the journal abbreviation.
        std::string name = k == "shortTitle" ? "title-short" : k == "journalAbbreviation" ? "container-title-short" : k;
        if (!item.variables.count(name)) item.variables[name] = as_text(v);
      }
    }
    if (auto note = item.variables.find("note"); note != item.variables.end()) {
      std::string rest = note_variables(note->second, item);
      if (rest.empty()) item.variables.erase("note");
      else note->second = std::move(rest);
    }
    // An id given again names the same work: the later entry stands in place of the earlier.
    if (!item.id.empty()) {
      if (auto [it, fresh] = seen.try_emplace(item.id, items.size()); !fresh) {
        items[it->second] = std::move(item);
        continue;
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

std::expected<std::vector<Citation>, std::string> citations_from_json(std::string_view text,
                                                                      const std::vector<Item>& items) {
  auto j = parse(text);
  if (!j) return std::unexpected(j.error());
  if (!j->is_array()) return std::unexpected(std::string("the citations are not an array"));
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < items.size(); ++i) index.emplace(items[i].id, i);
  auto cite_item = [&](const json& o) -> std::expected<CitationItem, std::string> {
    if (!o.is_object()) return std::unexpected(std::string("a citation item is not an object"));
    CitationItem ci;
    std::string id = o.contains("id") ? as_text(o["id"]) : "";
    auto it = index.find(id);
    if (it == index.end()) return std::unexpected("no item has the id `" + id + "`");
    ci.item = it->second;
    if (o.contains("locator")) ci.locator = as_text(o["locator"]);
    if (o.contains("label")) {
      // Labels may be written with spaces ("sub verbo"); the locale's terms have hyphens.
      ci.label = as_text(o["label"]);
      std::replace(ci.label.begin(), ci.label.end(), ' ', '-');
    }
    if (o.contains("prefix")) ci.prefix = as_text(o["prefix"]);
    if (o.contains("suffix")) ci.suffix = as_text(o["suffix"]);
    auto flag = [&](const char* k) { return o.contains(k) && (o[k].is_boolean() ? o[k].get<bool>() : as_int(o[k]) != 0); };
    ci.suppress_author = flag("suppress-author");
    if (flag("author-only")) ci.purpose = Purpose::AuthorOnly;
    return ci;
  };
  std::vector<Citation> out;
  for (const json& c : *j) {
    Citation cit;
    const json* list = nullptr;
    if (c.is_array() && !c.empty() && c[0].is_object() && c[0].contains("citationItems")) {
      list = &c[0]["citationItems"];
      if (c[0].contains("properties") && c[0]["properties"].contains("noteIndex"))
        cit.note = as_int(c[0]["properties"]["noteIndex"]);
    } else if (c.is_array()) {
      list = &c;
    } else if (c.is_object()) {
      if (c.contains("items")) list = &c["items"];
      else if (c.contains("citationItems")) list = &c["citationItems"];
      if (c.contains("note")) cit.note = as_int(c["note"]);
    }
    if (!list || !list->is_array()) return std::unexpected(std::string("a citation has no items"));
    for (const json& o : *list) {
      auto ci = cite_item(o);
      if (!ci) return std::unexpected(ci.error());
      cit.items.push_back(*ci);
    }
    out.push_back(std::move(cit));
  }
  return out;
}

std::expected<std::string, std::string> render_json(
    std::string_view style_xml, std::string_view items_json, const std::string* citations_json, bool bibliography,
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  auto style = parse_style(style_xml);
  if (!style) return std::unexpected(style.error());
  auto items = items_from_json(items_json);
  if (!items) return std::unexpected(items.error());
  Request req;
  req.style = *style;
  req.deadline = deadline;
  req.items = std::move(*items);
  if (citations_json) {
    auto cits = citations_from_json(*citations_json, req.items);
    if (!cits) return std::unexpected(cits.error());
    req.citations = std::move(*cits);
  } else {
    Citation all;
    for (std::size_t i = 0; i < req.items.size(); ++i) {
      CitationItem ci;
      ci.item = i;
      all.items.push_back(std::move(ci));
    }
    req.citations.push_back(std::move(all));
    req.all_items = true;
  }
  auto out = render(req);
  if (!out) return std::unexpected(out.error());
  if (bibliography) {
    if (!out->bibliography) return std::unexpected(std::string("the style has no bibliography"));
    return bibliography_html(*out->bibliography);
  }
  std::string text;
  for (std::size_t i = 0; i < out->citations.size(); ++i) {
    if (i) text += "\n";
    text += out->citations[i].html;
  }
  return text;
}

}  // namespace zarvo::csl
