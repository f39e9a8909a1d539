#include "commands/project.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>

#include "commands/backup.h"
#include "commands/snapshot_store.h"
#include "lib/answer_budget.h"
#include "lib/base64.h"
#include "lib/dispatcher.h"
#include "lib/file_io.h"
#include "lib/log.h"
#include "test_images.h"
#include "test_support.h"
#include "test_zip.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

std::string document(std::string_view title) {
  return Json{{"metadata", {{"title", title}}}, {"chapters", {{{"id", "c1"}, {"content", "<p>text</p>"}}}}}.dump();
}

std::string title_of(const std::string& text) { return Json::parse(text)["metadata"]["title"]; }

class ProjectCommands : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::ScopedEnv env;
  std::vector<std::string> warnings;

  void SetUp() override {
    env.set("HOME", dir.path().c_str());
    env.set("XDG_DATA_HOME", (dir / "xdg").c_str());
    set_log_sink([this](LogLevel, std::string_view target, std::string_view message) {
      EXPECT_EQ(target, "app_lib::commands::project");
      warnings.emplace_back(message);
    });
  }
  void TearDown() override {
    set_log_sink(nullptr);
    set_replace_interruption_for_testing(nullptr);
  }
  std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path backups(const fs::path& project) { return snapshot_folder(dir / "xdg/com.folivra.app", snapshot_key(project.string())); }
};

TEST_F(ProjectCommands, SaveCreatesFoldersAndSnapshotsLoadMarksSessionStart) {
  const fs::path project = dir / "deep/er/Book.bookproject";
  ASSERT_TRUE(save_project(project.string(), document("One"), false).has_value());
  EXPECT_EQ(names_in(project.parent_path()), std::vector<std::string>{"Book.bookproject"});
  EXPECT_EQ(title_of(load_project(project.string()).value()), "One");
  EXPECT_EQ(title_of(load_project(project.string()).value()), "One");
  const auto index = read_backup_index(backups(project)).snapshots;
  ASSERT_EQ(index.size(), 1u);
  EXPECT_TRUE(index[0].is_session_start);
  EXPECT_TRUE(warnings.empty());

  // force changes only the snapshot, never the file.
  ASSERT_TRUE(save_project(project.string(), document("Two"), false).has_value());
  const std::string unforced = test::read_file(project);
  ASSERT_TRUE(save_project(project.string(), document("Two"), true).has_value());
  EXPECT_EQ(test::read_file(project), unforced);
  EXPECT_EQ(read_backup_index(backups(project)).snapshots.size(), 2u) << "the forced save was not throttled";

  // Two spellings of one file keep two histories.
  const std::string other_spelling = (dir / "deep/er/../er/Book.bookproject").string();
  ASSERT_TRUE(load_project(other_spelling).has_value());
  EXPECT_TRUE(fs::exists(backups(other_spelling)));
}

// Two windows on one file: each save tells which version it replaces, so the second window's
// save is refused after the first one saved, and nothing of the first is lost.
TEST_F(ProjectCommands, SaveOverAnotherWindowsSaveIsRefused) {
  const fs::path project = dir / "Book.bookproject";
  ASSERT_TRUE(save_project(project.string(), document("Start"), false).has_value());
  const auto first = load_project_stamped(project.string()).value();
  const auto second = load_project_stamped(project.string()).value();
  EXPECT_EQ(title_of(second.document), "Start");
  ASSERT_EQ(first.stamp, second.stamp);
  EXPECT_EQ(first.stamp, project_file_stamp(project));

  const auto saved = save_project(project.string(), document("First window"), false, first.stamp);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_NE(*saved, first.stamp);
  EXPECT_EQ(*saved, project_file_stamp(project));
  const std::size_t snapshots = read_backup_index(backups(project)).snapshots.size();

  const auto refused = save_project(project.string(), document("Second window"), true, second.stamp);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), kProjectChangedElsewhere);
  EXPECT_EQ(title_of(read_project_archive(project).value()), "First window");
  EXPECT_EQ(read_backup_index(backups(project)).snapshots.size(), snapshots) << "a refused save takes no snapshot";
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"Book.bookproject", "xdg"}));

  // The first window goes on saving with its new stamp; a save without a stamp (the author
  // chose to overwrite) goes ahead. The file gone from its name (renamed, say): a save with the
  // stamp makes no new file there unasked; one without (the author chose to) does.
  const auto again = save_project(project.string(), document("First again"), false, *saved);
  ASSERT_TRUE(again.has_value());
  const auto overwritten = save_project(project.string(), document("Overwritten"), false);
  ASSERT_TRUE(overwritten.has_value());
  EXPECT_EQ(title_of(read_project_archive(project).value()), "Overwritten");
  fs::rename(project, dir / "Book, renamed.bookproject");
  EXPECT_EQ(save_project(project.string(), document("Back"), false, *overwritten).error(), kProjectChangedElsewhere);
  EXPECT_FALSE(fs::exists(project));
  ASSERT_TRUE(save_project(project.string(), document("Back"), false).has_value());
  EXPECT_EQ(title_of(read_project_archive(project).value()), "Back");
}

// The copy the page opens of a damaged file lacks what was damaged: the back end never writes
// it over the file it came from (or any other that exists), whatever the page sends.
TEST_F(ProjectCommands, ACopyOfADamagedFileIsNeverSavedOverIt) {
  const fs::path project = dir / "Book.bookproject";
  ASSERT_TRUE(save_project(project.string(), document("Whole"), false).has_value());
  Json copy = Json::parse(document("Short"));
  copy["damagedEntries"] = {{{"entry", "chapters/c2.json"}, {"chapter", "c2"}, {"cause", "CRC error"}}};
  const auto refused = save_project(project.string(), copy.dump(), true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), kDamagedCopyNotOverFile);
  EXPECT_EQ(title_of(read_project_archive(project).value()), "Whole");
  const fs::path recovered = dir / "Book (recovered).bookproject";
  ASSERT_TRUE(save_project(recovered.string(), copy.dump(), true).has_value());
  EXPECT_EQ(title_of(read_project_archive(recovered).value()), "Short");
}

TEST_F(ProjectCommands, TemporarySiblingNames) {
  for (const char* name : {"Book.bookproject", "Book.zip", "Book", "My.Book.v2"}) {
    test::TempDir folder;
    set_replace_interruption_for_testing([](ReplaceCheckpoint c) { return c == ReplaceCheckpoint::Rename; });
    (void)write_project_archive(folder / name, document("x"));
    const std::string stem = std::string(name) == "My.Book.v2" ? "My.Book" : "Book";
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{stem + ".bookproject.tmp"}) << name;
  }
}

TEST_F(ProjectCommands, FailuresLeaveThePreviousFile) {
  const fs::path project = dir / "Book.bookproject";
  ASSERT_TRUE(save_project(project.string(), document("Old"), true).has_value());
  const std::string old_bytes = test::read_file(project);
  struct Case {
    std::string name;
    fs::path target;
    std::string data;
    std::function<void()> arrange;
    std::string prefix;
  };
  test::write_file(dir / "plain-file", "x");
  std::optional<test::HeldLock> other_save;
  const Case cases[] = {
      {"refused document", dir / "new/Book.bookproject", "{\"chapters\":[{\"id\":1}]}", [] {}, "Chapter is missing `id`"},
      {"parent is a file", dir / "plain-file/sub/Book.bookproject", document("x"), [] {},
       "Could not create parent directory: "},
      {"temporary file cannot be created", project, document("New"),
       [] { set_replace_interruption_for_testing([](ReplaceCheckpoint c) { return c == ReplaceCheckpoint::CreateTemp; }); },
       "Could not write temp file: interrupted"},
      {"another process is saving the file", project, document("New"),
       [&] { other_save.emplace(test::lock_file_of(project)); },
       "Could not write temp file: another save of this file is in progress"},
      {"target cannot be replaced", dir / "Folder.bookproject", document("New"),
       [&] { fs::create_directories(dir / "Folder.bookproject/x"); }, "Could not finalize save: "},
  };
  for (const Case& c : cases) {
    c.arrange();
    const auto result = save_project(c.target.string(), c.data, true);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_TRUE(result.error().starts_with(c.prefix)) << c.name << ": " << result.error();
    EXPECT_EQ(test::read_file(project), old_bytes) << c.name;
    set_replace_interruption_for_testing(nullptr);
    other_save.reset();
  }
  EXPECT_FALSE(fs::exists(dir / "new")) << "a refused document creates no folder";
  EXPECT_FALSE(fs::exists(dir / "Folder.bookproject.tmp")) << "a failed rename removes the temporary file";
  EXPECT_EQ(read_backup_index(backups(project)).snapshots.size(), 1u) << "failed saves take no snapshot";

  const auto missing = load_project((dir / "missing.bookproject").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Could not read project file: No such file or directory");
  EXPECT_FALSE(fs::exists(backups(dir / "missing.bookproject")));
}

// An empty file is not a project; a FIFO or a device is refused at once rather than waited
// on (opening a FIFO blocks until someone writes to it) or read without end.
TEST_F(ProjectCommands, LoadRefusesEmptyAndNonRegularFiles) {
  test::write_file(dir / "empty.bookproject", "");
  EXPECT_EQ(load_project((dir / "empty.bookproject").string()).error(),
            "File is not a valid .bookproject: the file is empty");
  ASSERT_EQ(::mkfifo((dir / "fifo.bookproject").c_str(), 0600), 0);
  EXPECT_EQ(load_project((dir / "fifo.bookproject").string()).error(), "Could not read project file: not a regular file");
  EXPECT_EQ(load_project("/dev/zero").error(), "Could not read project file: not a regular file");
  EXPECT_FALSE(fs::exists(backups(dir / "fifo.bookproject")));
}

// Whatever stands at the temporary file's name (a link planted to overwrite another file, a
// file left by an interrupted save, a folder) is never written through: the save goes
// through a fresh file of its own, and the leftover is cleared where that is safe.
TEST_F(ProjectCommands, TemporaryFilesAreNeverWrittenThrough) {
  const fs::path project = dir / "Book.bookproject";
  const fs::path temp = dir / "Book.bookproject.tmp";
  test::write_file(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", temp);
  ASSERT_TRUE(write_project_archive(project, document("One")).has_value());
  EXPECT_EQ(test::read_file(dir / "victim"), "precious");
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp))) << "the planted link is gone";
  EXPECT_EQ(title_of(read_project_archive(project).value()), "One");

  test::write_file(temp, "left by a crash");
  ASSERT_TRUE(write_project_archive(project, document("Two")).has_value());
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(title_of(read_project_archive(project).value()), "Two");

  fs::create_directories(temp / "x");
  ASSERT_TRUE(write_project_archive(project, document("Three")).has_value());
  EXPECT_EQ(title_of(read_project_archive(project).value()), "Three");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"Book.bookproject", "Book.bookproject.tmp", "victim"}));
}

// What saves killed half-way left beside a project goes when it is opened and when it is saved
// again; the project, its snapshots and other files stay.
TEST_F(ProjectCommands, KilledSavesLeaveNothingBehindForLong) {
  const fs::path books = dir / "books";
  const fs::path project = books / "Book.bookproject";
  ASSERT_TRUE(save_project(project.string(), document("One"), false).has_value());
  const auto snapshots = names_in(backups(project));
  const auto plant = [&] {
    test::write_file(books / "Book.bookproject.3f0c9a1be24d.tmp", std::string(31, 'x'));
    test::write_file(books / "Book.bookproject.tmp", "");
  };
  test::write_file(books / "Book.bookproject.notes.tmp", "not a temporary name of a save");
  test::write_file(books / "Other.bookproject.3f0c9a1be24d.tmp", "another project's");
  const std::vector<std::string> kept = {"Book.bookproject", "Book.bookproject.notes.tmp", "Other.bookproject.3f0c9a1be24d.tmp"};
  plant();
  ASSERT_TRUE(load_project(project.string()).has_value());
  EXPECT_EQ(names_in(books), kept);
  plant();
  ASSERT_TRUE(save_project(project.string(), document("Two"), false).has_value());
  EXPECT_EQ(names_in(books), kept);
  EXPECT_EQ(title_of(read_project_archive(project).value()), "Two");
  // The snapshots only grew (the load's and the second save's), none was removed.
  for (const std::string& name : snapshots) EXPECT_TRUE(fs::exists(backups(project) / name)) << name;
}

// Two targets can share a temporary name (Book.zip and Book.bookproject are both written through
// Book.bookproject.tmp): opening one while the other is being saved leaves that save's file alone.
TEST_F(ProjectCommands, ClearingLeftoversNeverTakesATemporaryFileBeingFilled) {
  // Without snapshots, whose writes would wait for the paused one.
  env.set("XDG_DATA_HOME", nullptr);
  env.set("HOME", nullptr);
  const fs::path zip = dir / "Book.zip";
  const fs::path project = dir / "Book.bookproject";
  ASSERT_TRUE(save_project(zip.string(), document("Zip"), false).has_value());
  std::promise<void> paused;
  std::future<void> is_paused = paused.get_future();
  std::promise<void> resume;
  std::shared_future<void> resumed = resume.get_future().share();
  set_replace_interruption_for_testing([&](ReplaceCheckpoint c) {
    if (c == ReplaceCheckpoint::WriteData) {
      paused.set_value();
      resumed.wait();
    }
    return false;
  });
  auto saving = std::async(std::launch::async, [&] { return save_project(project.string(), document("Project"), false); });
  is_paused.wait();
  EXPECT_TRUE(fs::exists(dir / "Book.bookproject.tmp"));
  EXPECT_EQ(title_of(load_project(zip.string()).value()), "Zip");
  resume.set_value();
  const auto saved = saving.get();
  EXPECT_TRUE(saved.has_value()) << saved.error();
  set_replace_interruption_for_testing(nullptr);
  EXPECT_EQ(title_of(load_project(project.string()).value()), "Project");
}

// A restore killed (kill -9) while it writes the project leaves its temporary file beside it,
// the whole snapshot (60 MiB for a large book); the next load or save of the project removes it,
// and only it: a file of the author's that bears the temporary name stays, restored or not.
TEST_F(ProjectCommands, WhatAKilledRestoreLeftGoesAtTheNextLoadOrSave) {
  const fs::path books = dir / "books";
  const fs::path project = books / "Book.bookproject";
  ASSERT_TRUE(save_project(project.string(), document("One"), false).has_value());
  const std::string id = read_backup_index(backups(project)).snapshots.at(0).id;
  const std::string snapshot = test::read_file(backups(project) / (id + ".bookproject"));
  ASSERT_TRUE(save_project(project.string(), document("Two"), true).has_value());
  const auto temporaries = [&] {
    std::vector<std::string> names;
    for (const std::string& name : names_in(books)) {
      if (name.ends_with(".tmp")) names.push_back(name);
    }
    return names;
  };
  // A real process restores the snapshot and is killed once its temporary file holds all of it,
  // or, `unnoted`, once it has made the file and begins to note it.
  const auto killed_restore = [&](bool unnoted = false) {
    const pid_t child = ::fork();
    if (child == 0) {
      set_replace_interruption_for_testing([&](ReplaceCheckpoint c) {
        if (c != (unnoted ? ReplaceCheckpoint::CreateTemp : ReplaceCheckpoint::SyncData)) return false;
        for (const std::string& name : temporaries()) {
          if (fs::file_size(books / name) == (unnoted ? 0 : snapshot.size())) ::kill(::getpid(), SIGKILL);
        }
        return false;
      });
      (void)restore_backup(project.string(), id);
      ::_exit(0);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  };

  ASSERT_TRUE(killed_restore());
  ASSERT_EQ(temporaries(), std::vector<std::string>{"Book.tmp"});
  EXPECT_EQ(test::read_file(books / "Book.tmp"), snapshot);
  EXPECT_EQ(title_of(load_project(project.string()).value()), "Two") << "the project is as it was";
  EXPECT_TRUE(temporaries().empty()) << "the load removed it";

  ASSERT_TRUE(killed_restore());
  ASSERT_TRUE(save_project(project.string(), document("Three"), false).has_value());
  EXPECT_TRUE(temporaries().empty()) << "the save removed it";

  // Killed after making its temporary file, before noting it: the empty file goes too.
  ASSERT_TRUE(killed_restore(true));
  ASSERT_EQ(temporaries(), std::vector<std::string>{"Book.tmp"});
  EXPECT_EQ(fs::file_size(books / "Book.tmp"), 0u);
  ASSERT_TRUE(load_project(project.string()).has_value());
  EXPECT_TRUE(temporaries().empty()) << "the load removed it";

  // The author's own file of that name: the restore wrote through a name of its own.
  test::write_file(books / "Book.tmp", "the author's");
  ASSERT_TRUE(killed_restore());
  EXPECT_EQ(temporaries().size(), 2u);
  ASSERT_TRUE(load_project(project.string()).has_value());
  EXPECT_EQ(temporaries(), std::vector<std::string>{"Book.tmp"});
  ASSERT_TRUE(restore_backup(project.string(), id).has_value());
  EXPECT_EQ(title_of(load_project(project.string()).value()), "One");
  EXPECT_EQ(test::read_file(books / "Book.tmp"), "the author's");
}

TEST_F(ProjectCommands, ASaveInterruptedAtAnyStepLeavesTheOldFileReadable) {
  const fs::path project = dir / "Book.bookproject";
  ASSERT_TRUE(write_project_archive(project, document("Old")).has_value());
  for (auto checkpoint : {ReplaceCheckpoint::CreateTemp, ReplaceCheckpoint::WriteData, ReplaceCheckpoint::SyncData,
                          ReplaceCheckpoint::Rename, ReplaceCheckpoint::SyncFolder}) {
    set_replace_interruption_for_testing([checkpoint](ReplaceCheckpoint c) { return c == checkpoint; });
    (void)write_project_archive(project, document("New"));
    set_replace_interruption_for_testing(nullptr);
    const auto loaded = read_project_archive(project);
    ASSERT_TRUE(loaded.has_value()) << static_cast<int>(checkpoint) << ": " << loaded.error();
    // Once the rename has happened the new content is in place; before it, the old one.
    EXPECT_EQ(title_of(*loaded), checkpoint == ReplaceCheckpoint::SyncFolder ? "New" : "Old");
    ASSERT_TRUE(write_project_archive(project, document("Old")).has_value()) << "the next save recovers";
  }
}

TEST_F(ProjectCommands, SnapshotProblemsNeverFailTheCommand) {
  const fs::path project = dir / "Book.bookproject";
  test::write_file(dir / "xdg", "not a folder");
  ASSERT_TRUE(save_project(project.string(), document("A"), false).has_value());
  ASSERT_TRUE(load_project(project.string()).has_value());
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_TRUE(warnings[0].starts_with("project backup snapshot failed (non-fatal): create backup dir: ")) << warnings[0];
  EXPECT_TRUE(warnings[1].starts_with("session-start backup failed (non-fatal): create backup dir: ")) << warnings[1];

  // Without a data folder there is no snapshot and no message.
  warnings.clear();
  env.set("XDG_DATA_HOME", nullptr);
  env.set("HOME", nullptr);
  ASSERT_TRUE(save_project(project.string(), document("B"), true).has_value());
  EXPECT_EQ(title_of(load_project(project.string()).value()), "B");
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(list_backups(project.string()).error(), "App data dir unavailable");
  EXPECT_EQ(restore_backup(project.string(), "1").error(), "App data dir unavailable");
}

// A load reserves what it and its answer hold from the budget of large answers before it reads
// the file: it waits while the budget is taken, and its share, as large as the answer at least,
// lasts as long as the answer does. Either form of the answer.
TEST_F(ProjectCommands, ALoadHoldsItsShareOfTheAnswersBudgetUntilItsAnswerGoes) {
  const fs::path project = dir / "Pictured.bookproject";
  const std::string picture = "data:image/png;base64," + base64_encode(test::encode_png(test::gradient(64, 64, 3)));
  const Json saved{{"metadata", {{"title", "Pictured"}}},
                   {"chapters", {{{"id", "c1"}, {"content", "<p>one</p><img src=\"" + picture + "\">"}}}}};
  ASSERT_TRUE(save_project(project.string(), saved.dump(), false));
  for (const bool with_stamp : {true, false}) {
    SCOPED_TRACE(with_stamp ? "withStamp" : "document text");
    ASSERT_EQ(reserved_answer_bytes(), 0u);
    AnswerReservation taken = reserve_answer_bytes(kAnswerBudgetBytes);
    std::promise<CommandAnswer> answered;
    std::future<CommandAnswer> answer = answered.get_future();
    ASSERT_TRUE(dispatch_command("load_project", Json{{"path", project.string()}, {"withStamp", with_stamp}}.dump(),
                                 [&](CommandAnswer a) { answered.set_value(std::move(a)); }, CallerTrust::Local));
    while (waiting_answer_reservations() == 0 && answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
    }
    EXPECT_NE(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the load did not wait for room";
    taken.reset();
    {
      const CommandAnswer loaded = answer.get();
      ASSERT_TRUE(loaded.ok) << loaded.body;
      EXPECT_NE(loaded.body.find("base64"), std::string::npos) << "the answer carries the picture";
      EXPECT_GE(reserved_answer_bytes(), loaded.body.size()) << "the share covers the answer being sent";
    }
    EXPECT_EQ(reserved_answer_bytes(), 0u) << "the share went with the answer";
  }
}

// Every command that answers a whole book reserves by what the book holds, as the archive's
// central directory tells it before anything is read, not by the size of the file: a chapter of
// repeated text deflates to a thousandth of itself. The share lasts as long as the answer.
TEST_F(ProjectCommands, CommandsAnsweringABookReserveWhatItHoldsNotWhatItsFileWeighs) {
  const fs::path project = dir / "Tide.bookproject";
  std::string text;
  while (text.size() < (8u << 20)) text += "<p>The tide came in over the salt flats.</p>";
  const Json saved{{"metadata", {{"title", "Tide"}}}, {"chapterOrder", {"c1", "c2"}},
                   {"chapters", {{{"id", "c1"}, {"content", text}}, {{"id", "c2"}, {"content", "<p>two</p>"}}}}};
  ASSERT_TRUE(save_project(project.string(), saved.dump(), false));
  ASSERT_LT(fs::file_size(project) * 20, text.size()) << "the file is a small part of what it holds";
  const std::string snapshot = read_backup_index(backups(project)).snapshots.at(0).id;
  const Json changes{{"metadata", {{"title", "Tide"}}}, {"chapterOrder", {"c1", "c2"}},
                     {"chapters", {{{"id", "c2"}, {"content", "<p>typed</p>"}}}}};
  const auto run = [](std::string_view name, const Json& args) {
    std::promise<CommandAnswer> answered;
    std::future<CommandAnswer> answer = answered.get_future();
    EXPECT_TRUE(dispatch_command(name, args.dump(), [&](CommandAnswer a) { answered.set_value(std::move(a)); },
                                 CallerTrust::Local));
    return answer.get();
  };
  ASSERT_TRUE(run("keep_draft", {{"page", "pg1"}, {"path", project.string()}, {"title", "Tide"}, {"changes", true},
                                 {"marker", "&folivra-draft-picture:pg1/"}, {"data", changes.dump()}})
                  .ok);
  const std::pair<std::string, Json> commands[] = {
      {"load_project", {{"path", project.string()}, {"withStamp", true}}},
      {"restore_backup", {{"path", project.string()}, {"snapshotId", snapshot}}},
      {"read_draft", {{"page", "pg1"}}},
  };
  for (const auto& [name, args] : commands) {
    SCOPED_TRACE(name);
    ASSERT_EQ(reserved_answer_bytes(), 0u);
    {
      const CommandAnswer answer = run(name, args);
      ASSERT_TRUE(answer.ok) << answer.body.substr(0, 200);
      ASSERT_GT(answer.body.size(), text.size());
      EXPECT_GE(reserved_answer_bytes(), 2 * answer.body.size()) << "the book, its text and the answer made of it";
    }
    EXPECT_EQ(reserved_answer_bytes(), 0u) << "the share went with the answer";
  }
}

// A book larger than a save can carry back is refused, from its central directory, before
// anything is read; the restore of such a snapshot changes nothing.
TEST_F(ProjectCommands, ABookTooLargeToSaveAgainIsRefusedBeforeItIsRead) {
  const fs::path project = dir / "Huge.bookproject";
  std::string huge = test::make_zip({{"project.json", "{}"}, {"chapters/a.json", R"({"id":"a","content":""})"},
                                     {"chapters/b.json", R"({"id":"b","content":""})"}});
  // Declared sizes only (with "{}", 400 MiB): a load that read the entries would find them short.
  for (std::size_t index : {1, 2}) test::patch_uncompressed_size(huge, index, (200u << 20) - 1);
  test::write_file(project, huge);
  const std::string refusal =
      "Project too large to open: its chapters and pictures come to 400 MiB, more than the 384 MiB that a save can carry";
  EXPECT_EQ(measure_project_file(project).error(), refusal);
  EXPECT_EQ(load_project(project.string()).error(), refusal);
  EXPECT_FALSE(fs::exists(backups(project))) << "no session-start snapshot of a file that did not open";

  const fs::path live = dir / "Live.bookproject";
  ASSERT_TRUE(save_project(live.string(), document("Live"), false));
  const std::string id = read_backup_index(backups(live)).snapshots.at(0).id;
  test::write_file(backups(live) / (id + ".bookproject"), huge);
  const std::string before = test::read_file(live);
  EXPECT_EQ(restore_backup(live.string(), id).error(), "snapshot " + id + " unavailable: " + refusal);
  EXPECT_EQ(test::read_file(live), before);

  // What measuring cannot open as an archive holds its bytes, and its load says what it is.
  test::write_file(dir / "plain.bookproject", "{\"chapters\":[]}");
  EXPECT_EQ(measure_project_file(dir / "plain.bookproject").value().file, 15u);
  EXPECT_EQ(measure_project_file(dir / "missing.bookproject").value().file, 0u);
}

}  // namespace
}  // namespace folivra
