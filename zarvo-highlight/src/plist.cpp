/*
 * Builds a tree of PlistNode values from the XML bytes of a property list. Expat reports elements
 * and their text to a Builder, which hangs new nodes on the innermost open container and stores a
 * leaf's text when the leaf ends. A key is held back until the value that follows takes it. The
 * first error stops the parser and takes precedence over Expat's own message; on success the
 * caller owns the root.
 */
#include "plist.h"

#include <cstring>

#include "zarvo/utils/expat_parser.h"

namespace zarvo::highlight {

// The first entry wins when a key occurs twice; the node returned still belongs to this one.
const PlistNode* PlistNode::get(std::string_view key) const {
  for (const auto& [k, v] : entries)
    if (k == key) return v.get();
  return nullptr;
}

namespace {

struct Builder {
  XML_Parser parser = nullptr;
  std::string error;
  std::unique_ptr<PlistNode> root;
  std::vector<PlistNode*> open;  // the containers and the leaf being read
  std::string text;              // character data of the current leaf or key
  std::string pending_key;
  // Kept apart from pending_key because a key may be the empty string.
  bool have_key = false;
  bool in_plist = false;
  std::size_t depth = 0;

  void fail(std::string message) {
    // Expat may still deliver an end callback after it is stopped, so a later failure must not
    // replace the first message.
    if (error.empty()) error = std::move(message);
    XML_StopParser(parser, XML_FALSE);
  }

  // Hangs a new value on the open container (or makes it the root).
  PlistNode* add(PlistNode::Kind kind) {
    auto node = std::make_unique<PlistNode>();
    node->kind = kind;
    PlistNode* raw = node.get();
    if (open.empty()) {
      if (root) {
        fail("more than one root value");
        return nullptr;
      }
      root = std::move(node);
    } else {
      PlistNode* parent = open.back();
      if (parent->kind == PlistNode::Kind::Array) {
        parent->items.push_back(std::move(node));
      } else if (parent->kind == PlistNode::Kind::Dict) {
        if (!have_key) {
          fail("dictionary value without a key");
          return nullptr;
        }
        parent->entries.emplace_back(std::move(pending_key), std::move(node));
        pending_key.clear();
        // The flag is cleared before a nested dictionary opens, so one flag and one pending key
        // serve all levels.
        have_key = false;
      } else {
        fail("value inside a leaf value");
        return nullptr;
      }
    }
    return raw;
  }

  void start(std::string_view name) {
    if (++depth > kMaxPlistDepth) return fail("nested too deeply");
    // Drops text met between elements, such as indentation.
    text.clear();
    if (name == "plist") {
      in_plist = true;
      return;
    }
    if (!in_plist) return fail("not a property list");
    using K = PlistNode::Kind;
    if (name == "key") {
      if (open.empty() || open.back()->kind != K::Dict) return fail("key outside a dictionary");
      open.push_back(nullptr);  // marks a key being read
      return;
    }
    K kind;
    if (name == "dict") kind = K::Dict;
    else if (name == "array") kind = K::Array;
    else if (name == "string") kind = K::String;
    else if (name == "integer") kind = K::Integer;
    else if (name == "real") kind = K::Real;
    else if (name == "true") kind = K::True;
    else if (name == "false") kind = K::False;
    else if (name == "data") kind = K::Data;
    else if (name == "date") kind = K::Date;
    else return fail("unknown element <" + std::string(name) + ">");
    // Must come before add(), which dereferences the innermost open entry.
    if (!open.empty() && open.back() == nullptr) return fail("element inside a key");
    // Leaves are opened too, so an element inside a string reaches add() with a leaf as parent and
    // fails there.
    if (PlistNode* n = add(kind)) open.push_back(n);
  }

  void end(std::string_view name) {
    --depth;
    if (name == "plist") {
      in_plist = false;
      return;
    }
    if (open.empty()) return;
    PlistNode* n = open.back();
    open.pop_back();
    if (!n) {
      if (have_key) return fail("two keys in a row");
      pending_key = text;
      have_key = true;
    } else if (n->kind != PlistNode::Kind::Dict && n->kind != PlistNode::Kind::Array) {
      n->text = text;
    } else if (n->kind == PlistNode::Kind::Dict && have_key) {
      fail("key without a value");
    }
    text.clear();
  }
};

}  // namespace

std::expected<std::unique_ptr<PlistNode>, std::string> parse_plist(std::string_view bytes) {
  // Declared before the parser, so it is destroyed after the parser that points to it.
  Builder b;
  const ExpatParser owned = make_expat_parser("UTF-8", 0);
  XML_Parser parser = owned.get();
  if (!parser) return std::unexpected(std::string("out of memory"));
  b.parser = parser;
  XML_SetUserData(parser, &b);
  XML_SetElementHandler(
      parser,
      [](void* d, const XML_Char* name, const XML_Char**) { static_cast<Builder*>(d)->start(name); },
      [](void* d, const XML_Char* name) { static_cast<Builder*>(d)->end(name); });
  XML_SetCharacterDataHandler(parser, [](void* d, const XML_Char* s, int len) {
    // Expat may split one run of text over several calls, hence the append.
    static_cast<Builder*>(d)->text.append(s, static_cast<std::size_t>(len));
  });
  // Entities could make a small file expand without end; a property list needs none.
  XML_SetEntityDeclHandler(parser, [](void* d, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                      const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<Builder*>(d)->fail("entity declarations are not supported");
  });
  const bool ok = expat_parse_all(parser, bytes) == XML_STATUS_OK;
  std::string xml_error;
  if (!ok && b.error.empty()) {
    xml_error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser));
  }
  if (!b.error.empty()) return std::unexpected(std::move(b.error));
  if (!ok) return std::unexpected(std::move(xml_error));
  // An empty plist element is well-formed XML but leaves no root.
  if (!b.root) return std::unexpected(std::string("the property list holds no value"));
  return std::move(b.root);
}

}  // namespace zarvo::highlight
