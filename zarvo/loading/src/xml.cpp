// XML on expat: the document as an array of nodes (strings and element dictionaries with
// "tag", "attrs" and "children"). The tree is built with an explicit stack, so deep documents
// cost no native stack; nesting beyond the limit is refused.

#include <memory>
#include <string>
#include <vector>

#include "data_rules.h"
#include "zarvo/loading/loading.h"
#include "zarvo/utils/expat_parser.h"

namespace zarvo {

namespace {

using namespace loading;

// XML 1.0 allows U+0001 neither raw nor as a character reference, so it cannot occur inside a URI,
// local name or prefix, and splitting at it is unambiguous.
constexpr char kNsSeparator = '\x01';

// "uri\x01local\x01prefix" (or "local") to the local name and the name as written.
struct XmlName {
  std::string local;
  std::string written;
};
// With "\x01" as the separator, "uri|a|p" gives local "a" and written "p:a". A name in a default
// namespace has two parts, "uri|a", and one in no namespace is just "a"; both give "a" twice.
XmlName split_name(const char* raw) {
  std::string_view s(raw);
  const auto first = s.find(kNsSeparator);
  if (first == std::string_view::npos) return {std::string(s), std::string(s)};
  std::string_view rest = s.substr(first + 1);
  const auto second = rest.find(kNsSeparator);
  if (second == std::string_view::npos) return {std::string(rest), std::string(rest)};
  const std::string local(rest.substr(0, second));
  return {local, std::string(rest.substr(second + 1)) + ":" + local};
}

// An element whose end has not been seen yet. `written` keeps the prefix and serves only the
// closing-tag message; the finished node carries `tag`, the local name.
struct OpenElement {
  std::string written;
  Str tag;
  Dict attrs;
  Array children;
};

// The state the expat handlers share through the user data pointer. Text gathers in `text` until
// the next tag, comment or instruction, finished nodes move to their parent's children, and what
// has no parent ends up in `top`, which becomes the document.
struct XmlBuild {
  XML_Parser parser = nullptr;
  std::vector<OpenElement> stack;
  Array top;
  std::string text;
  bool too_deep = false;
  // For the closing-tag message: the open element when a mismatch is found.
  std::string open_name;

  Array& children() { return stack.empty() ? top : stack.back().children; }
  // Expat may deliver one run of text in several calls, so the pieces are joined in `text` and
  // become one string here. Text outside the root, such as the newline after it, is dropped.
  void flush_text() {
    if (text.empty()) return;
    if (!stack.empty()) stack.back().children.push_back(Value::str(Str(text)));
    text.clear();
  }
  // A comment or processing instruction leaves an element with an empty tag, so it also splits the
  // text around it: "a<!--x-->b" gives "a", the empty node and "b".
  void add_empty_node() {
    flush_text();
    Dict node;
    node.insert(Str("tag"), Value::str(Str("")));
    node.insert(Str("attrs"), Value::dict(Dict()));
    node.insert(Str("children"), Value::array(Array()));
    children().push_back(Value::dict(std::move(node)));
  }
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* b = static_cast<XmlBuild*>(data);
  b->flush_text();
  // Checked before the push, so the stack never holds more than kXmlNestingLimit elements.
  if (b->stack.size() >= kXmlNestingLimit) {
    b->too_deep = true;
    XML_StopParser(b->parser, XML_FALSE);
    return;
  }
  XmlName n = split_name(name);
  OpenElement e{std::move(n.written), Str(n.local), Dict(), Array()};
  // Expat passes names and values in turn, ended by a null name. The key is the local name only,
  // so p:id is stored as id.
  for (std::size_t i = 0; attrs[i]; i += 2) e.attrs.insert(Str(split_name(attrs[i]).local), Value::str(Str(attrs[i + 1])));
  b->stack.push_back(std::move(e));
}

void XMLCALL on_end(void* data, const XML_Char*) {
  auto* b = static_cast<XmlBuild*>(data);
  // Must come before the pop: the remaining text belongs to the element that closes, not to its
  // parent.
  b->flush_text();
  OpenElement e = std::move(b->stack.back());
  b->stack.pop_back();
  Dict node;
  node.insert(Str("tag"), Value::str(std::move(e.tag)));
  node.insert(Str("attrs"), Value::dict(std::move(e.attrs)));
  node.insert(Str("children"), Value::array(std::move(e.children)));
  // With the element already popped, children() is now the parent's list, or `top` for the root.
  b->children().push_back(Value::dict(std::move(node)));
}

void XMLCALL on_text(void* data, const XML_Char* s, int len) {
  // The text is not null-terminated; `len` counts its bytes.
  static_cast<XmlBuild*>(data)->text.append(s, static_cast<std::size_t>(len));
}
void XMLCALL on_comment(void* data, const XML_Char*) { static_cast<XmlBuild*>(data)->add_empty_node(); }
void XMLCALL on_pi(void* data, const XML_Char*, const XML_Char*) { static_cast<XmlBuild*>(data)->add_empty_node(); }

// The name that starts at `at` (expat points at the name of a closing tag or an attribute, and
// at the "&" of a reference), up to a delimiter.
std::string name_at(std::string_view data, std::size_t at) {
  std::size_t end = at;
  while (end < data.size() && data[end] != '>' && data[end] != ';' && data[end] != ' ' && data[end] != '\t' &&
         data[end] != '\n' && data[end] != '\r' && data[end] != '/' && data[end] != '=') {
    ++end;
  }
  return std::string(data.substr(at, end - at));
}

std::string error_message(const XmlBuild& b, std::string_view data) {
  const XML_Error code = XML_GetErrorCode(b.parser);
  const auto line = std::to_string(XML_GetCurrentLineNumber(b.parser));
  // Expat counts lines from 1 but columns from 0.
  const auto column = std::to_string(XML_GetCurrentColumnNumber(b.parser) + 1);
  const auto index = XML_GetCurrentByteIndex(b.parser);
  // A negative index means expat has no position; the end of the data then makes name_at return an
  // empty name.
  const std::size_t at = index < 0 ? data.size() : static_cast<std::size_t>(index);
  std::string detail;
  switch (code) {
    case XML_ERROR_TAG_MISMATCH:
      // Expat finds the mismatch before it calls on_end, so the top of the stack is still the
      // element that should have been closed.
      detail = "found closing tag '" + name_at(data, at) + "' instead of '" +
               (b.stack.empty() ? std::string() : b.stack.back().written) + "' in line " + line;
      break;
    case XML_ERROR_UNDEFINED_ENTITY:
      detail = "unknown entity '" + name_at(data, at < data.size() && data[at] == '&' ? at + 1 : at) + "' in line " + line; break;
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
      detail = "duplicate attribute '" + name_at(data, at) + "' in line " + line;
      break;
    case XML_ERROR_NO_ELEMENTS:
      // Expat reports this code both for input without a root and for input that ends inside one;
      // an element left on the stack tells them apart.
      detail = b.stack.empty() ? "missing root node" : "the root node was opened but never closed";
      break;
    default: detail = std::string(XML_ErrorString(code)) + " at " + line + ":" + column;
  }
  return "failed to parse XML (" + detail + ")";
}

}  // namespace

StrResult<Value> xml_decode(std::string_view data) {
  if (!valid_utf8(data)) return std::unexpected(Str("file is not valid utf-8"));
  XmlBuild b;
  const ExpatParser parser = make_expat_parser("UTF-8", kNsSeparator);
  if (!parser) return std::unexpected(Str("failed to parse XML (out of memory)"));
  b.parser = parser.get();
  // Without this expat leaves the prefix out, and split_name could not rebuild names such as "p:a"
  // for messages.
  XML_SetReturnNSTriplet(b.parser, XML_TRUE);
  XML_SetUserData(b.parser, &b);
  XML_SetElementHandler(b.parser, &on_start, &on_end);
  XML_SetCharacterDataHandler(b.parser, &on_text);
  XML_SetCommentHandler(b.parser, &on_comment);
  XML_SetProcessingInstructionHandler(b.parser, &on_pi);
  const XML_Status status = expat_parse_all(b.parser, data);
  // Tested before the status, because stopping the parser also makes the parse fail, and
  // error_message would then report only an aborted parse.
  if (b.too_deep) return std::unexpected(Str("failed to parse XML (" + std::string(kRecursionLimit) + ")"));
  if (status != XML_STATUS_OK) return std::unexpected(Str(error_message(b, data)));
  return Value::array(std::move(b.top));
}

}  // namespace zarvo
