#pragma once

// The main window lives in a module of its own (folivra_window.so, in the lib folder beside
// the executable's bin folder), loaded only when the window is to open. The commands run by
// `folivra invoke` and the served interface then start without loading the toolkit and its
// web view, which cost a tenth of a second and tens of megabytes at every start.

#include <filesystem>
#include <memory>
#include <string>

#include "shell/dialogs.h"
#include "shell/main_loop.h"
#include "shell/shell.h"

namespace folivra::shell {

struct WindowModule {
  // Initialises the toolkit when a display can be opened; false when there is none.
  bool (*display_available)(int& argc, char**& argv);
  // The main loop of the window's thread.
  std::unique_ptr<MainLoop> (*make_loop)();
  // The main window on the bridge's address, storage kept in data_dir.
  std::unique_ptr<WindowBackend> (*make_window)(Shell& shell, const std::string& url, int bridge_port,
                                                const std::filesystem::path& data_dir,
                                                const std::filesystem::path& cache_dir);
  // File dialogs and message boxes over the main window.
  std::unique_ptr<Dialogs> (*make_dialogs)(WindowBackend& window);
};

// The module's entry, exported with C linkage.
inline constexpr const char* kWindowModuleEntry = "folivra_window_module";

// Loads the window module once; null (with the reason on stderr) when it is missing or
// cannot be loaded, and the application serves its interface instead.
const WindowModule* load_window_module();

}  // namespace folivra::shell
