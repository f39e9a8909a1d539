#include "epub/xhtml_fragment.h"

#include <algorithm>
#include <array>
#include <vector>

#include "epub/text.h"

namespace folivra::epub {
namespace {

struct NamedReference {
  std::string_view name;
  std::string_view text;
};

constexpr NamedReference kNamedReferences[] = {
#include "epub/html_entities.inc"
};

constexpr std::array<std::string_view, 14> kVoidElements{
    "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
    "source", "track", "wbr"};

// Start tags of these close an open paragraph, as HTML parsing does.
constexpr std::array<std::string_view, 30> kBlockElements{
    "address", "article", "aside", "blockquote", "details", "dialog", "div", "dl", "fieldset",
    "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header",
    "hgroup", "hr", "main", "menu", "nav", "ol", "p", "pre", "section", "table"};

// Elements allowed between a paragraph and a block start tag that closes it.
constexpr std::array<std::string_view, 28> kPhrasingElements{
    "a", "abbr", "b", "bdi", "bdo", "cite", "code", "data", "del", "dfn", "em", "font", "i",
    "ins", "kbd", "mark", "q", "s", "samp", "small", "span", "strike", "strong", "sub", "sup",
    "time", "u", "var"};

// A start tag of the first closes an open element of the second when it is on top.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kSelfClosingSiblings{{
    {"li", "li"}, {"dt", "dt"}, {"dt", "dd"}, {"dd", "dd"}, {"dd", "dt"},
    {"option", "option"}, {"tr", "tr"}, {"td", "td"}, {"th", "th"}}};

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& set, std::string_view name) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool is_xml_name(std::string_view name) {
  if (name.empty() || !(is_ascii_letter(name[0]) || name[0] == '_')) return false;
  for (char c : name)
    if (!(is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'))
      return false;
  return true;
}

// Writes one decoded character in XML form.
void put_char(std::string& out, char32_t c, bool in_attribute) {
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"':
      out += in_attribute ? "&quot;" : "\"";
      return;
    case 0xA0: out += "&#160;"; return;
    default:
      if (is_xml_char(c)) append_utf8(out, c);
  }
}

// Reads a character reference at `i` (which holds '&'). On success appends the decoded
// characters and moves `i` past the ';'.
bool decode_reference(std::string_view text, std::size_t& i, std::string& out,
                      bool in_attribute) {
  // The longest reference name has 31 characters; look no further than that.
  const std::size_t window = text.substr(i + 1, 40).find(';');
  if (window == std::string_view::npos) return false;
  const std::size_t semicolon = i + 1 + window;
  const std::string_view body = text.substr(i + 1, semicolon - i - 1);
  if (body.empty()) return false;
  if (body[0] == '#') {
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return false;
    char32_t value = 0;
    for (char c : digits) {
      int d = -1;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      if (d < 0) return false;
      value = value * (hex ? 16 : 10) + static_cast<char32_t>(d);
    }
    put_char(out, is_xml_char(value) ? value : U'\uFFFD', in_attribute);
    i = semicolon + 1;
    return true;
  }
  const auto* end = std::end(kNamedReferences);
  const auto* hit = std::lower_bound(std::begin(kNamedReferences), end, body,
                                     [](const NamedReference& r, std::string_view key) {
                                       return r.name < key;
                                     });
  if (hit == end || hit->name != body) return false;
  for (std::size_t k = 0; k < hit->text.size();)
    put_char(out, next_code_point(hit->text, k), in_attribute);
  i = semicolon + 1;
  return true;
}

// Copies text (or an attribute value) with its references decoded and specials escaped.
void put_text(std::string& out, std::string_view text, bool in_attribute) {
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '&' && decode_reference(text, i, out, in_attribute)) continue;
    put_char(out, next_code_point(text, i), in_attribute);
  }
}

struct Attribute {
  std::string name;
  std::string_view value;
};

struct Tag {
  bool end = false;
  bool self_closing = false;
  std::string name;  // lower-cased
  std::vector<Attribute> attributes;
  std::size_t next = 0;  // position after the tag
};

// Reads a tag that starts at `i` ('<' followed by a letter, or "</" and a letter).
// Gives false when the tag never ends; the '<' is then plain text.
bool read_tag(std::string_view text, std::size_t i, Tag& tag) {
  std::size_t p = i + 1;
  if (text[p] == '/') {
    tag.end = true;
    ++p;
  }
  const std::size_t name_start = p;
  while (p < text.size() && !is_space(text[p]) && text[p] != '/' && text[p] != '>') ++p;
  tag.name = ascii_lower(text.substr(name_start, p - name_start));
  while (true) {
    while (p < text.size() && (is_space(text[p]) || text[p] == '/')) {
      if (text[p] == '/' && p + 1 < text.size() && text[p + 1] == '>') tag.self_closing = true;
      ++p;
    }
    if (p >= text.size()) return false;
    if (text[p] == '>') {
      tag.next = p + 1;
      return true;
    }
    tag.self_closing = false;
    const std::size_t attr_start = p;
    ++p;  // a name may begin with any character but the ones handled above
    while (p < text.size() && !is_space(text[p]) && text[p] != '/' && text[p] != '>' &&
           text[p] != '=')
      ++p;
    Attribute attribute{ascii_lower(text.substr(attr_start, p - attr_start)), {}};
    std::size_t q = p;
    while (q < text.size() && is_space(text[q])) ++q;
    if (q < text.size() && text[q] == '=') {
      ++q;
      while (q < text.size() && is_space(text[q])) ++q;
      if (q >= text.size()) return false;
      if (text[q] == '"' || text[q] == '\'') {
        const std::size_t close = text.find(text[q], q + 1);
        if (close == std::string_view::npos) return false;
        attribute.value = text.substr(q + 1, close - q - 1);
        p = close + 1;
      } else {
        const std::size_t value_start = q;
        while (q < text.size() && !is_space(text[q]) && text[q] != '>') ++q;
        attribute.value = text.substr(value_start, q - value_start);
        p = q;
      }
    }
    if (!tag.end) tag.attributes.push_back(std::move(attribute));
  }
}

class Writer {
 public:
  std::string out;
  std::vector<std::string> open;

  void start(const Tag& tag) {
    close_implied_by(tag.name);
    const bool is_void = one_of(kVoidElements, tag.name);
    out += '<';
    out += tag.name;
    std::vector<std::string_view> seen;
    for (const Attribute& a : tag.attributes) {
      if (!is_xml_name(a.name) || a.name == "xmlns") continue;
      if (std::find(seen.begin(), seen.end(), a.name) != seen.end()) continue;
      seen.push_back(a.name);
      out += ' ';
      out += a.name;
      out += "=\"";
      put_text(out, a.value, true);
      out += '"';
    }
    if (is_void) {
      out += "/>";
    } else if (tag.self_closing) {
      out += "></";
      out += tag.name;
      out += '>';
    } else {
      out += '>';
      open.push_back(tag.name);
    }
  }

  void end(std::string_view name) {
    for (std::size_t k = open.size(); k-- > 0;) {
      if (open[k] == name) {
        while (open.size() > k) close_top();
        return;
      }
    }
    // An end tag with no open element of its name is dropped.
  }

  void close_all() {
    while (!open.empty()) close_top();
  }

 private:
  void close_top() {
    out += "</";
    out += open.back();
    out += '>';
    open.pop_back();
  }

  void close_implied_by(std::string_view name) {
    if (open.empty()) return;
    for (const auto& [starting, closes] : kSelfClosingSiblings) {
      if (starting == name && open.back() == closes) {
        close_top();
        return;
      }
    }
    if (!one_of(kBlockElements, name)) return;
    for (std::size_t k = open.size(); k-- > 0;) {
      if (open[k] == "p") {
        while (open.size() > k) close_top();
        return;
      }
      if (!one_of(kPhrasingElements, open[k])) return;
    }
  }
};

}  // namespace

std::expected<std::string, std::string> to_xhtml_fragment(std::string_view html) {
  Writer w;
  w.out.reserve(html.size() + html.size() / 8);
  std::size_t text_start = 0;
  std::size_t i = 0;
  auto flush_text = [&](std::size_t until) {
    if (until > text_start) put_text(w.out, html.substr(text_start, until - text_start), false);
  };
  while (i < html.size()) {
    const std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos || lt + 1 >= html.size()) break;
    const char next = html[lt + 1];
    const bool tag_like =
        is_ascii_letter(next) || (next == '/' && lt + 2 < html.size() && is_ascii_letter(html[lt + 2]));
    if (tag_like) {
      Tag tag;
      // A tag that runs to the end of the text never closes, nor can any later one:
      // everything from here on is text.
      if (!read_tag(html, lt, tag)) break;
      flush_text(lt);
      if (!is_xml_name(tag.name)) {
        // Not a name XML can carry: drop the tag, keep what it encloses.
      } else if (tag.end) {
        w.end(tag.name);
      } else if (tag.name == "script" || tag.name == "style") {
        // Raw text elements: dropped with their content.
        const std::string closing = "</" + tag.name;
        const std::size_t close = find_ascii_nocase(html, closing, tag.next);
        const std::size_t gt = close == std::string_view::npos ? close : html.find('>', close);
        tag.next = gt == std::string_view::npos ? html.size() : gt + 1;
      } else {
        if (!one_of(kVoidElements, tag.name) && !tag.self_closing &&
            w.open.size() >= kMaxMarkupDepth)
          return std::unexpected("its markup nests more than " + std::to_string(kMaxMarkupDepth) +
                                 " levels deep");
        w.start(tag);
      }
      i = text_start = tag.next;
      continue;
    }
    if (next == '!' || next == '?') {
      // Comments, declarations and processing instructions are dropped.
      const bool comment = html.compare(lt, 4, "<!--") == 0;
      const std::size_t close = comment ? html.find("-->", lt + 4) : html.find('>', lt + 2);
      if (close == std::string_view::npos) break;  // unclosed: the rest is text
      flush_text(lt);
      i = text_start = close + (comment ? 3 : 1);
      continue;
    }
    i = lt + 1;  // a stray '<' is text
  }
  flush_text(html.size());
  w.close_all();
  return std::move(w.out);
}

}  // namespace folivra::epub
