#include "svg/svg_language.h"

#include <vector>

#include "zarvo/utils/expat_parser.h"

namespace zarvo::svg {

namespace {

constexpr std::string_view kAttribute = "systemLanguage";
// Same length as the attribute's name, which the renderer does not know.
constexpr std::string_view kHeld = "data-zarvo-all";
// A private-use tag: no locale turns into it.
constexpr std::string_view kNever = "x-zarvo-none";

bool blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// One attribute to rewrite: where its name and its value (inside the quotes) lie in the
// document, and whether its condition holds.
struct Decided {
  std::size_t name, value, value_end;
  bool holds;
};

struct Scan {
  std::string_view svg;
  XML_Parser parser = nullptr;
  std::vector<Decided> decided;
};

// The attribute `name` of the start tag `tag` (well-formed, as the parser read it): the offsets
// in the tag of its name and of its value's first byte and end. Quotes are known here, so a
// quote in a comment or a character section elsewhere in the document cannot mislead.
std::optional<Decided> find_attribute(std::string_view tag, std::string_view name) {
  std::size_t i = 1;  // past '<'
  while (i < tag.size() && !blank(tag[i]) && tag[i] != '>' && tag[i] != '/') ++i;
  while (i < tag.size()) {
    while (i < tag.size() && blank(tag[i])) ++i;
    if (i >= tag.size() || tag[i] == '>' || tag[i] == '/') return std::nullopt;
    const std::size_t start = i;
    while (i < tag.size() && !blank(tag[i]) && tag[i] != '=') ++i;
    const std::string_view key = tag.substr(start, i - start);
    while (i < tag.size() && (blank(tag[i]) || tag[i] == '=')) ++i;
    if (i >= tag.size()) return std::nullopt;
    const char quote = tag[i];
    const std::size_t close = tag.find(quote, i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    if (key == name) return Decided{start, i + 1, close, false};
    i = close + 1;
  }
  return std::nullopt;
}

void on_start(void* data, const XML_Char*, const XML_Char** attrs) {
  Scan& s = *static_cast<Scan*>(data);
  for (const XML_Char** a = attrs; a[0]; a += 2) {
    if (std::string_view(a[0]) != kAttribute) continue;
    // The tag's own bytes; none for an element that an entity's replacement text made, which
    // the renderer makes again by itself.
    const XML_Index at = XML_GetCurrentByteIndex(s.parser);
    const int count = XML_GetCurrentByteCount(s.parser);
    if (at < 0 || count <= 0 || static_cast<std::size_t>(at) + static_cast<std::size_t>(count) > s.svg.size()) return;
    const std::size_t base = static_cast<std::size_t>(at);
    std::optional<Decided> found = find_attribute(s.svg.substr(base, static_cast<std::size_t>(count)), kAttribute);
    if (!found) return;
    // The value as the parser read it (character references replaced).
    found->holds = system_language_matches(a[1]);
    found->name += base, found->value += base, found->value_end += base;
    s.decided.push_back(*found);
    return;
  }
}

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
  // The attributes are found by the XML's structure: comments, character sections, processing
  // instructions and the document type declaration are markup of their own, not tags.
  const ExpatParser parser = make_expat_parser("UTF-8", 0);
  if (!parser) return std::nullopt;
  Scan scan{svg, parser.get(), {}};
  XML_SetUserData(parser.get(), &scan);
  XML_SetStartElementHandler(parser.get(), &on_start);
  (void)expat_parse_all(parser.get(), svg);
  if (scan.decided.empty()) return std::nullopt;
  std::string out;
  out.reserve(svg.size());
  std::size_t from = 0;
  for (const Decided& d : scan.decided) {
    if (d.holds) {
      out.append(svg.substr(from, d.name - from));
      out += kHeld;
      from = d.name + kAttribute.size();
    } else {
      out.append(svg.substr(from, d.value - from));
      out += kNever;
      from = d.value_end;
    }
  }
  out.append(svg.substr(from));
  return out;
}

}  // namespace zarvo::svg
