#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lib/dispatcher.h"
#include "shell/access_control.h"
#include "shell/address_confirmation.h"
#include "shell/app_context.h"
#include "shell/dialogs.h"
#include "shell/event_hub.h"
#include "shell/main_loop.h"
#include "shell/page_dialogs.h"

namespace folivra::shell {

enum class ShellMode { Window, Serve };

struct ShellOptions {
  ShellMode mode = ShellMode::Serve;
  // Dialogs, opener and close requests are driven by the test-control endpoint, and nothing
  // outside the machine is contacted: the updater asks only `test_update_endpoint`, when given.
  bool test_control = false;
  std::string test_update_endpoint;
};

struct WindowGeometry {
  int width = 0, height = 0, min_width = 0, min_height = 0;
};

// The main window as the shell's commands see it. Every call is made on the main thread.
class WindowBackend {
 public:
  virtual ~WindowBackend() = default;
  virtual void set_title(const std::string& title) = 0;
  virtual std::string title() const = 0;
  virtual std::optional<WindowGeometry> geometry() const = 0;
  virtual bool is_maximized() const = 0;
  virtual void toggle_maximize() = 0;
  // As if the author asked to close the window: goes through the close handler.
  virtual void request_close() = 0;
  // Closes the window without asking; the application then ends.
  virtual void destroy() = 0;
  // A PNG of the page.
  virtual void screenshot(std::function<void(std::expected<std::string, std::string>)> done) = 0;
};

// The application shell: the packaged context, the capability check of the shell's own
// commands, the close hand-off and the event hub. The bridge server and the window sit on it.
class Shell {
 public:
  Shell(AppContext context, ShellOptions options, MainLoop& loop);
  ~Shell();

  void set_window(WindowBackend* window) { window_ = window; }
  void set_dialogs(Dialogs* dialogs) { dialogs_ = dialogs; }

  const AppContext& context() const { return context_; }
  const ShellOptions& options() const { return options_; }
  const std::string& token() const { return token_; }
  MainLoop& loop() { return loop_; }
  EventHub& events() { return events_; }
  ScriptedDialogs* scripted_dialogs() { return scripted_.get(); }
  // The page's own dialogs: --serve mode without test control.
  PageDialogs* page_dialogs() { return page_dialogs_.get(); }

  // A command from the page, from any thread. The back end's commands go to the dispatcher;
  // "plugin:" names pass the capability list; the answer goes through `respond`, once.
  void invoke(std::string name, std::string args_json, Caller caller, Responder respond);

  // The author asked to close the main window (main thread). True: let it close. False: the
  // close is withheld and the page was told with "folivra:close-requested".
  bool on_close_requested();

  // The author's close request through the window (main thread); true when the window closed.
  bool author_close_request() {
    window_->request_close();
    return ending_.load();
  }
  void screenshot(std::function<void(std::expected<std::string, std::string>)> done) {
    window_->screenshot(std::move(done));
  }

  // Ends the event loop shortly, after answers in flight went out.
  void end_application();

  // State for the test-control endpoint.
  nlohmann::json test_state() const;
  nlohmann::json opened_log() const;

  // The virtual window of --serve mode: a title and the close hand-off, no pixels.
  class VirtualWindow;

 private:
  friend struct ShellCommands;

  void run_shell_command(const std::string& name, const nlohmann::json& args, Responder respond);
  // A page's request to an assistant address the author has not agreed to waits for the
  // author's code; `confirm_assistant_address` takes it.
  void wait_for_assistant_address(std::string address, std::string args_json, Responder respond);
  void confirm_assistant_address(const nlohmann::json& args, Responder respond);
  // Where the author sees a confirmation code: the window's own box, else the terminal.
  void show_confirmation_code(const std::string& address, const std::string& code);
  std::string_view confirmation_code_shown_in() const;
  void record_opened(std::string kind, std::string target);

  AppContext context_;
  ShellOptions options_;
  MainLoop& loop_;
  EventHub events_;
  std::string token_;
  WindowBackend* window_ = nullptr;
  Dialogs* dialogs_ = nullptr;
  std::unique_ptr<ScriptedDialogs> scripted_;
  std::unique_ptr<PageDialogs> page_dialogs_;
  std::unique_ptr<NoDialogs> no_dialogs_;
  std::unique_ptr<WindowBackend> virtual_window_;
  AddressConfirmation confirmation_;

  std::atomic<int> close_requests_{0};
  std::atomic<int> close_events_{0};
  std::atomic<int> next_listener_{1};
  std::atomic<bool> ending_{false};

  mutable std::mutex mutex_;  // guards opened_ and shown_code_
  std::vector<std::pair<std::string, std::string>> opened_;
  std::optional<std::pair<std::string, std::string>> shown_code_;  // with test control: (address, code)

  // What the updater's worker threads share with the shell; they may outlive it at exit.
  struct PendingUpdate;
  struct UpdateState;
  std::shared_ptr<UpdateState> updates_;
};

// A fresh per-run secret: 64 lower-case hexadecimal characters.
std::string make_token();

// Constant-time comparison of a presented token with the run's token.
bool token_matches(std::string_view presented, std::string_view token);

}  // namespace folivra::shell
