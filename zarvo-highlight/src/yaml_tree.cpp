/*
 * Turns the parser's events into a tree of shared nodes, keeping the collections that are still
 * open on a stack. Scalars and aliases are hung on their parent at once, a collection only at its
 * end event, when its weight is final. Weights are summed on attaching, so the expanded size is
 * measured without expanding any alias.
 */
#include "yaml_tree.h"

#include <map>

#include "zarvo/utils/yaml_parser.h"

namespace zarvo::highlight {

// The search is linear and the first of several equal keys wins. The pointer is borrowed from this
// node and is null when no scalar key matches.
const YamlNode* YamlNode::get(std::string_view key) const {
  for (const auto& [k, v] : entries)
    if (k->is_scalar() && k->scalar == key) return v.get();
  return nullptr;
}

namespace {

struct Parser {
  YamlParser parser;
  explicit Parser(std::string_view text) : parser(text) {}
  std::string error() const {
    const yaml_parser_t& p = parser.state();
    std::string out = p.problem ? p.problem : "invalid YAML";
    out += " at line " + std::to_string(p.problem_mark.line + 1);
    return out;
  }
};

struct Event {
  yaml_event_t e;
  // Set only after a successful parse, so the destructor does not delete an event that was never
  // filled in.
  bool live = false;
  ~Event() {
    if (live) yaml_event_delete(&e);
  }
};

struct Frame {
  std::shared_ptr<YamlNode> node;
  std::string anchor;
  // Null while a mapping waits for a key; otherwise the key whose value comes next.
  YamlRef pending_key;
};

}  // namespace

std::expected<YamlRef, std::string> parse_yaml(std::string_view text) {
  Parser parser(text);
  std::map<std::string, YamlRef> anchors;
  std::vector<Frame> stack;
  YamlRef root;

  // Hangs a finished node on its parent (or makes it the root); false when over a bound.
  auto attach = [&](YamlRef node) -> bool {
    // Checking the node before adding it keeps the sum below at no more than twice the bound, so
    // it cannot overflow.
    if (node->weight > kMaxYamlWeight) return false;
    if (stack.empty()) {
      if (!root) root = std::move(node);
      return true;
    }
    Frame& top = stack.back();
    top.node->weight += node->weight;
    if (top.node->weight > kMaxYamlWeight) return false;
    if (top.node->is_seq()) {
      top.node->items.push_back(std::move(node));
    } else if (!top.pending_key) {
      top.pending_key = std::move(node);
    } else {
      top.node->entries.emplace_back(std::move(top.pending_key), std::move(node));
      top.pending_key = nullptr;
    }
    return true;
  };
  const std::string too_big = "the file is too large or nests too deeply once its aliases are expanded";

  for (;;) {
    Event ev;
    if (!parser.parser.parse(ev.e)) return std::unexpected(parser.error());
    ev.live = true;
    const yaml_event_t& e = ev.e;
    switch (e.type) {
      case YAML_STREAM_END_EVENT:
        return root ? root : std::make_shared<const YamlNode>();
      // Reading stops at the end of the first document, so later ones are not even checked for
      // errors.
      case YAML_DOCUMENT_END_EVENT:
        if (root) return root;
        break;
      case YAML_SCALAR_EVENT: {
        auto node = std::make_shared<YamlNode>();
        node->scalar.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
        node->plain = e.data.scalar.style == YAML_PLAIN_SCALAR_STYLE;
        // An anchor name used again replaces the earlier entry, so an alias means the latest node
        // of that name.
        if (e.data.scalar.anchor) anchors[reinterpret_cast<const char*>(e.data.scalar.anchor)] = node;
        if (!attach(std::move(node))) return std::unexpected(too_big);
        break;
      }
      case YAML_ALIAS_EVENT: {
        auto it = anchors.find(reinterpret_cast<const char*>(e.data.alias.anchor));
        if (it == anchors.end()) return std::unexpected("unknown alias at line " + std::to_string(e.start_mark.line + 1));
        // The node is shared, yet its full weight is added again: an anchored [x, x] weighs 3, and
        // each alias to it adds another 3.
        if (!attach(it->second)) return std::unexpected(too_big);
        break;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        if (stack.size() >= kMaxYamlDepth) return std::unexpected(too_big);
        auto node = std::make_shared<YamlNode>();
        node->kind = e.type == YAML_SEQUENCE_START_EVENT ? YamlNode::Kind::Sequence : YamlNode::Kind::Mapping;
        const yaml_char_t* anchor =
            e.type == YAML_SEQUENCE_START_EVENT ? e.data.sequence_start.anchor : e.data.mapping_start.anchor;
        stack.push_back(Frame{std::move(node), anchor ? reinterpret_cast<const char*>(anchor) : "", nullptr});
        break;
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        // The frame leaves the stack before `attach` runs, so that the back of the stack is the
        // parent.
        Frame f = std::move(stack.back());
        stack.pop_back();
        // An anchored collection is known only once complete; a reference to it from within
        // itself is an unknown alias.
        if (!f.anchor.empty()) anchors[f.anchor] = f.node;
        if (!attach(std::move(f.node))) return std::unexpected(too_big);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace zarvo::highlight
