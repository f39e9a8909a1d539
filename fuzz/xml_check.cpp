/*
 * Parses the whole text in one call with expat and, if that fails, prints the position and up to
 * 6000 bytes of the text before the check stops the run.
 */
#include "xml_check.h"

#include <expat.h>

#include <cstdio>
#include <string>

#include "fuzz_check.h"

namespace folivra::fuzz {

void check_well_formed_xml(std::string_view document, std::string_view what) {
  // The namespace-aware parser also rejects a prefix that was never declared.
  XML_Parser parser = XML_ParserCreateNS("UTF-8", ' ');
  FUZZ_CHECK(parser != nullptr);
  const bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
  if (!ok) {
    std::fprintf(stderr, "%.*s is not well-formed: %s at line %lu column %lu\n%.*s\n", static_cast<int>(what.size()),
                 what.data(), XML_ErrorString(XML_GetErrorCode(parser)), XML_GetCurrentLineNumber(parser),
                 XML_GetCurrentColumnNumber(parser), static_cast<int>(std::min<std::size_t>(document.size(), 6000)),
                 document.data());
  }
  XML_ParserFree(parser);
  FUZZ_CHECK(ok);
}

}  // namespace folivra::fuzz
