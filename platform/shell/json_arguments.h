#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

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

// What the start of an argument object says of its top-level string member `key`, read
// before the rest of the object has arrived.
struct LeadingMember {
  enum class Kind {
    Found,    // `value` holds it
    Absent,   // the text ends (as a whole), or is no object, or the member is no string
    Unknown,  // the text stops before the member or inside it
  } kind = Kind::Unknown;
  std::string value;
};
LeadingMember leading_string_member(std::string_view start, std::string_view key, bool whole);

}  // namespace folivra::shell
