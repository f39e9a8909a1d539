#pragma once

// The engine's font folder as a compile offers its fonts to SVG text (an SvgFontSource's faces),
// for the tests of the pictures and of the PDF writer alike.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "zarvo/visualize/image.h"

namespace zarvo::test {

inline std::vector<Bytes> engine_font_files(const void*, std::span<const Str>) {
  std::vector<Bytes> files;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(FOLIVRA_TEST_SOURCE_DIR) + "/resources/engine-fonts")) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back(Bytes::copy_of(std::string(std::istreambuf_iterator<char>(in), {})));
  }
  return files;
}

}  // namespace zarvo::test
