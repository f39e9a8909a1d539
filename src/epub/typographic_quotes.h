#pragma once

// Straight quotes of a chapter page's text made typographic, as the print interior sets them:
// “double” and ‘single’ quotes, ’ for an apostrophe, ′ and ″ after a number.

#include <string>
#include <string_view>

namespace folivra::epub {

// `xhtml` is well-formed XHTML; only its text changes (tags, attributes, comments and CDATA
// stay as they are). A quote opens after white space, an opening bracket, an opening quote of
// the other kind or the start of a block, and closes after anything else.
std::string typographic_quotes(std::string_view xhtml);

}  // namespace folivra::epub
