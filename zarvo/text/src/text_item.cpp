#include "zarvo/text/text_item.h"

#include <algorithm>
#include <cmath>

#include "zarvo/foundations/repr.h"

namespace zarvo {

GlyphList::Iterator::Iterator(const GlyphList* list, std::size_t at) noexcept
    : list_(list), at_(static_cast<std::uint32_t>(at)) {
  const Lists* lists = list->lists_.get();
  if (at == 0 || at >= list->size() || !lists) return;
  const auto& changes = lists->span_changes;
  span_run_ = static_cast<std::uint32_t>(
      std::upper_bound(changes.begin(), changes.end(), at, [](std::size_t i, const SpanRun& r) { return i < r.first; }) -
      changes.begin());
  const auto first_at_or_after = [&](const std::vector<Listed>& listed) {
    return static_cast<std::uint32_t>(
        std::lower_bound(listed.begin(), listed.end(), at, [](const Listed& l, std::size_t i) { return l.at < i; }) -
        listed.begin());
  };
  offset_ = first_at_or_after(lists->offsets);
  advance_ = first_at_or_after(lists->advances);
}

GlyphList::GlyphList(std::initializer_list<Glyph> glyphs) {
  packed_.reserve(glyphs.size());
  for (const Glyph& g : glyphs) push_back(g);
}

GlyphList::GlyphList(const GlyphList& other)
    : packed_(other.packed_),
      lists_(other.lists_ ? std::make_unique<Lists>(*other.lists_) : nullptr),
      first_span_(other.first_span_),
      first_step_(other.first_step_),
      units_per_em_(other.units_per_em_) {}

GlyphList& GlyphList::operator=(const GlyphList& other) {
  if (this != &other) *this = GlyphList(other);
  return *this;
}

const Glyph GlyphList::operator[](std::size_t i) const noexcept { return *Iterator(this, i); }

double GlyphList::advance_sum() const noexcept {
  double em = 0;
  for (const Glyph& g : *this) em += g.x_advance.v.get();
  return em;
}

void GlyphList::set_units_per_em(double units_per_em) noexcept {
  if (!packed_.empty()) return;  // the glyphs pushed already keep what they were packed with
  const bool whole = units_per_em >= 1 && units_per_em <= 16384 && units_per_em == std::floor(units_per_em);
  units_per_em_ = whole ? static_cast<std::uint16_t>(units_per_em) : 0;
}

void GlyphList::set(std::size_t i, const Glyph& g) {
  std::vector<Glyph> all(begin(), end());
  all.at(i) = g;
  const std::uint16_t units = units_per_em_;
  *this = GlyphList();
  units_per_em_ = units;
  packed_.reserve(all.size());
  for (const Glyph& each : all) push_back(each);
}

bool operator==(const GlyphList& a, const GlyphList& b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

Abs TextItem::width() const noexcept {
  const double w = glyphs.advance_sum() * size.pt.get();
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
