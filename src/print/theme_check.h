#pragma once

#include <string>
#include <vector>

#include "print/payload.h"

namespace folivra {

// The print theme with every value that the generator writes into code checked: the
// paragraph indent must be a markup length, the drop-cap colour a hex colour, and the
// heading size, line height and drop-cap size finite and within bounds. A value that fails
// is replaced by its default (a drop-cap size is dropped, so no drop caps are set) and named
// in a warning, so no project file can put code into the document.
struct CheckedTheme {
  PdfTheme theme;
  std::vector<std::string> warnings;
};
CheckedTheme check_pdf_theme(PdfTheme theme);

}  // namespace folivra
