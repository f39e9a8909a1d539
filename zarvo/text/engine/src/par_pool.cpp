#include "zarvo/text/engine/par_pool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "zarvo/utils/allocator_hints.h"
#include "zarvo/utils/processors.h"
#include "zarvo/utils/work_account.h"

namespace zarvo {
namespace {

// One worker for each other processor, up to a few: the page runs laid out side by side spread
// over them all (a flow asks for fewer), and the host runs other work beside the compilation.
constexpr unsigned kMaxWorkers = 7;

class ParPool {
 public:
  ParPool() {
    // A process pinned to one core has no workers, whose turns would only slice that core.
    const unsigned cores = usable_processors();
    const unsigned workers = std::min(kMaxWorkers, cores > 1 ? cores - 1 : 0u);
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~ParPool() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  ParPool(const ParPool&) = delete;
  ParPool& operator=(const ParPool&) = delete;

  // Begins a batch on the workers alone; the caller's thread keeps the pool until `finish`.
  // A job that asks for a batch of its own (a worker's, or the caller's while it keeps the
  // pool) does its work alone.
  bool start(std::size_t count, const FunctionRef<void(std::size_t)>* job, unsigned max_workers = kMaxWorkers) {
    if (t_keeps_pool || t_is_worker) return false;
    std::unique_lock batch(batch_, std::try_to_lock);
    if (threads_.empty() || count == 0 || max_workers == 0 || !batch.owns_lock()) return false;
    batch.release();
    t_keeps_pool = true;
    {
      std::lock_guard lock(mutex_);
      job_ = job;
      count_ = count;
      account_ = current_work_account();
      joined_ = 0;
      max_joined_ = max_workers;
      next_.store(0, std::memory_order_relaxed);
      ++generation_;
    }
    wake_.notify_all();
    return true;
  }
  // Drops the jobs not yet taken, waits for those running and gives the pool back.
  void finish() {
    next_.store(kTaken, std::memory_order_relaxed);
    {
      std::unique_lock lock(mutex_);
      done_.wait(lock, [&] { return busy_ == 0; });
      job_ = nullptr;
    }
    t_keeps_pool = false;
    batch_.unlock();
  }

  void run(std::size_t count, FunctionRef<void(std::size_t)> job) {
    // One batch at a time; a second caller meanwhile does its own work alone.
    if (count < 2 || !start(count, &job)) {
      for (std::size_t i = 0; i < count; ++i) job(i);
      return;
    }
    take(job, count);
    finish();
  }

 private:
  void take(FunctionRef<void(std::size_t)> job, std::size_t count) {
    for (std::size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < count;
         i = next_.fetch_add(1, std::memory_order_relaxed))
      job(i);
  }

  void work() {
    t_is_worker = true;
    std::uint64_t seen = 0;
    for (;;) {
      const FunctionRef<void(std::size_t)>* job = nullptr;
      std::size_t count = 0;
      WorkAccount* account = nullptr;
      {
        std::unique_lock lock(mutex_);
        wait_idle(wake_, lock, [&] { return stop_ || generation_ != seen; });
        if (stop_) return;
        seen = generation_;
        if (!job_) continue;  // the batch ended before this thread woke
        if (joined_ >= max_joined_) continue;  // the batch has the workers it asked for
        ++joined_;
        job = job_;
        count = count_;
        account = account_;
        ++busy_;
      }
      {
        // The worker's allocations count as the caller's: the batch is part of its work.
        const WorkAccountScope counted(account);
        take(*job, count);
      }
      {
        std::lock_guard lock(mutex_);
        --busy_;
      }
      done_.notify_all();
    }
  }

  // Past every count: a batch ended early hands out no further job.
  static constexpr std::size_t kTaken = std::size_t{1} << 62;

  static thread_local bool t_keeps_pool;
  static thread_local bool t_is_worker;

  std::vector<std::thread> threads_;
  std::mutex batch_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const FunctionRef<void(std::size_t)>* job_ = nullptr;
  std::size_t count_ = 0;
  WorkAccount* account_ = nullptr;  // the memory account of the batch's caller
  std::atomic<std::size_t> next_{0};
  std::size_t busy_ = 0;
  unsigned joined_ = 0;      // workers that took part in the batch
  unsigned max_joined_ = 0;  // and how many may
  std::uint64_t generation_ = 0;
  bool stop_ = false;
};

thread_local bool ParPool::t_keeps_pool = false;
thread_local bool ParPool::t_is_worker = false;

ParPool& pool() {
  static ParPool pool;
  return pool;
}

}  // namespace

// Work too small to share never starts the workers: a compilation that has none to share
// (an empty document) starts no threads for them.
void par_pool_run(std::size_t count, FunctionRef<void(std::size_t)> job) {
  if (count < 2) {
    for (std::size_t i = 0; i < count; ++i) job(i);
    return;
  }
  pool().run(count, job);
}

ParBatch::ParBatch(std::size_t count, std::function<void(std::size_t)> job, unsigned max_workers)
    : job_([count, job = std::move(job)](std::size_t i) { job(count - 1 - i); }), ref_(job_) {
  started_ = count > 0 && max_workers > 0 && pool().start(count, &ref_, max_workers);
}

ParBatch::~ParBatch() {
  if (started_) pool().finish();
}

}  // namespace zarvo
