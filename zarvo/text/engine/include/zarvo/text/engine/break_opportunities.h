#pragma once

// Where the lines of a paragraph may end: the Unicode line-break opportunities (strict rules),
// the extra ones inside automatic links, and hyphenation points, merged in text order.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "zarvo/text/engine/function_ref.h"

namespace zarvo {

enum class BreakKind : std::uint8_t {
  Optional,   // a line may end here
  Mandatory,  // a line must end here: a hard break or the end of the text
  Hyphen,     // a line may end here inside a word, with a hyphen and a penalty
};

// What the enumeration needs of a paragraph. The per-position questions are asked only when
// the paragraph's children disagree on the language or on hyphenation.
class BreakSource {
 public:
  virtual ~BreakSource() = default;
  virtual std::string_view text() const = 0;
  // The language of every child, when they agree (its two-letter or longer code).
  virtual std::optional<std::string_view> lang() const = 0;
  // The hyphenation setting of every child, when they agree.
  virtual std::optional<bool> hyphenate() const = 0;
  // The language of the text item that holds the byte; none when a non-text item does.
  virtual std::optional<std::string_view> lang_at(std::size_t byte) const = 0;
  // Whether the text item that holds the byte hyphenates; none when a non-text item does.
  virtual std::optional<bool> hyphenate_at(std::size_t byte) const = 0;
};

// Calls `consumer(end, kind)` for every opportunity in text order; an empty text has none,
// any other ends with (text length, Mandatory).
void for_each_break_opportunity(const BreakSource& source, FunctionRef<void(std::size_t, BreakKind)> consumer);

// Where an unbreakable piece of text [start, end) that is wider than its measure may be broken
// all the same, in text order and strictly inside it: its hyphenation points (`Hyphen`) when it
// is a word of a language the patterns know and its text does not hyphenate already, or every
// grapheme boundary (`Optional`). Never beside a character of a glue class.
enum class EmergencyBreaks : std::uint8_t { Hyphens, Graphemes };
void for_each_emergency_break(const BreakSource& source, std::size_t start, std::size_t end, EmergencyBreaks which,
                              FunctionRef<void(std::size_t, BreakKind)> consumer);

// The relative positions inside an automatic link's text at which it may break.
void link_break_opportunities(std::string_view link, FunctionRef<void(std::size_t)> consumer);

// The Unicode Line_Break class is glue (GL), word joiner (WJ) or zero width joiner (ZWJ).
bool is_glue_class(char32_t c) noexcept;

}  // namespace zarvo
