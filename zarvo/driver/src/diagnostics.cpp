#include "zarvo/driver/diagnostics.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "zarvo/eval/eval.h"
#include "zarvo/layout/document_layout.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/text/text_item.h"

namespace zarvo {

void deduplicate_diagnostics(DiagList& list) {
  if (list.empty()) return;
  std::unordered_set<Hash128, Hash128Hasher> seen;
  DiagList kept;
  for (const Diagnostic& d : list) {
    if (seen.insert(diagnostic_key_hash(d)).second) kept.push_back(d);
  }
  list = std::move(kept);
}

std::optional<std::string_view> line_overflow_detail(const Diagnostic& warning) {
  const std::string_view message = warning.message.view();
  if (warning.severity != Severity::Warning || !message.starts_with(kLineOverflowWarning)) return std::nullopt;
  return message.substr(kLineOverflowWarning.size());
}

namespace {

bool frame_shows(const Frame& frame, Span span) {
  for (const FrameEntry& e : frame.items()) {
    if (e.item.kind() == FrameItemKind::Group) {
      if (frame_shows(e.item.as_group().frame, span)) return true;
    } else if (const TextItem* text = text_item_if(e.item)) {
      for (const Glyph& g : text->glyphs)
        if (g.span == span) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::size_t> first_page_showing(const PagedDocument& document, Span span) {
  if (span.is_detached()) return std::nullopt;
  for (std::size_t i = 0; i < document.pages.size(); ++i)
    if (frame_shows(document.pages[i].frame, span)) return i + 1;
  return std::nullopt;
}

namespace {
// What the engine's message helpers attach to such errors before the world is known.
constexpr std::string_view kRootHints[] = {"cannot read file outside of project root",
                                           "you can adjust the project root with the --root argument"};
}  // namespace

void apply_access_denied_hints(DiagList& list, const World& world) {
  const std::vector<std::string> hints = world.access_denied_hints();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!contains_access_denied(list[i].message.view())) continue;
    Diagnostic& d = list.at_mut(i);
    CowVec<Str> kept;
    for (const Str& h : d.hints) {
      if (std::find(std::begin(kRootHints), std::end(kRootHints), h.view()) == std::end(kRootHints)) kept.push_back(h);
    }
    for (const std::string& h : hints) kept.push_back(Str(h));
    d.hints = std::move(kept);
  }
}

std::string diagnostics_text(std::span<const Diagnostic> list) {
  std::string out;
  for (const Diagnostic& d : list) {
    out += d.severity == Severity::Error ? "error: " : "warning: ";
    out += d.message.view();
    out += '\n';
    for (const Str& hint : d.hints) {
      out += "  hint: ";
      out += hint.view();
      out += '\n';
    }
  }
  return out;
}

}  // namespace zarvo
