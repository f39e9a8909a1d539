#include "zarvo/text/text_item.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "zarvo/foundations/repr.h"

namespace zarvo {

namespace {

bool is_positive_zero(double v) noexcept { return std::bit_cast<std::uint64_t>(v) == 0; }

}  // namespace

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

const Glyph GlyphList::Iterator::operator*() const noexcept {
  const Packed& p = list_->packed_[at_];
  Glyph g;
  g.id = p.id;
  g.range_start = p.range_start;
  g.range_end = p.range_end;
  g.span_offset = p.span_offset;
  g.x_advance = Em::of(p.x_advance);
  const auto& offsets = list_->offsets_;
  if (offset_ < offsets.size() && offsets[offset_].at == at_) g.x_offset = Em::of(offsets[offset_].x_offset);
  g.span = span_run_ == 0 ? list_->first_span_ : list_->span_changes_[span_run_ - 1].span();
  return g;
}

GlyphList::Iterator& GlyphList::Iterator::operator++() noexcept {
  ++at_;
  const auto& changes = list_->span_changes_;
  if (span_run_ < changes.size() && changes[span_run_].first <= at_) ++span_run_;
  const auto& offsets = list_->offsets_;
  if (offset_ < offsets.size() && offsets[offset_].at < at_) ++offset_;
  return *this;
}

GlyphList::GlyphList(std::initializer_list<Glyph> glyphs) {
  packed_.reserve(glyphs.size());
  for (const Glyph& g : glyphs) push_back(g);
}

const Glyph GlyphList::operator[](std::size_t i) const noexcept { return *Iterator(this, i); }

void GlyphList::push_back(const Glyph& g) {
  const auto at = static_cast<std::uint32_t>(packed_.size());
  const Span last = at == 0 ? g.span : span_changes_.empty() ? first_span_ : span_changes_.back().span();
  if (last != g.span) {
    const std::uint64_t raw = g.span.raw();
    span_changes_.push_back(SpanRun{at, static_cast<std::uint32_t>(raw), static_cast<std::uint32_t>(raw >> 32)});
  }
  packed_.push_back(Packed{g.id, g.range_start, g.range_end, g.span_offset, g.x_advance.v.get()});
  if (at == 0) first_span_ = g.span;
  if (!is_positive_zero(g.x_offset.v.get())) offsets_.push_back(Offset{at, g.x_offset.v.get()});
}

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
