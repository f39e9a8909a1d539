// The export_epub command: payload in, EPUB file out, through a temporary sibling file.

#include "commands/export.h"
#include "epub/epub_package.h"
#include "epub/export_file.h"
#include "epub/payload.h"

namespace folivra {

std::expected<std::string, std::string> export_epub(const EpubExportRequest& request) {
  epub::EpubInput input;
  auto chapters = epub::read_chapters(request.chapters);
  if (!chapters) return std::unexpected("Invalid chapters JSON: " + chapters.error());
  input.chapters = std::move(*chapters);
  auto metadata = epub::read_metadata(request.metadata);
  if (!metadata) return std::unexpected("Invalid metadata JSON: " + metadata.error());
  input.metadata = std::move(*metadata);
  auto theme = epub::read_theme(request.theme);
  if (!theme) return std::unexpected("Invalid theme JSON: " + theme.error());
  input.theme = std::move(*theme);
  input.cover_base64 = request.cover_base64;
  input.cover_mime = request.cover_mime;
  input.variant = request.variant;

  auto package = epub::build_epub(input);
  if (!package) return std::unexpected(package.error());
  auto written = epub::write_export_file(request.path, *package, "epub.tmp");
  if (!written) return std::unexpected(written.error());
  return std::string("\"ok\"");
}

}  // namespace folivra
