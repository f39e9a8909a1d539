#include "commands/export.h"

namespace folivra {

// Stands in until the EPUB export is built.
std::expected<std::string, std::string> export_epub(const EpubExportRequest&) {
  return std::unexpected(std::string("EPUB export is not available yet in this build"));
}

}  // namespace folivra
