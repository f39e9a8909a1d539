/*
 * Turns realized content into indented text, one line per node, for people to read and for tests
 * to compare. The trunk's styles, if there are any, come first; a recursive printer then walks the
 * content from depth zero, appending to a single string. A node's line is built up in pieces:
 * kind, brief values, label, byte range. Nested content gets lines of its own below.
 */
#include <string>
#include <vector>

#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/sequence.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/realize/realize.h"
#include "zarvo/syntax/source.h"

namespace zarvo {

namespace {

// Deeper levels are cut: the tree is for reading.
constexpr std::size_t kMaxPrintDepth = 200;

// Adds nothing without a source, for a detached span, or when the source finds no range for the
// span. Otherwise a range from 5 to 9 adds " @5..9".
void append_span(std::string& out, Span span, const RealizedTreeOptions& options) {
  if (!options.source || span.is_detached()) return;
  if (auto range = options.source->range(span)) {
    out += " @" + std::to_string(range->start) + ".." + std::to_string(range->end);
  }
}

// The element's own values, briefly: its fields that are not content (content is printed as
// children below it).
std::string own_fields(const Content& c) {
  std::string out;
  const Dict fields = content_fields(c);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Str& name = fields.key_at(i);
    const Value& value = fields.value_at(i);
    if (value.is(Tag::Content)) continue;
    if (value.is(Tag::Array)) {
      // An empty array leaves this true, so it is skipped just like an array of content.
      bool all_content = true;
      for (const Value& v : value.as_array()) all_content = all_content && v.is(Tag::Content);
      if (all_content) continue;
    }
    // The first printed field opens the parenthesis and later ones add a comma, giving " (a: 1, b:
    // 2)"; with no printed field the result stays empty.
    out += out.empty() ? " (" : ", ";
    out += std::string(name.view()) + ": " + value_repr(value).str();
  }
  if (!out.empty()) out += ")";
  return out;
}

struct Printer {
  const RealizedTreeOptions& options;
  std::string out;

  void line(std::size_t depth, const std::string& text) {
    out.append(depth * 2, ' ');
    out += text;
    out += '\n';
  }

  void print(const Content& c, std::size_t depth) {
    // Depth 200 still prints in full; each child below it becomes "..." and is not descended into,
    // which also bounds the recursion.
    if (depth > kMaxPrintDepth) {
      line(depth, "...");
      return;
    }
    std::string head;
    if (const StyledElem* styled = content_to<StyledElem>(c)) {
      head = "styled [";
      bool first = true;
      for (const StyleEntry& entry : styled->styles.entries()) {
        if (!first) head += ", ";
        first = false;
        head += style_debug(entry.style).str();
      }
      head += "]";
      append_span(head, c.span(), options);
      line(depth, head);
      print(styled->child, depth + 1);
      return;
    }
    if (const TextElem* text = content_to<TextElem>(c)) {
      head = "text " + value_repr(Value::str(text->text)).str();
    } else {
      head = std::string(content_element_name(c)) + own_fields(c);
      // The weakness of spacing is engine-internal, but it decides what survives.
      if (const VElem* v = content_to<VElem>(c); v && v->weakness.is_set()) {
        // Inserting before the last character keeps the weakness inside the parentheses own_fields
        // closed: "v (amount: 2em)" becomes "v (amount: 2em, weakness: 1)". This relies on at
        // least one field having been printed.
        head.insert(head.size() - 1, ", weakness: " + std::to_string(v->weakness.get()->v));
      }
      if (const PageElem* page = content_to<PageElem>(c); page && page->clear_to.is_set() && *page->clear_to.get()) {
        head += std::string(" (clear-to: ") + std::string(fixed_string_name(**page->clear_to.get())) + ")";
      }
    }
    if (c.record()->label) head += " <" + std::string(pico_str_resolve(c.record()->label->name)) + ">";
    append_span(head, c.span(), options);
    line(depth, head);
    std::vector<Content> children;
    auto collect = [&](const Content& child) { children.push_back(child); };
    c.ops()->visit_children(*c.record(), collect);
    for (const Content& child : children) print(child, depth + 1);
  }
};

}  // namespace

std::string realized_tree_text(const Realized& realized, const RealizedTreeOptions& options) {
  Printer printer{options, {}};
  const Styles trunk = style_chain_to_map(realized.styles);
  if (!trunk.empty()) {
    std::string head = "trunk [";
    bool first = true;
    for (const StyleEntry& entry : trunk.entries()) {
      if (!first) head += ", ";
      first = false;
      head += style_debug(entry.style).str();
    }
    printer.line(0, head + "]");
  }
  printer.print(realized.content, 0);
  // A returned member is not moved implicitly, so without std::move the whole text would be
  // copied.
  return std::move(printer.out);
}

}  // namespace zarvo
