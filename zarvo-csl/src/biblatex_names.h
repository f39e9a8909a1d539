// BibLaTeX name lists: "and"-separated names in their three comma forms and the extended
// key=value form, into persons.

#pragma once

#include <string_view>
#include <vector>

#include "biblatex_latex.h"

namespace zarvo::bib::biblatex {

// Splits a list at "and" between words, outside braces, in any case.
std::vector<std::string_view> split_names(std::string_view s);

// Reads a name list field, its LaTeX converted by `latex`.
Persons read_names(Latex& latex, std::string_view source);

}  // namespace zarvo::bib::biblatex
