#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace folivra::shell {

// One file of the user interface as the build packed it: its key ("/index.html"), its bytes
// as one Brotli stream, and its size once decompressed. Defined by the generated table.
struct PackedAsset {
  std::string_view key;
  std::string_view stored;
  std::size_t size = 0;
};

std::vector<PackedAsset> packed_assets();

// True when the build found no built user interface and packed the placeholder page.
bool packed_assets_are_placeholder();

}  // namespace folivra::shell
