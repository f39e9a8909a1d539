#pragma once

// `bytes.slice(start, end, count:)` and the message of a failed plugin call.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

// A copy of the bytes from `start` to the end: `end` when given, else start + `count` (the
// start as written), else the length. Negative indices count from the back; either one out of
// range fails with "byte index out of bounds (index: {i}, len: {len})", the index as written,
// the start first. An end before the start gives empty bytes.
StrResult<Bytes> bytes_slice(const Bytes& bytes, std::int64_t start, std::optional<std::int64_t> end,
                             std::optional<std::int64_t> count);

// What a plugin call reports when the interpreter fails with `error`.
inline std::string plugin_failure_message(std::string_view error) { return "plugin panicked: " + std::string(error); }

}  // namespace zarvo
