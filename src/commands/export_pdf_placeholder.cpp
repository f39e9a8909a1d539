#include "commands/export.h"

namespace folivra {

// Stands in until the print pipeline is built.
std::expected<std::string, std::string> export_pdf(const PdfExportRequest&) {
  return std::unexpected(std::string("PDF export is not available yet in this build"));
}

}  // namespace folivra
