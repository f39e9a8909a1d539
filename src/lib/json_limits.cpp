/*
 * Bounds a JSON text by one scan that counts brackets and commas outside strings;
 * check_json_limits turns the counts into a refusal. Whether the text is valid JSON is not
 * checked.
 */
#include "lib/json_limits.h"

namespace folivra {

// For [1,"a,b"] the count starts at 1, the bracket makes it 2 and the one comma outside the string
// 3.
JsonShape measure_json(std::string_view text, std::uint64_t value_limit, std::size_t depth_limit) {
  JsonShape shape{1, 0};
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        ++shape.values;
        if (++depth > shape.depth) shape.depth = depth;
        break;
      case ']':
      case '}':
        // An unmatched closer must not wrap the unsigned depth below zero.
        if (depth > 0) --depth;
        break;
      case ',':
        ++shape.values;
        break;
      default:
        continue;
    }
    if (shape.values > value_limit || shape.depth > depth_limit) break;
  }
  return shape;
}

std::string json_depth_cause(std::size_t max_depth) {
  return "nesting deeper than " + std::to_string(max_depth) + " levels";
}

std::string json_values_cause(std::uint64_t max_values) {
  return "more than " + std::to_string(max_values) + " JSON values";
}

std::expected<void, std::string> check_json_limits(std::string_view text, std::size_t max_depth,
                                                   std::uint64_t max_values) {
  const JsonShape shape = measure_json(text, max_values, max_depth);
  // One opening bracket can pass both limits at once; the depth is then the cause given.
  if (shape.depth > max_depth) return std::unexpected(json_depth_cause(max_depth));
  if (shape.values > max_values) return std::unexpected(json_values_cause(max_values));
  return {};
}

}  // namespace folivra
