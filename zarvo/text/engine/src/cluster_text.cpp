#include "cluster_text.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <optional>

namespace zarvo {

namespace {

struct ClusterChar {
  std::uint32_t start, end;
  char32_t c;
  std::optional<std::size_t> glyph;  // the glyph that stands for it
};

void share_cluster(std::span<const RunGlyph> cluster, std::string_view text, std::uint32_t base,
                   std::span<GlyphTextRange> out) {
  std::uint32_t start = cluster.front().start, end = start;
  for (const RunGlyph& g : cluster) end = std::max(end, g.end);
  std::vector<ClusterChar> chars;
  const std::size_t lo = std::min<std::size_t>(start - std::min(start, base), text.size());
  const std::size_t hi = std::clamp<std::size_t>(end - std::min(end, base), lo, text.size());
  for (std::size_t i = lo; i < hi;) {
    const std::size_t at = i;
    UChar32 c;
    U8_NEXT(text.data(), i, hi, c);
    chars.push_back({base + static_cast<std::uint32_t>(at), base + static_cast<std::uint32_t>(i),
                     c < 0 ? U'\uFFFD' : static_cast<char32_t>(c), std::nullopt});
  }
  std::vector<bool> owns(cluster.size(), false);
  for (std::size_t k = 0; k < cluster.size(); ++k) {
    for (ClusterChar& ch : chars) {
      if (ch.glyph || cluster[k].font->glyph_of(ch.c) != std::optional<std::uint16_t>(cluster[k].glyph_id)) continue;
      ch.glyph = k;
      owns[k] = true;
      out[k] = {ch.start, ch.end};
      break;
    }
  }
  for (std::size_t k = 0; k < cluster.size(); ++k)
    if (!owns[k]) out[k] = {end, end};
  const auto rest = std::find(owns.begin(), owns.end(), false);
  if (rest != owns.end()) {
    // What remains, from its first character to its last, for the first glyph without one;
    // but where the others without one are marks (no advance) and the last has an advance,
    // for the last: the marks are pieces that shaping moved ahead (the ring of a vowel drawn
    // before a tone mark), and the last stands in the vowel's place.
    std::size_t k = static_cast<std::size_t>(rest - owns.begin()), last = k, without = 0;
    bool marks = true;
    for (std::size_t i = k; i < cluster.size(); ++i) {
      if (owns[i]) continue;
      if (without++ > 0) marks = marks && cluster[last].x_advance.v.get() == 0;
      last = i;
    }
    const bool moved = without > 1 && marks && cluster[last].x_advance.v.get() != 0;
    if (moved) k = last;
    std::optional<GlyphTextRange> span;
    for (const ClusterChar& ch : chars)
      if (!ch.glyph) span = GlyphTextRange{span ? span->start : ch.start, ch.end};
    if (span) out[k] = *span;
    out[k].takes_rest = span && moved;
    return;
  }
  // Every glyph shows a character of its own: the others (a joiner, a variation selector) go
  // with their neighbour, whose range grows over them.
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i].glyph) continue;
    std::size_t n = i;
    while (n > 0 && !chars[n].glyph) --n;
    if (!chars[n].glyph) {
      n = i;
      while (n < chars.size() && !chars[n].glyph) ++n;
    }
    if (n >= chars.size() || !chars[n].glyph) return;
    GlyphTextRange& r = out[*chars[n].glyph];
    r = {std::min(r.start, chars[i].start), std::max(r.end, chars[i].end)};
  }
}

}  // namespace

std::vector<GlyphTextRange> glyph_text_ranges(std::span<const RunGlyph> glyphs, std::string_view text, std::uint32_t base) {
  std::vector<GlyphTextRange> out(glyphs.size());
  for (std::size_t i = 0; i < glyphs.size();) {
    std::size_t j = i + 1;
    while (j < glyphs.size() && glyphs[j].start == glyphs[i].start) ++j;
    if (j - i == 1) {
      out[i] = {glyphs[i].start, glyphs[i].end};
    } else {
      share_cluster(glyphs.subspan(i, j - i), text, base, std::span(out).subspan(i, j - i));
    }
    i = j;
  }
  return out;
}

}  // namespace zarvo
