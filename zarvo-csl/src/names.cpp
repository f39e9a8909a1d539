// Names: a name's parts in the order and form of the style, lists of names with their delimiters
// and "et al.", the names element with its labels and substitutes.

#include "renderer.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::csl::detail {
namespace {

// Names in scripts that write the family name first (Chinese, Japanese, Korean) keep that order
// in every form and are never inverted.
bool family_first_script(const Name& nm) {
  const char* s = nm.family.data();
  const auto len = static_cast<int32_t>(nm.family.size());
  for (int32_t i = 0; i < len;) {
    UChar32 c = 0;
    U8_NEXT(s, i, len, c);
    if (c < 0x1100) continue;  // below the Hangul letters: no such script
    UErrorCode err = U_ZERO_ERROR;
    UScriptCode sc = uscript_getScript(c, &err);
    if (U_SUCCESS(err) && (sc == USCRIPT_HAN || sc == USCRIPT_HIRAGANA || sc == USCRIPT_KATAKANA ||
                           sc == USCRIPT_HANGUL || sc == USCRIPT_BOPOMOFO))
      return true;
  }
  return false;
}

// Whether name-as-sort-order turns the name around: only a person's name in a script that puts
// the given name first, with a family name to put in front.
bool invertible(const Name& nm) {
  return (!nm.family.empty() || !nm.non_dropping_particle.empty()) && !nm.static_ordering && !family_first_script(nm);
}

// Whether a term needs no space of ours at its start (or end): one in a script written without
// spaces, or one that brings its own space ("ו" and a thin space).
bool joins_unspaced(std::string_view term, bool first) {
  if (term.empty()) return false;
  UChar32 c = 0;
  if (first) {
    int32_t i = 0;
    U8_NEXT(term.data(), i, static_cast<int32_t>(term.size()), c);
  } else {
    int32_t i = static_cast<int32_t>(term.size());
    U8_PREV(term.data(), 0, i, c);
  }
  return (c >= 0 && u_isUWhiteSpace(c)) || unspaced_edge(term, first);
}

}  // namespace

Out Renderer::format_name(const Name& nm, const Inherit& o, const XNode* name_el, bool sort_order, int given_level) {
  const XNode* family_part = nullptr;
  const XNode* given_part = nullptr;
  if (name_el) {
    for (const XNode& c : name_el->children) {
      if (c.name == "name-part" && c.get("name") == "family") family_part = &c;
      else if (c.name == "name-part" && c.get("name") == "given") given_part = &c;
    }
  }
  // A part shown in small capitals of its own is left as written by an upper case around it:
  // its letters already read as capitals.
  auto dress = [&](Out text, const XNode* part) {
    if (!part) return text;
    Out d = decorate(std::move(text), *part);
    if (part->get("font-variant") == "small-caps") for_leaves(d, [](Out& l) { l.own_small_caps = true; });
    return d;
  };
  if (!nm.literal.empty() && nm.family.empty()) return dress(rich(nm.literal), family_part);
  std::string given = nm.given;
  if (o.opts.count("initialize-with") && given_level < 2)
    given = initialize(given, o.get("initialize-with"), o.get("initialize", "true") != "false",
                       o.get("initialize-with-hyphen", "true") != "false");
  auto fam = [&](std::string s) { return dress(name_text(s), family_part); };
  auto giv = [&](std::string s) { return dress(name_text(s), given_part); };
  // Pieces join with a space, except after a particle that ends in an apostrophe or hyphen
  // ("d’Arcy"), unless the data wrote one there.
  auto glued = [&](std::string_view piece) {
    return (piece.ends_with('\'') || piece.ends_with("\u2019") || piece.ends_with('-')) &&
           !(nm.particle_spaced && piece == nm.non_dropping_particle);
  };
  // A particle keeps the case the data gives it under title case: "Charles de Gaulle".
  auto particle_text = [&](const std::string& s) {
    Out p = name_text(s);
    for_leaves(p, [](Out& l) { l.particle = true; });
    return p;
  };
  auto cat = [&](std::initializer_list<std::string_view> parts, std::string_view sep = " ") {
    std::string s;
    std::string_view last;
    for (std::string_view p : parts) {
      if (p.empty()) continue;
      if (!last.empty() && !glued(last)) s += sep;
      s += p;
      last = p;
    }
    return s;
  };
  if (nm.family.empty() && nm.non_dropping_particle.empty()) {
    // A person known by one name ("Prince") shows it in every form; the suffix stays outside
    // the given part's formatting, as it always does.
    Out one = giv(nm.given.empty() ? given : nm.given);
    if (nm.suffix.empty()) return one;
    if (empty(one)) return name_text(nm.suffix);
    Out out;
    out.kids.push_back(std::move(one));
    out.kids.push_back(leaf(nm.comma_suffix ? ", " : " "));
    out.kids.push_back(name_text(nm.suffix));
    return out;
  }
  std::string_view form = name_el && !short_names ? name_el->get("form", o.get("name-form", "long")) : o.get("name-form", "long");
  if (given_level > 0 && form == "short") form = "long";
  if (form == "short") {
    // A sort key of a demoted particle puts the family name first, as the long form's does.
    if (sort_key && !nm.non_dropping_particle.empty() && o.get("demote-non-dropping-particle", "display-and-sort") != "never")
      return fam(cat({nm.family, nm.non_dropping_particle}, o.get("sort-separator", ", ")));
    if (nm.non_dropping_particle.empty() || sort_key) return fam(cat({nm.non_dropping_particle, nm.family}));
    Out both;
    both.kids.push_back(particle_text(nm.non_dropping_particle));
    if (!nm.family.empty() && !glued(nm.non_dropping_particle)) both.kids.push_back(leaf(" "));
    if (!nm.family.empty()) both.kids.push_back(name_text(nm.family));
    return dress(std::move(both), family_part);
  }
  const bool cjk = family_first_script(nm);
  if (cjk || nm.static_ordering) {
    // Written family name first: Chinese, Japanese and Korean names without spaces and never
    // initialized; other names kept in that order by the data with spaces, particle and suffix.
    Out out;
    out.kids.push_back(fam(cjk ? nm.family : cat({nm.non_dropping_particle, nm.family})));
    Out g = giv(cjk ? nm.given : cat({given, nm.dropping_particle}));
    if (!empty(g)) {
      if (!cjk) out.kids.push_back(leaf(" "));
      out.kids.push_back(std::move(g));
    }
    if (!cjk && !nm.suffix.empty()) out.kids.push_back(leaf(" ")), out.kids.push_back(name_text(nm.suffix));
    return out;
  }
  // Each piece of a name takes the formatting of its part (particles that of the part they
  // stand with); the part's affixes go around all of its pieces.
  auto split_part = [](const XNode* part, bool affixes) {
    XNode x;
    if (!part) return x;
    x.name = part->name;
    for (const auto& [k, v] : part->attrs)
      if ((k == "prefix" || k == "suffix") == affixes) x.attrs.emplace_back(k, v);
    return x;
  };
  const XNode fam_fmt = split_part(family_part, false), fam_aff = split_part(family_part, true);
  const XNode giv_fmt = split_part(given_part, false), giv_aff = split_part(given_part, true);
  auto piece = [&](const XNode* fmt, const std::string& text) {
    const bool is_particle = !text.empty() && (text == nm.non_dropping_particle || text == nm.dropping_particle);
    return dress(is_particle ? particle_text(text) : name_text(text), fmt && !fmt->attrs.empty() ? fmt : nullptr);
  };
  auto group = [&](const XNode& aff, std::vector<std::pair<const XNode*, std::string>> pieces) {
    Out g;
    std::string last;
    for (auto& [fmt, text] : pieces) {
      if (text.empty()) continue;
      if (!last.empty() && !glued(last)) g.kids.push_back(leaf(" "));
      last = text;
      g.kids.push_back(piece(fmt, text));
    }
    if (g.kids.empty()) return g;
    return aff.attrs.empty() ? g : decorate(std::move(g), aff);
  };
  Out out;
  if (sort_order) {
    std::string_view sep = o.get("sort-separator", ", ");
    std::string_view demote = o.get("demote-non-dropping-particle", "display-and-sort");
    bool demoted = sort_key ? demote != "never" : demote == "display-and-sort";
    out.kids.push_back(group(fam_aff, {{&fam_fmt, demoted ? std::string() : nm.non_dropping_particle}, {&fam_fmt, nm.family}}));
    // A demoted particle stands inside the given part's affixes but keeps the family part's
    // formatting: it belongs to the family name wherever it is put.
    Out g = group(giv_aff, {{&giv_fmt, given}, {&giv_fmt, nm.dropping_particle},
                            {&fam_fmt, demoted ? nm.non_dropping_particle : std::string()}});
    if (!empty(g)) {
      out.kids.push_back(leaf(std::string(sep)));
      out.kids.push_back(std::move(g));
    }
    if (!nm.suffix.empty()) out.kids.push_back(leaf(std::string(sep))), out.kids.push_back(name_text(nm.suffix));
  } else {
    Out g = group(giv_aff, {{&giv_fmt, given}});
    if (!empty(g)) {
      out.kids.push_back(std::move(g));
      out.kids.push_back(leaf(" "));
    }
    Out f = group(fam_aff, {{&giv_fmt, nm.dropping_particle}, {&fam_fmt, nm.non_dropping_particle}, {&fam_fmt, nm.family}});
    if (!nm.suffix.empty()) {
      // The suffix stands inside the family part's affixes.
      Out& inner = fam_aff.get("prefix").empty() && fam_aff.get("suffix").empty() ? f : f.kids[fam_aff.get("prefix").empty() ? 0 : 1];
      if (nm.comma_suffix) inner.kids.push_back(leaf(","));
      inner.kids.push_back(leaf(" "));
      inner.kids.push_back(name_text(nm.suffix));
    }
    out.kids.push_back(std::move(f));
  }
  return out;
}

void Renderer::repeated_names_from(const std::vector<Name>& list) {
  if (repeated->rule == "complete-all") return;
  const std::vector<Name>& before = repeated->previous_list;
  std::size_t same = 0;
  while (same < list.size() && same < before.size() && name_key(list[same]) == name_key(before[same])) ++same;
  if (repeated->rule == "complete-each") same = same == list.size() && list.size() == before.size() ? same : 0;
  else if (repeated->rule == "partial-first") same = std::min<std::size_t>(same, 1);
  if (same) name_substitute = repeated->substitute, name_substitute_count = same;
}

Out Renderer::render_name_list(const std::vector<Name>& names, const Inherit& o, const XNode* name_el,
                               const XNode* et_al_el, bool count_only, std::size_t* count) {
  std::size_t n = names.size();
  long min = to_long(o.get("et-al-min", "0"));
  // A first count written as 0 truncates the list to no names at all: the et-al term alone is
  // left. Left unwritten, it truncates nothing.
  const auto first_opt = o.opts.find("et-al-use-first");
  bool first_given = first_opt != o.opts.end();
  long first = first_given ? to_long(first_opt->second) : 0;
  if (cite.ci && cite.position != "first" && cite.position.size()) {
    if (o.opts.count("et-al-subsequent-min")) min = to_long(o.get("et-al-subsequent-min"));
    if (o.opts.count("et-al-subsequent-use-first")) {
      first = to_long(o.get("et-al-subsequent-use-first"));
      first_given = true;
    }
  }
  if (cite.add_names && !sort_key) first += cite.add_names;
  if (cite.least_names > first && first > 0 && !sort_key) first = cite.least_names;
  bool etal = min > 0 && (first > 0 || (first == 0 && first_given)) && static_cast<long>(n) >= min &&
              first < static_cast<long>(n);
  std::size_t shown = etal ? static_cast<std::size_t>(first) : n;
  bool use_last = etal && shown > 0 && o.get("et-al-use-last") == "true" && shown + 1 < n;
  if (count) *count = shown + (use_last ? 1 : 0);  // the last name, shown after the ellipsis, counts
  // A list truncated to no names shows nothing: "et al." follows names, and none are left.
  if (count_only || shown == 0) return {};
  std::string_view delimiter = o.get("name-delimiter", o.get("delimiter", ", "));
  std::string_view sort_mode = o.get("name-as-sort-order");
  std::string and_text;
  if (o.get("and") == "text") and_text = loc.text("and");
  else if (o.get("and") == "symbol") and_text = "&";
  std::vector<Out> parts;
  auto level = [&](const Name& nm) {
    if (!cite.given_levels || sort_key) return 0;
    auto it = cite.given_levels->find(name_key(nm));
    return it == cite.given_levels->end() ? 0 : it->second;
  };
  // The name element's formatting and affixes dress each name (or what stands in for it), never
  // the list: the delimiters, "and", the ellipsis and "et al." stay outside them.
  auto dressed = [&](Out name) { return name_el ? decorate(std::move(name), *name_el) : name; };
  for (std::size_t i = 0; i < shown; ++i) {
    if (substituting && i < name_substitute_count) parts.push_back(dressed(leaf(*name_substitute)));
    else parts.push_back(dressed(format_name(names[i], o, name_el, sort_mode == "all" || (sort_mode == "first" && i == 0), level(names[i]))));
  }
  auto inverted = [&](std::size_t i) {
    return (sort_mode == "all" || (sort_mode == "first" && i == 0)) && invertible(names[i]);
  };
  auto precedes = [&](std::string_view rule, std::size_t count_before) {
    if (rule == "always") return true;
    if (rule == "never") return false;
    if (rule == "after-inverted-name") return inverted(count_before - 1);
    return count_before > 1;  // contextual
  };
  Out out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 && sort_key) {
      // Sort keys compare name by name: "Doe and Roe" comes before "Doe, Poe, and Roe".
      out.kids.push_back(leaf(std::string(kNameSortSeparator)));
    } else if (i > 0) {
      bool last = i + 1 == parts.size() && !etal;
      if (last && !and_text.empty()) {
        if (precedes(o.get("delimiter-precedes-last", "contextual"), i)) out.kids.push_back(leaf(std::string(delimiter), Piece::Delimiter));
        else if (!joins_unspaced(and_text, true)) out.kids.push_back(leaf(" "));
        out.kids.push_back(leaf(joins_unspaced(and_text, false) ? and_text : and_text + " "));
      } else {
        out.kids.push_back(leaf(std::string(delimiter), Piece::Delimiter));
      }
    }
    out.kids.push_back(std::move(parts[i]));
  }
  if (use_last) {
    out.kids.push_back(leaf(std::string(delimiter) + "\u2026 "));
    out.kids.push_back(dressed(format_name(names.back(), o, name_el, sort_mode == "all", level(names.back()))));
  } else if (etal && !sort_key) {
    std::string term = et_al_el ? std::string(et_al_el->get("term", "et-al")) : std::string("et-al");
    Out t = leaf(loc.text(term));
    if (!empty(t)) {
      if (shown > 0 && precedes(o.get("delimiter-precedes-et-al", "contextual"), shown))
        out.kids.push_back(leaf(std::string(delimiter), Piece::Delimiter));
      else if (shown > 0 && !joins_unspaced(plain(t), true))
        out.kids.push_back(leaf(" "));
      out.kids.push_back(et_al_el ? decorate(std::move(t), *et_al_el) : std::move(t));
    }
  }
  return out;
}

Out Renderer::render_names(const XNode& n, const XNode* outer) {
  const XNode* name_el = n.child("name");
  const XNode* et_al_el = n.child("et-al");
  const XNode* label_el = n.child("label");
  const XNode* substitute = n.child("substitute");
  // A names element without children, wherever it stands in a substitute (in a condition, in a
  // macro), is the shorthand that takes the outer element's settings.
  if (!outer && substitute_depth > 0 && n.children.empty()) outer = substitute_outer;
  if (outer) {  // a names element inside substitute takes what it lacks from the outer one
    if (!name_el) name_el = outer->child("name");
    if (!et_al_el) et_al_el = outer->child("et-al");
    if (!label_el) label_el = outer->child("label");
  }
  Inherit o = base;
  if (name_el) {
    for (const auto& [k, v] : name_el->attrs) {
      if (k == "delimiter") o.opts["name-delimiter"] = v;
      else if (k == "form") o.opts["name-form"] = v;
      else o.opts[k] = v;
    }
  }
  if (sort_key) {  // a sort key's name counts win over the style's, and it holds no label
    label_el = nullptr;
    o.opts["name-as-sort-order"] = "all";
    if (auto v = sort_key->attr("names-min")) o.opts["et-al-min"] = *v;
    if (auto v = sort_key->attr("names-use-first")) o.opts["et-al-use-first"] = *v;
    if (auto v = sort_key->attr("names-use-last")) o.opts["et-al-use-last"] = *v;
  }
  if (short_names) {
    o.opts["name-form"] = "short";
    o.opts.erase("name-as-sort-order");
    label_el = nullptr;
  }
  bool count_only = o.get("name-form") == "count";  // the form of the name element or the inherited one
  std::string_view vars = n.get("variable");
  std::vector<Out> parts;
  std::size_t total = 0;
  bool any = false;
  bool outermost = substitute_depth == 0;
  bool suppress = outermost && author_suppressed && !first_names_done;
  // The first names element to show something stands for the work's authors: its output is
  // kept for the forms and then shown or suppressed, and in the bibliography it gives way to
  // the substitute when it repeats the previous entry's.
  auto first_done = [&](Out result) {
    if (!outermost || first_names_done) return result;
    first_names_done = true;
    if (repeated) {
      repeated->text = plain(result);
      if (first_list) repeated->list = *first_list;
      // Names repeat when they name the same persons, however they are shown ("Doe" and
      // "Doe, trans."): a list cut short by "et al." repeats only when the whole list does. What
      // stands in for names (a title) repeats when it reads the same, and is replaced whole under
      // any rule.
      const bool both_names = !repeated->list.empty() && !repeated->previous_list.empty();
      const bool same = both_names ? same_names(repeated->list, repeated->previous_list)
                                   : !repeated->text.empty() && repeated->text == repeated->previous_text;
      bool whole = (repeated->rule == "complete-all" && !names_replaced) || repeated->list.empty();
      if (whole && same)
        return repeated->substitute->empty() ? Out{} : decorate(leaf(*repeated->substitute), n);
    }
    if (author_capture) *author_capture = result;
    if (suppress) return Out{};
    return result;
  };
  std::string_view s = vars;
  std::vector<std::string> used;
  std::vector<std::string> var_list;
  while (!s.empty()) {
    std::size_t sp = s.find(' ');
    std::string var(s.substr(0, sp));
    s = sp == std::string_view::npos ? std::string_view() : s.substr(sp + 1);
    if (!var.empty()) var_list.push_back(std::move(var));
  }
  // The label's term of a role for a list of `count` names.
  auto label_term = [&](std::string_view role, std::size_t count) {
    std::string_view rule = label_el->get("plural", "contextual");
    bool many = rule == "always" || (rule == "contextual" && count > 1);
    return loc.text(role, label_el->get("form", "long"), many);
  };
  // An editor who is also the translator shows once, under the combined term; where the style
  // makes that term empty, each role shows with its own label instead.
  auto ed = cite.item->names.find("editor");
  auto tr = cite.item->names.find("translator");
  bool combined = ed != cite.item->names.end() && tr != cite.item->names.end() && !ed->second.empty() &&
                  same_names(ed->second, tr->second) && !suppressed.count("editor") && !suppressed.count("translator") &&
                  std::count(var_list.begin(), var_list.end(), "editor") && std::count(var_list.begin(), var_list.end(), "translator") &&
                  (!label_el || !label_term("editortranslator", ed->second.size()).empty());
  if (combined) {
    std::erase(var_list, std::string("translator"));
    std::replace(var_list.begin(), var_list.end(), std::string("editor"), std::string("editortranslator"));
  }
  for (const std::string& var : var_list) {
    if (suppressed.count(var)) continue;
    auto it = cite.item->names.find(var == "editortranslator" && combined ? std::string_view("editor") : std::string_view(var));
    if (it == cite.item->names.end() || it->second.empty()) continue;
    any = true;
    used.push_back(var);
    // What a substitute shows is used up at once: the same names later in it stay away. Names
    // shown outside a substitute are noted, so that a substitute repeating them leaves them be.
    std::string shown_var = var == "editortranslator" ? std::string("editor") : var;
    if (substitute_depth > 0) use_up(std::move(shown_var));
    else shown_before.insert(std::move(shown_var));
    std::size_t cnt = 0;
    bool replaced = false;
    if (!first_names_done && !first_list) {
      first_list = &it->second;
      if (repeated) {
        repeated_names_from(*first_list);
        // Names that stand in for the author through a substitute say in their label what
        // they are: the substitute for a whole repeated list replaces those names, not the label
        // ("——— (ed.), Beta"). The author's own names go with their label, and an empty
        // substitute drops the names with what goes with them.
        replaced = repeated->rule == "complete-all" && substitute_depth > 0 && !repeated->substitute->empty() &&
                   !repeated->previous_list.empty() && same_names(*first_list, repeated->previous_list);
      }
    }
    substituting = name_substitute && !first_names_done && parts.empty();
    Out list = render_name_list(it->second, o, name_el, et_al_el, count_only, &cnt);
    substituting = false;
    total += cnt;
    if (count_only || empty(list)) continue;
    if (replaced) {
      names_replaced = true;
      list = leaf(*repeated->substitute);
    }
    if (label_el) {
      Out label = decorate_term(leaf(label_term(var, it->second.size())), *label_el);
      // The label goes first only when it stands before a name element; without one of its
      // own (a substitute's names taking the outer name) the name comes first.
      bool before = false, label_seen = false;
      const XNode& holder = outer && n.child("label") != label_el ? *outer : n;
      for (const XNode& c : holder.children) {
        if (&c == label_el) label_seen = true;
        else if (c.name == "name") { before = label_seen; break; }
      }
      Out both;
      if (before) both.kids.push_back(std::move(label)), both.kids.push_back(std::move(list));
      else both.kids.push_back(std::move(list)), both.kids.push_back(std::move(label));
      list = std::move(both);
    }
    parts.push_back(std::move(list));
  }
  if (any) {
    note_call(count_only || !parts.empty());
    // A count sorts as the number it is: two names before ten.
    if (count_only) return first_done(decorate(leaf(sort_key ? number_key(std::to_string(total)) : std::to_string(total)), n));
    return first_done(decorate(join(std::move(parts), n.get("delimiter", base.get("names-delimiter"))), n));
  }
  if (substitute) {
    for (const XNode& c : substitute->children) {
      Calls saved = calls;
      calls = {};
      ++substitute_depth;
      std::vector<std::string> shown;
      std::vector<std::string>* outer_shown = std::exchange(substitute_shown, &shown);
      const XNode* outer_names = std::exchange(substitute_outer, &n);
      Out o2 = c.name == "names" ? render_names(c, &n) : render(c);
      substitute_outer = outer_names;
      substitute_shown = outer_shown;
      --substitute_depth;
      Calls mine = calls;
      calls = saved;
      // A term stands in by itself, even one the locale leaves empty: the substitution ends there.
      if (empty(o2) && c.name == "text" && c.attr("term")) {
        note_call(true);
        return {};
      }
      if (!empty(o2)) {
        note_call(true);
        // The variables the substitute showed are now used up for this cite; those it only
        // tested, or that stand in branches not taken, stay available.
        for (std::string& var : shown) {
          if (outer_shown) outer_shown->push_back(var);
          use_up(std::move(var));
        }
        return first_done(decorate(std::move(o2), n));
      }
      calls.called |= mine.called;
    }
  }
  // Counted, no names are a count of none, which sorts before every other count.
  if (count_only && sort_key) {
    note_call(true);
    return leaf(number_key("0"));
  }
  note_call(false);
  return {};
}

}  // namespace zarvo::csl::detail
