#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "print/image_helpers.h"

namespace folivra {

// The compiled print document: the PDF bytes and what the author should hear about (layout
// that did not settle, fonts and glyphs not found, pictures left out).
struct CompiledPdf {
  std::string bytes;
  std::vector<std::string> warnings;
  std::uint32_t pages = 0;  // as laid out: the PDF has one page for each
};

// When a print export must have ended: the book typeset (once or twice), its PDF written and
// read back. A runaway document, or a machine too busy to finish, stops there with the time
// error instead of holding the export.
using ExportDeadline = std::chrono::steady_clock::time_point;
inline constexpr std::chrono::seconds kPrintExportTimeLimit{120};
inline ExportDeadline export_deadline_from_now() { return std::chrono::steady_clock::now() + kPrintExportTimeLimit; }
inline bool export_deadline_passed(ExportDeadline deadline) { return std::chrono::steady_clock::now() > deadline; }
// The message of an export stopped between its steps at its deadline.
inline constexpr std::string_view kExportTookTooLong =
    "The export took too long and was stopped at its time limit. Try again when the computer is less busy, or split the book.";

// Compiles the generated markup as "/main.zvo" with the given pictures and the embedded font
// set, all in memory; touches no file. A failure is the diagnostics as text, one
// "[Zarvo] Error: …" line per diagnostic with its "  hint: …" lines.
std::expected<CompiledPdf, std::string> compile_markup_to_pdf(std::string markup, const ImageFileMap& images);

// The same with the document as several source files (path and text), "/main.zvo" among them.
// With `write_pages`, the PDF is written only when it answers true for the laid-out page
// count; otherwise the result has the count and the warnings, and no bytes (a book whose
// page count asks for another layout is not written for nothing). The compilation and the
// writing end at `deadline`.
// With `place`, a failure whose first error stands in a source file (or was reached from one)
// begins with what `place` says of that file's path ("" for nothing).
using SourceFiles = std::vector<std::pair<std::string, std::string>>;
using SourcePlace = std::function<std::string(std::string_view path)>;
std::expected<CompiledPdf, std::string> compile_sources_to_pdf(SourceFiles sources, const ImageFileMap& images,
                                                                const std::function<bool(std::uint32_t)>& write_pages = {},
                                                                ExportDeadline deadline = export_deadline_from_now(),
                                                                const SourcePlace& place = {});

}  // namespace folivra
