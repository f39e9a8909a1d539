#pragma once

// Decodes a JPEG once, without keeping its pixels, to learn whether a typesetter or a reader
// can show it.

#include <expected>
#include <string>
#include <string_view>

namespace folivra {

// What the decoder's corrupt-data warnings mean: a fault, or nothing unless the data ends
// early (its missing rows would come out grey), which is how the typesetter decodes.
enum class JpegWarnings { Fault, Tolerated };

// Neither side of a checked picture may exceed this.
inline constexpr unsigned kMaxJpegSide = 20000;

// Gives the decoder's description of the first fault. A progressive file of more scans than
// its size allows (the typesetter's bound), which would take the decoder minutes, is refused.
std::expected<void, std::string> check_jpeg(std::string_view bytes, JpegWarnings warnings);

}  // namespace folivra
