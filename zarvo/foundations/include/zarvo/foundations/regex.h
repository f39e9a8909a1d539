#pragma once

// The `regex` type (a compiled regular expression with its pattern text, shared by copies and
// safe to search from several threads), and the pattern arguments of the string methods.

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

struct RegexRecord;
extern const TypeDescriptor kRegexType;

// One match: the byte range of the whole match, then one entry per capture group (group 1
// first), empty when the group took no part.
struct RegexMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;
};

class Regex {
 public:
  // Compiles with the engine's defaults (leftmost-first, Unicode, linear time); the engine's
  // own error text on failure. `\C` (one byte) is refused: matches never split a character.
  static StrResult<Regex> compile(std::string_view pattern);
  explicit Regex(Rc<RegexRecord> record) noexcept : rec_(std::move(record)) {}

  std::string_view pattern() const noexcept;
  std::size_t group_count() const noexcept;
  // The leftmost match that starts at or after `from` on a character boundary (a zero-width
  // match inside a character is passed over); anchors and word boundaries see the whole
  // text, including what lies before `from`.
  std::optional<RegexMatch> find_at(std::string_view text, std::size_t from) const;
  // Successive non-overlapping leftmost matches over the whole text; an empty match right
  // where the previous match ended is skipped, and the search after an empty match resumes
  // one whole character on. Stops when f returns false.
  void for_each_match(std::string_view text, const std::function<bool(const RegexMatch&)>& f) const;
  // Whether some match ends at the end of the text, trying starts one code point apart.
  bool ends_with(std::string_view text) const;

  Value into_value() const;
  const Rc<RegexRecord>& record() const noexcept { return rec_; }

 private:
  Rc<RegexRecord> rec_;
};

// The text as a pattern that matches it literally.
Str regex_escape(std::string_view text);

bool value_is_regex(const Value& v) noexcept;
std::optional<Regex> regex_of_value(const Value& v);
// The `regex` constructor's work: the compiled value, or the engine's message at the span.
SourceResult<Value> regex_new(std::string_view pattern, Span span);

// A pattern argument: a text matched literally, or a regex.
using StrPattern = std::variant<Str, Regex>;
StrResult<StrPattern> str_pattern_from_value(Value v);
// The test behind `contains` and the `in` operator.
bool str_contains(std::string_view text, const StrPattern& pattern);

// `replace`'s replacement: a text appended literally, or a function called per match.
using Replacement = std::variant<Str, Function>;
StrResult<Replacement> replacement_from_value(Value v);

// `trim`'s side: the alignments `start` and `end`.
enum class StrSide : std::uint8_t { Start, End };
StrResult<StrSide> str_side_from_value(Value v);

// The match dictionary: start, end, text and captures, in this order.
Value match_dict(std::string_view text, const RegexMatch& m);
Value text_match_dict(std::size_t start, std::string_view pattern);

}  // namespace zarvo
