// Drives the real binary: `folivra invoke NAME 'JSON'`, as scripts and the shell do.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "page_pictures.h"

#include "commands/image_store.h"
#include "commands/project.h"
#include "lib/dispatcher.h"
#include "lib/sha256.h"
#include "test_images.h"
#include "test_support.h"

extern char** environ;

namespace folivra {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct ProcessResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs a program with arguments (no shell); stdout and stderr are collected.
// With `input`, standard input reads that file.
ProcessResult run(const std::vector<std::string>& argv, const fs::path& scratch, const fs::path& input = "/dev/null") {
  const fs::path out_file = scratch / "stdout", err_file = scratch / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  ProcessResult result;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = test::read_file(out_file);
    result.err = test::read_file(err_file);
  }
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

fs::path folivra_binary() {
  // Beside this test executable in build/bin.
  return fs::read_symlink("/proc/self/exe").parent_path() / "folivra";
}

class InvokeEndToEnd : public ::testing::Test {
 protected:
  test::TempDir dir;
  test::ScopedEnv env;
  fs::path project = dir / "books/My Novel.bookproject";

  void SetUp() override {
    ASSERT_TRUE(fs::exists(folivra_binary())) << folivra_binary();
    env.set("HOME", (dir / "home").c_str());
    env.set("XDG_DATA_HOME", (dir / "data").c_str());
    fs::create_directories(dir / "scratch");
  }

  ProcessResult invoke(const std::string& name, const Json& args) {
    return run({folivra_binary().string(), "invoke", name, args.dump()}, dir / "scratch");
  }
  // A successful command's JSON value.
  Json ok(const std::string& name, const Json& args) {
    const ProcessResult r = invoke(name, args);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_TRUE(r.out.ends_with("\n"));
    return r.status == 0 ? Json::parse(r.out) : Json();
  }
  // A failed command's message (the last line of its standard error).
  std::string error(const std::string& name, const Json& args) {
    const ProcessResult r = invoke(name, args);
    EXPECT_EQ(r.status, 1) << name << ": " << r.out;
    std::string text = r.err;
    if (text.ends_with("\n")) text.pop_back();
    return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  }
  Json save(const Json& document, bool force) {
    return ok("save_project", {{"path", project.string()}, {"data", document.dump()}, {"force", force}});
  }
  // The project as the page has it after a load.
  Json load() {
    Json document = Json::parse(ok("load_project", {{"path", project.string()}}).get<std::string>());
    test::put_pictures_in(document);
    return document;
  }
  Json backups() { return ok("list_backups", {{"path", project.string()}}); }
};

TEST_F(InvokeEndToEnd, ProjectRoundTripSnapshotsPruningAndRestore) {
  // Pictures: an opaque PNG, a JPEG, and a WebP with transparency.
  const std::string png = test::encode_png(test::gradient(16, 12, 3));
  const std::string jpeg = test::encode_jpeg(test::gradient(20, 10, 3));
  const std::string webp = test::encode_webp_lossless(test::gradient(8, 8, 4));
  const std::string png_url = make_data_url("image/png", png);
  const std::string jpeg_url = make_data_url("image/jpeg", jpeg);
  const std::string webp_url = make_data_url("image/webp", webp);
  const Json document = {
      {"activeChapterId", "body-1"},
      {"activeThemeId", "literary"},
      {"appVersion", "0.5.3"},
      {"chapterOrder", {"front-1", "body-1", "body-2", "back-1"}},
      {"lastExportedEpub", nullptr},
      {"lastExportedPdf", "/tmp/out.pdf"},
      {"metadata", {{"title", "Green Leaves"}, {"author", "A. Writer"}, {"keywords", {"trees", "autumn"}}}},
      {"projectSettings", {{"trimSize", "6x9"}}},
      {"chapters",
       {{{"id", "back-1"}, {"title", "Afterword"}, {"type", "back"}, {"content", "<p>Fin.</p><img src=\"" + webp_url + "\">"}},
        {{"id", "body-1"},
         {"title", "One"},
         {"type", "body"},
         {"wordCount", 3},
         {"settings", {{"startPage", "recto"}, {"dropCap", true}, {"includeInToc", true}}},
         {"content", "<p>Once upon a time</p><img alt=\"map\" src=\"" + png_url + "\"><img src='" + jpeg_url + "'>"}},
        {{"id", "body-2"}, {"title", "Two"}, {"type", "body"}, {"content", "<p>again</p><img src=\"" + png_url + "\">"}},
        {{"id", "front-1"}, {"title", "Title page"}, {"type", "front"}, {"templateId", "title-page"}, {"content", ""}},
        {{"id", "old"}, {"title", "Cut"}, {"type", "body"}, {"trashed", true}, {"content", "<p>cut</p>"}}}},
  };

  // Save: the folder is created and the archive lists as documented.
  EXPECT_EQ(save(document, false), nullptr);
  const ProcessResult listing = run({"zipinfo", project.string()}, dir / "scratch");
  ASSERT_EQ(listing.status, 0) << listing.err;
  std::vector<std::string> images = {"images/" + sha256_hex(png) + ".png", "images/" + sha256_hex(jpeg) + ".jpg",
                                     "images/" + sha256_hex(webp) + ".webp"};
  std::sort(images.begin(), images.end());
  const std::vector<std::string> names = {"project.json",        "chapters/back-1.json",  "chapters/body-1.json",
                                          "chapters/body-2.json", "chapters/front-1.json", "chapters/old.json",
                                          images[0],              images[1],               images[2]};
  std::istringstream lines(listing.out);
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) {
    if (line.starts_with("-")) rows.push_back(line);
  }
  ASSERT_EQ(rows.size(), names.size()) << listing.out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::istringstream fields(rows[i]);
    std::string mode, version, os, size, type, method, date, time, name;
    fields >> mode >> version >> os >> size >> type >> method >> date >> time >> name;
    EXPECT_EQ(mode, "-rw-r--r--") << rows[i];
    EXPECT_EQ(os, "unx") << rows[i];
    EXPECT_EQ(method.substr(0, 3), i < 6 ? "def" : "sto") << rows[i];
    EXPECT_EQ(date, "80-Jan-01") << rows[i];
    EXPECT_EQ(time, "00:00") << rows[i];
    EXPECT_EQ(name, names[i]);
  }
  EXPECT_EQ(listing.out.find("directory"), std::string::npos);

  // Load: the same document, sorted, in chapter order, pictures back as data URLs.
  Json expected = document;
  expected["appVersion"] = "1.0.0";
  Json by_id;
  for (const Json& c : document["chapters"]) by_id[c["id"].get<std::string>()] = c;
  by_id["body-1"]["content"] = "<p>Once upon a time</p><img alt=\"map\" src=\"" + png_url + "\"><img src=\"" + jpeg_url + "\">";
  expected["chapters"] = {by_id["front-1"], by_id["body-1"], by_id["body-2"], by_id["back-1"], by_id["old"]};
  const Json loaded = load();
  EXPECT_EQ(loaded, expected);

  // The save took a snapshot; the load found it unchanged and marked it a session start.
  Json list = backups();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["isSessionStart"], true);
  EXPECT_EQ(list[0]["ageLabel"], "just now");
  EXPECT_EQ(list[0]["sizeBytes"], fs::file_size(project));
  const ProcessResult raw = invoke("list_backups", {{"path", project.string()}});
  EXPECT_TRUE(raw.out.starts_with("[{\"snapshotId\":\"" + list[0]["snapshotId"].get<std::string>() +
                                  "\",\"timestampMs\":"))
      << raw.out;
  EXPECT_NE(raw.out.find("\"ageLabel\":\"just now\",\"isSessionStart\":true,\"sizeBytes\":"), std::string::npos);
  const std::string session_id = list[0]["snapshotId"];

  // Twelve forced saves: the history keeps the session start and the ten newest.
  Json edited = loaded;
  for (int i = 1; i <= 12; ++i) {
    edited["metadata"]["title"] = "Draft " + std::to_string(i);
    save(edited, true);
  }
  list = backups();
  ASSERT_EQ(list.size(), 11u);
  EXPECT_EQ(list[10]["snapshotId"], session_id) << "the newest session start is never pruned";
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir / "data/com.folivra.app/backups")) {
    for (const auto& f : fs::directory_iterator(e.path())) files += f.path().extension() == ".bookproject";
  }
  EXPECT_EQ(files, 11u);

  // An unforced save right after is throttled: no snapshot of "Draft 13" yet.
  edited["metadata"]["title"] = "Draft 13";
  save(edited, false);
  EXPECT_EQ(backups().size(), 11u);

  // Restore the oldest kept draft; the live "Draft 13" is snapshotted first.
  const std::string oldest_draft = list[9]["snapshotId"];
  const ProcessResult restored_run = invoke("restore_backup", {{"path", project.string()}, {"snapshotId", oldest_draft}});
  ASSERT_EQ(restored_run.status, 0) << restored_run.err;
  EXPECT_EQ(Json::parse(Json::parse(restored_run.out).get<std::string>())["metadata"]["title"], "Draft 3");
  list = backups();
  ASSERT_EQ(list.size(), 11u);
  EXPECT_EQ(list[0]["isSessionStart"], false);
  const std::string safety_id = list[0]["snapshotId"];
  EXPECT_NE(safety_id, oldest_draft);
  // The restore can itself be undone.
  const ProcessResult undo = invoke("restore_backup", {{"path", project.string()}, {"snapshotId", safety_id}});
  ASSERT_EQ(undo.status, 0) << undo.err;
  const Json reopened = load();
  EXPECT_EQ(reopened["metadata"]["title"], "Draft 13");
  EXPECT_EQ(reopened["chapters"], expected["chapters"]) << "pictures survive every copy";
  // Reopening marks a session start: the new newest session start is now the protected one.
  list = backups();
  EXPECT_EQ(list[0]["isSessionStart"], true);
  EXPECT_EQ(list.size(), 11u);
}

TEST_F(InvokeEndToEnd, FailuresReachTheCallerAndLeaveFilesAlone) {
  const Json document = {{"metadata", {{"title", "Kept"}}}, {"chapters", {{{"id", "a"}, {"content", "<p>a</p>"}}}}};
  save(document, true);
  const std::string before = test::read_file(project);

  EXPECT_EQ(error("nope", Json::object()), "Command nope not found");
  EXPECT_EQ(error("save_project", {{"path", project.string()}, {"data", "{}"}}),
            "invalid args `force` for command `save_project`: command save_project missing required key force");
  EXPECT_EQ(error("save_project", {{"path", project.string()}, {"data", "{\"chapters\":[{\"id\":\"../x\"}]}"}, {"force", true}}),
            "Chapter `id` cannot name an archive entry: \"../x\"");
  EXPECT_EQ(error("restore_backup", {{"path", project.string()}, {"snapshotId", "../../../etc/passwd"}}),
            "snapshot ../../../etc/passwd unavailable: not in the snapshot index");
  {
    // Another process is in the middle of saving the same file: this one fails, clearly.
    test::HeldLock other_save(test::lock_file_of(project));
    EXPECT_EQ(error("save_project", {{"path", project.string()}, {"data", document.dump()}, {"force", true}}),
              "Could not write temp file: another save of this file is in progress");
  }
  EXPECT_EQ(error("save_text_file", {{"path", (dir / "a.txt").string() + std::string(1, '\0') + ".epub"}, {"contents", "x"}}),
            "invalid args `path` for command `save_text_file`: path contains a NUL character");
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
  EXPECT_EQ(test::read_file(project), before);
  EXPECT_EQ(load()["metadata"]["title"], "Kept");
  // Asked for, the stamps travel in the answers; a stale one refuses the save.
  const Json stamped = ok("load_project", {{"path", project.string()}, {"withStamp", true}});
  EXPECT_EQ(Json::parse(stamped["document"].get<std::string>())["metadata"]["title"], "Kept");
  const Json saved = ok("save_project", {{"path", project.string()}, {"data", document.dump()}, {"force", false},
                                         {"expectedStamp", stamped["stamp"]}});
  EXPECT_NE(saved["stamp"], stamped["stamp"]);
  EXPECT_EQ(error("save_project", {{"path", project.string()}, {"data", document.dump()}, {"force", false}, {"expectedStamp", stamped["stamp"]}}),
            kProjectChangedElsewhere);
  EXPECT_TRUE(error("load_project", {{"path", (dir / "missing.bookproject").string()}})
                  .starts_with("Could not read project file: "));
  EXPECT_TRUE(error("export_pdf", {{"path", "x"}}).starts_with("invalid args `chapters` for command `export_pdf`"));
}

// Saves of one file by several processes at once: each either succeeds, having put its own
// complete archive in place, or fails with the lock's message; the file is always one of
// the documents whose save succeeded.
TEST_F(InvokeEndToEnd, ProcessesSavingOneFileNeverMix) {
  save({{"metadata", {{"title", "start"}}}, {"chapters", Json::array()}}, true);
  const std::string padding(2u << 20, 'x');  // long enough writes for the saves to overlap
  std::vector<pid_t> pids;
  for (int i = 0; i < 6; ++i) {
    const Json document = {{"metadata", {{"title", "P" + std::to_string(i)}}},
                           {"chapters", {{{"id", "c"}, {"content", padding}}}}};
    test::write_file(dir / ("args" + std::to_string(i)), Json{{"path", project.string()}, {"data", document.dump()}, {"force", true}}.dump());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (dir / ("args" + std::to_string(i))).c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / ("out" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / ("err" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string binary = folivra_binary().string();
    std::vector<char*> argv{const_cast<char*>(binary.c_str()), const_cast<char*>("invoke"),
                            const_cast<char*>("save_project"), const_cast<char*>("-"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    pids.push_back(pid);
  }
  std::vector<std::string> succeeded;
  for (std::size_t i = 0; i < pids.size(); ++i) {
    int status = 0;
    waitpid(pids[i], &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 0) {
      succeeded.push_back("P" + std::to_string(i));
    } else {
      EXPECT_EQ(test::read_file(dir / ("err" + std::to_string(i))),
                "Could not write temp file: another save of this file is in progress\n");
    }
  }
  ASSERT_FALSE(succeeded.empty());
  const std::string title = load()["metadata"]["title"];
  EXPECT_NE(std::find(succeeded.begin(), succeeded.end(), title), succeeded.end()) << title;
  for (const auto& e : fs::directory_iterator(project.parent_path())) {
    EXPECT_TRUE(e.path().filename() == "My Novel.bookproject") << e.path();
  }
}

// `folivra invoke` without a name, or with --help, lists the commands and their arguments;
// "-" reads the arguments from standard input, where a payload larger than any command
// line fits.
TEST_F(InvokeEndToEnd, HelpAndArgumentsFromStandardInput) {
  const ProcessResult help = run({folivra_binary().string(), "invoke", "--help"}, dir / "scratch");
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: folivra invoke NAME")) << help.out;
  EXPECT_NE(help.out.find("\n  save_project\n      path                required  string, a path\n"), std::string::npos);
  const ProcessResult bare = run({folivra_binary().string(), "invoke"}, dir / "scratch");
  EXPECT_EQ(bare.status, 2);
  EXPECT_EQ(bare.err, help.out);

  const Json document = {{"metadata", {{"title", "Big"}}},
                         {"chapters", {{{"id", "c"}, {"content", "<p>" + std::string(300'000, 'w') + "</p>"}}}}};
  test::write_file(dir / "args.json", Json{{"path", project.string()}, {"data", document.dump()}, {"force", true}}.dump());
  const ProcessResult saved = run({folivra_binary().string(), "invoke", "save_project", "-"}, dir / "scratch", dir / "args.json");
  ASSERT_EQ(saved.status, 0) << saved.err;
  EXPECT_EQ(load()["chapters"], document["chapters"]);
}

// A print export in a process of its own (which frees nothing it does not have to before it
// ends) writes the same file and replies the same as one in a process that stays. The book's
// few words guess a page count in the first margin band of KDP, its many chapters (each
// opening on a recto) fill more pages than that band holds: it is typeset a second time with
// the wider gutter, and only that layout is written.
TEST_F(InvokeEndToEnd, PrintExportInAProcessOfItsOwnMatchesTheSameExportInProcess) {
  Json chapters = Json::array();
  for (int i = 0; i < 90; ++i) {
    chapters.push_back({{"id", "c" + std::to_string(i)},
                        {"title", "Chapter " + std::to_string(i + 1)},
                        {"type", "body"},
                        {"content", "<p>The harbour lay quiet under the fog, and the gulls were still.</p>"}});
  }
  Json args = {{"chapters", chapters.dump()},
               {"metadata", R"({"title":"Harbour","author":"A. Writer"})"},
               {"theme", "{}"},
               {"trimSize", "6x9"},
               {"chapterStart", "recto"},
               {"interiorColor", "bwWhite"},
               {"exportTarget", "kdp-paperback"}};
  args["path"] = (dir / "own.pdf").string();
  test::write_file(dir / "own.json", args.dump());
  const ProcessResult own = run({folivra_binary().string(), "invoke", "export_pdf", "-"}, dir / "scratch", dir / "own.json");
  ASSERT_EQ(own.status, 0) << own.err;
  const Json reply = Json::parse(own.out);
  EXPECT_GT(reply["pages"].get<int>(), 150) << "past the first margin band";
  EXPECT_EQ(reply["warnings"], Json::array());
  const std::string written = test::read_file(dir / "own.pdf");
  EXPECT_TRUE(written.starts_with("%PDF-") && written.ends_with("%%EOF")) << "the whole file";
  EXPECT_FALSE(fs::exists(dir / "own.pdf.tmp"));

  // Twice in this process: cold, then with the caches and the index the first one left.
  for (int round = 0; round < 2; ++round) {
    args["path"] = (dir / ("here" + std::to_string(round) + ".pdf")).string();
    const CommandAnswer here = invoke_command("export_pdf", args.dump());
    ASSERT_TRUE(here.ok) << here.body;
    EXPECT_EQ(Json::parse(here.body), reply);
    EXPECT_TRUE(test::read_file(args["path"].get<std::string>()) == written) << "round " << round;
  }
}

}  // namespace
}  // namespace folivra
