#include "line_commit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "cluster_text.h"
#include "zarvo/eval/eval.h"
#include "zarvo/eval/tracer.h"
#include "zarvo/foundations/elements/meta.h"
#include "zarvo/text/engine/utf16_text.h"
#include "zarvo/text/par_layout.h"
#include "zarvo/text/text_item.h"

namespace zarvo {
namespace {

double ev(Em e) { return e.v.get(); }
double nan0(double v) { return std::isnan(v) ? 0.0 : v; }

// One logical piece of a line: a middle item of the paragraph or a run of the line's own.
struct Piece {
  std::size_t start = 0;
  std::size_t len = 0;
  const InlineItem* item = nullptr;
  const ShapedRun* run = nullptr;
};

struct LineBuilder {
  Abs offset;
  Abs top;
  Abs bottom;
  std::vector<std::pair<Abs, Frame>> pushed;

  void push(Frame frame) {
    const Abs baseline = frame_baseline(frame);
    top = abs_max(top, baseline);
    bottom = abs_max(bottom, frame.height() - baseline);
    const Abs w = frame.width();
    pushed.emplace_back(offset, std::move(frame));
    offset = offset + w;
  }
};

// The pieces in visual order. Each piece is placed once, in the run that holds its first byte
// (a zero-length piece or one past the trimmed end goes with the line's last byte), so that
// nothing at a mixed-direction line end is lost.
std::vector<const Piece*> visual_order(const PreparedPar& par, const ParLine& line, const std::vector<Piece>& pieces,
                                       bool* starts_rtl) {
  std::vector<const Piece*> out;
  *starts_rtl = false;
  if (line.text_start >= line.text_end || !par.bidi) {
    for (const Piece& p : pieces) out.push_back(&p);
    return out;
  }
  *starts_rtl = (par.bidi->paragraph_at(line.text_start).level & 1) != 0;
  if (!par.bidi->has_rtl()) {
    for (const Piece& p : pieces) out.push_back(&p);
    return out;
  }
  const std::vector<VisualRun> runs = par.bidi->visual_runs(line.text_start, line.text_end);
  std::vector<std::size_t> run_of(pieces.size(), 0);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::size_t anchor = std::clamp(pieces[i].start, line.text_start, line.text_end - 1);
    for (std::size_t r = 0; r < runs.size(); ++r)
      if (runs[r].start <= anchor && anchor < runs[r].end) run_of[i] = r;
  }
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::size_t first = out.size();
    for (std::size_t i = 0; i < pieces.size(); ++i)
      if (run_of[i] == r) out.push_back(&pieces[i]);
    if (runs[r].rtl()) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  }
  return out;
}

// The top edge at a glyph, in points above the baseline (bounds without a glyph count as 0).
Abs top_edge_at(const TopEdge& edge, const Font& font, std::optional<std::uint16_t> glyph, Abs size) {
  if (const Length* l = std::get_if<Length>(&edge)) return l->abs + finite_product(ev(l->em), size);
  const FontMetrics& m = font.metrics();
  switch (std::get<TopEdgeMetric>(edge)) {
    case TopEdgeMetric::Ascender: return finite_product(ev(m.ascender), size);
    case TopEdgeMetric::CapHeight: return finite_product(ev(m.cap_height), size);
    case TopEdgeMetric::XHeight: return finite_product(ev(m.x_height), size);
    case TopEdgeMetric::Baseline: return Abs::zero();
    case TopEdgeMetric::Bounds: {
      const auto b = glyph ? font.glyph_bounds(*glyph) : std::nullopt;
      return b ? finite_product(b->y_max / font.units_per_em(), size) : Abs::zero();
    }
  }
  return Abs::zero();
}

// The bottom edge, as a signed height above the baseline.
Abs bottom_edge_at(const BottomEdge& edge, const Font& font, std::optional<std::uint16_t> glyph, Abs size) {
  if (const Length* l = std::get_if<Length>(&edge)) return l->abs + finite_product(ev(l->em), size);
  switch (std::get<BottomEdgeMetric>(edge)) {
    case BottomEdgeMetric::Descender: return finite_product(ev(font.metrics().descender), size);
    case BottomEdgeMetric::Baseline: return Abs::zero();
    case BottomEdgeMetric::Bounds: {
      const auto b = glyph ? font.glyph_bounds(*glyph) : std::nullopt;
      return b ? finite_product(b->y_min / font.units_per_em(), size) : Abs::zero();
    }
  }
  return Abs::zero();
}

Abs hang_amount(const RunGlyph& g, Abs size) { return finite_product(hang_factor(g.c) * ev(g.x_advance), size); }

// Less than this past the measure is rounding, not an overflow anyone could see.
constexpr double kOverflowTolerancePt = 0.05;
constexpr std::size_t kOverflowQuoteBytes = 40;

// The inline box or equation that the piece holding a byte of the line was laid out from.
const Content* source_at(const std::vector<Piece>& pieces, std::size_t byte) {
  for (const Piece& p : pieces) {
    if (byte < p.start || byte >= p.start + p.len || !p.item) continue;
    const auto* frame = std::get_if<FrameInlineItem>(&p.item->v);
    return frame ? frame->source : nullptr;
  }
  return nullptr;
}

// The author hears of a line that runs out of its measure, with its opening words, at the span
// of its first piece that has one (the page that shows that piece is the line's page): a
// character's, or an inline box's or equation's own. A box or an equation is quoted by its
// text, not by the character that stands for it in the paragraph's text.
void warn_line_overflow(Engine& engine, const PreparedPar& par, const ParLine& line, const std::vector<Piece>& pieces,
                        Abs overflow) {
  if (!engine.tracer) return;
  Span span = Span::detached();
  for (const Piece& p : pieces) {
    if (p.run) {
      for (const RunGlyph& g : p.run->glyphs())
        if (!g.span.is_detached()) {
          span = g.span;
          break;
        }
    } else if (p.item && std::holds_alternative<FrameInlineItem>(p.item->v) && p.len > 0) {
      span = par.spans.lookup(static_cast<std::uint32_t>(p.start)).first;
    }
    if (!span.is_detached()) break;
  }
  std::string_view text = par.slice(line.text_start, line.text_end);
  std::string quote;
  bool cut = false;
  auto add = [&](std::string_view part) {
    for (std::size_t at = 0; at < part.size() && !cut;) {
      const std::size_t len = std::max<std::size_t>(decode_utf8_at(part, at).len, 1);
      if (quote.size() + len > kOverflowQuoteBytes) {
        quote += "\u2026";
        cut = true;
        break;
      }
      quote.append(part.substr(at, len));
      at += len;
    }
  };
  for (std::size_t at = 0; at < text.size() && !cut;) {
    const auto [c, len] = decode_utf8_at(text, at);
    const Content* source = c == U'\uFFFC' ? source_at(pieces, line.text_start + at) : nullptr;
    if (source) add(content_plain_text(*source).view());
    else add(text.substr(at, len));
    at += std::max<std::size_t>(len, 1);
  }
  char amount[32];
  std::snprintf(amount, sizeof amount, "%.1f", overflow.pt.get());
  tracer_warn_tracked(*engine.tracer, warning_at(span, std::string(kLineOverflowWarning) + " by " + amount + "pt: \"" +
                                                           quote + "\""));
}

}  // namespace

double hang_factor(char32_t c) noexcept {
  switch (c) {
    case U',': case U'.': return 0.8;
    case U'-': return 0.55;
    case U':': case U';': return 0.3;
    case U'\u060C': case U'\u06D4': return 0.4;
    case U'\u2013': case U'\u2014': return 0.2;
    default: return 0.0;
  }
}

Frame build_shaped_text(const ShapedRun& run, double ratio, Abs extra, const FontSource* fonts) {
  const TextStyle& style = *run.style;
  const Abs size = run.size();
  const double sz = size.pt.get();
  // 1. Measure: the text's top and bottom edges over its glyphs.
  Abs top, bottom;
  // Edges from the font's metrics are the same for every glyph of a font.
  const auto* top_metric = std::get_if<TopEdgeMetric>(&style.top_edge);
  const auto* bottom_metric = std::get_if<BottomEdgeMetric>(&style.bottom_edge);
  const bool per_glyph = (top_metric && *top_metric == TopEdgeMetric::Bounds) ||
                         (bottom_metric && *bottom_metric == BottomEdgeMetric::Bounds);
  const auto same_item = [](const RunGlyph& a, const RunGlyph& b) {
    return (a.font == b.font || font_eq(*a.font, *b.font)) && a.y_offset == b.y_offset;
  };
  // The items (runs of one font and one vertical offset) are counted on the way, and clusters
  // of several glyphs looked for.
  std::size_t items = 0;
  const RunGlyph* before = nullptr;
  bool shared = false;  // two glyphs of one cluster (a letter and its marks)
  const Font* measured = nullptr;
  for (const RunGlyph& g : run.glyphs()) {
    items += !before || !same_item(*before, g);
    shared = shared || (before && before->start == g.start);
    before = &g;
    if (!per_glyph && g.font == measured) continue;
    measured = g.font;
    top = abs_max(top, top_edge_at(style.top_edge, *g.font, g.glyph_id, size));
    bottom = abs_max(bottom, -bottom_edge_at(style.bottom_edge, *g.font, g.glyph_id, size));
  }
  if (run.glyphs().empty() && fonts) {
    // An empty run still has the height of the first font its families give.
    for (const std::string& family : style.families) {
      const auto index = fonts->book().select(family, style.variant);
      if (!index) continue;
      if (auto font = fonts->font(*index)) {
        top = top_edge_at(style.top_edge, *font, std::nullopt, size);
        bottom = -bottom_edge_at(style.bottom_edge, *font, std::nullopt, size);
        break;
      }
    }
  }
  // 2. The frame.
  Frame frame = frame_new(Size{{run.width, top + bottom}}, FrameKind::Soft);
  frame.set_baseline(top);
  const Abs shift = style.baseline;
  ratio = nan0(ratio);
  const double extra_em = std::isfinite(extra.pt.get() / sz) ? extra.pt.get() / sz : 0.0;
  // 4. Text items: runs of one font and one vertical offset.
  Abs x;
  Abs grown;
  const auto glyphs = run.glyphs();
  // Room for the items and their decorations, no more: a book keeps a frame like this for
  // every line, most of them with one item.
  frame_reserve(frame, items * (1 + style.deco.list.size()));
  // Justification reads the room to shrink or the room to stretch, by the ratio's sign.
  const bool shrinking = ratio < 0;
  // What each glyph stands for in the text, where a cluster has several glyphs (rare: marks
  // and their letters); otherwise its cluster.
  const std::vector<GlyphTextRange> shares =
      shared ? glyph_text_ranges(glyphs, run.text, run.base) : std::vector<GlyphTextRange>();
  const auto text_range = [&](std::size_t k) {
    return shares.empty() ? GlyphTextRange{glyphs[k].start, glyphs[k].end} : shares[k];
  };
  for (std::size_t i = 0; i < glyphs.size();) {
    // The item's glyphs and the text their clusters cover.
    std::size_t j = i + 1;
    std::uint32_t lo = text_range(i).start, hi = text_range(i).end;
    for (; j < glyphs.size() && same_item(glyphs[j], glyphs[i]) && !(!shares.empty() && shares[j].takes_rest); ++j) {
      lo = std::min(lo, text_range(j).start);
      hi = std::max(hi, text_range(j).end);
    }
    TextItem item{*glyphs[i].font, size, style.fill, style.stroke, style.lang, Str(), {}};
    const std::size_t text_lo = std::clamp<std::size_t>(lo - run.base, 0, run.text.size());
    const std::size_t text_hi = std::clamp<std::size_t>(hi - run.base, text_lo, run.text.size());
    item.text = Str(run.text.substr(text_lo, text_hi - text_lo));
    double item_width_em = 0;
    GlyphList::Builder list(glyphs[i].font->units_per_em());
    for (std::size_t k = i; k < j; ++k) {
      const RunGlyph& g = glyphs[k];
      // 5. Justification of one glyph.
      const Adjustability& a = g.adjustability;
      const double left = nan0((shrinking ? ev(a.shrink_left) : ev(a.stretch_left)) * ratio);
      double right = (shrinking ? ev(a.shrink_right) : ev(a.stretch_right)) * ratio;
      if (g.justifiable) right += extra_em;
      right = nan0(right);
      // Nothing to grow by (a zero of either sign) leaves the sum as it is: it starts at a
      // positive zero, which no sum of finite lengths turns negative.
      if (left != 0 || right != 0) grown = grown + finite_product(left, size) + finite_product(right, size);
      Glyph out;
      out.id = g.glyph_id;
      out.x_advance = Em::of(ev(g.x_advance) + left + right);
      out.x_offset = Em::of(ev(g.x_offset) + left);
      const GlyphTextRange range = text_range(k);
      out.range_start = static_cast<std::uint16_t>(std::min<std::uint32_t>(range.start - lo, 0xFFFF));
      out.range_end = static_cast<std::uint16_t>(std::min<std::uint32_t>(range.end - lo, 0xFFFF));
      out.span = g.span;
      out.span_offset = g.span_offset;
      item_width_em += ev(out.x_advance);
      list.push_back(out);
    }
    item.glyphs = list.finish();
    const Point pos{{x, top + shift - finite_product(ev(glyphs[i].y_offset), size)}};
    const Abs item_width = finite_product(nan0(item_width_em), size);
    if (style.deco.list.empty()) {
      frame_push(frame, pos, make_text_frame_item(std::move(item)));
    } else {
      // Underlines, strikes, overlines and highlights follow the item they mark; each one
      // puts itself above the text or beneath everything.
      const TextItem marked = item;
      frame_push(frame, pos, make_text_frame_item(std::move(item)));
      for (const Decoration& deco : style.deco.list) draw_decoration(frame, deco, marked, item_width, shift, pos);
    }
    x = x + item_width;
    i = j;
  }
  frame.set_size(Size{{run.width + grown, top + bottom}});
  if (!style.links.empty()) frame_prepend_multiple(frame, style.links.as_span());
  return frame;
}

SourceResult<Frame> commit_line(Engine& engine, const PreparedPar& par, const ParLine& line, Abs width, Abs full,
                                bool shrink, const FontSource* fonts, std::size_t index) {
  const Abs indent = par.indent_of(index);
  // 1. The space left.
  Abs remaining = width - line.width - indent;

  // The line's pieces in logical order; edge runs get their changes now.
  std::optional<ShapedRun> first_run, last_run;
  std::vector<Piece> pieces;
  if (line.start_run) {
    first_run = line.start_run->materialize();
    pieces.push_back({first_run->base, first_run->text.size(), nullptr, &*first_run});
  }
  for (std::size_t i = line.middle_begin; i < line.middle_end; ++i) {
    const InlineItem& item = par.items[i];
    pieces.push_back({par.item_starts[i], item.len, &item, item.text()});
  }
  if (line.end_run) {
    last_run = line.end_run->materialize();
    pieces.push_back({last_run->base, last_run->text.size(), nullptr, &*last_run});
  }

  // 2. Visual order.
  bool starts_rtl = false;
  const std::vector<const Piece*> visual = visual_order(par, line, pieces, &starts_rtl);
  LineBuilder b;
  // 3. The hanging indent.
  if (!starts_rtl) b.offset = b.offset + indent;

  // 4.-5. Hanging punctuation. A run may have no glyphs at all (no font could draw its text):
  // nothing of it hangs.
  const bool several = visual.size() > 1;
  if (!visual.empty()) {
    if (const ShapedRun* run = visual.front()->run; run && run->rtl && run->style->overhang && !run->empty() &&
                                                    (several || run->glyphs().size() > 1)) {
      const Abs amount = hang_amount(run->glyphs().front(), run->size());
      b.offset = b.offset - amount;
      remaining = remaining + amount;
    }
    if (const ShapedRun* run = visual.back()->run; run && !run->rtl && run->style->overhang && !run->empty() &&
                                                   (several || run->glyphs().size() > 1)) {
      remaining = remaining + hang_amount(run->glyphs().back(), run->size());
    }
  }

  // 6. Justification.
  const double fr = line.fr();
  const Abs shrink_total = line.shrinkability();
  const Abs stretch_total = line.stretchability();
  double ratio = 0;
  Abs extra;
  if (remaining < Abs::zero() && shrink_total > Abs::zero() && shrink) {
    ratio = std::max(nan0(remaining.pt.get() / shrink_total.pt.get()), -1.0);
    remaining = abs_min(remaining + shrink_total, Abs::zero());
  } else if (fr == 0 && line.justified) {
    if (stretch_total > Abs::zero()) {
      ratio = std::min(nan0(remaining.pt.get() / stretch_total.pt.get()), 1.0);
      remaining = abs_max(remaining - stretch_total, Abs::zero());
    }
    const std::size_t justifiables = line.justifiables();
    if (justifiables > 0 && remaining > Abs::zero()) {
      extra = remaining / static_cast<double>(justifiables);
      remaining = Abs::zero();
    }
  }

  // What is still missing overflows the measure.
  if (remaining.pt.get() < -kOverflowTolerancePt) warn_line_overflow(engine, par, line, pieces, -remaining);

  // 7. The items.
  for (const Piece* p : visual) {
    if (p->run) {
      Frame frame = build_shaped_text(*p->run, ratio, extra, fonts);
      b.push(std::move(frame));
      continue;
    }
    const InlineItem& item = *p->item;
    if (const auto* s = std::get_if<FixedSpacingItem>(&item.v)) {
      b.offset = b.offset + s->amount;
    } else if (const auto* f = std::get_if<FrSpacingItem>(&item.v)) {
      const double share = f->fr / fr;
      Abs amount;
      if (std::isfinite(share) && abs_is_finite(remaining))
        amount = abs_max(finite_product(share, remaining), Abs::zero());
      if (f->box && f->styles) {
        // The box fills its share: its fractional width is the whole of the region it gets.
        auto frame = layout_inline_box(*f->box, engine, *f->styles, Size{{amount, full}});
        if (!frame) return std::unexpected(std::move(frame.error()));
        // The box carries the metadata of its styles (a link over an outline entry's fill).
        if (frame->has_items()) {
          const CowVec<Meta> metas = meta::data.get(*f->styles);
          frame_prepend_multiple(*frame, metas.as_span());
        }
        frame_translate(*frame, Point{{Abs::zero(), f->baseline}});
        b.push(std::move(*frame));
      } else {
        b.offset = b.offset + amount;
      }
    } else if (const auto* fi = std::get_if<FrameInlineItem>(&item.v)) {
      b.push(fi->frame);
    } else if (const auto* m = std::get_if<MetaInlineItem>(&item.v)) {
      b.push(m->frame);
    }
  }
  // 8. Fractional items took what was left.
  if (fr != 0) remaining = Abs::zero();

  // 9. The line frame.
  Frame out = frame_new(Size{{width, b.top + b.bottom}}, FrameKind::Soft);
  out.set_baseline(b.top);
  const Abs shift = fixed_alignment_position(par.align, remaining);
  for (auto& [x, frame] : b.pushed) {
    const Point pos{{x + shift, b.top - frame_baseline(frame)}};
    frame_push_frame(out, pos, std::move(frame));
  }
  return out;
}

SourceResult<Fragment> finalize_paragraph(Engine& engine, const PreparedPar& par, const std::vector<ParLine>& lines,
                                          Size region, bool expand, bool shrink, const FontSource* fonts) {
  // 1. Width.
  Abs width;
  const bool any_fr = std::any_of(lines.begin(), lines.end(), [](const ParLine& l) { return l.fr() != 0; });
  if (abs_is_finite(region.x) && (expand || any_fr)) {
    width = region.x;
  } else {
    Abs widest;
    for (std::size_t i = 0; i < lines.size(); ++i) widest = abs_max(widest, par.indent_of(i) + lines[i].width);
    width = abs_min(region.x, lines.empty() ? Abs::zero() : widest);
  }
  // 2. Every line.
  Fragment frames;
  frames.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto frame = commit_line(engine, par, lines[i], width, region.y, shrink, fonts, i);
    if (!frame) return std::unexpected(std::move(frame.error()));
    frames.push_back(std::move(*frame));
  }
  auto merge = [&](Frame& first, Frame second) {
    const Abs y = first.height() + par.leading;
    const Abs h = y + second.height();
    frame_push_frame(first, Point{{Abs::zero(), y}}, std::move(second));
    first.set_size(Size{{first.width(), h}});
  };
  // 3. The first two lines stay together. So do the lines an indent of some lines makes room
  //    for (the lines beside a drop cap): a page break among them would leave the cap behind.
  const std::size_t together = par.hanging_lines && !par.hanging_indent.is_zero() ? *par.hanging_lines : 1;
  for (std::size_t k = 0; k < together && frames.size() >= 2 && frames[1].has_items(); ++k) {
    Frame second = std::move(frames[1]);
    frames.erase(frames.begin() + 1);
    merge(frames[0], std::move(second));
  }
  if (frames.size() == 1) return frames;
  // 4. So do the last two.
  if (frames.size() >= 2 && frames[frames.size() - 2].has_items()) {
    Frame last = std::move(frames.back());
    frames.pop_back();
    merge(frames.back(), std::move(last));
  }
  return frames;
}

}  // namespace zarvo
