/*
 * Opens a shared library found relative to the running executable and asks its one exported
 * function for a table of function pointers, through which callers reach the window code.
 */
#include "shell/window_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <system_error>

namespace folivra::shell {

namespace {

std::filesystem::path module_path() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  // For an executable at /opt/app/bin/folivra, the first parent_path drops the file name and the
  // second drops "bin", giving /opt/app/lib/folivra_window.so.
  return exe.parent_path().parent_path() / "lib" / "folivra_window.so";
}

const WindowModule* open_module() {
  const std::filesystem::path path = module_path();
  if (path.empty()) {
    std::fputs("folivra: cannot find the window module (the executable's path is unknown)\n", stderr);
    return nullptr;
  }
  // Kept for the life of the process: the window's code runs until the application ends.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "folivra: cannot load the window module: %s\n", dlerror());
    return nullptr;
  }
  using Entry = const WindowModule* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(handle, kWindowModuleEntry));
  if (!entry) {
    std::fprintf(stderr, "folivra: the window module %s has no entry\n", path.c_str());
    return nullptr;
  }
  return entry();
}

}  // namespace

const WindowModule* load_window_module() {
  // A static local is initialised once, even under concurrent calls, so a failure is kept too:
  // later calls return the same null without another attempt.
  static const WindowModule* module = open_module();
  return module;
}

}  // namespace folivra::shell
