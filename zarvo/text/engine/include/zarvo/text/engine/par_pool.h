#pragma once

// The few threads that lay out paragraphs ahead of a flow, and do other work of the layout that
// splits into independent pieces: started once, on first use, and kept for the life of the
// process. The calling thread takes part in the work.

#include <cstddef>

#include "zarvo/text/engine/function_ref.h"

namespace zarvo {

// Runs job(0), …, job(count - 1) on the pool and the calling thread; returns when all are done.
// A job must not throw and must not call back into the pool.
void par_pool_run(std::size_t count, FunctionRef<void(std::size_t)> job);

}  // namespace zarvo
