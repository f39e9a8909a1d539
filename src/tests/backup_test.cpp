/*
 * Checks the version history of a project: how ages are worded, which snapshots are listed, and
 * what a restore writes or refuses. The fixture keeps a live project file and a separate data
 * folder, and its save helper writes the project and then forces a snapshot of it at a time the
 * test chooses. Tests then damage or remove files behind the index and compare the live file, the
 * index and the error text. A restore has two writes to get right: a snapshot of the current file
 * first, and the project file after it.
 */
#include "commands/backup.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands/project.h"
#include "commands/project_archive.h"
#include "commands/snapshot_store.h"
#include "lib/file_io.h"
#include "test_support.h"
#include "lib/sha256.h"
#include "test_zip.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;

// A fixed time in milliseconds, so ages and ids are the same on every run. A snapshot's id is its
// time in decimal: one taken at kT0 + 2'000 is "1700000002000".
constexpr std::uint64_t kT0 = 1'700'000'000'000;

// The cases sit on both sides of each change of unit. Ages round down, so 7'199'999 ms is still "1
// hour ago" and one more millisecond makes it 2.
TEST(AgeLabel, Bounds) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "just now"},           {59'999, "just now"},         {60'000, "1 min ago"},
      {3'599'999, "59 min ago"}, {3'600'000, "1 hour ago"},    {7'199'999, "1 hour ago"},
      {7'200'000, "2 hours ago"}, {86'399'999, "23 hours ago"}, {86'400'000, "1 day ago"},
      {172'799'999, "1 day ago"}, {172'800'000, "2 days ago"},  {864'000'000, "10 days ago"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(age_label(kT0 + d, kT0), text) << d;
  // The times are unsigned, so a plain subtraction would wrap round to an enormous age here.
  EXPECT_EQ(age_label(kT0, kT0 + 5'000'000), "just now") << "a time later than now";
}

// The members initialise one another in the order they are declared: project needs dir, key needs
// project, and folder needs data and key. Moving one above what it uses would read an object that
// does not exist yet.
class VersionHistory : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path data = dir / "data";
  fs::path project = dir / "Book.bookproject";
  std::string key = snapshot_key(project.string());
  fs::path folder = snapshot_folder(data, key);

  static std::string document(std::string_view title) {
    return nlohmann::json{{"metadata", {{"title", title}}}, {"chapters", {{{"id", "c1"}, {"content", "<p>x</p>"}}}}}
        .dump();
  }
  // Saves a project with `title` and snapshots it (forced); gives the snapshot id.
  std::string save(std::string_view title, std::uint64_t now) {
    EXPECT_TRUE(write_project_archive(project, document(title)).has_value());
    auto id = take_snapshot(data, key, project, SessionStart::No, Force::Yes, now);
    // Two layers are tested: the call succeeded, and it really made a snapshot instead of finding
    // nothing to do.
    EXPECT_TRUE(id && *id);
    return id && *id ? **id : "";
  }
  std::string title_of(const std::string& document_text) {
    return nlohmann::json::parse(document_text)["metadata"]["title"];
  }
  // Counts the files on disk, not the index entries, because the two may differ.
  std::size_t snapshot_files() {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.path().extension() == ".bookproject";
    return n;
  }
};

TEST_F(VersionHistory, ListsExistingSnapshotsNewestFirst) {
  EXPECT_TRUE(list_snapshots(data, key, kT0).empty()) << "never snapshotted";
  const std::string a = save("A", kT0);
  const std::string b = save("B", kT0 + 90'000);
  const std::string c = save("C", kT0 + 7'300'000);
  // Removes only the file; the index keeps its entry for B, so the listing has to notice that the
  // file is gone.
  fs::remove(folder / (b + ".bookproject"));
  // At this time C is 61'000 ms old, which reads "1 min ago", and A is 7'361'000 ms old, which
  // reads "2 hours ago".
  const auto list = list_snapshots(data, key, kT0 + 7'300'000 + 61'000);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].snapshot_id, c);
  EXPECT_EQ(list[0].age_label, "1 min ago");
  EXPECT_EQ(list[1].snapshot_id, a);
  EXPECT_EQ(list[1].age_label, "2 hours ago");
  EXPECT_FALSE(list[1].is_session_start);
  EXPECT_EQ(list[1].size_bytes, fs::file_size(folder / (a + ".bookproject")));
  EXPECT_EQ(read_backup_index(folder).snapshots.size(), 3u) << "listing changes nothing";
}

TEST_F(VersionHistory, RestoreWritesTheSnapshotAfterSavingTheLiveFile) {
  const std::string a = save("A", kT0);
  save("B", kT0 + 1'000);
  // The live file now differs from each snapshot, so overwriting it without a copy would lose this
  // text.
  ASSERT_TRUE(write_project_archive(project, document("C, unsaved in history")).has_value());
  const auto restored = restore_snapshot(data, key, a, project, kT0 + 2'000);
  ASSERT_TRUE(restored.has_value()) << restored.error();
  EXPECT_EQ(title_of(*restored), "A");
  EXPECT_EQ(title_of(read_project_archive(project).value()), "A");
  EXPECT_FALSE(fs::exists(dir / "Book.tmp"));
  // The live file went into a forced snapshot first, so the restore can be undone.
  const auto list = list_snapshots(data, key, kT0 + 2'000);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].snapshot_id, std::to_string(kT0 + 2'000));
  const auto undo = restore_snapshot(data, key, list[0].snapshot_id, project, kT0 + 3'000);
  EXPECT_EQ(title_of(undo.value()), "C, unsaved in history");

  // Restoring while the file equals the newest snapshot adds none and still writes.
  save("D", kT0 + 4'000);
  const std::size_t before = snapshot_files();
  EXPECT_EQ(title_of(restore_snapshot(data, key, a, project, kT0 + 5'000).value()), "A");
  EXPECT_EQ(snapshot_files(), before);

  // A missing live file is recreated without a safety snapshot.
  fs::remove(project);
  EXPECT_EQ(title_of(restore_snapshot(data, key, a, project, kT0 + 6'000).value()), "A");
  EXPECT_EQ(snapshot_files(), before);
}

TEST_F(VersionHistory, RestoreRefusesWhatItCannotDoSafely) {
  const std::string a = save("A", kT0);
  // Holds the same bytes as snapshot A. It gives the "outside" id a real archive to aim at and
  // serves as the expected content after the last restore.
  test::write_file(dir / "outside.bookproject", test::read_file(folder / (a + ".bookproject")));
  // This id and the next stay in the index while their files are spoilt or removed, so they pass
  // the index check and fail only when the file is read.
  const std::string garbage_id = save("G", kT0 + 10);
  test::write_file(folder / (garbage_id + ".bookproject"), "not a zip");
  const std::string gone_id = save("H", kT0 + 20);
  fs::remove(folder / (gone_id + ".bookproject"));
  ASSERT_TRUE(write_project_archive(project, document("live")).has_value());
  const std::string live = test::read_file(project);
  // Kept to show that a refused restore does not add a safety snapshot either: the chosen snapshot
  // has to prove readable first.
  const auto index_before = test::read_file(folder / "index.json");

  struct Case {
    std::string id;
    std::string message;  // exact, or a prefix when it ends in ": "
  };
  const Case cases[] = {
      {"../../outside", "snapshot ../../outside unavailable: not in the snapshot index"},
      {"/etc/passwd", "snapshot /etc/passwd unavailable: not in the snapshot index"},
      {"", "snapshot  unavailable: not in the snapshot index"},
      {"999", "snapshot 999 unavailable: not in the snapshot index"},
      {gone_id, "snapshot " + gone_id + " unavailable: No such file or directory"},
      {garbage_id, "snapshot " + garbage_id + " unavailable: File is not a valid .bookproject: "},
  };
  for (const Case& c : cases) {
    const auto result = restore_snapshot(data, key, c.id, project, kT0 + 100);
    ASSERT_FALSE(result.has_value()) << c.id;
    if (c.message.ends_with(": ")) {
      EXPECT_TRUE(result.error().starts_with(c.message)) << result.error();
    } else {
      EXPECT_EQ(result.error(), c.message);
    }
    EXPECT_EQ(test::read_file(project), live) << c.id;
    EXPECT_EQ(test::read_file(folder / "index.json"), index_before) << c.id;
  }

  // The safety snapshot of the changed live file cannot be written: nothing is overwritten.
  set_replace_interruption_for_testing([](ReplaceCheckpoint c) { return c == ReplaceCheckpoint::CreateTemp; });
  const auto blocked = restore_snapshot(data, key, a, project, kT0 + 200);
  set_replace_interruption_for_testing(nullptr);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error(), "Could not back up the current file before restoring: write temp file: interrupted");
  EXPECT_EQ(test::read_file(project), live);

  // Another process is saving the project file: the restore leaves it to that save.
  {
    // The lock is held only within this block; the restore after it needs the lock free.
    test::HeldLock other_save(test::lock_file_of(project));
    const auto busy = restore_snapshot(data, key, a, project, kT0 + 300);
    ASSERT_FALSE(busy.has_value());
    // The message lacks the "Could not back up" prefix, so it was the write of the project itself
    // that was turned away.
    EXPECT_EQ(busy.error(), "write temp file: another save of this file is in progress");
    EXPECT_EQ(test::read_file(project), live);
  }

  // A directory in the temporary file's place, or a planted link, is never written through.
  fs::create_directories(dir / "Book.tmp");
  const auto restored = restore_snapshot(data, key, a, project, kT0 + 400);
  ASSERT_TRUE(restored.has_value()) << restored.error();
  EXPECT_EQ(test::read_file(project), test::read_file(dir / "outside.bookproject"));
  // The restore succeeds by another route and leaves the directory as it was.
  EXPECT_TRUE(fs::is_directory(dir / "Book.tmp"));
}

// A snapshot that would expand to more than a load accepts is refused by the restore
// exactly as by a load, before it costs the memory, and the live file is left alone.
TEST_F(VersionHistory, RestoreDecodesWithTheLoadsBounds) {
  const std::string ok_id = save("A", kT0);
  const std::string bomb_id = save("B", kT0 + 10);
  ASSERT_TRUE(write_project_archive(project, document("live")).has_value());
  const std::string live = test::read_file(project);
  // One stored picture of 1 MiB referred to 1100 times: 1.4 GiB of data URLs from a file
  // of about 1 MiB.
  const std::string picture(1u << 20, 'p');
  // The picture's path carries the SHA-256 of its bytes.
  const std::string path = "images/" + sha256_hex(picture) + ".png";
  std::string html;
  for (int i = 0; i < 1100; ++i) html += "<img src=\"" + path + "\">";
  // Replaces the file of a snapshot that is in the index, so the refusal comes from decoding and
  // not from the lookup.
  test::write_file(folder / (bomb_id + ".bookproject"),
                   test::make_zip({{"project.json", "{}"},
                                   {"chapters/c.json", nlohmann::json{{"id", "c"}, {"content", html}}.dump(), true},
                                   {path, picture}}));
  const auto result = restore_snapshot(data, key, bomb_id, project, kT0 + 100);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "snapshot " + bomb_id +
                                " unavailable: File is not a valid .bookproject: its pictures expand to more than "
                                "256 MiB as data URLs in the chapters");
  EXPECT_EQ(test::read_file(project), live);
  // A snapshot of ordinary size still restores after the refusal.
  EXPECT_TRUE(restore_snapshot(data, key, ok_id, project, kT0 + 200).has_value());
}

}  // namespace
}  // namespace folivra
