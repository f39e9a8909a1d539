#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace folivra {

// The application's data folder: $XDG_DATA_HOME/com.folivra.app, or
// ~/.local/share/com.folivra.app when XDG_DATA_HOME is unset or not absolute.
// Empty when neither that nor an absolute $HOME is set. Nothing is created.
std::filesystem::path app_data_dir();

// $HOME when it is an absolute path, else empty.
std::filesystem::path home_dir();

// One folder of user-dirs.dirs ($XDG_CONFIG_HOME, default ~/.config): its key
// ("XDG_DOCUMENTS_DIR", "XDG_PICTURES_DIR", ...) and its path. Whether it exists is not checked.
struct UserDir {
  std::string key;
  std::filesystem::path path;
};

// The folders that user-dirs.dirs names, in file order. Empty without an absolute $HOME.
std::vector<UserDir> user_dirs();

// The user's Documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs
// ($XDG_CONFIG_HOME, default ~/.config), else ~/Documents. Empty when $HOME is not an
// absolute path. Nothing is created.
std::filesystem::path documents_dir();

}  // namespace folivra
