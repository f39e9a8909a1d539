#include "commands/pdf/pdf_compile.h"

namespace folivra {

std::expected<CompiledPdf, std::string> compile_markup_to_pdf(std::string, const ImageFileMap&) {
  return std::unexpected(std::string("PDF export is not available yet in this build"));
}

}  // namespace folivra
