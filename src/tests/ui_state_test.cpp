// What the interface keeps in the back end's data folder, and the copy a closing page's save
// keeps when another window saved the file meanwhile.
#include "commands/ui_state.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

#include "commands/project.h"
#include "commands/unsaved_copy.h"
#include "lib/dispatcher.h"
#include "lib/log.h"
#include "test_support.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Runs the back end's commands against a temporary data folder and checks both the answers and the
// files left on disk. The interface's state is reached through invoke_command with JSON text,
// while project files are also saved, loaded and named by direct calls. The two sides meet in a
// leaving save, which writes a project or a copy of it and also notes the outcome in the kept
// state. Googletest builds a new fixture for each test, so a test starts with no kept state.
class KeptState : public ::testing::Test {
 protected:
  // The variable has to be set before a test's first command, since the state file is looked for
  // below it.
  void SetUp() override {
    env_.set("XDG_DATA_HOME", (dir_ / "xdg").c_str());
    set_log_sink([](LogLevel, std::string_view, std::string_view) {});
  }
  void TearDown() override { set_log_sink(nullptr); }
  static Json state() { return Json::parse(invoke_command("get_ui_state", "{}").body); }
  static CommandAnswer set(const Json& args) { return invoke_command("set_ui_state", args.dump()); }

  // Members are destroyed in reverse order, so env_ goes before the folder its variable points
  // into.
  test::TempDir dir_;
  test::ScopedEnv env_;
};

TEST_F(KeptState, KeepsReplacesAndRemovesTexts) {
  EXPECT_EQ(state(), Json::object());
  EXPECT_TRUE(set({{"key", "folivra_recent_projects"}, {"value", "[1]"}}).ok);
  EXPECT_TRUE(set({{"key", "folivra_writing_log"}, {"value", "{}"}}).ok);
  EXPECT_TRUE(set({{"key", "folivra_recent_projects"}, {"value", "[2]"}}).ok);
  EXPECT_EQ(state(), (Json{{"folivra_recent_projects", "[2]"}, {"folivra_writing_log", "{}"}}));
  // A set without a "value" removes the key.
  EXPECT_TRUE(set({{"key", "folivra_writing_log"}}).ok);
  EXPECT_EQ(state(), (Json{{"folivra_recent_projects", "[2]"}}));
}

TEST_F(KeptState, RefusesOddNamesAndSizesAndSurvivesABrokenFile) {
  for (const std::string& key : std::vector<std::string>{"", "Upper", "../x", std::string(65, 'a')}) {
    EXPECT_FALSE(set({{"key", key}, {"value", "x"}}).ok) << key;
  }
  // One byte past 4 MiB (4194305). This runs before the table is filled, so the size alone can be
  // the reason for the refusal.
  EXPECT_FALSE(set({{"key", "big"}, {"value", std::string((4 << 20) + 1, 'x')}}).ok);
  // Fills the state with k0 to k63. All 64 fit only because the refused sets above kept nothing.
  for (int i = 0; i < 64; ++i) ASSERT_TRUE(set({{"key", "k" + std::to_string(i)}, {"value", "v"}}).ok) << i;
  EXPECT_FALSE(set({{"key", "one-more"}, {"value", "v"}}).ok);
  EXPECT_TRUE(set({{"key", "k0"}, {"value", "changed"}}).ok) << "a kept key can still change";

  const fs::path file = dir_ / "xdg/com.folivra.app/ui-state.json";
  ASSERT_TRUE(fs::exists(file));
  // The text lacks its closing brace, so the whole file fails to parse and even "good" is lost.
  test::write_file(file, R"({"good":"yes","number":3,"Bad Key":"x")");
  EXPECT_EQ(state(), Json::object()) << "an unreadable file is no state";
  // Now the JSON is whole and entries are judged singly: the number is not a text and "Bad Key" is
  // not an allowed name, so both are dropped.
  test::write_file(file, R"({"good":"yes","number":3,"Bad Key":"x"})");
  EXPECT_EQ(state(), (Json{{"good", "yes"}}));
}

TEST_F(KeptState, ALeavingSaveKeepsACopyBesideAFileSavedElsewhere) {
  const fs::path project = dir_ / "Docs/The Salt Road.bookproject";
  const auto doc = [](std::string_view text) {
    return Json{{"metadata", {{"title", "The Salt Road"}}}, {"chapters", {{{"id", "c1"}, {"content", text}}}}}.dump();
  };
  const auto stamp = save_project(project.string(), doc("<p>first</p>"), false);
  ASSERT_TRUE(stamp) << stamp.error();
  // This save moves the file on, which leaves *stamp out of date for the leaving save below.
  ASSERT_TRUE(save_project(project.string(), doc("<p>other tab</p>"), false, *stamp));

  const CommandAnswer lost = invoke_command(
      "save_project", Json{{"path", project.string()}, {"data", doc("<p>TYPEDBEFORERELOAD</p>")}, {"force", false},
                           {"expectedStamp", *stamp}, {"leaving", true}, {"leaveId", "a1"}}
                          .dump());
  ASSERT_TRUE(lost.ok) << lost.body;
  const Json outcome = Json::parse(lost.body);
  const fs::path copy = outcome.at("copy").get<std::string>();
  EXPECT_EQ(copy.parent_path(), project.parent_path());
  // Only the century is matched, so the check does not depend on the day it runs.
  EXPECT_TRUE(copy.filename().string().starts_with("The Salt Road (unsaved changes 20")) << copy;
  EXPECT_NE(load_project(copy.string()).value().find("TYPEDBEFORERELOAD"), std::string::npos);
  EXPECT_NE(load_project(project.string()).value().find("other tab"), std::string::npos) << "the other tab's save stays";
  EXPECT_EQ(state().at("folivra_leave_outcome").get<std::string>(), lost.body) << "the next start reads the outcome";

  // A leaving save that meets its own file saves it and notes that.
  const auto current = project_file_stamp(project);
  const CommandAnswer saved = invoke_command(
      "save_project", Json{{"path", project.string()}, {"data", doc("<p>later</p>")}, {"force", false},
                           {"expectedStamp", *current}, {"leaving", true}, {"leaveId", "a2"}}
                          .dump());
  ASSERT_TRUE(saved.ok) << saved.body;
  // The outcome is kept as a text that itself holds JSON, hence the second parse.
  EXPECT_EQ(Json::parse(state().at("folivra_leave_outcome").get<std::string>()).at("saved"), true);
}

TEST_F(KeptState, UnsavedCopyNamesAreNeverTaken) {
  const fs::path project = dir_ / "Book.bookproject";
  // tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026. With tm_isdst
  // at -1, mktime works out daylight saving itself, and 14:05 stays the local time expected in the
  // name.
  std::tm day{};
  day.tm_year = 126;
  day.tm_mon = 11;
  day.tm_mday = 17;
  day.tm_hour = 14;
  day.tm_min = 5;
  day.tm_isdst = -1;
  const std::time_t when = std::mktime(&day);
  const fs::path first = unsaved_copy_path(project, when);
  EXPECT_EQ(first.filename(), "Book (unsaved changes 2026-12-17 14.05).bookproject");
  // Only a file on disk takes a name: with the same minute asked for again, " 2" goes in before
  // the extension.
  test::write_file(first, "x");
  EXPECT_EQ(unsaved_copy_path(project, when).filename(), "Book (unsaved changes 2026-12-17 14.05) 2.bookproject");
}

// A copy goes beside the project file it is named after: a folder's path (one the author chose
// in a dialog, say) is refused rather than the copy put into the folder above it.
TEST_F(KeptState, AnUnsavedCopyIsKeptBesideAFileOnly) {
  const fs::path books = dir_ / "Books";
  fs::create_directories(books);
  const std::string document = R"({"chapters":[{"id":"c1","content":"<p>kept</p>"}]})";
  // The spellings differ for std::filesystem: parent_path() of the plain one is the folder above,
  // but of the other two it is Books itself.
  for (const std::string& folder : {books.string(), books.string() + "/", books.string() + "/."}) {
    const auto refused = keep_unsaved_copy(folder, document);
    ASSERT_FALSE(refused.has_value()) << folder;
    EXPECT_EQ(refused.error(), "The project path names a folder, not a file: " + folder);
  }
  for (const auto& e : fs::directory_iterator(dir_.path())) {
    EXPECT_NE(e.path().extension(), ".bookproject") << "nothing beside the folder: " << e.path();
  }
  // Book.bookproject does not exist yet; a path that names no folder is enough for a copy to be
  // kept.
  const auto kept = keep_unsaved_copy((books / "Book.bookproject").string(), document);
  ASSERT_TRUE(kept.has_value()) << kept.error();
  EXPECT_EQ(fs::path(*kept).parent_path(), books);
}

}  // namespace
}  // namespace folivra
