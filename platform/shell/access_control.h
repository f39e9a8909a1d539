#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace folivra::shell {

// Who makes a shell call: the label of the calling window and whether the calling page is the
// application's own content. A request that carries the run's token is the main window.
struct Caller {
  std::string window_label;
  bool local_content = false;
};

struct PermittedCommand {
  bool local_only = true;
  std::vector<std::string> windows;  // exact label patterns
};

// The resolved capability list of the shell's own commands ("plugin:<facility>|<operation>").
class AccessControlTable {
 public:
  // Parses the capability document (capabilities.json); a broken document is a build fault.
  static std::expected<AccessControlTable, std::string> from_json(std::string_view text);
  static const AccessControlTable& packaged();

  // Refused: "Command <name> not allowed by ACL".
  std::expected<void, std::string> check(std::string_view command, const Caller& caller) const;

  // The link opener's scope: the URL must match an allowed pattern and no denied one.
  bool url_in_opener_scope(std::string_view url) const;

  std::size_t command_count() const { return permitted_.size(); }

 private:
  std::map<std::string, std::vector<PermittedCommand>, std::less<>> permitted_;
  std::vector<std::string> opener_allow_;
  std::vector<std::string> opener_deny_;
};

// Glob match where '*' stands for any run of characters (the scope patterns' only wildcard).
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace folivra::shell
