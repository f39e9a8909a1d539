#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "print/kdp_tables.h"
#include "print/payload.h"

// The KDP paperback rules over the embedded tables. Each returns its value or one message;
// the export stops at the first message.
namespace folivra {

using Rule = std::expected<void, std::string>;

// The row of `id` (exact, byte for byte).
std::expected<TrimEntry, std::string> find_trim(std::string_view id, const KdpTables& tables = embedded_kdp_tables());

// The trim's page-count profile letter, "A" to "D".
std::expected<std::string, std::string> trim_profile_letter(std::string_view id,
                                                            const KdpTables& tables = embedded_kdp_tables());

// Every trim of the table has a valid profile letter (and the profile table loaded).
Rule validate_trim_profiles(const KdpTables& tables = embedded_kdp_tables());

std::expected<KdpProfileBand, std::string> profile_band_for(std::string_view letter, ColorMode colour,
                                                            const KdpTables& tables = embedded_kdp_tables());

// The A4 trim (profile D) cannot be printed in Std color.
Rule check_a4_color(std::string_view letter, ColorMode colour);

// The estimated page count lies in the profile's band for the colour (both ends inclusive).
Rule check_page_count_range(std::string_view letter, ColorMode colour, std::uint32_t pages,
                            const KdpTables& tables = embedded_kdp_tables());

// The inside margin in inches of the first margin band that holds `pages`.
std::expected<double, std::string> inside_margin_for_page_count(std::uint32_t pages,
                                                                const KdpTables& tables = embedded_kdp_tables());

// After compilation: the produced PDF stays within the band's maximum. `compiled_pages` is
// the PDF's page count, none when the PDF could not be read (the check is then skipped, as it
// is when the band cannot be found).
Rule check_compiled_page_cap(std::optional<std::uint32_t> compiled_pages, std::string_view letter, ColorMode colour,
                             std::string_view trim_id, const KdpTables& tables = embedded_kdp_tables());

// The estimate as the margin lookup takes it: within 24..828.
std::uint32_t clamp_for_margin_lookup(std::uint32_t estimate);

}  // namespace folivra
