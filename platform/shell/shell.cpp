/*
 * Runs the page's calls on the main loop and answers them: back-end commands first, then the
 * shell's own "plugin:" commands from a table, after an access check. It also chooses the window
 * and dialogs behind those calls, holds assistant requests until their address is confirmed by a
 * code, and runs updates on worker threads. An answer leaves through the call's Responder,
 * sometimes long after the handler has returned. The update threads share UpdateState through a
 * shared_ptr, so they may outlive the Shell, while mutex_ guards the log of opened items and the
 * code shown under test.
 */
#include "shell/shell.h"

#include <sodium.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "commands/assistant.h"
#include "lib/path_scope.h"
#include "lib/paths.h"
#include "shell/opener.h"
#include "shell/updater.h"

namespace folivra::shell {

using nlohmann::json;

namespace {

// "%.*s" takes the length as an int and needs no terminating zero, which a string_view does not
// promise.
void log_error(std::string_view target, std::string_view message) {
  std::fprintf(stderr, "[%.*s] ERROR %.*s\n", static_cast<int>(target.size()), target.data(),
               static_cast<int>(message.size()), message.data());
}

// Stray bytes that are not UTF-8 become U+FFFD, so dump() does not throw while an answer is being
// made.
CommandAnswer value(const json& v) { return {true, v.dump(-1, ' ', false, json::error_handler_t::replace)}; }
CommandAnswer null_value() { return {true, "null"}; }
CommandAnswer failure(std::string message) { return {false, std::move(message)}; }

// Throws for a missing key or a value that is no string. run_shell_command() turns the exception
// into an "invalid args" answer, so a handler calls this before it responds or starts a thread.
std::string string_arg(const json& args, const char* key) {
  if (!args.contains(key)) throw std::invalid_argument(std::string("missing required key ") + key);
  if (!args.at(key).is_string()) throw std::invalid_argument(std::string("`") + key + "` must be a string");
  return args.at(key).get<std::string>();
}

}  // namespace

// 32 random bytes become 64 hexadecimal digits; the buffer has 65 places because sodium_bin2hex()
// adds a terminating zero.
std::string make_token() {
  if (sodium_init() < 0) std::abort();  // no source of randomness: nothing safe can run
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char hex[sizeof bytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

// The sizes are compared first because sodium_memcmp() reads token.size() bytes from both sides.
// Its running time does not depend on where the bytes differ. An empty token matches nothing, not
// even another empty one.
bool token_matches(std::string_view presented, std::string_view token) {
  if (presented.size() != token.size() || token.empty()) return false;
  return sodium_memcmp(presented.data(), token.data(), token.size()) == 0;
}

// The window of --serve mode: there is no toolkit window, but the page's calls behave as they
// do in the window (title, close hand-off, destroy ends the application).
class Shell::VirtualWindow final : public WindowBackend {
 public:
  explicit VirtualWindow(Shell& shell) : shell_(shell), title_(shell.context().config.window.title) {}
  void set_title(const std::string& title) override { title_ = title; }
  std::string title() const override { return title_; }
  std::optional<WindowGeometry> geometry() const override { return std::nullopt; }
  bool is_maximized() const override { return false; }
  void toggle_maximize() override {}
  void request_close() override {
    // False leaves the decision to the page, which has been sent the close event and can call
    // destroy itself. True comes while an update installs and ends the application here.
    if (shell_.on_close_requested()) destroy();
  }
  void destroy() override { shell_.end_application(); }
  void screenshot(std::function<void(std::expected<std::string, std::string>)> done) override {
    done(std::unexpected("no window in --serve mode"));
  }

 private:
  Shell& shell_;
  std::string title_;
};

// One offered update, shared by the table of offers and the threads that work on it. A thread
// holds mutex for its whole run, so two steps on the same offer never overlap.
struct Shell::PendingUpdate {
  UpdateOffer offer;
  std::mutex mutex;
  std::optional<std::string> package;  // verified bytes, once downloaded
};

// Owned jointly by the Shell and its update threads, since a thread may finish after the Shell is
// gone. The shell pointer may be used only under mutex and while shell_alive is true.
struct Shell::UpdateState {
  std::mutex mutex;
  bool shell_alive = true;
  Shell* shell = nullptr;
  std::map<int, std::shared_ptr<PendingUpdate>> offers;
  int next_id = 1;

  // After an installation the window is asked to close, if the shell is still there.
  void close_window() {
    // The lock is held across post(): ~Shell() takes the same mutex, so the Shell cannot go away
    // between the test and the call. The close is posted so that it runs on the main loop and not
    // on the update thread.
    std::lock_guard lock(mutex);
    if (!shell_alive) return;
    Shell* s = shell;
    s->loop_.post([s] { s->window_->request_close(); });
  }
};

// Chooses the dialogs by mode: scripted ones under test, the page's own in serve mode, and
// otherwise NoDialogs until the window's are set. window_ likewise starts as the virtual window,
// so both pointers are usable from the start.
Shell::Shell(AppContext context, ShellOptions options, MainLoop& loop)
    : context_(std::move(context)), options_(options), loop_(loop), token_(make_token()),
      confirmation_([this](const std::string& address, const std::string& code) { show_confirmation_code(address, code); }),
      updates_(std::make_shared<UpdateState>()) {
  updates_->shell = this;
  virtual_window_ = std::make_unique<VirtualWindow>(*this);
  window_ = virtual_window_.get();
  if (options_.test_control) {
    scripted_ = std::make_unique<ScriptedDialogs>();
    dialogs_ = scripted_.get();
  } else if (options_.mode == ShellMode::Serve) {
    page_dialogs_ = std::make_unique<PageDialogs>(events_, ChooserFolders::from_environment());
    dialogs_ = page_dialogs_.get();
  } else {
    no_dialogs_ = std::make_unique<NoDialogs>();
    dialogs_ = no_dialogs_.get();
  }
}

// Clearing shell_alive under the lock makes an update thread that finishes later skip the loop and
// the window.
Shell::~Shell() {
  events_.close();
  std::lock_guard lock(updates_->mutex);
  updates_->shell_alive = false;
}

void Shell::end_application() {
  // exchange() gives the previous value, so only the first call goes on; a second one schedules no
  // further quit.
  if (ending_.exchange(true)) return;
  events_.close();
  // Let the answer to the call that ended the application reach the page first.
  loop_.post_after(std::chrono::milliseconds(150), [this] { loop_.quit(); });
}

// Tells the caller whether it may close right away. That is so only during an installation;
// otherwise the page is asked and the answer is false, even when the event could not be sent.
// close_requests_ counts each call, close_events_ only those whose event went out.
bool Shell::on_close_requested() {
  ++close_requests_;
  if (update_installing()) return true;
  const std::string_view event = "folivra:close-requested";
  if (auto sent = events_.emit(event, "null"); !sent) {
    log_error("app_lib", "failed to emit " + std::string(event) + ": " + sent.error());
  } else {
    ++close_events_;
  }
  return false;
}

void Shell::record_opened(std::string kind, std::string target) {
  std::lock_guard lock(mutex_);
  opened_.emplace_back(std::move(kind), std::move(target));
}

json Shell::opened_log() const {
  std::lock_guard lock(mutex_);
  json out = json::array();
  for (const auto& [kind, target] : opened_) out.push_back({{"kind", kind}, {"target", target}});
  return out;
}

// "assistantCode" stays null until a code has been shown under test, and "window" stays null
// without a geometry, as with the virtual window.
json Shell::test_state() const {
  json state = {{"mode", options_.mode == ShellMode::Window ? "window" : "serve"},
                {"title", window_->title()},
                {"updateInstalling", update_installing()},
                {"closeRequests", close_requests_.load()},
                {"closeEventsSent", close_events_.load()},
                {"eventClients", events_.stream_count()},
                {"placeholderUi", context_.assets.placeholder()},
                {"assistantCode", nullptr},
                {"window", nullptr}};
  {
    std::lock_guard lock(mutex_);
    if (shown_code_) state["assistantCode"] = {{"address", shown_code_->first}, {"code", shown_code_->second}};
  }
  if (const auto g = window_->geometry()) {
    state["window"] = {{"width", g->width}, {"height", g->height}, {"minWidth", g->min_width},
                       {"minHeight", g->min_height}};
  }
  return state;
}

// Returns at once; the answer comes when the loop reaches the posted call. Two assistant commands
// are singled out first, then dispatch_command() gets the name, and what is left must be a
// permitted "plugin:" command.
void Shell::invoke(std::string name, std::string args_json, Caller caller, Responder respond) {
  // Commands run on the main thread, like the toolkit's own calls.
  loop_.post([this, name = std::move(name), args_json = std::move(args_json), caller = std::move(caller),
              respond = std::move(respond)]() mutable {
    if (name == "assistant_request") {
      // A request to an address the author has not agreed to waits until they do.
      const std::string address = stored_assistant_address(app_data_dir());
      // With no stored address there is nothing to confirm, so the request goes on to the back end
      // like any other.
      if (!address.empty() && address != confirmed_assistant_address(app_data_dir())) {
        wait_for_assistant_address(address, std::move(args_json), std::move(respond));
        return;
      }
    }
    if (name == "confirm_assistant_address") {
      // With exceptions turned off, text that does not parse gives a discarded value. It becomes
      // an empty object, which is then refused for its missing address.
      json args = json::parse(args_json, nullptr, false);
      confirm_assistant_address(args.is_object() ? args : json::object(), std::move(respond));
      return;
    }
    // respond is not moved here, because the lines below still need it when the name is unknown to
    // the back end.
    if (dispatch_command(name, args_json, respond)) return;
    if (!name.starts_with("plugin:")) {
      respond(failure("Command " + name + " not found"));
      return;
    }
    if (auto allowed = context_.access_control.check(name, caller); !allowed) {
      respond(failure(allowed.error()));
      return;
    }
    json args = json::parse(args_json, nullptr, false);
    // Anything but an object, such as null or text that does not parse, counts as no arguments;
    // handlers that need a key report it as missing.
    if (args.is_discarded() || !args.is_object()) args = json::object();
    run_shell_command(name, args, std::move(respond));
  });
}

namespace {
// How long a request waits for the author's code before it gives up, sending nothing.
constexpr auto kConfirmationWait = std::chrono::minutes(10);
// Once a run has shown all its codes, only the author can give new ones, by starting again.
constexpr std::string_view kNoCodesLeft =
    "Too many codes were asked for without the right one: restart Folivra to confirm this address";
}  // namespace

void Shell::wait_for_assistant_address(std::string address, std::string args_json, Responder respond) {
  // When begin() refuses, the request is answered now instead of being left to wait.
  if (!confirmation_.begin(address)) {
    respond(failure(std::string(kAssistantNotConfirmed)));
    return;
  }
  // The arguments and the responder move into the callback, which keeps them for the length of the
  // wait. It is mutable so that it can move the responder on.
  confirmation_.wait(address, kConfirmationWait,
                     [args_json = std::move(args_json), respond = std::move(respond)](bool confirmed) mutable {
                       if (!confirmed) {
                         respond(failure(std::string(kAssistantNotConfirmed)));
                         return;
                       }
                       // The back end sends it only if the address is still the agreed one.
                       dispatch_command("assistant_request", args_json, std::move(respond));
                     });
  // The timer runs for the same ten minutes as the wait, so expire() is called when this request's
  // time is up, without needing another call from the page.
  loop_.post_after(kConfirmationWait, [this] { confirmation_.expire(); });
  // The settings screen asks the author for the code.
  (void)events_.emit("folivra:assistant-confirmation",
                     json{{"address", address}, {"codeShownIn", confirmation_code_shown_in()}}.dump());
}

// {address, code?}: without a code, shows one (unless the address is agreed to already); with
// the code that was shown, the address is agreed to and the requests waiting for it go.
void Shell::confirm_assistant_address(const json& args, Responder respond) {
  const auto address = args.find("address");
  const auto code = args.find("code");
  // A code of the wrong type is an error; treating it as absent would start a new code instead of
  // checking one.
  if (address == args.end() || !address->is_string() || (code != args.end() && !code->is_string())) {
    respond(failure("invalid args for command `confirm_assistant_address`: expected `address` and an optional `code`, strings"));
    return;
  }
  const std::string base = address->get<std::string>();
  // Only the address that is stored at this moment can be agreed to, not another one that the page
  // names.
  if (base.empty() || base != stored_assistant_address(app_data_dir())) {
    respond(failure("This is not the stored assistant address"));
    return;
  }
  // Asking again for an agreed address succeeds without showing a code.
  if (base == confirmed_assistant_address(app_data_dir())) {
    respond(value({{"confirmed", true}}));
    return;
  }
  // The answer says only where the code appears, never the code itself; the author has to read it
  // there and type it in.
  if (code == args.end()) {
    if (!confirmation_.begin(base)) {
      respond(failure(std::string(kNoCodesLeft)));
      return;
    }
    respond(value({{"confirmed", false}, {"codeShownIn", confirmation_code_shown_in()}}));
    return;
  }
  switch (confirmation_.check(base, code->get<std::string>())) {
    case AddressConfirmation::Check::Confirmed:
      // The agreement is stored before finish() is told of success, because the requests it lets
      // go are sent only if the address is still the agreed one. If storing fails, finish() gets
      // false and the waiting requests are not sent.
      if (auto agreed = folivra::confirm_assistant_address(app_data_dir(), base); !agreed) {
        confirmation_.finish(base, false);
        respond(failure("The assistant address could not be confirmed: " + agreed.error()));
        return;
      }
      confirmation_.finish(base, true);
      respond(value({{"confirmed", true}}));
      return;
    case AddressConfirmation::Check::WrongCode:
      respond(failure("This is not the code Folivra showed"));
      return;
    case AddressConfirmation::Check::Withdrawn:
      // locked() tells the two cases apart: no more codes in this run, or only this code used up,
      // after which a new one can be asked for.
      respond(failure(confirmation_.locked() ? std::string(kNoCodesLeft) : "Too many wrong codes: ask for a new code"));
      return;
    case AddressConfirmation::Check::NoneRunning:
      respond(failure(confirmation_.locked() ? std::string(kNoCodesLeft)
                                             : "No code was asked for this address: ask for a code first"));
      return;
  }
}

std::string_view Shell::confirmation_code_shown_in() const {
  if (options_.test_control) return "test";
  // In serve mode the page itself draws the dialogs and would see the code, so it goes to the
  // terminal; with NoDialogs there is no box to show it. Only dialogs set from outside count as
  // the window's.
  const bool native = dialogs_ != page_dialogs_.get() && dialogs_ != no_dialogs_.get();
  return native ? "window" : "terminal";
}

// confirmation_ calls this through the callback given in the constructor. The place comes from the
// same function that informs the page, so the code appears where the page says it does.
void Shell::show_confirmation_code(const std::string& address, const std::string& code) {
  const std::string_view where = confirmation_code_shown_in();
  if (where == "test") {
    // Kept for test_state(), which gives it out as "assistantCode"; a newer code replaces the
    // older one.
    std::lock_guard lock(mutex_);
    shown_code_ = {address, code};
    return;
  }
  if (where == "window") {
    // The window's own box: the page can neither read nor answer it.
    const json box = {{"title", "Folivri service address"},
                      {"message", "To let Folivri send the text of your book to " + address +
                                      ", enter this code in Folivri's assistant settings: " + code},
                      {"kind", "warning"},
                      {"buttons", "Ok"}};
    // The box only shows the code, which is entered in the settings, so its answer is dropped.
    dialogs_->show(DialogKind::Message, box, [](CommandAnswer) {});
    return;
  }
  std::fprintf(stderr, "folivra: to let Folivri send the text of your book to %s, enter the code %s in its assistant settings\n",
               address.c_str(), code.c_str());
  std::fflush(stderr);
}

// The shell's own commands: one row per implemented name. Permitted names without a row are
// answered "Command <name> not found".
struct ShellCommands {
  using Handler = void (*)(Shell&, const json&, Responder&);
  // name views a string literal of kRows and so stays valid for the whole run.
  struct Row {
    std::string_view name;
    Handler run;
  };

  static void app_name(Shell& s, const json&, Responder& r) { r(value(s.context_.config.product_name)); }
  static void app_version(Shell& s, const json&, Responder& r) { r(value(s.context_.config.version)); }
  static void app_identifier(Shell& s, const json&, Responder& r) { r(value(s.context_.config.identifier)); }
  static void app_shell_version(Shell&, const json&, Responder& r) { r(value(FOLIVRA_VERSION)); }
  static void app_bundle_type(Shell&, const json&, Responder& r) {
    // The AppImage runtime sets APPIMAGE to the path of the running package; without it the bundle
    // type is null.
    r(std::getenv("APPIMAGE") ? value("appimage") : null_value());
  }
  // Answers null for calls that need no work here. Listener numbers are handed out but not
  // recorded, for instance, so unlisten has nothing to remove.
  static void ack(Shell&, const json&, Responder& r) { r(null_value()); }

  static void event_listen(Shell& s, const json& args, Responder& r) {
    // Called only for its check: a missing event name throws before a number is used up.
    string_arg(args, "event");
    r(value(s.next_listener_++));
  }
  static void event_emit(Shell& s, const json& args, Responder& r) {
    const std::string event = string_arg(args, "event");
    // A missing payload is sent as null. "emit_to" shares this handler, so its events go out in
    // the same way as those of "emit".
    const json payload = args.contains("payload") ? args.at("payload") : json(nullptr);
    if (auto sent = s.events_.emit(event, payload.dump(-1, ' ', false, json::error_handler_t::replace)); !sent) {
      r(failure("failed to emit " + event + ": " + sent.error()));
      return;
    }
    r(null_value());
  }

  static void window_title(Shell& s, const json&, Responder& r) { r(value(s.window_->title())); }
  static void window_set_title(Shell& s, const json& args, Responder& r) {
    s.window_->set_title(string_arg(args, "title"));
    r(null_value());
  }
  static void window_inner_size(Shell& s, const json&, Responder& r) {
    const auto g = s.window_->geometry();
    // Without a geometry, as in serve mode, the answer is null and not a size of zero.
    r(g ? value({{"width", g->width}, {"height", g->height}}) : null_value());
  }
  static void window_all(Shell& s, const json&, Responder& r) {
    r(value(json::array({s.context_.config.window.label})));
  }
  static void window_is_maximized(Shell& s, const json&, Responder& r) { r(value(s.window_->is_maximized())); }
  static void window_toggle_maximize(Shell& s, const json&, Responder& r) {
    s.window_->toggle_maximize();
    r(null_value());
  }
  static void window_close(Shell& s, const json&, Responder& r) {
    // The answer goes first, because the close may end the application; end_application() then
    // leaves 150 ms for it to arrive.
    r(null_value());
    s.window_->request_close();
  }
  static void window_destroy(Shell& s, const json&, Responder& r) {
    // Answered before the window goes, for the same reason as in window_close().
    r(null_value());
    s.window_->destroy();
  }

  // What a file dialog answers is what the author chose: from then on the page may name it.
  // What an open dialog answered is written only as a save dialog's answer may be.
  static Responder granting(DialogKind kind, const json& args, Responder r) {
    // The right follows from the request, not from the answer: a save gives File, an open with
    // "directory": true gives Folder, and any other open gives Opened.
    const bool folder = args.contains("directory") && args.at("directory").is_boolean() && args.at("directory").get<bool>();
    const ChosenAs as = kind == DialogKind::Save ? ChosenAs::File : folder ? ChosenAs::Folder : ChosenAs::Opened;
    return [r = std::move(r), as](CommandAnswer answer) {
      // Paths are granted before the answer is passed on, since the page's next call may already
      // name them.
      if (answer.ok) {
        const json chosen = json::parse(answer.body, nullptr, false);
        const auto grant = [as](const json& path) {
          // A cancelled dialog answers null, which is no string and so grants nothing.
          if (path.is_string()) grant_chosen_path(path.get<std::string>(), as);
        };
        if (chosen.is_array()) {
          for (const json& path : chosen) grant(path);
        } else {
          grant(chosen);
        }
      }
      r(std::move(answer));
    };
  }
  static void dialog_open(Shell& s, const json& args, Responder& r) {
    s.dialogs_->show(DialogKind::Open, args, granting(DialogKind::Open, args, r));
  }
  static void dialog_save(Shell& s, const json& args, Responder& r) {
    s.dialogs_->show(DialogKind::Save, args, granting(DialogKind::Save, args, r));
  }
  static void dialog_message(Shell& s, const json& args, Responder& r) {
    string_arg(args, "message");
    s.dialogs_->show(DialogKind::Message, args, r);
  }

  static void opener_open_url(Shell& s, const json& args, Responder& r) {
    const std::string url = string_arg(args, "url");
    // Both tests must pass. The first asks this context's access control; the second asks the
    // packaged table and also refuses spaces and control characters.
    if (!s.context_.access_control.url_in_opener_scope(url) || !opener_url_allowed(url)) {
      r(failure("URL not allowed: " + url));
      return;
    }
    // Under test no program is started: the URL goes into the log that opened_log() gives, but
    // only after it has passed the checks above.
    if (s.options_.test_control) {
      s.record_opened("url", url);
      r(null_value());
      return;
    }
    auto opened = open_url(url);
    r(opened ? null_value() : failure(opened.error()));
  }
  static void opener_reveal(Shell& s, const json& args, Responder& r) {
    const std::string path = string_arg(args, "path");
    if (!path_in_scope(path)) {
      r(failure(std::string(kPathNotChosen)));
      return;
    }
    if (s.options_.test_control) {
      s.record_opened("reveal", path);
      r(null_value());
      return;
    }
    // The file manager may take a moment to answer; keep the main thread free.
    std::thread([path, r]() mutable {
      // The thread works on copies of path and r, because the handler has returned by the time the
      // file manager answers.
      auto shown = reveal_in_file_manager(path);
      r(shown ? null_value() : failure(shown.error()));
    }).detach();
  }

  // Throws for a missing or unknown rid, which the page receives as an "invalid args" answer. The
  // shared_ptr keeps the offer alive after the lock is released.
  static std::shared_ptr<Shell::PendingUpdate> find_update(Shell& s, const json& args) {
    if (!args.contains("rid") || !args.at("rid").is_number_integer()) {
      throw std::invalid_argument("`rid` must be the number that check answered");
    }
    std::lock_guard lock(s.updates_->mutex);
    const auto it = s.updates_->offers.find(args.at("rid").get<int>());
    if (it == s.updates_->offers.end()) throw std::invalid_argument("no such update");
    return it->second;
  }

  // Under test the configured endpoints are replaced by the one from the command line; the other
  // settings stay.
  static UpdaterConfig updater_config(const Shell& s) {
    UpdaterConfig config = s.context_.config.updater;
    if (s.options_.test_control) config.endpoints = {s.options_.test_update_endpoint};
    return config;
  }

  static void updater_check(Shell& s, const json&, Responder& r) {
    if (s.options_.test_control && s.options_.test_update_endpoint.empty()) {
      r(null_value());  // under test, no update service is asked
      return;
    }
    Updater updater(updater_config(s), s.context_.config.version);
    // The thread takes state as a shared_ptr and does not use s, which may be gone before the
    // update service answers.
    std::thread([state = s.updates_, updater = std::move(updater), r]() mutable {
      auto offer = updater.check();
      if (!offer) {
        r(failure("Updater: " + offer.error()));
        return;
      }
      // The result has two layers: an error when the check failed, and an empty optional when it
      // worked but found no update. The second case answers null.
      if (!offer->has_value()) {
        r(null_value());
        return;
      }
      auto pending = std::make_shared<Shell::PendingUpdate>();
      pending->offer = **offer;
      int rid = 0;
      {
        std::lock_guard lock(state->mutex);
        // Numbers count up from 1 and each successful check takes a new one, so the same version
        // offered twice gets, say, 1 and then 2. The page sends the number back to download or
        // install.
        rid = state->next_id++;
        state->offers[rid] = pending;
      }
      const UpdateOffer& o = pending->offer;
      r(value({{"rid", rid}, {"version", o.version}, {"currentVersion", o.current_version}, {"date", o.date},
               {"body", o.body}}));
    }).detach();
  }

  enum class Steps { Download, Install, Both };

  // Does the work of three commands: Download keeps the package in the offer, Install uses the
  // kept one, and Both does the two in turn. The rid is looked up before the thread starts,
  // because an exception thrown inside the thread would not reach the catch in
  // run_shell_command().
  static void updater_run(Shell& s, const json& args, Responder& r, Steps steps) {
    auto pending = find_update(s, args);
    Updater updater(updater_config(s), s.context_.config.version);
    std::thread([state = s.updates_, pending, updater = std::move(updater), r, steps]() mutable {
      // Held until the thread ends, so an Install that comes during a Download waits for it and
      // then finds the package.
      std::lock_guard lock(pending->mutex);
      if (steps != Steps::Install) {
        auto package = updater.download(pending->offer);
        if (!package) {
          r(failure("Updater: " + package.error()));
          return;
        }
        pending->package = std::move(*package);
      }
      if (steps == Steps::Download) {
        r(null_value());
        return;
      }
      // Only Install can get here without a package; Both has just stored one.
      if (!pending->package) {
        r(failure("Updater: the update was not downloaded"));
        return;
      }
      // A self-contained package replaces the running one; other installations are updated by
      // the system's package manager.
      const char* image = std::getenv("APPIMAGE");
      if (!image || !*image) {
        r(failure("Updater: this copy of Folivra is managed by the system's package manager; update it there"));
        return;
      }
      if (auto installed = Updater::install(*pending->package, image); !installed) {
        r(failure("Updater: " + installed.error()));
        return;
      }
      // The page gets its answer and the new copy is started before the window is asked to close.
      // That request goes through state, since the Shell may be gone by now.
      r(null_value());
      (void)spawn_detached({image});
      state->close_window();
    }).detach();
  }
  static void updater_download(Shell& s, const json& a, Responder& r) { updater_run(s, a, r, Steps::Download); }
  static void updater_install(Shell& s, const json& a, Responder& r) { updater_run(s, a, r, Steps::Install); }
  static void updater_download_and_install(Shell& s, const json& a, Responder& r) {
    updater_run(s, a, r, Steps::Both);
  }

  static constexpr Row kRows[] = {
      {"plugin:app|name", app_name},
      {"plugin:app|version", app_version},
      {"plugin:app|identifier", app_identifier},
      {"plugin:app|shell_version", app_shell_version},
      {"plugin:app|bundle_type", app_bundle_type},
      {"plugin:app|register_listener", ack},
      {"plugin:app|remove_listener", ack},
      {"plugin:event|listen", event_listen},
      {"plugin:event|unlisten", ack},
      {"plugin:event|emit", event_emit},
      {"plugin:event|emit_to", event_emit},
      {"plugin:window|title", window_title},
      {"plugin:window|set_title", window_set_title},
      {"plugin:window|inner_size", window_inner_size},
      {"plugin:window|get_all_windows", window_all},
      {"plugin:window|is_maximized", window_is_maximized},
      {"plugin:window|internal_toggle_maximize", window_toggle_maximize},
      {"plugin:window|close", window_close},
      {"plugin:window|destroy", window_destroy},
      {"plugin:dialog|open", dialog_open},
      {"plugin:dialog|save", dialog_save},
      {"plugin:dialog|message", dialog_message},
      {"plugin:opener|open_url", opener_open_url},
      {"plugin:opener|reveal_item_in_dir", opener_reveal},
      {"plugin:updater|check", updater_check},
      {"plugin:updater|download", updater_download},
      {"plugin:updater|install", updater_install},
      {"plugin:updater|download_and_install", updater_download_and_install},
  };
};

// Runs the row whose name matches. Handlers get a reference to respond, so those that answer later
// must copy it, and the catch below can still use it. Only exceptions thrown before the handler
// returns are caught here, not those of a thread it started.
void Shell::run_shell_command(const std::string& name, const json& args, Responder respond) {
  for (const auto& row : ShellCommands::kRows) {
    if (row.name != name) continue;
    try {
      row.run(*this, args, respond);
    } catch (const std::exception& e) {
      respond(failure("invalid args for command " + name + ": " + e.what()));
    }
    return;
  }
  respond(failure("Command " + name + " not found"));
}

}  // namespace folivra::shell
