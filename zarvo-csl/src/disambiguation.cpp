// Telling works apart whose cites read the same: more names, fuller names, the `disambiguate`
// condition, then year suffixes.

#include "disambiguation.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "layout.h"

namespace zarvo::csl::detail {

TellingApart tell_apart(const Request& request, const Style& style, const Locales& loc, const std::vector<int>& number,
                        const std::vector<std::size_t>& bib_order, Budget& budget) {
  TellingApart out;
  out.year_suffix.resize(request.items.size());
  out.disambiguate.resize(request.items.size(), 0);
  out.add_names.resize(request.items.size(), 0);
  out.given_levels.resize(request.items.size());
  out.entry_names.resize(request.items.size(), 0);
  out.entry_given.resize(request.items.size(), 0);
  std::vector<std::string>& year_suffix = out.year_suffix;
  std::vector<char>& disambiguate = out.disambiguate;
  std::vector<int>& add_names = out.add_names;
  std::vector<std::unordered_map<std::string, int>>& given_levels = out.given_levels;
  bool& implicit_suffix = out.implicit_suffix;
  bool add_suffix = style.citation->get("disambiguate-add-year-suffix") == "true";
  std::function<bool(const XNode&, std::string_view, std::string_view)> uses =
      [&](const XNode& n, std::string_view attr, std::string_view value) {
        if (n.get(attr) == value) return true;
        for (const XNode& c : n.children)
          if (uses(c, attr, value)) return true;
        return false;
      };
  bool has_condition = uses(style.root, "disambiguate", "true");
  bool add_names_step = style.citation->get("disambiguate-add-names") == "true";
  bool add_givenname_step = style.citation->get("disambiguate-add-givenname") == "true";
  std::string_view given_rule = style.citation->get("givenname-disambiguation-rule", "by-cite");
  if (add_suffix || has_condition || add_names_step || add_givenname_step) {
    // Only a text element places the suffix; a condition that tests it places nothing.
    auto places_suffix = [](const XNode& n) { return n.name == "text" && n.get("variable") == "year-suffix"; };
    implicit_suffix = add_suffix && !reaches(*style.citation, places_suffix) &&
                      !(style.bibliography && reaches(*style.bibliography, places_suffix));
    std::vector<std::string> text(request.items.size());
    std::unordered_map<std::string, int> count;
    // A work's cite as compared with the others': its first, or a later one after a first cite in
    // note `first_note`.
    auto render_one = [&](std::size_t i, bool later = false, int first_note = 0) {
      Cite cite;
      cite.item = &request.items[i];
      CitationItem bare;
      bare.item = i;
      cite.ci = &bare;
      cite.position = later ? "subsequent" : "first";
      cite.first_note = first_note;
      cite.citation_number = number[i];
      cite.disambiguate = disambiguate[i];
      cite.add_names = add_names[i];
      cite.given_levels = &given_levels[i];
      cite.year_suffix = year_suffix[i];
      cite.implicit_year_suffix = implicit_suffix && !cite.year_suffix.empty();
      cite.telling_apart = true;
      return plain(render_layout(style, style.citation, loc, cite, false));
    };
    auto set_text = [&](std::size_t i) {
      std::string t = render_one(i);
      if (t == text[i]) return;
      if (--count[text[i]] == 0) count.erase(text[i]);
      text[i] = std::move(t);
      ++count[text[i]];
    };
    for (std::size_t i : bib_order) ++count[text[i] = render_one(i)];
    auto alike = [&](std::size_t i) { return count[text[i]] > 1; };
    std::vector<char> was_alike(request.items.size(), 0);
    for (std::size_t i : bib_order) was_alike[i] = alike(i);
    // The groups of works that read alike, in bibliography order.
    auto groups = [&] {
      std::unordered_map<std::string_view, std::size_t> at;
      std::vector<std::vector<std::size_t>> out;
      for (std::size_t i : bib_order) {
        if (!alike(i)) continue;
        auto [it, fresh] = at.try_emplace(text[i], out.size());
        if (fresh) out.emplace_back();
        out[it->second].push_back(i);
      }
      return out;
    };
    // The names a work's cite shows first: those of the first names variable it has.
    const XNode* primary = first_names(*style.citation->child("layout"));
    auto cite_names = [&](std::size_t i) -> const std::vector<Name>* {
      const Item& it = request.items[i];
      if (primary) {
        std::string_view vars = primary->get("variable");
        while (!vars.empty()) {
          std::size_t sp = vars.find(' ');
          auto f = it.names.find(vars.substr(0, sp));
          if (f != it.names.end() && !f->second.empty()) return &f->second;
          if (sp == std::string_view::npos) break;
          vars = vars.substr(sp + 1);
        }
      }
      for (const char* role : {"author", "editor", "translator"})
        if (auto f = it.names.find(role); f != it.names.end() && !f->second.empty()) return &f->second;
      return nullptr;
    };
    // A step on a group is kept for the members it set apart from some others; for the others it
    // is taken back unless it made their group smaller.
    auto try_step = [&](const std::vector<std::size_t>& group, const std::function<void(std::size_t)>& apply,
                        const std::function<void(std::size_t)>& undo) {
      std::vector<int> before;
      for (std::size_t i : group) before.push_back(count[text[i]]);
      for (std::size_t i : group) apply(i), set_text(i);
      bool helped = false;
      for (std::size_t k = 0; k < group.size(); ++k) helped |= count[text[group[k]]] < before[k];
      if (!helped)
        for (std::size_t i : group) undo(i), set_text(i);
      return helped;
    };
    bool with_initials = given_rule.ends_with("-with-initials");
    int max_level = with_initials ? 1 : 2;
    // The name options of the cite's first names element: a rule that shows initials only has
    // nothing to show where the style does not initialize given names.
    Inherit name_opts = base_options(style, style.citation);
    if (const XNode* name_el = primary ? primary->child("name") : nullptr)
      for (const auto& [k, v] : name_el->attrs) name_opts.opts[k] = v;
    const bool initializes = name_opts.opts.count("initialize-with") && name_opts.get("initialize", "true") != "false";
    const bool expand_given = add_givenname_step && (initializes || !with_initials);
    if (expand_given && given_rule != "by-cite") {
      // Names alike in their short form but belonging to other persons show more of themselves
      // everywhere: initials where those differ, else the whole given name.
      bool primary_only = given_rule.starts_with("primary-name");
      std::unordered_map<std::string, std::vector<const Name*>> by_family;
      for (std::size_t i : bib_order)
        if (const auto* names = cite_names(i))
          for (std::size_t k = 0; k < names->size() && (!primary_only || k == 0); ++k) {
            const Name& nm = (*names)[k];
            if (!nm.literal.empty() && nm.family.empty()) continue;
            auto& list = by_family[nm.non_dropping_particle + ' ' + nm.family];
            if (std::none_of(list.begin(), list.end(), [&](const Name* o) { return name_key(*o) == name_key(nm); }))
              list.push_back(&nm);
          }
      std::unordered_map<std::string, int> global;
      for (const auto& [family, list] : by_family) {
        if (list.size() < 2) continue;
        for (const Name* nm : list) {
          auto initials = [&](const Name* n) { return initialize(n->given, ".", true, true); };
          bool initials_alike = std::any_of(list.begin(), list.end(), [&](const Name* o) {
            return o != nm && initials(o) == initials(nm);
          });
          // Initials that do not tell the persons apart are shown only where whole names may be.
          if (initials_alike && with_initials) continue;
          global[name_key(*nm)] = initials_alike ? max_level : 1;
        }
      }
      for (std::size_t i : bib_order)
        if (const auto* names = cite_names(i))
          for (std::size_t k = 0; k < names->size() && (!primary_only || k == 0); ++k)
            if (auto g = global.find(name_key((*names)[k])); g != global.end()) given_levels[i][g->first] = g->second;
      for (std::size_t i : bib_order) set_text(i);
    }
    // The names the cites show are made fuller first, one by one, before hidden names are added.
    if (expand_given && given_rule == "by-cite") {
      // Names that "et al." hides cannot tell the cites apart yet.
      const long et_al_min = to_long(name_opts.get("et-al-min", "0"));
      const long et_al_first = to_long(name_opts.get("et-al-use-first", "0"));
      for (auto group : groups()) {
        if (budget.must_stop()) break;
        std::size_t most = 0;
        for (std::size_t i : group)
          if (const auto* names = cite_names(i)) {
            const long n = static_cast<long>(names->size());
            most = std::max(most, static_cast<std::size_t>(et_al_min > 0 && et_al_first > 0 && n >= et_al_min && et_al_first < n ? et_al_first : n));
          }
        std::vector<std::size_t> left = group;
        for (std::size_t pos = 0; pos < most && !left.empty(); ++pos) {
          for (int lvl = 1; lvl <= max_level && !left.empty(); ++lvl) {
            std::vector<std::pair<std::string, int>> was;
            for (std::size_t i : left) {
              const auto* names = cite_names(i);
              std::string key = names && pos < names->size() ? name_key((*names)[pos]) : std::string();
              was.emplace_back(key, key.empty() ? 0 : given_levels[i].count(key) ? given_levels[i][key] : 0);
            }
            std::size_t k = 0, u = 0;
            try_step(
                left,
                [&](std::size_t i) {
                  const auto& [key, old] = was[k++];
                  if (!key.empty() && old < lvl) given_levels[i][key] = lvl;
                },
                [&](std::size_t i) {
                  const auto& [key, old] = was[u++];
                  if (key.empty()) return;
                  if (old) given_levels[i][key] = old;
                  else given_levels[i].erase(key);
                });
            std::erase_if(left, [&](std::size_t i) { return !alike(i); });
          }
        }
      }
    }
    // How many names the works show before the rest of their lists are the same for all of
    // them: names past those tell none of the works apart.
    auto names_that_differ = [&](const std::vector<std::size_t>& works) -> std::size_t {
      std::size_t most = 0;
      for (std::size_t i : works)
        if (const auto* names = cite_names(i)) most = std::max(most, names->size());
      const auto name_at = [&](std::size_t i, std::size_t k) -> const Name* {
        const auto* names = cite_names(i);
        return names && k < names->size() ? &(*names)[k] : nullptr;
      };
      for (std::size_t k = most; k-- > 0;) {
        const Name* first = name_at(works.front(), k);
        for (std::size_t i : works) {
          const Name* other = name_at(i, k);
          if (!first != !other || (first && name_key(*first) != name_key(*other))) return k + 1;
        }
      }
      return 0;
    };
    if (add_names_step) {
      for (auto group : groups()) {
        if (budget.must_stop()) break;
        std::vector<std::size_t> left = group;
        std::size_t differ = names_that_differ(left);
        for (int extra = 1; extra <= static_cast<int>(differ) && !left.empty(); ++extra) {
          std::vector<int> was;
          for (std::size_t i : left) was.push_back(add_names[i]);
          std::size_t k = 0;
          bool helped = try_step(left, [&](std::size_t i) { add_names[i] = extra; }, [&](std::size_t i) { add_names[i] = was[k++]; });
          // By cite, the name just added may tell the cites apart by its given name.
          for (int lvl = 1; !helped && expand_given && given_rule == "by-cite" && lvl <= max_level; ++lvl) {
            std::vector<std::pair<std::string, int>> old;
            for (std::size_t i : left) {
              const auto* names = cite_names(i);
              std::string key = names && static_cast<std::size_t>(extra) < names->size() ? name_key((*names)[extra]) : std::string();
              old.emplace_back(key, key.empty() || !given_levels[i].count(key) ? 0 : given_levels[i][key]);
            }
            std::size_t a = 0, u = 0;
            helped = try_step(
                left,
                [&](std::size_t i) {
                  add_names[i] = extra;
                  const auto& [key, lv] = old[a++];
                  if (!key.empty() && lv < lvl) given_levels[i][key] = lvl;
                },
                [&](std::size_t i) {
                  add_names[i] = was[u];
                  const auto& [key, lv] = old[u++];
                  if (key.empty()) return;
                  if (lv) given_levels[i][key] = lv;
                  else given_levels[i].erase(key);
                });
          }
          const std::size_t before_erase = left.size();
          std::erase_if(left, [&](std::size_t i) { return !alike(i); });
          if (budget.must_stop()) break;
          if (!left.empty() && left.size() < before_erase) differ = names_that_differ(left);
        }
      }
    }
    // The entries of works whose cites were alike show the names that set the cites apart.
    const long use_first = to_long(name_opts.get("et-al-use-first", "0"));
    for (std::size_t i : bib_order) {
      if (!was_alike[i]) continue;
      if (add_names[i] && use_first > 0) out.entry_names[i] = static_cast<int>(use_first) + add_names[i];
      out.entry_given[i] = !given_levels[i].empty();
    }
    // The disambiguate condition, for the works still alike.
    auto take_condition = [&] {
      for (auto group : groups()) {
        for (std::size_t i : group) disambiguate[i] = 1;
        for (std::size_t i : group) set_text(i);
      }
      // A style whose later cites are shorter ("Doe, supra note 1") tells those apart too: works
      // whose later cites read alike take the condition, though their first cites differ.
      std::function<bool(const XNode&)> tests_position = [&](const XNode& n) {
        return n.attr("position") || std::any_of(n.children.begin(), n.children.end(), tests_position);
      };
      if (tests_position(*style.citation)) {
        std::vector<int> first_note(request.items.size(), 0);
        std::vector<char> noted(request.items.size(), 0);
        // The first note that cites a work; cites in the running text are in no note.
        if (style.cls == StyleClass::Note)
          for (const Citation& c : request.citations)
            for (const CitationItem& ci : c.items)
              if (c.note > 0 && !noted[ci.item]) noted[ci.item] = 1, first_note[ci.item] = c.note;
        std::unordered_map<std::string, std::vector<std::size_t>> later;
        for (std::size_t i : bib_order)
          if (!disambiguate[i]) later[render_one(i, true, first_note[i])].push_back(i);
        for (const auto& [text_of, works] : later)
          if (works.size() > 1)
            for (std::size_t i : works) disambiguate[i] = 1;
      }
    };
    // Where year suffixes may be added, they tell works apart before the condition is tried.
    if (has_condition && !add_suffix) take_condition();
    if (add_suffix) {
      std::vector<std::vector<std::size_t>> suffixed = groups();
      // Where later cites cut the names shorter (et-al-subsequent-*), works whose later cites read
      // alike are ambiguous there, though their first cites differ: they take suffixes too, once
      // one of them is cited again. Groups that share a work become one, in bibliography order.
      if (name_opts.opts.count("et-al-subsequent-min") || name_opts.opts.count("et-al-subsequent-use-first")) {
        std::vector<int> cites(request.items.size(), 0);
        for (const Citation& c : request.citations)
          for (const CitationItem& ci : c.items) ++cites[ci.item];
        std::unordered_map<std::string, std::vector<std::size_t>> later;
        for (std::size_t i : bib_order) later[render_one(i, true)].push_back(i);
        std::vector<std::size_t> head(request.items.size());
        for (std::size_t i = 0; i < head.size(); ++i) head[i] = i;
        std::function<std::size_t(std::size_t)> find = [&](std::size_t i) {
          return head[i] == i ? i : head[i] = find(head[i]);
        };
        std::vector<char> grouped(request.items.size(), 0);
        auto join = [&](const std::vector<std::size_t>& works) {
          for (std::size_t i : works) grouped[i] = 1, head[find(i)] = find(works.front());
        };
        for (const auto& g : suffixed) join(g);
        bool more = false;
        for (const auto& [text_of, works] : later)
          if (works.size() > 1 && std::any_of(works.begin(), works.end(), [&](std::size_t i) { return cites[i] > 1; }))
            join(works), more = true;
        if (more) {
          std::unordered_map<std::size_t, std::size_t> at;
          suffixed.clear();
          for (std::size_t i : bib_order) {
            if (!grouped[i]) continue;
            auto [it, fresh] = at.try_emplace(find(i), suffixed.size());
            if (fresh) suffixed.emplace_back();
            suffixed[it->second].push_back(i);
          }
        }
      }
      for (const auto& group : suffixed) {
        for (std::size_t k = 0; k < group.size(); ++k) {
          std::string letters;
          for (std::size_t n = k + 1; n > 0; n = (n - 1) / 26) letters.insert(letters.begin(), static_cast<char>('a' + (n - 1) % 26));
          year_suffix[group[k]] = letters;
        }
      }
      if (has_condition) {
        for (const auto& group : suffixed)
          for (std::size_t i : group) set_text(i);
        take_condition();
      }
    }
  }
  return out;
}

}  // namespace zarvo::csl::detail
