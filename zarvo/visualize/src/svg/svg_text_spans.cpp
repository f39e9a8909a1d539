/*
 * Walks an SVG document with the expat parser and gathers the characters inside its text elements
 * into spans of equal font settings. The parser's callbacks share one Walk: a start tag pushes a
 * copy of its parent's settings with its own changes applied, an end tag pops it, and character
 * data is read under the top of that stack. Starts and ends must therefore stay paired, including
 * for elements nested too deeply to be given settings. Settings come from attributes and inline
 * style declarations, and values that cannot be read leave the inherited ones in place.
 */
#include "svg/svg_text_spans.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "zarvo/utils/expat_parser.h"

namespace zarvo::svg {

namespace {

// Enough for any real picture (runs of one style merge); text beyond is drawn, only not asked
// about, and a span's families beyond the first few are not tried.
constexpr std::size_t kMaxSpans = 256;
constexpr std::size_t kMaxSpanBytes = 4096;
constexpr std::size_t kMaxSpanFamilies = 16;
constexpr std::size_t kMaxDepth = 256;

// The font settings an element passes to its children.
struct FontState {
  std::vector<Str> families;
  // 0 is normal, 1 italic and 2 oblique.
  std::uint8_t style = 0;
  std::uint16_t weight = 400;
  std::uint16_t stretch = 1000;
};

std::string_view trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// The element name without a namespace prefix.
std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::uint16_t parse_weight(std::string_view v, std::uint16_t inherited) {
  if (v == "normal") return 400;
  if (v == "bold") return 700;
  // One step of the usual weight scale up or down.
  if (v == "bolder") return inherited < 400 ? 400 : inherited < 600 ? 700 : 900;
  if (v == "lighter") return inherited < 600 ? 100 : inherited < 800 ? 400 : 700;
  double n = 0;
  // The whole value must be a number: "600px" stops before its end and keeps the inherited weight.
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || end != v.data() + v.size() || !(n >= 1 && n <= 1000)) return inherited;
  // Weights from 1 to 1000 are accepted but kept within 100 to 900, fractions dropped: 50 gives
  // 100, 450.7 gives 450.
  return static_cast<std::uint16_t>(std::clamp(n, 100.0, 900.0));
}

// Stretch is held in thousandths of the normal width, so "semi-condensed", 87.5%, is 875. Only the
// keywords are read; a percentage keeps the inherited stretch.
std::uint16_t parse_stretch(std::string_view v, std::uint16_t inherited) {
  struct Keyword {
    std::string_view name;
    std::uint16_t stretch;
  };
  static constexpr Keyword kKeywords[] = {
      {"ultra-condensed", 500}, {"extra-condensed", 625}, {"condensed", 750},
      {"semi-condensed", 875},  {"normal", 1000},         {"semi-expanded", 1125},
      {"expanded", 1250},       {"extra-expanded", 1500}, {"ultra-expanded", 2000}};
  for (const Keyword& k : kKeywords)
    if (k.name == v) return k.stretch;
  return inherited;
}

// Names other than the four font properties fall through unchanged, so callers can pass every
// attribute or declaration.
void apply(FontState& state, std::string_view name, std::string_view value) {
  value = trim(value);
  if (value.empty() || value == "inherit") return;
  if (name == "font-family") {
    state.families.clear();
    for (std::string_view f : split_font_families(value))
      if (state.families.size() < kMaxSpanFamilies) state.families.emplace_back(f);
  } else if (name == "font-style") {
    if (value == "normal") state.style = 0;
    if (value == "italic") state.style = 1;
    if (value == "oblique" || value.starts_with("oblique ")) state.style = 2;
  } else if (name == "font-weight") {
    state.weight = parse_weight(value, state.weight);
  } else if (name == "font-stretch") {
    state.stretch = parse_stretch(value, state.stretch);
  }
}

struct Walk {
  XML_Parser parser = nullptr;
  // The first entry holds the defaults and is never popped, so back() is valid at any point.
  std::vector<FontState> states{FontState{}};
  std::size_t text_depth = 0;  // open elements at or inside a text element
  std::size_t skipped = 0;     // open elements beyond the depth bound
  std::vector<SvgTextSpan> spans;
};

void on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
  Walk& w = *static_cast<Walk*>(data);
  // Once one element is skipped, everything inside it is too, and only counted, so that on_end can
  // tell which ends have no entry to pop.
  if (w.skipped > 0 || w.states.size() > kMaxDepth) {
    ++w.skipped;
    return;
  }
  FontState state = w.states.back();
  // Presentation attributes first; the style attribute wins over them.
  std::string_view style;
  for (const XML_Char** a = attrs; a[0]; a += 2) {
    const std::string_view key = a[0];
    if (key == "style") {
      style = a[1];
    } else {
      apply(state, key, a[1]);
    }
  }
  while (!style.empty()) {
    const std::size_t semi = style.find(';');
    const std::string_view decl = style.substr(0, semi);
    style = semi == std::string_view::npos ? std::string_view{} : style.substr(semi + 1);
    const std::size_t colon = decl.find(':');
    if (colon != std::string_view::npos) apply(state, trim(decl.substr(0, colon)), decl.substr(colon + 1));
  }
  w.states.push_back(std::move(state));
  if (w.text_depth > 0 || local_name(name) == "text") ++w.text_depth;
}

void on_end(void* data, const XML_Char*) {
  Walk& w = *static_cast<Walk*>(data);
  if (w.skipped > 0) {
    --w.skipped;
    return;
  }
  if (w.text_depth > 0) --w.text_depth;
  if (w.states.size() > 1) w.states.pop_back();
}

void on_text(void* data, const XML_Char* s, int len) {
  Walk& w = *static_cast<Walk*>(data);
  if (w.text_depth == 0 || w.skipped > 0 || len <= 0) return;
  const FontState& state = w.states.back();
  // Expat may hand over one stretch of text in several calls, so text joins the last span while
  // the settings match, even across elements.
  const bool same = !w.spans.empty() && w.spans.back().families == state.families &&
                    w.spans.back().style == state.style && w.spans.back().weight == state.weight &&
                    w.spans.back().stretch == state.stretch;
  if (!same) {
    if (w.spans.size() >= kMaxSpans) {
      XML_StopParser(w.parser, XML_FALSE);
      return;
    }
    w.spans.push_back(SvgTextSpan{state.families, state.style, state.weight, state.stretch, {}});
  }
  std::string& text = w.spans.back().text;
  for (const char c : std::string_view(s, static_cast<std::size_t>(len))) {
    if (c == '\n' || c == '\r') continue;
    // Whole characters only: a cut falls before a lead byte.
    if (text.size() >= kMaxSpanBytes && (static_cast<unsigned char>(c) & 0xC0) != 0x80) break;
    // A UTF-8 character has at most three bytes after its lead: one whose lead is byte 4096 still
    // ends whole at 4099, and longer runs of continuation bytes are cut there.
    if (text.size() >= kMaxSpanBytes + 3) break;
    text += c == '\t' ? ' ' : c;
  }
}

}  // namespace

std::vector<std::string_view> split_font_families(std::string_view list) {
  std::vector<std::string_view> out;
  const auto add = [&](std::string_view name) {
    while (!name.empty() && (name.front() == ' ' || name.front() == '\'' || name.front() == '"')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\'' || name.back() == '"')) name.remove_suffix(1);
    if (!name.empty()) out.push_back(name);
  };
  for (std::size_t comma; (comma = list.find(',')) != std::string_view::npos; list.remove_prefix(comma + 1))
    add(list.substr(0, comma));
  add(list);
  return out;
}

std::vector<SvgTextSpan> svg_text_spans(std::string_view svg) {
  const ExpatParser parser = make_expat_parser("UTF-8", 0);
  if (!parser) return {};
  Walk w;
  w.parser = parser.get();
  XML_SetUserData(parser.get(), &w);
  XML_SetElementHandler(parser.get(), &on_start, &on_end);
  XML_SetCharacterDataHandler(parser.get(), &on_text);
  (void)expat_parse_all(parser.get(), svg);
  // Text made only of line ends opens a span but adds nothing to it.
  std::erase_if(w.spans, [](const SvgTextSpan& s) { return s.text.empty(); });
  // A member is not moved implicitly on return, so without the move the spans would be copied.
  return std::move(w.spans);
}

}  // namespace zarvo::svg
