#include "epub/xhtml_fragment.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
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

// Start tags of these close an open paragraph, as HTML parsing does (a list item among them: one
// written inside a paragraph of the item before ends that paragraph, and then that item).
constexpr std::array<std::string_view, 34> kBlockElements{
    "address", "article", "aside", "blockquote", "dd", "details", "dialog", "div", "dl", "dt",
    "fieldset", "figcaption", "figure", "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6",
    "header", "hgroup", "hr", "li", "main", "menu", "nav", "ol", "p", "pre", "section", "table",
    "ul"};

// Elements allowed between a paragraph and a block start tag that closes it.
constexpr std::array<std::string_view, 28> kPhrasingElements{
    "a", "abbr", "b", "bdi", "bdo", "cite", "code", "data", "del", "dfn", "em", "font", "i",
    "ins", "kbd", "mark", "q", "s", "samp", "small", "span", "strike", "strong", "sub", "sup",
    "time", "u", "var"};

// A start tag of the first closes an open element of the second when it is on top.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kSelfClosingSiblings{{
    {"li", "li"}, {"dt", "dt"}, {"dt", "dd"}, {"dd", "dd"}, {"dd", "dt"},
    {"option", "option"}, {"tr", "tr"}, {"td", "td"}, {"th", "th"}}};

// The chapter vocabulary: what the editor writes and ordinary book text needs. Any other
// element is unwrapped (its tags go, its content stays), except the ones below whose content
// is no text of the book. Sorted, for the search.
constexpr std::string_view kChapterElements[] = {
    "a", "abbr", "b", "bdi", "bdo", "blockquote", "br", "caption", "cite", "code", "dd", "del",
    "dfn", "div", "dl", "dt", "em", "figcaption", "figure", "h1", "h2", "h3", "h4", "h5", "h6",
    "hr", "i", "img", "ins", "kbd", "li", "mark", "ol", "p", "pre", "q", "s", "samp", "small",
    "span", "strong", "sub", "sup", "table", "tbody", "td", "tfoot", "th", "thead", "time", "tr",
    "u", "ul", "var", "wbr"};
static_assert(std::ranges::is_sorted(kChapterElements));

// Dropped together with everything they hold: scripts and styles, embedded documents and
// players, form controls and foreign markup. A void element (an embedded player among them)
// holds nothing and has no end tag: it goes alone, as any element outside the vocabulary.
constexpr std::string_view kDroppedWithContent[] = {
    "applet", "audio", "button", "canvas", "datalist", "frame", "frameset", "head",
    "iframe", "map", "math", "noembed", "noframes", "noscript", "object", "script", "select",
    "style", "svg", "template", "textarea", "title", "video", "xmp"};
static_assert(std::ranges::is_sorted(kDroppedWithContent));
static_assert(std::ranges::none_of(kVoidElements, [](std::string_view name) {
  return std::ranges::binary_search(kDroppedWithContent, name);
}), "a void element has no end tag to drop its content up to");

bool in_sorted(std::span<const std::string_view> set, std::string_view name) {
  return std::binary_search(set.begin(), set.end(), name);
}

// Elements of the vocabulary go by their place in it.
using ElementId = std::uint8_t;
constexpr ElementId kOutsideVocabulary = 0xFF;
static_assert(std::size(kChapterElements) < kOutsideVocabulary);

ElementId vocabulary_id(std::string_view name) {
  const auto* end = std::end(kChapterElements);
  const auto* hit = std::lower_bound(std::begin(kChapterElements), end, name);
  return hit != end && *hit == name ? static_cast<ElementId>(hit - std::begin(kChapterElements))
                                    : kOutsideVocabulary;
}

// What HTML parsing makes of each element of the vocabulary, looked up once.
enum ElementTrait : std::uint8_t { kVoid = 1, kBlock = 2, kPhrasing = 4, kSibling = 8 };

const std::array<std::uint8_t, std::size(kChapterElements)>& element_traits();

// What an attribute's value must be for the attribute to stay.
enum class ValueRule : std::uint8_t { Any, Link, Picture, Count, Integer, ListType };

struct AllowedAttribute {
  std::string_view element;  // empty: every element of the vocabulary
  std::string_view name;
  ValueRule rule;
};

constexpr AllowedAttribute kAllowedAttributes[] = {
    {"", "class", ValueRule::Any},        {"", "title", ValueRule::Any},
    {"a", "href", ValueRule::Link},       {"img", "src", ValueRule::Picture},
    {"img", "alt", ValueRule::Any},       {"img", "width", ValueRule::Count},
    {"img", "height", ValueRule::Count},  {"ol", "start", ValueRule::Integer},
    {"ol", "type", ValueRule::ListType},  {"td", "colspan", ValueRule::Count},
    {"td", "rowspan", ValueRule::Count},  {"th", "colspan", ValueRule::Count},
    {"th", "rowspan", ValueRule::Count}};

const AllowedAttribute* allowed_attribute(std::string_view element, std::string_view name) {
  for (const AllowedAttribute& a : kAllowedAttributes)
    if (a.name == name && (a.element.empty() || a.element == element)) return &a;
  return nullptr;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A link leaves the book only for the web or mail, and must be a URL a reading system
// accepts as written: no white space, no characters that URLs must escape, whole escapes.
bool acceptable_link(std::string_view url) {
  std::size_t scheme = 0;
  for (std::string_view s : {"http://", "https://", "mailto:"})
    if (starts_with_nocase(url, s)) scheme = s.size();
  if (scheme == 0 || url.size() == scheme) return false;
  for (std::size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (c <= 0x20 || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
        c == '`' || c == '{' || c == '|' || c == '}')
      return false;
    if (c == '%' && !(i + 2 < url.size() && is_hex_digit(url[i + 1]) && is_hex_digit(url[i + 2])))
      return false;
  }
  return true;
}

bool all_digits(std::string_view text, std::size_t most) {
  if (text.empty() || text.size() > most) return false;
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool acceptable_value(ValueRule rule, std::string_view value, const PackagePictures& pictures) {
  switch (rule) {
    case ValueRule::Any: return true;
    case ValueRule::Link: return acceptable_link(value);
    case ValueRule::Picture: {
      constexpr std::string_view kFolder = "../images/";
      if (!value.starts_with(kFolder)) return false;
      const std::string_view name = value.substr(kFolder.size());
      return std::ranges::any_of(pictures, [&](const EpubImage& p) { return p.file_name == name; });
    }
    case ValueRule::Count: return all_digits(value, 9);
    case ValueRule::Integer: return all_digits(value.starts_with('-') ? value.substr(1) : value, 9);
    case ValueRule::ListType:
      return value == "1" || value == "a" || value == "A" || value == "i" || value == "I";
  }
  return false;
}

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& set, std::string_view name) {
  return std::find(set.begin(), set.end(), name) != set.end();
}

const std::array<std::uint8_t, std::size(kChapterElements)>& element_traits() {
  static const auto traits = [] {
    std::array<std::uint8_t, std::size(kChapterElements)> t{};
    for (std::size_t i = 0; i < t.size(); ++i) {
      const std::string_view name = kChapterElements[i];
      if (one_of(kVoidElements, name)) t[i] |= kVoid;
      if (one_of(kBlockElements, name)) t[i] |= kBlock;
      if (one_of(kPhrasingElements, name)) t[i] |= kPhrasing;
      for (const auto& [starting, closes] : kSelfClosingSiblings)
        if (starting == name) t[i] |= kSibling;
    }
    return t;
  }();
  return traits;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Where decoded characters go: element text and attribute values are escaped for XML;
// Raw gives the plain characters, for values that are checked before they are written.
enum class Context { Text, Attribute, Raw };

// Writes one decoded character.
void put_char(std::string& out, char32_t c, Context context) {
  if (context != Context::Raw) {
    switch (c) {
      case '&': out += "&amp;"; return;
      case '<': out += "&lt;"; return;
      case '>': out += "&gt;"; return;
      case '"':
        out += context == Context::Attribute ? "&quot;" : "\"";
        return;
      case 0xA0: out += "&#160;"; return;
      default: break;
    }
  }
  if (is_xml_char(c)) append_utf8(out, c);
}

// Reads a character reference at `i` (which holds '&'). On success appends the decoded
// characters and moves `i` past the ';'.
bool decode_reference(std::string_view text, std::size_t& i, std::string& out, Context context) {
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
    put_char(out, is_xml_char(value) ? value : U'\uFFFD', context);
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
    put_char(out, next_code_point(hit->text, k), context);
  i = semicolon + 1;
  return true;
}

enum class References { Decode, Keep };

// Copies text (or an attribute value) with its references decoded (unless told to keep
// them) and specials escaped. Runs of characters that need nothing are copied whole.
void put_text(std::string& out, std::string_view text, Context context,
              References references = References::Decode) {
  std::size_t run = 0;
  std::size_t i = 0;
  const auto flush = [&] { out.append(text.data() + run, i - run); };
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      // Well-formed characters that XML can hold stay as their bytes; the rest is decoded
      // (a fault becomes U+FFFD) and written one by one.
      std::size_t next = i;
      const char32_t c = next_code_point(text, next);
      const bool intact = c != U'\uFFFD' || text.compare(i, 3, "\xEF\xBF\xBD") == 0;
      if (intact && is_xml_char(c) && (c != 0xA0 || context == Context::Raw)) {
        i = next;
        continue;
      }
      flush();
      put_char(out, c, context);
      run = i = next;
      continue;
    }
    bool plain = true;
    if (b < 0x20) plain = b == '\t' || b == '\n' || b == '\r';
    else if (b == '&') plain = context == Context::Raw && references == References::Keep;
    else if (b == '<' || b == '>') plain = context == Context::Raw;
    else if (b == '"') plain = context != Context::Attribute;
    if (plain) {
      ++i;
      continue;
    }
    flush();
    if (b == '&' && references == References::Decode && decode_reference(text, i, out, context)) {
      run = i;
      continue;
    }
    put_char(out, b, context);
    run = ++i;
  }
  flush();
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
  explicit Writer(const PackagePictures& pictures) : pictures_(pictures) {}

  std::string out;
  std::vector<ElementId> open;
  std::size_t dropped_pictures = 0;

  // Writes a start tag of the vocabulary with the attributes it may carry.
  void start(const Tag& tag, ElementId id) {
    std::string_view src;
    if (tag.name == "img") {
      // A picture must be a file of the package; anything else (a web or local address,
      // a data URI that held no acceptable picture) is left out.
      for (const Attribute& a : tag.attributes)
        if (a.name == "src") {
          src = a.value;
          break;
        }
      scratch_.clear();
      put_text(scratch_, src, Context::Raw);
      if (!acceptable_value(ValueRule::Picture, scratch_, pictures_)) {
        ++dropped_pictures;
        return;
      }
    }
    close_implied_by(id);
    const bool is_void = (traits_[id] & kVoid) != 0;
    out += '<';
    out += tag.name;
    seen_.clear();
    bool has_alt = false;
    for (const Attribute& a : tag.attributes) {
      const AllowedAttribute* allowed = allowed_attribute(tag.name, a.name);
      if (!allowed) continue;
      if (std::find(seen_.begin(), seen_.end(), a.name) != seen_.end()) continue;
      seen_.push_back(a.name);
      if (allowed->rule == ValueRule::Any) {
        out += ' ';
        out += a.name;
        out += "=\"";
        put_text(out, a.value, Context::Attribute);
      } else {
        scratch_.clear();
        put_text(scratch_, a.value, Context::Raw);
        if (!acceptable_value(allowed->rule, scratch_, pictures_)) continue;
        out += ' ';
        out += a.name;
        out += "=\"";
        put_text(out, scratch_, Context::Attribute, References::Keep);
      }
      out += '"';
      has_alt = has_alt || a.name == "alt";
    }
    if (tag.name == "img" && !has_alt) out += " alt=\"\"";
    if (is_void) {
      out += "/>";
    } else if (tag.self_closing) {
      out += "></";
      out += tag.name;
      out += '>';
    } else {
      out += '>';
      open.push_back(id);
    }
  }

  void end(ElementId id) {
    for (std::size_t k = open.size(); k-- > 0;) {
      if (open[k] == id) {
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
    out += kChapterElements[open.back()];
    out += '>';
    open.pop_back();
  }

  const PackagePictures& pictures_;
  const std::array<std::uint8_t, std::size(kChapterElements)>& traits_ = element_traits();
  std::string scratch_;
  std::vector<std::string_view> seen_;

  void close_implied_by(ElementId id) {
    // First the paragraph that the start tag ends, then the sibling it ends (which the
    // paragraph may have held open above it).
    if (traits_[id] & kBlock) {
      static const ElementId kParagraph = vocabulary_id("p");
      for (std::size_t k = open.size(); k-- > 0;) {
        if (open[k] == kParagraph) {
          while (open.size() > k) close_top();
          break;
        }
        if (!(traits_[open[k]] & kPhrasing)) break;
      }
    }
    if (open.empty() || !(traits_[id] & kSibling)) return;
    for (const auto& [starting, closes] : kSelfClosingSiblings) {
      if (starting == kChapterElements[id] && kChapterElements[open.back()] == closes) {
        close_top();
        return;
      }
    }
  }
};

}  // namespace

std::expected<XhtmlFragment, std::string> to_xhtml_fragment(std::string_view html,
                                                            const PackagePictures& pictures) {
  Writer w(pictures);
  w.out.reserve(html.size() + html.size() / 8);
  std::size_t text_start = 0;
  std::size_t i = 0;
  auto flush_text = [&](std::size_t until) {
    if (until > text_start) put_text(w.out, html.substr(text_start, until - text_start), Context::Text);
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
      const ElementId id = vocabulary_id(tag.name);
      if (id == kOutsideVocabulary && in_sorted(kDroppedWithContent, tag.name)) {
        if (!tag.end && !tag.self_closing) {
          // Up to the first end tag of the same name: their content is not markup to
          // read (scripts, styles) or not the book's text.
          const std::string closing = "</" + tag.name;
          const std::size_t close = find_ascii_nocase(html, closing, tag.next);
          const std::size_t gt = close == std::string_view::npos ? close : html.find('>', close);
          tag.next = gt == std::string_view::npos ? html.size() : gt + 1;
        }
      } else if (id == kOutsideVocabulary) {
        // Outside the vocabulary: the tag goes, what it encloses stays.
      } else if (tag.end) {
        w.end(id);
      } else {
        if (!(element_traits()[id] & kVoid) && !tag.self_closing && w.open.size() >= kMaxMarkupDepth)
          return std::unexpected("its markup nests more than " + std::to_string(kMaxMarkupDepth) +
                                 " levels deep");
        w.start(tag, id);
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
  return XhtmlFragment{std::move(w.out), w.dropped_pictures};
}

}  // namespace folivra::epub
