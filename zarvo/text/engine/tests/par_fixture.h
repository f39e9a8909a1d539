#pragma once

// Paragraphs of real text for the layout tests: the system's Libertine and DejaVu faces, and
// helpers that make the inline children of markup.

#include <string>
#include <string_view>
#include <vector>

#include "shaping.h"
#include "zarvo/eval/eval.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/elements/space.h"
#include "zarvo/foundations/elements/text.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/text/font_set.h"
#include "zarvo/text/par_lines_report.h"

namespace zarvo::test {

// The system's Libertine and DejaVu faces.
inline FontSet system_font_set() {
  FontSet set;
  set.add_dir("/usr/share/fonts/opentype/linux-libertine");
  set.add_dir("/usr/share/fonts/truetype/dejavu");
  return set;
}

// A process-wide font set: loading the faces takes a while.
inline const FontSource& fonts() {
  static const FontSet set = system_font_set();
  static const FontSetSource source(set);
  return source;
}

// Words and spaces, as markup realises them.
inline std::vector<Content> words(std::string_view text) { return paragraph_words(text); }

}  // namespace zarvo::test
