#pragma once

// Bullet, numbered and term lists: their nesting settings, the marker of a bullet list and the
// labels of a numbered list's items. The records are in lists.h (realization builds them from
// markup items); their layout is in this module's engine part.

#include <cstdint>
#include <span>
#include <vector>

#include "zarvo/foundations/elements/list_items.h"
#include "zarvo/model/lists.h"

namespace zarvo {

struct Engine;

namespace list {
// How deep a bullet list is nested in bullet-list items: each item body adds 1, summed along
// the chain. Written by the layout only; it has no value to read.
std::uint64_t depth_in(const StyleChain& styles);
Property depth_property();
}  // namespace list

namespace enum_list {
// The numbers of the numbered-list items around a list, the outermost first.
CowVec<std::uint64_t> parents_in(const StyleChain& styles);
Property parents_property(std::uint64_t number);
}  // namespace enum_list

// One positional argument per number: an integer up to 2^63 − 1, a float above; every
// argument carries `span`.
Arguments args_from_numbers(std::span<const std::uint64_t> numbers, Span span);

// The marker at a nesting depth: the entry at `depth` modulo the list's length, or the
// function's result shown as content (its error is the resolution's).
SourceResult<Content> bullet_marker_resolve(const BulletMarker& marker, Engine* engine, const StyleChain& styles,
                                            std::uint64_t depth);

// A numbered list's item: its styled label and its body styled with its number.
struct EnumRow {
  Content label;
  Content body;
};
// The rows of a numbered list in item order: explicit numbers set the running count, which
// never wraps; a failing numbering function fails the whole list.
SourceResult<std::vector<EnumRow>> enum_rows(const EnumElem& elem, Engine* engine, const StyleChain& styles);

}  // namespace zarvo
