// Start-up of the application: the packaged context on a thread with a large stack, then the
// loopback bridge and (with a display) the main window, then the event loop until the end.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "commands/draft_store.h"
#include "lib/app.h"
#include "lib/paths.h"
#include "shell/app_context.h"
#include "shell/bridge_server.h"
#include "shell/shell.h"
#include "shell/page_storage_key.h"
#include "shell/typing_handover.h"
#ifdef FOLIVRA_HAS_WINDOW
#include "shell/window_module.h"
#endif

namespace folivra {

namespace {

using namespace folivra::shell;

// The error text in build_context_on_large_stack() spells this size out, so the two change
// together.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
// The exit status of a start that fails; wrong options end with 2 instead.
constexpr int kFatalExit = 101;

// port stays empty unless --port was given. run_app() relies on this to tell a port asked for from
// the default, even when both are 47815.
struct Options {
  bool serve = false;
  bool test_control = false;
  std::string test_update_endpoint;
  std::optional<int> port;
};

void print_usage() {
  std::fputs(
      "usage: folivra [--serve] [--port N] [--test-control]\n"
      "       folivra invoke NAME ['JSON-ARGS']\n"
      "  (no option)     open the main window (serves on 127.0.0.1 when there is no display)\n"
      "  --serve         serve the user interface on 127.0.0.1 and print its address\n"
      "  --port N        the port on 127.0.0.1 (default 47815; 0 picks a free one)\n"
      "  --test-control  answer dialogs and close requests through /test/ (for tests)\n"
      "  --test-update-endpoint URL  with --test-control: the update manifest to ask\n",
      stderr);
}

// Gives nullopt for an unknown option, for a value option that comes last without its value, and
// for a bad port. Of a repeated option the last value counts.
std::optional<Options> parse_options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--serve") {
      o.serve = true;
    } else if (a == "--test-control") {
      o.test_control = true;
    } else if (a == "--test-update-endpoint" && i + 1 < argc) {
      o.test_update_endpoint = argv[++i];
    } else if (a == "--port" && i + 1 < argc) {
      char* end = nullptr;
      const long p = std::strtol(argv[++i], &end, 10);
      // *end is not zero when text follows the number, so "80x" is refused, while "0" passes. A
      // number too large for long is clamped by strtol() and fails the range test, so the cast
      // below loses nothing.
      if (!end || *end || p < 0 || p > 65535) return std::nullopt;
      o.port = static_cast<int>(p);
    } else {
      return std::nullopt;
    }
  }
  return o;
}

// Carries input and result across the thread: make_app_context() moves assets out and fills
// context, or leaves it empty on failure. It can live on the starter's stack because the starter
// joins the thread.
struct ContextJob {
  AssetTable assets;
  std::optional<AppContext> context;
};

// An exception that left a thread's start function would end the process, so it becomes an empty
// context, which the starter reports.
void* make_app_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->context = build_app_context(std::move(job->assets));
  } catch (...) {
    job->context.reset();
  }
  return nullptr;
}

// Builds the context on its own thread with an 8 MiB stack and waits for it.
AppContext build_context_on_large_stack() {
  ContextJob job{AssetTable::embedded(), std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStackBytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, make_app_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(rc));
    std::exit(kFatalExit);
  }
  // After the join no other thread touches job, so context is read without a lock.
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fputs("folivra: the generated application context failed during its creation\n", stderr);
    std::exit(kFatalExit);
  }
  return std::move(*job.context);
}

#ifdef FOLIVRA_HAS_WINDOW
// XDG_CACHE_HOME counts only as an absolute path. Otherwise HOME=/home/u with the identifier x
// gives /home/u/.cache/x, and without HOME the path is empty.
std::filesystem::path cache_dir(const std::string& identifier) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && *xdg == '/') return std::filesystem::path(xdg) / identifier;
  const char* home = std::getenv("HOME");
  return home && *home ? std::filesystem::path(home) / ".cache" / identifier : std::filesystem::path();
}
#endif

// std::exit() does not unwind the stack, so the locals of run_app() are not destroyed on this way
// out.
[[noreturn]] void fail_to_run(const std::string& cause) {
  std::fprintf(stderr, "folivra: error while running the application: %s\n", cause.c_str());
  std::exit(kFatalExit);
}

}  // namespace

int run_app(int argc, char** argv) {
  const auto options = parse_options(argc, argv);
  // An update endpoint is accepted only together with --test-control; alone it is a usage error.
  if (!options || (!options->test_update_endpoint.empty() && !options->test_control)) {
    print_usage();
    return 2;
  }

  // What drafts of an earlier run left half-kept goes before any page keeps a draft.
  remove_draft_leftovers(app_data_dir(), std::chrono::minutes(1));

  AppContext context = build_context_on_large_stack();
  if (context.assets.placeholder()) {
    std::fputs("folivra: this build has no user interface (ui/dist was not built); serving a placeholder page\n",
               stderr);
  }

  ShellMode mode = ShellMode::Serve;
#ifdef FOLIVRA_HAS_WINDOW
  // Stays null with --serve, and the module is not even loaded then. Without a module or a display
  // the mode remains Serve.
  const WindowModule* window_module = options->serve ? nullptr : load_window_module();
  if (!options->serve && window_module) {
    if (window_module->display_available(argc, argv)) {
      mode = ShellMode::Window;
    } else {
      std::fputs("folivra: no display; serving the user interface instead of opening the window\n", stderr);
    }
  }
#else
  if (!options->serve) std::fputs("folivra: built without the window; serving the user interface\n", stderr);
#endif

  std::unique_ptr<MainLoop> loop;
#ifdef FOLIVRA_HAS_WINDOW
  if (mode == ShellMode::Window) loop = window_module->make_loop();
#endif
  // Serve mode gets its loop here, and so does a window module that gave none.
  if (!loop) loop = make_queue_loop();

  // The order of declaration matters: the shell refers to the loop and the server to the shell, so
  // they are destroyed in reverse, the server first.
  Shell shell(std::move(context), ShellOptions{mode, options->test_control, options->test_update_endpoint}, *loop);
  BridgeServer server(shell);
  // The usual port may be taken (another copy of the application?): then any free one will
  // do, but the page's local storage of this run is a separate one. A port asked for is kept.
  auto port = server.start(options->port.value_or(BridgeServer::kDefaultPort),
                           options->port ? BridgeServer::PortChoice::Exact : BridgeServer::PortChoice::AnyIfTaken);
  if (port && server.fell_back()) {
    std::fprintf(stderr, "folivra: port %d is taken; using port %d instead (local storage of this run is separate)\n",
                 BridgeServer::kDefaultPort, *port);
  }
  if (!port) fail_to_run(port.error());
  const TypingHandover handover(app_data_dir(), *port);
  auto key = page_storage_key(app_data_dir());
  // Unlike a missing port, a missing key does not end the run.
  if (!key) {
    std::fprintf(stderr, "folivra: %s; typing is not kept in the browser in this run\n", key.error().c_str());
  }
  server.set_page_storage({key.value_or(std::string()), handover.urls(), handover.held()});

  const std::string url = server.entry_url();
  std::printf("folivra: serving %s\n", url.c_str());
  // Output to a pipe is fully buffered, so without the flush a program waiting for the address
  // would not see it yet.
  std::fflush(stdout);

#ifdef FOLIVRA_HAS_WINDOW
  // The shell receives plain pointers to these two, while this function owns them; they have to
  // last until the loop has ended.
  std::unique_ptr<WindowBackend> window;
  std::unique_ptr<Dialogs> dialogs;
  if (mode == ShellMode::Window) {
    const std::string& id = shell.context().config.identifier;
    std::filesystem::path data = app_data_dir();
    data = data.empty() ? std::filesystem::temp_directory_path() / id : data;
    window = window_module->make_window(shell, url, *port, data / "webview", cache_dir(id) / "webview");
    shell.set_window(window.get());
    // Under test the shell keeps the scripted dialogs that its constructor chose.
    if (!options->test_control) {
      dialogs = window_module->make_dialogs(*window);
      shell.set_dialogs(dialogs.get());
    }
  }
#endif

  // Blocks until the loop is told to quit. The server stops only afterwards, so it can still
  // deliver answers while the loop runs.
  shell.loop().run();
  server.stop();
  return 0;
}

}  // namespace folivra
