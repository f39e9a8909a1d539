#include "parallel_runs.h"

#include <mutex>
#include <unordered_map>

namespace zarvo {

namespace {
std::atomic<bool> g_side_by_side{true};
}  // namespace

void lay_out_runs_side_by_side(bool on) noexcept { g_side_by_side.store(on, std::memory_order_relaxed); }

}  // namespace zarvo

namespace zarvo::layout_engine {

bool runs_side_by_side_wanted() noexcept { return g_side_by_side.load(std::memory_order_relaxed); }

namespace {

// The starts of the runs laid out lately, by run. Only a foresight: a start kept from another
// document, or from before an edit, is found wrong by the cache and costs the work done ahead.
class RunStarts {
 public:
  std::optional<RunStart> find(const Hash128& run) {
    std::lock_guard lock(mutex_);
    if (auto it = starts_.find(run); it != starts_.end()) return it->second;
    return std::nullopt;
  }
  void keep(const Hash128& run, RunStart start) {
    std::lock_guard lock(mutex_);
    // Bounded: past this many runs (books and edits of a long session) it starts afresh.
    if (starts_.size() >= kMaxRuns) starts_.clear();
    starts_.insert_or_assign(run, std::move(start));
  }

 private:
  static constexpr std::size_t kMaxRuns = std::size_t{1} << 13;
  std::mutex mutex_;
  std::unordered_map<Hash128, RunStart, Hash128Hasher> starts_;
};

RunStarts& run_starts() {
  static RunStarts starts;
  return starts;
}

}  // namespace

std::optional<RunStart> last_run_start(const Hash128& run) { return run_starts().find(run); }
void keep_run_start(const Hash128& run, RunStart start) { run_starts().keep(run, std::move(start)); }

RunsSideBySide::RunsSideBySide(std::size_t runs, std::function<void(std::size_t)> job)
    : job_(std::move(job)), runs_(runs) {
  if (runs < 2) return;
  states_ = std::make_unique<std::atomic<std::uint8_t>[]>(runs);
  // The batch takes its last job first: job i is the run at count - i, so the runs are taken
  // from the second on.
  const std::size_t count = runs - 1;
  batch_.emplace(count, [this, count](std::size_t i) { (void)take(count - i); });
}

bool RunsSideBySide::take(std::size_t run) {
  std::uint8_t pending = kPending;
  if (!states_[run].compare_exchange_strong(pending, kRunning, std::memory_order_acq_rel)) return false;
  job_(run);
  states_[run].store(kDone, std::memory_order_release);
  states_[run].notify_all();
  return true;
}

void RunsSideBySide::settle(std::size_t run) {
  if (!started() || run == 0 || run >= runs_) return;
  std::uint8_t state = kPending;
  if (states_[run].compare_exchange_strong(state, kDropped, std::memory_order_acq_rel)) return;
  // While a worker lays the run out, the caller takes the next run no worker has begun, as one
  // more worker (on two cores, the only other one).
  for (std::size_t next = run + 1; state == kRunning && next < runs_; ++next) {
    if (take(next)) state = states_[run].load(std::memory_order_acquire);
  }
  while (state == kRunning) {
    states_[run].wait(kRunning, std::memory_order_acquire);
    state = states_[run].load(std::memory_order_acquire);
  }
}

}  // namespace zarvo::layout_engine
