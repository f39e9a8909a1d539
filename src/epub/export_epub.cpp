// The export_epub command: payload in, EPUB file out, through a temporary sibling file.

#include <filesystem>
#include <system_error>

#include "commands/export.h"
#include "epub/epub_package.h"
#include "epub/payload.h"
#include "lib/file_io.h"
#include "lib/file_target.h"

namespace folivra {

std::expected<std::string, std::string> export_epub(const EpubExportRequest& request) {
  namespace fs = std::filesystem;
  // A path that cannot be written is refused before the book is built.
  if (auto checked = check_file_target(fs::path(request.path)); !checked) return std::unexpected(checked.error());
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

  // The whole package is built before anything touches the disk.
  auto package = epub::build_epub(std::move(input));
  if (!package) return std::unexpected(package.error());

  const fs::path target(request.path);
  if (auto prepared = prepare_file_target(target); !prepared) return std::unexpected(prepared.error());
  const fs::path temp = sibling_with_extension(target, "epub.tmp");
  // What a killed export of this target left goes first.
  auto replaced = replace_file_locked(target, temp, *package);
  if (!replaced) {
    // replace_file removes its own temporary file.
    return std::unexpected(std::string(replaced.error().step == ReplaceStep::WriteTemp
                                           ? "Could not write temp file: "
                                           : "Could not finalize export: ") +
                           replaced.error().cause);
  }
  return std::string("\"ok\"");
}

}  // namespace folivra
