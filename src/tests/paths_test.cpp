#include "lib/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace folivra {
namespace {

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Paths, AppDataFollowsXdgDataHome) {
  ScopedEnv env;
  env.set("HOME", "/home/author");
  env.set("XDG_DATA_HOME", "/data/xdg");
  EXPECT_EQ(app_data_dir(), "/data/xdg/com.folivra.app");
  env.set("XDG_DATA_HOME", "relative/ignored");
  EXPECT_EQ(app_data_dir(), "/home/author/.local/share/com.folivra.app");
  env.set("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(app_data_dir(), "/home/author/.local/share/com.folivra.app");
}

TEST(Paths, DocumentsFromUserDirsWithFallback) {
  const auto home = std::filesystem::temp_directory_path() / ("folivra-paths-" + std::to_string(getpid()));
  std::filesystem::create_directories(home / ".config");
  ScopedEnv env;
  env.set("HOME", home.c_str());
  env.set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(documents_dir(), home / "Documents");

  {
    std::ofstream(home / ".config" / "user-dirs.dirs") << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                          "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n";
  }
  EXPECT_EQ(documents_dir(), home / "My \"Docs\"");

  { std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n"; }
  EXPECT_EQ(documents_dir(), "/srv/docs");

  // A value of another form is not understood and the usual folder is used.
  { std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=docs\n"; }
  EXPECT_EQ(documents_dir(), home / "Documents");
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace folivra
