#include "zarvo/utils/reclaim.h"

#include "zarvo/utils/allocator_hints.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace zarvo {
namespace {

class Reclaimer {
 public:
  Reclaimer() {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
      // No helper thread: values are destroyed where they are handed over.
    }
  }
  ~Reclaimer() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  Reclaimer(const Reclaimer&) = delete;
  Reclaimer& operator=(const Reclaimer&) = delete;

  void hand_over(std::unique_ptr<reclaim_detail::Held> held) {
    if (!thread_.joinable()) return;  // `held` goes here
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(held));
    }
    wake_.notify_one();
  }

  void drain() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return queue_.empty() && !busy_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wait_idle(wake_, lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping, nothing left
      std::unique_ptr<reclaim_detail::Held> next = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      next.reset();
      lock.lock();
      busy_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::unique_ptr<reclaim_detail::Held>> queue_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

Reclaimer& reclaimer() {
  static Reclaimer instance;
  return instance;
}

}  // namespace

namespace reclaim_detail {
void hand_over(std::unique_ptr<Held> held) noexcept {
  try {
    reclaimer().hand_over(std::move(held));
  } catch (...) {
    // Out of memory for the queue: `held` is destroyed here.
  }
}
}  // namespace reclaim_detail

namespace {
// A job is a value whose destruction runs it.
struct Job final : reclaim_detail::Held {
  explicit Job(void (*run)()) : run(run) {}
  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;
  ~Job() override { run(); }
  void (*run)();
};
}  // namespace

void let_go_later(void (*job)()) noexcept {
  std::unique_ptr<reclaim_detail::Held> held;
  try {
    held = std::make_unique<Job>(job);
  } catch (...) {
    job();  // out of memory for the job: here and now
    return;
  }
  reclaim_detail::hand_over(std::move(held));
}

void drain_dropped() noexcept { reclaimer().drain(); }

}  // namespace zarvo
