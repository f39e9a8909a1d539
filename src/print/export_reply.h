#pragma once

#include <string>
#include <vector>

namespace folivra {

// The success value of export_pdf.
struct PdfExportResult {
  std::vector<std::string> warnings;
};

// Compact JSON: {"warnings":[…]}.
std::string write_export_result(PdfExportResult result);

}  // namespace folivra
