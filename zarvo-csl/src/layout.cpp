// One layout rendered for one cite, with the name options of its style and section.

#include "layout.h"

#include <set>
#include <string>

#include "text_case.h"

namespace zarvo::csl::detail {

Inherit base_options(const Style& style, const XNode* section) {
  Inherit in;
  for (const auto& [k, v] : style.root.attrs)
    if (kNameOptions.count(k)) in.opts[k] = v;
  if (section)
    for (const auto& [k, v] : section->attrs)
      if (kNameOptions.count(k)) in.opts[k] = v;
  return in;
}

// The first names element of a layout, found through macros. A macro is looked into once: one
// called many times holds no names the first look missed.
const XNode* first_names(const XNode& n, std::set<const XNode*>& seen) {
  if (!spend_step()) return nullptr;
  if (n.name == "names") return &n;
  if (n.macro && seen.insert(n.macro).second)
    if (const XNode* f = first_names(*n.macro, seen)) return f;
  for (const XNode& c : n.children)
    if (const XNode* f = first_names(c, seen)) return f;
  return nullptr;
}
const XNode* first_names(const XNode& n) {
  std::set<const XNode*> seen;
  return first_names(n, seen);
}

CaseLanguage item_case_language(const Item& item, const Locales& loc) {
  auto it = item.variables.find("language");
  if (it != item.variables.end() && !it->second.empty()) return case_language(it->second);
  // Unmarked items count as in the locale's language for title case; their letters (names from
  // anywhere) keep the common case rules.
  return CaseLanguage{case_language(loc.language()).english, nullptr};
}

Out render_layout(const Style& style, const XNode* section, const Locales& loc, const Cite& cite,
                  bool suppress_author, Capture* capture) {
  Renderer r{style, loc, cite, base_options(style, section)};
  r.author_suppressed = suppress_author;
  if (cite.telling_apart) r.suppressed.insert("accessed");
  if (capture) {
    r.author_capture = &capture->author;
    r.date_capture = &capture->date;
    r.short_names = capture->short_names;
  }
  r.case_lang = item_case_language(*cite.item, loc);
  const XNode* layout = section->child("layout");
  return r.render_children(*layout);
}

}  // namespace zarvo::csl::detail
