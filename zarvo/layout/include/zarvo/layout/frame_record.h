#pragma once

// A frame kept as a shared record, for holders below the layout library that carry a frame
// without knowing its type (a tiling pattern's tile). The pattern layout wraps its tile with
// `frame_record`; the PDF writer reads it back with `frame_of_record`.

#include "zarvo/foundations/record.h"
#include "zarvo/layout/frame.h"

namespace zarvo {

// `hash` stands for the frame's items (the holder computes it once, as it keeps it).
Rc<Record> frame_record(Frame frame, Hash128 hash);
// The frame of a record made above; null for any other record or null.
const Frame* frame_of_record(const Rc<Record>& record) noexcept;

}  // namespace zarvo
