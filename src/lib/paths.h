#pragma once

#include <filesystem>

namespace folivra {

// The application's data folder: $XDG_DATA_HOME/com.folivra.app, or
// ~/.local/share/com.folivra.app when XDG_DATA_HOME is unset or not absolute.
// Empty when neither that nor an absolute $HOME is set. Nothing is created.
std::filesystem::path app_data_dir();

// The user's Documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs
// ($XDG_CONFIG_HOME, default ~/.config), else ~/Documents. Empty when $HOME is not an
// absolute path. Nothing is created.
std::filesystem::path documents_dir();

}  // namespace folivra
