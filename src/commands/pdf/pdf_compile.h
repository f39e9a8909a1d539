#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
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

// Compiles the generated markup as "/main.zvo" with the given pictures and the embedded font
// set, all in memory; touches no file. A failure is the diagnostics as text, one
// "[Zarvo] Error: …" line per diagnostic with its "  hint: …" lines.
std::expected<CompiledPdf, std::string> compile_markup_to_pdf(std::string markup, const ImageFileMap& images);

// The same with the document as several source files (path and text), "/main.zvo" among them.
// With `write_pages`, the PDF is written only when it answers true for the laid-out page
// count; otherwise the result has the count and the warnings, and no bytes (a book whose
// page count asks for another layout is not written for nothing).
using SourceFiles = std::vector<std::pair<std::string, std::string>>;
std::expected<CompiledPdf, std::string> compile_sources_to_pdf(SourceFiles sources, const ImageFileMap& images,
                                                                const std::function<bool(std::uint32_t)>& write_pages = {});

}  // namespace folivra
