#include "lib/paths.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace folivra {
namespace {

constexpr std::string_view kAppIdentifier = "com.folivra.app";

// An environment variable that is set to an absolute path; relative values are
// ignored, as the XDG base-directory rules ask.
std::filesystem::path absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

// Reads the KEY="..." lines of a user-dirs.dirs file. The format allows only "$HOME/rest"
// or an absolute path, inside double quotes, with backslash escapes; a later line for a key
// replaces an earlier one.
std::vector<UserDir> read_user_dirs(const std::filesystem::path& file, const std::filesystem::path& home) {
  std::ifstream in(file);
  std::string line;
  std::vector<UserDir> result;
  while (std::getline(in, line)) {
    std::string_view view(line);
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
    const auto equals = view.find('=');
    if (!view.starts_with("XDG_") || equals == std::string_view::npos) continue;
    const std::string key(view.substr(0, equals));
    view.remove_prefix(equals + 1);
    if (view.size() < 2 || view.front() != '"') continue;
    view.remove_prefix(1);
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < view.size(); ++i) {
      if (view[i] == '\\' && i + 1 < view.size()) {
        value += view[++i];
      } else if (view[i] == '"') {
        closed = true;
        break;
      } else {
        value += view[i];
      }
    }
    if (!closed) continue;
    std::filesystem::path path;
    if (value == "$HOME") {
      path = home;
    } else if (value.starts_with("$HOME/")) {
      path = home / value.substr(6);
    } else if (value.starts_with("/")) {
      path = value;
    } else {
      continue;
    }
    std::erase_if(result, [&](const UserDir& d) { return d.key == key; });
    result.push_back({key, std::move(path)});
  }
  return result;
}

}  // namespace

// $HOME when it is an absolute path; a session without one has no folders of its own.
std::filesystem::path home_dir() { return absolute_env("HOME"); }

std::vector<UserDir> user_dirs() {
  const auto home = home_dir();
  if (home.empty()) return {};
  auto config = absolute_env("XDG_CONFIG_HOME");
  if (config.empty()) config = home / ".config";
  return read_user_dirs(config / "user-dirs.dirs", home);
}

std::filesystem::path app_data_dir() {
  if (auto data = absolute_env("XDG_DATA_HOME"); !data.empty()) return data / kAppIdentifier;
  const auto home = home_dir();
  if (home.empty()) return {};
  return home / ".local" / "share" / kAppIdentifier;
}

std::filesystem::path documents_dir() {
  const auto home = home_dir();
  if (home.empty()) return {};
  for (const UserDir& d : user_dirs()) {
    if (d.key == "XDG_DOCUMENTS_DIR") return d.path;
  }
  return home / "Documents";
}

}  // namespace folivra
