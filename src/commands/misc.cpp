#include "commands/misc.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "lib/base64.h"
#include "lib/file_io.h"
#include "lib/paths.h"
#include "lib/process.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOpener = "xdg-open";
// Only these are handed to the desktop: a file:, javascript: or custom-scheme URL from
// the page could otherwise start arbitrary programs.
constexpr std::array<std::string_view, 4> kOpenableSchemes = {"http", "https", "mailto", "tel"};

std::string lower_scheme(std::string_view url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme;
  for (char c : url.substr(0, colon)) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
          c == '.')) {
      return {};
    }
    scheme += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return scheme;
}

// Creates the parent folder of `path` when it has one that cannot be found.
std::expected<void, std::string> ensure_parent(std::string_view path) {
  const fs::path parent = fs::path(path).parent_path();
  std::error_code error;
  if (parent.empty() || fs::exists(parent, error)) return {};
  fs::create_directories(parent, error);
  if (error) return std::unexpected("Could not create directory: " + error.message());
  return {};
}

}  // namespace

bool file_exists(std::string_view path) {
  std::error_code error;
  return !path.empty() && fs::is_regular_file(fs::path(path), error);
}

std::expected<void, std::string> open_external_url(std::string_view url) {
  const std::string scheme = lower_scheme(url);
  if (std::find(kOpenableSchemes.begin(), kOpenableSchemes.end(), scheme) == kOpenableSchemes.end()) {
    return std::unexpected(std::string("Could not open URL: only http, https, mailto and tel URLs can be opened"));
  }
  if (auto started = spawn_detached(std::string(kOpener), {std::string(url)}); !started) {
    return std::unexpected("Could not open URL: " + started.error());
  }
  return {};
}

std::expected<std::string, std::string> default_project_dir() {
  const fs::path documents = documents_dir();
  if (documents.empty()) return std::unexpected(std::string("Documents folder unavailable: unknown path"));
  const fs::path folder = documents / "Folivra";
  std::error_code error;
  (void)fs::symlink_status(folder, error);
  if (error) {
    fs::create_directories(folder, error);
    if (error) return std::unexpected("Could not create folder: " + error.message());
  }
  return folder.string();
}

std::expected<void, std::string> save_text_file(std::string_view path, std::string_view contents) {
  if (auto parent = ensure_parent(path); !parent) return parent;
  if (auto written = write_whole_file(fs::path(path), contents); !written) {
    return std::unexpected("Could not write file: " + written.error());
  }
  return {};
}

std::expected<void, std::string> save_binary_file(std::string_view path, std::string_view contents_base64) {
  auto bytes = base64_decode(contents_base64);
  if (!bytes) return std::unexpected("Invalid base64 payload: " + bytes.error());
  return save_text_file(path, *bytes);
}

std::expected<void, std::string> show_in_folder(std::string_view path) {
  // The desktop has no portable "select this file" request; the folder is opened. The
  // path is made absolute so that it can never be read as an option of the opener.
  std::error_code error;
  fs::path folder = fs::absolute(fs::path(path), error).parent_path();
  if (error || folder.empty()) folder = fs::current_path(error);
  if (auto started = spawn_detached(std::string(kOpener), {folder.string()}); !started) {
    return std::unexpected("Could not open folder: " + started.error());
  }
  return {};
}

}  // namespace folivra
