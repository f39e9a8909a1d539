#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app_context.h"

namespace folivra::shell {

// What the manifest offers for this platform.
struct UpdateOffer {
  std::string version;
  std::string current_version;
  std::string date;
  std::string body;       // release notes
  std::string url;        // the package
  std::string signature;  // minisign signature of the package (file text or its Base64)
};

// Fetches a URL: https anywhere, plain http only on the loopback interface; redirects only to
// https. Bounded in size and time.
std::expected<std::string, std::string> fetch_url(std::string_view url, std::size_t max_bytes);

// The self-updater: manifest from the configured endpoint, package checked against the
// configured key before anything is installed.
//
// Manifest: {"version":"0.6.0","notes":"…","pub_date":"…",
//            "platforms":{"linux-x86_64":{"url":"…","signature":"…"}}}
class Updater {
 public:
  static constexpr std::string_view kPlatform = "linux-x86_64";
  static constexpr std::size_t kMaxManifestBytes = 1 << 20;
  static constexpr std::size_t kMaxPackageBytes = std::size_t{1} << 30;

  Updater(UpdaterConfig config, std::string current_version);

  // The offer when the manifest names a newer version for this platform, else none.
  std::expected<std::optional<UpdateOffer>, std::string> check() const;

  // The package's bytes, only when its signature verifies against the configured key.
  std::expected<std::string, std::string> download(const UpdateOffer& offer) const;

  // Puts a verified package in place of `target` (a temporary sibling, then a rename), executable.
  static std::expected<void, std::string> install(std::string_view package, const std::filesystem::path& target);

 private:
  UpdaterConfig config_;
  std::string current_version_;
};

}  // namespace folivra::shell
