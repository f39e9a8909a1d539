// Sorting cites and entries by the keys of a sort element.

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "layout.h"

namespace zarvo::csl::detail {

// The sort keys of one cite under a `sort` element, as collation keys (empty: the value is
// missing and sorts last).
struct SortKeys {
  std::vector<std::string> keys;
};

class Sorter {
 public:
  Sorter(const Style& style, const XNode* section, const Locales& loc) : style_(style), section_(section), loc_(loc) {
    sort_ = section ? section->child("sort") : nullptr;
    if (!sort_) return;
    std::string lang = loc.chain.empty() || loc.chain.front()->lang.empty() ? "en" : loc.chain.front()->lang;
    UErrorCode status = U_ZERO_ERROR;
    collator_.reset(icu::Collator::createInstance(icu::Locale(lang.c_str()), status));
    if (U_FAILURE(status)) collator_.reset();
    for (const XNode& k : sort_->children) {
      if (k.name != "key") continue;
      keys_.push_back(&k);
      if (k.get("variable") == "citation-number") by_number_ = true;
    }
  }
  bool active() const { return sort_ != nullptr; }
  bool sorts_by_number() const { return by_number_; }

  SortKeys keys(const Cite& cite) const {
    SortKeys out;
    for (const XNode* k : keys_) out.keys.push_back(collate(value(*k, cite)));
    return out;
  }

  // Orders two cites by their keys; empty keys go last whatever the direction.
  bool less(const SortKeys& a, const SortKeys& b) const {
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

 private:
  std::string value(const XNode& k, const Cite& cite) const {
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

  // The collation key of a value; the names in it are keyed one by one, joined by a zero byte
  // that sorts below every collation weight, so a shorter list of the same names comes first.
  std::string collate(const std::string& v) const {
    if (v.empty() || !collator_) return v;
    std::string out;
    std::size_t at = 0;
    while (true) {
      std::size_t sep = v.find(kNameSortSeparator, at);
      icu::UnicodeString u = icu::UnicodeString::fromUTF8(std::string_view(v).substr(at, sep == std::string::npos ? std::string::npos : sep - at));
      // Punctuation does not order works ("[F]linders" sorts as "Flinders"); spaces do.
      icu::UnicodeString bare;
      for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        if (!u_ispunct(u.char32At(i))) bare.append(u.char32At(i));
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

  const Style& style_;
  const XNode* section_;
  const Locales& loc_;
  const XNode* sort_ = nullptr;
  std::vector<const XNode*> keys_;
  bool by_number_ = false;
  std::unique_ptr<icu::Collator> collator_;
};

}  // namespace zarvo::csl::detail
