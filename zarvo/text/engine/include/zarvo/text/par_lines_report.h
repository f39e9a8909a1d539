#pragma once

// A developer's view of line breaking: a text laid out as one paragraph, and one line of
// report per line (its byte range, natural width, flags and text).

#include <string>
#include <string_view>
#include <vector>

#include "zarvo/text/font_set.h"

namespace zarvo {

class Content;

struct LinesReportOptions {
  double width_pt = 300;
  bool justify = false;
  std::string_view lang = "en";
};

// The inline children of plain text as markup realises it: words and spaces.
std::vector<Content> paragraph_words(std::string_view text);

// The paragraph of `text` (words separated by spaces) in the set's fonts.
std::string paragraph_lines_report(std::string_view text, const FontSet& fonts, const LinesReportOptions& options);

}  // namespace zarvo
