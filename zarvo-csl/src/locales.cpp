// The chain of locales a style's terms, dates and options are looked up in.

#include "locales.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::csl::detail {

Locales locales_for(const Style& style, std::string code) {
  if (code.empty()) code = style.default_locale;
  if (code.empty()) code = "en-US";
  std::string lang = code.substr(0, code.find('-'));
  Locales out;
  auto add = [&](const Locale* l) {
    if (l && std::find(out.chain.begin(), out.chain.end(), l) == out.chain.end()) out.chain.push_back(l);
  };
  // A bare language ("de") stands for its primary dialect ("de-DE"): the style's locale for that
  // dialect comes first.
  if (code == lang)
    if (const Locale* primary = builtin_primary_dialect(lang); primary && !primary->lang.empty())
      for (const Locale& l : style.locales)
        if (l.lang == primary->lang) add(&l);
  for (const Locale& l : style.locales)
    if (l.lang == code) add(&l);
  for (const Locale& l : style.locales)
    if (l.lang == lang) add(&l);
  for (const Locale& l : style.locales)
    if (l.lang.empty()) add(&l);
  add(builtin_locale(code));
  add(builtin_primary_dialect(lang));
  add(builtin_locale("en-US"));
  return out;
}

}  // namespace zarvo::csl::detail
