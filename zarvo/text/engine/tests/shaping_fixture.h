#pragma once

// Shaping a piece of text in fonts read from files, for the shaping tests.

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "paragraph_styles.h"
#include "shaping.h"
#include "span_map.h"
#include "zarvo/text/font_set.h"

namespace zarvo::test {

// A file's bytes (none where it cannot be read).
inline std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// `text` shaped alone (a detached span) in `family`; its fonts are pinned for the call only.
inline ShapedRun shape_with(const FontSource& fonts, std::string_view text, std::string family) {
  SpanMap spans;
  spans.push(static_cast<std::uint32_t>(text.size()), Span::detached());
  FontPins pins;
  const ShapeContext ctx{fonts, spans, nullptr, &pins};
  TextStyle style;
  style.families = {std::move(family)};
  return shape_text(ctx, 0, text, style, false);
}

}  // namespace zarvo::test
