#pragma once

// A run of shaped glyphs of one font and size, as laid-out frames hold it: the frame's text
// item is a shared record around a `TextItem`, made with `make_text_frame_item` and read with
// `text_item_of`.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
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
// of them without an offset, with an advance of whole font units and in long stretches of one
// span whose offsets follow the item's text: each glyph keeps its id, cluster and advance (in
// the units of the font, given with `set_units_per_em`) in 8 bytes, and the few places where
// that does not hold (an offset that is not zero, an advance of no whole number of units, a
// span or a step between span and text offsets that changes) are listed beside them. Glyphs
// are read by value, exactly as they were pushed.
class GlyphList {
 public:
  struct Packed {
    std::uint16_t id = 0, range_start = 0, range_end = 0;
    std::int16_t advance = 0;  // in font units; kListedAdvance: the advance is listed apart
  };
  static_assert(sizeof(Packed) == 8);
  static constexpr std::int16_t kListedAdvance = std::numeric_limits<std::int16_t>::min();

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
    std::uint32_t at_ = 0;
    std::uint32_t span_run_ = 0;  // the span of `at_`: 0 the first one, else after that change
    std::uint32_t offset_ = 0;    // the first listed offset at or after `at_`
    std::uint32_t advance_ = 0;   // the first listed advance at or after `at_`
  };

  GlyphList() = default;
  GlyphList(std::initializer_list<Glyph> glyphs);  // NOLINT: a list of glyphs is one
  GlyphList(const GlyphList& other);
  GlyphList& operator=(const GlyphList& other);
  GlyphList(GlyphList&&) noexcept = default;
  GlyphList& operator=(GlyphList&&) noexcept = default;
  ~GlyphList() = default;

  std::size_t size() const noexcept { return packed_.size(); }
  bool empty() const noexcept { return packed_.empty(); }
  const Glyph operator[](std::size_t i) const noexcept;
  const Glyph front() const noexcept { return (*this)[0]; }
  const Glyph back() const noexcept { return (*this)[size() - 1]; }
  Iterator begin() const noexcept { return Iterator(this, 0); }
  Iterator end() const noexcept { return Iterator(this, size()); }
  // The packed part, in glyph order (what a reader going through the glyphs touches most).
  std::span<const Packed> packed() const noexcept { return packed_; }
  // The sum of the advances in em, added in glyph order.
  double advance_sum() const noexcept;

  // The font's units per em, given before the first glyph is pushed: an advance of a whole
  // number of units (as shaping gives) is kept as that number. Without them (or with a count
  // that is not whole, or past 16384), every advance but a positive zero is listed apart.
  void set_units_per_em(double units_per_em) noexcept;
  void reserve(std::size_t n) { packed_.reserve(n); }
  // The same, with room for `span_changes` places where the span changes (the first glyph's
  // span counts as one).
  void reserve(std::size_t n, std::size_t span_changes) {
    packed_.reserve(n);
    if (span_changes > 1) listed().span_changes.reserve(span_changes - 1);
  }
  void push_back(const Glyph& g);
  // Replaces glyph i (the whole list is packed anew: for rare changes).
  void set(std::size_t i, const Glyph& g);

  friend bool operator==(const GlyphList& a, const GlyphList& b) noexcept;

 private:
  // A stretch of glyphs from `first` on with one span, whose span offsets are the cluster
  // starts plus `step` (modulo 2^16).
  struct SpanRun {
    std::uint32_t first = 0;
    std::uint32_t raw_lo = 0, raw_hi = 0;  // the span's 64 bits, kept 4-byte aligned
    std::uint16_t step = 0;
    Span span() const noexcept { return Span::from_raw((std::uint64_t{raw_hi} << 32) | raw_lo); }
  };
  // A value for one glyph (an offset other than positive zero, or an advance of no whole
  // number of units), kept 4-byte aligned.
  struct Listed {
    std::uint32_t at = 0;
    std::uint32_t lo = 0, hi = 0;
    double value() const noexcept { return std::bit_cast<double>((std::uint64_t{hi} << 32) | lo); }
    static Listed of(std::uint32_t at, double v) noexcept {
      const auto bits = std::bit_cast<std::uint64_t>(v);
      return Listed{at, static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)};
    }
  };
  // What is listed beside the packed glyphs; made at the first such glyph.
  struct Lists {
    std::vector<SpanRun> span_changes;  // after the first glyph
    std::vector<Listed> offsets;        // by glyph index
    std::vector<Listed> advances;       // by glyph index
  };
  Lists& listed() {
    if (!lists_) lists_ = std::make_unique<Lists>();
    return *lists_;
  }

  std::vector<Packed> packed_;
  std::unique_ptr<Lists> lists_;
  std::uint64_t first_span_ = Span::detached().raw();  // the first glyph's
  std::uint16_t first_step_ = 0;
  std::uint16_t units_per_em_ = 0;  // 0: none
};

// Read and written glyph by glyph by the layout and the PDF writer: inline.
inline const Glyph GlyphList::Iterator::operator*() const noexcept {
  const Packed& p = list_->packed_[at_];
  Glyph g;
  g.id = p.id;
  g.range_start = p.range_start;
  g.range_end = p.range_end;
  const Lists* lists = list_->lists_.get();
  if (p.advance != kListedAdvance) {
    g.x_advance = Em::of(p.advance == 0 ? 0.0 : static_cast<double>(p.advance) / list_->units_per_em_);
  } else {
    g.x_advance = Em::of(lists->advances[advance_].value());
  }
  if (lists && offset_ < lists->offsets.size() && lists->offsets[offset_].at == at_)
    g.x_offset = Em::of(lists->offsets[offset_].value());
  if (span_run_ == 0) {
    g.span = Span::from_raw(list_->first_span_);
    g.span_offset = static_cast<std::uint16_t>(p.range_start + list_->first_step_);
  } else {
    const SpanRun& r = lists->span_changes[span_run_ - 1];
    g.span = r.span();
    g.span_offset = static_cast<std::uint16_t>(p.range_start + r.step);
  }
  return g;
}

inline GlyphList::Iterator& GlyphList::Iterator::operator++() noexcept {
  if (const Lists* lists = list_->lists_.get()) {
    if (list_->packed_[at_].advance == kListedAdvance) ++advance_;
    ++at_;
    const auto& changes = lists->span_changes;
    if (span_run_ < changes.size() && changes[span_run_].first <= at_) ++span_run_;
    const auto& offsets = lists->offsets;
    if (offset_ < offsets.size() && offsets[offset_].at < at_) ++offset_;
  } else {
    ++at_;
  }
  return *this;
}

inline void GlyphList::push_back(const Glyph& g) {
  const auto at = static_cast<std::uint32_t>(packed_.size());
  const std::uint16_t step = static_cast<std::uint16_t>(g.span_offset - g.range_start);
  if (at == 0) {
    first_span_ = g.span.raw();
    first_step_ = step;
  } else {
    const bool changed = lists_ && !lists_->span_changes.empty()
                             ? lists_->span_changes.back().span() != g.span || lists_->span_changes.back().step != step
                             : Span::from_raw(first_span_) != g.span || first_step_ != step;
    if (changed) {
      const std::uint64_t raw = g.span.raw();
      listed().span_changes.push_back(
          SpanRun{at, static_cast<std::uint32_t>(raw), static_cast<std::uint32_t>(raw >> 32), step});
    }
  }
  // An advance of whole units comes back as the same division the shaping made; any other
  // (a negative zero, a justified space, a value no unit count gives) is listed.
  const double advance = g.x_advance.v.get();
  std::int16_t units = kListedAdvance;
  if (std::bit_cast<std::uint64_t>(advance) == 0) {
    units = 0;
  } else if (units_per_em_ != 0) {
    const double scaled = advance * units_per_em_;
    if (scaled > -32768.0 && scaled < 32768.0) {
      const auto whole = static_cast<std::int16_t>(std::lround(scaled));
      if (whole != 0 && std::bit_cast<std::uint64_t>(static_cast<double>(whole) / units_per_em_) ==
                            std::bit_cast<std::uint64_t>(advance))
        units = whole;
    }
  }
  if (units == kListedAdvance) listed().advances.push_back(Listed::of(at, advance));
  packed_.push_back(Packed{g.id, g.range_start, g.range_end, units});
  // Every offset but a positive zero is listed (a negative zero comes back as it went in).
  if (std::bit_cast<std::uint64_t>(g.x_offset.v.get()) != 0) listed().offsets.push_back(Listed::of(at, g.x_offset.v.get()));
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
