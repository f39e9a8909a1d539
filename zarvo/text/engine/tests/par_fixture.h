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

namespace zarvo::test {

class SetFonts final : public FontSource {
 public:
  SetFonts() {
    set_.add_dir("/usr/share/fonts/opentype/linux-libertine");
    set_.add_dir("/usr/share/fonts/truetype/dejavu");
  }
  const FontBook& book() const override { return set_.book(); }
  std::optional<Font> font(std::size_t index) const override { return set_.font(index); }

 private:
  FontSet set_;
};

// A process-wide font set: loading the faces takes a while.
inline const SetFonts& fonts() {
  static const SetFonts set;
  return set;
}

// Words and spaces, as markup realises them.
inline std::vector<Content> words(std::string_view text) {
  std::vector<Content> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t space = text.find(' ', at);
    const std::size_t end = space == std::string_view::npos ? text.size() : space;
    if (end > at) out.push_back(pack(TextElem{Str(text.substr(at, end - at))}));
    if (space == std::string_view::npos) break;
    out.push_back(pack_space());
    at = space + 1;
  }
  return out;
}

}  // namespace zarvo::test
