#include "copied_text.h"

#include <algorithm>
#include <optional>

namespace zarvo::pdf {

namespace {

// One glyph and the piece of the run's text it stands for.
struct Piece {
  std::uint16_t id, start, end;
  bool empty() const { return start == end; }
};

}  // namespace

void copied_text_stretches(const TextItem& text, std::vector<CopiedText>& out) {
  thread_local std::vector<Piece> pieces;
  // Per glyph, how far into the text the glyphs from it on reach back (left to right: the
  // least start; right to left: the greatest end).
  thread_local std::vector<std::uint16_t> reach_after;
  const auto size = static_cast<std::uint16_t>(std::min<std::size_t>(text.text.size(), 0xFFFF));
  pieces.clear();
  for (const Glyph& g : text.glyphs) {
    const std::uint16_t start = std::min(g.range_start, size);
    pieces.push_back(Piece{g.id, start, std::clamp(g.range_end, start, size)});
  }
  const std::size_t n = pieces.size();
  if (n == 0) return;
  const bool rtl = pieces.front().start > pieces.back().start;
  // The hyphen that a line break adds stands for no text and copies out as the hyphen it shows.
  const bool hyphen_at_end =
      pieces.back().empty() && text.font.glyph_of(U'-') == std::optional<std::uint16_t>(pieces.back().id);
  // Any other glyph without text is drawn for the cluster before it; at the start of the run,
  // for one of the run before, so it is left to the map there.
  const auto attached = [&](std::size_t k) { return pieces[k].empty() && !(hyphen_at_end && k + 1 == n); };
  reach_after.resize(n);
  reach_after[n - 1] = rtl ? pieces[n - 1].end : pieces[n - 1].start;
  for (std::size_t k = n - 1; k-- > 0;)
    reach_after[k] = rtl ? std::max(reach_after[k + 1], pieces[k].end) : std::min(reach_after[k + 1], pieces[k].start);

  const std::size_t first_out = out.size();
  // The glyphs [b, e), one or more clusters whose text no glyph outside them has.
  const auto unit = [&](std::size_t b, std::size_t e) {
    std::uint16_t lo = pieces[b].start, hi = pieces[b].end, at = pieces[b].start;
    std::size_t shown = 0;
    bool keeps = true;  // the map gives the text back
    for (std::size_t k = b; k < e; ++k) {
      const Piece& p = pieces[k];
      lo = std::min(lo, p.start);
      hi = std::max(hi, p.end);
      keeps = keeps && p.id != 0 && !attached(k);
      // Left to right, each glyph takes up the text where the one before it left off; right
      // to left, readers put the glyphs of a cluster in order, so the text need only be there
      // once.
      if (!rtl) keeps = keeps && p.start == at;
      at = p.end;
      shown += p.end - p.start;
    }
    if (!rtl) keeps = keeps && pieces[b].start == lo;
    keeps = keeps && shown == std::size_t{hi} - lo;
    // (A stretch that stands for no text is left to the map: readers place an empty actual
    // text badly, and copy out nothing for it at best.)
    if (keeps || lo == hi) return;
    const auto begin = static_cast<std::uint32_t>(b), end = static_cast<std::uint32_t>(e);
    // Left to right, stretches that follow each other in the text and on the line are one.
    if (!rtl && out.size() > first_out && out.back().end == begin && out.back().text_end == lo) {
      out.back().end = end;
      out.back().text_end = hi;
      return;
    }
    out.push_back(CopiedText{begin, end, lo, hi});
  };

  // Cut the run before glyph j where the glyphs before it and those from it on stand for the
  // text on either side of one point, keeping a glyph without text with its cluster.
  std::uint16_t reach = rtl ? size : 0;  // of the glyphs so far: right to left the least start, else the greatest end
  std::size_t b = 0;
  for (std::size_t j = 0; j < n; ++j) {
    reach = rtl ? std::min(reach, pieces[j].start) : std::max(reach, pieces[j].end);
    const bool leading = b == 0 && attached(j);  // of the glyphs without text that start the run
    if (j + 1 < n && !leading) {
      if (attached(j + 1)) continue;
      if (rtl ? reach < reach_after[j + 1] : reach > reach_after[j + 1]) continue;
    }
    if (leading) {
      if (j + 1 < n && attached(j + 1)) continue;
      b = j + 1;  // (they stand for no text here)
      continue;
    }
    unit(b, j + 1);
    b = j + 1;
  }
}

}  // namespace zarvo::pdf
