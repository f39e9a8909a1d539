#pragma once

// Headings: the level a heading resolves to, its counter and its local name, and the pieces
// that references, outlines and the PDF bookmarks read from it. The record (`HeadingElem`,
// fields under `heading::`) is the library's; its show, show styles, synthesis, counter step
// and its reference and outline capabilities are installed by `install_heading_element`.

#include <cstdint>
#include <optional>
#include <string_view>

#include "zarvo/foundations/elements/model.h"
#include "zarvo/introspection/counter.h"
#include "zarvo/text/lang.h"

namespace zarvo {

// Levels beyond this are refused ("heading level must be at most 256"): every level of the
// heading counter holds a number, so a deeper heading would cost memory in proportion.
inline constexpr std::uint64_t kMaxHeadingLevel = kMaxCounterLevels;

// The explicit `level`, else `offset` + `depth` (unsigned, never below 1; not bounded here).
std::uint64_t resolve_heading_level(const HeadingElem& heading, const StyleChain& styles);
// Own value, else the chain's, else `auto` / true.
AutoOr<bool> heading_bookmarked(const HeadingElem& heading, const StyleChain& styles);
bool heading_outlined(const HeadingElem& heading, const StyleChain& styles);
// Whether the heading becomes a PDF bookmark: `bookmarked` true, or `auto` and outlined.
bool heading_is_bookmark(const HeadingElem& heading, const StyleChain& styles);
// The bookmark's title: the plain text of the body.
Str heading_bookmark_title(const HeadingElem& heading);

// The counter of all headings (the `heading` selector without fields).
CounterKey heading_counter();

// The word before a heading's number: "Section" in English and for any code not listed.
std::string_view heading_local_name(const Lang& lang, const std::optional<Region>& region) noexcept;

// The body of a heading's outline entry: absent when not outlined; the body, or the numbers
// displayed at the heading's location, a word space and the body.
SourceResult<std::optional<Content>> heading_outline_body(Engine* engine, const Content& heading,
                                                          const StyleChain& styles);

// Installs the heading's capabilities.
void install_heading_element() noexcept;

}  // namespace zarvo
