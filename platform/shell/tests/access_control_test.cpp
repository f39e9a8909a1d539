/*
 * Checks the packaged capability table, the opener's URL filter, the glob matcher, the packaged
 * application context and version ordering, each through direct calls with no window or shell
 * running. Expected values are written out literally, so a change to the packaged configuration or
 * the grants has to be repeated here. The tests share only one constant caller and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include "shell/access_control.h"
#include "shell/app_context.h"
#include "shell/opener.h"

namespace folivra::shell {
namespace {

// The caller that holds the grants; the refusal test changes one field at a time and loses access
// each time.
const Caller kMain{"main", true};

TEST(AccessControl, MainWindowHasTheHundredCommands) {
  const auto& acl = AccessControlTable::packaged();
  // The exact total catches a grant added or dropped outside the sample of names below.
  EXPECT_EQ(acl.command_count(), 100u);
  for (const char* allowed : {"plugin:window|set_title", "plugin:window|destroy", "plugin:window|close",
                              "plugin:event|listen", "plugin:event|unlisten", "plugin:dialog|open",
                              "plugin:dialog|save", "plugin:dialog|message", "plugin:updater|check",
                              "plugin:updater|download_and_install", "plugin:app|version",
                              "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir"}) {
    EXPECT_TRUE(acl.check(allowed, kMain)) << allowed;
  }
}

TEST(AccessControl, RefusesWhatTheCapabilityDoesNotGrant) {
  const auto& acl = AccessControlTable::packaged();
  // Names match exactly: a different case or a trailing space is enough for refusal, and so is an
  // empty name.
  for (const char* refused : {"plugin:window|maximize", "plugin:window|hide", "plugin:window|set_position",
                              "plugin:window|set_size", "plugin:window|create", "plugin:opener|open_path",
                              "plugin:log|log", "plugin:app|hide", "plugin:webview|print", "plugin:window|SET_TITLE",
                              "plugin:window|set_title ", ""}) {
    auto r = acl.check(refused, kMain);
    // Fatal on purpose, since the next line reads an error that exists only on refusal.
    ASSERT_FALSE(r) << refused;
    // The name is echoed unaltered, so the empty one gives two spaces in a row after "Command".
    EXPECT_EQ(r.error(), "Command " + std::string(refused) + " not allowed by ACL");
  }
  // Another window, or content that is not the application's, may call nothing.
  EXPECT_FALSE(acl.check("plugin:window|set_title", Caller{"other", true}));
  EXPECT_FALSE(acl.check("plugin:window|set_title", Caller{"main", false}));
}

// An allowed scheme is not sufficient: it must be lower case, and a space or newline later in the
// URL still refuses it.
TEST(AccessControl, OpenerScopeAllowsFourSchemes) {
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://kdp.amazon.com/", true}, {"http://example.org/a?b", true}, {"mailto:someone@example.org", true},
      {"tel:+15551234", true},           {"file:///etc/passwd", false},    {"ftp://example.org/", false},
      {"javascript:alert(1)", false},    {"HTTPS://EXAMPLE.ORG", false},   {"https://a b", false},
      {"https://x\n--help", false},      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_url_allowed(c.url), c.allowed) << c.url;
}

TEST(AccessControl, GlobMatch) {
  EXPECT_TRUE(glob_match("https://*", "https://x"));
  EXPECT_TRUE(glob_match("a*b*c", "aXXbYYc"));
  // The text after the last star must end the input; here no "c" follows the "b".
  EXPECT_FALSE(glob_match("a*b*c", "aXXbYY"));
  EXPECT_TRUE(glob_match("*", ""));
}

TEST(AppContext, PackagedValues) {
  // A default-constructed asset table is enough, as none of the values checked come from the
  // assets.
  const AppContext ctx = build_app_context(AssetTable());
  EXPECT_EQ(ctx.config.product_name, "Folivra");
  EXPECT_EQ(ctx.config.version, "0.5.3");
  EXPECT_EQ(ctx.config.identifier, "com.folivra.app");
  EXPECT_EQ(ctx.config.window.label, "main");
  EXPECT_EQ(ctx.config.window.title, "Folivra");
  EXPECT_EQ(ctx.config.window.width, 1400);
  EXPECT_EQ(ctx.config.window.height, 900);
  EXPECT_EQ(ctx.config.window.min_width, 1100);
  EXPECT_EQ(ctx.config.window.min_height, 700);
  // Stops the test before endpoints[0] is read from an empty list.
  ASSERT_EQ(ctx.config.updater.endpoints.size(), 1u);
  EXPECT_TRUE(ctx.config.updater.endpoints[0].ends_with("/updates/latest.json"));
  EXPECT_EQ(ctx.window_icon.size(), 1024u);
  // The parsed version has to agree with the configuration's string, so a version bump touches
  // both expectations.
  EXPECT_EQ(ctx.package.version, (SemanticVersion{0, 5, 3, ""}));
}

// Parts compare as numbers, so 0.5.3 sorts below v0.10.0 although "5" follows "1" as text; a
// leading "v" is accepted, and a pre-release sorts before its release.
TEST(AppContext, VersionOrder) {
  SemanticVersion a, b;
  struct Case {
    const char *lo, *hi;
  } cases[] = {{"0.5.3", "0.5.4"}, {"0.5.3", "0.6.0"}, {"0.9.9", "1.0.0"}, {"1.0.0-rc.1", "1.0.0"},
               {"0.5.3", "v0.10.0"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(parse_version(c.lo, a) && parse_version(c.hi, b)) << c.lo << " " << c.hi;
    EXPECT_LT(compare_versions(a, b), 0) << c.lo << " < " << c.hi;
    EXPECT_GT(compare_versions(b, a), 0);
  }
  // All three numbers are required, without leading zeros, and a hyphen needs something after it.
  for (const char* bad : {"", "1", "1.2", "1.2.x", "01.2.3", "1.2.3-", "1..3"}) {
    EXPECT_FALSE(parse_version(bad, a)) << bad;
  }
}

}  // namespace
}  // namespace folivra::shell
