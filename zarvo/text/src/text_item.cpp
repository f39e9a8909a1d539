/*
 * Stores the glyphs of a run of text in compact form and wraps such runs as frame items that can
 * be measured, compared, hashed and printed. A GlyphList owns one memory block: a header, the
 * packed glyphs, then listed entries such as span changes and clusters, each tied to a glyph
 * index. Iterator replays both arrays together to give back whole glyphs, and the width, equality
 * and hash code read through it. Builder gathers the arrays in per-thread buffers, and finish()
 * copies them into a block of exact size.
 */
#include "zarvo/text/text_item.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zarvo/foundations/repr.h"

namespace zarvo {

// Can start at any index by replaying the listed entries before it, so a start deep in the list
// costs a scan from the beginning. Entries at the index itself are left for listed_at() and
// enter().
GlyphList::Iterator::Iterator(const GlyphList* list, std::size_t at) noexcept
    : at_(static_cast<std::uint32_t>(at)),
      step_(list->tail_.first_step),
      units_per_em_(list->tail_.units_per_em),
      span_(list->tail_.first_span) {
  if (!list->block_) return;
  packed_ = list->packed_data();
  listed_ = list->listed_data();
  listed_count_ = list->header().listed;
  // The span in force at `at`: the last change before it; and where the cluster before it
  // ends: the last listed cluster before it, followed by a byte for each glyph between.
  std::optional<std::uint32_t> cluster_at;
  std::uint32_t cluster_end = 0;
  while (next_ < listed_count_ && listed_[next_].at < at_) {
    if (listed_[next_].kind == Listed::SpanChange) {
      span_ = listed_[next_].bits();
      step_ = listed_[next_].step;
    } else if (listed_[next_].kind == Listed::Cluster) {
      cluster_at = listed_[next_].at;
      cluster_end = listed_[next_].lo >> 16;
    }
    ++next_;
  }
  // Example: a cluster listed at glyph 3 that ends at byte 10 and a start at glyph 6 give 10 + (6
  // - 1 - 3) = 12, as glyphs 4 and 5 take a byte each. With no cluster listed before it, a start
  // at glyph 6 gives 6.
  if (at_ > 0) before_end_ = cluster_at ? cluster_end + (at_ - 1 - *cluster_at) : at_;
  next_at_ = listed_at();
  enter();
}

GlyphList::GlyphList(std::initializer_list<Glyph> glyphs) {
  reserve(glyphs.size());
  for (const Glyph& g : glyphs) push_back(g);
}

GlyphList::GlyphList(const GlyphList& other) : tail_(other.tail_) {
  if (other.block_) {
    const Header& h = other.header();
    regrow(h.size, h.listed);
    std::copy_n(other.packed_data(), h.size, packed_data());
    std::copy_n(other.listed_data(), h.listed, listed_data());
    header().size = h.size;
    header().listed = h.listed;
  }
}

GlyphList& GlyphList::operator=(const GlyphList& other) {
  if (this != &other) *this = GlyphList(other);
  return *this;
}

// Moves the list to a new block. Capacities are raised to the current counts, so a small request
// drops no entries. The old block stays in place until the last line because the accessors read
// from it, and a failed allocation therefore changes nothing.
void GlyphList::regrow(std::size_t capacity, std::size_t listed_capacity) {
  Header next;
  if (block_) next = header();
  next.capacity = static_cast<std::uint32_t>(std::max<std::size_t>(capacity, next.size));
  next.listed_capacity = static_cast<std::uint32_t>(std::max<std::size_t>(listed_capacity, next.listed));
  std::unique_ptr<std::byte, FreeBlock> block(static_cast<std::byte*>(
      ::operator new(sizeof(Header) + sizeof(Packed) * next.capacity + sizeof(Listed) * next.listed_capacity)));
  std::memcpy(block.get(), &next, sizeof(Header));
  if (block_) {
    const Header& was = header();
    std::memcpy(block.get() + sizeof(Header), packed_data(), sizeof(Packed) * was.size);
    // The listed array starts after the packed capacity, not the packed count: growing from 4 to 8
    // glyphs shifts it by four Packed sizes. So the two arrays cannot be copied as one piece.
    std::memcpy(block.get() + sizeof(Header) + sizeof(Packed) * next.capacity, listed_data(), sizeof(Listed) * was.listed);
  }
  block_ = std::move(block);
}

void GlyphList::reserve(std::size_t n, std::size_t listed) {
  if (block_ && header().capacity >= n && header().listed_capacity >= listed) return;
  regrow(std::max<std::size_t>(n, block_ ? header().capacity : 0), std::max<std::size_t>(listed, block_ ? header().listed_capacity : 0));
}

void GlyphList::list(const Listed& entry) {
  // Room grows 0, 2, 4, 8 and so on. header() lives in the block, so a block must exist before the
  // first entry is listed.
  if (header().listed == header().listed_capacity) regrow(header().capacity, std::max<std::size_t>(2, header().listed_capacity * 2));
  listed_data()[header().listed++] = entry;
}

void GlyphList::shrink_to_fit() {
  // The copy constructor allocates for the exact counts, so a copy of the list is the shrunk list.
  if (block_ && (header().size < header().capacity || header().listed < header().listed_capacity)) *this = GlyphList(*this);
}

const Glyph GlyphList::operator[](std::size_t i) const noexcept { return *Iterator(this, i); }

double GlyphList::advance_sum() const noexcept {
  double em = 0;
  for (const Glyph& g : *this) em += g.x_advance.v.get();
  return em;
}

std::uint16_t GlyphList::whole_units_per_em(double units_per_em) noexcept {
  const bool whole = units_per_em >= 1 && units_per_em <= 16384 && units_per_em == std::floor(units_per_em);
  return whole ? static_cast<std::uint16_t>(units_per_em) : 0;
}

void GlyphList::set_units_per_em(double units_per_em) noexcept {
  if (!empty()) return;  // the glyphs pushed already keep what they were packed with
  tail_.units_per_em = whole_units_per_em(units_per_em);
}

GlyphList::Builder::Room& GlyphList::Builder::room() noexcept {
  thread_local Room kept;
  return kept;
}

// Takes the thread's buffers out of room(); a second Builder alive on the same thread finds them
// empty and allocates its own. The clearing matters when an earlier Builder ended without finish()
// and gave back buffers that still had entries.
GlyphList::Builder::Builder(double units_per_em)
    : packed_(std::move(room().packed)), listed_(std::move(room().listed)) {
  tail_.units_per_em = whole_units_per_em(units_per_em);
  packed_.clear();
  listed_.clear();
}

GlyphList::Builder::~Builder() {
  // The room goes back for the next list, unless a list of many glyphs made it large.
  Room& kept = room();
  if (packed_.capacity() <= kKeptRoom && packed_.capacity() > kept.packed.capacity()) kept.packed = std::move(packed_);
  if (listed_.capacity() <= kKeptRoom && listed_.capacity() > kept.listed.capacity()) kept.listed = std::move(listed_);
}

GlyphList GlyphList::Builder::finish() {
  GlyphList out;
  out.tail_ = tail_;
  if (!packed_.empty()) {
    out.regrow(packed_.size(), listed_.size());
    std::copy(packed_.begin(), packed_.end(), out.packed_data());
    std::copy(listed_.begin(), listed_.end(), out.listed_data());
    out.header().size = static_cast<std::uint32_t>(packed_.size());
    out.header().listed = static_cast<std::uint32_t>(listed_.size());
  }
  packed_.clear();
  listed_.clear();
  // Keeps the units per em, so the same Builder can go on to collect another list.
  tail_ = Tail{.units_per_em = tail_.units_per_em};
  return out;
}

// Unpacks all glyphs, changes one and packs them again, because what is listed for one glyph
// affects how later ones are read. The cost grows with the list. An index out of range throws from
// at() before the list is touched.
void GlyphList::set(std::size_t i, const Glyph& g) {
  std::vector<Glyph> all(begin(), end());
  all.at(i) = g;
  GlyphList fresh;
  fresh.tail_.units_per_em = tail_.units_per_em;
  fresh.reserve(all.size());
  for (const Glyph& each : all) fresh.push_back(each);
  *this = std::move(fresh);
}

bool operator==(const GlyphList& a, const GlyphList& b) noexcept {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

namespace {

// Black as the default paint is: the same colour to the bit, not one that compares equal.
bool is_default_black(const Paint& paint) noexcept {
  static const Paint kBlack;
  return paint.kind() == PaintKind::Solid && paint.as_solid() == kBlack.as_solid();
}

}  // namespace

// A null pointer stands for the default black, which needs no allocation.
ItemPaint::ItemPaint(const Paint& paint)
    : paint_(is_default_black(paint) ? nullptr : std::make_shared<const Paint>(paint)) {}

const Paint& ItemPaint::black() noexcept {
  static const Paint kBlack;
  return kBlack;
}

// Two glyphs of 0.5 em each at 11pt give 11pt. A result that is not finite counts as 0.
Abs TextItem::width() const noexcept {
  const double w = glyphs.advance_sum() * size.pt.get();
  return Abs::points(std::isfinite(w) ? w : 0.0);
}

bool operator==(const TextItem& a, const TextItem& b) {
  return a.font == b.font && a.size == b.size && a.fill == b.fill && a.stroke == b.stroke && a.lang == b.lang &&
         a.text == b.text && a.glyphs == b.glyphs;
}

// Feeds the same parts that operator== compares, so a field added to one belongs in the other. The
// flag before the stroke tells an item without one from an item with one.
void TextItem::hash_into(HashSink& sink) const {
  font.hash_into(sink);
  sink.write_f64(size.pt.get());
  fill->hash_into(sink);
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
  if (!(*t.fill == Paint())) {
    out += " fill ";
    out += std::string_view(value_repr(t.fill->to_value()));
  }
  if (t.stroke) out += " stroked";
  return Str(out);
}

}  // namespace

// The address of this table is also the type check in text_item_if. The hash and equals entries
// cast without checking, so they must be given TextItemRecord records.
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
  // Frames keep their items for the rest of the layout, often for the rest of the process.
  item.glyphs.shrink_to_fit();
  return FrameItem::text(Rc<TextItemRecord>::make(std::move(item)));
}

// Casts without a check; text_item_if is the one to use when the item may be something else.
const TextItem& text_item_of(const FrameItem& item) noexcept {
  return static_cast<const TextItemRecord&>(item.payload()).item;
}

const TextItem* text_item_if(const FrameItem& item) noexcept {
  // The cast needs proof of the record's own type, so the ops table is compared as well as the
  // kind.
  if (item.kind() != FrameItemKind::Text || item.payload().ops != &TextItemRecord::kOps) return nullptr;
  return &text_item_of(item);
}

}  // namespace zarvo
