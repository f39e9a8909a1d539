#pragma once

// Turns an HTML fragment into a well-formed XHTML fragment that holds only the chapter
// vocabulary: named and numeric character references become characters (the no-break space
// is written "&#160;"), void elements are closed, stray "<", "&" and ">" are escaped, names
// are lower-cased, unmatched end tags are dropped and open elements are closed. Elements
// outside the vocabulary are unwrapped, or dropped with their content where that content is
// no text (scripts, styles, embedded documents, form controls); attributes outside it go
// (event handlers, styles, identifiers), links keep only http, https and mailto targets,
// and a picture stays only when it is a file of the package. Comments go too. One linear
// pass; nesting is bounded.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "epub/epub_images.h"

namespace folivra::epub {

inline constexpr std::size_t kMaxMarkupDepth = 256;

// The pictures of the package, which chapter pages name as "../images/" + file name.
using PackagePictures = std::span<const EpubImage>;

struct XhtmlFragment {
  std::string text;
  std::size_t dropped_pictures = 0;  // img elements left out: not a picture of the package
};

// Fails only when elements nest more than kMaxMarkupDepth levels deep.
std::expected<XhtmlFragment, std::string> to_xhtml_fragment(std::string_view html,
                                                            const PackagePictures& pictures = {});

}  // namespace folivra::epub
