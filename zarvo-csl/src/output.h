// Output conversion: the output tree as HTML and as the caller's children, superscript characters
// and quotation marks.

#pragma once

#include <string>
#include <vector>

#include "locales.h"

namespace zarvo::csl::detail {

void html_into(std::string& out, const Out& o, Formatting ctx, const std::vector<std::string>* locators);

void children_into(std::vector<Child>& out, const Out& o, Formatting ctx);

// An entry laid out in blocks has all its text in them: the layout's prefix goes inside the block
// that opens the entry, its suffix inside the one that ends it ("[1]" and "Title." rather than
// "Title" and a period after the block). The affixes moved are taken off `layout`.
void affixes_into_blocks(std::vector<Out>& parts, XNode& layout);

// Superscript characters become their base letters set as superscript, one by one.
void superscript_chars(Out& o);

// Puts the locale's quotation marks around quoted parts: outer ones, inner ones inside those,
// outer ones again inside those.
void resolve_quotes(Out& o, const Locales& loc, int depth = 0);

}  // namespace zarvo::csl::detail
