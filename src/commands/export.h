#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "print/export_reply.h"

namespace folivra {

// The arguments of export_pdf, already read and checked by the dispatcher.
struct PdfExportRequest {
  std::string path;
  std::string chapters;   // JSON text of the chapter list
  std::string metadata;   // JSON text of the book metadata
  std::string theme;      // JSON text of the flattened print theme
  std::string trim_size;
  std::string chapter_start;
  std::string interior_color;  // "bwWhite", "bwCream", "stdColor" or "premiumColor"
  std::optional<std::string> export_target;
  std::optional<bool> include_front_matter;
  // When the export must have ended; unset, the print export's time limit from its start.
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

// The arguments of export_epub, already read and checked by the dispatcher.
struct EpubExportRequest {
  std::string path;
  std::string chapters;
  std::string metadata;
  std::string theme;
  std::optional<std::string> cover_base64;
  std::optional<std::string> cover_mime;
  std::string variant;  // "kdp" or "d2d"
};

// Each returns the JSON text of its success value, or the failure message. A print export lets
// go of the request's chapters text once it has read it.
std::expected<std::string, std::string> export_pdf(PdfExportRequest request);
// The warnings of a print export that was written, or its message.
std::expected<std::vector<std::string>, std::string> export_print_pdf(PdfExportRequest request);
// The same with the written file's page count.
std::expected<PdfExportResult, std::string> export_print_pdf_counted(PdfExportRequest request);
// Lets go of what the print export keeps of the last book it wrote (its file, the page count
// that asked for another margin, what it counted of the chapters), so that the next export typesets as the first of a
// process would.
void forget_last_print_export();
std::expected<std::string, std::string> export_epub(const EpubExportRequest& request);

}  // namespace folivra
