/*
 * Checks how a project's live file is copied into its snapshot folder and recorded in index.json,
 * newest entry first. The helpers write the project file, take a snapshot at a time the test
 * supplies, then read the index back from disk, so expectations rest on stored state and not on
 * the real clock. Some tests write the index or stray files by hand to reach states that ordinary
 * saves would not. The log sink and the replace interruption are set through global functions, so
 * a test that sets one also clears it.
 */
#include "commands/snapshot_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "lib/file_io.h"
#include "lib/log.h"
#include "lib/sha256.h"
#include "test_support.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;

// Milliseconds, like every offset added to it. It is large enough that the tests can subtract from
// it without wrapping the unsigned type.
constexpr std::uint64_t kT0 = 1'700'000'000'000;

class SnapshotStore : public ::testing::Test {
 protected:
  // Declaration order matters here: data and project are built from dir, key from project, and
  // folder from data and key, and members are initialised in that order.
  test::TempDir dir;
  fs::path data = dir / "data";
  fs::path project = dir / "Book.bookproject";
  std::string key = snapshot_key(project.string());
  fs::path folder = snapshot_folder(data, key);

  // Three outcomes: an error, success with no id when no snapshot was needed, or success with the
  // new snapshot's id.
  std::expected<std::optional<std::string>, std::string> take(std::uint64_t now, SessionStart s = SessionStart::No,
                                                              Force f = Force::No) {
    return take_snapshot(data, key, project, s, f, now);
  }
  // Writes new content and takes an unforced snapshot; gives its id ("" when none).
  std::string save(std::string_view content, std::uint64_t now, Force f = Force::No) {
    test::write_file(project, content);
    auto id = take(now, SessionStart::No, f);
    EXPECT_TRUE(id.has_value()) << id.error();
    // An error also comes back as an empty string, but the expectation above has by then failed
    // the test.
    return id && *id ? **id : "";
  }
  std::vector<SnapshotMeta> index() { return read_backup_index(folder).snapshots; }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& e : index()) out.push_back(e.id);
    return out;
  }
};

TEST_F(SnapshotStore, FirstSnapshotWritesFileAndIndex) {
  // The key is the first 16 hex digits of the hash of the path's text, so paths differing only in
  // case get separate histories.
  EXPECT_EQ(key, sha256_hex(project.string()).substr(0, 16));
  EXPECT_NE(snapshot_key("/A/Book.bookproject"), snapshot_key("/a/Book.bookproject"));
  EXPECT_EQ(save("one", kT0), std::to_string(kT0));
  EXPECT_EQ(test::read_file(folder / (std::to_string(kT0) + ".bookproject")), "one");
  // The whole text is compared, which fixes key order, two-space indentation and the lack of a
  // final newline.
  EXPECT_EQ(test::read_file(folder / "index.json"),
            "{\n  \"snapshots\": [\n    {\n      \"id\": \"1700000000000\",\n      \"timestampMs\": 1700000000000,\n"
            "      \"contentHash\": \"" + sha256_hex("one") + "\",\n      \"isSessionStart\": false,\n"
            "      \"sizeBytes\": 3\n    }\n  ]\n}");
  ASSERT_TRUE(write_backup_index(folder, {}).has_value());
  EXPECT_EQ(test::read_file(folder / "index.json"), "{\n  \"snapshots\": []\n}");
}

TEST_F(SnapshotStore, ThrottleAndUnchangedContent) {
  EXPECT_NE(save("v1", kT0), "");
  // One millisecond short of the 180,000 ms interval. The next line shows that the boundary itself
  // is allowed, and that the skipped "v2" still counts as new content.
  EXPECT_EQ(save("v2", kT0 + 179'999), "") << "within the interval";
  EXPECT_EQ(save("v2", kT0 + 180'000), std::to_string(kT0 + 180'000));
  EXPECT_EQ(save("v2", kT0 + 500'000, Force::Yes), "") << "forced but unchanged";
  EXPECT_EQ(save("v2", kT0 + 900'000), "") << "unchanged after the interval";
  // This time is 10,180,000 ms before the newest entry. A plain unsigned subtraction would wrap to
  // a huge age and let the snapshot through.
  EXPECT_EQ(save("v3", kT0 - 10'000'000), "") << "a clock behind the newest entry throttles";
  EXPECT_EQ(save("v3", kT0 + 1, Force::Yes), std::to_string(kT0 + 1)) << "forced ignores the interval";
  EXPECT_EQ(index().size(), 3u);
}

TEST_F(SnapshotStore, SessionStartMarksAnUnchangedNewestEntry) {
  save("same", kT0);
  const auto opened = take(kT0 + 10, SessionStart::Yes);
  ASSERT_TRUE(opened.has_value());
  // No new snapshot is made for unchanged content; the existing entry is flagged as a session
  // start instead.
  EXPECT_FALSE(opened->has_value());
  ASSERT_EQ(index().size(), 1u);
  EXPECT_TRUE(index()[0].is_session_start);
  const std::string before = test::read_file(folder / "index.json");
  // The entry is already flagged, so a second opening leaves the index byte for byte as it was.
  EXPECT_FALSE(take(kT0 + 20, SessionStart::Yes)->has_value());
  EXPECT_EQ(test::read_file(folder / "index.json"), before);
  // A session start of changed content is never throttled.
  test::write_file(project, "changed");
  EXPECT_EQ(take(kT0 + 30, SessionStart::Yes).value(), std::to_string(kT0 + 30));
}

TEST_F(SnapshotStore, IdsSkipTakenNumbers) {
  save("first", kT0 - 500'000);
  // A file that the index does not list still occupies its number, so the next id moves on to kT0
  // + 1 and the timestamp moves with it.
  test::write_file(folder / (std::to_string(kT0) + ".bookproject"), "stray");
  EXPECT_EQ(save("a", kT0), std::to_string(kT0 + 1));
  EXPECT_EQ(index()[0].timestamp_ms, kT0 + 1);
  EXPECT_EQ(save("b", kT0 + 1, Force::Yes), std::to_string(kT0 + 2)) << "the index holds kT0+1";
}

TEST_F(SnapshotStore, PruningKeepsTenNewestAndTheNewestSessionStart) {
  test::write_file(project, "opened");
  ASSERT_TRUE(take(kT0, SessionStart::Yes).has_value());
  // Steps of 200,000 ms exceed the throttle interval, so each unforced save is taken.
  for (int i = 1; i <= 12; ++i) save("v" + std::to_string(i), kT0 + i * 200'000);
  std::vector<std::string> expected;
  // Of 13 snapshots, 12 down to 3 are the ten newest. The one at kT0 survives as an eleventh
  // because it is the newest session start, while 1 and 2 are pruned along with their files.
  for (int i = 12; i >= 3; --i) expected.push_back(std::to_string(kT0 + i * 200'000));
  expected.push_back(std::to_string(kT0));
  EXPECT_EQ(ids(), expected);
  EXPECT_FALSE(fs::exists(folder / (std::to_string(kT0 + 200'000) + ".bookproject")));
  EXPECT_FALSE(fs::exists(folder / (std::to_string(kT0 + 400'000) + ".bookproject")));
  EXPECT_TRUE(fs::exists(folder / (std::to_string(kT0) + ".bookproject")));
}

TEST_F(SnapshotStore, ByteBudgetDropsOldestButNeverTheSnapshotJustTaken) {
  // Sizes are taken from the index, so large snapshots can be described without writing them.
  const auto entry = [&](std::uint64_t t, std::uint64_t size, bool session) {
    test::write_file(folder / (std::to_string(t) + ".bookproject"), "old");
    // The hash is made from the timestamp, so it cannot match the content saved next and have that
    // save skipped as unchanged.
    return SnapshotMeta{std::to_string(t), t, sha256_hex(std::to_string(t)), session, size};
  };
  ASSERT_TRUE(write_backup_index(folder, {entry(kT0 + 3, 200'000'000, false), entry(kT0 + 2, 200'000'000, false),
                                          entry(kT0 + 1, 200'000'000, false)})
                  .has_value());
  const std::string taken = save("new", kT0 + 1'000'000);
  // With the 3 new bytes the total is 600,000,003. Dropping the oldest entry leaves 400,000,003,
  // which fits.
  EXPECT_EQ(ids(), (std::vector<std::string>{taken, std::to_string(kT0 + 3), std::to_string(kT0 + 2)}));
  EXPECT_FALSE(fs::exists(folder / (std::to_string(kT0 + 1) + ".bookproject")));

  // A session start larger than the whole budget: everything else goes, except the new one.
  ASSERT_TRUE(write_backup_index(folder, {entry(kT0 + 5, 600'000'000, true), entry(kT0 + 4, 10, false)}).has_value());
  const std::string second = save("newer", kT0 + 2'000'000);
  // The ten-byte entry goes although it is tiny, since the newest session start and the new
  // snapshot are both kept whatever their size.
  EXPECT_EQ(ids(), (std::vector<std::string>{second, std::to_string(kT0 + 5)}));
  EXPECT_TRUE(fs::exists(folder / (second + ".bookproject")));
}

TEST_F(SnapshotStore, DamagedIndexIsRebuiltFromTheSnapshotFiles) {
  save("one", kT0);
  save("two", kT0 + 200'000);
  std::vector<std::string> warnings;
  set_log_sink([&](LogLevel, std::string_view target, std::string_view message) {
    EXPECT_EQ(target, "app_lib::commands::project");
    warnings.emplace_back(message);
  });
  const std::string good = test::read_file(folder / "index.json");
  // Broken or cut-off JSON, a repeated key, a negative time, a missing field, a missing list, and
  // an id that would name a path outside the folder each condemn the whole index.
  const std::string damaged[] = {
      "{ not json",
      good.substr(0, good.size() / 2),
      R"({"snapshots":[{"id":"1","id":"2","timestampMs":1,"contentHash":"h","isSessionStart":false,"sizeBytes":1}]})",
      R"({"snapshots":[{"id":"1","timestampMs":-1,"contentHash":"h","isSessionStart":false,"sizeBytes":1}]})",
      R"({"snapshots":[{"id":"1","timestampMs":1,"contentHash":"h","sizeBytes":1}]})",
      R"({"entries":[]})",
      R"({"snapshots":[{"id":"../../victim","timestampMs":1,"contentHash":"h","isSessionStart":false,"sizeBytes":1}]})",
  };
  for (const std::string& text : damaged) {
    test::write_file(folder / "index.json", text);
    warnings.clear();
    // Read once and kept, because the warning count below is for a single read.
    const auto rebuilt = index();
    ASSERT_EQ(rebuilt.size(), 2u) << text;
    EXPECT_EQ(rebuilt[0].id, std::to_string(kT0 + 200'000));
    EXPECT_EQ(rebuilt[0].content_hash, sha256_hex("two"));
    EXPECT_EQ(rebuilt[1].size_bytes, 3u);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("damaged"), std::string::npos);
  }
  // The next snapshot keeps the history.
  save("three", kT0 + 400'000);
  // The last damaged text was still on disk when "three" was saved, so two of these entries were
  // recovered from files.
  EXPECT_EQ(index().size(), 3u);
  // Unknown keys are fine and give no warning.
  warnings.clear();
  // No file exists for id 9, yet it is listed: reading a well-formed index does not check it
  // against the folder.
  test::write_file(folder / "index.json", R"({"v":1,"snapshots":[{"id":"9","timestampMs":9,"contentHash":"h","isSessionStart":true,"sizeBytes":1,"x":0}]})");
  EXPECT_EQ(index().size(), 1u);
  EXPECT_TRUE(warnings.empty());
  // The sink refers to the local warnings vector, so it must be removed before the test returns.
  set_log_sink(nullptr);
}

TEST_F(SnapshotStore, Failures) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string prefix;
  };
  const Case cases[] = {
      {"folder cannot be created", [&] { test::write_file(data, "a file"); }, "create backup dir: "},
      {"live file missing", [&] { fs::remove(project); }, "read live file: "},
      {"temporary file cannot be created",
       [] { set_replace_interruption_for_testing([](ReplaceCheckpoint c) { return c == ReplaceCheckpoint::CreateTemp; }); },
       "write temp file: interrupted"},
      {"index cannot be replaced", [&] { fs::create_directories(folder / "index.json/blocker"); }, "finalize write: "},
  };
  for (const Case& c : cases) {
    // Each case starts without a data folder and with a fresh live file, since an earlier case may
    // have blocked the one or removed the other.
    fs::remove_all(data);
    test::write_file(project, "content");
    c.arrange();
    const auto result = take(kT0, SessionStart::No, Force::Yes);
    // Cleared before the assertions, because a failed ASSERT returns at once and would leave the
    // interruption set for later tests.
    set_replace_interruption_for_testing(nullptr);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_TRUE(result.error().starts_with(c.prefix)) << c.name << ": " << result.error();
  }
}

// A snapshot killed half-way leaves its temporary file; the next snapshot clears it (and a
// link planted at a temporary name, which is never written through). An index entry whose
// size no snapshot can have is damaged: it is pruned instead of wrapping the byte total.
TEST_F(SnapshotStore, LeftoversAndAbsurdSizesArePruned) {
  const std::string first = save("one", kT0);
  // Only the second attempt below gets as far as a temporary file: the first finds the content
  // still "one", which is unchanged even when forced.
  set_replace_interruption_for_testing([](ReplaceCheckpoint c) { return c == ReplaceCheckpoint::WriteData; });
  (void)take(kT0 + 1, SessionStart::No, Force::Yes);
  test::write_file(project, "two");
  (void)take(kT0 + 2, SessionStart::No, Force::Yes);
  set_replace_interruption_for_testing(nullptr);
  ASSERT_TRUE(fs::exists(folder / (std::to_string(kT0 + 2) + ".tmp"))) << "the interrupted write left its file";
  test::write_file(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", folder / "index.tmp");

  auto entries = index();
  // Added to the 3 bytes of "one", this size would wrap to a total of 2 and seem to fit the
  // budget.
  entries.push_back({"5", 5, "h", false, UINT64_MAX});
  test::write_file(folder / "5.bookproject", "damaged entry");
  ASSERT_TRUE(write_backup_index(folder, entries).has_value());

  const std::string third = save("three", kT0 + 10, Force::Yes);
  EXPECT_EQ(ids(), (std::vector<std::string>{third, first}));
  EXPECT_FALSE(fs::exists(folder / "5.bookproject"));
  EXPECT_EQ(test::read_file(dir / "victim"), "precious");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // The exact listing proves that both temporary names are gone, not only the damaged entry's
  // file.
  EXPECT_EQ(names, (std::vector<std::string>{first + ".bookproject", third + ".bookproject", "index.json"}));
}

// Another process working on the same snapshot folder is waited for, not raced.
TEST_F(SnapshotStore, AnotherProcessOnTheFolderIsWaitedFor) {
  save("one", kT0);
  auto other = std::make_unique<test::HeldLock>(folder);
  test::write_file(project, "two");
  std::thread snapshot([&] { EXPECT_TRUE(take(kT0 + 1, SessionStart::No, Force::Yes).has_value()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // Reading the index does not wait for the lock; only taking a snapshot does.
  EXPECT_EQ(index().size(), 1u) << "nothing written while the other process holds the folder";
  // The lock must be released before the join, or the join would wait for a thread that is itself
  // waiting for the lock.
  other.reset();
  snapshot.join();
  EXPECT_EQ(index().size(), 2u);
}

TEST_F(SnapshotStore, AtomicWritesGoThroughTmpSiblings) {
  std::vector<fs::path> temps;
  for (const char* name : {"index.json", "123.bookproject", "My Book.bookproject", "noext", ".hidden"}) {
    // Stopping at the rename leaves the filled temporary file in place, so its name can be seen.
    set_replace_interruption_for_testing([](ReplaceCheckpoint c) { return c == ReplaceCheckpoint::Rename; });
    (void)write_file_atomically(dir / name, "x");
    set_replace_interruption_for_testing(nullptr);
    temps.clear();
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path().filename().string().ends_with(".tmp")) temps.push_back(e.path().filename());
    }
    ASSERT_EQ(temps.size(), 1u) << name;
    // The last extension is replaced by .tmp. A name without one gains it, and a leading dot does
    // not start an extension, so .hidden becomes .hidden.tmp.
    const std::string expected = std::string(name) == "index.json"         ? "index.tmp"
                                 : std::string(name) == "123.bookproject"  ? "123.tmp"
                                 : std::string(name) == "My Book.bookproject" ? "My Book.tmp"
                                 : std::string(name) == "noext"            ? "noext.tmp"
                                                                           : ".hidden.tmp";
    EXPECT_EQ(temps[0], expected);
    // Removed so that the next name again finds exactly one temporary file.
    fs::remove(dir.path() / temps[0]);
  }
  ASSERT_TRUE(write_file_atomically(dir / "index.json", "done").has_value());
  EXPECT_EQ(test::read_file(dir / "index.json"), "done");
}

}  // namespace
}  // namespace folivra
