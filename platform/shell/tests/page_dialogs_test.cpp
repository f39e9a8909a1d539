/*
 * Checks against a real folder tree under the temporary directory which paths the file chooser
 * opens, saves to or lists, and how a page's answers to dialogs are judged. One fixture builds the
 * tree anew for each test and hands out choosers over it; a second adds an event hub with one
 * subscriber, so that a dialog goes out as an event and its answer comes back through a callback.
 * Error texts are compared whole, so rewording a message in the shell breaks these tests. Dialog
 * ids count from 1 in each test, so the order of show() calls decides which id an answer must
 * carry.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <fstream>
#include <optional>

#include "shell/chooser_folders.h"
#include "shell/event_hub.h"
#include "shell/page_dialogs.h"

namespace folivra::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A home with a documents folder, and a folder outside it that links from home point into.
class ChooserFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary directory is made canonical because the chooser answers with links resolved:
    // if it were itself reached through a link, every expected path built from home_ would differ.
    // The process id and the test's name keep parallel runs apart.
    base_ = fs::canonical(fs::temp_directory_path()) /
            ("folivra-chooser-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    home_ = base_ / "home";
    outside_ = base_ / "outside";
    fs::create_directories(home_ / "Docs");
    fs::create_directories(home_ / "sub");
    fs::create_directories(outside_);
    touch(home_ / "book.bookproject");
    touch(home_ / ".hidden");
    fs::create_directories(home_ / ".config" / "autostart");
    fs::create_directories(home_ / "Docs" / ".git");
    // Nothing in this name marks it as hidden; it is refused only because folders() passes it as a
    // settings folder.
    fs::create_directories(home_ / "settings");
    // The link has a visible name and a hidden target, so a check of the name alone would let it
    // through.
    fs::create_directory_symlink(home_ / ".config", home_ / "link-config");
    // The byte 0xff never occurs in UTF-8, and nlohmann::json throws when it dumps such a string,
    // so the listing has to leave this name out.
    touch(home_ / "\xff-not-utf8.txt");
    touch(outside_ / "secret.txt");
    fs::create_directory_symlink(outside_, home_ / "link-out");
    fs::create_symlink(outside_ / "secret.txt", home_ / "link-file-out");
    fs::create_directory_symlink(home_ / "sub", home_ / "link-in");
    // new.txt is never created. The link itself exists but resolves to nothing, and writing
    // through it would create a file outside home.
    fs::create_symlink(outside_ / "new.txt", home_ / "link-nowhere-out");
  }
  // A program in ~/bin, a folder of programs on $PATH, a launcher on the desktop, and links to
  // the program and the launcher under the names of PDF files.
  void add_programs() {
    // Called by the tests that need it, not by SetUp: bin, tools and Desktop would otherwise turn
    // up in the listing of home that another test compares entry by entry.
    fs::create_directories(home_ / "bin" / "sub");
    touch(home_ / "bin" / "ls");
    fs::create_directories(home_ / "tools");
    fs::create_directories(home_ / "Desktop");
    touch(home_ / "Desktop" / "launch.desktop");
    fs::create_symlink(home_ / "Desktop" / "launch.desktop", home_ / "Docs" / "link-launcher.pdf");
    fs::create_symlink(home_ / "bin" / "ls", home_ / "Docs" / "link-program.pdf");
  }
  void TearDown() override { fs::remove_all(base_); }

  static void touch(const fs::path& p) { std::ofstream(p) << "x"; }
  // The program folders are named here whether or not they exist; bin and tools are on disk only
  // after add_programs().
  ChooserFolders folders() const {
    // "settings" stands for a settings folder given by the environment under another name.
    // "tools" stands for a folder of programs on $PATH; home itself is on it too.
    return ChooserFolders(DocumentPlaces(home_, {home_ / ".config", home_ / "settings"}),
                          {{"Documents", home_ / "Docs"}, {"Missing", base_ / "none"}, {"Outside", outside_},
                           {"Hidden", home_ / ".config"}},
                          {home_ / "bin", home_ / "tools", home_});
  }
  // Joins text, not paths. With fs::path's operator/ a rest that starts with a slash would replace
  // home_ altogether. The rest arrives as typed, with its ".." steps, a trailing slash or a NUL
  // inside.
  std::string h(std::string_view rest) const { return home_.string() + std::string(rest); }

  fs::path base_, home_, outside_;
};

TEST_F(ChooserFoldersTest, AnswersOnlyPathsInsideTheFoldersWithLinksResolved) {
  add_programs();
  const ChooserFolders f = folders();
  // Home first; a missing folder, one outside home and a hidden one are no roots.
  ASSERT_EQ(f.roots().size(), 2u);
  using Check = std::expected<std::string, std::string>;
  // Refusals quote the path as asked, not where it leads. A save judges the folder before the
  // file, so when the folder is at fault the message names the folder: saving to /link-out/x
  // complains of /link-out, while saving to /link-file-out, whose folder is home, complains of the
  // whole path.
  const std::string outside_msg = "Outside your home folder: ";
  const std::string hidden_msg = "Hidden files and settings folders cannot be chosen: ";
  // Lexically /none/x/../.. is home itself, so tidying the text would accept it as a folder. The
  // system would fail on it, because /none does not exist.
  const std::string climb_msg = "\"..\" after a folder that does not exist";
  // This refusal reaches below a listed folder, as bin/sub shows, and quotes the full path. Home
  // is exempt although it is on the program path too; otherwise that one entry would block every
  // save under home.
  const std::string program_msg = "Nothing is saved in a folder of programs or launchers: ";
  // The answers are all gathered while the array is built and compared afterwards. The rows with a
  // NUL give their length, since a plain literal would end there: "/book.bookproject" is 17
  // characters, the NUL one and ".txt" four, which makes 22.
  struct Case {
    const char* what;
    Check got;
    Check want;
  } cases[] = {
      {"open a file", f.openable(h("/book.bookproject"), false), h("/book.bookproject")},
      {"open through .. in the path", f.openable(h("/sub/../book.bookproject"), false), h("/book.bookproject")},
      {"open a folder as a file", f.openable(h("/sub"), false), std::unexpected("Not a file: " + h("/sub"))},
      {"open a folder", f.openable(h("/link-in"), true), h("/sub")},
      {"open a missing file", f.openable(h("/none.bookproject"), false),
       std::unexpected("No such file: " + h("/none.bookproject"))},
      {"open through a link out", f.openable(h("/link-out/secret.txt"), false),
       std::unexpected(outside_msg + h("/link-out/secret.txt"))},
      {"open a file link out", f.openable(h("/link-file-out"), false), std::unexpected(outside_msg + h("/link-file-out"))},
      {"climb out with ..", f.openable(h("/../outside/secret.txt"), false),
       std::unexpected(outside_msg + h("/../outside/secret.txt"))},
      {"a system file", f.openable("/etc/passwd", false), std::unexpected(outside_msg + "/etc/passwd")},
      {"a relative path", f.openable("book.bookproject", false),
       std::unexpected("Not an absolute path: book.bookproject")},
      {"a NUL", f.openable(h(std::string("/book.bookproject\0.txt", 22)), false),
       std::unexpected("The path holds a NUL character")},
      {"save a new file", f.savable(h("/Docs/new.bookproject")), h("/Docs/new.bookproject")},
      {"save over a file", f.savable(h("/book.bookproject")), h("/book.bookproject")},
      {"save through a link in", f.savable(h("/link-in/x.bookproject")), h("/sub/x.bookproject")},
      {"open a dotfile", f.openable(h("/.hidden"), false), std::unexpected(hidden_msg + h("/.hidden"))},
      {"save a dotfile", f.savable(h("/.bashrc")), std::unexpected(hidden_msg + h("/.bashrc"))},
      {"save an autostart entry", f.savable(h("/.config/autostart/x.desktop")),
       std::unexpected(hidden_msg + h("/.config/autostart"))},
      {"save through a link to a settings folder", f.savable(h("/link-config/user-dirs.dirs")),
       std::unexpected(hidden_msg + h("/link-config"))},
      {"save into a settings folder by another name", f.savable(h("/settings/x")),
       std::unexpected(hidden_msg + h("/settings"))},
      {"save under a hidden folder of a user folder", f.savable(h("/Docs/.git/config")),
       std::unexpected(hidden_msg + h("/Docs/.git"))},
      {"open the home folder's hidden folder", f.openable(h("/.config"), true), std::unexpected(hidden_msg + h("/.config"))},
      {"save onto a folder", f.savable(h("/sub")), std::unexpected("This is a folder: " + h("/sub"))},
      {"save into a missing folder", f.savable(h("/none/x.bookproject")), std::unexpected("No such folder: " + h("/none"))},
      {"save without a name", f.savable(h("/sub/")), std::unexpected("Choose a file name: " + h("/sub/"))},
      {"save through a file link out", f.savable(h("/link-file-out")), std::unexpected(outside_msg + h("/link-file-out"))},
      {"save through a folder link out", f.savable(h("/link-out/x")), std::unexpected(outside_msg + h("/link-out"))},
      {"save outside", f.savable(outside_.string() + "/x"), std::unexpected(outside_msg + outside_.string())},
      {"save a relative name", f.savable("x.bookproject"), std::unexpected("Not an absolute path: x.bookproject")},
      {"save with a NUL", f.savable(h(std::string("/a\0b", 4))), std::unexpected("The path holds a NUL character")},
      // ".." after a missing name would step lexically onto a link that was never resolved.
      {"open over a missing name onto a link out", f.openable(h("/none/../link-out/secret.txt"), false),
       std::unexpected("Cannot resolve " + h("/none/../link-out/secret.txt") + ": " + climb_msg)},
      {"open over a missing name onto a file link out", f.openable(h("/none/../link-file-out"), false),
       std::unexpected("Cannot resolve " + h("/none/../link-file-out") + ": " + climb_msg)},
      {"open over a missing name inside", f.openable(h("/none/../book.bookproject"), false),
       std::unexpected("Cannot resolve " + h("/none/../book.bookproject") + ": " + climb_msg)},
      {"save over a missing name into a link out", f.savable(h("/none/../link-out/new.txt")),
       std::unexpected("Cannot resolve " + h("/none/../link-out") + ": " + climb_msg)},
      {"save over a missing name onto a link out", f.savable(h("/none/x/../../link-file-out")),
       std::unexpected("Cannot resolve " + h("/none/x/../..") + ": " + climb_msg)},
      // ".." after a link climbs from where the link leads, as the system does.
      {"open back out of a link out", f.openable(h("/link-out/../outside/secret.txt"), false),
       std::unexpected(outside_msg + h("/link-out/../outside/secret.txt"))},
      {"open back in through a link out", f.openable(h("/link-out/../home/book.bookproject"), false),
       h("/book.bookproject")},
      {"save over a program", f.savable(h("/bin/ls")), std::unexpected(program_msg + h("/bin/ls"))},
      {"save below a folder of programs", f.savable(h("/bin/sub/book.pdf")), std::unexpected(program_msg + h("/bin/sub/book.pdf"))},
      {"save into a folder on the program path", f.savable(h("/tools/book.pdf")), std::unexpected(program_msg + h("/tools/book.pdf"))},
      {"save through a link to a program", f.savable(h("/Docs/link-program.pdf")),
       std::unexpected(program_msg + h("/Docs/link-program.pdf"))},
      {"save in home, though it is on the program path", f.savable(h("/book.pdf")), h("/book.pdf")},
      {"save onto a link that leads nowhere", f.savable(h("/link-nowhere-out")),
       std::unexpected("Cannot resolve " + h("/link-nowhere-out") + ": No such file or directory")},
      {"save under a link that leads nowhere", f.savable(h("/link-nowhere-out/x")),
       std::unexpected("Cannot resolve " + h("/link-nowhere-out") + ": a link that leads nowhere")},
  };
  // Two std::expected are equal only if both hold a value or both hold an error, so a path
  // returned where a refusal was due fails even if the texts agree.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(ChooserFoldersTest, ListsFoldersFirstAndLeavesOutWhatCannotBeChosen) {
  const ChooserFolders f = folders();
  auto listing = f.list(home_.string());
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->path, home_);
  EXPECT_FALSE(listing->parent) << "nothing above home can be shown";
  // Flattened to pairs so that one comparison covers names, kinds and order, and an entry too many
  // fails as well as one too few.
  std::vector<std::pair<std::string, bool>> got;
  for (const auto& e : listing->entries) got.emplace_back(e.name, e.folder);
  // Left out are the dotfiles, the settings folder, the link to .config, the name that is not
  // UTF-8 and the three links that lead outside or nowhere. link-in stays, under its own name and
  // marked as a folder, because its target is inside home.
  const std::vector<std::pair<std::string, bool>> want = {
      {"Docs", true}, {"link-in", true}, {"sub", true}, {"book.bookproject", false}};
  EXPECT_EQ(got, want);

  // The listing reports the resolved folder, so the page goes on from sub rather than from the
  // link.
  auto sub = f.list(h("/link-in"));
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->path, home_ / "sub");
  EXPECT_EQ(sub->parent, home_);
  EXPECT_EQ(f.list(h("/book.bookproject")).error(), "Not a folder: " + h("/book.bookproject"));
  EXPECT_EQ(f.list(h("/link-out")).error(), "Outside your home folder: " + h("/link-out"));
  EXPECT_EQ(f.list(h("/.config")).error(), "Hidden files and settings folders cannot be chosen: " + h("/.config"));
  EXPECT_EQ(f.list(h("/none/../link-out")).error(),
            "Cannot resolve " + h("/none/../link-out") + ": \"..\" after a folder that does not exist");
  EXPECT_FALSE(ChooserFolders(DocumentPlaces({}, {}), {}).list("/").has_value()) << "without a home nothing is listed";
}

// The page's side of a dialog: the request becomes an event, the answer is checked.
class PageDialogsTest : public ChooserFoldersTest {
 protected:
  // The tree has to exist before folders() is called, and the subscription before the first
  // show(): with no subscriber a dialog ends at once instead of waiting.
  void SetUp() override {
    ChooserFoldersTest::SetUp();
    stream_ = hub_.subscribe();
    dialogs_.emplace(hub_, folders());
  }
  // Shows a dialog; the answer lands in the returned slot.
  std::shared_ptr<std::optional<CommandAnswer>> show(DialogKind kind, const json& args) {
    // The slot is shared with the callback, which may run long after show() has returned. While it
    // is empty the dialog is still waiting.
    auto slot = std::make_shared<std::optional<CommandAnswer>>();
    dialogs_->show(kind, args, [slot](CommandAnswer a) { *slot = std::move(a); });
    return slot;
  }
  // A timeout reads as an empty string. The wait of 1 ms suffices only as long as show() and
  // answer() have queued their event by the time they return.
  std::string events() { return stream_->next(std::chrono::milliseconds(1)).value_or(""); }
  // Plays the page's reply and returns what the page is told, which is not what the dialog's
  // caller receives; that lands in the slot.
  json answer(int id, json value) { return dialogs_->answer({{"id", id}, {"value", std::move(value)}}); }

  // Members are destroyed in reverse order, so dialogs_ and the subscription go before the hub
  // they came from.
  EventHub hub_;
  std::shared_ptr<EventHub::Subscription> stream_;
  std::optional<PageDialogs> dialogs_;
};

TEST_F(PageDialogsTest, TheRequestWaitsForACheckedAnswer) {
  auto saved = show(DialogKind::Save, {{"defaultPath", h("/Docs/Untitled.bookproject")}});
  // The whole server-sent event is compared, up to the blank line that ends it. nlohmann::json
  // sorts object keys, which is why args, command and id stand in alphabetical order.
  EXPECT_EQ(events(), "event: folivra:dialog\ndata: {\"args\":{\"defaultPath\":\"" + h("/Docs/Untitled.bookproject") +
                          "\"},\"command\":\"plugin:dialog|save\",\"id\":1}\n\n");
  EXPECT_EQ(answer(1, "/etc/x.bookproject")["error"], "Outside your home folder: /etc");
  EXPECT_EQ(answer(1, 7)["error"], "A path must be a string");
  EXPECT_FALSE(*saved) << "a refused answer leaves the dialog open";
  // The page only learns that its answer was taken, with a null value; the resolved path, here sub
  // in place of link-in, goes to the caller.
  EXPECT_EQ(answer(1, h("/link-in/Book.bookproject")), (json{{"ok", true}, {"value", nullptr}}));
  ASSERT_TRUE(*saved);
  EXPECT_TRUE((*saved)->ok);
  // The body is JSON text, so the expected path is dumped and carries its quotes.
  EXPECT_EQ((*saved)->body, json(h("/sub/Book.bookproject")).dump());
  // This is the very next event after the request, which shows that the two refused answers
  // published nothing.
  EXPECT_EQ(events(), "event: folivra:dialog-closed\ndata: {\"id\":1}\n\n");
  // An id is spent once answered, so the caller's callback cannot run a second time.
  EXPECT_EQ(answer(1, nullptr)["error"], "This dialog is no longer waiting for an answer");

  auto opened = show(DialogKind::Open, {{"multiple", true}});
  // One bad path refuses the whole selection; the good one beside it is not passed on.
  EXPECT_EQ(answer(2, json::array({h("/book.bookproject"), h("/sub")}))["error"], "Not a file: " + h("/sub"));
  // A single string is accepted where several files were allowed, and the caller still gets an
  // array, here with one element.
  EXPECT_EQ(answer(2, h("/book.bookproject"))["ok"], true);
  EXPECT_EQ((*opened)->body, json::array({h("/book.bookproject")}).dump());

  auto asked = show(DialogKind::Message, {{"message", "Install?"}, {"buttons", "YesNo"}});
  EXPECT_EQ(answer(3, "yes")["error"], "A message box answers true or false");
  EXPECT_EQ(answer(3, true)["ok"], true);
  EXPECT_EQ((*asked)->body, "true");

  auto cancelled = show(DialogKind::Open, json::object());
  // A null answer means cancelled. It skips the path checks, counts as a success and reaches the
  // caller as JSON null.
  EXPECT_EQ(answer(4, nullptr)["ok"], true);
  EXPECT_EQ((*cancelled)->body, "null");
}

// A save dialog asks for kinds of file that the application writes; an answer of another kind
// (a launcher, a script, a program) is refused, wherever it would be written.
TEST_F(PageDialogsTest, ASaveAnswerMustBeOfTheKindAsked) {
  add_programs();
  const auto pdf = json{{"filters", json::array({{{"name", "PDF"}, {"extensions", {"pdf"}}}})}};
  auto saved = show(DialogKind::Save, pdf);
  // The messages show the order of the checks. /bin/ls lacks the ending as well, yet is refused
  // for its folder, so places are judged before kinds. The kind is read from the resolved path:
  // link-launcher.pdf ends in .pdf but leads to launch.desktop. "pdf" without a dot is a name, not
  // an ending.
  struct Case {
    std::string answer;
    std::string error;
  } refused[] = {
      {h("/Desktop/launch.desktop"), "This dialog saves a PDF: choose a name that ends in .pdf"},
      {h("/Docs/book.bookproject"), "This dialog saves a PDF: choose a name that ends in .pdf"},
      {h("/Docs/pdf"), "This dialog saves a PDF: choose a name that ends in .pdf"},
      {h("/Docs/.pdf"), "Hidden files and settings folders cannot be chosen: " + h("/Docs/.pdf")},
      {h("/Docs/link-launcher.pdf"), "This dialog saves a PDF: choose a name that ends in .pdf"},
      {h("/bin/ls"), "Nothing is saved in a folder of programs or launchers: " + h("/bin/ls")},
  };
  // Every row answers the same dialog, which works because a refusal leaves it waiting under id 1.
  for (const Case& c : refused) EXPECT_EQ(answer(1, c.answer)["error"], c.error) << c.answer;
  EXPECT_FALSE(*saved);
  // The ending is matched without regard to case, and the name is kept as the user spelled it.
  EXPECT_EQ(answer(1, h("/Docs/Book.PDF"))["ok"], true);
  EXPECT_EQ((*saved)->body, json(h("/Docs/Book.PDF")).dump());

  // A dialog that asks only for kinds the application never saves takes no answer at all.
  auto launcher = show(DialogKind::Save, {{"filters", json::array({{{"name", "Launcher"}, {"extensions", {"desktop"}}}})}});
  EXPECT_EQ(answer(2, h("/Desktop/launch.desktop"))["error"], "Folivra saves no file of the kind this dialog asks for");
  // Cancelling still works here; without it nothing the page sends could end such a dialog.
  EXPECT_EQ(answer(2, nullptr)["ok"], true);
}

TEST(SaveKinds, TheFiltersOfADialogNameWhatItSaves) {
  // Joins the extensions in the order they are returned, each followed by a space, so the expected
  // strings end in one.
  const auto extensions = [](const json& args) {
    std::string out;
    for (const SaveKind& k : save_kinds_asked(args)) out += std::string(k.extension) + " ";
    return out;
  };
  const std::string every = "bookproject pdf epub docx txt ";
  EXPECT_EQ(extensions(json::object()), every);
  // A "*" asks for anything, which means every kind the application saves, just as having no
  // filters does.
  EXPECT_EQ(extensions({{"filters", json::array({{{"extensions", {"*"}}}})}}), every);
  // The result follows the filter's order and is in lower case. "md" is no known kind, 3 is no
  // string and "x" is no filter object; each is skipped without spoiling the rest.
  EXPECT_EQ(extensions({{"filters", json::array({{{"extensions", {"TXT", "md", "pdf", 3}}}, "x"})}}), "txt pdf ");
  // Filters that name only unknown kinds give an empty list, not the full one. Falling back to
  // every kind here would let a dialog for launchers accept other files.
  EXPECT_EQ(extensions({{"filters", json::array({{{"extensions", {"desktop", "sh"}}}})}}), "");
  // No value means no objection. The file does not exist, so the path is judged by its text alone.
  EXPECT_EQ(save_kind_refusal("/h/a.txt", save_kinds_asked({{"filters", json::array({{{"extensions", {"pdf", "txt"}}}})}})),
            std::nullopt);
  // Only the last ending counts, so a.txt.sh is a script and not a text.
  EXPECT_EQ(save_kind_refusal("/h/a.txt.sh", save_kinds_asked(json::object())),
            "This dialog saves a project, a PDF, an EPUB, a Word document or a text: choose a name that ends in "
            ".bookproject, .pdf, .epub, .docx or .txt");
}

TEST_F(PageDialogsTest, WithoutAPageOrBeyondTheLimitDialogsEnd) {
  std::vector<std::shared_ptr<std::optional<CommandAnswer>>> shown;
  // The bound is inclusive, so this shows one dialog more than may wait, and only the first has to
  // give way.
  for (std::size_t i = 0; i <= PageDialogs::kMaxWaiting; ++i) shown.push_back(show(DialogKind::Open, json::object()));
  ASSERT_TRUE(*shown.front()) << "the oldest waiting dialog is withdrawn as cancelled";
  EXPECT_EQ((*shown.front())->body, "null");
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_FALSE(*shown[i]);

  stream_.reset();
  // With the last subscription gone nobody could answer, so the callback runs at once and with ok
  // false. That sets it apart from a cancelled dialog, which is ok with a null body.
  auto lonely = show(DialogKind::Save, json::object());
  ASSERT_TRUE(*lonely);
  EXPECT_FALSE((*lonely)->ok);
  EXPECT_EQ((*lonely)->body, "No page is open to show the dialog");
}

TEST_F(PageDialogsTest, ListsForThePage) {
  // Without a path the listing starts at home.
  const json home = dialogs_->list(json::object());
  ASSERT_EQ(home["ok"], true) << home.dump();
  EXPECT_EQ(home["value"]["path"], home_.string());
  EXPECT_EQ(home["value"]["parent"], nullptr);
  EXPECT_EQ(home["value"]["roots"], (json::array({{{"name", "Home"}, {"path", home_.string()}},
                                                  {{"name", "Documents"}, {"path", (home_ / "Docs").string()}}})));
  EXPECT_EQ(home["value"]["entries"][0], (json{{"name", "Docs"}, {"folder", true}}));
  EXPECT_EQ(dialogs_->list({{"path", h("/sub")}})["value"]["parent"], home_.string());
  // The whole object is compared, so a refusal carries no value beside its error.
  EXPECT_EQ(dialogs_->list({{"path", "/etc"}}),
            (json{{"ok", false}, {"error", "Outside your home folder: /etc"}}));
  EXPECT_EQ(dialogs_->list({{"path", 3}})["error"], "`path` must be a string");
}

}  // namespace
}  // namespace folivra::shell
