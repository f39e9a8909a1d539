/*
 * Drives the command dispatcher through its two entrances and checks the worker pool behind it.
 * invoke_command waits for the answer and acts as a local caller, while dispatch_command hands the
 * answer to a callback and, unless told otherwise, treats the caller as the page. The tests follow
 * a call through its stages: the name is looked up, the arguments are read, the path is checked
 * against what the page may touch, and then the work is done. A call refused at one stage must
 * leave no trace of the later ones. The update flag and the set of chosen paths belong to the
 * whole process, so the tests that change them put them back.
 */
#include "lib/dispatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "lib/path_scope.h"
#include "lib/worker_pool.h"
#include "test_support.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;

// The messages are compared in full, so a change of wording in the argument reader has to be made
// here too.
TEST(Dispatcher, ArgumentErrors) {
  // Holds the required export arguments except interiorColor, which the cases add in various wrong
  // forms or leave out. Without it the message must name interiorColor, which shows that the
  // others were accepted.
  const std::string export_pdf_args =
      R"("path":"/dev/null/x.pdf","chapters":"[]","metadata":"{}","theme":"{}","trimSize":"6x9","chapterStart":"any")";
  struct Case {
    std::string name;
    std::string args;
    std::string message;
  };
  // Arguments are read in a fixed order and the first bad one is reported: save_project with a
  // wrong `data` and no `path` complains about `path`. An unknown export target has the right
  // type, so its message has no "invalid args" prefix. The last case puts 100 arrays inside the
  // object, more than the 64 levels allowed.
  const Case cases[] = {
      {"file_exists", "{}", "invalid args `path` for command `file_exists`: command file_exists missing required key path"},
      {"file_exists", R"({"path":5})", "invalid args `path` for command `file_exists`: invalid type: integer `5`, expected a string"},
      {"file_exists", R"({"path":null})", "invalid args `path` for command `file_exists`: invalid type: null, expected a string"},
      {"open_external_url", R"({"url":["x"]})", "invalid args `url` for command `open_external_url`: invalid type: sequence, expected a string"},
      {"save_text_file", R"({"path":"/tmp/x"})", "invalid args `contents` for command `save_text_file`: command save_text_file missing required key contents"},
      {"save_binary_file", R"({"contents":"AA=="})", "invalid args `path` for command `save_binary_file`: command save_binary_file missing required key path"},
      {"show_in_folder", R"({"path":{}})", "invalid args `path` for command `show_in_folder`: invalid type: map, expected a string"},
      {"save_project", R"({"path":"/tmp/never.bookproject","data":"{}"})", "invalid args `force` for command `save_project`: command save_project missing required key force"},
      {"save_project", R"({"path":"/tmp/never.bookproject","data":"{}","force":"yes"})", "invalid args `force` for command `save_project`: invalid type: string \"yes\", expected a boolean"},
      {"save_project", R"({"force":true,"data":1})", "invalid args `path` for command `save_project`: command save_project missing required key path"},
      {"load_project", R"({"path":1.5})", "invalid args `path` for command `load_project`: invalid type: floating point `1.5`, expected a string"},
      {"list_backups", "{}", "invalid args `path` for command `list_backups`: command list_backups missing required key path"},
      {"restore_backup", R"({"path":"/tmp/x","snapshotId":17})", "invalid args `snapshotId` for command `restore_backup`: invalid type: integer `17`, expected a string"},
      {"export_pdf", "{" + export_pdf_args + R"(,"interiorColor":"BWWHITE"})", "invalid args `interiorColor` for command `export_pdf`: unknown variant `BWWHITE`, expected one of `bwWhite`, `bwCream`, `stdColor`, `premiumColor`"},
      {"export_pdf", "{" + export_pdf_args + R"(,"interiorColor":"BwWhite"})", "invalid args `interiorColor` for command `export_pdf`: unknown variant `BwWhite`, expected one of `bwWhite`, `bwCream`, `stdColor`, `premiumColor`"},
      {"export_pdf", "{" + export_pdf_args + R"(,"interiorColor":5})", "invalid args `interiorColor` for command `export_pdf`: invalid type: integer `5`, expected string or map"},
      {"export_pdf", "{" + export_pdf_args + R"(,"interiorColor":{"bwWhite":1}})", "invalid args `interiorColor` for command `export_pdf`: invalid type: integer `1`, expected unit"},
      {"export_pdf", "{" + export_pdf_args + "}", "invalid args `interiorColor` for command `export_pdf`: command export_pdf missing required key interiorColor"},
      {"export_pdf", "{" + export_pdf_args + R"(,"interiorColor":"bwCream","exportTarget":3})", "invalid args `exportTarget` for command `export_pdf`: invalid type: integer `3`, expected a string"},
      {"export_pdf", "{" + export_pdf_args + R"(,"interiorColor":"bwCream","exportTarget":"kdp"})", "Unknown export target \u201ckdp\u201d: expected kdp-paperback, ingramspark or digital-pdf."},
      {"export_pdf", "{" + export_pdf_args + R"(,"interiorColor":"bwCream","exportTarget":""})", "Unknown export target \u201c\u201d: expected kdp-paperback, ingramspark or digital-pdf."},
      {"export_pdf", "{" + export_pdf_args + R"(,"interiorColor":"bwCream","includeFrontMatter":"no"})", "invalid args `includeFrontMatter` for command `export_pdf`: invalid type: string \"no\", expected a boolean"},
      {"export_pdf", R"({"chapters":"[]"})", "invalid args `path` for command `export_pdf`: command export_pdf missing required key path"},
      {"export_epub", R"({"path":"x","chapters":"[]","metadata":"{}","theme":"{}","coverBase64":5})", "invalid args `coverBase64` for command `export_epub`: invalid type: integer `5`, expected a string"},
      {"export_epub", R"({"path":"x","chapters":"[]","metadata":"{}","theme":"{}"})", "invalid args `variant` for command `export_epub`: command export_epub missing required key variant"},
      {"file_exists", "[1]", "invalid args for command `file_exists`: expected a JSON object"},
      {"file_exists", "{\"path\":" + std::string(100, '[') + std::string(100, ']') + "}", "invalid args for command `file_exists`: nesting deeper than 64 levels"},
  };
  for (const Case& c : cases) {
    const CommandAnswer answer = invoke_command(c.name, c.args);
    EXPECT_FALSE(answer.ok) << c.name << " " << c.args;
    EXPECT_EQ(answer.body, c.message);
  }
  // Several save_project cases name this file, two of them with a usable path and data and only
  // `force` at fault.
  EXPECT_FALSE(fs::exists("/tmp/never.bookproject")) << "an argument failure does no work";
}

// A NUL inside a path would cut it short where it reaches the system ("a.txt\0.epub" would
// write a.txt): every command that takes a path refuses it before doing anything.
TEST(Dispatcher, PathsWithNulAreRefused) {
  test::TempDir dir;
  // The doubled backslash leaves the six characters of a JSON escape in the text; the JSON reader
  // turns them into a real NUL, so the path arrives whole and not cut short in the test itself.
  const std::string path = (dir / "a.txt").string() + "\\u0000.epub";
  const std::string quoted = "\"" + path + "\"";
  // The other arguments are well formed, so the path is the only thing that can be refused.
  const std::pair<std::string, std::string> cases[] = {
      {"file_exists", "{\"path\":" + quoted + "}"},
      {"save_text_file", "{\"path\":" + quoted + ",\"contents\":\"x\"}"},
      {"save_binary_file", "{\"path\":" + quoted + ",\"contents\":\"eA==\"}"},
      {"show_in_folder", "{\"path\":" + quoted + "}"},
      {"save_project", "{\"path\":" + quoted + ",\"data\":\"{\\\"chapters\\\":[]}\",\"force\":true}"},
      {"load_project", "{\"path\":" + quoted + "}"},
      {"list_backups", "{\"path\":" + quoted + "}"},
      {"restore_backup", "{\"path\":" + quoted + ",\"snapshotId\":\"1\"}"},
      {"export_pdf", "{\"path\":" + quoted + R"(,"chapters":"[]","metadata":"{}","theme":"{}","trimSize":"6x9","chapterStart":"any","interiorColor":"bwWhite"})"},
      {"export_epub", "{\"path\":" + quoted + R"(,"chapters":"[]","metadata":"{}","theme":"{}","variant":"kdp"})"},
  };
  for (const auto& [name, args] : cases) {
    const CommandAnswer answer = invoke_command(name, args);
    EXPECT_FALSE(answer.ok) << name;
    EXPECT_EQ(answer.body, "invalid args `path` for command `" + name + "`: path contains a NUL character");
  }
  // An empty folder also rules out a file under the shortened name a.txt.
  EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing was written";
}

// The colour may be a plain string or an object with the name as its one key and null as the
// value. /dev/null is not a directory, so no PDF can be written below it; the test only asks that
// any failure is not about the arguments.
TEST(Dispatcher, InteriorColorTakesEveryFormOfThePayloadReader) {
  const std::string base =
      R"("path":"/dev/null/x.pdf","chapters":"[]","metadata":"{}","theme":"{}","trimSize":"6x9","chapterStart":"any")";
  for (const char* form : {R"("bwWhite")", R"({"bwWhite":null})", R"({"premiumColor":null})"}) {
    const CommandAnswer answer = invoke_command("export_pdf", "{" + base + ",\"interiorColor\":" + form + "}");
    EXPECT_FALSE(answer.body.starts_with("invalid args")) << form << ": " << answer.body;
  }
}

TEST(Dispatcher, HelpListsEveryCommandWithItsArguments) {
  const std::string help = command_help();
  for (const char* name : {"file_exists", "open_external_url", "default_project_dir", "prepare_update_install",
                           "cancel_update_install", "save_text_file", "save_binary_file", "show_in_folder",
                           "save_project", "load_project", "list_backups", "restore_backup", "export_pdf",
                           "export_epub"}) {
    // The line break and two spaces anchor the name to the start of a command's entry, so a
    // mention elsewhere in the help does not count.
    EXPECT_NE(help.find(std::string("\n  ") + name), std::string::npos) << name;
  }
  // These pieces fix the layout as well: arguments are indented by six spaces, in the order they
  // are read, with their columns lined up within a command.
  for (const char* line : {"\n  default_project_dir  (no arguments)\n",
                           "\n  save_project\n      path                required  string, a path\n"
                           "      data                required  string\n"
                           "      force               required  boolean\n",
                           "      interiorColor       required  one of \"bwWhite\", \"bwCream\", \"stdColor\", \"premiumColor\"\n"
                           "      exportTarget        optional  string\n"
                           "      includeFrontMatter  optional  boolean\n",
                           "      snapshotId          required  string\n"}) {
    EXPECT_NE(help.find(line), std::string::npos) << line << "\nin:\n" << help;
  }
}

// For an optional argument null means the same as leaving it out, and keys that a command does not
// know are ignored. This lets a caller send more than a command asks for.
TEST(Dispatcher, OptionalArgumentsAndExtraKeys) {
  const std::string base =
      R"("path":"/dev/null/x.pdf","chapters":"[]","metadata":"{}","theme":"{}","trimSize":"6x9","chapterStart":"any","interiorColor":"premiumColor")";
  for (const std::string& extra : {std::string(), std::string(R"(,"exportTarget":null,"includeFrontMatter":null)"),
                                   std::string(R"(,"exportTarget":"kdp-paperback","includeFrontMatter":true,"unknown":1)")}) {
    const CommandAnswer answer = invoke_command("export_pdf", "{" + base + extra + "}");
    EXPECT_FALSE(answer.body.starts_with("invalid args")) << answer.body;
  }
  // Here coverBase64 is left out and coverMime is null, so both ways of giving no value occur in
  // one call.
  const CommandAnswer epub = invoke_command(
      "export_epub", R"({"path":"/dev/null/x.epub","chapters":"[]","metadata":"{}","theme":"{}","coverMime":null,"variant":"kdp"})");
  EXPECT_FALSE(epub.body.starts_with("invalid args")) << epub.body;

  test::TempDir dir;
  const CommandAnswer exists =
      invoke_command("file_exists", R"({"path":")" + (dir / "none").string() + R"(","extra":[1,2,{}]})");
  EXPECT_TRUE(exists.ok);
  EXPECT_EQ(exists.body, "false");
}

// Names must match exactly: another letter case, a trailing space or only the first part of a name
// finds nothing.
TEST(Dispatcher, UnknownNamesAreNotHandled) {
  for (const char* name : {"File_exists", "file_exists ", "", "plugin:dialog|open", "export"}) {
    bool called = false;
    // A false result means that the callback was not and will not be called, so the caller has to
    // produce an answer itself, as invoke_command does with its "not found" text.
    EXPECT_FALSE(dispatch_command(name, "{}", [&](CommandAnswer) { called = true; })) << name;
    EXPECT_FALSE(called);
    const CommandAnswer answer = invoke_command(name, "{}");
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.body, "Command " + std::string(name) + " not found");
  }
}

TEST(Dispatcher, ImmediateCommandsAnswerBeforeReturningTasksLater) {
  // Filled in by the callback. It is read right after dispatch_command returns, with no waiting,
  // which works only because this command answers on the calling thread.
  std::optional<CommandAnswer> immediate;
  ASSERT_TRUE(dispatch_command("prepare_update_install", "{}", [&](CommandAnswer a) { immediate = std::move(a); }));
  ASSERT_TRUE(immediate.has_value());
  EXPECT_EQ(immediate->body, "null");
  EXPECT_TRUE(update_installing());
  // Preparing twice, or cancelling when nothing is being installed, is no error and does not
  // change the state. The flag is not a counter: one cancel undoes two prepares.
  EXPECT_EQ(invoke_command("prepare_update_install", "{}").body, "null");
  EXPECT_TRUE(update_installing());
  // An empty argument text is accepted for a command that takes no arguments.
  EXPECT_EQ(invoke_command("cancel_update_install", "").body, "null");
  EXPECT_FALSE(update_installing());
  EXPECT_EQ(invoke_command("cancel_update_install", "{}").body, "null");
  EXPECT_FALSE(update_installing());

  test::TempDir dir;
  std::vector<std::future<CommandAnswer>> answers;
  for (int i = 0; i < 8; ++i) {
    // The callback runs later, perhaps after this turn of the loop has ended, so it shares
    // ownership of the promise and keeps it alive until the answer is set.
    auto promise = std::make_shared<std::promise<CommandAnswer>>();
    answers.push_back(promise->get_future());
    const std::string args =
        R"({"path":")" + (dir / ("f" + std::to_string(i) + ".txt")).string() + R"(","contents":"text )" + std::to_string(i) + "\"}";
    // The files were not chosen in a dialog, so the call has to name itself as local; with the
    // default trust it would be refused.
    ASSERT_TRUE(dispatch_command("save_text_file", args, [promise](CommandAnswer a) { promise->set_value(std::move(a)); },
                                 CallerTrust::Local));
  }
  // get() waits for each task in turn, whatever order they finish in, and the text in each file
  // shows that no two calls mixed up their arguments.
  for (int i = 0; i < 8; ++i) {
    const CommandAnswer a = answers[i].get();
    EXPECT_TRUE(a.ok) << a.body;
    EXPECT_EQ(test::read_file(dir / ("f" + std::to_string(i) + ".txt")), "text " + std::to_string(i));
  }
}

TEST(Dispatcher, SuccessValuesAreJson) {
  test::TempDir dir;
  test::ScopedEnv env;
  env.set("HOME", dir.path().c_str());
  // With the XDG variables removed, the folder has to be worked out from HOME, which is the
  // temporary directory.
  env.set("XDG_CONFIG_HOME", nullptr);
  env.set("XDG_DATA_HOME", nullptr);
  const CommandAnswer folder = invoke_command("default_project_dir", "{}");
  EXPECT_EQ(folder.body, "\"" + (dir / "Documents/Folivra").string() + "\"");
  // A project that was never saved has an empty history, which is a success, while loading it is a
  // failure.
  EXPECT_EQ(invoke_command("list_backups", R"({"path":"/never/saved.bookproject"})").body, "[]");
  const CommandAnswer failed = invoke_command("load_project", R"({"path":"/never/saved.bookproject"})");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.body, "Could not read project file: No such file or directory");
}

// Calls a command as the page would, by leaving out the trust argument, and waits for the answer.
// The callback may refer to the local promise because get() does not return before the answer is
// set. The name must be a known command: for an unknown one no answer comes and the wait would not
// end.
CommandAnswer from_page(std::string_view name, const nlohmann::json& args) {
  std::promise<CommandAnswer> answer;
  auto got = answer.get_future();
  EXPECT_TRUE(dispatch_command(name, args.dump(), [&](CommandAnswer a) { answer.set_value(std::move(a)); }));
  return got.get();
}

// The page names only files the author chose in a dialog or the application owns; a local
// caller any file.
TEST(Dispatcher, ThePageNamesOnlyChosenOrOwnedFiles) {
  test::TempDir dir;
  test::ScopedEnv env;
  env.set("XDG_DATA_HOME", (dir / "data").c_str());
  // The chosen paths are shared by the whole process, so grants left by an earlier test are
  // dropped first.
  reset_path_scope_for_testing();
  const std::string chosen = (dir / "chosen.txt").string();
  const std::string other = (dir / "other.txt").string();
  // The folder "books" does not exist yet, so it also shows whether a refused call created
  // anything.
  const std::string project = (dir / "books" / "Book.bookproject").string();
  const std::string document = R"({"chapters":[],"metadata":{"title":"B"}})";
  const auto save = [](const std::string& path) { return nlohmann::json{{"path", path}, {"contents", "x"}}; };

  struct Refused {
    const char* name;
    nlohmann::json args;
  } refused[] = {
      {"save_text_file", save(other)},
      {"save_binary_file", {{"path", other}, {"contents", "AA=="}}},
      {"show_in_folder", {{"path", other}}},
      {"save_project", {{"path", project}, {"data", document}, {"force", false}}},
      {"load_project", {{"path", project}}},
      {"list_backups", {{"path", project}}},
      {"restore_backup", {{"path", project}, {"snapshotId", "x"}}},
      // The settings at the top of the data folder are written by their own commands only.
      {"save_text_file", save((dir / "data" / "com.folivra.app" / "assistant.json").string())},
      {"save_text_file", save((dir / "data" / "com.folivra.app" / "chosen-files.json").string())},
      // A path that only looks like the chosen one until its parts are resolved.
      {"save_text_file", save((dir / "sub" / ".." / "other.txt").string())},
  };
  for (const auto& r : refused) {
    // Every command gives the same text, whether or not the file exists, so a refusal tells the
    // page nothing about the disk.
    EXPECT_EQ(from_page(r.name, r.args).body, kPathNotChosen) << r.name << " " << r.args.dump();
  }
  // The check runs before any work: even the data folder has not been created.
  EXPECT_FALSE(fs::exists(dir / "other.txt") || fs::exists(dir / "books") || fs::exists(dir / "data"));

  // Stands for the author picking the two files in a dialog.
  grant_chosen_path(chosen);
  grant_chosen_path(project);
  // The folder "sub" does not exist. The path is resolved as text to chosen.txt before it is
  // compared, just as the refused one above was resolved to other.txt.
  EXPECT_TRUE(from_page("save_text_file", save((dir / "sub" / ".." / "chosen.txt").string())).ok);
  EXPECT_EQ(test::read_file(dir / "chosen.txt"), "x");
  const CommandAnswer saved = from_page("save_project", {{"path", project}, {"data", document}, {"force", false}});
  EXPECT_TRUE(saved.ok) << saved.body;
  // Owned by the open project: a copy saved beside it, and the data folder's own folders.
  for (const fs::path& owned : {dir / "books" / "Book (copy).bookproject", dir / "data" / "com.folivra.app" / "x" / "y.txt"}) {
    EXPECT_TRUE(from_page("save_text_file", save(owned.string())).ok) << owned;
  }
  // Being in the project's folder is not enough: a neighbour with another extension stays out of
  // reach.
  EXPECT_EQ(from_page("save_text_file", save((dir / "books" / "Book.txt").string())).body, kPathNotChosen);
  EXPECT_EQ(from_page("save_text_file", save(other)).body, kPathNotChosen);

  // A later run: what was opened and written stays in reach; a grant never used does not.
  grant_chosen_path(dir / "unused.txt");
  reset_path_scope_for_testing();
  // After the reset the grants held in memory are gone, so access to the project comes from what
  // was recorded when it was saved.
  const CommandAnswer loaded = from_page("load_project", {{"path", project}});
  EXPECT_TRUE(loaded.ok) << loaded.body;
  EXPECT_TRUE(from_page("save_text_file", save(chosen)).ok);
  EXPECT_EQ(from_page("save_text_file", save((dir / "unused.txt").string())).body, kPathNotChosen);

  // The same file that was refused to the page is written for a local caller, so the refusals
  // above were about trust and not about the path.
  EXPECT_TRUE(invoke_command("save_text_file", save(other).dump()).ok);
  reset_path_scope_for_testing();
}

// The recent-projects list a save brings is kept once the file is written, and only then.
TEST(Dispatcher, ASaveKeepsTheRecentListItBrings) {
  test::TempDir dir;
  test::ScopedEnv env;
  env.set("XDG_DATA_HOME", (dir / "data").c_str());
  const std::string recent = R"([{"path":"/b/Salt.bookproject","title":"Salt"}])";
  // Reads the list back through the public command. An absent entry gives an empty string, so "not
  // kept" can be compared like any other value.
  const auto kept = [] {
    return nlohmann::json::parse(invoke_command("get_ui_state", "{}").body).value("folivra_recent_projects", "");
  };
  // The data is a JSON array where a project has to be an object, so the save fails and must not
  // store the list that came with it.
  EXPECT_FALSE(invoke_command("save_project", nlohmann::json{{"path", (dir / "B.bookproject").string()}, {"data", "[]"},
                                                             {"force", false}, {"recentProjects", recent}}.dump()).ok);
  EXPECT_EQ(kept(), "");
  // The same call with a proper document: the list comes back as the exact text that was sent, not
  // as parsed JSON.
  const CommandAnswer saved = invoke_command(
      "save_project", nlohmann::json{{"path", (dir / "B.bookproject").string()}, {"data", R"({"chapters":[]})"},
                                     {"force", false}, {"recentProjects", recent}}.dump());
  ASSERT_TRUE(saved.ok) << saved.body;
  EXPECT_EQ(kept(), recent);
}

TEST(WorkerPool, RunsJobsAtTheSameTime) {
  // The shared pool needs at least two threads, or one long task would hold up all the others.
  EXPECT_GE(task_pool().size(), 2u);
  WorkerPool pool(2);
  std::mutex mutex;
  std::condition_variable changed;
  int arrived = 0;
  std::promise<bool> first, second;
  // Each job waits for the other: both finish only when two threads run them at once.
  const auto job = [&](std::promise<bool>& done) {
    // wait_for gives up the lock while it waits, which lets the other job in to raise the count.
    // With a single thread the first job would wait out its five seconds with the count at 1 and
    // report false.
    std::unique_lock lock(mutex);
    ++arrived;
    changed.notify_all();
    done.set_value(changed.wait_for(lock, std::chrono::seconds(5), [&] { return arrived == 2; }));
  };
  pool.post([&] { job(first); });
  pool.post([&] { job(second); });
  // Each result is true only if both jobs had arrived by the time its wait ended; the first one is
  // what exposes a pool that runs jobs one after the other.
  EXPECT_TRUE(first.get_future().get());
  EXPECT_TRUE(second.get_future().get());
}

}  // namespace
}  // namespace folivra
