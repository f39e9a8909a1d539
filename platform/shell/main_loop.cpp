/*
 * Runs posted work in order on the thread that calls run, with one mutex guarding the queue, the
 * timers and the quit flag. Delayed work waits in a map sorted by due time and joins the back of
 * the queue once due. Posting and quitting change this state under the mutex, then wake the loop.
 */
#include "shell/main_loop.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace folivra::shell {

namespace {

class QueueLoop final : public MainLoop {
 public:
  void post(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(work));
    }
    ready_.notify_one();
  }

  void post_after(std::chrono::milliseconds delay, std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      timers_.emplace(std::chrono::steady_clock::now() + delay, std::move(work));
    }
    // Wakes a loop that sleeps towards a later deadline, so that it waits for the new earliest one
    // instead.
    ready_.notify_one();
  }

  void run() override {
    std::unique_lock lock(mutex_);
    while (true) {
      // Timers that are due join the queue.
      const auto now = std::chrono::steady_clock::now();
      while (!timers_.empty() && timers_.begin()->first <= now) {
        queue_.push_back(std::move(timers_.begin()->second));
        timers_.erase(timers_.begin());
      }
      // Tested before an item is taken: work still queued or on a timer when quit is called is not
      // run.
      if (quit_) return;
      if (queue_.empty()) {
        if (timers_.empty()) {
          ready_.wait(lock);
        } else {
          ready_.wait_until(lock, timers_.begin()->first);
        }
        continue;
      }
      auto work = std::move(queue_.front());
      queue_.pop_front();
      // The mutex is not recursive, so it must be free while the work runs, or work that posts or
      // quits would deadlock.
      lock.unlock();
      work();
      lock.lock();
    }
  }

  void quit() override {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> timers_;
  bool quit_ = false;
};

}  // namespace

std::unique_ptr<MainLoop> make_queue_loop() { return std::make_unique<QueueLoop>(); }

}  // namespace folivra::shell
