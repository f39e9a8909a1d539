// The BibLaTeX reader.

#include "zarvo/csl/bibliography_data.h"

namespace zarvo::bib {

std::expected<Library, std::vector<ParseError>> read_biblatex(std::string_view) {
  return std::unexpected(std::vector<ParseError>{{0, "BibLaTeX files cannot be read yet"}});
}

}  // namespace zarvo::bib
