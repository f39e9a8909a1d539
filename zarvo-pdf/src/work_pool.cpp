#include "work_pool.h"

#include "zarvo/utils/allocator_hints.h"
#include "zarvo/utils/immortal.h"
#include "zarvo/utils/processors.h"
#include "zarvo/utils/work_account.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <utility>
#include <vector>

namespace zarvo::pdf {
namespace {

unsigned helper_count() {
  if (const char* v = std::getenv("ZARVO_PDF_THREADS")) {
    unsigned n = 0;
    const char* end = v + std::strlen(v);
    if (auto r = std::from_chars(v, end, n); r.ec == std::errc() && r.ptr == end) return std::min(n, 64u);
  }
  // A process pinned to one core writes its pages alone: a helper would only take turns with it.
  const unsigned usable = usable_processors();
  return usable > 1 ? std::min(usable, 4u) : 0u;
}

std::atomic<bool> serial{false};

class Pool {
 public:
  Pool() : helpers_(helper_count()) {
    for (unsigned i = 0; i < helpers_; ++i) {
      std::thread([this] { run(); }).detach();
    }
  }

  void push(std::function<void()> job, bool first) {
    {
      std::lock_guard lock(mutex_);
      if (first) {
        jobs_.push_front(std::move(job));
      } else {
        jobs_.push_back(std::move(job));
      }
    }
    cv_.notify_one();
  }

  unsigned helpers() const noexcept { return helpers_; }

  bool try_run_one() {
    std::function<void()> job;
    {
      std::lock_guard lock(mutex_);
      if (jobs_.empty()) return false;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
    return true;
  }

 private:
  // Workers live as long as the process; the pool itself is never destroyed.
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wait_idle(cv_, lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  const unsigned helpers_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

Pool& pool() {
  static Immortal<Pool> p;  // detached workers use it until exit
  return p.value;
}

}  // namespace

struct PoolAccountScope::Lease {
  std::mutex mutex;
  std::condition_variable idle;
  WorkAccount* account;  // null once the scope has ended
  unsigned running = 0;  // jobs counting on it now
};

namespace {

// The lease of the scope open on this thread, or of the job running on it.
thread_local std::shared_ptr<PoolAccountScope::Lease> current_lease;

// Runs a job on its lease's account while the scope that gave it is open, and on none after.
class LeasedRun {
 public:
  explicit LeasedRun(std::shared_ptr<PoolAccountScope::Lease> lease) : lease_(std::move(lease)) {
    std::lock_guard lock(lease_->mutex);
    account_ = lease_->account;
    if (account_) ++lease_->running;
    outer_ = std::exchange(current_lease, account_ ? lease_ : nullptr);
    scope_.emplace(account_);
  }
  ~LeasedRun() {
    scope_.reset();
    current_lease = std::move(outer_);
    if (!account_) return;
    std::lock_guard lock(lease_->mutex);
    if (--lease_->running == 0) lease_->idle.notify_all();
  }
  LeasedRun(const LeasedRun&) = delete;
  LeasedRun& operator=(const LeasedRun&) = delete;

 private:
  std::shared_ptr<PoolAccountScope::Lease> lease_, outer_;
  WorkAccount* account_ = nullptr;
  std::optional<WorkAccountScope> scope_;
};

void spawn(std::function<void()> job, bool first, bool accounted) {
  if (accounted && current_lease) {
    job = [lease = current_lease, job = std::move(job)] {
      const LeasedRun run(lease);
      job();
    };
  }
  Pool& p = pool();
  if (pool_serial()) {
    job();
    return;
  }
  p.push(std::move(job), first);
}

}  // namespace

PoolAccountScope::PoolAccountScope(WorkAccount* account)
    : lease_(account ? std::make_shared<Lease>() : nullptr), outer_(current_lease) {
  if (lease_) lease_->account = account;
  current_lease = lease_;
}

PoolAccountScope::~PoolAccountScope() {
  current_lease = std::move(outer_);
  if (!lease_) return;
  std::unique_lock lock(lease_->mutex);
  lease_->account = nullptr;
  lease_->idle.wait(lock, [&] { return lease_->running == 0; });
}

void pool_spawn(std::function<void()> job) { spawn(std::move(job), false, true); }
void pool_spawn_unaccounted(std::function<void()> job) { spawn(std::move(job), false, false); }
void pool_spawn_first(std::function<void()> job) { spawn(std::move(job), true, true); }
bool pool_run_one() { return pool().try_run_one(); }
unsigned pool_helpers() { return pool().helpers(); }
void pool_set_serial(bool s) { serial.store(s, std::memory_order_relaxed); }
bool pool_serial() { return pool().helpers() == 0 || serial.load(std::memory_order_relaxed); }

}  // namespace zarvo::pdf
