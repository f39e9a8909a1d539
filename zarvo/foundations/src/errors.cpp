/*
 * Builds the texts of errors that several operations share. The variants for a missing default
 * extend the text of their base function, so both wordings stay in step.
 */
#include "zarvo/foundations/errors.h"

#include <string>

#include "zarvo/foundations/repr.h"

namespace zarvo {

namespace {
// Begins with a space because it is appended directly to a finished message.
constexpr std::string_view kNoDefault = " and no default value was specified";
}  // namespace

Str byte_index_out_of_bounds_error(std::int64_t index, std::size_t len) {
  return Str("byte index out of bounds (index: " + std::to_string(index) + ", len: " + std::to_string(len) + ")");
}

Str byte_index_out_of_bounds_no_default_error(std::int64_t index, std::size_t len) {
  return byte_index_out_of_bounds_error(index, len) + kNoDefault;
}

HintedError unknown_variable_error(std::string_view name) {
  HintedError error{Str("unknown variable: " + std::string(name)), {}};
  // At most one hint is added: the literal names are tested first, then a hyphen. So "none" gets
  // the hash hint, "a-b" the subtraction hint and "foo" no hint.
  if (name == "none" || name == "auto" || name == "true" || name == "false") {
    error.hints.push_back(Str("if you meant to use a literal, try adding a hash before it"));
  } else if (name.find('-') != std::string_view::npos) {
    error.hints.push_back(Str("if you meant to use subtraction, try adding spaces around the minus sign"));
  }
  return error;
}

Str content_missing_field_error(std::string_view field) {
  return Str("content does not contain field " + str_repr(field).str());
}

Str content_missing_field_no_default_error(std::string_view field) {
  return content_missing_field_error(field) + kNoDefault;
}

}  // namespace zarvo
