#include "stack.h"

#include <pthread.h>

#include <optional>

#include "zarvo/eval/compile_budget.h"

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

void run_with_large_stack(void (*work)(void*), void* data, std::size_t stack_bytes) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  Job job{work, data, current_compile_budget()};
  pthread_t thread;
  if (pthread_create(&thread, &attr, run_job, &job) == 0) {
    pthread_join(thread, nullptr);
  } else {
    work(data);
  }
  pthread_attr_destroy(&attr);
}

}  // namespace zarvo
