#pragma once

// The engine's expat parsers: their memory is counted on the account open on the thread that
// makes them (see work_account.h), so that a document's XML cannot take more than the work may
// hold.

#include <expat.h>

#include <memory>
#include <string_view>

namespace zarvo {

struct ExpatParserFree {
  void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};
using ExpatParser = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ExpatParserFree>;

// A parser as XML_ParserCreate_MM makes it (`namespace_separator` 0: names are not split);
// null when even its first blocks are refused.
ExpatParser make_expat_parser(const XML_Char* encoding, XML_Char namespace_separator);

// Parses the whole of `text` as the final input. Throws WorkAccountSpent when the parser was
// refused memory because the account's limit was reached (the text says nothing wrong then);
// otherwise the status, with the parser's error when it failed.
XML_Status expat_parse_all(XML_Parser parser, std::string_view text);

}  // namespace zarvo
