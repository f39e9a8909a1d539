#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace folivra::shell {

// How large a command's arguments may be once parsed. A book is a handful of long strings
// (its chapters and pictures travel as text), so the counts stay far below these.
struct JsonBounds {
  std::size_t max_depth = 256;          // nested arrays and objects
  std::size_t max_values = 1'000'000;   // values and member names
};

// A command's argument text: one JSON object within the bounds, or blank (which stands for
// "{}"). Returns the text to hand on, or why it is refused.
std::expected<std::string, std::string> accept_json_arguments(std::string text, JsonBounds bounds = {});

}  // namespace folivra::shell
