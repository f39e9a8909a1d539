#pragma once

// Decodes a picture once to make sure its bytes hold what their signature promises.

#include <expected>
#include <string>
#include <string_view>

namespace folivra::epub {

// `media_type` is the sniffed type: "image/png", "image/jpeg" or "image/gif".
// Gives the decoder's description of the first fault.
std::expected<void, std::string> check_picture(std::string_view media_type, std::string_view bytes);

// Re-encodes a WebP picture as PNG (lossless, alpha kept): reading systems of EPUB 3.2
// need a fallback for WebP, and a fallback-free package is what every reader can open.
std::expected<std::string, std::string> webp_to_png(std::string_view bytes);

}  // namespace folivra::epub
