/*
 * Decides whether a calling window may run a shell command and whether a link may be opened.
 * from_json turns the capability document into a map from command names to grants and two lists of
 * URL patterns; packaged does this once for the built-in document, and the two checks only read
 * the result. Whatever no entry allows is refused.
 */
#include "shell/access_control.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

#include "shell_data.h"

namespace folivra::shell {

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one back-tracking point: linear enough for short scope patterns.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  // Only the latest star is remembered, and each mismatch lets it swallow one more character. With
  // "a*c" on "abcc" the star first covers nothing, then "b", then "bc", after which the last "c"
  // ends both strings.
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::expected<AccessControlTable, std::string> AccessControlTable::from_json(std::string_view text) {
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::unexpected("capabilities: not a JSON object");
  AccessControlTable table;
  // A missing member or a wrong type throws here, so the half-filled table is dropped and the
  // caller gets an error.
  try {
    PermittedCommand entry;
    entry.local_only = doc.at("local").get<bool>();
    entry.windows = doc.at("windows").get<std::vector<std::string>>();
    for (const auto& [facility, operations] : doc.at("commands").items()) {
      for (const auto& op : operations) {
        // One grant is copied to every command, since "local" and "windows" stand once for the
        // whole document.
        table.permitted_["plugin:" + facility + "|" + op.get<std::string>()].push_back(entry);
      }
    }
    for (const auto& allow : doc.at("openerScope").at("allow")) {
      table.opener_allow_.push_back(allow.at("url").get<std::string>());
    }
    for (const auto& deny : doc.at("openerScope").at("deny")) {
      table.opener_deny_.push_back(deny.at("url").get<std::string>());
    }
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string("capabilities: ") + e.what());
  }
  return table;
}

const AccessControlTable& AccessControlTable::packaged() {
  static const AccessControlTable table = [] {
    auto parsed = from_json(shell_data("capabilities.json"));
    if (!parsed) {
      std::fprintf(stderr, "Folivra configuration error: %s\n", parsed.error().c_str());
      std::abort();
    }
    return std::move(*parsed);
  }();
  return table;
}

std::expected<void, std::string> AccessControlTable::check(std::string_view command,
                                                           const Caller& caller) const {
  const auto refused = [&] {
    return std::unexpected("Command " + std::string(command) + " not allowed by ACL");
  };
  const auto it = permitted_.find(command);
  if (it == permitted_.end()) return refused();
  for (const auto& entry : it->second) {
    // Both conditions must hold within the same entry, and an entry without windows permits
    // nobody.
    if (entry.local_only && !caller.local_content) continue;
    for (const auto& label : entry.windows) {
      if (label == caller.window_label) return {};
    }
  }
  return refused();
}

bool AccessControlTable::url_in_opener_scope(std::string_view url) const {
  // Denied patterns go first, so a URL that matches both lists is refused.
  for (const auto& deny : opener_deny_) {
    if (glob_match(deny, url)) return false;
  }
  for (const auto& allow : opener_allow_) {
    if (glob_match(allow, url)) return true;
  }
  return false;
}

}  // namespace folivra::shell
