// Writes seed corpora for the project targets, made with the encoder itself and with the
// stored-ZIP writer, after the documents and archives of the back end's tests:
//   OUT_DIR/project_document  document texts as the user interface sends them
//   OUT_DIR/archive_bytes     .bookproject files (deflated as saved, and stored)
//   OUT_DIR/archive_entries   entry lists in the archive_entries harness format
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "commands/image_store.h"
#include "commands/project_archive.h"
#include "lib/sha256.h"
#include "stored_zip.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Builds sample documents and archive entry lists in memory and writes them out as numbered seed
// files. Each document is saved as JSON text and also run through the project encoder to give a
// real archive. Texts meant to be refused are saved as text only. Each entry list is written
// twice, once in the harness's text format and once as a stored ZIP. Any failed write or failed
// encoding ends the program with status 1, leaving the files written so far.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so this one test also catches a path
  // that could not be opened.
  if (!out) {
    std::fprintf(stderr, "make_archive_seeds: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_archive_seeds OUT_DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  // Directories that already exist are fine, so the tool can run again over the same OUT_DIR;
  // files of the same name are overwritten.
  for (const char* dir : {"project_document", "archive_bytes", "archive_entries"}) fs::create_directories(out / dir);

  // Only the leading signature bytes are real: enough to be recognised as PNG or JPEG by
  // signature, but with no picture data to decode.
  const std::string png = "\x89PNG\r\n\x1a\nfake";
  const std::string jpeg = "\xff\xd8\xff\xe0 not really";
  const std::string png_url = folivra::make_data_url("image/png", png);
  // "data:image/jpeg;base64," is 23 characters long, so substr(23) keeps just the base64 payload
  // and puts it behind the alternative type name image/jpg.
  const std::string jpg_url = "data:image/jpg;base64," + folivra::make_data_url("image/jpeg", jpeg).substr(23);
  // The name is computed from the bytes, so the archives below can refer to this picture and store
  // it under a matching path.
  const std::string png_path = "images/" + folivra::image_file_name(png, "png");

  // nlohmann reads a braced list as an object when every element is itself a two-element list
  // starting with a string, and as an array otherwise. So the settings become an object, while
  // {"b", "a", "t"} becomes an array. Keep this in mind when adding braces.
  const std::vector<Json> documents = {
      {{"chapters", Json::array()}},
      {{"appVersion", "0.5.3"},
       {"activeChapterId", "b"},
       {"chapterOrder", {"b", "a", "t"}},
       {"lastExportedPdf", nullptr},
       {"metadata", {{"title", "Leaves"}, {"cover", {{"data", "AAAA"}}}}},
       {"projectSettings", {{"zeta", 1}, {"Alpha", 2.5}}},
       {"chapters",
        {{{"id", "a"}, {"title", "Première"}, {"content", "<p>x</p><img src=\"" + png_url + "\">"}, {"trashed", false}},
         {{"id", "b"},
          {"title", "Two"},
          {"content", "<img src='" + jpg_url + "'><img data-src=\"images/x.png\" src=\"" + png_url + "\">"},
          {"settings", {{"startPage", "recto"}, {"dropCap", true}}}},
         {{"id", "t"}, {"title", "Old"}, {"content", "<p>gone</p>"}, {"trashed", true}}}}},
      {{"chapters", {{{"id", "part-1/ch-2"}, {"content", "<IMG SRC = '" + png_url + "' >"}}}}},
      {{"chapterOrder", {"B", 7, "nobody", "A", "B"}},
       {"chapters", {{{"id", "A"}, {"content", ""}}, {{"id", "B"}, {"content", ""}, {"v", {1, 2.5, -3}}}}}},
  };
  int n = 0;
  for (const Json& document : documents) {
    const std::string text = document.dump();
    write_file(out / "project_document" / ("doc" + std::to_string(n) + ".json"), text);
    // These documents must all encode: a refusal here stops the whole run, unlike the texts in the
    // refused list, which are never passed to the encoder.
    auto archive = folivra::encode_project_archive(text);
    if (!archive) {
      std::fprintf(stderr, "make_archive_seeds: %s\n", archive.error().c_str());
      return 1;
    }
    write_file(out / "archive_bytes" / ("saved" + std::to_string(n) + ".bookproject"), *archive);
    ++n;
  }
  // Documents that the encoder refuses, from its error cases.
  const std::vector<std::string> refused = {
      "not json", "[]", "{\"chapters\":null}", R"({"chapters":[{"id":"same"},{"id":"same"}]})",
      R"({"chapters":[{"id":"../escape"}]})", R"({"chapters":[{"id":"a//b"},{"title":"no id"}]})", R"({"chapters":[{"id":"A"}]})",
      std::string(40, '[') + std::string(40, ']')};
  // n carries on from the four documents above, so these files run from refused4 to refused11.
  for (const std::string& text : refused) {
    write_file(out / "project_document" / ("refused" + std::to_string(n++) + ".json"), text);
  }

  // Entries is a list of pairs rather than a map, so order and duplicates survive. The first
  // archive relies on that: png_path occurs twice with different bytes, and the id "B" is claimed
  // by two chapter files.
  const std::vector<Entries> archives = {
      {{"project.json", R"({"chapterOrder":["B",7,"nobody","A","B"],"chapters":"replaced","z":{"b":1,"a":2}})"},
       {"chapters/", ""},
       {"chapters/A.json", R"({"id":"A","content":"<img src=\")" + png_path + R"(\">"})"},
       {"chapters/file-name.json", R"({"id":"B","v":1})"},
       {"chapters/B.json", R"({"id":"B","v":2,"content":"<img src=\"images/)" + std::string(64, '0') + R"(.png\">"})"},
       {"chapters/broken.json", "{not json"},
       {"chapters/noid.json", R"({"id":5})"},
       {png_path, png},
       {png_path, png + "again"}},
      {{"project.json", "[1,2]"}, {"chapters/a.json", R"({"id":"a"})"}},
      {{"project.json", "{}"}, {"images/", ""}, {png_path, png}},
      {{"project.json", "{\"a\":\"\xff\"}"}},
      {{"x/project.json", "{}"}},
      {{"project.json", "{}"}, {"chapters/../../x.json", "{}"}},
      {{"project.json", "{}"}, {"images/cat.png", "x"}},
      {{"project.json", R"({"chapterOrder":["deep/er"]})"},
       {"chapters/deep/er.json", R"({"id":"deep/er","content":"<img src='images/)" + png_path.substr(7) + R"('>"})"},
       {png_path, png}},
  };
  // Restarting at 0 overwrites nothing in archive_bytes, because the encoder's files begin with
  // "saved" and these with "stored". Equal numbers in entries and stored files mean the same entry
  // list.
  n = 0;
  for (const Entries& entries : archives) {
    write_file(out / "archive_entries" / ("entries" + std::to_string(n) + ".txt"), folivra::fuzz::join_entries(entries));
    write_file(out / "archive_bytes" / ("stored" + std::to_string(n) + ".bookproject"), folivra::fuzz::stored_zip(entries));
    ++n;
  }
  return 0;
}
