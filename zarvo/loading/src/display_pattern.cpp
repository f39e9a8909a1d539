// The display patterns of datetimes: "[year]-[month]-[day]" and the like. A pattern is parsed
// into items (literals, components with modifiers, optional and first groups), then each item
// is formatted from the parts the value has.

#include <array>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "zarvo/loading/time.h"

namespace zarvo {

namespace {

// One parsed piece of a pattern. A literal uses only text, a component uses text and mods, and the
// two group kinds use only groups, which the parser fills with at least one entry.
struct Item {
  enum class Kind : std::uint8_t { Literal, Component, Optional, First } kind = Kind::Literal;
  std::string text;                           // literal text, or the component's name
  std::map<std::string, std::string> mods;    // modifier name to value (lower case)
  std::vector<std::vector<Item>> groups;      // the nested patterns of a group
};

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The modifiers each component takes, with the values each accepts (empty: any number).
using Allowed = std::map<std::string, std::vector<std::string>>;
// The parser accepts exactly what this table lists, with names in lower case. Defaults are not
// kept here but in the calls to mod inside format. A new component needs a branch in format as
// well, or it will parse and then fail as insufficient information.
const std::map<std::string, Allowed>& components() {
  static const std::vector<std::string> padding = {"zero", "space", "none"};
  static const std::map<std::string, Allowed> table = {
      {"year", {{"padding", padding}, {"repr", {"full", "last_two"}}, {"sign", {"automatic", "mandatory"}}, {"base", {"calendar", "iso_week"}}}},
      {"month", {{"padding", padding}, {"repr", {"numerical", "long", "short"}}, {"case_sensitive", {"true", "false"}}}},
      {"day", {{"padding", padding}}},
      {"week_number", {{"padding", padding}, {"repr", {"iso", "sunday", "monday"}}}},
      {"weekday", {{"repr", {"long", "short", "sunday", "monday"}}, {"one_indexed", {"true", "false"}}, {"case_sensitive", {"true", "false"}}}},
      {"hour", {{"padding", padding}, {"repr", {"24", "12"}}}},
      {"period", {{"case", {"upper", "lower"}}, {"case_sensitive", {"true", "false"}}}},
      {"minute", {{"padding", padding}}},
      {"second", {{"padding", padding}}},
      {"ordinal", {{"padding", padding}}},
      {"subsecond", {{"digits", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "one_or_more"}}}},
      {"offset_hour", {{"padding", padding}, {"sign", {"automatic", "mandatory"}}}},
      {"offset_minute", {{"padding", padding}}},
      {"offset_second", {{"padding", padding}}},
      {"unix_timestamp", {{"precision", {"second", "millisecond", "microsecond", "nanosecond"}}, {"sign", {"automatic", "mandatory"}}}},
      {"ignore", {{"count", {}}}},
      {"end", {}},
  };
  return table;
}

// A recursive parser with one cursor: sequence calls bracket, bracket calls nested_pattern for
// groups, and that calls sequence again. Since all levels share at_, every index in an error is a
// byte offset into the whole pattern. The view is borrowed, and the items copy what they need from
// it.
class PatternParser {
 public:
  explicit PatternParser(std::string_view s) : s_(s) {}

  StrResult<std::vector<Item>> parse() {
    auto items = sequence(false);
    if (!items) return items;
    return items;
  }

 private:
  std::string_view s_;
  std::size_t at_ = 0;

  static std::unexpected<Str> fail(std::string text) { return std::unexpected(Str(text)); }
  std::unexpected<Str> expected(std::string_view what, std::size_t index) {
    return fail("expected " + std::string(what) + " at index " + std::to_string(index));
  }

  void skip_space() {
    while (at_ < s_.size() && is_space(s_[at_])) ++at_;
  }

  // Items up to the end, or (nested) up to the "]" that closes the enclosing bracket.
  StrResult<std::vector<Item>> sequence(bool nested) {
    // Collects plain characters in literal until a bracket or the end. When nested, the closing
    // "]" is left unread for nested_pattern to consume. At the top level a "]" is ordinary text,
    // so "a]b" is a single literal.
    std::vector<Item> items;
    std::string literal;
    // Has to run before a bracket item is added, or the text would land behind it. The clear puts
    // the moved-from string back into a known empty state.
    const auto flush = [&] {
      if (literal.empty()) return;
      Item it;
      it.text = std::move(literal);
      items.push_back(std::move(it));
      literal.clear();
    };
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == '\\') {
        // Only "[", "]" and the backslash may be escaped. A backslash at the very end is reported
        // at its own index, a wrong character after it at the index of that character.
        if (at_ + 1 >= s_.size()) return expected("valid escape sequence", at_);
        const char e = s_[at_ + 1];
        if (e != '[' && e != ']' && e != '\\') return expected("valid escape sequence", at_ + 1);
        literal += e;
        at_ += 2;
      } else if (c == '[') {
        flush();
        auto item = bracket();
        if (!item) return std::unexpected(std::move(item.error()));
        items.push_back(std::move(*item));
      } else if (c == ']' && nested) {
        break;
      } else {
        literal += c;
        ++at_;
      }
    }
    flush();
    return items;
  }

  // A nested pattern in brackets, for a group.
  StrResult<std::vector<Item>> nested_pattern() {
    // Kept so that a missing "]" can be reported at the bracket it belongs to rather than at the
    // end of the pattern.
    const std::size_t open = at_;
    if (at_ >= s_.size() || s_[at_] != '[') return expected("opening bracket", at_);
    ++at_;
    auto items = sequence(true);
    if (!items) return items;
    // sequence also stops at the end of the input, so the "]" has to be checked before it is
    // stepped over.
    if (at_ >= s_.size()) return fail("missing closing bracket for bracket at index " + std::to_string(open));
    ++at_;
    return items;
  }

  // Called with at_ on "[" and leaves it just past the matching "]". "[hour padding:space
  // repr:12]" becomes a component named hour with two modifiers.
  StrResult<Item> bracket() {
    const std::size_t open = at_++;
    const std::size_t name_at = at_;
    while (at_ < s_.size() && is_word(s_[at_])) ++at_;
    // Lower case is used for lookup only, so "[YEAR]" works; error messages quote the name as it
    // was written.
    const std::string name = lower(s_.substr(name_at, at_ - name_at));
    if (name.empty()) {
      if (at_ >= s_.size()) return fail("missing closing bracket for bracket at index " + std::to_string(open));
      return expected("component name", name_at);
    }
    if (name == "optional" || name == "first") {
      if (at_ >= s_.size()) return fail("missing closing bracket for bracket at index " + std::to_string(open));
      if (!is_space(s_[at_])) return expected("whitespace after `" + name + "`", at_);
      skip_space();
      Item group;
      group.kind = name == "optional" ? Item::Kind::Optional : Item::Kind::First;
      // Both kinds need at least one nested pattern, and only First goes on to read more. In
      // "[optional [:[second]]]" the single group holds the literal ":" and the component second.
      do {
        auto nested = nested_pattern();
        if (!nested) return std::unexpected(std::move(nested.error()));
        group.groups.push_back(std::move(*nested));
        skip_space();
      } while (group.kind == Item::Kind::First && at_ < s_.size() && s_[at_] == '[');
      if (at_ >= s_.size()) return fail("missing closing bracket for bracket at index " + std::to_string(open));
      if (s_[at_] != ']') return expected("closing bracket", at_);
      ++at_;
      return group;
    }
    const auto& table = components();
    const auto component = table.find(name);
    if (component == table.end()) {
      // The name as written, up to the end of the component.
      return fail("invalid component name '" + std::string(s_.substr(name_at, at_ - name_at)) + "' at index " +
                  std::to_string(name_at));
    }
    Item item;
    item.kind = Item::Kind::Component;
    item.text = name;
    while (true) {
      // Each round starts right after the name or the last modifier, where only "]" or whitespace
      // may follow.
      if (at_ >= s_.size()) return fail("missing closing bracket for bracket at index " + std::to_string(open));
      if (s_[at_] == ']') {
        ++at_;
        break;
      }
      if (!is_space(s_[at_])) return expected("whitespace", at_);
      skip_space();
      if (at_ >= s_.size()) return fail("missing closing bracket for bracket at index " + std::to_string(open));
      // Allows whitespace before the closing bracket; the next round consumes the "]".
      if (s_[at_] == ']') continue;
      const std::size_t mod_at = at_;
      while (at_ < s_.size() && !is_space(s_[at_]) && s_[at_] != ']') ++at_;
      const std::string_view token = s_.substr(mod_at, at_ - mod_at);
      const auto invalid = [&] { return fail("invalid modifier '" + std::string(token) + "' at index " + std::to_string(mod_at)); };
      // Splits at the first colon, so "padding:none" gives the key padding and the value none. A
      // token without a colon is invalid.
      const auto colon = token.find(':');
      if (colon == std::string_view::npos) return invalid();
      const std::string key = lower(token.substr(0, colon)), value = lower(token.substr(colon + 1));
      const auto allowed = component->second.find(key);
      if (allowed == component->second.end()) return invalid();
      // An empty list of values stands for a number: digits only, so an empty value, "-1" and "0"
      // are refused.
      if (allowed->second.empty()) {
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos || value == "0") return invalid();
      } else if (std::find(allowed->second.begin(), allowed->second.end(), value) == allowed->second.end()) {
        return invalid();
      }
      // If a modifier is repeated, the last one wins.
      item.mods[key] = value;
    }
    // The one component with a required modifier; the others fall back to defaults when formatted.
    if (name == "ignore" && !item.mods.contains("count")) {
      return fail("missing required modifier count for component at index " + std::to_string(name_at));
    }
    return item;
  }
};

constexpr std::array<std::string_view, 12> kMonths = {"January", "February", "March",     "April",   "May",      "June",
                                                      "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                                       "Friday", "Saturday", "Sunday"};

// Returns the modifier's value, or the fallback if the pattern did not set it. The parser has
// already checked given values against the table, so callers can treat the last choice as a plain
// else.
std::string mod(const Item& item, const std::string& key, std::string_view fallback) {
  const auto it = item.mods.find(key);
  return it == item.mods.end() ? std::string(fallback) : it->second;
}

// The sign is not part of the width: -5 with width 4 gives "-0005", or "-   5" when padded with
// spaces. Numbers longer than the width are not cut.
std::string padded(std::int64_t n, std::size_t width, const std::string& padding) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  if (digits.size() < width && padding != "none") digits.insert(0, width - digits.size(), padding == "space" ? ' ' : '0');
  return (n < 0 ? "-" : "") + digits;
}

// The ISO week number of a date (1 to 53).
int iso_week(const Datetime& d) {
  // Needs a value with a date, because the optionals are read without a test; format checks
  // has_date first.
  const int ordinal = *datetime_ordinal(d);
  const int weekday = *datetime_weekday(d);  // 1 Monday .. 7 Sunday
  // Counts by the Thursday of the week, which decides the year an ISO week belongs to. 0 means the
  // last week of the year before: Friday 1 January 2021 gives (1 - 5 + 10) / 7 = 0, and the answer
  // is then week 53 of 2020.
  int week = (ordinal - weekday + 10) / 7;
  // 28 December lies in the last ISO week of its year, so its week number is the number of weeks,
  // 52 or 53.
  const auto weeks_in = [](int year) {
    Datetime dec28;
    dec28.year = year;
    dec28.month = 12;
    dec28.day = 28;
    return (*datetime_ordinal(dec28) - *datetime_weekday(dec28) + 10) / 7;
  };
  if (week < 1) return weeks_in(d.year - 1);
  // The last days of December can belong to week 1 of the next year. Monday 30 December 2024
  // computes as 53, but 2024 has 52 weeks, so the result is 1.
  if (week > weeks_in(d.year)) return 1;
  return week;
}

constexpr std::string_view kInsufficient = "failed to format datetime (insufficient information)";

// Appends to out as it goes and calls itself for groups. On an error out keeps what was written so
// far, so a caller must not use it then.
StrResult<void> format(const std::vector<Item>& items, const Datetime& d, std::string& out) {
  for (const Item& item : items) {
    switch (item.kind) {
      case Item::Kind::Literal: out += item.text; continue;
      // A group gets no special treatment for missing parts: if its pattern asks for a part the
      // value lacks, the whole call fails.
      case Item::Kind::Optional: ZARVO_TRY_VOID(format(item.groups.front(), d, out)); continue;
      // Only the first alternative is formatted. The later ones have been checked by the parser
      // but do not affect the output.
      case Item::Kind::First: ZARVO_TRY_VOID(format(item.groups.front(), d, out)); continue;
      case Item::Kind::Component: break;
    }
    const std::string& name = item.text;
    const std::string padding = mod(item, "padding", "zero");
    const bool date_part = name == "year" || name == "month" || name == "day" || name == "ordinal" ||
                           name == "week_number" || name == "weekday";
    const bool time_part = name == "hour" || name == "minute" || name == "period" || name == "second" || name == "subsecond";
    // These print nothing, and the test stands before the check of parts so that they work with a
    // date, a time or both.
    if (name == "ignore" || name == "end") continue;
    // The branches below depend on this check, since they read optionals and index the name tables
    // by month and weekday. Names in neither group, such as offset_hour and unix_timestamp, also
    // end here.
    if ((date_part && !d.has_date()) || (time_part && !d.has_time()) || (!date_part && !time_part)) {
      return std::unexpected(Str(kInsufficient));
    }
    if (name == "year") {
      if (mod(item, "repr", "full") == "last_two") {
        // The sign is dropped before the remainder is taken, so 2007 gives "07" and so does -2007.
        out += padded((d.year < 0 ? -d.year : d.year) % 100, 2, padding);
      } else {
        if (d.year >= 0 && mod(item, "sign", "automatic") == "mandatory") out += '+';
        out += padded(d.year, 4, padding);
      }
    } else if (name == "month") {
      const std::string repr = mod(item, "repr", "numerical");
      if (repr == "long") out += kMonths[d.month - 1];
      else if (repr == "short") out += kMonths[d.month - 1].substr(0, 3);
      else out += padded(d.month, 2, padding);
    } else if (name == "day") {
      out += padded(d.day, 2, padding);
    } else if (name == "ordinal") {
      out += padded(*datetime_ordinal(d), 3, padding);
    } else if (name == "week_number") {
      const std::string repr = mod(item, "repr", "iso");
      // The sunday and monday forms count from the first such day of the year, and the days before
      // it are week 0. Friday 1 January 2021 gives (1 + 6 - 5) / 7 = 0, and Sunday 3 January gives
      // (3 + 6 - 0) / 7 = 1 in the sunday form.
      const int ordinal = *datetime_ordinal(d), weekday = *datetime_weekday(d);
      int week;
      if (repr == "iso") week = iso_week(d);
      else if (repr == "sunday") week = (ordinal + 6 - (weekday % 7)) / 7;
      else week = (ordinal + 6 - (weekday - 1)) / 7;
      out += padded(week, 2, padding);
    } else if (name == "weekday") {
      const int weekday = *datetime_weekday(d);
      const std::string repr = mod(item, "repr", "long");
      // Affects only the numeric forms. In the sunday form Sunday is 7 % 7 + 1 = 1, or 0 with
      // one_indexed:false; in the monday form Monday is the day that gets 1 or 0.
      const int one = mod(item, "one_indexed", "true") == "true" ? 1 : 0;
      if (repr == "long") out += kWeekdays[weekday - 1];
      else if (repr == "short") out += kWeekdays[weekday - 1].substr(0, 3);
      else if (repr == "sunday") out += std::to_string(weekday % 7 + one);
      else out += std::to_string(weekday - 1 + one);
    } else if (name == "hour") {
      int h = d.hour;
      // Hours 0 and 12 both show as 12, and 13 shows as 1.
      if (mod(item, "repr", "24") == "12") h = h % 12 == 0 ? 12 : h % 12;
      out += padded(h, 2, padding);
    } else if (name == "period") {
      const bool upper = mod(item, "case", "upper") == "upper";
      out += d.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
    } else if (name == "minute") {
      out += padded(d.minute, 2, padding);
    } else if (name == "second") {
      out += padded(d.second, 2, padding);
    } else if (name == "subsecond") {
      // Leading zeros must be restored before digits are cut: 50000000 nanoseconds are
      // "050000000", which trims to "05", and digits:3 gives "050". Digits are cut off, not
      // rounded. The padding relies on nanosecond being below 1000000000.
      std::string digits = std::to_string(d.nanosecond);
      digits.insert(0, 9 - digits.size(), '0');
      const std::string count = mod(item, "digits", "one_or_more");
      if (count == "one_or_more") {
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
      } else {
        // The parser lets only "1" to "9" through besides one_or_more, so the first character is
        // the whole number.
        digits.resize(static_cast<std::size_t>(count[0] - '0'));
      }
      out += digits;
    }
  }
  return {};
}

}  // namespace

// Without a pattern, the kind of the value picks a default that asks only for parts of that kind.
// A given pattern can fail in two ways: in parsing, with an index, or in formatting, when the
// value lacks a part.
StrResult<Str> datetime_display(const Datetime& d, std::optional<std::string_view> pattern) {
  std::string_view text;
  if (pattern) {
    text = *pattern;
  } else if (d.kind == Datetime::Kind::Date) {
    text = "[year]-[month]-[day]";
  } else if (d.kind == Datetime::Kind::Time) {
    text = "[hour]:[minute]:[second]";
  } else {
    text = "[year]-[month]-[day] [hour]:[minute]:[second]";
  }
  auto items = PatternParser(text).parse();
  if (!items) return std::unexpected(std::move(items.error()));
  std::string out;
  ZARVO_TRY_VOID(format(*items, d, out));
  return Str(out);
}

// Checks the syntax only, with no datetime at hand. "[hour]" passes here and still fails in
// datetime_display for a value that has only a date.
StrResult<void> display_pattern_check(std::string_view pattern) {
  auto items = PatternParser(pattern).parse();
  if (!items) return std::unexpected(std::move(items.error()));
  return {};
}

}  // namespace zarvo
