/*
 * Keeps a per-thread chain of watches linked through outer_: marks set flags on the innermost
 * watch, and its destructor ORs them into the enclosing one unless it is sealed.
 */
#include "zarvo/layout/height_reads.h"

namespace zarvo {

namespace {
constinit thread_local HeightReadWatch* t_watch = nullptr;
}  // namespace

HeightReadWatch::HeightReadWatch(Marks marks) noexcept : outer_(t_watch), sealed_(marks == Marks::Sealed) {
  t_watch = this;
}

HeightReadWatch::~HeightReadWatch() {
  t_watch = outer_;
  if (sealed_ || !outer_) return;
  outer_->read_ = outer_->read_ || read_;
  outer_->broke_ = outer_->broke_ || broke_;
}

void mark_height_read() noexcept {
  if (t_watch) t_watch->read_ = true;
}

void mark_region_break() noexcept {
  if (t_watch) t_watch->broke_ = true;
}

}  // namespace zarvo
