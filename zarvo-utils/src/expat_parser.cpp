/*
 * Creates expat parsers that take their memory through the counted heap functions and feeds them a
 * whole text, turning a memory failure on a spent account into WorkAccountSpent.
 */
#include "zarvo/utils/expat_parser.h"

#include <algorithm>
#include <climits>

#include "zarvo/utils/counted_heap.h"
#include "zarvo/utils/work_account.h"

namespace zarvo {

namespace {

constexpr XML_Memory_Handling_Suite kCountedHeap{&counted_malloc, &counted_realloc, &counted_free};

}  // namespace

ExpatParser make_expat_parser(const XML_Char* encoding, XML_Char namespace_separator) {
  // A zero separator passes null, which leaves expat's namespace processing off.
  const XML_Char separator[2] = {namespace_separator, 0};
  return ExpatParser(XML_ParserCreate_MM(encoding, &kCountedHeap, namespace_separator ? separator : nullptr));
}

XML_Status expat_parse_all(XML_Parser parser, std::string_view text) {
  XML_Status status = XML_STATUS_OK;
  // expat takes at most INT_MAX bytes at a time.
  do {
    // An empty text still makes one final call, so expat can report the missing root element;
    // INT_MAX + 5 bytes take two calls, the second final.
    const std::size_t step = std::min<std::size_t>(text.size(), INT_MAX);
    const bool last = step == text.size();
    status = XML_Parse(parser, text.data(), static_cast<int>(step), last ? XML_TRUE : XML_FALSE);
    text.remove_prefix(step);
  } while (status == XML_STATUS_OK && !text.empty());
  if (status == XML_STATUS_ERROR && XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY) {
    const WorkAccount* account = current_work_account();
    if (account && account->spent()) throw WorkAccountSpent();
  }
  return status;
}

}  // namespace zarvo
