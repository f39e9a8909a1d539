// Sorting cites and entries: the keys of a sort element read for a cite, compared in order.

#include "sorting.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "render_context.h"

namespace zarvo::csl::detail {

Sorter::Sorter(const Style& style, const XNode* section, const Locales& loc) : style_(style), section_(section), loc_(loc) {
  sort_ = section ? section->child("sort") : nullptr;
  if (!sort_) return;
  std::string lang = loc.chain.empty() || loc.chain.front()->lang.empty() ? "en" : loc.chain.front()->lang;
  UErrorCode status = U_ZERO_ERROR;
  collator_.reset(icu::Collator::createInstance(icu::Locale(lang.c_str()), status));
  if (U_FAILURE(status)) collator_.reset();
  // Case does not order works: "alpha" and "Alpha" tie and the next key decides. Accents still do.
  else collator_->setStrength(icu::Collator::SECONDARY);
  for (const XNode& k : sort_->children) {
    if (k.name != "key") continue;
    keys_.push_back(&k);
    // A key that shows the citation number, directly or through a macro, orders by the numbers
    // the works already have: sorting by it must not give them new ones.
    if (k.get("variable") == "citation-number" || reaches(k, [](const XNode& n) {
          return (n.name == "text" || n.name == "number") && n.get("variable") == "citation-number";
        }))
      by_number_ = true;
  }
}

SortKeys Sorter::keys(const Cite& cite) const {
  SortKeys out;
  out.keys.reserve(keys_.size());
  // A key may be long to make (a macro, a collation of long text): the clock is read before each.
  for (const XNode* k : keys_) out.keys.push_back(must_stop_now() ? std::string() : collate(value(*k, cite)));
  return out;
}

bool Sorter::less(const SortKeys& a, const SortKeys& b) const {
  // Long keys make each comparison long, and many works make many of them.
  if (++compared_ % 64 == 0 && must_stop_now()) throw SortStopped{};
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const std::string& x = a.keys[i];
    const std::string& y = b.keys[i];
    if (x == y) continue;
    if (x.empty()) return false;
    if (y.empty()) return true;
    bool lt = x < y;
    return keys_[i]->get("sort") == "descending" ? !lt : lt;
  }
  return false;
}

std::string Sorter::value(const XNode& k, const Cite& cite) const {
  Renderer r{style_, loc_, cite, base_options(style_, section_)};
  r.sort_key = &k;
  if (k.macro) {
    Out o = r.render_children(*k.macro);
    return plain(o);
  }
  std::string name(k.get("variable"));
  if (cite.item->names.count(name)) {
    XNode names;
    names.name = "names";
    names.attrs.emplace_back("variable", name);
    XNode nm;
    nm.name = "name";
    names.children.push_back(nm);
    return plain(r.render_names(names));
  }
  if (auto it = cite.item->dates.find(name); it != cite.item->dates.end()) return date_key(it->second);
  std::string v = r.value(name);
  if (kNumberVariables.count(name) && is_numeric(v)) return number_key(v);
  return plain(rich(v));
}

std::string Sorter::collate(const std::string& v) const {
  if (v.empty() || !collator_) return v;
  std::string out;
  std::size_t at = 0;
  while (true) {
    std::size_t sep = v.find(kNameSortSeparator, at);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(std::string_view(v).substr(at, sep == std::string::npos ? std::string::npos : sep - at));
    // Punctuation does not order works ("[F]linders" sorts as "Flinders"); spaces do, and so
    // does an apostrophe, straight or typographic, which comes before every letter ("d’Wander"
    // before "de’ Frinkle", "D’Angelo" before "Dalton").
    icu::UnicodeString bare;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
      const UChar32 c = u.char32At(i);
      if (c == '\'' || c == 0x2019) bare.append(UChar32{'\''});
      else if (!u_ispunct(c)) bare.append(c);
    }
    if (!bare.isEmpty()) u = bare;
    int32_t n = collator_->getSortKey(u, nullptr, 0);
    std::string key(static_cast<std::size_t>(n), '\0');
    collator_->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), n);
    if (!key.empty() && key.back() == '\0') key.pop_back();
    if (at) out += '\0';
    out += key;
    if (sep == std::string::npos) break;
    at = sep + kNameSortSeparator.size();
  }
  return out;
}

}  // namespace zarvo::csl::detail
