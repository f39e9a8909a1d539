/*
 * Checks how the data and documents folders are worked out from environment variables and the
 * user-dirs.dirs file. Each test changes the environment step by step, so a later check depends on
 * the values and files set before it.
 */
#include "lib/paths.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace folivra {
namespace {

TEST(Paths, AppDataFollowsXdgDataHome) {
  test::ScopedEnv env;
  env.set("HOME", "/home/author");
  env.set("XDG_DATA_HOME", "/data/xdg");
  EXPECT_EQ(app_data_dir(), "/data/xdg/com.folivra.app");
  // A relative value counts as unset, so the path is built from HOME instead.
  env.set("XDG_DATA_HOME", "relative/ignored");
  EXPECT_EQ(app_data_dir(), "/home/author/.local/share/com.folivra.app");
  env.set("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(app_data_dir(), "/home/author/.local/share/com.folivra.app");
  env.set("HOME", nullptr);
  EXPECT_EQ(app_data_dir(), "");
  EXPECT_EQ(documents_dir(), "");
}

TEST(Paths, DocumentsFromUserDirsWithFallback) {
  test::TempDir home;
  test::ScopedEnv env;
  env.set("HOME", home.path().c_str());
  env.set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(documents_dir(), home / "Documents");

  const auto dirs = home / ".config/user-dirs.dirs";
  test::write_file(dirs, "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n");
  EXPECT_EQ(documents_dir(), home / "My \"Docs\"");
  test::write_file(dirs, "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
  EXPECT_EQ(documents_dir(), "/srv/docs");
  // A value of another form is not understood and the usual folder is used.
  test::write_file(dirs, "XDG_DOCUMENTS_DIR=docs\n");
  EXPECT_EQ(documents_dir(), home / "Documents");

  // The file under .config still holds its last value; the result changes only because this
  // variable moves the lookup to another folder. A bare $HOME expands to the home folder itself.
  env.set("XDG_CONFIG_HOME", (home / "elsewhere").c_str());
  test::write_file(home / "elsewhere/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME\"\n");
  EXPECT_EQ(documents_dir(), home.path());
}

}  // namespace
}  // namespace folivra
