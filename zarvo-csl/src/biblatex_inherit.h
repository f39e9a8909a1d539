// The inheritance of crossref, xref and xdata between raw entries.

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "biblatex_syntax.h"

namespace zarvo::bib::biblatex {

// The keys of a list field ("a, b,c"), empty ones left out.
std::vector<std::string> key_list(std::string_view v);

// Resolves xdata, crossref and xref for every entry, drawing copied text from `budget`; a chain
// that loops or grows too long is an error at its field.
void resolve_inheritance(std::vector<RawEntry>& entries, std::vector<ParseError>& errors, std::size_t& budget);

}  // namespace zarvo::bib::biblatex
