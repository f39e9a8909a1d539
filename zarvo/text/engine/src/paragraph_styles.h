#pragma once

// The text settings that paragraph layout reads, resolved once per style chain: everything a
// shaped run, a line and a text item need, in points where a length is involved.

#include <optional>
#include <string>
#include <vector>

#include "zarvo/foundations/direction.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/enum_cast.h"
#include "zarvo/foundations/geom.h"
#include "zarvo/layout/geometry.h"
#include "zarvo/text/font.h"
#include "zarvo/text/decoration.h"
#include "zarvo/text/font_book.h"
#include "zarvo/text/lang.h"
#include "zarvo/text/text_elem.h"
#include "zarvo/text/text_item.h"
#include "zarvo/visualize/fixed_stroke.h"
#include "zarvo/visualize/paint.h"
#include "zarvo/utils/hash.h"

namespace zarvo {

struct StyleChain;

struct TextStyle {
  Abs size = Abs::points(11);
  // The font families as font-book keys (lower case), in order of preference, the built-in
  // fallback families included when fallback is on.
  std::vector<std::string> families{"linux libertine"};
  bool fallback = true;
  FontVariant variant;
  std::vector<FeatureSetting> features;
  Lang lang = kLangEnglish;
  std::optional<Region> region;
  std::optional<WritingScript> script;  // a fixed script; none: found from the text
  std::optional<Direction> dir;         // none: from the language
  std::optional<bool> hyphenate;        // none: as the paragraph is justified
  Abs tracking;                         // resolved at `size`
  Ratio spacing_ratio = Ratio::of(1.0); // of a space's width
  Abs spacing_abs;                      // added to every space
  Abs baseline;                         // shift of the baseline (positive down)
  bool overhang = true;
  bool cjk_latin_spacing = true;
  std::optional<LetterCase> text_case;
  ItemPaint fill;  // shared with the text items made in this style
  std::optional<FixedStroke> stroke;  // the outline around the glyphs, complete and absolute
  Decorations deco;  // outermost first
  // The links and the hide mark in force (`meta.data`): link areas over the text, or hidden text.
  CowVec<Meta> links;
  TopEdge top_edge = TopEdgeMetric::CapHeight;
  BottomEdge bottom_edge = BottomEdgeMetric::Baseline;

  Direction resolved_dir() const noexcept { return dir ? *dir : lang_dir(lang); }
};

// The text settings of a chain.
TextStyle resolve_text_style(const StyleChain& styles);
// The same, kept by the thread for the last chains of other entries it was asked for: a book's
// paragraphs ask for the same few styles over and over. Chains are told apart by their entries
// as `plain_chain_hash` gives them (the marks of located elements are no text setting).
TextStyle resolve_text_style_kept(const StyleChain& styles);

// The chain as plain text reads it: every entry but those that only mark located elements,
// link by link (a header, located anew on every page, reads the same chain each time).
void plain_chain_hash(Hasher& h, const StyleChain& chain);

// The paragraph settings of a chain.
struct ParStyle {
  Abs leading;
  bool justify = false;
  std::optional<Linebreaks> linebreaks;
  Length first_line_indent;
  Abs hanging_indent;
  std::optional<std::size_t> hanging_lines;  // none: every line after the first
  bool shrink = true;
};
ParStyle resolve_par_style(const StyleChain& styles, const TextStyle& text);

}  // namespace zarvo
