// Fixture books exported end to end and checked with epubcheck: every theme, both
// variants, with and without cover, pictures, scene breaks, drop caps, front and back
// matter, a sparse book (blank title and language, nothing listed in the contents,
// theme strings that try to break out of the stylesheet), and a book whose chapters attack
// the page (handlers, scripted links, embedded documents, forms, foreign pictures), and one whose
// notes hold lists inside their paragraphs.

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <nlohmann/json.hpp>

#include "lib/dispatcher.h"
#include "epub_test_support.h"

namespace folivra::epub {
namespace {

using namespace testing;

constexpr const char* kEpubcheckJar = "/usr/share/java/epubcheck.jar";

struct Book {
  std::string name;
  std::string theme;
  std::string variant;
  std::string cover;  // "", "png" or "jpeg"
  std::string chapters;
  std::string metadata;
};

struct CheckResult {
  int status = -1;
  std::string output;
};

CheckResult run_epubcheck(const std::filesystem::path& epub) {
  CheckResult result;
  const std::string command =
      std::string("java -XX:TieredStopAtLevel=1 -XX:+UseSerialGC -jar ") + kEpubcheckJar + " '" + epub.string() + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  result.status = pclose(pipe);
  return result;
}

std::string theme_json(const std::string& name) {
  return nlohmann::json::parse(fixture("themes.json")).at(name).dump();
}

// Strings that would end a declaration, a rule, the inline <style> element or a CSS string.
std::string hostile_theme() {
  auto theme = nlohmann::json::parse(theme_json("thriller"));
  theme["bodyFamily"] = "'Raleway', serif; } body { color: red } </style> & <b>";
  theme["paragraphIndent"] = "1em /* open comment";
  theme["headingAlign"] = "left\"";
  theme["sceneBreak"] = "\" } \\";
  theme["dropCapEnabled"] = true;
  theme["dropCapColor"] = "red; } p { x: y";
  return theme.dump();
}

// A chapter whose notes hold lists and items inside their paragraphs, as the editor may write.
std::string notes_chapters() {
  const nlohmann::json chapters = nlohmann::json::array(
      {{{"id", "n1"},
        {"title", "Notes inside out"},
        {"type", "body"},
        {"content",
         "<p>One<sup>1</sup>, two<sup>2</sup>, three<sup>3</sup>, four<sup>4</sup>.</p><h3>Notes</h3>"
         "<ol><li><p>First, in steps:<ul><li>a step</li><li>another</li></ul> and after.</p></li>"
         "<li><p>Second <li>Third, inside the second's paragraph</li></p></li>"
         "<li>Fourth</li></li></ol>"}}});
  return chapters.dump();
}

TEST(EpubCheck, FixtureBooksPassEpubcheck) {
  ASSERT_TRUE(std::filesystem::exists(kEpubcheckJar)) << "epubcheck is installed by scripts/install-deps";
  const std::string novel = novel_chapters();
  const std::string novel_metadata = fixture("novel.metadata.json");
  std::vector<Book> books = {
      {"classic-kdp-png", theme_json("classic"), "kdp", "png", novel, novel_metadata},
      {"literary-d2d-jpeg", theme_json("literary"), "d2d", "jpeg", novel, novel_metadata},
      {"romantic-kdp", theme_json("romantic"), "kdp", "", novel, novel_metadata},
      {"modern-d2d", theme_json("modern"), "d2d", "", novel, novel_metadata},
      {"minimal-d2d-jpeg", theme_json("minimal"), "d2d", "jpeg", novel, novel_metadata},
      {"sparse-kdp", hostile_theme(), "kdp", "", fixture("sparse.chapters.json"),
       fixture("sparse.metadata.json")},
      {"hostile-kdp", theme_json("classic"), "kdp", "png", hostile_chapters(), novel_metadata},
      {"notes-d2d", theme_json("modern"), "d2d", "", notes_chapters(), novel_metadata},
  };
  TempDir dir;
  std::vector<std::filesystem::path> files;
  for (const Book& book : books) {
    const std::string path = (dir.path() / "out" / (book.name + ".epub")).string();
    nlohmann::json args = {{"path", path},           {"chapters", book.chapters},
                           {"metadata", book.metadata}, {"theme", book.theme},
                           {"variant", book.variant},   {"coverMime", nullptr}};
    if (book.cover == "png") {
      args["coverBase64"] = base64(make_png(60, 90));
      args["coverMime"] = "image/png";
    } else if (book.cover == "jpeg") {
      args["coverBase64"] = base64(make_jpeg(60, 90));
      args["coverMime"] = "image/jpeg";
    }
    // Through the real dispatcher, as `folivra invoke export_epub` runs it.
    const CommandAnswer answer = invoke_command("export_epub", args.dump());
    ASSERT_TRUE(answer.ok) << book.name << ": " << answer.body;
    EXPECT_EQ(answer.body, "\"ok\"");
    files.push_back(path);
  }
  // One JVM per package, all at once; the checker spends its time starting up, so the
  // quick-start compiler settings matter more than peak speed.
  std::vector<std::future<CheckResult>> checks;
  for (const auto& file : files)
    checks.push_back(std::async(std::launch::async, run_epubcheck, file));
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const CheckResult result = checks[i].get();
    EXPECT_EQ(result.status, 0) << books[i].name << "\n" << result.output;
    EXPECT_NE(result.output.find("0 fatals / 0 errors"), std::string::npos)
        << books[i].name << "\n" << result.output;
  }
}

}  // namespace
}  // namespace folivra::epub
