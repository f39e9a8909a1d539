/*
 * Flattens a style chain into the text and paragraph settings that layout reads. The text style
 * comes first, because the paragraph's leading and hanging indent are resolved at its size. A
 * small store in each thread answers repeated chains by a hash of their entries, so that equal
 * chains at different addresses share one result.
 */
#include "paragraph_styles.h"

#include "zarvo/layout/elements/flow.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/foundations/styles.h"
#include "zarvo/utils/hash_into.h"
#include "zarvo/text/text_style.h"
#include "zarvo/visualize/stroke.h"

namespace zarvo {

TextStyle resolve_text_style(const StyleChain& styles) {
  TextStyle out;
  // The size must be known before the rest: the tracking, spacing, baseline and stroke below are
  // resolved at it.
  out.size = resolve_text_size(styles);
  // Without this the default family would stay in front of those the chain asks for.
  out.families.clear();
  for (std::string_view f : families_from_styles(styles)) out.families.emplace_back(f);
  out.fallback = text::fallback.get(styles);
  out.variant = variant_from_styles(styles);
  out.features = features_from_styles(styles);
  out.lang = text::lang.get(styles);
  out.region = text::region.get(styles);
  const AutoOr<WritingScript> script = text::script.get(styles);
  if (script.is_custom()) out.script = script.get();
  const TextDir dir = text::dir.get(styles);
  if (dir.is_custom()) out.dir = dir.get();
  const AutoOr<bool> hyphenate = text::hyphenate.get(styles);
  if (hyphenate.is_custom()) out.hyphenate = hyphenate.get();
  out.tracking = resolve_length(text::tracking.get(styles), out.size);
  const Rel spacing = text::spacing.get(styles);
  out.spacing_ratio = spacing.rel;
  out.spacing_abs = resolve_length(spacing.abs, out.size);
  out.baseline = resolve_length(text::baseline.get(styles), out.size);
  out.overhang = text::overhang.get(styles);
  out.cjk_latin_spacing = text::cjk_latin_spacing.get(styles).automatic;
  out.text_case = text::text_case.get(styles).value;
  out.fill = text::fill.get(styles).paint;
  if (const TextStroke stroke = text::stroke.get(styles); stroke.stroke)
    out.stroke = stroke_unwrap_or(resolve_stroke(*stroke.stroke, out.size));
  out.deco = text::deco.get(styles);
  for (const Meta& m : meta::data.get(styles)) {
    if (!std::holds_alternative<Meta::Elem>(m.v)) out.links.push_back(m);
  }
  out.top_edge = text::top_edge.get(styles);
  out.bottom_edge = text::bottom_edge.get(styles);
  return out;
}

void plain_chain_hash(Hasher& h, const StyleChain& chain) {
  for (const StyleChain* link = &chain; link; link = link->tail) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < link->len; ++i) {
      if (marks_located_only(link->head[i])) continue;
      hash_fields(h, style_entry_hash(link->head[i]));
      ++kept;
    }
    // The count closes the link, so the same entries split differently hash apart: links of 2 and
    // 1 entries write 2 and 1, one link of 3 writes 3. A link of marks alone writes nothing, as if
    // it were not there.
    if (kept) h.write_u64(kept);
  }
}

namespace {

// The styles a thread resolved last, by their chains' entries; the oldest gives way.
struct KeptStyles {
  static constexpr std::size_t kKept = 32;
  std::vector<std::pair<Hash128, TextStyle>> styles;
  std::size_t next = 0;  // the one to give way next, once all are taken
};

}  // namespace

TextStyle resolve_text_style_kept(const StyleChain& styles) {
  Hasher h;
  plain_chain_hash(h, styles);
  const Hash128 key = h.finish();
  thread_local KeptStyles kept;
  for (const auto& [at, style] : kept.styles)
    if (at == key) return style;
  TextStyle out = resolve_text_style(styles);
  if (kept.styles.size() < KeptStyles::kKept) {
    kept.styles.emplace_back(key, out);
  } else {
    // A ring: the 33rd style goes into slot 0, the 34th into slot 1, and after slot 31 the turn
    // comes back to 0. A hit does not renew an entry, so age counts from when it was stored.
    kept.styles[kept.next] = {key, out};
    kept.next = (kept.next + 1) % KeptStyles::kKept;
  }
  return out;
}

ParStyle resolve_par_style(const StyleChain& styles, const TextStyle& text) {
  ParStyle out;
  out.leading = resolve_length(par::leading.get(styles), text.size);
  out.justify = par::justify.get(styles);
  const AutoOr<Linebreaks> linebreaks = par::linebreaks.get(styles);
  if (linebreaks.is_custom()) out.linebreaks = linebreaks.get();
  out.first_line_indent = par::first_line_indent.get(styles);
  out.hanging_indent = resolve_length(par::hanging_indent.get(styles), text.size);
  if (const auto lines = par::hanging_lines.get(styles)) out.hanging_lines = static_cast<std::size_t>(lines->v);
  out.shrink = par::shrink.get(styles);
  return out;
}

}  // namespace zarvo
