#include "svg/svg_language.h"

namespace zarvo::svg {

namespace {

constexpr std::string_view kAttribute = "systemLanguage";
// Same length as the attribute's name, which the renderer does not know.
constexpr std::string_view kHeld = "data-zarvo-all";
// A private-use tag: no locale turns into it.
constexpr std::string_view kNever = "x-zarvo-none";

bool blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool system_language_matches(std::string_view value) noexcept {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    std::string_view tag = value.substr(0, comma);
    value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
    while (!tag.empty() && blank(tag.front())) tag.remove_prefix(1);
    while (!tag.empty() && blank(tag.back())) tag.remove_suffix(1);
    if (tag.size() >= 2 && lower(tag[0]) == 'e' && lower(tag[1]) == 'n' && (tag.size() == 2 || tag[2] == '-'))
      return true;
  }
  return false;
}

std::optional<std::string> with_language_decided(std::string_view svg) {
  if (svg.find(kAttribute) == std::string_view::npos) return std::nullopt;
  std::string out;
  out.reserve(svg.size());
  bool in_tag = false, changed = false;
  char quote = 0;  // inside an attribute value of a tag
  std::size_t i = 0;
  while (i < svg.size()) {
    const char c = svg[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      in_tag = false;
    } else if (in_tag && (c == '"' || c == '\'')) {
      quote = c;
    } else if (in_tag && blank(c) && svg.substr(i + 1, kAttribute.size()) == kAttribute) {
      // ` systemLanguage = "value"`
      std::size_t k = i + 1 + kAttribute.size();
      while (k < svg.size() && blank(svg[k])) ++k;
      if (k < svg.size() && svg[k] == '=') {
        ++k;
        while (k < svg.size() && blank(svg[k])) ++k;
        if (k < svg.size() && (svg[k] == '"' || svg[k] == '\'')) {
          const std::size_t close = svg.find(svg[k], k + 1);
          if (close != std::string_view::npos) {
            const std::string_view value = svg.substr(k + 1, close - k - 1);
            out += c;
            if (system_language_matches(value)) {
              out += kHeld;
              out.append(svg.substr(i + 1 + kAttribute.size(), close + 1 - (i + 1 + kAttribute.size())));
            } else {
              out.append(svg.substr(i + 1, k + 1 - (i + 1)));
              out += kNever;
              out += svg[k];
            }
            changed = true;
            i = close + 1;
            continue;
          }
        }
      }
    }
    out += c;
    ++i;
  }
  if (!changed) return std::nullopt;
  return out;
}

}  // namespace zarvo::svg
