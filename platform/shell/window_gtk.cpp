/*
 * Implements the shell's main loop, window and dialogs on GTK 3 and WebKitGTK, and exports their
 * factories through one C function. Work is posted to the GLib loop, which also delivers the GTK
 * and WebKit signals to static callbacks that get their object back from a plain pointer. Results
 * that come later, such as snapshots and dialog answers, keep their callback on the heap: the
 * starting method releases it to the toolkit and the completion handler takes it back. Once the
 * GTK window is destroyed, window_ is null and the window's methods do nothing or report it
 * closed.
 */
#include "shell/window_gtk.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>

#include "shell/opener.h"
#include "shell/window_module.h"

namespace folivra::shell {

using nlohmann::json;

namespace {

// Hands a std::function to the GLib loop; the loop owns it until it has run.
gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // Makes the work run once. Any other answer would have GLib call it again.
  return G_SOURCE_REMOVE;
}
// GLib's destroy notification: it takes the function back into a unique_ptr, which deletes it.
// GLib calls it after the run, and also when a source is dropped without having run.
void free_posted(gpointer data) { std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(data)); }

class GtkLoop final : public MainLoop {
 public:
  // May be called from other threads while the loop runs, and the work then runs on the loop's
  // thread. Called on the loop's own thread, GLib runs the work at once, before post() returns, so
  // a caller must not hold a lock that the work needs.
  void post(std::function<void()> work) override {
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted, owned.release(), free_posted);
  }
  // Unlike post(), this queues the work even on the loop's own thread and even for a delay of
  // zero. The delay is a minimum: a busy loop runs the work later.
  void post_after(std::chrono::milliseconds delay, std::function<void()> work) override {
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), run_posted, owned.release(), free_posted);
  }
  void run() override { gtk_main(); }
  void quit() override { gtk_main_quit(); }
};

// The signal handlers hold `this` as a plain pointer, so the object must stay alive for as long as
// its GTK window can emit signals.
class GtkShellWindow final : public WindowBackend {
 public:
  GtkShellWindow(Shell& shell, const std::string& url, int port, const std::filesystem::path& data_dir,
                 const std::filesystem::path& cache_dir)
      : shell_(shell), origin_("http://127.0.0.1:" + std::to_string(port) + "/") {
    const MainWindowConfig& config = shell.context().config.window;

    // A persistent data manager: local storage outlives the run (a fixed origin and folder).
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
    // The context holds its own reference to the data manager, and the view below holds one to the
    // context. Dropping ours leaves each to be freed with its user.
    g_object_unref(data);
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    g_object_unref(context);

    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(window_, config.title.c_str());
    gtk_window_set_default_size(window_, config.width, config.height);
    gtk_window_set_resizable(window_, config.resizable);
    // The minimum inner size: the view cannot be made smaller, so neither can the window.
    gtk_widget_set_size_request(GTK_WIDGET(view_), config.min_width, config.min_height);
    set_icon(shell.context().window_icon);
    // The view is created with a floating reference, which the container takes over here. From
    // then on destroying the window also destroys the view.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);

    // Loading starts only after the handlers are connected, so the first navigation also passes
    // on_decide_policy().
    webkit_web_view_load_uri(view_, url.c_str());
    gtk_widget_show_all(GTK_WIDGET(window_));
  }

  void set_title(const std::string& title) override {
    if (window_) gtk_window_set_title(window_, title.c_str());
  }
  std::string title() const override {
    const char* t = window_ ? gtk_window_get_title(window_) : nullptr;
    return t ? t : "";
  }
  std::optional<WindowGeometry> geometry() const override {
    if (!window_) return std::nullopt;
    // The inner size is what the page gets: the view's allocation once it is laid out.
    WindowGeometry g;
    g.width = gtk_widget_get_allocated_width(GTK_WIDGET(view_));
    g.height = gtk_widget_get_allocated_height(GTK_WIDGET(view_));
    // Reads back the minimum that the constructor set on the view, so it does not depend on the
    // layout.
    gtk_widget_get_size_request(GTK_WIDGET(view_), &g.min_width, &g.min_height);
    return g;
  }
  bool is_maximized() const override { return window_ && gtk_window_is_maximized(window_); }
  void toggle_maximize() override {
    if (!window_) return;
    if (gtk_window_is_maximized(window_)) {
      gtk_window_unmaximize(window_);
    } else {
      gtk_window_maximize(window_);
    }
  }
  // The same road as the title bar's close button: the delete event.
  void request_close() override {
    // Only a request: on_delete() still asks the shell and may keep the window open.
    if (window_) gtk_window_close(window_);
  }
  // Sends no delete event, so the shell is not asked. on_destroy() still runs, clears window_ and
  // ends the application, and a second call does nothing.
  void destroy() override {
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  }
  // `done` is called before this returns when the window is closed, otherwise later from
  // on_snapshot(). The picture shows the visible part of the page, not its full length.
  void screenshot(std::function<void(std::expected<std::string, std::string>)> done) override {
    if (!window_) {
      done(std::unexpected("the window is closed"));
      return;
    }
    auto owned = std::make_unique<std::function<void(std::expected<std::string, std::string>)>>(std::move(done));
    webkit_web_view_get_snapshot(view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 on_snapshot, owned.release());
  }

  // Null once the window is destroyed. GTK accepts that as "no parent" for a dialog.
  GtkWindow* gtk_window() const { return window_; }

 private:
  void set_icon(const std::vector<std::uint8_t>& rgba) {
    // Takes 16 by 16 pixels of 4 bytes, 1024 bytes in all, since the pixbuf below reads exactly
    // that many. Data of another size, empty included, leaves the window without this icon.
    if (rgba.size() != 16 * 16 * 4) return;
    // g_bytes_new() copies the pixels, so the icon does not depend on the caller's vector.
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 16, 16, 16 * 4);
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
    g_bytes_unref(bytes);
  }

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    // TRUE withholds the close; the page was told and decides.
    return static_cast<GtkShellWindow*>(self)->shell_.on_close_requested() ? FALSE : TRUE;
  }

  // Reached both from destroy() and from a close that on_delete() let through.
  static void on_destroy(GtkWidget*, gpointer self) {
    auto* w = static_cast<GtkShellWindow*>(self);
    // Cleared before the shell is told, so that a call back into this window from
    // end_application() finds it closed. view_ keeps its old pointer, which is why the methods
    // test window_ before they use the view.
    w->window_ = nullptr;
    w->shell_.end_application();
  }

  // The window shows the application's own pages only; links elsewhere go to the desktop.
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) {
    auto* w = static_cast<GtkShellWindow*>(self);
    // FALSE leaves the decision to WebKit's default. This must come before the cast below, because
    // a response decision is not a navigation decision.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string target = uri ? uri : "";
    // Only navigation within the view is let through. A request for a new window is ignored below
    // even when it points to the application's own origin.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && target.starts_with(w->origin_)) return FALSE;
    webkit_policy_decision_ignore(decision);
    // A click or key press must be behind the request, so a script cannot open desktop programs by
    // itself.
    if (webkit_navigation_action_is_user_gesture(action) && opener_url_allowed(target)) {
      // Under test control the link is dropped like any other, but nothing is started on the
      // desktop.
      if (w->shell_.options().test_control) return TRUE;
      if (auto opened = open_url(target); !opened) std::fprintf(stderr, "[opener] %s\n", opened.error().c_str());
    }
    return TRUE;
  }

  static gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
    std::fputs("[app_lib] ERROR the page's process ended; reloading\n", stderr);
    // The view and its signal handlers live in this process and survive, so a reload is enough to
    // get a page again. What the page held only in memory is gone.
    webkit_web_view_reload(view);
    return TRUE;
  }

  // cairo hands over the PNG in pieces, in order. The length is passed on because the data
  // contains zero bytes.
  static cairo_status_t append_png(void* out, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  }

  // Takes back the callback that screenshot() released, so it is freed on the failure path as well
  // as on success.
  static void on_snapshot(GObject* view, GAsyncResult* result, gpointer data) {
    std::unique_ptr<std::function<void(std::expected<std::string, std::string>)>> done(
        static_cast<std::function<void(std::expected<std::string, std::string>)>*>(data));
    GError* error = nullptr;
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (!surface) {
      std::string message = error ? error->message : "snapshot failed";
      if (error) g_error_free(error);
      (*done)(std::unexpected(message));
      return;
    }
    std::string png;
    cairo_surface_write_to_png_stream(surface, append_png, &png);
    cairo_surface_destroy(surface);
    (*done)(std::move(png));
  }

  Shell& shell_;
  std::string origin_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

// ---- dialogs ----

struct PendingDialog {
  Responder respond;
  // Decides the shape of the answer: an array of paths when set, a single path when not.
  bool multiple = false;
  bool yes_no = false;
};

// Extensions come without a dot: "png" becomes the pattern "*.png". Entries of the wrong shape are
// skipped, and without a "filters" array the chooser shows all files.
void add_filters(GtkFileChooser* chooser, const json& args) {
  if (!args.contains("filters") || !args.at("filters").is_array()) return;
  for (const auto& f : args.at("filters")) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.value("name", "").c_str());
    if (f.contains("extensions") && f.at("extensions").is_array()) {
      for (const auto& ext : f.at("extensions")) {
        if (ext.is_string()) gtk_file_filter_add_pattern(filter, ("*." + ext.get<std::string>()).c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void on_file_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  // Stays null when the user cancels or closes the dialog, so the page can tell that from a
  // choice.
  json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    json list = json::array();
    for (GSList* f = files; f; f = f->next) {
      // The JSON value copies the path, so GLib's string can be freed right after. The list's
      // nodes are freed separately below.
      list.push_back(static_cast<const char*>(f->data));
      g_free(f->data);
    }
    g_slist_free(files);
    // One chosen file "/a/b.txt" is answered as ["/a/b.txt"] when several were allowed and as
    // "/a/b.txt" when not.
    if (pending->multiple) {
      answer = list;
    } else if (!list.empty()) {
      answer = list.front();
    }
  }
  // A native chooser is not a widget that GTK owns. The reference from its creation has kept it
  // alive since show() returned, and it ends here.
  g_object_unref(dialog);
  // File names on Linux are bytes and need not be UTF-8. The default dump() would throw on such a
  // name, so invalid bytes are replaced.
  pending->respond({true, answer.dump(-1, ' ', false, json::error_handler_t::replace)});
}

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  // No, Cancel and closing the box all count as false.
  const bool yes = response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  pending->respond({true, yes ? "true" : "false"});
}

class GtkDialogs final : public Dialogs {
 public:
  // The cast is not checked at run time: the window must be one that make_gtk_window() created.
  explicit GtkDialogs(WindowBackend& window) : window_(static_cast<GtkShellWindow&>(window)) {}

  // Returns as soon as the dialog is shown. The answer comes through `respond`, called from the
  // matching response handler, which also frees the pending state.
  void show(DialogKind kind, const json& args, Responder respond) override {
    auto pending = std::make_unique<PendingDialog>();
    pending->respond = std::move(respond);
    const std::string title = args.value("title", "");
    if (kind == DialogKind::Message) {
      const std::string buttons = args.value("buttons", "Ok");
      const std::string kind_name = args.value("kind", "info");
      const GtkMessageType type = kind_name == "warning" ? GTK_MESSAGE_WARNING
                                  : kind_name == "error" ? GTK_MESSAGE_ERROR
                                                         : GTK_MESSAGE_INFO;
      const GtkButtonsType set = buttons == "YesNo"      ? GTK_BUTTONS_YES_NO
                                 : buttons == "OkCancel" ? GTK_BUTTONS_OK_CANCEL
                                                         : GTK_BUTTONS_OK;
      // The message is passed as an argument to "%s" and not as the format, so a percent sign in
      // it, as in "100% done", is shown as it is.
      GtkWidget* box = gtk_message_dialog_new(window_.gtk_window(), GTK_DIALOG_MODAL, type, set, "%s",
                                              args.value("message", "").c_str());
      if (!title.empty()) gtk_window_set_title(GTK_WINDOW(box), title.c_str());
      g_signal_connect(box, "response", G_CALLBACK(on_message_response), pending.release());
      gtk_widget_show_all(box);
      return;
    }
    const bool save = kind == DialogKind::Save;
    const bool directory = !save && args.value("directory", false);
    // Saving yields one path, so "multiple" and "directory" are disregarded for it.
    pending->multiple = !save && args.value("multiple", false);
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.empty() ? nullptr : title.c_str(), window_.gtk_window(),
        save ? GTK_FILE_CHOOSER_ACTION_SAVE : directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, pending->multiple);
    if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    add_filters(chooser, args);
    if (const std::string path = args.value("defaultPath", ""); !path.empty()) {
      const std::filesystem::path p(path);
      // A file to be saved need not exist yet, so folder and name are set apart:
      // "/home/me/plan.txt" opens "/home/me" with "plan.txt" typed in. A bare "plan.txt" sets only
      // the name.
      if (save) {
        if (p.has_parent_path()) gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
        gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
      } else if (std::filesystem::is_directory(p)) {
        gtk_file_chooser_set_current_folder(chooser, p.c_str());
      } else {
        // For opening, a path that is not a folder is taken as the file to preselect.
        gtk_file_chooser_set_filename(chooser, p.c_str());
      }
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_response), pending.release());
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }

 private:
  GtkShellWindow& window_;
};

}  // namespace

// Call it before the other factories: GTK must be initialised before widgets are made. Without a
// display it returns false instead of ending the process, and it removes the arguments GTK
// recognises from argc and argv.
bool gtk_display_available(int& argc, char**& argv) { return gtk_init_check(&argc, &argv); }

std::unique_ptr<MainLoop> make_gtk_loop() { return std::make_unique<GtkLoop>(); }

std::unique_ptr<WindowBackend> make_gtk_window(Shell& shell, const std::string& url, int bridge_port,
                                               const std::filesystem::path& data_dir,
                                               const std::filesystem::path& cache_dir) {
  return std::make_unique<GtkShellWindow>(shell, url, bridge_port, data_dir, cache_dir);
}

std::unique_ptr<Dialogs> make_gtk_dialogs(WindowBackend& window) { return std::make_unique<GtkDialogs>(window); }

}  // namespace folivra::shell

// C linkage and default visibility keep the name plain and exported, so it can be looked up in a
// loaded library.
extern "C" __attribute__((visibility("default"))) const folivra::shell::WindowModule* folivra_window_module() {
  // The initialisers are matched by position, so their order must follow the members of
  // WindowModule. Being static, the table stays valid after the return, and the caller must not
  // free it.
  static const folivra::shell::WindowModule module{&folivra::shell::gtk_display_available, &folivra::shell::make_gtk_loop,
                                                   &folivra::shell::make_gtk_window, &folivra::shell::make_gtk_dialogs};
  return &module;
}
