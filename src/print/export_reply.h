#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace folivra {

// The success value of export_pdf.
struct PdfExportResult {
  std::vector<std::string> warnings;
  // The written file's page count, when the export knows it (the layout gives one page per page).
  std::optional<std::uint32_t> pages = std::nullopt;
};

// Compact JSON: {"warnings":[…]}, with "pages":N after it when the count is known.
std::string write_export_result(PdfExportResult result);

}  // namespace folivra
