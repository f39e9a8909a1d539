/*
 * Builds the fixed description of the application and provides the version parsing and ordering
 * that go with it. build_app_context fills in names, window sizes and update settings, takes over
 * the caller's assets, copies the packaged access table and draws the icon in memory. The version
 * functions keep no state and can be used on their own.
 */
#include "shell/app_context.h"

#include <charconv>

#ifndef FOLIVRA_UPDATE_ENDPOINT
// Applies only when the build defines no endpoint of its own.
#define FOLIVRA_UPDATE_ENDPOINT "https://folivra.app/updates/latest.json"
#endif
#ifndef FOLIVRA_UPDATE_PUBKEY
#define FOLIVRA_UPDATE_PUBKEY ""
#endif

namespace folivra::shell {

namespace {

// Accepts plain decimal numbers without leading zeros: "0" and "10" pass, "01" and "1x" do not. A
// value too large for int fails as well.
bool parse_number(std::string_view text, int& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// The window icon: a small leaf-green square with a lighter border.
std::vector<std::uint8_t> make_window_icon() {
  std::vector<std::uint8_t> pixels;
  // 16 x 16 pixels of four bytes make 1024 bytes, stored row by row from the top.
  pixels.reserve(16 * 16 * 4);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool edge = x == 0 || y == 0 || x == 15 || y == 15;
      pixels.insert(pixels.end(), {static_cast<std::uint8_t>(edge ? 0x9c : 0x3f),
                                   static_cast<std::uint8_t>(edge ? 0xc9 : 0x7a),
                                   static_cast<std::uint8_t>(edge ? 0x8f : 0x4b), 0xff});
    }
  }
  return pixels;
}

}  // namespace

// Cuts the text from the outside in, then splits the rest at its dots. "v1.2.3-rc.1+5" loses "v"
// and "+5", gives "rc.1" as the pre-release and leaves "1.2.3". On failure `out` is left
// untouched.
bool parse_version(std::string_view text, SemanticVersion& out) {
  if (text.starts_with('v')) text.remove_prefix(1);
  // The build part goes before the search for a dash, because it may contain one: "1.2.3+a-b" is
  // the release 1.2.3.
  if (const auto plus = text.find('+'); plus != std::string_view::npos) text = text.substr(0, plus);
  SemanticVersion v;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(text.substr(dash + 1));
    if (v.pre.empty()) return false;
    text = text.substr(0, dash);
  }
  const auto dot1 = text.find('.');
  const auto dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return false;
  if (!parse_number(text.substr(0, dot1), v.major) || !parse_number(text.substr(dot1 + 1, dot2 - dot1 - 1), v.minor) ||
      !parse_number(text.substr(dot2 + 1), v.patch)) {
    return false;
  }
  out = v;
  return true;
}

int compare_versions(const SemanticVersion& a, const SemanticVersion& b) {
  // The first differing number decides, compared as a number: 1.10.0 comes after 1.9.9.
  for (const auto& [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.pre == b.pre) return 0;
  if (a.pre.empty()) return 1;
  if (b.pre.empty()) return -1;
  return a.pre < b.pre ? -1 : 1;
}

AppContext build_app_context(AssetTable assets) {
  AppContext context;
  AppConfig& config = context.config;
  config.product_name = "Folivra";
  config.version = "0.5.3";
  config.identifier = "com.folivra.app";

  config.window.label = "main";
  config.window.url = "index.html";
  config.window.title = "Folivra";
  config.window.width = 1400;
  config.window.height = 900;
  config.window.min_width = 1100;
  config.window.min_height = 700;

  config.frontend_dist = "../dist";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico",
                         "icons/icon.png"};
  config.updater.endpoints = {FOLIVRA_UPDATE_ENDPOINT};
  config.updater.pubkey = FOLIVRA_UPDATE_PUBKEY;

  context.package.name = "Folivra";
  // This literal and config.version must change together; the result is not checked, and text that
  // does not parse would leave the version at 0.0.0.
  parse_version("0.5.3", context.package.version);
  context.package.description = "Folivra — book formatting for self-published authors";
  context.package.package_name = "folivra";

  context.access_control = AccessControlTable::packaged();
  context.assets = std::move(assets);
  context.window_icon = make_window_icon();
  return context;
}

}  // namespace folivra::shell
