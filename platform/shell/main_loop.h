#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace folivra::shell {

// The application's main thread: commands, window events and dialogs run here, one at a time.
class MainLoop {
 public:
  virtual ~MainLoop() = default;
  // Queues work for the main thread; callable from any thread.
  virtual void post(std::function<void()> work) = 0;
  // Queues work to run once `delay` has passed; the loop owns it until then.
  virtual void post_after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
  // Runs queued work until quit() (on the main thread).
  virtual void run() = 0;
  virtual void quit() = 0;
};

// A plain queue, for --serve mode where no toolkit owns the main thread.
std::unique_ptr<MainLoop> make_queue_loop();

}  // namespace folivra::shell
