/*
 * Builds, merges and rearranges frames, each a size with a list of positioned items. Items hold
 * counted records and the lists are copy-on-write, so changes either work on storage of their own
 * or make a copy first. Adding a child frame either merges its entries into the parent or keeps it
 * as a group; clipping and transforming wrap the content in a new group. Broken preconditions
 * throw `LayoutFault`, while a size that content can cause is reported as a source error.
 */
#include "zarvo/layout/frame.h"

#include <algorithm>
#include <utility>

#include "zarvo/foundations/elements/meta.h"

namespace zarvo {

// The frame's fields for the operations of this file.
struct FrameAccess {
  // Returns the list itself, not a copy, so writing through the reference changes the frame.
  static CowVec<FrameEntry>& items(Frame& f) noexcept { return f.items_; }
};

namespace {

// Carries a group behind the untyped `Record` base. `kOps` supplies the matching destroy function,
// which has to name this exact type.
struct GroupRecord final : Record {
  static const RecordOps kOps;
  explicit GroupRecord(GroupItem g) : Record(&kOps), group(std::move(g)) {}
  GroupItem group;
};
const RecordOps GroupRecord::kOps{.kind = "frame.group", .destroy = &destroy_record<GroupRecord>, .hash = nullptr};

struct MetaRecord final : Record {
  static const RecordOps kOps;
  explicit MetaRecord(Meta m) : Record(&kOps), meta(std::move(m)) {}
  Meta meta;
};
const RecordOps MetaRecord::kOps{.kind = "frame.meta", .destroy = &destroy_record<MetaRecord>, .hash = nullptr};

// Positions never compare a NaN, and zero tests of offsets go through Scalar's order.
bool is_zero_offset(Point p) noexcept { return (p.x.pt <=> Scalar(0.0)) == 0 && (p.y.pt <=> Scalar(0.0)) == 0; }

// A limit that is still merged: into a frame with items, a soft child of five items is inlined and
// one of six becomes a group.
constexpr std::size_t kMaxInlinedChildItems = 5;

}  // namespace

// The empty size is a filler, since a group's extent is that of the frame inside it. Text and
// shapes are made the same way; images and metadata carry a size.
FrameItem FrameItem::group(GroupItem g) {
  return FrameItem(FrameItemKind::Group, Rc<GroupRecord>::make(std::move(g)), Size{}, Span::detached());
}
FrameItem FrameItem::text(Rc<Record> text) { return FrameItem(FrameItemKind::Text, std::move(text), Size{}, Span::detached()); }
FrameItem FrameItem::shape(Rc<Record> shape, Span span) {
  return FrameItem(FrameItemKind::Shape, std::move(shape), Size{}, span);
}
FrameItem FrameItem::image(Rc<Record> image, Size size, Span span) {
  return FrameItem(FrameItemKind::Image, std::move(image), size, span);
}
FrameItem FrameItem::meta(Meta meta, Size size) {
  return FrameItem(FrameItemKind::Meta, Rc<MetaRecord>::make(std::move(meta)), size, Span::detached());
}

// The cast is unchecked, so `kind()` must be known to be `Group` before this is called. `as_meta`
// has the same condition for `Meta`.
const GroupItem& FrameItem::as_group() const noexcept { return static_cast<const GroupRecord*>(rec_.record())->group; }
// Copies the group first if another item shares the record, so the change stays invisible to the
// other holder. The reference points into the record now held by this item.
GroupItem& FrameItem::group_mut() {
  if (!rec_.is_unique()) rec_ = Rc<GroupRecord>::make(as_group());
  return static_cast<GroupRecord*>(const_cast<Record*>(rec_.record()))->group;
}
const Meta& FrameItem::as_meta() const noexcept { return static_cast<const MetaRecord*>(rec_.record())->meta; }

// ---- construction and queries ---------------------------------------------------------------

Frame frame_new(Size size, FrameKind kind) {
  // Reaching this with an infinite size is a programming error. Where the content may cause it,
  // `frame_new_checked` reports it at a span instead.
  if (!size.is_finite()) throw LayoutFault("assertion failed: size.is_finite()");
  Frame f;
  f.set_size(size);
  f.set_kind(kind);
  return f;
}

SourceResult<void> check_frame_size(Size size, Span span) {
  if (size.is_finite()) return {};
  return error_at(span, "cannot lay out content of infinite size");
}

SourceResult<Frame> frame_new_checked(Size size, FrameKind kind, Span span) {
  if (auto ok = check_frame_size(size, span); !ok) return std::unexpected(std::move(ok.error()));
  return frame_new(size, kind);
}

Frame fragment_into_frame(Fragment fragment) {
  // Zero frames are refused as well as several, so `front()` below has an element to move from.
  if (fragment.size() != 1) throw LayoutFault("expected exactly one frame");
  return std::move(fragment.front());
}

// A frame without a baseline of its own sits on its bottom edge.
Abs frame_baseline(const Frame& frame) noexcept { return frame.baseline_field().value_or(frame.height()); }

// ---- adding items ---------------------------------------------------------------------------

void frame_push(Frame& frame, Point pos, FrameItem item) {
  FrameAccess::items(frame).push_back(FrameEntry{pos, std::move(item)});
}

void frame_insert(Frame& frame, std::size_t index, Point pos, FrameItem item) {
  auto& items = FrameAccess::items(frame);
  // An index equal to the count is valid and appends.
  if (index > items.size()) throw LayoutFault("frame item index beyond the item count");
  items.insert(index, FrameEntry{pos, std::move(item)});
}

void frame_prepend(Frame& frame, Point pos, FrameItem item) { frame_insert(frame, 0, pos, std::move(item)); }

// Places the child's entries at index `layer`, shifted by `offset`. Just the entries survive: the
// child's size, kind and baseline are dropped. With items a, b, c, layer 1 and a child of x, y,
// the result is a, x, y, b, c.
void frame_inline(Frame& frame, std::size_t layer, Point offset, Frame child) {
  auto& items = FrameAccess::items(frame);
  auto& theirs = FrameAccess::items(child);
  // 1.–2. A child at the origin of an empty frame lends its list as it is.
  if (is_zero_offset(offset) && items.empty()) {
    items = std::move(theirs);
    return;
  }
  // 3. Entries go in at the layer in the child's order, moved out when the child's list is
  // its own, copied when shared.
  if (layer > items.size()) throw LayoutFault("frame inline layer beyond the item count");
  FrameEntry* own = theirs.is_unique() ? theirs.data_mut() : nullptr;
  // Call once per index, because an entry of an unshared child is moved out.
  auto take = [&](std::size_t i) {
    FrameEntry e = own ? std::move(own[i]) : theirs[i];
    e.pos = e.pos + offset;
    return e;
  };
  if (layer == items.size()) {
    // On top: appended in place (growth amortised), so pushing line after line stays linear.
    for (std::size_t i = 0; i < theirs.size(); ++i) items.push_back(take(i));
    return;
  }
  if (items.is_unique()) {
    // In place: appended, then turned into the layer (moved, not copied).
    const std::size_t before = items.size();
    items.reserve(before + theirs.size());
    for (std::size_t i = 0; i < theirs.size(); ++i) items.push_back(take(i));
    // Fetched after the appends, which may have moved the storage. In the example above the list
    // is now a, b, c, x, y, and rotating from index 1 with index 3 as the new first gives a, x, y,
    // b, c.
    FrameEntry* first = items.data_mut();
    std::rotate(first + layer, first + before, first + items.size());
    return;
  }
  // The parent's list is shared here, so a new one is built and the other holders keep the old
  // entries.
  std::vector<FrameEntry> moved;
  moved.reserve(theirs.size());
  for (std::size_t i = 0; i < theirs.size(); ++i) moved.push_back(take(i));
  CowVec<FrameEntry> merged;
  merged.reserve(items.size() + moved.size());
  for (std::size_t i = 0; i < layer; ++i) merged.push_back(items[i]);
  for (FrameEntry& e : moved) merged.push_back(std::move(e));
  for (std::size_t i = layer; i < items.size(); ++i) merged.push_back(items[i]);
  items = std::move(merged);
}

namespace {

bool stays_group(const Frame& frame, const Frame& child) noexcept {
  // A hard child keeps its own group whatever its size. A soft child of any length is merged into
  // an empty frame, where at the origin its list can be taken over whole.
  return child.kind() == FrameKind::Hard || (frame.has_items() && child.item_count() > kMaxInlinedChildItems);
}

}  // namespace

void frame_push_frame(Frame& frame, Point pos, Frame child) {
  if (stays_group(frame, child)) {
    frame_push(frame, pos, FrameItem::group(GroupItem{std::move(child), Transform::identity(), {}}));
  } else {
    // The item count as layer puts the child on top, by the cheap appending path.
    frame_inline(frame, frame.item_count(), pos, std::move(child));
  }
}

void frame_prepend_frame(Frame& frame, Point pos, Frame child) {
  if (stays_group(frame, child)) {
    frame_prepend(frame, pos, FrameItem::group(GroupItem{std::move(child), Transform::identity(), {}}));
  } else {
    // Layer 0 puts the child's entries beneath those already there.
    frame_inline(frame, 0, pos, std::move(child));
  }
}

// Keeps the given order in front of the existing items. The frame's list is replaced at the end,
// so the span may even refer to entries of this frame.
void frame_prepend_entries(Frame& frame, std::span<const FrameEntry> entries) {
  if (entries.empty()) return;
  auto& items = FrameAccess::items(frame);
  CowVec<FrameEntry> merged;
  merged.reserve(items.size() + entries.size());
  for (const FrameEntry& e : entries) merged.push_back(e);
  for (const FrameEntry& e : items) merged.push_back(e);
  items = std::move(merged);
}

// ---- changing the whole frame ---------------------------------------------------------------

void frame_reserve(Frame& frame, std::size_t more) {
  auto& items = FrameAccess::items(frame);
  // `more` counts additional entries, not the total.
  items.reserve(items.size() + more);
}

void frame_translate(Frame& frame, Point offset) {
  if (is_zero_offset(offset)) return;
  // A baseline that was set moves with the content, even in an empty frame, hence its place before
  // the empty test. An unset one stays unset and keeps following the height.
  if (auto b = frame.baseline_field()) frame.set_baseline(*b + offset.y);
  auto& items = FrameAccess::items(frame);
  if (items.empty()) return;
  for (FrameEntry& e : items.as_mut_span()) e.pos = e.pos + offset;
}

// Changes the size and shifts the content to suit the alignment, returning the shift. Growing from
// 100 to 160 wide moves content by 0, 30 or 60 for start, center and end; shrinking from 100 to 60
// with center gives -20.
Point frame_resize(Frame& frame, Size target, Axes<FixedAlignment> align) {
  if (!target.is_finite()) throw LayoutFault("assertion failed: size.is_finite()");
  const Size current = frame.size();
  if ((target.x.pt <=> current.x.pt) == 0 && (target.y.pt <=> current.y.pt) == 0) return Point{};
  auto factor = [](FixedAlignment a) {
    return a == FixedAlignment::Start ? 0.0 : a == FixedAlignment::Center ? 0.5 : 1.0;
  };
  const Point offset{{(target.x - current.x) * factor(align.x), (target.y - current.y) * factor(align.y)}};
  frame.set_size(target);
  frame_translate(frame, offset);
  return offset;
}

namespace {

// Wraps the whole frame into a group of a soft frame of the same size and baseline.
GroupItem& wrap_in_group(Frame& frame) {
  if (!frame.size().is_finite()) throw LayoutFault("assertion failed: size.is_finite()");
  // Size and baseline have to be read before the frame is moved into the group below.
  Frame wrapper = frame_new(frame.size(), FrameKind::Soft);
  wrapper.set_baseline(frame.baseline_field());
  frame_push(wrapper, Point{}, FrameItem::group(GroupItem{std::move(frame), Transform::identity(), {}}));
  frame = std::move(wrapper);
  // The reference lies inside the frame's new list, so use it before changing the frame again.
  return FrameAccess::items(frame).at_mut(0).item.group_mut();
}

}  // namespace

void frame_clip(Frame& frame, Rc<Record> path) {
  if (!frame.has_items()) return;
  wrap_in_group(frame).clip_path = std::move(path);
}

// Each call adds one more group, so a later transform applies outside an earlier one. The frame's
// own size stays as it was.
void frame_transform(Frame& frame, const Transform& transform) {
  if (!frame.has_items()) return;
  wrap_in_group(frame).transform = transform;
}

void frame_prepend_multiple(Frame& frame, std::span<const Meta> metas) {
  const Size size = frame.size();
  bool hide = false;
  std::vector<FrameEntry> entries;
  entries.reserve(metas.size());
  for (const Meta& m : metas) {
    // Hiding is an instruction, not an entry. It is remembered and carried out after the
    // prepending, so the metadata added here is filtered as well.
    if (std::holds_alternative<Meta::Hide>(m.v)) {
      hide = true;
      continue;
    }
    entries.push_back(FrameEntry{Point{}, FrameItem::meta(m, size)});
  }
  frame_prepend_entries(frame, entries);
  if (hide) frame_hide(frame);
}

// Removes what is visible and keeps element metadata, so `frame_visit_elems` still finds hidden
// elements. Links go too, and a group stays if something in it remains. The frame keeps its size.
void frame_hide(Frame& frame) {
  auto& items = FrameAccess::items(frame);
  if (items.empty()) return;
  CowVec<FrameEntry> kept;
  for (const FrameEntry& e : items) {
    switch (e.item.kind()) {
      case FrameItemKind::Group: {
        // The copy still shares its record with the original, so `group_mut` clones the group
        // before it is emptied.
        FrameEntry copy = e;
        frame_hide(copy.item.group_mut().frame);
        if (copy.item.as_group().frame.has_items()) kept.push_back(std::move(copy));
        break;
      }
      case FrameItemKind::Meta:
        if (std::holds_alternative<Meta::Elem>(e.item.as_meta().v)) kept.push_back(e);
        break;
      default:
        break;
    }
  }
  items = std::move(kept);
}

// Walks depth first in list order and passes `context` through untouched. The first error ends the
// walk, including the levels above it.
SourceResult<void> frame_visit_elems(const Frame& frame, ElemVisit visit, void* context) {
  for (const FrameEntry& e : frame.items()) {
    if (e.item.kind() == FrameItemKind::Group) {
      if (auto r = frame_visit_elems(e.item.as_group().frame, visit, context); !r) return r;
    } else if (e.item.kind() == FrameItemKind::Meta) {
      if (const auto* elem = std::get_if<Meta::Elem>(&e.item.as_meta().v)) {
        if (auto r = visit(context, elem->content); !r) return r;
      }
    }
  }
  return {};
}

}  // namespace zarvo
