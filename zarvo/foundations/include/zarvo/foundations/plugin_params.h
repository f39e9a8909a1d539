#pragma once

// The parameters a plugin function is called with: one 32-bit integer per argument, its length
// in bytes (the bytes themselves travel through the plugin's argument buffer).

#include <cstdint>
#include <span>
#include <vector>

#include "zarvo/foundations/value.h"

namespace zarvo {

inline std::vector<std::uint32_t> plugin_call_params(std::span<const Bytes> args) {
  std::vector<std::uint32_t> out;
  out.reserve(args.size());
  for (const Bytes& b : args) out.push_back(static_cast<std::uint32_t>(b.size()));
  return out;
}

}  // namespace zarvo
