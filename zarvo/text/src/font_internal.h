#pragma once

// What the font sources share: the description and metrics of a face read from its tables.

#include <expected>
#include <optional>
#include <string>

#include "sfnt.h"
#include "zarvo/text/font.h"

namespace zarvo {

std::optional<std::string> face_name(const sfnt::Face& face, std::uint16_t name_id);
// Family (after the exception table and the removal of style words), variant, flags and
// coverage; an error when the face has no family name or a damaged character map.
std::expected<FontInfo, std::string> font_info_from_face(const sfnt::Face& face);
// font_load of data whose digest (data.digest()) is known already, or not.
std::expected<Font, std::string> font_load_with_digest(Bytes data, std::uint32_t index,
                                                       std::optional<Hash128> data_digest);
// The metrics from `head`, `OS/2`, `hhea` and `post`; an error without a usable `head`.
std::expected<FontMetrics, std::string> font_metrics_from_face(const sfnt::Face& face);

}  // namespace zarvo
