// Text items: one text object per shaped run, glyphs shown by their two-byte codes, and the
// record of what each glyph stands for.

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "cff_charset.h"
#include "font.h"
#include "page.h"
#include "zarvo/text/text_item.h"

namespace zarvo::pdf {

bool pattern_tiles(const Paint& paint);

namespace {

// The advances of one font's glyphs as its tables give them, looked up once each: a page of
// text asks for the same few dozen glyphs over and over.
class AdvanceTable {
 public:
  // Makes the table the font's.
  void hold(const Font& font) {
    if (font_ && Font::ptr_eq(*font_, font)) return;
    font_.emplace(font);
    advances_.assign(font.glyph_count() + std::size_t{1}, kUnknown);
  }
  // The advance of a glyph of the font last held; none when the font has no such glyph.
  std::optional<double> of(std::uint16_t glyph) {
    if (glyph >= advances_.size()) return std::nullopt;  // beyond the glyph count
    double& slot = advances_[glyph];
    if (slot == kUnknown) {
      const auto advance = lookup(*font_, glyph);
      slot = advance ? *advance : kNone;
    }
    if (slot == kNone) return std::nullopt;
    return slot;
  }

 bool holds(const Font& font) const { return font_ && Font::ptr_eq(*font_, font); }

 private:
  static std::optional<double> lookup(const Font& font, std::uint16_t glyph) {
    const std::optional<Em> advance = font.x_advance(glyph);
    if (!advance) return std::nullopt;
    return advance->v.get();
  }
  // Markers no advance takes (advances are finite).
  static constexpr double kUnknown = std::numeric_limits<double>::infinity();
  static constexpr double kNone = -std::numeric_limits<double>::infinity();
  std::optional<Font> font_;
  std::vector<double> advances_;
};

AdvanceTable& advance_table(const Font& font) {
  // A few tables per thread, one per font last seen, so runs that alternate fonts keep theirs.
  thread_local std::array<AdvanceTable, 4> tables;
  thread_local std::size_t next = 0;
  for (AdvanceTable& t : tables)
    if (t.holds(font)) return t;
  return tables[next++ % tables.size()];
}

// A glyph code's byte inside a literal string.
inline char* put_code_byte(char* w, char c) {
  switch (c) {
    case '(': case ')': case '\\': *w++ = '\\'; *w++ = c; break;
    case '\r': *w++ = '\\'; *w++ = 'r'; break;
    case '\n': *w++ = '\\'; *w++ = 'n'; break;
    default: *w++ = c;
  }
  return w;
}

// The run as one TJ array: strings of two-byte codes, broken by an adjustment wherever the
// run's advances or offsets depart from the font's.
void write_tj(PdfPageContext& page, const TextItem& text, const CffCharset* charset) {
  page.content.raw("[");
  std::string& out = page.content.buffer();
  AdvanceTable& advances = advance_table(text.font);
  advances.hold(text.font);
  // At most, per glyph: a closed string, an adjustment, a new string and an escaped code.
  constexpr std::size_t kPerGlyph = 6 + kMaxF32Chars;
  const std::size_t start = out.size();
  out.resize_and_overwrite(start + kPerGlyph * text.glyphs.size() + 8, [&](char* base, std::size_t) {
    char* w = base + start;
    double adjust = 0;  // in em
    bool first = true;
    bool open = false;  // a string is being written
    for (const Glyph& g : text.glyphs) {
      page.prefetch_step();
      adjust += g.x_offset.v.get();
      if (adjust != 0) {
        if (open) {
          *w++ = ')';
          open = false;
        }
        if (!first) *w++ = ' ';
        first = false;
        w = write_f32(w, static_cast<float>(adjust) * -1000.0f);
        adjust = 0;
      }
      if (!open) {
        if (!first) *w++ = ' ';
        first = false;
        *w++ = '(';
        open = true;
      }
      const std::uint16_t code = charset ? charset->cid(g.id) : g.id;
      w = put_code_byte(w, static_cast<char>(code >> 8));
      w = put_code_byte(w, static_cast<char>(code & 0xFF));
      if (const std::optional<double> advance = advances.of(g.id)) adjust += g.x_advance.v.get() - *advance;
      adjust -= g.x_offset.v.get();
      if (std::isnan(adjust) || std::isinf(adjust)) adjust = 0;
    }
    if (open) *w++ = ')';
    for (char c : std::string_view("] TJ\n")) *w++ = c;
    return static_cast<std::size_t>(w - base);
  });
  page.content.mark_fresh();
}

}  // namespace

void write_text_item(PdfPageContext& page, Point pos, const FrameItem& item) {
  const TextItem* text = text_item_if(item);
  if (!text) return;
  WalkResources& res = page.res;
  if (!pattern_tiles(text->fill) || (text->stroke && !pattern_tiles(text->stroke->paint))) {
    page.warn("a tiling pattern without a tiling step was left out");
    return;
  }
  const float x = static_cast<float>(pos.x.pt.get()), y = static_cast<float>(pos.y.pt.get());

  res.count_language(text->lang.as_str(), text->glyphs.size());
  std::size_t font_index = 0;
  const CffCharset* charset = nullptr;
  {
    DraftFont& font = res.font(text->font, font_index);
    charset = font.charset;
    const std::string_view all = text->text.view();
    for (const Glyph& g : text->glyphs) {
      std::uint64_t& word = font.seen[g.id >> 6];
      const std::uint64_t bit = std::uint64_t{1} << (g.id & 63);
      if (word & bit) continue;
      word |= bit;
      const std::size_t start = std::min<std::size_t>(g.range_start, all.size());
      const std::size_t end = std::clamp<std::size_t>(g.range_end, start, all.size());
      font.glyphs.emplace_back(g.id, std::string(all.substr(start, end - start)));
    }
  }
  // (A pattern fill walks its tile, which may add fonts: `font` is not used past here.)
  const FixedStroke* stroke = text->stroke ? &*text->stroke : nullptr;
  // Only gradients and patterns are placed by the transforms.
  const bool solid = text->fill.kind() == PaintKind::Solid && (!stroke || stroke->paint.kind() == PaintKind::Solid);
  const PaintTransforms pt = solid ? PaintTransforms{} : page.paint_transforms(pos, Size{});
  set_fill(page, text->fill, OnText::Yes, pt);
  std::uint8_t mode = 0;
  if (stroke_is_drawn(stroke)) {
    set_stroke(page, *stroke, OnText::Yes, pt);
    mode = 2;
  }
  if (page.state.text_rendering_mode != mode) {
    page.content.i(mode).op("Tr");
    page.state.text_rendering_mode = mode;
  }
  const FontState font{font_index, text->size};
  if (page.state.font != font) {
    page.resource_operand(ResourceKind::Font, font_index);
    page.content.f(static_cast<float>(text->size.pt.get())).op("Tf");
    page.state.font = font;
  }
  page.set_opacities(stroke, &text->fill);
  page.content.op("BT");
  page.content.raw("1 0 0 -1").f(x).f(y).op("Tm");
  write_tj(page, *text, charset);
  page.content.op("ET");
}

}  // namespace zarvo::pdf
