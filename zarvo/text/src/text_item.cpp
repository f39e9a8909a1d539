#include "zarvo/text/text_item.h"

#include <algorithm>
#include <cmath>

#include "zarvo/foundations/repr.h"

namespace zarvo {

GlyphList::Iterator::Iterator(const GlyphList* list, std::size_t at) noexcept : list_(list), at_(at) {
  if (at == 0 || at >= list->size()) return;
  const auto& changes = list->span_changes_;
  span_run_ = static_cast<std::size_t>(
      std::upper_bound(changes.begin(), changes.end(), at, [](std::size_t i, const SpanRun& r) { return i < r.first; }) -
      changes.begin());
  const auto& offsets = list->offsets_;
  offset_ = static_cast<std::size_t>(
      std::lower_bound(offsets.begin(), offsets.end(), at, [](const Offset& o, std::size_t i) { return o.at < i; }) -
      offsets.begin());
}



GlyphList::GlyphList(std::initializer_list<Glyph> glyphs) {
  packed_.reserve(glyphs.size());
  for (const Glyph& g : glyphs) push_back(g);
}

const Glyph GlyphList::operator[](std::size_t i) const noexcept { return *Iterator(this, i); }


void GlyphList::set(std::size_t i, const Glyph& g) {
  std::vector<Glyph> all(begin(), end());
  all.at(i) = g;
  *this = GlyphList();
  packed_.reserve(all.size());
  for (const Glyph& each : all) push_back(each);
}

bool operator==(const GlyphList& a, const GlyphList& b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

Abs TextItem::width() const noexcept {
  double em = 0;
  for (const GlyphList::Packed& g : glyphs.packed()) em += g.x_advance;
  const double w = em * size.pt.get();
  return Abs::points(std::isfinite(w) ? w : 0.0);
}

bool operator==(const TextItem& a, const TextItem& b) {
  return a.font == b.font && a.size == b.size && a.fill == b.fill && a.stroke == b.stroke && a.lang == b.lang &&
         a.text == b.text && a.glyphs == b.glyphs;
}

void TextItem::hash_into(HashSink& sink) const {
  font.hash_into(sink);
  sink.write_f64(size.pt.get());
  fill.hash_into(sink);
  sink.write_bool(stroke.has_value());
  if (stroke) stroke->hash_into(sink);
  lang.hash_into(sink);
  sink.write_str(text);
  sink.write_size(glyphs.size());
  for (const Glyph& g : glyphs) {
    sink.write_u16(g.id);
    sink.write_f64(g.x_advance.v.get());
    sink.write_f64(g.x_offset.v.get());
    sink.write_u16(g.range_start);
    sink.write_u16(g.range_end);
    sink.write_u64(g.span.raw());
    sink.write_u16(g.span_offset);
  }
}

namespace {

// "gypsy" Linux Libertine 11pt width 25.3pt (the dump puts the item kind in front)
Str text_item_repr(const Record& rec) {
  const TextItem& t = static_cast<const TextItemRecord&>(rec).item;
  std::string out;
  out += std::string_view(str_repr(t.text));
  out += ' ';
  out += t.font.info().family;
  out += ' ';
  out += std::string_view(points_repr(t.size.pt.get()));
  out += " width ";
  out += std::string_view(points_repr(t.width().pt.get()));
  if (t.lang != kLangEnglish) {
    out += " lang ";
    out += t.lang.as_str();
  }
  if (!(t.fill == Paint())) {
    out += " fill ";
    out += std::string_view(value_repr(t.fill.to_value()));
  }
  if (t.stroke) out += " stroked";
  return Str(out);
}

}  // namespace

const RecordOps TextItemRecord::kOps = {
    .kind = "zarvo::text::TextItem",
    .destroy = destroy_record<TextItemRecord>,
    .hash = [](const Record& r, HashSink& sink) { static_cast<const TextItemRecord&>(r).item.hash_into(sink); },
    .repr = text_item_repr,
    .equals = [](const Record& a, const Record& b) {
      return static_cast<const TextItemRecord&>(a).item == static_cast<const TextItemRecord&>(b).item;
    },
};

FrameItem make_text_frame_item(TextItem item) {
  return FrameItem::text(Rc<TextItemRecord>::make(std::move(item)));
}

const TextItem& text_item_of(const FrameItem& item) noexcept {
  return static_cast<const TextItemRecord&>(item.payload()).item;
}

const TextItem* text_item_if(const FrameItem& item) noexcept {
  if (item.kind() != FrameItemKind::Text || item.payload().ops != &TextItemRecord::kOps) return nullptr;
  return &text_item_of(item);
}

}  // namespace zarvo
