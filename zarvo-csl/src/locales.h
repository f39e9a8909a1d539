// The chain of locales a style's terms, dates and options are looked up in.

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "out_tree.h"

namespace zarvo::csl::detail {

struct Locales {
  std::vector<const Locale*> chain;

  // A term of the gender asked for, else its neuter variant; a locale that has the term only in
  // other genders leaves it to the next, and only when none has it does another gender serve.
  const Term* find(std::string_view name, std::string_view form, std::string_view gender = {}) const {
    const Term* other = nullptr;
    for (const Locale* l : chain) {
      auto it = l->terms.find(std::pair<std::string, std::string>(name, form));
      if (it == l->terms.end()) continue;
      const Term* neuter = nullptr;
      for (const Term& t : it->second) {
        if (t.gender_form == gender) return &t;
        if (t.gender_form.empty()) neuter = &t;
      }
      if (neuter) return neuter;
      if (!other && !it->second.empty()) other = &it->second.front();
    }
    return other;
  }
  // A term with the form fallbacks: symbol → short → long, verb-short → verb → long.
  const Term* term(std::string_view name, std::string_view form = "long") const {
    for (std::string_view f = form;;) {
      if (const Term* t = find(name, f)) return t;
      if (f == "symbol") f = "short";
      else if (f == "verb-short") f = "verb";
      else if (f == "short" || f == "verb") f = "long";
      else return nullptr;
    }
  }
  std::string text(std::string_view name, std::string_view form = "long", bool plural = false) const {
    const Term* t = term(name, form);
    if (!t) return {};
    return plural ? t->multiple : t->single;
  }
  bool punctuation_in_quote() const {
    for (const Locale* l : chain)
      if (l->punctuation_in_quote) return *l->punctuation_in_quote;
    return false;
  }
  bool limit_day_ordinals() const {
    for (const Locale* l : chain)
      if (l->limit_day_ordinals_to_day_1) return *l->limit_day_ordinals_to_day_1;
    return false;
  }
  const XNode* date(std::string_view form) const {
    for (const Locale* l : chain)
      if (auto it = l->dates.find(form); it != l->dates.end()) return &it->second;
    return nullptr;
  }
  // The language of the locale's terms: that of its first labelled part.
  std::string_view language() const {
    for (const Locale* l : chain)
      if (!l->lang.empty()) return l->lang;
    return {};
  }
  // The locales that define ordinals: the first one that has any decides them all.
  const Locale* ordinal_locale() const {
    for (const Locale* l : chain)
      if (l->has_ordinals) return l;
    return nullptr;
  }
};

Locales locales_for(const Style& style, std::string code);

}  // namespace zarvo::csl::detail
