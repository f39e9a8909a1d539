/*
 * Cleans chapter HTML by plain scanning. replace_html_pattern looks its key up in a fixed table
 * and hands the text to the matching routine. The scanning routines walk the text from left to
 * right, with pos marking the end of what is already copied or dropped, and append the tail after
 * pos when nothing more is found. Tag names are matched without regard to ASCII case, and no tree
 * is built. The order in which a caller applies the rules can matter: a paragraph holding just a
 * script becomes empty, and so removable, once the script rule has run.
 */
#include "epub/html_patterns.h"

#include <array>
#include <functional>

#include "epub/text.h"

namespace folivra::epub {
namespace {

constexpr auto npos = std::string_view::npos;

// Each piece is cleaned on its own and the mark is put back between pieces, so all text outside
// the replaced rules survives. A plain rule before or after a scene break is still replaced, since
// it lies whole within one piece.
std::string replace_hr_tags(std::string_view text) {
  // Splitting at "scene-break" (exact case) cuts a scene-break rule in two, so its "<hr"
  // finds no ">" within its piece and stays as it is.
  constexpr std::string_view kMark = "scene-break";
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(kMark, start);
    const std::string_view piece = text.substr(start, at == npos ? npos : at - start);
    out += replace_void_tags(piece, "hr", "<hr/>");
    if (at == npos) break;
    out += kMark;
    start = at + kMark.size();
  }
  return out;
}

// One table entry: the key a caller passes, and the routine that takes the text and the
// replacement.
struct Rule {
  std::string_view pattern;
  std::function<std::string(std::string_view, std::string_view)> apply;
};

// Built on the first call and shared afterwards. The keys are compared as plain text, so a changed
// space or flag in one of them must be changed in the callers too, or the rule silently stops
// applying.
const std::array<Rule, 9>& rules() {
  static const std::array<Rule, 9> kRules{{
      {R"((?is)<script[^>]*>.*?</script>)",
       [](std::string_view t, std::string_view) { return remove_script_elements(t); }},
      {R"((?i) style="[^"]*")",
       [](std::string_view t, std::string_view) { return remove_style_attributes(t, '"'); }},
      {R"((?i) style='[^']*')",
       [](std::string_view t, std::string_view) { return remove_style_attributes(t, '\''); }},
      {R"((?is)<(div|p)[^>]*class="[^"]*scene-break[^"]*"[^>]*>.*?</\1>)",
       [](std::string_view t, std::string_view r) { return replace_scene_break_blocks(t, r); }},
      {R"((?i)<br\s*/?>)",
       [](std::string_view t, std::string_view) { return replace_void_tags(t, "br", "<br/>"); }},
      {R"((?i)<hr(?![^>]*scene-break)\s*/?>)",
       [](std::string_view t, std::string_view) { return replace_hr_tags(t); }},
      {R"((?is)<img([^>]*?)/?>)",
       [](std::string_view t, std::string_view) { return close_img_tags(t); }},
      {R"((?is)<p[^>]*>\s*</p>)",
       [](std::string_view t, std::string_view) {
         return remove_empty_paragraphs(t, EmptyParagraphMode::Blank);
       }},
      {R"((?is)<p[^>]*>\s*&#160;\s*</p>)",
       [](std::string_view t, std::string_view) {
         return remove_empty_paragraphs(t, EmptyParagraphMode::NonBreakingSpace);
       }},
  }};
  return kRules;
}

}  // namespace

std::string replace_html_pattern(std::string_view text, std::string_view pattern,
                                 std::string_view replacement) {
  for (const Rule& rule : rules())
    if (rule.pattern == pattern) return rule.apply(text, replacement);
  return std::string(text);
}

// Drops everything from the opening tag to the end of the nearest closing tag, content included.
std::string remove_script_elements(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  // Without this flag, text with many unclosed openings would be searched to its end again for
  // each of them.
  bool closings_left = true;  // once no "</script>" follows, none follows any later start
  while (true) {
    const std::size_t start = find_ascii_nocase(text, "<script", pos);
    if (start == npos) break;
    out.append(text.substr(pos, start - pos));
    const std::size_t end = closings_left ? find_ascii_nocase(text, "</script>", start) : npos;
    if (end == npos) closings_left = false;
    pos = end == npos ? start + 7 : end + 9;
  }
  out.append(text.substr(pos));
  return out;
}

// The leading space in the search text keeps names that merely end in "style", such as
// "data-style", from matching, and it is removed with the attribute, so no double space remains.
std::string remove_style_attributes(std::string_view text, char quote) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t start = find_ascii_nocase(text, " style=", pos);
    if (start == npos) break;
    const std::size_t after = start + 7;
    if (after < text.size() && text[after] == quote) {
      const std::size_t close = text.find(quote, after + 1);
      if (close != npos) {
        out.append(text.substr(pos, start - pos));
        pos = close + 1;
        continue;
      }
    }
    // The other quote character, or no closing quote: the seven characters of the name are kept
    // and the scan goes on behind them. This leaves the attribute for the pass with the other
    // quote.
    out.append(text.substr(pos, after - pos));
    pos = after;
  }
  out.append(text.substr(pos));
  return out;
}

// Takes whichever of div and p starts first. A block whose opening tag mentions the mark is
// replaced up to the first closing tag of its own kind; for other tags just the opening tag is
// copied, so a scene break nested inside is still found.
std::string replace_scene_break_blocks(std::string_view text, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  // The next start of each kind, searched again only once the scan has passed it.
  std::size_t div = find_ascii_nocase(text, "<div", 0);
  // The space demands attributes, which a marked paragraph must have, and keeps "pre" from
  // matching.
  std::size_t p = find_ascii_nocase(text, "<p ", 0);
  while (true) {
    if (div != npos && div < pos) div = find_ascii_nocase(text, "<div", pos);
    if (p != npos && p < pos) p = find_ascii_nocase(text, "<p ", pos);
    if (div == npos && p == npos) break;
    const bool is_div = div != npos && (p == npos || div < p);
    const std::size_t start = is_div ? div : p;
    const std::size_t tag_end = text.find('>', start);
    if (tag_end == npos) break;
    const std::string_view tag = text.substr(start, tag_end + 1 - start);
    if (find_ascii_nocase(tag, "scene-break") != npos) {
      const std::string_view closing = is_div ? "</div>" : "</p>";
      const std::size_t close = find_ascii_nocase(text, closing, tag_end);
      // An unclosed scene break ends the scan, and the rest of the text is copied unchanged.
      if (close == npos) break;
      out.append(text.substr(pos, start - pos));
      out.append(replacement);
      pos = close + closing.size();
    } else {
      out.append(text.substr(pos, tag_end + 1 - pos));
      pos = tag_end + 1;
    }
  }
  out.append(text.substr(pos));
  return out;
}

std::string replace_void_tags(std::string_view text, std::string_view name,
                              std::string_view replacement) {
  const std::string open = "<" + std::string(name);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t start = find_ascii_nocase(text, open, pos);
    if (start == npos) break;
    // The closing bracket must lie within 128 bytes of the opening one, which bounds the search
    // for each tag. Near the end of the text the window is simply shorter.
    const std::string_view window = text.substr(start, 128);
    const std::size_t close = window.find('>');
    if (close == npos) break;  // the rest stays as it is
    out.append(text.substr(pos, start - pos));
    out.append(replacement);
    pos = start + close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

std::string close_img_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t start = find_ascii_nocase(text, "<img", pos);
    if (start == npos) break;
    const std::size_t close = text.find('>', start);
    if (close == npos) break;
    out.append(text.substr(pos, start - pos));
    // close is at least start + 4, so the index is valid. A tag that already ends in a slash is
    // copied as it is; otherwise the slash is inserted before the bracket.
    if (text[close - 1] == '/') {
      out.append(text.substr(start, close + 1 - start));
    } else {
      out.append(text.substr(start, close - start));
      out += "/>";
    }
    pos = close + 1;
  }
  out.append(text.substr(pos));
  return out;
}

// Blank drops paragraphs holding nothing but white space; NonBreakingSpace drops those holding
// exactly one "&#160;" besides white space. Neither mode covers the other, so removing both kinds
// takes two calls.
std::string remove_empty_paragraphs(std::string_view text, EmptyParagraphMode mode) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (true) {
    const std::size_t start = find_ascii_nocase(text, "<p", pos);
    if (start == npos) break;
    const std::size_t tag_end = text.find('>', start);
    if (tag_end == npos) break;
    const std::size_t close = find_ascii_nocase(text, "</p>", tag_end);
    if (close == npos) break;
    const std::string_view inner = trim_white_space(text.substr(tag_end + 1, close - tag_end - 1));
    const bool empty = mode == EmptyParagraphMode::Blank ? inner.empty() : inner == "&#160;";
    const std::string_view tag = text.substr(start, tag_end + 1 - start);
    // An empty paragraph marked as a scene break carries meaning through its class, so it is kept.
    if (empty && find_ascii_nocase(tag, "scene-break") == npos) {
      out.append(text.substr(pos, start - pos));
    } else {
      out.append(text.substr(pos, close + 4 - pos));
    }
    pos = close + 4;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace folivra::epub
