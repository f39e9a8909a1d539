/*
 * Works on diagnostics once they exist: drops repeats, swaps general hints about the project root
 * for the world's own, and writes a list out as text. The compile loop's finish_failure removes
 * repeats first and rewrites hints second. Finding the pages of spans stands apart from this: it
 * reads the frames of a laid-out document and answers a whole batch of spans in one walk.
 */
#include "zarvo/driver/diagnostics.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>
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
    // Only the key hash is compared, and a repeat is dropped whole, its hints included.
    if (seen.insert(diagnostic_key_hash(d)).second) kept.push_back(d);
  }
  list = std::move(kept);
}

std::optional<std::string_view> line_overflow_detail(const Diagnostic& warning) {
  const std::string_view message = warning.message.view();
  if (warning.severity != Severity::Warning || !message.starts_with(kLineOverflowWarning)) return std::nullopt;
  // The result is a view into the warning's own message, so it must not outlive that text.
  return message.substr(kLineOverflowWarning.size());
}

namespace {

// Records the page of every glyph's span that is asked for and has no page yet; `left` counts
// the spans still without one, so that the walk ends once all are placed.
void note_spans(const Frame& frame, std::size_t page, const std::unordered_map<std::uint64_t, std::size_t>& wanted,
                std::vector<std::optional<std::size_t>>& pages, std::size_t& left) {
  for (const FrameEntry& e : frame.items()) {
    if (left == 0) return;
    if (e.item.kind() == FrameItemKind::Group) {
      note_spans(e.item.as_group().frame, page, wanted, pages, left);
    } else if (const TextItem* text = text_item_if(e.item)) {
      for (const Glyph& g : text->glyphs) {
        const auto it = wanted.find(g.span.raw());
        // Pages are walked in ascending order, so the first page recorded is the lowest; skipping
        // placed spans also keeps `left` from being decremented twice for one span.
        if (it == wanted.end() || pages[it->second]) continue;
        pages[it->second] = page;
        --left;
      }
    }
  }
}

}  // namespace

std::vector<std::optional<std::size_t>> first_pages_showing(const PagedDocument& document, std::span<const Span> spans) {
  // Where each distinct span's page goes; equal spans share the first one's answer.
  std::unordered_map<std::uint64_t, std::size_t> wanted;
  std::vector<std::size_t> slot(spans.size());
  std::vector<std::optional<std::size_t>> found;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    // A detached span gets an empty slot of its own and stays out of `wanted`; counted in `left`,
    // it would keep the walk from ending early. For spans A, detached, A the slots are 0, 1, 0,
    // `found` has two entries and `left` starts at 1.
    if (spans[i].is_detached()) {
      slot[i] = found.size();
      found.emplace_back();
      continue;
    }
    const auto [it, fresh] = wanted.try_emplace(spans[i].raw(), found.size());
    if (fresh) found.emplace_back();
    slot[i] = it->second;
  }
  std::size_t left = wanted.size();
  for (std::size_t i = 0; i < document.pages.size() && left > 0; ++i)
    note_spans(document.pages[i].frame, i + 1, wanted, found, left);
  std::vector<std::optional<std::size_t>> pages;
  pages.reserve(spans.size());
  for (std::size_t i = 0; i < spans.size(); ++i) pages.push_back(found[slot[i]]);
  return pages;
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
    // The general hints go before the world's are appended, so a world that gives the same words
    // does not double them, and one that gives none leaves neither. Other hints keep their order.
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
