#pragma once

// Stand-ins for the item records of the text and visualize libraries: a record with a name,
// shown by the dump as that name.

#include <string>

#include "zarvo/layout/frame.h"

namespace zarvo::test {

struct NamedRecord final : Record {
  static const RecordOps kOps;
  explicit NamedRecord(std::string n) : Record(&kOps), name(std::move(n)) {}
  std::string name;
};
inline const RecordOps NamedRecord::kOps{
    .kind = "test.named",
    .destroy = &destroy_record<NamedRecord>,
    .hash = nullptr,
    .repr = [](const Record& r) { return Str(static_cast<const NamedRecord&>(r).name); },
};

inline FrameItem text_item(std::string name) { return FrameItem::text(Rc<NamedRecord>::make(std::move(name))); }
inline FrameItem shape_item(std::string name) {
  return FrameItem::shape(Rc<NamedRecord>::make(std::move(name)), Span::detached());
}

// A soft frame of the size holding `n` text items t0, t1, ... at (i, 0).
inline Frame frame_with_texts(Size size, int n, FrameKind kind = FrameKind::Soft, const std::string& prefix = "t") {
  Frame f = frame_new(size, kind);
  for (int i = 0; i < n; ++i) frame_push(f, Point::of(i, 0), text_item(prefix + std::to_string(i)));
  return f;
}

}  // namespace zarvo::test
