#include "shell/main_loop.h"

#include <condition_variable>
#include <deque>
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

  void run() override {
    std::unique_lock lock(mutex_);
    while (true) {
      ready_.wait(lock, [&] { return quit_ || !queue_.empty(); });
      if (quit_) return;
      auto work = std::move(queue_.front());
      queue_.pop_front();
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
  bool quit_ = false;
};

}  // namespace

std::unique_ptr<MainLoop> make_queue_loop() { return std::make_unique<QueueLoop>(); }

}  // namespace folivra::shell
