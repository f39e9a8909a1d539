// The YAML bibliography reader.

#include "zarvo/csl/bibliography_data.h"

namespace zarvo::bib {

std::expected<Library, ParseError> read_yaml_bibliography(std::string_view) {
  return std::unexpected(ParseError{0, "YAML bibliographies cannot be read yet"});
}

}  // namespace zarvo::bib
