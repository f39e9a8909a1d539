#pragma once

// A run of shaped glyphs of one font and size, as laid-out frames hold it: the frame's text
// item is a shared record around a `TextItem`, made with `make_text_frame_item` and read with
// `text_item_of`.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/geom.h"
#include "zarvo/layout/frame.h"
#include "zarvo/text/font.h"
#include "zarvo/text/lang.h"
#include "zarvo/visualize/fixed_stroke.h"
#include "zarvo/visualize/paint.h"

namespace zarvo {

// One glyph as it is read and written. The small fields come first, so that a glyph in hand
// takes 32 bytes instead of 48; a text item keeps its glyphs packed tighter (`GlyphList`).
struct Glyph {
  std::uint16_t id = 0;
  // The glyph's cluster in the item's text, as byte offsets from the item's start (saturating).
  std::uint16_t range_start = 0;
  std::uint16_t range_end = 0;
  // Where the glyph's character comes from: a span (below) and a byte offset inside it.
  std::uint16_t span_offset = 0;
  Em x_advance;
  Em x_offset;
  Span span = Span::detached();
  friend bool operator==(const Glyph&, const Glyph&) = default;
};
static_assert(sizeof(Glyph) == 32);

// The glyphs of a text item. A book's lines hold hundreds of thousands of glyphs, nearly all
// of them without an offset and in long stretches of the same span: each glyph keeps its id,
// cluster, span offset and advance in 16 bytes, and the offsets that are not zero and the
// places where the span changes are listed beside them. Glyphs are read by value.
class GlyphList {
 public:
  struct Packed {
    std::uint16_t id = 0, range_start = 0, range_end = 0, span_offset = 0;
    double x_advance = 0;
  };
  static_assert(sizeof(Packed) == 16);

  class Iterator {
   public:
    using value_type = Glyph;
    using difference_type = std::ptrdiff_t;
    using reference = const Glyph;
    using iterator_category = std::input_iterator_tag;
    Iterator() = default;
    // Const, so that an assignment to a glyph read from the list does not compile.
    const Glyph operator*() const noexcept;
    Iterator& operator++() noexcept;
    Iterator operator++(int) noexcept {
      Iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.at_ == b.at_; }

   private:
    friend class GlyphList;
    Iterator(const GlyphList* list, std::size_t at) noexcept;
    const GlyphList* list_ = nullptr;
    std::size_t at_ = 0;
    std::size_t span_run_ = 0;  // the span of `at_`: 0 the first one, else after that change
    std::size_t offset_ = 0;    // the first listed offset at or after `at_`
  };

  GlyphList() = default;
  GlyphList(std::initializer_list<Glyph> glyphs);  // NOLINT: a list of glyphs is one

  std::size_t size() const noexcept { return packed_.size(); }
  bool empty() const noexcept { return packed_.empty(); }
  const Glyph operator[](std::size_t i) const noexcept;
  const Glyph front() const noexcept { return (*this)[0]; }
  const Glyph back() const noexcept { return (*this)[size() - 1]; }
  Iterator begin() const noexcept { return Iterator(this, 0); }
  Iterator end() const noexcept { return Iterator(this, size()); }
  // The packed part, in glyph order (what a reader going through the glyphs touches most).
  std::span<const Packed> packed() const noexcept { return packed_; }

  void reserve(std::size_t n) { packed_.reserve(n); }
  // The same, with room for `span_changes` places where the span changes (the first glyph's
  // span counts as one).
  void reserve(std::size_t n, std::size_t span_changes) {
    packed_.reserve(n);
    if (span_changes > 1) span_changes_.reserve(span_changes - 1);
  }
  void push_back(const Glyph& g);
  // Replaces glyph i (the whole list is packed anew: for rare changes).
  void set(std::size_t i, const Glyph& g);

  friend bool operator==(const GlyphList& a, const GlyphList& b) noexcept;

 private:
  // A stretch of glyphs from `first` on with one span.
  struct SpanRun {
    std::uint32_t first = 0;
    std::uint32_t raw_lo = 0, raw_hi = 0;  // the span's 64 bits, kept 4-byte aligned
    Span span() const noexcept { return Span::from_raw((std::uint64_t{raw_hi} << 32) | raw_lo); }
  };
  // An offset other than (positive) zero.
  struct Offset {
    std::uint32_t at = 0;
    double x_offset = 0;
  };
  std::vector<Packed> packed_;
  Span first_span_ = Span::detached();  // the first glyph's
  std::vector<SpanRun> span_changes_;   // after the first glyph
  std::vector<Offset> offsets_;      // by glyph index
};

// Read and written glyph by glyph by the layout and the PDF writer: inline.
inline const Glyph GlyphList::Iterator::operator*() const noexcept {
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

inline GlyphList::Iterator& GlyphList::Iterator::operator++() noexcept {
  ++at_;
  const auto& changes = list_->span_changes_;
  if (span_run_ < changes.size() && changes[span_run_].first <= at_) ++span_run_;
  const auto& offsets = list_->offsets_;
  if (offset_ < offsets.size() && offsets[offset_].at < at_) ++offset_;
  return *this;
}

inline void GlyphList::push_back(const Glyph& g) {
  const auto at = static_cast<std::uint32_t>(packed_.size());
  const Span last = at == 0 ? g.span : span_changes_.empty() ? first_span_ : span_changes_.back().span();
  if (last != g.span) {
    const std::uint64_t raw = g.span.raw();
    span_changes_.push_back(SpanRun{at, static_cast<std::uint32_t>(raw), static_cast<std::uint32_t>(raw >> 32)});
  }
  packed_.push_back(Packed{g.id, g.range_start, g.range_end, g.span_offset, g.x_advance.v.get()});
  if (at == 0) first_span_ = g.span;
  // Every offset but a positive zero is listed (a negative zero comes back as it went in).
  if (std::bit_cast<std::uint64_t>(g.x_offset.v.get()) != 0) offsets_.push_back(Offset{at, g.x_offset.v.get()});
}

// The outline drawn around a text item's glyphs, if any. Hardly any text has one, so it is held
// apart (shared by copies) rather than inside every item; read it like an optional.
class ItemStroke {
 public:
  ItemStroke() = default;
  ItemStroke(std::nullopt_t) noexcept {}  // NOLINT: as an optional
  ItemStroke(const std::optional<FixedStroke>& stroke)  // NOLINT: as an optional
      : stroke_(stroke ? std::make_shared<const FixedStroke>(*stroke) : nullptr) {}
  ItemStroke(FixedStroke stroke) : stroke_(std::make_shared<const FixedStroke>(std::move(stroke))) {}  // NOLINT

  bool has_value() const noexcept { return stroke_ != nullptr; }
  explicit operator bool() const noexcept { return has_value(); }
  const FixedStroke& operator*() const noexcept { return *stroke_; }
  const FixedStroke* operator->() const noexcept { return stroke_.get(); }
  friend bool operator==(const ItemStroke& a, const ItemStroke& b) {
    return a.stroke_ == b.stroke_ || (a.stroke_ && b.stroke_ && *a.stroke_ == *b.stroke_);
  }

 private:
  std::shared_ptr<const FixedStroke> stroke_;
};

struct TextItem {
  Font font;
  Abs size;
  Paint fill;
  ItemStroke stroke;
  Lang lang;
  Str text;
  GlyphList glyphs;

  // The sum of the advances at the item's size.
  Abs width() const noexcept;
  friend bool operator==(const TextItem&, const TextItem&);
  void hash_into(HashSink& sink) const;
};

// The record a frame's text item holds.
struct TextItemRecord : Record {
  static const RecordOps kOps;
  explicit TextItemRecord(TextItem item) : Record(&kOps), item(std::move(item)) {}
  TextItem item;
};

FrameItem make_text_frame_item(TextItem item);
// The text item of a frame item; the item must be of the text kind and made here.
const TextItem& text_item_of(const FrameItem& item) noexcept;
// The same, or null for an item of another kind.
const TextItem* text_item_if(const FrameItem& item) noexcept;

}  // namespace zarvo
