#pragma once

// A run of shaped glyphs of one font and size, as laid-out frames hold it: the frame's text
// item is a shared record around a `TextItem`, made with `make_text_frame_item` and read with
// `text_item_of`.

#include <cstdint>
#include <optional>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/geom.h"
#include "zarvo/layout/frame.h"
#include "zarvo/text/font.h"
#include "zarvo/text/lang.h"
#include "zarvo/visualize/fixed_stroke.h"
#include "zarvo/visualize/paint.h"

namespace zarvo {

// The small fields come first, so that a glyph takes 32 bytes instead of 48: a book's lines
// hold hundreds of thousands of them.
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

struct TextItem {
  Font font;
  Abs size;
  Paint fill;
  std::optional<FixedStroke> stroke;
  Lang lang;
  Str text;
  std::vector<Glyph> glyphs;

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
