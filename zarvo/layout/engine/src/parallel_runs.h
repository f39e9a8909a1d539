#pragma once

// The page runs of a document laid out side by side. A run depends on the runs before it only
// through the numbers of its first page and the counts of the elements located before it (the
// index it reads is the layout's, the same for every run). A worker lays a run out with both
// foreseen as they were the last time the run was laid out, into the cache of page runs; the
// document's layout then takes its runs in order, as it would alone, and finds each in the
// cache where the foresight held (the cache checks the page numbers and every count the run
// asked for), or lays it out again where it did not. A run not laid out before has its body
// laid out ahead alone: a body that locates nothing the runs before it locate does not depend
// on them at all.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "page_layout.h"
#include "zarvo/text/engine/par_pool.h"
#include "zarvo/utils/hash.h"

namespace zarvo::layout_engine {

// Whether page runs are laid out side by side (lay_out_runs_side_by_side).
bool runs_side_by_side_wanted() noexcept;

// Where a run began: its page numbers, and for each hash it located the count of the elements
// with that hash located before it.
struct RunStart {
  PageCounter counter;
  std::vector<std::pair<Hash128, std::uint64_t>> counts;
};

// Where the run of this key began the last time it was laid out, if it was.
std::optional<RunStart> last_run_start(const Hash128& run);
void keep_run_start(const Hash128& run, RunStart start);

// The runs' jobs on the paragraph pool's workers, from the second run on (the first is the
// caller's own at once), taken in the order of the runs. Before the caller lays out a run it
// settles the run's job: one not begun is dropped (the caller lays the run out itself, and no
// worker beside it), one running is waited for (the caller meanwhile takes later runs' jobs).
class RunsSideBySide {
 public:
  // `job(run)` must not throw.
  RunsSideBySide(std::size_t runs, std::function<void(std::size_t)> job);
  RunsSideBySide(const RunsSideBySide&) = delete;
  RunsSideBySide& operator=(const RunsSideBySide&) = delete;

  bool started() const noexcept { return batch_ && batch_->started(); }
  void settle(std::size_t run);

 private:
  static constexpr std::uint8_t kPending = 0, kRunning = 1, kDone = 2, kDropped = 3;
  // Runs the run's job unless it was taken; whether it ran.
  bool take(std::size_t run);
  std::function<void(std::size_t)> job_;
  std::unique_ptr<std::atomic<std::uint8_t>[]> states_;
  std::size_t runs_;
  std::optional<ParBatch> batch_;  // declared last, so ended before what its jobs read
};

}  // namespace zarvo::layout_engine
