// Rendering a style's elements for one cite: text, groups, conditions, names, dates, numbers and
// labels into the output tree (names in names.cpp, dates in dates.cpp).

#pragma once

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "locales.h"
#include "markup.h"
#include "numbers.h"
#include "render_context.h"
#include "text_case.h"

namespace zarvo::csl::detail {

struct Renderer {
  Renderer(const Style& s, const Locales& l, const Cite& c, Inherit b)
      : style(s), loc(l), cite(c), base(std::move(b)) {}

  const Style& style;
  const Locales& loc;
  const Cite& cite;
  Inherit base;  // style and citation/bibliography level name options
  std::set<std::string, std::less<>> suppressed;  // variables a substitution already used
  // Variables shown outside substitutes so far: a substitute that shows one again leaves it
  // available to the rest of the cite.
  std::set<std::string, std::less<>> shown_before;
  bool author_suppressed = false;  // suppress-author: the first names element shows nothing
  bool first_names_done = false;
  CaseLanguage case_lang;  // the item's language, for title case and the letters' case rules
  // Rendering a sort key: names inverted, dates and numbers as fixed-width digits, no affixes.
  const XNode* sort_key = nullptr;
  bool year_suffix_done = false;
  long steps = 0;
  // The bibliography's subsequent-author-substitute, compared with the names that the first
  // names element to show something gives.
  RepeatedNames* repeated = nullptr;
  // The partial and per-name forms: the first names that repeat the previous entry's each give
  // way to the substitute.
  const std::string* name_substitute = nullptr;
  std::size_t name_substitute_count = 0;
  bool substituting = false;
  bool names_replaced = false;  // the entry's first names gave way to the substitute whole
  const std::vector<Name>* first_list = nullptr;  // the first names list rendered
  int depth = 0;
  int substitute_depth = 0;  // inside a substitute: names there stand for the outer element
  // The names element whose substitute is being rendered: names without children inside it,
  // however deep in conditions and macros, take its settings.
  const XNode* substitute_outer = nullptr;
  // The variables that the substitute being tried has shown so far.
  std::vector<std::string>* substitute_shown = nullptr;
  // The parts of a cite that the citation forms show on their own: the output of the first names
  // element (shown or suppressed) and of the first issued date.
  Out* author_capture = nullptr;
  Out* date_capture = nullptr;
  bool date_captured = false;
  bool short_names = false;  // names in their short form, as the running text gives them

  // Variable calls of the group being rendered: did any happen, did any give text.
  struct Calls {
    bool called = false;
    bool rendered = false;
  } calls;

  std::string value(std::string_view var) const {
    if (suppressed.count(var)) return {};
    if (var == "locator") return cite.ci && cite.ci->locator ? trim_spaces(*cite.ci->locator) : std::string();
    if (var == "citation-number") return cite.citation_number ? std::to_string(cite.citation_number) : "";
    if (var == "first-reference-note-number") return cite.first_note ? std::to_string(cite.first_note) : "";
    auto it = cite.item->variables.find(var);
    if (it != cite.item->variables.end()) return it->second;
    // The event's name has two names, the older and the newer one.
    if (var == "event-title" || var == "event") {
      auto other = cite.item->variables.find(var == "event" ? "event-title" : "event");
      if (other != cite.item->variables.end()) return other->second;
    }
    if (var == "citation-label") return citation_label(*cite.item);
    if (var == "page-first") {  // the first page of the page range when the item brings none
      auto page = cite.item->variables.find("page");
      if (page == cite.item->variables.end()) return {};
      std::string_view p = page->second;
      std::size_t end = std::min({p.find('-'), p.find(','), p.find('&'), p.find("\u2013"), p.find(' ')});
      return std::string(p.substr(0, end));
    }
    if (var == "year-suffix") return cite.year_suffix;
    return {};
  }
  // A date holds something when it has a year or is given as text.
  static bool has_date(const Date& d) { return (!d.parts.empty() && d.parts[0].year != 0) || !d.literal.empty(); }
  bool has_var(std::string_view var) const {
    if (suppressed.count(var)) return false;
    if (var == "locator") return !value(var).empty();  // a locator of spaces is none
    if (cite.item->names.count(var)) return !cite.item->names.find(var)->second.empty();
    if (auto d = cite.item->dates.find(var); d != cite.item->dates.end()) return has_date(d->second);
    return !value(var).empty();
  }

  Out render_children(const XNode& n, std::string_view delimiter = {}) {
    std::vector<Out> parts;
    render_parts(n, parts);
    return join(std::move(parts), delimiter);
  }

  // The non-empty outputs of an element's children, each a part for the delimiter of the
  // element. A choose is no delimiting element: the children of its chosen branch are parts of
  // their own, so the delimiter around the choose stands between them too.
  void render_parts(const XNode& n, std::vector<Out>& parts) {
    for (const XNode& c : n.children) {
      if (c.name == "choose") {
        if (!spend_step() || depth >= kMaxRenderDepth) continue;
        ++depth;
        if (const XNode* branch = chosen_branch(c)) render_parts(*branch, parts);
        --depth;
        continue;
      }
      Out o = render(c);
      if (!empty(o)) parts.push_back(std::move(o));
    }
  }

  static Out join(std::vector<Out> parts, std::string_view delimiter) {
    if (parts.size() == 1) return std::move(parts.front());
    Out o;
    o.kids.reserve(delimiter.empty() ? parts.size() : 2 * parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i && !delimiter.empty()) o.kids.push_back(leaf(std::string(delimiter), Piece::Delimiter));
      o.kids.push_back(std::move(parts[i]));
    }
    return o;
  }

  // A term is the locale's text, not the item's: its letters follow the locale's language, and
  // title case, which the item's language governs, applies to it in every style: "(Ed.)" reads
  // alike for items of every language, and so does "(Éd.)" in a French style.
  Out decorate_term(Out term, const XNode& n) {
    if (!n.attr("text-case")) return decorate(std::move(term), n);
    CaseLanguage term_lang = case_language(loc.language());
    term_lang.english = true;
    const CaseLanguage item_lang = std::exchange(case_lang, term_lang);
    Out o = decorate(std::move(term), n);
    case_lang = item_lang;
    return o;
  }

  // Formatting, text-case, quotes, affixes and display of an element around its rendered text.
  Out decorate(Out inner, const XNode& n, bool with_case = true) {
    if (empty(inner)) return inner;
    if (sort_key) return inner;
    if (with_case) apply_case(inner, n.get("text-case"), case_lang);
    if (n.get("strip-periods") == "true") strip_periods(inner);
    Out f;
    bool fmt = false;
    if (auto v = n.attr("font-style")) f.font_style = *v == "italic" || *v == "oblique" ? FontStyle::Italic : FontStyle::Normal, fmt = true;
    if (auto v = n.attr("font-variant")) f.font_variant = *v == "small-caps" ? FontVariant::SmallCaps : FontVariant::Normal, fmt = true;
    if (auto v = n.attr("font-weight")) f.font_weight = *v == "bold" ? FontWeight::Bold : *v == "light" ? FontWeight::Light : FontWeight::Normal, fmt = true;
    if (auto v = n.attr("text-decoration")) f.text_decoration = *v == "underline" ? TextDecoration::Underline : TextDecoration::None, fmt = true;
    if (auto v = n.attr("vertical-align")) f.vertical_align = *v == "sup" ? VerticalAlign::Superscript : *v == "sub" ? VerticalAlign::Subscript : VerticalAlign::Baseline, fmt = true;
    // The quotation marks stand outside the element's own formatting: “<i>Physics</i>”.
    Out body = std::move(inner);
    if (fmt) {
      f.kids.push_back(std::move(body));
      body = std::move(f);
    }
    if (n.get("quotes") == "true") {
      Out q;
      q.quoted = true;
      q.kids.push_back(std::move(body));
      body = std::move(q);
    }
    std::string_view prefix = n.get("prefix"), suffix = n.get("suffix");
    const std::string* display = n.attr("display");
    if (prefix.empty() && suffix.empty() && !display) return body;
    Out wrapped;
    wrapped.kids.reserve(3);
    if (!prefix.empty()) wrapped.kids.push_back(leaf(std::string(prefix), Piece::Prefix));
    wrapped.kids.push_back(std::move(body));
    if (!suffix.empty()) wrapped.kids.push_back(leaf(std::string(suffix), Piece::Suffix));
    if (const std::string* v = display) {
      wrapped.display = *v == "block" ? Display::Block : *v == "left-margin" ? Display::LeftMargin
                      : *v == "right-inline" ? Display::RightInline : *v == "indent" ? Display::Indent : Display::None;
    }
    return wrapped;
  }

  Out render(const XNode& n) {
    if (++steps > kMaxStepsPerCite) mark_overrun();
    if (!spend_step()) return {};
    if (++depth > kMaxRenderDepth) {
      --depth;
      return {};
    }
    Out o = render_inner(n);
    --depth;
    return o;
  }

  Out render_inner(const XNode& n) {
    if (n.name == "text") return render_text(n);
    if (n.name == "group") return render_group(n);
    if (n.name == "choose") return render_choose(n);
    if (n.name == "names") return render_names(n);
    if (n.name == "date") return render_date(n);
    if (n.name == "number") return render_number(n);
    if (n.name == "label") return render_label(n, n.get("variable"));
    return {};
  }

  void note_call(bool rendered) {
    calls.called = true;
    if (rendered) calls.rendered = true;
  }
  // A variable called by `var` gave text (`rendered`): it counts for the group around it and,
  // inside a substitute, is used up by it.
  void note_var(std::string_view var, bool rendered) {
    note_call(rendered);
    if (rendered && substitute_shown) substitute_shown->emplace_back(var);
    if (rendered && substitute_depth == 0 && !shown_before.count(var)) shown_before.emplace(var);
  }

  // A variable a substitute showed is used up for the rest of the cite, unless it was shown
  // before the substitute.
  void use_up(std::string var) {
    if (!shown_before.count(var)) suppressed.insert(std::move(var));
  }

  // Page ranges joined by the locale's delimiter and, for the page variable, shortened or
  // expanded by the style's format (page locators are expanded, never shortened). Only true ranges change: two
  // numbers with the same letters before them, or two roman numerals; "110-N6" and
  // "Michaelson-Morely" keep their dash, and an escaped "\-" is a plain hyphen.
  bool formats_page_ranges() const { return !style.root.get("page-range-format").empty(); }

  std::string page_range(std::string v, bool with_format = true) const {
    std::string_view fmt = with_format ? style.root.get("page-range-format") : std::string_view();
    std::string delim = loc.text("page-range-delimiter");
    if (delim.empty()) delim = "\u2013";
    std::string out;
    std::size_t i = 0;
    while (i < v.size()) {
      std::size_t j = v.find_first_of(",&", i);
      std::string part = v.substr(i, j == std::string::npos ? std::string::npos : j - i);
      if (std::optional<RangeEnds> r = range_ends(part)) {
        // The spaces around a range stay, as they part it from a comma or ampersand.
        std::string lead = part.substr(0, part.find_first_not_of(' '));
        std::string trail = part.substr(part.find_last_not_of(' ') + 1);
        std::string b = r->b_digits;
        bool b_prefix = !r->b_prefix.empty();
        if (r->numeric && !fmt.empty()) {
          std::string a = r->a_digits;
          if (b.size() < a.size()) b = a.substr(0, a.size() - b.size()) + b;  // expand first
          if (fmt != "expanded" && a.size() == b.size()) {
            std::size_t k = 0;
            while (k < a.size() && a[k] == b[k]) ++k;
            std::string minimal = b.substr(k);
            if (fmt == "minimal-two" && minimal.size() < 2 && b.size() >= 2) minimal = b.substr(b.size() - 2);
            if (fmt == "chicago" || fmt == "chicago-15" || fmt == "chicago-16") {
              long av = to_long(a.size() > 4 ? std::string_view(a).substr(a.size() - 4) : std::string_view(a)) + (a.size() > 4 ? 10000 : 0);
              if (av < 100 || av % 100 == 0) minimal = b;
              else if (av % 100 < 10) minimal = b.substr(k);
              else if (minimal.size() < 2) minimal = b.substr(b.size() - 2);
              if ((fmt == "chicago-15" || fmt == "chicago") && a.size() == 4 && b.substr(k).size() >= 3) minimal = b;
            }
            b = minimal.empty() ? b.substr(b.size() - 1) : minimal;
          }
          // A shortened end drops the letters it shares with the start: "n11564–8".
          b_prefix = b.size() >= a.size() && !r->a_prefix.empty();
        }
        part = lead + r->a_prefix + r->a_digits + delim + (b_prefix ? r->a_prefix : std::string()) + b + trail;
      } else {
        part = plain_range_text(part);
      }
      out += part;
      if (j == std::string::npos) break;
      out += v[j];
      i = j + 1;
    }
    return out;
  }

  Out render_text(const XNode& n) {
    if (auto var = n.attr("variable")) {
      std::string name = *var;
      std::string v;
      if (n.get("form") == "short") {
        v = value(name + "-short");
        if (v.empty() && name == "container-title") v = value("journalAbbreviation");
      }
      if (v.empty()) v = value(name);
      // A label holds the year, so a year suffix the style does not place follows it.
      if (name == "citation-label" && !v.empty() && cite.implicit_year_suffix && !year_suffix_done && !sort_key) {
        v += cite.year_suffix;
        year_suffix_done = true;
      }
      if (cite.ci && cite.ci->locator_marker && name == "locator" && !v.empty()) {
        note_var(name, true);
        Out t;
        t.transparent = cite.index;
        return decorate(std::move(t), n);
      }
      if (sort_key && kNumberVariables.count(name) && is_numeric(v)) return leaf(number_key(v));
      // Pages and locators take the range delimiter (pages their range format only where the
      // style sets one); every other variable keeps its hyphens ("99-02").
      if (name == "page") v = page_range(v, formats_page_ranges());
      else if (name == "locator" && cite.ci && (cite.ci->label.empty() || cite.ci->label == "page"))
        v = page_range(v, style.root.get("page-range-format") == "expanded");  // shortened, never
      else if (name == "locator")
        v = page_range(v, false);
      else if (kNumberVariables.count(name))
        v = unescape_hyphens(v);
      // An empty year suffix is no variable the group around it called: a work that needs none
      // leaves "(n.d.)" standing beside it.
      if (name != "year-suffix" || !v.empty()) note_var(name, !v.empty());
      Out o = name == "URL" || name == "DOI" ? leaf(v) : rich(v);
      if (name == "URL" || name == "DOI") o.link = link_target(name, v);
      return decorate(std::move(o), n);
    }
    if (auto m = n.attr("macro")) {
      (void)m;
      if (!n.macro) return {};
      Calls saved = calls;
      calls = {};
      Out o = render_children(*n.macro);
      Calls mine = calls;
      calls = saved;
      calls.called |= mine.called;
      // A macro holds together as a group does: its terms go when every variable it asked for is
      // empty, and what it shows counts as shown content for the group around it.
      if (mine.called && !mine.rendered) return {};
      calls.rendered |= mine.rendered || !empty(o);
      return decorate(std::move(o), n);
    }
    if (auto t = n.attr("term")) {
      Out term = leaf(loc.text(*t, n.get("form", "long"), n.get("plural") == "true"));
      term.term = true;
      return decorate_term(std::move(term), n);
    }
    if (auto v = n.attr("value")) return decorate(rich(*v), n);
    return {};
  }

  Out render_group(const XNode& n) {
    Calls saved = calls;
    calls = {};
    Out o = render_children(n, n.get("delimiter"));
    Calls mine = calls;
    calls = saved;
    calls.called |= mine.called;  // a suppressed group still counts as an empty call around it
    if (mine.called && !mine.rendered) return {};
    // A group that shows something counts as shown content for the group around it.
    calls.rendered |= mine.rendered || !empty(o);
    return decorate(std::move(o), n);
  }

  bool test_condition(const XNode& n) {
    std::string_view match = n.get("match", "all");
    // Every test of every condition attribute, counted as they come: all, any or none must hold.
    int tests = 0, held = 0;
    auto each = [&](std::string_view attr, auto&& f) {
      const std::string* v = n.attr(attr);
      if (!v) return;
      std::string_view s = *v;
      while (!s.empty()) {
        std::size_t sp = s.find(' ');
        std::string_view w = s.substr(0, sp);
        if (!w.empty()) ++tests, held += f(w) ? 1 : 0;
        if (sp == std::string_view::npos) break;
        s = s.substr(sp + 1);
      }
    };
    each("type", [&](std::string_view t) { return cite.item->type == t; });
    each("variable", [&](std::string_view v) { return has_var(v); });
    each("is-numeric", [&](std::string_view v) { return is_numeric(value(v)); });
    each("is-uncertain-date", [&](std::string_view v) {
      auto it = cite.item->dates.find(v);
      return it != cite.item->dates.end() && it->second.circa;
    });
    each("locator", [&](std::string_view v) {
      if (!cite.ci || !cite.ci->locator) return false;
      std::string_view label = cite.ci->label.empty() ? "page" : std::string_view(cite.ci->label);
      return label == v;
    });
    each("position", [&](std::string_view v) {
      if (!cite.ci) return false;
      const std::string& p = cite.position;
      if (v == "first") return p == "first";
      if (v == "subsequent") return p != "first";
      if (v == "ibid") return p == "ibid" || p == "ibid-with-locator";
      if (v == "ibid-with-locator") return p == "ibid-with-locator";
      if (v == "near-note") return p != "first" && cite.near_note;
      return false;
    });
    each("disambiguate", [&](std::string_view v) { return (v == "true") == cite.disambiguate; });
    if (tests == 0) return true;
    if (match == "any") return held > 0;
    if (match == "none") return held == 0;
    return held == tests;
  }

  const XNode* chosen_branch(const XNode& choose) {
    for (const XNode& branch : choose.children)
      if (branch.name == "else" || test_condition(branch)) return &branch;
    return nullptr;
  }

  Out render_choose(const XNode& n) {
    const XNode* branch = chosen_branch(n);
    return branch ? render_children(*branch) : Out{};
  }

  // ---- Names (names.cpp) ---------------------------------------------------------------------

  Out format_name(const Name& nm, const Inherit& o, const XNode* name_el, bool sort_order, int given_level = 0);

  // Under the partial and per-name rules, the first names of the list that repeat the previous
  // entry's each give way to the substitute.
  void repeated_names_from(const std::vector<Name>& list);

  Out render_name_list(const std::vector<Name>& names, const Inherit& o, const XNode* name_el,
                       const XNode* et_al_el, bool count_only, std::size_t* count);

  Out render_names(const XNode& n, const XNode* outer = nullptr);

  // ---- Dates (dates.cpp) ---------------------------------------------------------------------

  std::string date_part(const XNode& p, const DateParts& d, int season);

  Out render_date_parts(const std::vector<XNode>& parts, const Date& date, std::string_view delimiter);

  Out render_date(const XNode& n);
  Out render_date_of(const XNode& n, std::string_view var, const Date& date);

  Out captured_date(std::string_view var, Out o);

  // ---- Numbers and labels ------------------------------------------------------------------------

  Out render_number(const XNode& n) {
    std::string var(n.get("variable"));
    std::string v = value(var);
    note_var(var, !v.empty());
    if (v.empty()) return {};
    std::string_view form = n.get("form", "numeric");
    // Pages are ranges however they are shown ("i–ix"); only numbers change their form.
    if (var == "page" && !sort_key && (form == "numeric" || !is_numeric(v)))
      return decorate(leaf(page_range(trim_spaces(v), formats_page_ranges())), n);
    if (!is_numeric(v)) return decorate(rich(v), n);
    if (sort_key) return leaf(number_key(v));
    v = trim_spaces(v);  // extracted numbers carry no spaces around them
    // Ordinals agree with the noun the number counts: a locator's is the term of its label.
    const Term* t = loc.find(var == "locator" ? locator_term() : var, "long");
    std::string gender = t ? t->gender : "";
    std::string out;
    std::size_t i = 0;
    while (i < v.size()) {
      if (std::isdigit(static_cast<unsigned char>(v[i]))) {
        std::size_t j = i;
        while (j < v.size() && std::isdigit(static_cast<unsigned char>(v[j]))) ++j;
        long num = to_long(std::string_view(v).substr(i, j - i));
        bool plain_num = j - i <= 9 && (j == v.size() || !std::isalpha(static_cast<unsigned char>(v[j]))) &&
                         (i == 0 || !std::isalpha(static_cast<unsigned char>(v[i - 1])));
        if (!plain_num || form == "numeric") out += v.substr(i, j - i);
        else if (form == "ordinal") out += ordinal(loc, num, gender);
        else if (form == "long-ordinal") out += long_ordinal(loc, num, gender);
        else if (form == "roman") out += roman(num);
        else out += v.substr(i, j - i);
        i = j;
      } else if (v[i] == '-' || std::string_view(v).substr(i).starts_with("\u2013")) {
        // Numbers joined by a hyphen or dash lose the spaces between them and make a range,
        // joined by an en dash.
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += "\u2013";
        i += v[i] == '-' ? 1 : 3;
        while (i < v.size() && v[i] == '-') ++i;  // "1--3" is one range
        while (i < v.size() && v[i] == ' ') ++i;
      } else if (v[i] == ',' || v[i] == '&') {
        while (!out.empty() && out.back() == ' ') out.pop_back();
        out += v[i] == ',' ? ", " : " & ";
        ++i;
        while (i < v.size() && v[i] == ' ') ++i;
      } else {
        out += v[i++];
      }
    }
    return decorate(leaf(out), n);
  }

  // The term a locator's label names, "page" when the cite gives none.
  std::string locator_term() const {
    return cite.ci && !cite.ci->label.empty() ? cite.ci->label : std::string("page");
  }

  Out render_label(const XNode& n, std::string_view var) {
    std::string term(var);
    std::string v;
    // No term for an empty variable: a locator of only spaces is empty too.
    v = value(var);
    if (v.empty()) return {};
    if (var == "locator") term = locator_term();
    std::string_view plural_rule = n.get("plural", "contextual");
    bool plural = plural_rule == "always";
    if (plural_rule == "contextual") {
      if (var == "number-of-pages" || var == "number-of-volumes") plural = to_long(v) > 1;
      else plural = is_plural_value(v, loc.text("and"));
    }
    std::string s = loc.text(term, n.get("form", "long"), plural);
    return decorate_term(leaf(s), n);
  }
};

}  // namespace zarvo::csl::detail
