#pragma once

// Bounds on what an SVG document can make the parser do: the size of a decompressed svgz and
// the pixel sizes of the images embedded in it as data URLs.

#include <string>
#include <string_view>

#include "zarvo/foundations/diag.h"

namespace zarvo::svg {

// Inflates gzip data up to `cap` bytes: "file is too large" beyond it, "file is not compressed
// correctly" for malformed or truncated data.
StrResult<std::string> gunzip_capped(std::string_view data, std::size_t cap);

// Fails with "file is too large" when an embedded raster image (a base64 data URL) states a
// size beyond the decoders' pixel budget; the parser's own decoder has none.
StrResult<void> check_embedded_images(std::string_view svg);

// The width and height a PNG, JPEG or GIF header states, if the bytes begin such a file.
std::optional<std::pair<std::uint32_t, std::uint32_t>> raster_header_size(std::string_view data) noexcept;

}  // namespace zarvo::svg
