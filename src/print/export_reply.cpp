#include "print/export_reply.h"

#include <nlohmann/json.hpp>

namespace folivra {

std::string write_export_result(PdfExportResult result) {
  nlohmann::json reply = nlohmann::json::object();
  reply["warnings"] = std::move(result.warnings);
  if (result.pages) reply["pages"] = *result.pages;
  // A warning that is not valid UTF-8 (it may quote a file's text) is written with
  // replacement characters rather than failing the export.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace folivra
