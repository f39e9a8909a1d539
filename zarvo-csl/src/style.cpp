// Reading styles and locales: XML through expat with entities refused, then the checks that make
// a style safe to render (macros that exist and never call themselves).

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>

#include "csl_locale_codes.h"
#include "csl_locales.h"
#include "model.h"
#include "zarvo/utils/expat_parser.h"

namespace zarvo::csl {
namespace {

// Kept a whole number of MiB, because read_xml prints the limit shifted right by 20 bits: 16u <<
// 20 is reported as 16.
constexpr std::size_t kMaxInput = 16u << 20;  // bytes of a style or locale
constexpr int kMaxDepth = 64;                 // element nesting

// What the expat callbacks share through the parser's user data while one document is read.
struct Reader {
  XML_Parser parser = nullptr;
  // The open elements, outermost first. The bottom entry is read_xml's document node, so the root
  // element has a parent too. The pointers point into the parents' children vectors and stay good
  // because a vector grows only when its element is on top, when no child of it is open.
  std::vector<XNode*> stack;
  // Set by a callback before it stops the parser; empty means that no callback refused the input.
  std::string error;
  int depth = 0;
};

// A list of variables as the processor reads them: the combined editor and translator goes by two
// spellings, "editor-translator" and "editortranslator", and is read as the second.
std::string read_variables(std::string_view list) {
  std::string out;
  // The bound is inclusive so that an empty last word ends the loop normally. For "author
  // editor-translator" the words start at 0 and 7, the output is "author editortranslator", and at
  // becomes 25, past the size of 24. An empty list gives an empty string.
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t end = std::min(list.find(' ', at), list.size());
    std::string_view word = list.substr(at, end - at);
    out += word == "editor-translator" ? std::string_view("editortranslator") : word;
    if (end < list.size()) out += ' ';
    at = end + 1;
  }
  return out;
}

void on_start(void* data, const XML_Char* name, const XML_Char** atts) {
  auto* r = static_cast<Reader*>(data);
  // The root element counts as 1, so the 65th level is refused, before anything is added to the
  // tree.
  if (++r->depth > kMaxDepth) {
    r->error = "the style nests elements more than " + std::to_string(kMaxDepth) + " deep";
    XML_StopParser(r->parser, XML_FALSE);
    return;
  }
  XNode* parent = r->stack.back();
  XNode node;
  std::string_view n = name;
  // Namespaced names come as "uri|local": keep the local part.
  if (auto bar = n.rfind('|'); bar != std::string_view::npos) n = n.substr(bar + 1);
  node.name = std::string(n);
  // Expat passes names and values alternately in one array that ends with a null pointer, hence
  // the step of two.
  for (int i = 0; atts[i]; i += 2) {
    std::string_view k = atts[i];
    // The last bar is the separator: a namespace URI may hold a bar itself, an XML name cannot.
    if (auto bar = k.rfind('|'); bar != std::string_view::npos) {
      // xml:lang keeps its prefix so it reads as in the file.
      std::string_view uri = k.substr(0, bar);
      k = k.substr(bar + 1);
      if (uri == "http://www.w3.org/XML/1998/namespace") {
        node.attrs.emplace_back("xml:" + std::string(k), atts[i + 1]);
        continue;
      }
    }
    // The spelling of variables is settled here, once for every element, so code that reads the
    // tree needs to know only "editortranslator".
    node.attrs.emplace_back(std::string(k), k == "variable" ? read_variables(atts[i + 1]) : std::string(atts[i + 1]));
  }
  parent->children.push_back(std::move(node));
  // The address is taken after the move into the tree, as the local node is gone when this
  // callback returns.
  r->stack.push_back(&parent->children.back());
}

void on_end(void* data, const XML_Char*) {
  auto* r = static_cast<Reader*>(data);
  --r->depth;
  r->stack.pop_back();
}

// Expat may deliver one run of text in several pieces, so each is appended. Line breaks and
// indentation between child elements also end up in the parent's text.
void on_chars(void* data, const XML_Char* s, int len) {
  auto* r = static_cast<Reader*>(data);
  r->stack.back()->text.append(s, static_cast<std::size_t>(len));
}

// Stopping at the declaration means that no entity the file defines is expanded, so a small file
// cannot grow through nested entities. The predefined ones such as &amp; need no declaration and
// still work.
void on_entity_decl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                    const XML_Char*, const XML_Char*, const XML_Char*) {
  auto* r = static_cast<Reader*>(data);
  r->error = "entity declarations are not allowed";
  XML_StopParser(r->parser, XML_FALSE);
}

}  // namespace

// Gives the error message, or nullopt on success: a result that tests true is a failure. On
// failure `out` is left as it was.
std::optional<std::string> read_xml(std::string_view text, XNode& out) {
  if (text.size() > kMaxInput)
    return "the file is larger than " + std::to_string(kMaxInput >> 20) + " MiB";
  Reader r;
  const ExpatParser parser = make_expat_parser(nullptr, '|');
  if (!parser) return std::string("out of memory");
  XML_Parser p = parser.get();
  r.parser = p;
  XNode doc;
  r.stack.push_back(&doc);
  XML_SetUserData(p, &r);
  XML_SetElementHandler(p, on_start, on_end);
  XML_SetCharacterDataHandler(p, on_chars);
  XML_SetEntityDeclHandler(p, on_entity_decl);
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  XML_Status st = expat_parse_all(p, text);
  std::optional<std::string> err;
  // A callback that stops the parser makes expat report failure as well, with only a general
  // message about the abort. The callback's own reason is therefore looked at first.
  if (!r.error.empty()) {
    err = r.error;
  } else if (st != XML_STATUS_OK) {
    err = "invalid XML at line " + std::to_string(XML_GetCurrentLineNumber(p)) + ": " +
          XML_ErrorString(XML_GetErrorCode(p));
  }
  if (err) return err;
  if (doc.children.size() != 1) return std::string("the file holds no root element");
  out = std::move(doc.children.front());
  return std::nullopt;
}

namespace {

// A term's text as written; one of nothing but spaces over several lines is the layout of the
// file around an empty term.
std::string term_text(const std::string& s) {
  // A single space stays a term of one space, while a line break followed by indentation becomes
  // empty.
  bool blank = s.find_first_not_of(" \t\r\n") == std::string::npos;
  return blank && s.find('\n') != std::string::npos ? std::string() : s;
}

}  // namespace

Locale locale_from_node(const XNode& node) {
  Locale loc;
  loc.lang = std::string(node.get("xml:lang"));
  for (const XNode& c : node.children) {
    if (c.name == "terms") {
      for (const XNode& t : c.children) {
        if (t.name != "term") continue;
        Term term;
        // With a `single` child the term's own text is only what stands around the children and is
        // ignored. A missing `multiple` takes the singular, so a plural lookup still finds text.
        if (const XNode* s = t.child("single")) {
          term.single = term_text(s->text);
          const XNode* m = t.child("multiple");
          term.multiple = m ? term_text(m->text) : term.single;
        } else {
          term.single = term.multiple = term_text(t.text);
        }
        term.gender = std::string(t.get("gender"));
        term.gender_form = std::string(t.get("gender-form"));
        term.match = std::string(t.get("match"));
        std::string name(t.get("name"));
        // The ordinal suffixes are replaced as a set; the long ordinals are terms like any other.
        if (name == "ordinal" || name.starts_with("ordinal-")) loc.has_ordinals = true;
        auto& list = loc.terms[{name, std::string(t.get("form", "long"))}];
        // A later definition of the same term and gender form replaces the earlier one.
        std::erase_if(list, [&](const Term& x) { return x.gender_form == term.gender_form; });
        list.push_back(std::move(term));
      }
    } else if (c.name == "date") {
      // The whole element is copied, so the locale does not depend on the parsed tree. A later
      // date of the same form replaces the earlier one.
      loc.dates[std::string(c.get("form"))] = c;
    } else if (c.name == "style-options") {
      // An absent attribute leaves the field at its initial value, which differs from setting it
      // to false explicitly.
      if (auto* v = c.attr("punctuation-in-quote")) loc.punctuation_in_quote = *v == "true";
      if (auto* v = c.attr("limit-day-ordinals-to-day-1"))
        loc.limit_day_ordinals_to_day_1 = *v == "true";
    }
  }
  return loc;
}

namespace {

struct Builtins {
  std::map<std::string, Locale, std::less<>> by_code;
};

// The first call parses all built-in locales; the static's initialization runs once even with
// several threads. The map does not change afterwards, so pointers into it stay valid until the
// program ends.
const Builtins& builtins() {
  static const Builtins b = [] {
    Builtins out;
    for (std::string_view code : kLocaleCodes) {
      std::string path = "locales-" + std::string(code) + ".xml";
      std::string_view data = csl_locales(path);
      XNode root;
      // A locale without data or with unreadable XML is skipped, and looking it up then gives
      // null.
      if (data.empty() || read_xml(data, root)) continue;
      Locale loc = locale_from_node(root);
      // The code replaces the file's own xml:lang, so a locale's lang always equals its key in the
      // map.
      loc.lang = std::string(code);
      out.by_code.emplace(std::string(code), std::move(loc));
    }
    return out;
  }();
  return b;
}

}  // namespace

const Locale* builtin_locale(std::string_view code) {
  const auto& b = builtins().by_code;
  auto it = b.find(code);
  return it == b.end() ? nullptr : &it->second;
}

const Locale* builtin_primary_dialect(std::string_view language) {
  // Languages with several regional locales name their main one; the others have one locale.
  static const std::map<std::string_view, std::string_view> kPrimary = {
      {"de", "de-DE"}, {"en", "en-US"}, {"es", "es-ES"}, {"fr", "fr-FR"},
      {"pt", "pt-PT"}, {"zh", "zh-CN"}, {"nb", "nb-NO"}, {"nn", "nn-NO"}};
  if (auto it = kPrimary.find(language); it != kPrimary.end()) return builtin_locale(it->second);
  if (const Locale* l = builtin_locale(language)) return l;
  const auto& b = builtins().by_code;
  // The hyphen keeps a language from matching a longer code that merely begins with the same
  // letters. The map is sorted, so the first match is the lowest code with that prefix.
  std::string pre = std::string(language) + "-";
  for (auto it = b.lower_bound(pre); it != b.end() && it->first.starts_with(pre); ++it)
    return &it->second;
  return nullptr;
}

namespace {

// Links every `macro` attribute to its macro and refuses unknown macros and cycles.
std::optional<std::string> link_macros(Style& style) {
  std::optional<std::string> err;
  std::function<void(XNode&)> link = [&](XNode& n) {
    if (err) return;
    if ((n.name == "text" || n.name == "key") && n.attr("macro")) {
      auto it = style.macros.find(n.get("macro"));
      if (it == style.macros.end()) {
        err = "macro `" + std::string(n.get("macro")) + "` is not defined";
        return;
      }
      // Points into the style's own tree, which must not be rearranged after linking.
      n.macro = it->second;
    }
    for (XNode& c : n.children) link(c);
  };
  link(style.root);
  if (err) return err;
  // Depth-first search over macro calls: a macro met again on the current path is a cycle.
  std::map<const XNode*, int> state;  // 1 on the path, 2 done
  // Follows the links set above, so it can run only after linking succeeded. If a calls b and b
  // calls a, the search from a marks both 1, meets a again and reports a. Macros marked 2 are not
  // searched again, however many callers they have.
  std::function<void(const XNode*, const XNode&)> visit = [&](const XNode* macro, const XNode& n) {
    if (err) return;
    if (n.macro) {
      int& s = state[n.macro];
      if (s == 1) {
        err = "macro `" + std::string(n.macro->get("name")) + "` calls itself";
        return;
      }
      if (s == 0) {
        s = 1;
        for (const XNode& c : n.macro->children) visit(n.macro, c);
        state[n.macro] = 2;
      }
    }
    for (const XNode& c : n.children) visit(macro, c);
  };
  // Starting from the macros alone is enough: a layout or sort key can call a macro, but no macro
  // can call it back, so every cycle lies among macros.
  for (const auto& [name, m] : style.macros) {
    if (state[m] != 0) continue;
    state[m] = 1;
    for (const XNode& c : m->children) visit(m, c);
    state[m] = 2;
  }
  return err;
}

}  // namespace

// The style is built in its final place on the heap, because info, citation, bibliography and the
// macros are pointers into its own root.
std::expected<StylePtr, std::string> parse_style(std::string_view xml) {
  auto style = std::make_shared<Style>();
  if (auto err = read_xml(xml, style->root)) return std::unexpected(*err);
  XNode& root = style->root;
  if (root.name != "style") return std::unexpected(std::string("the root element is not a style"));
  for (const XNode& c : root.children) {
    if (c.name == "info") {
      style->info = &c;
      for (const XNode& l : c.children)
        if (l.name == "link" && l.get("rel") == "independent-parent")
          return std::unexpected(
              std::string("expected an independent style but got a dependent style"));
    } else if (c.name == "citation") {
      style->citation = &c;
    } else if (c.name == "bibliography") {
      style->bibliography = &c;
    } else if (c.name == "macro") {
      std::string name(c.get("name"));
      if (name.empty()) return std::unexpected(std::string("a macro has no name"));
      if (!style->macros.emplace(name, &c).second)
        return std::unexpected("macro `" + name + "` is defined twice");
    } else if (c.name == "locale") {
      style->locales.push_back(locale_from_node(c));
    }
  }
  // Checked after the loop, since the children may come in any order and a dependent style should
  // get its own message first.
  if (!style->citation) return std::unexpected(std::string("the style has no citation element"));
  if (!style->citation->child("layout"))
    return std::unexpected(std::string("the citation element has no layout"));
  if (style->bibliography && !style->bibliography->child("layout"))
    return std::unexpected(std::string("the bibliography element has no layout"));
  // Any class other than "note", a missing one included, counts as in-text.
  style->cls = root.get("class") == "note" ? StyleClass::Note : StyleClass::InText;
  style->default_locale = std::string(root.get("default-locale"));
  // Linking waits until all macros are gathered, so a macro may be used above its definition.
  if (auto err = link_macros(*style)) return std::unexpected(*err);
  return StylePtr(std::move(style));
}

StyleClass style_class(const Style& style) { return style.cls; }
bool style_has_bibliography(const Style& style) { return style.bibliography != nullptr; }
const std::string& style_default_locale(const Style& style) { return style.default_locale; }

}  // namespace zarvo::csl
