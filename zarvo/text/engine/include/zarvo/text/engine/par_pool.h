#pragma once

// The few threads that lay out paragraphs ahead of a flow, and do other work of the layout that
// splits into independent pieces: started once, on first use, and kept for the life of the
// process. One batch runs at a time.

#include <cstddef>
#include <functional>

#include "zarvo/text/engine/function_ref.h"

namespace zarvo {

// Runs job(0), …, job(count - 1) on the pool and the calling thread; returns when all are done.
// A job must not throw and must not call back into the pool.
void par_pool_run(std::size_t count, FunctionRef<void(std::size_t)> job);

inline constexpr unsigned kAllWorkers = ~0u;

// Jobs begun on the pool's workers alone, while the calling thread goes on with its own work;
// job(count - 1) is taken first and job(0) last. When the batch ends (on the thread that began
// it), the jobs not yet taken are dropped and those running are waited for. Nothing runs when
// the pool is busy or has no workers. A job must not throw. At most `max_workers` of the
// workers take part.
class ParBatch {
 public:
  ParBatch(std::size_t count, std::function<void(std::size_t)> job, unsigned max_workers = kAllWorkers);
  ~ParBatch();
  ParBatch(const ParBatch&) = delete;
  ParBatch& operator=(const ParBatch&) = delete;

  bool started() const noexcept { return started_; }

 private:
  std::function<void(std::size_t)> job_;
  FunctionRef<void(std::size_t)> ref_;
  bool started_ = false;
};

}  // namespace zarvo
