#include "work_pool.h"

#include <algorithm>
#include <deque>
#include <thread>
#include <vector>

namespace zarvo::pdf {
namespace {

class Pool {
 public:
  Pool() {
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    for (unsigned i = 0; i < n; ++i) {
      std::thread([this] { run(); }).detach();
    }
  }

  void push(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
  }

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
        cv_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
};

Pool& pool() {
  static Pool* p = new Pool();  // never destroyed: detached workers use it until exit
  return *p;
}

}  // namespace

void pool_spawn(std::function<void()> job) { pool().push(std::move(job)); }
bool pool_run_one() { return pool().try_run_one(); }

}  // namespace zarvo::pdf
