#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shell/access_control.h"
#include "shell/asset_table.h"

namespace folivra::shell {

struct MainWindowConfig {
  std::string label;
  std::string url;    // the first page, resolved by the asset table
  std::string title;
  int width = 0, height = 0;          // inner size, logical pixels
  int min_width = 0, min_height = 0;
  bool resizable = true;
  bool file_drop_handling = false;    // drops reach the page, not the shell
  bool zoom_hotkeys = false;
  bool private_browsing = false;      // storage survives restarts
};

struct UpdaterConfig {
  std::vector<std::string> endpoints;  // exactly one
  std::string pubkey;                  // Base64 of the minisign public key file
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  MainWindowConfig window;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
  UpdaterConfig updater;
};

struct SemanticVersion {
  int major = 0, minor = 0, patch = 0;
  std::string pre;  // pre-release, empty for a release
  auto operator<=>(const SemanticVersion&) const = default;
};

// "1.2.3" or "v1.2.3-rc.1" (build part ignored); false when it is no version.
bool parse_version(std::string_view text, SemanticVersion& out);
// Orders versions; a pre-release sorts before its release.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

struct AppPackageInfo {
  std::string name;
  SemanticVersion version;
  std::string description;
  std::string package_name;
};

// The fixed description of the application handed to the shell before anything is shown.
struct AppContext {
  AppConfig config;
  AppPackageInfo package;
  std::vector<std::uint8_t> window_icon;  // 16 x 16 RGBA
  AssetTable assets;
  AccessControlTable access_control;
};

AppContext build_app_context(AssetTable assets);

}  // namespace folivra::shell
