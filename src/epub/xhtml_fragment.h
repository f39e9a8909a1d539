#pragma once

// Turns an HTML fragment into a well-formed XHTML fragment: named and numeric character
// references become characters (the no-break space is written "&#160;"), void elements
// are closed, stray "<", "&" and ">" are escaped, element and attribute names are
// lower-cased and checked, unmatched end tags are dropped and open elements are closed.
// Comments, script and style elements are removed. One linear pass; nesting is bounded.

#include <expected>
#include <string>
#include <string_view>

namespace folivra::epub {

inline constexpr std::size_t kMaxMarkupDepth = 256;

// Fails only when elements nest more than kMaxMarkupDepth levels deep.
std::expected<std::string, std::string> to_xhtml_fragment(std::string_view html);

}  // namespace folivra::epub
