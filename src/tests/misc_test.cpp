/*
 * Runs the file, default-folder and opener commands against a temporary directory and checks
 * results, files on disk and exact error texts. The opener tests share a fixture whose script
 * stands ahead of the real xdg-open on PATH. A test that expects an opening calls the command and
 * then waits for the script's record file, since the script may still be running when the call
 * returns.
 */
#include "commands/misc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "test_support.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;

// Links are followed to their target, so a link to a file counts and a dangling one does not. A
// path that runs through a regular file gives false too.
TEST(FileCommands, FileExists) {
  test::TempDir dir;
  test::write_file(dir / "file.txt", "x");
  fs::create_directories(dir / "folder");
  fs::create_symlink(dir / "file.txt", dir / "link");
  fs::create_symlink(dir / "nothing", dir / "dangling");
  EXPECT_TRUE(file_exists((dir / "file.txt").string()));
  EXPECT_TRUE(file_exists((dir / "link").string()));
  EXPECT_FALSE(file_exists((dir / "folder").string()));
  EXPECT_FALSE(file_exists((dir / "dangling").string()));
  EXPECT_FALSE(file_exists((dir / "missing").string()));
  EXPECT_FALSE(file_exists(""));
  EXPECT_FALSE(file_exists((dir / "file.txt/below").string()));
}

TEST(FileCommands, SaveTextAndBinaryFiles) {
  test::TempDir dir;
  const fs::path text = dir / "a/b/review.txt";
  ASSERT_TRUE(save_text_file(text.string(), "line one\r\nline two").has_value());
  EXPECT_EQ(test::read_file(text), "line one\r\nline two");
  // A longer file is put in place first, so that leftover bytes would show: 1000 bytes must shrink
  // to the 5 of "short".
  test::write_file(text, std::string(1000, 'x'));
  ASSERT_TRUE(save_text_file(text.string(), "short").has_value());
  EXPECT_EQ(test::read_file(text), "short");

  const fs::path binary = dir / "c/book.docx";
  ASSERT_TRUE(save_binary_file(binary.string(), "AAEC/w==").has_value());
  // The length 4 is passed because the data begins with a NUL byte, where a plain C string would
  // end.
  EXPECT_EQ(test::read_file(binary), std::string("\x00\x01\x02\xff", 4));
  ASSERT_TRUE(save_binary_file((dir / "empty.bin").string(), "").has_value());
  EXPECT_EQ(fs::file_size(dir / "empty.bin"), 0u);

  test::write_file(dir / "plain", "x");
  fs::create_directories(dir / "a-folder");
  struct Case {
    std::expected<void, std::string> result;
    std::string message;
  };
  // The saves all run while this array is built, before the loop looks at any result. The newline
  // in the second payload is counted, 8 + 1 = 9, so line breaks are not skipped.
  const Case cases[] = {
      {save_binary_file((dir / "d/x.bin").string(), "AAEC/w"), "Invalid base64 payload: invalid length 6 (not a multiple of 4)"},
      {save_binary_file((dir / "d/x.bin").string(), "AAEC\n/w=="), "Invalid base64 payload: invalid length 9 (not a multiple of 4)"},
      {save_text_file((dir / "plain/sub/x.txt").string(), "x"), "Could not create directory: Not a directory"},
      {save_text_file((dir / "a-folder").string(), "x"), "Could not write file: Is a directory"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.result.has_value()) << c.message;
    EXPECT_EQ(c.result.error(), c.message);
  }
  EXPECT_FALSE(fs::exists(dir / "d")) << "a bad payload creates nothing";
}

TEST(FileCommands, DefaultProjectDir) {
  test::TempDir home;
  test::ScopedEnv env;
  env.set("HOME", home.path().c_str());
  // This variable can lead to a user-dirs.dirs file that names another documents folder, so the
  // tester's own value must not reach the test.
  env.set("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(default_project_dir().value(), (home / "Documents/Folivra").string());
  EXPECT_TRUE(fs::is_directory(home / "Documents/Folivra"));
  EXPECT_EQ(default_project_dir().value(), (home / "Documents/Folivra").string());

  fs::remove_all(home / "Documents");
  test::write_file(home / "Documents", "a file where the folder should be");
  EXPECT_EQ(default_project_dir().error(), "Could not create folder: Not a directory");
  env.set("HOME", nullptr);
  EXPECT_EQ(default_project_dir().error(), "Documents folder unavailable: unknown path");
}

// Puts a stand-in opener on PATH that records its arguments.
class Opener : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::ScopedEnv env;
  fs::path record = dir / "opened.txt";

  void SetUp() override {
    // The script records the argument count, then each argument, with a bar after each. It writes
    // a .part file and renames it, so a waiting test never reads half a record.
    test::write_file(dir / "bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + record.string() + ".part'\nmv '" +
                                               record.string() + ".part' '" + record.string() + "'\n");
    fs::permissions(dir / "bin/xdg-open", fs::perms::owner_all);
    env.set("PATH", ((dir / "bin").string() + ":/usr/bin:/bin").c_str());
  }
  // Polls for up to 500 x 10 ms, about 5 seconds, and gives an empty string on timeout, so the
  // caller's comparison fails instead of hanging.
  std::string wait_for_record() {
    for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(record) ? test::read_file(record) : "";
  }
};

TEST_F(Opener, OpensOnlyWebMailAndPhoneUrlsWithoutAShell) {
  ASSERT_TRUE(open_external_url("https://example.com/a?b=1&c=$(touch x);").has_value());
  EXPECT_EQ(wait_for_record(), "1|https://example.com/a?b=1&c=$(touch x);|");
  for (const char* url : {"HTTP://x", "mailto:a@b.c", "tel:+1555"}) {
    // Without this the wait would return at once with the previous URL's record.
    fs::remove(record);
    EXPECT_TRUE(open_external_url(url).has_value()) << url;
    EXPECT_EQ(wait_for_record(), std::string("1|") + url + "|");
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/xterm", "-e", "", "ftp://x", "smb://h/s"}) {
    const auto result = open_external_url(url);
    ASSERT_FALSE(result.has_value()) << url;
    EXPECT_EQ(result.error(), "Could not open URL: only http, https, mailto and tel URLs can be opened");
  }
}

TEST_F(Opener, ShowInFolderOpensTheContainingFolder) {
  ASSERT_TRUE(show_in_folder((dir / "exports/Book.pdf").string()).has_value());
  EXPECT_EQ(wait_for_record(), "1|" + (dir / "exports").string() + "|");
}

TEST_F(Opener, MissingOpenerIsReported) {
  env.set("PATH", (dir / "empty").c_str());
  EXPECT_EQ(open_external_url("https://x").error(), "Could not open URL: No such file or directory");
  EXPECT_EQ(show_in_folder("/tmp/x").error(), "Could not open folder: No such file or directory");
}

}  // namespace
}  // namespace folivra
