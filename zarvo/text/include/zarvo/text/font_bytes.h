#pragma once

// Big-endian reads of OpenType table bytes. A read that does not fit inside the bytes gives 0,
// so a damaged table reads as absent data, never as memory outside it.

#include <cstdint>
#include <string_view>

namespace zarvo::sfnt {

inline std::uint16_t u16(std::string_view d, std::size_t at) noexcept {
  if (at > d.size() || d.size() - at < 2) return 0;
  return static_cast<std::uint16_t>((std::uint8_t(d[at]) << 8) | std::uint8_t(d[at + 1]));
}
inline std::int16_t i16(std::string_view d, std::size_t at) noexcept { return static_cast<std::int16_t>(u16(d, at)); }
inline std::uint32_t u32(std::string_view d, std::size_t at) noexcept {
  if (at > d.size() || d.size() - at < 4) return 0;
  return (std::uint32_t(u16(d, at)) << 16) | u16(d, at + 2);
}

}  // namespace zarvo::sfnt
