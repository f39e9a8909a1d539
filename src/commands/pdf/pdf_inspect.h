#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading a produced PDF back: whether it parses, how many pages it has, and what the author
// should know before uploading it (fonts left out, transparency).
namespace folivra {

// The number of pages in the page tree, or the reader's error text when the bytes are not a PDF
// it can load.
std::expected<std::uint32_t, std::string> check_pdf_loads(std::string_view pdf);
// The number of pages; nothing when the bytes cannot be loaded.
std::optional<std::uint32_t> count_pdf_pages(std::string_view pdf);
// The warnings about fonts without an embedded program and about constant alpha below 1;
// a PDF that cannot be loaded gives one warning saying so. Never fails. Past `deadline` it
// stops reading with what it found so far (the caller, at its deadline, ends anyway).
std::vector<std::string> inspect_compiled_pdf(std::string_view pdf,
                                              std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

}  // namespace folivra
