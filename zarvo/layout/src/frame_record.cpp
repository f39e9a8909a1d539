/*
 * Wraps a frame and a caller-supplied 128-bit hash in a reference-counted record. Hashing and
 * equality look only at that stored hash, so the frame itself is not walked.
 */
#include "zarvo/layout/frame_record.h"

namespace zarvo {

namespace {

struct FrameRecord final : Record {
  FrameRecord(Frame f, Hash128 h);
  Frame frame;
  Hash128 hash;
};

void hash_frame_record(const Record& r, HashSink& sink) { sink.write_u128(static_cast<const FrameRecord&>(r).hash); }
bool equals_frame_record(const Record& a, const Record& b) {
  return static_cast<const FrameRecord&>(a).hash == static_cast<const FrameRecord&>(b).hash;
}

constexpr RecordOps kFrameRecordOps{
    .kind = "zarvo::layout::frame",
    .destroy = &destroy_record<FrameRecord>,
    .hash = &hash_frame_record,
    .equals = &equals_frame_record,
};

FrameRecord::FrameRecord(Frame f, Hash128 h) : Record(&kFrameRecordOps), frame(std::move(f)), hash(h) {}

}  // namespace

Rc<Record> frame_record(Frame frame, Hash128 hash) { return Rc<FrameRecord>::make(std::move(frame), hash); }

const Frame* frame_of_record(const Rc<Record>& record) noexcept {
  // The address of the ops table serves as the type tag, so the downcast below is reached only by
  // records built here; a null record or another kind gives null.
  if (!record || record->ops != &kFrameRecordOps) return nullptr;
  return &static_cast<const FrameRecord&>(*record).frame;
}

}  // namespace zarvo
