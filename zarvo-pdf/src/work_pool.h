#pragma once

// The writer's data-parallel pool: a few worker threads and one-time result cells. A thread
// that waits for a cell first runs queued jobs itself, so waiting never idles a core and a
// pool worker that waits cannot deadlock the pool.

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zarvo {
class WorkAccount;
}

namespace zarvo::pdf {

// Queues a job; it runs on a worker or on a thread that waits. With no helper threads (see
// pool_helpers) it runs at once on the caller. A job spawned while a PoolAccountScope is open on
// the spawning thread counts what it allocates on that scope's account, wherever it runs.
void pool_spawn(std::function<void()> job);
// The same for a job that the export does not wait for (it may outlive the export's account):
// it counts on no account of the export's.
void pool_spawn_unaccounted(std::function<void()> job);
// The same, run before every job queued already: for a job that frees what queued jobs made
// (a page compressed drops its uncompressed content) rather than adding to it.
void pool_spawn_first(std::function<void()> job);
// Runs one queued job on the calling thread; false when the queue was empty.
bool pool_run_one();
// The number of helper threads: one per processor the process may run on, at most four, or
// what ZARVO_PDF_THREADS asks for (0: every job on the thread that spawns it).
unsigned pool_helpers();
// While set, jobs run at once on the thread that spawns them (tests compare the output with
// and without helpers).
void pool_set_serial(bool serial);
// True when jobs run on the thread that spawns them.
bool pool_serial();

// While open, the jobs spawned on this thread (and the jobs those spawn) count on `account`
// (null: on none). At its end, the jobs not yet started run on no account, and those running on
// it are waited for, so that no job counts on an account that has closed.
class PoolAccountScope {
 public:
  explicit PoolAccountScope(WorkAccount* account);
  ~PoolAccountScope();
  PoolAccountScope(const PoolAccountScope&) = delete;
  PoolAccountScope& operator=(const PoolAccountScope&) = delete;

  struct Lease;

 private:
  std::shared_ptr<Lease> lease_, outer_;
};

template <class T>
class Deferred {
 public:
  Deferred() = default;
  // A cell already filled.
  static Deferred ready(T value) {
    Deferred d;
    d.state_ = std::make_shared<State>();
    d.state_->value = std::move(value);
    d.state_->done = true;
    return d;
  }
  // A cell filled by `make` on the pool.
  template <class F>
  static Deferred spawn(F make) {
    return spawn_with(&pool_spawn, std::move(make));
  }
  // A cell filled by `make` before the jobs queued already (see pool_spawn_first).
  template <class F>
  static Deferred spawn_first(F make) {
    return spawn_with(&pool_spawn_first, std::move(make));
  }

  bool valid() const noexcept { return state_ != nullptr; }
  // Whether the job has ended, and whether it ended with a failure.
  bool done() const {
    const std::lock_guard lock(state_->mutex);
    return state_->done;
  }
  bool failed() const {
    const std::lock_guard lock(state_->mutex);
    return state_->done && state_->error;
  }
  const T& wait() const {
    State& s = *state_;
    for (;;) {
      {
        std::unique_lock lock(s.mutex);
        if (s.done) return result(s);
      }
      if (!pool_run_one()) break;
    }
    std::unique_lock lock(s.mutex);
    s.cv.wait(lock, [&] { return s.done; });
    return result(s);
  }

 private:
  template <class F>
  static Deferred spawn_with(void (*queue)(std::function<void()>), F make) {
    Deferred d;
    d.state_ = std::make_shared<State>();
    queue([s = d.state_, make = std::move(make)]() mutable {
      // A job that fails fills its cell with the failure, which the waiter then meets.
      std::optional<T> v;
      std::exception_ptr error;
      try {
        v.emplace(make());
      } catch (...) {
        error = std::current_exception();
      }
      {
        std::lock_guard lock(s->mutex);
        s->value = std::move(v);
        s->error = error;
        s->done = true;
      }
      s->cv.notify_all();
    });
    return d;
  }

  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
  };
  static const T& result(const State& s) {
    if (s.error) std::rethrow_exception(s.error);
    return *s.value;
  }
  std::shared_ptr<State> state_;
};

}  // namespace zarvo::pdf
