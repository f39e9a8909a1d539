#pragma once

// What layout produces: a frame is a box of a fixed, finite size holding positioned items
// drawn in list order (index 0 at the bottom). Copying a frame shares its item list; every
// change first makes the list its own (copy-on-write), so no holder sees another's change.
//
// Item kinds owned by libraries above this one (the text library's glyph runs, the visualize
// library's shapes and images, and clip paths) are held as refcounted records (`Record` with
// its own `RecordOps` table, as values hold them): a frame copies, drops and dumps them
// without their headers, and each owning library adds typed constructors and accessors next
// to its record (it checks `item.kind()` and downcasts `item.payload()`). The item itself
// carries what layout needs of every kind: the size of images and metadata and the source span
// of shapes and images.

#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/record.h"
#include "zarvo/layout/fixed_alignment.h"
#include "zarvo/layout/transform.h"

namespace zarvo {

class Content;
struct Meta;  // the metadata of the style system (links, element markers, hiding)

// An internal fault of layout (a broken invariant that no document may reach); the engine's
// compile boundary turns it into an error diagnostic.
struct LayoutFault : std::logic_error {
  using std::logic_error::logic_error;
};

enum class FrameKind : std::uint8_t { Soft = 0, Hard = 1 };
enum class FrameItemKind : std::uint8_t { Group = 0, Text = 1, Shape = 2, Image = 3, Meta = 4 };

class FrameItem;
struct FrameEntry;

class Frame {
 public:
  // The default frame: zero size, no baseline, no items, soft.
  Frame() noexcept = default;

  Size size() const noexcept { return size_; }
  Abs width() const noexcept { return size_.x; }
  Abs height() const noexcept { return size_.y; }
  void set_size(Size size) noexcept { size_ = size; }
  FrameKind kind() const noexcept { return kind_; }
  void set_kind(FrameKind kind) noexcept { kind_ = kind; }
  std::optional<Abs> baseline_field() const noexcept { return baseline_; }
  void set_baseline(std::optional<Abs> baseline) noexcept { baseline_ = baseline; }

  bool has_items() const noexcept { return !items_.empty(); }
  std::size_t item_count() const noexcept { return items_.size(); }
  std::span<const FrameEntry> items() const noexcept;
  bool shares_items_with(const Frame& other) const noexcept { return CowVec<FrameEntry>::ptr_eq(items_, other.items_); }

 private:
  friend struct FrameAccess;
  Size size_;
  std::optional<Abs> baseline_;
  CowVec<FrameEntry> items_;
  FrameKind kind_ = FrameKind::Soft;
};

// A nested frame placed at its item's position: a point p of the frame lands at
// position + transform(p); nothing outside the clip path (in the frame's own coordinates) is
// drawn when one is set.
struct GroupItem {
  Frame frame;
  Transform transform;
  Rc<Record> clip_path;  // the visualize library's path record; null: no clip
};

class FrameItem {
 public:
  static FrameItem group(GroupItem group);
  static FrameItem text(Rc<Record> text);
  static FrameItem shape(Rc<Record> shape, Span span);
  static FrameItem image(Rc<Record> image, Size size, Span span);
  static FrameItem meta(Meta meta, Size size);

  FrameItemKind kind() const noexcept { return kind_; }
  const GroupItem& as_group() const noexcept;
  // The group, made this item's own first when shared.
  GroupItem& group_mut();
  const Meta& as_meta() const noexcept;
  // The record of a text, shape or image item.
  const Record& payload() const noexcept { return *rec_; }
  Size size() const noexcept { return size_; }
  Span span() const noexcept { return span_; }

 private:
  FrameItem(FrameItemKind kind, Rc<Record> rec, Size size, Span span) noexcept
      : rec_(std::move(rec)), size_(size), span_(span), kind_(kind) {}
  Rc<Record> rec_;
  Size size_;
  Span span_;
  FrameItemKind kind_;
};

struct FrameEntry {
  Point pos;
  FrameItem item;
};

inline std::span<const FrameEntry> Frame::items() const noexcept { return items_.as_span(); }

// One frame per region used, in region order.
using Fragment = std::vector<Frame>;

// ---- construction and queries ---------------------------------------------------------------

// An empty frame; a size that is not finite is an internal fault ("assertion failed:
// size.is_finite()").
Frame frame_new(Size size, FrameKind kind);
// The same for a size computed from a document: an infinite extent is an error at the
// element's span instead.
SourceResult<Frame> frame_new_checked(Size size, FrameKind kind, Span span);
// Whether a size may become a frame, as an error at the element's span.
SourceResult<void> check_frame_size(Size size, Span span);
// The single frame of a one-region layout; any other count is an internal fault.
Frame fragment_into_frame(Fragment fragment);
// The baseline, else the bottom edge.
Abs frame_baseline(const Frame& frame) noexcept;

// ---- adding items ---------------------------------------------------------------------------

void frame_push(Frame& frame, Point pos, FrameItem item);
void frame_insert(Frame& frame, std::size_t index, Point pos, FrameItem item);
void frame_prepend(Frame& frame, Point pos, FrameItem item);
// Moves the child's items in at the layer, each moved by the offset; the child's size,
// baseline and kind are dropped.
void frame_inline(Frame& frame, std::size_t layer, Point offset, Frame child);
// A hard child, or one of more than five items into a frame that has items, stays a group;
// every other child is inlined.
void frame_push_frame(Frame& frame, Point pos, Frame child);
void frame_prepend_frame(Frame& frame, Point pos, Frame child);
// Entries in front of all existing ones (drawn beneath them), in the given order.
void frame_prepend_entries(Frame& frame, std::span<const FrameEntry> entries);

// ---- changing the whole frame ---------------------------------------------------------------

void frame_translate(Frame& frame, Point offset);
// Makes the frame's item list its own, with room for `more` items beyond those it holds.
void frame_reserve(Frame& frame, std::size_t more);
// Resizes and moves the contents by the alignment's share of the growth; returns the move.
// The target must be finite (check sizes from documents with check_frame_size first).
Point frame_resize(Frame& frame, Size target, Axes<FixedAlignment> align);
void frame_clip(Frame& frame, Rc<Record> path);
void frame_transform(Frame& frame, const Transform& transform);
// Attaches metadata below all items (a hide request hides the frame instead).
void frame_prepend_multiple(Frame& frame, std::span<const Meta> metas);
// Keeps only the element markers (and the groups that still hold some).
void frame_hide(Frame& frame);

// Visits every element marker in document order (groups depth first); the first error ends
// the walk. The page counter walk of page layout is built on it.
using ElemVisit = SourceResult<void> (*)(void* context, const Content& element);
SourceResult<void> frame_visit_elems(const Frame& frame, ElemVisit visit, void* context);
template <class F>
SourceResult<void> frame_visit_elems(const Frame& frame, F&& visit) {
  return frame_visit_elems(
      frame, [](void* f, const Content& e) { return (*static_cast<std::remove_reference_t<F>*>(f))(e); }, &visit);
}

}  // namespace zarvo
