#pragma once

// A run of shaped glyphs of one font and size, as laid-out frames hold it: the frame's text
// item is a shared record around a `TextItem`, made with `make_text_frame_item` and read with
// `text_item_of`.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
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
// of them without an offset, with an advance of whole font units, each the one character after
// the glyph before, and in long stretches of one span whose offsets follow the item's text:
// each glyph keeps its id and advance (in the units of the font, given with
// `set_units_per_em`) in 4 bytes, and the few places where that does not hold (a cluster other
// than the byte after the one before, an offset that is not zero, an advance of no whole
// number of units, a span or a step between span and text offsets that changes) are listed
// after them, in the same block. Glyphs are read by value, exactly as they were pushed.
class GlyphList {
 public:
  struct Packed {
    std::uint16_t id = 0;
    std::int16_t advance = 0;  // in font units; kListedAdvance: the advance is listed
  };
  static_assert(sizeof(Packed) == 4);
  static constexpr std::int16_t kListedAdvance = std::numeric_limits<std::int16_t>::min();

 private:
  // What is listed for one glyph, in glyph order (for one glyph: a span change, then its
  // cluster, then its advance, then its offset). A span change holds from its glyph on: the
  // span, and the step that gives span offsets from cluster starts (modulo 2^16). A glyph's
  // cluster is listed (start, then end, in `lo`) unless it starts where the cluster before
  // ended (the first glyph's at 0) and is one byte long.
  struct Listed {
    enum Kind : std::uint16_t { SpanChange = 0, Advance = 1, Offset = 2, Cluster = 3 };
    std::uint32_t at = 0;
    std::uint16_t kind = SpanChange;
    std::uint16_t step = 0;
    std::uint32_t lo = 0, hi = 0;  // 64 bits kept 4-byte aligned: the span, or the value's
    std::uint64_t bits() const noexcept { return (std::uint64_t{hi} << 32) | lo; }
    double value() const noexcept { return std::bit_cast<double>(bits()); }
  };
  static_assert(sizeof(Listed) == 16);
  // The block: this header, the glyphs' room, then the listed entries' room.
  struct Header {
    std::uint32_t size = 0, capacity = 0;
    std::uint32_t listed = 0, listed_capacity = 0;
  };
  // What packing the next glyph reads of the ones before it (and what a reader starts from).
  struct Tail {
    std::uint64_t first_span = Span::detached().raw();  // the first glyph's
    std::uint64_t last_span = Span::detached().raw();   // the last glyph's
    std::uint16_t first_step = 0;
    std::uint16_t last_step = 0;
    std::uint16_t units_per_em = 0;  // 0: none
    std::uint16_t last_end = 0;      // where the last glyph's cluster ends
  };
  // The packed form of glyph `at`, pushed after those `tail` was left by; what does not pack is
  // handed to `list` (in the order a reader takes it in).
  // (Inline in the loops that push glyphs: a call for each would cost a fifth of the packing.)
  template <class List>
  [[gnu::always_inline]] static Packed pack(Tail& tail, std::uint32_t at, const Glyph& g, List&& list);
  static std::uint16_t whole_units_per_em(double units_per_em) noexcept;

 public:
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
    // Takes in the span changes and the cluster of glyph `at_`.
    void enter() noexcept;
    // The glyph of the first listed entry not taken in yet (none left: past every glyph).
    std::uint32_t listed_at() const noexcept { return next_ < listed_count_ ? listed_[next_].at : UINT32_MAX; }
    const Packed* packed_ = nullptr;
    const Listed* listed_ = nullptr;
    std::uint32_t listed_count_ = 0;
    std::uint32_t at_ = 0;
    std::uint32_t next_ = 0;  // the first listed entry not taken in yet
    // `listed_at()`, kept: most glyphs have nothing listed, and are read without a look there.
    std::uint32_t next_at_ = UINT32_MAX;
    std::uint32_t before_end_ = 0;  // where the cluster of the glyph before ends
    std::uint16_t start_ = 0, end_ = 0;  // the cluster of glyph `at_`
    std::uint16_t step_ = 0;
    std::uint16_t units_per_em_ = 0;
    std::uint64_t span_ = 0;
  };

  GlyphList() = default;
  GlyphList(std::initializer_list<Glyph> glyphs);  // NOLINT: a list of glyphs is one
  GlyphList(const GlyphList& other);
  GlyphList& operator=(const GlyphList& other);
  GlyphList(GlyphList&&) noexcept = default;
  GlyphList& operator=(GlyphList&&) noexcept = default;
  ~GlyphList() = default;

  std::size_t size() const noexcept { return block_ ? header().size : 0; }
  bool empty() const noexcept { return size() == 0; }
  const Glyph operator[](std::size_t i) const noexcept;
  const Glyph front() const noexcept { return (*this)[0]; }
  const Glyph back() const noexcept { return (*this)[size() - 1]; }
  Iterator begin() const noexcept { return Iterator(this, 0); }
  Iterator end() const noexcept { return Iterator(this, size()); }
  // The packed part, in glyph order (what a reader going through the glyphs touches most).
  std::span<const Packed> packed() const noexcept { return {packed_data(), size()}; }
  // The sum of the advances in em, added in glyph order.
  double advance_sum() const noexcept;

  // The font's units per em, given before the first glyph is pushed: an advance of a whole
  // number of units (as shaping gives) is kept as that number. Without them (or with a count
  // that is not whole, or past 16384), every advance but a positive zero is listed.
  void set_units_per_em(double units_per_em) noexcept;
  // Room for n glyphs and `listed` listed entries (a span change other than the first glyph's,
  // an offset that is not zero, an advance of no whole number of units).
  void reserve(std::size_t n, std::size_t listed = 0);
  void push_back(const Glyph& g);
  // Replaces glyph i (the whole list is packed anew: for rare changes).
  void set(std::size_t i, const Glyph& g);
  // Gives back the room reserved and not used.
  void shrink_to_fit();

  // Makes a list glyph by glyph in room the thread keeps, then takes one block of exactly the
  // size the list needs: what will be listed need not be counted beforehand, and no room is
  // given back afterwards (the line's items are made this way, every glyph once).
  class Builder {
   public:
    // The font's units per em, as `set_units_per_em` takes them.
    explicit Builder(double units_per_em);
    ~Builder();
    Builder(const Builder&) = delete;
    Builder& operator=(const Builder&) = delete;
    [[gnu::always_inline]] void push_back(const Glyph& g) {
      const auto at = static_cast<std::uint32_t>(packed_.size());
      packed_.push_back(pack(tail_, at, g, [this](const Listed& entry) { listed_.push_back(entry); }));
    }
    std::size_t size() const noexcept { return packed_.size(); }
    // The list made (the builder is left empty).
    GlyphList finish();

   private:
    struct Room {
      std::vector<Packed> packed;
      std::vector<Listed> listed;
    };
    // The room of the thread's last builder.
    static Room& room() noexcept;
    static constexpr std::size_t kKeptRoom = 4096;
    Tail tail_;
    std::vector<Packed> packed_;
    std::vector<Listed> listed_;
  };

  friend bool operator==(const GlyphList& a, const GlyphList& b) noexcept;

 private:
  const Header& header() const noexcept { return *reinterpret_cast<const Header*>(block_.get()); }
  Header& header() noexcept { return *reinterpret_cast<Header*>(block_.get()); }
  const Packed* packed_data() const noexcept {
    return block_ ? reinterpret_cast<const Packed*>(block_.get() + sizeof(Header)) : nullptr;
  }
  Packed* packed_data() noexcept { return reinterpret_cast<Packed*>(block_.get() + sizeof(Header)); }
  const Listed* listed_data() const noexcept {
    return reinterpret_cast<const Listed*>(block_.get() + sizeof(Header) + sizeof(Packed) * header().capacity);
  }
  Listed* listed_data() noexcept {
    return reinterpret_cast<Listed*>(block_.get() + sizeof(Header) + sizeof(Packed) * header().capacity);
  }
  // A block with room for `capacity` glyphs and `listed_capacity` entries, holding this one's.
  void regrow(std::size_t capacity, std::size_t listed_capacity);
  void list(const Listed& entry);

  // Taken through the global allocation function that every other block goes through (the
  // compile's memory account counts it), and given back through it.
  struct FreeBlock {
    void operator()(std::byte* block) const noexcept { ::operator delete(block); }
  };
  std::unique_ptr<std::byte, FreeBlock> block_;
  Tail tail_;
};

// Read and written glyph by glyph by the layout and the PDF writer: inline.
inline void GlyphList::Iterator::enter() noexcept {
  if (at_ == next_at_) {
    while (next_ < listed_count_ && listed_[next_].at == at_ && listed_[next_].kind == Listed::SpanChange) {
      span_ = listed_[next_].bits();
      step_ = listed_[next_].step;
      ++next_;
    }
    next_at_ = listed_at();
    if (next_at_ == at_ && listed_[next_].kind == Listed::Cluster) {
      start_ = static_cast<std::uint16_t>(listed_[next_].lo);
      end_ = static_cast<std::uint16_t>(listed_[next_].lo >> 16);
      return;
    }
  }
  // Unlisted, so pushed as the byte after the cluster before (which cannot pass 0xFFFF then).
  start_ = static_cast<std::uint16_t>(before_end_);
  end_ = static_cast<std::uint16_t>(before_end_ + 1);
}

inline const Glyph GlyphList::Iterator::operator*() const noexcept {
  const Packed& p = packed_[at_];
  Glyph g;
  g.id = p.id;
  g.range_start = start_;
  g.range_end = end_;
  g.span_offset = static_cast<std::uint16_t>(start_ + step_);
  g.span = Span::from_raw(span_);
  if (p.advance != kListedAdvance) g.x_advance = Em::of(p.advance == 0 ? 0.0 : static_cast<double>(p.advance) / units_per_em_);
  if (at_ != next_at_) return g;
  for (std::uint32_t k = next_; k < listed_count_ && listed_[k].at == at_; ++k) {
    if (listed_[k].kind == Listed::Advance) g.x_advance = Em::of(listed_[k].value());
    if (listed_[k].kind == Listed::Offset) g.x_offset = Em::of(listed_[k].value());
  }
  return g;
}

inline GlyphList::Iterator& GlyphList::Iterator::operator++() noexcept {
  if (at_ == next_at_) {
    while (next_ < listed_count_ && listed_[next_].at == at_) ++next_;
    next_at_ = listed_at();
  }
  before_end_ = end_;
  ++at_;
  enter();
  return *this;
}

template <class List>
[[gnu::always_inline]] inline GlyphList::Packed GlyphList::pack(Tail& tail, std::uint32_t at, const Glyph& g, List&& list) {
  const std::uint64_t span = g.span.raw();
  const auto step = static_cast<std::uint16_t>(g.span_offset - g.range_start);
  if (at == 0) {
    tail.first_span = span;
    tail.first_step = step;
  } else if (span != tail.last_span || step != tail.last_step) {
    list(Listed{at, Listed::SpanChange, step, static_cast<std::uint32_t>(span), static_cast<std::uint32_t>(span >> 32)});
  }
  tail.last_span = span;
  tail.last_step = step;
  const std::uint32_t follows = at == 0 ? 0 : tail.last_end;
  if (g.range_start != follows || g.range_end != follows + 1)
    list(Listed{at, Listed::Cluster, 0, g.range_start | (std::uint32_t{g.range_end} << 16), 0});
  tail.last_end = g.range_end;
  // An advance of whole units comes back as the same division the shaping made; any other
  // (a negative zero, a justified space, a value no unit count gives) is listed.
  const double advance = g.x_advance.v.get();
  std::int16_t units = kListedAdvance;
  if (std::bit_cast<std::uint64_t>(advance) == 0) {
    units = 0;
  } else if (tail.units_per_em != 0) {
    const double scaled = advance * tail.units_per_em;
    if (scaled > -32768.0 && scaled < 32768.0) {
      // Rounded half away from zero without a call; only a count that gives the advance back
      // to the bit is kept, so a count rounded the other way at a tie is never taken.
      const auto whole = static_cast<std::int32_t>(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
      if (whole != 0 && whole > -32768 && whole < 32768 &&
          std::bit_cast<std::uint64_t>(static_cast<double>(whole) / tail.units_per_em) ==
              std::bit_cast<std::uint64_t>(advance))
        units = static_cast<std::int16_t>(whole);
    }
  }
  if (units == kListedAdvance) {
    const auto bits = std::bit_cast<std::uint64_t>(advance);
    list(Listed{at, Listed::Advance, 0, static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)});
  }
  // Every offset but a positive zero is listed (a negative zero comes back as it went in).
  if (const auto bits = std::bit_cast<std::uint64_t>(g.x_offset.v.get()); bits != 0)
    list(Listed{at, Listed::Offset, 0, static_cast<std::uint32_t>(bits), static_cast<std::uint32_t>(bits >> 32)});
  return Packed{g.id, units};
}

inline void GlyphList::push_back(const Glyph& g) {
  const std::uint32_t at = static_cast<std::uint32_t>(size());
  if (!block_ || header().size == header().capacity) regrow(std::max<std::size_t>(4, std::size_t{at} * 2), block_ ? header().listed_capacity : 0);
  const Packed p = pack(tail_, at, g, [this](const Listed& entry) { list(entry); });
  packed_data()[at] = p;
  ++header().size;
}

// The paint a text item's glyphs are filled with. Text is filled with a few paints (black,
// mostly), so an item holds its paint shared with the style it came from, and black by no
// paint at all; read it like the paint itself.
class ItemPaint {
 public:
  ItemPaint() = default;  // black
  ItemPaint(const Paint& paint);  // NOLINT: stands for the paint

  const Paint& operator*() const noexcept { return paint_ ? *paint_ : black(); }
  const Paint* operator->() const noexcept { return &**this; }
  operator const Paint&() const noexcept { return **this; }  // NOLINT: read as the paint
  friend bool operator==(const ItemPaint& a, const ItemPaint& b) { return a.paint_ == b.paint_ || *a == *b; }

 private:
  static const Paint& black() noexcept;
  std::shared_ptr<const Paint> paint_;
};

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
  ItemPaint fill;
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
  // (Taken as an rvalue: every move of an item counts its font once more and once less.)
  explicit TextItemRecord(TextItem&& item) : Record(&kOps), item(std::move(item)) {}
  TextItem item;
};

FrameItem make_text_frame_item(TextItem item);
// The text item of a frame item; the item must be of the text kind and made here.
const TextItem& text_item_of(const FrameItem& item) noexcept;
// The same, or null for an item of another kind.
const TextItem* text_item_if(const FrameItem& item) noexcept;

}  // namespace zarvo
