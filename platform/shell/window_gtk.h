#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "shell/dialogs.h"
#include "shell/main_loop.h"
#include "shell/shell.h"

namespace folivra::shell {

// Initialises GTK when a display can be opened; false when there is none.
bool gtk_display_available(int& argc, char**& argv);

// The GLib main loop of the window's thread.
std::unique_ptr<MainLoop> make_gtk_loop();

// The main window: a WebKitGTK view on the bridge's address, storage kept in data_dir.
std::unique_ptr<WindowBackend> make_gtk_window(Shell& shell, const std::string& url, int bridge_port,
                                               const std::filesystem::path& data_dir,
                                               const std::filesystem::path& cache_dir);

// File dialogs and message boxes over the main window.
std::unique_ptr<Dialogs> make_gtk_dialogs(WindowBackend& window);

}  // namespace folivra::shell
