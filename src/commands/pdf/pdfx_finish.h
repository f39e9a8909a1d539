#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

// What the PDF/X conversion leaves to mend in its output. The converter rewrites the fonts'
// Unicode maps and loses what one glyph stands for when that is more than one character (the
// "fi" and "ffi" ligatures then extract as other letters), and it writes no XMP metadata.
namespace folivra {

// `original` as the converter is to read it: without the Unicode maps of the composite fonts
// that finish_converted_pdf gives back from the original. Reading them costs the converter about
// a third of its time on each page of text, and the maps it writes are replaced anyway. The
// original as it is when it holds no such map or cannot be written again.
std::string pdfx_input(std::string_view original);

// The conversions of consecutive page ranges of `original` (`parts`, in order; one part when
// the whole book was converted in one run) as one file: the pages of all parts, a font that
// several parts hold alike kept once, and the original's outline (each run keeps only the
// entries that lead into its own pages); with (1) the Unicode map of each of its composite fonts
// taken from the font of the same name and encoding in `original` (the conversion keeps their
// character codes; fonts without such a match keep their own map), and (2) an XMP packet that
// says what its information dictionary says (title, author, dates, tools, PDF/X version), when
// it has none. Fails only when a document cannot be read or written.
std::expected<std::string, std::string> finish_converted_pdf(std::string_view original, const std::vector<std::string>& parts);

}  // namespace folivra
