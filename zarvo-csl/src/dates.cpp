// Dates: the parts of a date, ranges between two dates, and localized date formats.

#include "renderer.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::csl::detail {

std::string Renderer::date_part(const XNode& p, const DateParts& d, int season) {
  std::string_view name = p.get("name");
  std::string_view form = p.get("form");
  if (name == "year") {
    if (!d.year) return {};
    long long y = d.year;
    std::string s = std::to_string(y < 0 ? -y : y);
    if (form == "short") s = s.size() > 2 ? s.substr(s.size() - 2) : s;
    if (y < 0) s += loc.text("bc");
    else if (y < 1000) s += loc.text("ad");
    if (cite.implicit_year_suffix && !year_suffix_done && !sort_key) {
      s += cite.year_suffix;
      year_suffix_done = true;
    }
    return s;
  }
  if (name == "month") {
    // Months 13 to 24 name the seasons (spring to winter, twice over); others are no month.
    int m = d.month >= 13 && d.month <= 24 ? 12 + (d.month - 13) % 4 + 1 : d.month > 24 || d.month < 0 ? 0 : d.month;
    if (!m && season) m = 12 + season;
    if (!m) return {};
    char buf[32];
    if (m > 12) {
      std::snprintf(buf, sizeof buf, "season-%02d", m - 12);
      return loc.text(buf);
    }
    if (form == "numeric") return std::to_string(m);
    if (form == "numeric-leading-zeros") {
      std::snprintf(buf, sizeof buf, "%02d", m);
      return buf;
    }
    std::snprintf(buf, sizeof buf, "month-%02d", m);
    return loc.text(buf, form == "short" ? "short" : "long");
  }
  if (name == "day") {
    if (!d.day || !d.month || d.month > 12) return {};  // a day needs a month, and a season has none
    if (form == "numeric-leading-zeros") {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%02d", d.day);
      return buf;
    }
    if (form == "ordinal") {
      if (loc.limit_day_ordinals() && d.day != 1) return std::to_string(d.day);
      char buf[32];
      std::snprintf(buf, sizeof buf, "month-%02d", d.month);
      const Term* mt = loc.find(buf, "long");
      return ordinal(loc, d.day, mt ? mt->gender : "");
    }
    return std::to_string(d.day);
  }
  return {};
}

Out Renderer::render_date_parts(const std::vector<XNode>& parts, const Date& date, std::string_view delimiter) {
  auto rank = [](std::string_view name) { return name == "year" ? 3 : name == "month" ? 2 : 1; };
  auto one = [&](const XNode& p, const DateParts& d) {
    std::string s = date_part(p, d, date.season);
    if (s.empty()) return Out{};
    return decorate(leaf(s), p);
  };
  if (date.parts.size() < 2 || (date.parts[1].year == 0 && date.parts[1].month == 0)) {
    std::vector<Out> outs;
    for (const XNode& p : parts) {
      Out o = one(p, date.parts.empty() ? DateParts{} : date.parts[0]);
      if (!empty(o)) outs.push_back(std::move(o));
    }
    Out joined = join(std::move(outs), delimiter);
    // An end of zero leaves the range open: "1987–".
    if (date.parts.size() == 2 && !date.parts[1].year && !date.parts[1].month && !date.parts[1].day && !empty(joined)) {
      std::string range = "\u2013";
      for (const XNode& p : parts)
        if (p.get("name") == "year" && p.attr("range-delimiter")) range = *p.attr("range-delimiter");
      Out open;
      open.kids.push_back(std::move(joined));
      open.kids.push_back(leaf(range));
      return open;
    }
    return joined;
  }
  const DateParts& a = date.parts[0];
  const DateParts& b = date.parts[1];
  // The largest unit shown in which the two ends differ decides what the range spans.
  int differ = 0;
  for (const XNode& p : parts) {
    int r = rank(p.get("name"));
    bool d = r == 3 ? a.year != b.year : r == 2 ? a.month != b.month : a.day != b.day;
    if (d) differ = std::max(differ, r);
  }
  if (!differ) return render_date_parts(parts, Date{{a}, date.season, date.circa, {}}, delimiter);
  // Whether a part shows something for one end; asking leaves the year suffix unclaimed.
  auto shows = [&](const XNode& p, const DateParts& d) {
    const bool claimed = year_suffix_done;
    const bool any = !date_part(p, d, date.season).empty();
    year_suffix_done = claimed;
    return any;
  };
  std::size_t lo = parts.size(), hi = 0;
  auto span = [&] {
    lo = parts.size(), hi = 0;
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (rank(parts[i].get("name")) <= differ) lo = std::min(lo, i), hi = i;
  };
  span();
  // Ends of unequal detail ("May 3, 2000" to "May 2000"): when one end has nothing in the
  // ranging parts, the range spans the whole dates.
  auto ranges = [&](const DateParts& d) {
    for (std::size_t i = lo; i <= hi && i < parts.size(); ++i)
      if (shows(parts[i], d)) return true;
    return false;
  };
  if (differ < 3 && lo < parts.size() && (!ranges(a) || !ranges(b))) differ = 3, span();
  std::vector<Out> outs;
  auto push = [&](Out o) {
    if (!empty(o)) outs.push_back(std::move(o));
  };
  // Where the years range, the year suffix follows the range's last year: "1984–1986a".
  const bool suffix_claimed = year_suffix_done;
  if (differ == 3) year_suffix_done = true;
  for (std::size_t i = 0; i < lo && i < parts.size(); ++i) push(one(parts[i], a));
  if (lo < parts.size()) {
    std::string range = "\u2013";
    for (const XNode& p : parts)
      if (rank(p.get("name")) == differ && p.attr("range-delimiter")) range = *p.attr("range-delimiter");
    // The ranging parts of one end, the part at `bare` without the named affix.
    auto run = [&](const DateParts& d, std::size_t bare, std::string_view affix) {
      std::vector<Out> out;
      for (std::size_t i = lo; i <= hi; ++i) {
        XNode p = parts[i];
        if (i == bare) std::erase_if(p.attrs, [&](const auto& kv) { return kv.first == affix; });
        Out o = one(p, d);
        if (!empty(o)) out.push_back(std::move(o));
      }
      return out;
    };
    std::size_t last = hi;  // the last part that shows something: its suffix gives way to the range
    while (last > lo && !shows(parts[last], a)) --last;
    std::vector<Out> first_run = run(a, last, "suffix");
    year_suffix_done = suffix_claimed;
    // Where the start's suffix gave way, so does the prefix of the first part of the end that
    // shows something: affixes that enclose a part stand once around the whole range
    // ("(1984–1986)"), and so does a prefix that sets the part off from what comes before
    // (", May 2–June 3"); a prefix glued to the part still marks each end ("'99–'02").
    const bool enclosed = !parts[last].get("suffix").empty();
    std::size_t first_shown = lo;
    while (first_shown < hi && !shows(parts[first_shown], b)) ++first_shown;
    const std::string_view end_prefix = parts[first_shown].get("prefix");
    const bool separates = !end_prefix.empty() && (end_prefix.back() == ' ' || end_prefix.back() == '\t');
    std::vector<Out> second_run = run(b, enclosed || separates ? first_shown : hi + 1, "prefix");
    Out r;
    r.kids.push_back(join(std::move(first_run), delimiter));
    r.kids.push_back(leaf(range));
    r.kids.push_back(join(std::move(second_run), delimiter));
    outs.push_back(std::move(r));
  }
  for (std::size_t i = hi + 1; i < parts.size(); ++i) push(one(parts[i], a));
  return join(std::move(outs), delimiter);
}

Out Renderer::render_date(const XNode& n) {
  std::string_view var = n.get("variable");
  auto it = cite.item->dates.find(var);
  if (it == cite.item->dates.end() || suppressed.count(var) || !has_date(it->second)) {
    note_call(false);
    return {};
  }
  const Date& date = it->second;
  // A date whose parts show nothing (a month asked of a year) counts as empty, for the group
  // around it as for an empty variable.
  Out out = render_date_of(n, var, date);
  note_var(var, sort_key || !empty(out));
  return out;
}

Out Renderer::render_date_of(const XNode& n, std::string_view var, const Date& date) {
  if (sort_key) {
    // A sort key holds only the parts the date element shows.
    bool month = false, day = false;
    if (n.attr("form")) {
      std::string_view which = n.get("date-parts", "year-month-day");
      month = which != "year", day = which == "year-month-day";
    } else {
      for (const XNode& p : n.children)
        if (p.name == "date-part") month |= p.get("name") == "month", day |= p.get("name") == "day";
    }
    Date limited = date;
    for (DateParts& p : limited.parts) {
      if (!month) p.month = 0;
      if (!day) p.day = 0;
    }
    return leaf(date_key(limited));
  }
  if (date.parts.empty() || date.parts[0].year == 0) {
    if (date.literal.empty()) return {};
    return decorate(leaf(date.literal), n);
  }
  std::vector<XNode> parts;
  std::string_view delimiter = n.get("delimiter");
  const XNode* decorated = &n;
  XNode merged;
  if (auto form = n.attr("form")) {
    const XNode* ldate = loc.date(*form);
    if (!ldate) return {};
    std::string_view which = n.get("date-parts", "year-month-day");
    for (const XNode& p : ldate->children) {
      if (p.name != "date-part") continue;
      std::string_view pn = p.get("name");
      if (pn == "day" && which != "year-month-day") continue;
      if (pn == "month" && which == "year") continue;
      XNode q = p;
      for (const XNode& s : n.children) {
        if (s.name != "date-part" || s.get("name") != pn) continue;
        for (const auto& [k, v] : s.attrs) {
          if (k == "prefix" || k == "suffix") continue;
          std::erase_if(q.attrs, [&](auto& kv) { return kv.first == k; });
          q.attrs.emplace_back(k, v);
        }
      }
      parts.push_back(std::move(q));
    }
    delimiter = ldate->get("delimiter");
    // The locale's own date affixes and text-case apply inside the style's.
    Out inner = render_date_parts(parts, date, delimiter);
    inner = decorate(std::move(inner), *ldate);
    return captured_date(var, decorate(std::move(inner), *decorated));
  }
  for (const XNode& p : n.children)
    if (p.name == "date-part") parts.push_back(p);
  return captured_date(var, decorate(render_date_parts(parts, date, delimiter), n));
}

Out Renderer::captured_date(std::string_view var, Out o) {
  if (date_capture && !date_captured && var == "issued" && !empty(o)) {
    *date_capture = o;
    date_captured = true;
  }
  return o;
}

}  // namespace zarvo::csl::detail
