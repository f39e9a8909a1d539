#pragma once

// Real font files for the text tests: the system's DejaVu faces (a Debian dependency of the
// build) and the engine's own set in resources/engine-fonts (laid out by the set-up script;
// tests that need it skip when it is absent).

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "zarvo/text/font.h"

namespace zarvo::test {

inline const std::filesystem::path kDejaVuDir = "/usr/share/fonts/truetype/dejavu";
inline std::filesystem::path engine_fonts_dir() {
  return std::filesystem::path(FOLIVRA_TEST_SOURCE_DIR) / "resources" / "engine-fonts";
}

inline std::optional<std::string> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::optional<Font> load_font(const std::filesystem::path& path, std::uint32_t index = 0) {
  auto data = read_bytes(path);
  if (!data) return std::nullopt;
  return font_new(Bytes::adopt(std::move(*data)), index);
}

}  // namespace zarvo::test
