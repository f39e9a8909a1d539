#include "stack.h"

#include <pthread.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "zarvo/eval/compile_budget.h"
#include "zarvo/utils/allocator_hints.h"
#include "zarvo/utils/immortal.h"

namespace zarvo {

namespace {
thread_local const char* t_stack_low = nullptr;

const char* stack_low_end() noexcept {
  if (!t_stack_low) {
    pthread_attr_t attr;
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstack(&attr, &addr, &size);
      pthread_attr_destroy(&attr);
    }
    // The lowest page may be a guard page; keep clear of it.
    t_stack_low = static_cast<const char*>(addr) + 4096;
  }
  return t_stack_low;
}

struct Job {
  void (*work)(void*);
  void* data;
  CompileBudget* budget;  // the caller's, which the work goes on under
};

void* run_job(void* p) {
  auto* job = static_cast<Job*>(p);
  std::optional<CompileBudgetScope> in_budget;
  if (job->budget) in_budget.emplace(*job->budget);
  job->work(job->data);
  return nullptr;
}
}  // namespace

namespace eval_detail {
bool stack_is_low() noexcept {
  // The frame address, not a local's: under a sanitizer that moves locals to a heap-allocated
  // fake stack, a local's address says nothing about the thread's stack, and every check would
  // answer "low" (so every nested expression would start a thread).
  const char* here = static_cast<const char*>(__builtin_frame_address(0));
  const char* low = stack_low_end();
  return here < low || static_cast<std::size_t>(here - low) < kStackRedZone;
}
}  // namespace eval_detail

namespace {

// Threads with a large stack, kept between jobs: a compilation that follows another runs on the
// thread (and so in the allocator's heap of the thread) that the one before used, and what the
// one before let go serves the next one, instead of lying in the heap of a thread that ended.
class LargeStacks {
 public:
  // Runs the job on a parked thread of this stack size, or on a new one kept afterwards; false
  // when every kept thread is busy and no other may be kept, or no thread could be started.
  bool run(const Job& job, std::size_t stack_bytes) {
    Parked* parked = nullptr;
    {
      std::lock_guard lock(mutex_);
      for (auto& p : parked_) {
        if (p->idle && p->stack_bytes == stack_bytes) {
          parked = p.get();
          break;
        }
      }
      if (!parked && parked_.size() < kMaxParked) {
        auto fresh = std::make_unique<Parked>();
        fresh->stack_bytes = stack_bytes;
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, stack_bytes);
        pthread_t thread;
        const bool started = pthread_create(&thread, &attr, &LargeStacks::serve, fresh.get()) == 0;
        pthread_attr_destroy(&attr);
        if (started) {
          pthread_detach(thread);
          parked = fresh.get();
          parked_.push_back(std::move(fresh));
        }
      }
      if (parked) parked->idle = false;
    }
    if (!parked) return false;
    {
      std::unique_lock lock(parked->mutex);
      parked->job = &job;
      parked->done = false;
    }
    parked->wake.notify_one();
    {
      std::unique_lock lock(parked->mutex);
      parked->wake.wait(lock, [&] { return parked->done; });
    }
    std::lock_guard lock(mutex_);
    parked->idle = true;
    return true;
  }

 private:
  struct Parked {
    std::size_t stack_bytes = 0;
    bool idle = false;  // guarded by LargeStacks::mutex_
    std::mutex mutex;
    std::condition_variable wake;
    const Job* job = nullptr;
    bool done = false;
  };
  static constexpr std::size_t kMaxParked = 4;

  static void* serve(void* p) {
    auto* parked = static_cast<Parked*>(p);
    for (;;) {
      const Job* job = nullptr;
      {
        std::unique_lock lock(parked->mutex);
        wait_idle(parked->wake, lock, [&] { return parked->job != nullptr; });
        job = std::exchange(parked->job, nullptr);
      }
      run_job(const_cast<Job*>(job));
      {
        std::lock_guard lock(parked->mutex);
        parked->done = true;
      }
      parked->wake.notify_all();
    }
    return nullptr;
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<Parked>> parked_;
};

LargeStacks& large_stacks() {
  static Immortal<LargeStacks> stacks;  // parked threads wait on it until the process ends
  return stacks.value;
}

// A thread of its own, ended when the work is done.
void run_on_new_thread(const Job& job, std::size_t stack_bytes) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  if (pthread_create(&thread, &attr, run_job, const_cast<Job*>(&job)) == 0) {
    pthread_join(thread, nullptr);
  } else {
    job.work(job.data);
  }
  pthread_attr_destroy(&attr);
}

}  // namespace

void run_with_large_stack(void (*work)(void*), void* data, std::size_t stack_bytes) {
  run_on_new_thread(Job{work, data, current_compile_budget()}, stack_bytes);
}

void run_on_kept_large_stack(void (*work)(void*), void* data, std::size_t stack_bytes) {
  const Job job{work, data, current_compile_budget()};
  if (!large_stacks().run(job, stack_bytes)) run_on_new_thread(job, stack_bytes);
}

}  // namespace zarvo
