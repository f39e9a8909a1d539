#pragma once

// The memory a decoded image holds, as a compilation budgets it: read from the file's header
// before decoding, and measured on the decoded image.

#include <cstdint>

#include "zarvo/foundations/enum_cast.h"  // ImageFormat
#include "zarvo/foundations/value.h"      // Bytes
#include "zarvo/utils/hash.h"

namespace zarvo {

class Image;

// At most what decoding `data` as `format` holds afterwards, read from the file's header:
// the pixels' bytes for the size and sample layout it states (0 when it states none, or for
// SVG, whose parsed size only decoding tells).
std::uint64_t decoded_bytes_floor(const Bytes& data, ImageFormat format) noexcept;
// What a decoded image holds in memory (pixels and profile; for SVG an estimate of its tree).
std::uint64_t decoded_image_bytes(const Image& image) noexcept;
// The identity of a decoded image: the same file decoded the same way is held once.
Hash128 decoded_image_id(const Image& image);
// The identity of the image that decoding `data` as `format` gives.
Hash128 decoded_image_id(const Bytes& data, ImageFormat format);

}  // namespace zarvo
