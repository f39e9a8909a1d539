// The typing a page keeps in the back end between saves: kept, replaced only by a later
// revision, listed with the file it belongs to as that file is now, and taken over by a closing
// page's save.
#include "commands/draft_store.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <fstream>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "commands/project.h"
#include "lib/answer_budget.h"
#include "lib/base64.h"
#include "lib/dispatcher.h"
#include "lib/log.h"
#include "test_images.h"
#include "test_support.h"
#include "test_zip.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class Drafts : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("XDG_DATA_HOME", (dir_ / "xdg").c_str());
    set_log_sink([](LogLevel, std::string_view, std::string_view) {});
  }
  void TearDown() override { set_log_sink(nullptr); }
  static Json run(std::string_view name, const Json& args) {
    const CommandAnswer answer = invoke_command(name, args.dump());
    EXPECT_TRUE(answer.ok) << name << ": " << answer.body;
    return answer.ok ? Json::parse(answer.body) : Json();
  }
  static std::string doc(std::string_view text) {
    return Json{{"metadata", {{"title", "Salt"}}}, {"chapters", {{{"id", "c1"}, {"content", text}}}}}.dump();
  }
  fs::path data_dir() const { return dir_ / "xdg/com.folivra.app"; }
  // The files kept beside the drafts, by name.
  std::set<std::string> drafts_folder() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(data_dir() / "drafts")) names.insert(entry.path().filename().string());
    return names;
  }

  int args_revision_ = 0;
  test::TempDir dir_;
  test::ScopedEnv env_;
};

TEST_F(Drafts, KeepsTheLatestRevisionAndListsItWithItsFile) {
  const fs::path project = dir_ / "Docs/Salt.bookproject";
  const auto stamp = save_project(project.string(), doc("<p>saved</p>"), false);
  ASSERT_TRUE(stamp) << stamp.error();
  const auto keep = [&](int revision, std::string_view text) {
    run("keep_draft", {{"page", "p1"}, {"path", project.string()}, {"title", "Salt"}, {"baseStamp", *stamp},
                       {"revision", revision}, {"data", doc(text)}});
  };
  keep(5, "<p>typed \xE2\x80\x94 five</p>");
  keep(4, "<p>four</p>");  // one sent earlier that arrives late changes nothing
  EXPECT_EQ(run("read_draft", {{"page", "p1"}}).get<std::string>(), doc("<p>typed \xE2\x80\x94 five</p>"));

  const Json listed = run("list_drafts", Json::object());
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["page"], "p1");
  EXPECT_EQ(listed[0]["path"], project.string());
  EXPECT_EQ(listed[0]["title"], "Salt");
  EXPECT_EQ(listed[0]["baseStamp"], *stamp);
  EXPECT_EQ(listed[0]["fileStamp"], *stamp) << "the file is still the version the typing was made on";
  EXPECT_TRUE(listed[0]["savedAt"].is_number_unsigned());
  EXPECT_TRUE(listed[0]["fileModified"].is_number_unsigned());
  EXPECT_FALSE(listed[0]["earlierRun"]) << "kept by this run";
  EXPECT_FALSE(listed[0].contains("data")) << "the list leaves the documents out";

  // A later save of the file shows in the list; a project never saved has no file.
  ASSERT_TRUE(save_project(project.string(), doc("<p>other tab</p>"), false, *stamp));
  run("keep_draft", {{"page", "p2"}, {"title", ""}, {"data", doc("<p>new book</p>")}});
  const Json both = run("list_drafts", Json::object());
  ASSERT_EQ(both.size(), 2u);
  for (const Json& d : both) {
    if (d["page"] == "p1") {
      EXPECT_NE(d["fileStamp"], *stamp);
    } else {
      EXPECT_EQ(d["path"], nullptr);
      EXPECT_EQ(d["fileStamp"], nullptr);
    }
  }

  run("discard_draft", {{"page", "p1"}});
  run("discard_draft", {{"page", "p1"}});  // nothing left to discard is no failure
  EXPECT_EQ(run("list_drafts", Json::object()).size(), 1u);
  EXPECT_FALSE(invoke_command("read_draft", R"({"page":"p1"})").ok);
}

TEST_F(Drafts, RefusesOddPagesAndSkipsBrokenFiles) {
  for (const std::string& page : std::vector<std::string>{"", "../x", "Upper", std::string(65, 'a'), "a/b"}) {
    EXPECT_FALSE(invoke_command("keep_draft", Json{{"page", page}, {"title", ""}, {"data", "{}"}}.dump()).ok) << page;
    EXPECT_FALSE(invoke_command("read_draft", Json{{"page", page}}.dump()).ok) << page;
  }
  for (int i = 0; i < 64; ++i) run("keep_draft", {{"page", "p" + std::to_string(i)}, {"title", ""}, {"data", "{}"}});
  EXPECT_FALSE(invoke_command("keep_draft", R"({"page":"one-more","title":"","data":"{}"})").ok);
  run("keep_draft", {{"page", "p0"}, {"title", "changed"}, {"data", "{}"}});  // a kept page may still change

  test::write_file(data_dir() / "drafts/p1.draft", "no note line");
  test::write_file(data_dir() / "drafts/p2.draft", "[1]\n{}");
  EXPECT_EQ(run("list_drafts", Json::object()).size(), 62u);
  // Without a data folder nothing is read from wherever the process happens to stand.
  test::write_file(dir_ / "drafts/p3.draft", "{}\n{}");
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(dir_.path());
  const bool read = read_draft(std::filesystem::path(), "p3").has_value();
  std::filesystem::current_path(was);
  EXPECT_FALSE(read);
}

// The save a closing page sends carries its draft's name: once the typing is in a file (the
// project, or a copy beside one saved elsewhere) the draft goes; a save that fails keeps the
// typing as the draft.
TEST_F(Drafts, ALeavingSaveTakesOverThePagesDraft) {
  const fs::path project = dir_ / "Docs/Salt.bookproject";
  const auto stamp = save_project(project.string(), doc("<p>saved</p>"), false);
  ASSERT_TRUE(stamp);
  const auto leave = [&](std::string_view text, const std::string& expected, const fs::path& target) {
    return invoke_command("save_project", Json{{"path", target.string()}, {"data", doc(text)}, {"force", false},
                                               {"expectedStamp", expected}, {"leaving", true}, {"leaveId", "p1"},
                                               {"draftPage", "p1"}, {"title", "Salt"}}
                                              .dump());
  };
  const auto draft_kept = [&] { return invoke_command("read_draft", R"({"page":"p1"})").ok; };

  run("keep_draft", {{"page", "p1"}, {"path", project.string()}, {"title", "Salt"}, {"data", doc("<p>x</p>")}});
  ASSERT_TRUE(leave("<p>saved on leaving</p>", *stamp, project).ok);
  EXPECT_FALSE(draft_kept()) << "saved into the file";

  run("keep_draft", {{"page", "p1"}, {"path", project.string()}, {"title", "Salt"}, {"data", doc("<p>x</p>")}});
  ASSERT_TRUE(leave("<p>conflict</p>", *stamp, project).ok);
  EXPECT_FALSE(draft_kept()) << "kept as a copy beside the file";

  // The file cannot be written (its folder's place holds a file): the typing stays as the
  // draft, the latest text.
  test::write_file(dir_ / "Blocked", "a file, not a folder");
  const CommandAnswer failed = leave("<p>LAST WORDS</p>", "", dir_ / "Blocked/Salt.bookproject");
  EXPECT_FALSE(failed.ok);
  ASSERT_TRUE(draft_kept());
  EXPECT_EQ(run("read_draft", {{"page", "p1"}}).get<std::string>(), doc("<p>LAST WORDS</p>"));
}

// The file renamed (or deleted) under the typing of a page that then goes: nothing is written at
// the old name beside it; the typing stays as the page's draft, for the file under its new name.
TEST_F(Drafts, ALeavingSaveOfAFileGoneFromItsNameKeepsTheTyping) {
  const fs::path project = dir_ / "Docs/Salt.bookproject";
  const fs::path renamed = dir_ / "Docs/Salt, second draft.bookproject";
  const auto leave = [&](const std::string& expected) {
    return invoke_command("save_project", Json{{"path", project.string()}, {"data", doc("<p>typed</p>")}, {"force", false},
                                               {"expectedStamp", expected}, {"leaving", true}, {"leaveId", "p1"},
                                               {"draftPage", "p1"}, {"title", "Salt"}}
                                              .dump());
  };
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "renamed");
    const auto stamp = save_project(project.string(), doc("<p>saved</p>"), false);
    ASSERT_TRUE(stamp);
    if (deleted) fs::remove(project);
    else fs::rename(project, renamed);
    EXPECT_FALSE(leave(*stamp).ok);
    EXPECT_FALSE(fs::exists(project)) << "no file at the old name";
    const Json listed = run("list_drafts", Json::object());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["path"], (deleted ? project : renamed).string());
    if (!deleted) {
      EXPECT_EQ(listed[0]["fileStamp"], *stamp) << "made on the file as it is, under its new name";
    }
    EXPECT_EQ(run("read_draft", {{"page", "p1"}}).get<std::string>(), doc("<p>typed</p>"));
    run("discard_draft", {{"page", "p1"}});
    fs::remove(data_dir() / "drafts/p1.discarded");
  }
}

// Typing a page kept in its own storage is handed over at a later start: dated by when it was
// typed, not by when it arrived.
TEST_F(Drafts, ADraftIsDatedByWhenItWasTyped) {
  const std::uint64_t typed = 1'700'000'000'000;
  run("keep_draft", {{"page", "p1"}, {"title", "Salt"}, {"typedAt", typed}, {"data", doc("<p>typed</p>")}});
  // A time to come is none: the keep is dated now.
  run("keep_draft", {{"page", "p2"}, {"title", "Salt"}, {"typedAt", 9e15}, {"data", doc("<p>typed</p>")}});
  const Json listed = run("list_drafts", Json::object());
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1]["page"], "p1");
  EXPECT_EQ(listed[1]["savedAt"], typed);
  EXPECT_GT(listed[0]["savedAt"].get<std::uint64_t>(), typed);
  EXPECT_LT(listed[0]["savedAt"].get<std::uint64_t>(), 9e15);
}

// A draft of changes holds what changed since the file was saved and no picture the file holds;
// read back, it is the whole document: the file's chapters where it has none, every picture in
// its place, the cover from the file.
TEST_F(Drafts, ADraftOfChangesIsReadBackWhole) {
  const auto png = [](std::uint32_t size) {
    return "data:image/png;base64," + base64_encode(test::encode_png(test::gradient(size, size, 3)));
  };
  const std::string in_file = png(40), sent = png(24);
  const Json cover{{"base64", "AAAA"}, {"mimeType", "image/png"}};
  const fs::path project = dir_ / "Docs/Salt.bookproject";
  const Json saved{{"metadata", {{"title", "Salt"}, {"cover", cover}}},
                   {"chapterOrder", {"c1", "c2"}},
                   {"chapters",
                    {{{"id", "c1"}, {"title", "One"}, {"content", "<p>one</p><img src=\"" + in_file + "\">"}},
                     {{"id", "c2"}, {"title", "Two"}, {"content", "<p>two, as saved</p>"}}}}};
  ASSERT_TRUE(save_project(project.string(), saved.dump(), false));
  // The name the file gives its picture, as a load hands it to the page.
  const Json loaded = Json::parse(run("load_project", {{"path", project.string()}, {"withStamp", true}})["document"].get<std::string>());
  ASSERT_EQ(loaded["pictures"]["urls"].size(), 1u);
  const std::string name = loaded["pictures"]["urls"].begin().key();

  const std::string marker = "&folivra-draft-picture:m1/";
  const Json changes{{"metadata", {{"title", "Salt, typed"}}},
                     {"coverFromFile", true},
                     {"chapterOrder", {"c3", "c1", "c2"}},
                     {"chapters",
                      {{{"id", "c1"}, {"title", "One"},
                        {"content", "<p>one TYPED</p><img src=\"" + marker + "file/" + name + "\"><img src=\"" + marker + "page/n1\">"}},
                       {{"id", "c3"}, {"title", "New"}, {"content", "<p>new</p>"}}}}};
  const auto keep = [&](const Json& pictures) {
    Json args{{"page", "p1"}, {"path", project.string()}, {"title", "Salt"}, {"data", changes.dump()},
              {"changes", true}, {"marker", marker}, {"revision", args_revision_}};
    if (!pictures.is_null()) args["pictures"] = pictures.dump();
    return invoke_command("keep_draft", args.dump());
  };
  // A picture the store never had is asked for again.
  EXPECT_EQ(keep(Json()).body, kDraftPictureMissing);
  ASSERT_TRUE(keep(Json{{"n1", sent}}).ok);
  ASSERT_TRUE(keep(Json()).ok) << "a sent picture is named, not sent again";
  const std::string kept = test::read_file(data_dir() / "drafts/p1.draft");
  EXPECT_EQ(kept.find("base64"), std::string::npos) << "the draft file holds no picture";

  const Json whole = Json::parse(run("read_draft", {{"page", "p1"}}).get<std::string>());
  EXPECT_EQ(whole["metadata"]["title"], "Salt, typed");
  EXPECT_EQ(whole["metadata"]["cover"], cover);
  EXPECT_FALSE(whole.contains("coverFromFile"));
  std::vector<std::string> ids, contents;
  for (const Json& c : whole["chapters"]) {
    ids.push_back(c["id"]);
    contents.push_back(c["content"]);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"c3", "c1", "c2"}));
  EXPECT_EQ(contents[1], "<p>one TYPED</p><img src=\"" + in_file + "\"><img src=\"" + sent + "\">");
  EXPECT_EQ(contents[2], "<p>two, as saved</p>");
  EXPECT_EQ(reserved_answer_bytes(), 0u) << "the answer's share of the budget went with it";

  // A project never saved: the draft is all there is, its pictures the ones the page sent.
  const Json alone{{"chapterOrder", {"c1"}},
                   {"chapters", {{{"id", "c1"}, {"content", "<img src=\"" + marker + "page/n1\"><p>alone</p>"}}}}};
  ASSERT_TRUE(invoke_command("keep_draft", Json{{"page", "p2"}, {"title", ""}, {"data", alone.dump()}, {"changes", true},
                                               {"marker", marker}, {"pictures", Json{{"n1", sent}}.dump()}}.dump()).ok);
  const Json unsaved = Json::parse(run("read_draft", {{"page", "p2"}}).get<std::string>());
  EXPECT_EQ(unsaved["chapters"][0]["content"], "<img src=\"" + sent + "\"><p>alone</p>");

  run("discard_draft", {{"page", "p1"}});
  EXPECT_FALSE(fs::exists(data_dir() / "drafts/p1.pictures"));
  args_revision_ = 1;  // a later revision than the one let go
  EXPECT_EQ(keep(Json()).body, kDraftPictureMissing) << "the pictures went with the draft";
}

// The book of a page that typed in one chapter of three, the second showing a picture of the
// file, and its draft of changes as the page sends it.
class DraftsOfChanges : public Drafts {
 protected:
  static std::string png(std::uint8_t shade) {
    return "data:image/png;base64," + base64_encode(test::encode_png(test::gradient(8, 8, shade)));
  }
  static Json book(const std::vector<std::pair<std::string, std::string>>& chapters) {
    Json order = Json::array(), list = Json::array();
    for (const auto& [id, content] : chapters) {
      order.push_back(id);
      list.push_back({{"id", id}, {"title", "Title " + id}, {"type", "body"}, {"content", content}});
    }
    return {{"metadata", {{"title", "Salt"}, {"author", "Ann"}}}, {"chapterOrder", order}, {"chapters", list}};
  }
  static std::vector<std::pair<std::string, std::string>> contents(const Json& document) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Json& c : document["chapters"]) out.emplace_back(c["id"], c["content"]);
    return out;
  }
  const std::string marker_ = "&folivra-draft-picture:pg1/";
  const std::string picture_ = png(3);
  std::vector<std::pair<std::string, std::string>> saved_{
      {"c1", "<p>one</p>"}, {"c2", "<p>two</p><img src=\"" + picture_ + "\">"}, {"c3", "<p>three</p>"}};
  const fs::path project_ = dir_ / "Docs/Salt.bookproject";

  // Saves the book, opens it as the page does and keeps a draft that typed in c1 and retitled c2.
  std::string keep_typing(const std::string& page = "pg1", bool save = true) {
    if (save) {
      EXPECT_TRUE(save_project(project_.string(), book(saved_).dump(), true));
    }
    const Json loaded = run("load_project", {{"path", project_.string()}, {"withStamp", true}});
    const Json document = Json::parse(loaded["document"].get<std::string>());
    const std::string name = document["pictures"]["urls"].begin().key();
    Json changes = book({{"c1", "<p>one TYPED</p>"}, {"c2", "<p>two</p><img src=\"" + marker_ + "file/" + name + "\">"}});
    changes["chapters"][1]["title"] = "Two, retitled";
    changes["chapterOrder"] = {"c1", "c2", "c3"};
    const CommandAnswer kept = invoke_command(
        "keep_draft", Json{{"page", page}, {"path", project_.string()}, {"title", "Salt"}, {"baseStamp", loaded["stamp"]},
                           {"baseHash", loaded["hash"]}, {"revision", 1}, {"changes", true}, {"marker", marker_},
                           {"data", changes.dump()}}
                          .dump());
    EXPECT_TRUE(kept.ok) << kept.body;
    return loaded["stamp"];
  }
  // The kept versions of files in the store.
  std::vector<fs::path> versions() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(data_dir() / "drafts")) {
      if (entry.path().extension() == ".version") found.push_back(entry.path());
    }
    return found;
  }
  const std::vector<std::pair<std::string, std::string>> typed_{
      {"c1", "<p>one TYPED</p>"}, {"c2", "<p>two</p><img src=\"" + picture_ + "\">"}, {"c3", "<p>three</p>"}};
};

// Whatever became of the file since, the draft reads back as the page had the book.
TEST_F(DraftsOfChanges, ReadBackWholeWhateverBecameOfTheFile) {
  const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> cases{
      {"renamed", [](const fs::path& p) { fs::rename(p, p.parent_path() / "Salt (old).bookproject"); }},
      {"saved again with c1 edited and c2's picture replaced",
       [](const fs::path& p) {
         ASSERT_TRUE(save_project(p.string(), book({{"c1", "<p>one, elsewhere</p>"}, {"c2", "<img src=\"" + png(9) + "\">"}, {"c3", "<p>three</p>"}}).dump(), true));
       }},
      {"saved again with only c2", [](const fs::path& p) { ASSERT_TRUE(save_project(p.string(), book({{"c2", "<p>two</p>"}}).dump(), true)); }},
      {"damaged in place",
       [](const fs::path& p) {
         std::string bytes = test::read_file(p);
         for (const test::CentralEntry& e : test::central_directory(bytes)) {
           if (e.name != "chapters/c3.json") continue;
           test::put32(bytes, e.central_offset + 16, 0x12345678);
           test::put32(bytes, e.local_offset + 14, 0x12345678);
         }
         test::write_file(p, bytes);
         ASSERT_FALSE(invoke_command("load_project", Json{{"path", p.string()}}.dump()).ok) << "the file is damaged";
       }},
  };
  for (const auto& [what, change] : cases) {
    SCOPED_TRACE(what);
    fs::remove_all(dir_ / "Docs");
    keep_typing();
    change(project_);
    const Json listed = run("list_drafts", Json::object());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["lacks"], Json::array());
    const Json whole = Json::parse(run("read_draft", {{"page", "pg1"}}).get<std::string>());
    EXPECT_EQ(contents(whole), typed_);
    EXPECT_EQ(whole["chapters"][1]["title"], "Two, retitled");
    EXPECT_EQ(whole["chapters"][2]["title"], "Title c3");
    EXPECT_FALSE(whole.contains("damagedEntries"));
    run("discard_draft", {{"page", "pg1"}});
    EXPECT_EQ(drafts_folder(), std::set<std::string>{"pg1.discarded"}) << "the kept version of the file went with its draft";
    fs::remove(data_dir() / "drafts/pg1.discarded");
  }
}

// A draft whose version of the file is gone (a draft of an earlier version of the application,
// or a kept copy lost on the disk) names what it cannot give back, before it is opened, and its
// document cannot be saved over a file.
TEST_F(DraftsOfChanges, NamesWhatItCannotGiveBack) {
  keep_typing();
  const auto drop_kept_version = [&] {
    for (const auto& entry : fs::directory_iterator(data_dir() / "drafts")) {
      if (entry.path().extension() == ".version") fs::remove(entry.path());
    }
  };
  // The file as it was: it serves, unless it is damaged.
  drop_kept_version();
  EXPECT_EQ(contents(Json::parse(run("read_draft", {{"page", "pg1"}}).get<std::string>())), typed_);
  std::string bytes = test::read_file(project_);
  const auto times = fs::last_write_time(project_);
  for (const test::CentralEntry& e : test::central_directory(bytes)) {
    if (e.name == "chapters/c3.json") test::put32(bytes, e.central_offset + 16, 0x12345678);
  }
  test::write_file(project_, bytes);
  fs::last_write_time(project_, times);  // damage that leaves the file's stamp as it was
  // Its content is no longer the version the page opened: nothing of it serves.
  Json whole = Json::parse(run("read_draft", {{"page", "pg1"}}).get<std::string>());
  ASSERT_EQ(whole["damagedEntries"].size(), 2u) << whole.dump();
  EXPECT_EQ(whole["damagedEntries"][1]["name"], "the chapter after \u201cTwo, retitled\u201d (number 3 of 3 in the book)");
  EXPECT_EQ(whole["chapters"].size(), 2u);

  // Saved again elsewhere: nothing of the file serves.
  ASSERT_TRUE(save_project(project_.string(), book({{"c3", "<p>three, elsewhere</p>"}}).dump(), true));
  const Json listed = run("list_drafts", Json::object());
  const Json lacks{"a picture in the chapter “Two, retitled”", "the chapter after “Two, retitled” (number 3 of 3 in the book)"};
  EXPECT_EQ(listed[0]["lacks"], lacks);
  whole = Json::parse(run("read_draft", {{"page", "pg1"}}).get<std::string>());
  EXPECT_EQ(contents(whole), (std::vector<std::pair<std::string, std::string>>{{"c1", "<p>one TYPED</p>"}, {"c2", "<p>two</p><img src=\"\">"}}));
  EXPECT_EQ(whole["damagedEntries"].size(), 2u);
  const CommandAnswer over = invoke_command("save_project", Json{{"path", project_.string()}, {"data", whole.dump()}, {"force", true}}.dump());
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.body, kDamagedCopyNotOverFile);
}

// Pages that typed in one book share one copy of its version; the copy goes with the last of
// their drafts, and a save of the book gives the next drafts a copy of the new version.
TEST_F(DraftsOfChanges, PagesOnOneVersionShareOneCopy) {
  keep_typing("pg0");
  for (int i = 1; i < 30; ++i) keep_typing("pg" + std::to_string(i), false);
  EXPECT_EQ(versions().size(), 1u);
  for (int i = 0; i < 29; ++i) run("discard_draft", {{"page", "pg" + std::to_string(i)}});
  EXPECT_EQ(versions().size(), 1u) << "the last draft on it still relies on it";
  EXPECT_EQ(contents(Json::parse(run("read_draft", {{"page", "pg29"}}).get<std::string>())), typed_);
  keep_typing("pg29");  // the book saved again, the page's typing now on that version
  EXPECT_EQ(versions().size(), 1u) << "the earlier version went with its last draft";
  run("discard_draft", {{"page", "pg29"}});
  EXPECT_TRUE(versions().empty());
}

// A kept copy that was emptied, cut or damaged is no version of the file: the draft gives back
// its own chapters and names the others, before it is opened and in its document.
TEST_F(DraftsOfChanges, ADamagedCopyGivesTheTypedChaptersAndNamesTheOthers) {
  const std::vector<std::pair<std::string, std::function<void(std::string&)>>> damage{
      {"emptied", [](std::string& b) { b.clear(); }},
      {"cut", [](std::string& b) { b.resize(b.size() / 2); }},
      {"a byte flipped", [](std::string& b) { b[b.size() / 3] = static_cast<char>(b[b.size() / 3] ^ 0x20); }},
  };
  for (const auto& [what, change] : damage) {
    SCOPED_TRACE(what);
    fs::remove_all(data_dir() / "drafts");
    keep_typing();
    ASSERT_EQ(versions().size(), 1u);
    std::string bytes = test::read_file(versions()[0]);
    change(bytes);
    test::write_file(versions()[0], bytes);
    // The file itself still is the version: it serves instead.
    EXPECT_EQ(contents(Json::parse(run("read_draft", {{"page", "pg1"}}).get<std::string>())), typed_);
    EXPECT_EQ(run("list_drafts", Json::object())[0]["lacks"], Json::array());

    ASSERT_TRUE(save_project(project_.string(), book({{"c3", "<p>three, elsewhere</p>"}}).dump(), true));
    const Json lacks{"a picture in the chapter “Two, retitled”", "the chapter after “Two, retitled” (number 3 of 3 in the book)"};
    EXPECT_EQ(run("list_drafts", Json::object())[0]["lacks"], lacks);
    const Json whole = Json::parse(run("read_draft", {{"page", "pg1"}}).get<std::string>());
    EXPECT_EQ(contents(whole), (std::vector<std::pair<std::string, std::string>>{{"c1", "<p>one TYPED</p>"}, {"c2", "<p>two</p><img src=\"\">"}}));
    EXPECT_EQ(whole["chapterOrder"], (Json{"c1", "c2", "c3"}));
    ASSERT_EQ(whole["damagedEntries"].size(), 2u);
    EXPECT_EQ(whole["damagedEntries"][1]["cause"], kDraftBaseDamaged);
  }
}

// A file rewritten in place under its old stamp (same size, its time set back) before the first
// keep is not the version the page opened: the draft of changes is refused, and the page sends
// its whole document.
TEST_F(DraftsOfChanges, AFileRewrittenUnderItsOldStampIsNoBase) {
  ASSERT_TRUE(save_project(project_.string(), book(saved_).dump(), true));
  const Json loaded = run("load_project", {{"path", project_.string()}, {"withStamp", true}});
  // Another writer's book whose file has the same size, put in place over the same inode.
  std::string other;
  for (char c = 'a'; c <= 'z' && other.empty(); ++c) {
    const fs::path probe = dir_ / "probe.bookproject";
    ASSERT_TRUE(save_project(probe.string(), book({saved_[0], saved_[1], {"c3", std::string("<p>thre") + c + "</p>"}}).dump(), true));
    if (const std::string bytes = test::read_file(probe); bytes.size() == fs::file_size(project_)) other = bytes;
  }
  ASSERT_FALSE(other.empty());
  const auto times = fs::last_write_time(project_);
  {
    std::fstream in_place(project_, std::ios::in | std::ios::out | std::ios::binary);
    in_place.write(other.data(), static_cast<std::streamsize>(other.size()));
  }
  fs::last_write_time(project_, times);
  ASSERT_EQ(project_file_stamp(project_), loaded["stamp"].get<std::string>());

  const Json changes{{"chapterOrder", {"c1", "c2", "c3"}}, {"chapters", {{{"id", "c1"}, {"content", "<p>one TYPED</p>"}}}}};
  const CommandAnswer kept = invoke_command(
      "keep_draft", Json{{"page", "pg1"}, {"path", project_.string()}, {"title", "Salt"}, {"baseStamp", loaded["stamp"]},
                         {"baseHash", loaded["hash"]}, {"changes", true}, {"marker", marker_}, {"data", changes.dump()}}
                        .dump());
  EXPECT_EQ(kept.body, kDraftBaseChanged);
  EXPECT_TRUE(fs::is_empty(data_dir() / "drafts"));
}

// Past its bound the store lets go of the copies of other drafts, the oldest first; a draft whose
// copy went reads back from its file while that is the version, and says so when it is not.
TEST_F(DraftsOfChanges, ThePastTheBoundCopiesGoOldestFirst) {
  // A chapter that keeps the book's file far larger than a draft of changes.
  std::string long_text;
  for (std::uint32_t i = 0; long_text.size() < (256u << 10); ++i) long_text += std::to_string(i * 2654435761u) + " ";
  saved_[2].second = "<p>" + long_text + "</p>";
  const auto store_size = [&] {
    std::uint64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(data_dir() / "drafts")) {
      if (entry.is_regular_file()) total += entry.file_size();
    }
    return total;
  };
  keep_typing("old");
  const std::uint64_t one = fs::file_size(versions()[0]);
  set_draft_store_bound_for_testing(store_size() + one / 2);
  saved_[2].second += "<p>saved again</p>";
  keep_typing("new");  // on the book saved again: the old copy had to go
  set_draft_store_bound_for_testing(0);
  ASSERT_EQ(versions().size(), 1u);
  const Json listed = run("list_drafts", Json::object());
  for (const Json& d : listed) EXPECT_EQ(d["lacks"].empty(), d["page"] == "new") << d.dump();
  const Json whole = Json::parse(run("read_draft", {{"page", "old"}}).get<std::string>());
  EXPECT_EQ(whole["chapters"][0]["content"], "<p>one TYPED</p>");
  ASSERT_EQ(whole["damagedEntries"].size(), 2u) << whole.dump();
  EXPECT_EQ(whole["damagedEntries"][1]["cause"], kDraftBaseLetGo);

  // A keep that would not fit even without every copy is refused, and nothing goes for it.
  set_draft_store_bound_for_testing(store_size() + 1024);
  const CommandAnswer full = invoke_command("keep_draft", Json{{"page", "p3"}, {"title", ""}, {"data", doc(long_text + long_text)}}.dump());
  set_draft_store_bound_for_testing(0);
  EXPECT_EQ(full.body, "Could not keep the typing: the drafts store is full (it keeps at most 2 GiB)");
  EXPECT_FALSE(fs::exists(data_dir() / "drafts/p3.draft"));
  EXPECT_EQ(versions().size(), 1u);
}

// A draft of changes is taken only with the version of the file it was made on, and nothing a
// refused draft brought stays behind.
TEST_F(DraftsOfChanges, RefusedDraftsLeaveNothing) {
  ASSERT_TRUE(save_project(project_.string(), book(saved_).dump(), true));
  const std::string stamp = run("load_project", {{"path", project_.string()}, {"withStamp", true}})["stamp"];
  ASSERT_TRUE(save_project(project_.string(), book({{"c1", "<p>elsewhere</p>"}}).dump(), true));
  const auto keep = [&](const std::string& page, const std::string& html, const std::string& base_stamp) {
    const Json changes{{"chapterOrder", {"c1"}}, {"chapters", {{{"id", "c1"}, {"content", html}}}}};
    return invoke_command("keep_draft", Json{{"page", page}, {"path", project_.string()}, {"title", "Salt"}, {"baseStamp", base_stamp},
                                            {"changes", true}, {"marker", marker_}, {"data", changes.dump()},
                                            {"pictures", Json{{"n1", picture_}}.dump()}}
                                           .dump());
  };
  const std::string shows = "<img src=\"" + marker_ + "page/n1\"><img src=\"" + marker_ + "page/gone\">";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(keep("p" + std::to_string(i), shows, "").body, kDraftPictureMissing);
  EXPECT_EQ(keep("p9", "<p>typed</p>", stamp).body, kDraftBaseChanged);
  EXPECT_TRUE(fs::is_empty(data_dir() / "drafts"));

  // The marker must be one that no text of a chapter can hold.
  for (const std::string marker : {"e", "folivra-draft-picture:pg1/", "&e", "&amp;"}) {
    EXPECT_FALSE(invoke_command("keep_draft", Json{{"page", "p1"}, {"title", ""}, {"changes", true}, {"marker", marker},
                                                  {"data", book({{"c1", "<p>eee</p>"}}).dump()}}.dump()).ok) << marker;
  }
}

// A keep that arrives after its draft was let go (the browser finished the request of a page
// that had gone) does not bring it back; a later revision does.
TEST_F(Drafts, ARevisionLetGoStaysGone) {
  const auto keep = [&](int revision) {
    run("keep_draft", {{"page", "p1"}, {"title", "Salt"}, {"revision", revision}, {"data", doc("<p>typed</p>")}});
  };
  keep(3);
  run("discard_draft", {{"page", "p1"}});
  keep(3);
  EXPECT_EQ(run("list_drafts", Json::object()).size(), 0u);
  keep(4);
  EXPECT_EQ(run("list_drafts", Json::object()).size(), 1u);
}

// What a run left half-kept goes at the next start; the drafts and all they rely on stay.
TEST_F(DraftsOfChanges, LeftoversGoAtStart) {
  keep_typing();
  ASSERT_TRUE(invoke_command("keep_draft", Json{{"page", "p2"}, {"title", ""}, {"changes", true}, {"marker", marker_},
                                               {"data", book({{"c1", "<img src=\"" + marker_ + "page/n1\">"}}).dump()},
                                               {"pictures", Json{{"n1", picture_}}.dump()}}.dump()).ok);
  run("keep_draft", {{"page", "p3"}, {"title", ""}, {"revision", 1}, {"data", "{}"}});
  run("discard_draft", {{"page", "p3"}});
  const fs::path drafts = data_dir() / "drafts";
  std::set<std::string> kept = drafts_folder();
  kept.erase("p3.discarded");
  test::write_file(drafts / "p4.pictures/n1", picture_);
  test::write_file(drafts / "p4.base-0123456789abcdef", "PK");
  test::write_file(drafts / "pg1.base-0123456789abcdef", "PK");
  test::write_file(drafts / "p5.draft.tmp", "{}\n");
  remove_draft_leftovers(data_dir(), std::chrono::hours(1));
  EXPECT_TRUE(fs::exists(drafts / "p4.pictures")) << "too young to be another copy's leftover";
  remove_draft_leftovers(data_dir(), std::chrono::seconds(0));
  EXPECT_EQ(drafts_folder(), kept);
  EXPECT_EQ(contents(Json::parse(run("read_draft", {{"page", "pg1"}}).get<std::string>())), typed_);
}

// Large answers share one budget: what is reserved is counted until its handle goes, one that
// alone passes the budget is granted when nothing else is held, and one that waits for room gets
// it once the others are let go.
TEST(AnswerBudget, ReservationsShareOneBudget) {
  ASSERT_EQ(reserved_answer_bytes(), 0u);
  auto big = reserve_answer_bytes(kAnswerBudgetBytes * 2);
  EXPECT_EQ(reserved_answer_bytes(), kAnswerBudgetBytes * 2);
  std::thread waiting([] { auto small = reserve_answer_bytes(1); });
  big.reset();
  waiting.join();
  EXPECT_EQ(reserved_answer_bytes(), 0u);
  {
    auto a = reserve_answer_bytes(kAnswerBudgetBytes / 2);
    auto b = reserve_answer_bytes(kAnswerBudgetBytes / 2);
    EXPECT_EQ(reserved_answer_bytes(), kAnswerBudgetBytes);
  }
  EXPECT_EQ(reserved_answer_bytes(), 0u);
}

}  // namespace
}  // namespace folivra
