#pragma once
// The parsed forms of styles and locales that the renderer walks.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zarvo/csl/csl.h"

namespace zarvo::csl {

// An XML element of a style or locale, as read: the renderer interprets the attributes itself.
struct XNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<XNode> children;
  std::string text;              // character data directly inside the element
  const XNode* macro = nullptr;  // for `<text macro>` and `<key macro>`: the macro's node

  const std::string* attr(std::string_view key) const {
    for (const auto& [k, v] : attrs)
      if (k == key) return &v;
    return nullptr;
  }
  std::string_view get(std::string_view key, std::string_view fallback = {}) const {
    const std::string* v = attr(key);
    return v ? std::string_view(*v) : fallback;
  }
  const XNode* child(std::string_view child_name) const {
    for (const XNode& c : children)
      if (c.name == child_name) return &c;
    return nullptr;
  }
};

struct Term {
  std::string single;
  std::string multiple;
  std::string gender;       // of a noun term: "masculine", "feminine" or empty
  std::string gender_form;  // of an ordinal term: the gender it agrees with, empty for neuter
  std::string match;        // of an ordinal term: "last-digit", "last-two-digits", "whole-number"
};

struct Locale {
  std::string lang;  // empty for a style's unlabelled locale
  // Terms by (name, form); a name may have several entries that differ in gender form.
  std::map<std::pair<std::string, std::string>, std::vector<Term>, std::less<>> terms;
  std::map<std::string, XNode, std::less<>> dates;  // by form: "text", "numeric"
  std::optional<bool> punctuation_in_quote;
  std::optional<bool> limit_day_ordinals_to_day_1;
  bool has_ordinals = false;  // the locale defines ordinal terms of its own
};

struct Style {
  XNode root;
  const XNode* info = nullptr;
  const XNode* citation = nullptr;
  const XNode* bibliography = nullptr;
  std::map<std::string, const XNode*, std::less<>> macros;
  std::vector<Locale> locales;  // the style's own, in document order
  StyleClass cls = StyleClass::InText;
  std::string default_locale;
};

// Parses a locale file (the root element `locale`) or a locale embedded in a style.
Locale locale_from_node(const XNode& node);

// The built-in locale for a code ("de-DE"), or null when there is none.
const Locale* builtin_locale(std::string_view code);
// The built-in locale a language falls back to ("de" gives de-DE).
const Locale* builtin_primary_dialect(std::string_view language);

// Reads XML into nodes without entity expansion; errors as messages.
std::optional<std::string> read_xml(std::string_view text, XNode& out);

}  // namespace zarvo::csl
