#include "zarvo/layout/height_reads.h"

namespace zarvo {

namespace {
constinit thread_local HeightReadWatch* t_watch = nullptr;
}  // namespace

HeightReadWatch::HeightReadWatch() noexcept : outer_(t_watch) { t_watch = this; }

HeightReadWatch::~HeightReadWatch() {
  t_watch = outer_;
  if (read_ && outer_) outer_->read_ = true;
}

void mark_height_read() noexcept {
  if (t_watch) t_watch->read_ = true;
}

}  // namespace zarvo
