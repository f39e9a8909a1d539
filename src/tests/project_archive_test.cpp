#include "commands/project_archive.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <set>

#include "commands/image_store.h"
#include "commands/project_damage.h"
#include "lib/base64.h"
#include "lib/json_limits.h"
#include "lib/sha256.h"
#include "page_pictures.h"
#include "test_images.h"
#include "test_zip.h"

namespace folivra {
namespace {

using Json = nlohmann::json;

std::string encode(const Json& document) {
  auto archive = encode_project_archive(document.dump());
  if (!archive) ADD_FAILURE() << archive.error();
  return archive.value_or("");
}

Json decode(std::string_view archive) {
  auto text = decode_project_archive(archive);
  if (!text) ADD_FAILURE() << text.error();
  return text ? Json::parse(*text) : Json();
}

std::string hex(std::string_view bytes) { return sha256_hex(bytes); }

struct Fixture {
  std::string png = test::encode_png(test::gradient(5, 4, 4));
  std::string jpeg = test::encode_jpeg(test::gradient(6, 6, 3));
  std::string png_url = make_data_url("image/png", png);
  std::string jpg_url = "data:image/jpg;base64," + base64_encode(jpeg);

  Json document() const {
    return {
        {"appVersion", "0.5.3"},
        {"activeChapterId", "b"},
        {"activeThemeId", "classic"},
        {"chapterOrder", {"b", "a", "t"}},
        {"lastExportedEpub", nullptr},
        {"lastExportedPdf", nullptr},
        {"metadata", {{"title", "Leaves"}, {"cover", {{"data", "AAAA"}}}}},
        {"projectSettings", {{"zeta", 1}, {"Alpha", 2.5}}},
        {"chapters",
         {{{"id", "a"}, {"title", "Première"}, {"content", "<p>x</p><img src=\"" + png_url + "\">"}, {"trashed", false}},
          {{"id", "b"},
           {"title", "Two"},
           {"content", "<img src='" + jpg_url + "'><img src=\"" + png_url + "\">"},
           {"settings", {{"startPage", "recto"}, {"dropCap", true}}}},
          {{"id", "t"}, {"title", "Old"}, {"content", "<p>gone</p>"}, {"trashed", true}}}},
    };
  }
};

TEST(ProjectArchive, WritesTheDocumentedLayout) {
  const Fixture f;
  const std::string zip = encode(f.document());
  const auto entries = test::central_directory(zip);
  const std::string png_path = "images/" + hex(f.png) + ".png";
  const std::string jpg_path = "images/" + hex(f.jpeg) + ".jpg";
  std::vector<std::string> images = {png_path, jpg_path};
  std::sort(images.begin(), images.end());
  const std::vector<std::string> expected_names = {"project.json", "chapters/a.json", "chapters/b.json",
                                                   "chapters/t.json", images[0], images[1]};
  ASSERT_EQ(entries.size(), expected_names.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, expected_names[i]);
    EXPECT_EQ(entries[i].method, i < 4 ? 8 : 0) << entries[i].name;
    EXPECT_EQ(entries[i].dos_date, 0x0021);
    EXPECT_EQ(entries[i].dos_time, 0x0000);
    EXPECT_EQ(entries[i].external_attributes >> 16, 0100644u);
    EXPECT_EQ(entries[i].made_by >> 8, 3) << "Unix attributes";
    EXPECT_EQ(entries[i].flags & 1, 0) << "not encrypted";
    EXPECT_EQ(entries[i].comment_length, 0u);
  }
  EXPECT_EQ(test::archive_comment_length(zip), 0);
  EXPECT_EQ(test::zip_entry(zip, png_path), f.png);
  EXPECT_EQ(test::zip_entry(zip, jpg_path), f.jpeg);

  EXPECT_EQ(test::zip_entry(zip, "project.json"),
            "{\n"
            "  \"activeChapterId\": \"b\",\n"
            "  \"activeThemeId\": \"classic\",\n"
            "  \"appVersion\": \"1.0.0\",\n"
            "  \"chapterOrder\": [\n    \"b\",\n    \"a\",\n    \"t\"\n  ],\n"
            "  \"lastExportedEpub\": null,\n"
            "  \"lastExportedPdf\": null,\n"
            "  \"metadata\": {\n    \"cover\": {\n      \"data\": \"AAAA\"\n    },\n    \"title\": \"Leaves\"\n  },\n"
            "  \"projectSettings\": {\n    \"Alpha\": 2.5,\n    \"zeta\": 1\n  }\n"
            "}");
  EXPECT_EQ(test::zip_entry(zip, "chapters/b.json"),
            "{\"content\":\"<img src=\\\"" + jpg_path + "\\\"><img src=\\\"" + png_path +
                "\\\">\",\"id\":\"b\",\"settings\":{\"dropCap\":true,\"startPage\":\"recto\"},\"title\":\"Two\"}");
  EXPECT_EQ(test::zip_entry(zip, "chapters/a.json"),
            "{\"content\":\"<p>x</p><img src=\\\"" + png_path + "\\\">\",\"id\":\"a\",\"title\":\"Première\",\"trashed\":false}");
}

TEST(ProjectArchive, RoundTripGivesTheDocumentBack) {
  const Fixture f;
  const Json loaded = decode(encode(f.document()));
  Json expected = f.document();
  expected["appVersion"] = "1.0.0";
  const std::string png_back = "\"" + f.png_url + "\"";
  const std::string jpg_back = "\"data:image/jpeg;base64," + base64_encode(f.jpeg) + "\"";
  expected["chapters"] = Json::array({
      {{"id", "b"},
       {"title", "Two"},
       {"content", "<img src=" + jpg_back + "><img src=" + png_back + ">"},
       {"settings", {{"startPage", "recto"}, {"dropCap", true}}}},
      {{"id", "a"}, {"title", "Première"}, {"content", "<p>x</p><img src=" + png_back + ">"}, {"trashed", false}},
      {{"id", "t"}, {"title", "Old"}, {"content", "<p>gone</p>"}, {"trashed", true}},
  });
  EXPECT_EQ(loaded, expected);
  // Compact text with sorted members.
  EXPECT_EQ(decode_project_archive(encode(f.document())).value(), expected.dump());

  // Empty chapter list: one entry, and an empty list back.
  const std::string empty = encode({{"chapters", Json::array()}});
  EXPECT_EQ(test::central_directory(empty).size(), 1u);
  EXPECT_EQ(decode(empty), (Json{{"appVersion", "1.0.0"}, {"chapters", Json::array()}}));
}

TEST(ProjectArchive, EncodeFailures) {
  const auto chapters = [](Json list) { return Json{{"chapters", std::move(list)}}.dump(); };
  struct Case {
    std::string document;
    std::string message;  // exact, or a prefix when it ends in ": "
  };
  const Case cases[] = {
      {"not json", "Invalid project data: "},
      {std::string(300, '[') + std::string(300, ']'), "Invalid project data: nesting deeper than 256 levels"},
      {"[]", "Missing `chapters` array"},
      {"{}", "Missing `chapters` array"},
      {"{\"chapters\":null}", "`chapters` is not an array"},
      {"{\"chapters\":{}}", "`chapters` is not an array"},
      {chapters({{{"id", "ok"}, {"content", ""}}, {{"id", 7}}}), "Chapter is missing `id`"},
      {chapters({{{"title", "no id"}}}), "Chapter is missing `id`"},
      {chapters({"plain text"}), "Chapter is missing `id`"},
      {chapters({{{"id", "same"}, {"content", ""}}, {{"id", "same"}, {"content", ""}}}), "ZIP error: "},
      // A load would open it empty, or read it as damaged.
      {chapters({{{"id", "a"}}}), "Chapter \"a\" has no text: its `content` is not a string"},
      {chapters({{{"id", "a"}, {"content", 5}}}), "Chapter \"a\" has no text: its `content` is not a string"},
      {chapters({{{"id", ""}}}), "Chapter `id` cannot name an archive entry: \"\""},
      {chapters({{{"id", "../escape"}}}), "Chapter `id` cannot name an archive entry: \"../escape\""},
      {chapters({{{"id", "a//b"}}}), "Chapter `id` cannot name an archive entry: \"a//b\""},
      {chapters({{{"id", "/abs"}}}), "Chapter `id` cannot name an archive entry: \"/abs\""},
      {chapters({{{"id", "a\\b"}}}), "Chapter `id` cannot name an archive entry: \"a\\\\b\""},
      {chapters({{{"id", "line\nbreak"}}}), "Chapter `id` cannot name an archive entry: \"line\\nbreak\""},
      {chapters({{{"id", "x/."}}}), "Chapter `id` cannot name an archive entry: \"x/.\""},
  };
  for (const Case& c : cases) {
    const auto result = encode_project_archive(c.document);
    ASSERT_FALSE(result.has_value()) << c.document.substr(0, 80);
    if (c.message.ends_with(": ")) {
      EXPECT_TRUE(result.error().starts_with(c.message)) << result.error();
    } else {
      EXPECT_EQ(result.error(), c.message);
    }
  }
  // An id with a slash is a deeper entry name, which is fine.
  const std::string deep = encode({{"chapters", {{{"id", "part-1/ch-2"}, {"content", ""}}}}});
  EXPECT_EQ(test::central_directory(deep).at(1).name, "chapters/part-1/ch-2.json");
  EXPECT_EQ(decode(deep)["chapters"][0]["id"], "part-1/ch-2");
}

TEST(ProjectArchive, DecodeFailures) {
  const std::string project = "{\"chapterOrder\":[]}";
  const std::string png_name = "images/" + hex("x") + ".png";
  std::string bad_method = test::make_zip({{"project.json", project}, {png_name, "picture"}});
  test::patch_method(bad_method, 1, 97);
  std::string too_large = test::make_zip({{"project.json", project}, {png_name, "picture"}});
  test::patch_uncompressed_size(too_large, 1, 300u << 20);
  // Re-zipped by another program, with a packing method or an encryption this reader lacks.
  std::string lzma = test::make_zip({{"project.json", project, true}});
  test::patch_method(lzma, 0, 14);
  std::string encrypted = test::make_zip({{"project.json", project}});
  for (const std::size_t flags_at : {test::central_directory(encrypted)[0].central_offset + 8, std::size_t{6}}) {
    test::put16(encrypted, flags_at, 1);
  }
  std::vector<test::ZipInput> many{{"project.json", project}};
  for (int i = 0; i < 5; ++i) many.push_back({"images/" + hex(std::to_string(i)) + ".png", "p"});
  std::string too_much = test::make_zip(many);
  for (std::size_t i = 1; i <= 5; ++i) test::patch_uncompressed_size(too_much, i, 250u << 20);
  std::vector<test::ZipInput> crowd{{"project.json", project}};
  for (int i = 0; i <= 10'000; ++i) crowd.push_back({"chapters/c" + std::to_string(i) + ".json", "{}"});
  // A few hundred kilobytes of deflated "{}" that would parse into millions of values.
  std::string values_bomb = "[";
  for (std::uint64_t i = 0; i < kMaxJsonValues; ++i) values_bomb += "{},";
  values_bomb += "{}]";
  std::string half = R"({"id":"h","x":[)";
  for (std::uint64_t i = 0; i < kMaxJsonValues / 2; ++i) half += "0,";
  half += "0]}";
  // One picture of 1 MiB referred to 1100 times: 1.4 GiB of data URLs from about 1 MiB.
  const std::string bomb_bytes(1u << 20, 'p');
  const std::string bomb_picture = "images/" + hex(bomb_bytes) + ".png";
  std::string references;
  for (int i = 0; i < 1100; ++i) references += "<img src=\"" + bomb_picture + "\">";
  const std::string picture_bomb =
      test::make_zip({{"project.json", project},
                      {"chapters/c.json", Json{{"id", "c"}, {"content", references}}.dump(), true},
                      {bomb_picture, bomb_bytes}});

  struct Case {
    std::string name;
    std::string archive;
    std::string message;  // exact, or a prefix when it ends in ": "
  };
  const Case cases[] = {
      {"plain JSON", "{\"chapters\":[]}", "File is not a valid .bookproject: "},
      {"empty file", "", "File is not a valid .bookproject: the file is empty"},
      {"no project.json", test::make_zip({{"chapters/a.json", "{}"}}), "project.json missing from archive"},
      {"project.json in a folder", test::make_zip({{"x/project.json", "{}"}}), "project.json missing from archive"},
      {"not UTF-8", test::make_zip({{"project.json", "{\"a\":\"\xff\"}"}}), "Could not read project.json: "},
      {"not JSON", test::make_zip({{"project.json", "{oops"}}), "project.json is not valid JSON: "},
      {"unsupported method", bad_method,
       "The picture \u201c" + hex("x") + ".png\u201d is damaged in this file and could not be read: it is packed with "
       "method 97, a packing method that this app does not support"},
      {"project.json packed with LZMA", lzma,
       "Could not read project.json: it is packed with LZMA, a packing method that this app does not support"},
      {"project.json encrypted", encrypted, "Could not read project.json: it is encrypted, which this app does not support"},
      {"chapter outside its folder", test::make_zip({{"project.json", project}, {"chapters/../../x.json", "{}"}}),
       "File is not a valid .bookproject: unsafe entry name \"chapters/../../x.json\""},
      {"absolute name", test::make_zip({{"project.json", project}, {"/etc/cron.d/x", "{}"}}),
       "File is not a valid .bookproject: unsafe entry name \"/etc/cron.d/x\""},
      {"backslash", test::make_zip({{"project.json", project}, {"notes\\..\\x.txt", ""}}),
       "File is not a valid .bookproject: unsafe entry name \"notes\\\\..\\\\x.txt\""},
      {"drive letter", test::make_zip({{"project.json", project}, {"C:/x.txt", ""}}),
       "File is not a valid .bookproject: unsafe entry name \"C:/x.txt\""},
      {"parent in an unknown entry", test::make_zip({{"project.json", project}, {"notes/../../x", ""}}),
       "File is not a valid .bookproject: unsafe entry name \"notes/../../x\""},
      {"entry too large", too_large, "ZIP read error: entry \"" + png_name + "\" expands to more than 256 MiB"},
      {"archive too large", too_much, "ZIP read error: the archive expands to more than 1024 MiB"},
      {"too many entries", test::make_zip(crowd), "File is not a valid .bookproject: more than 10000 entries"},
      {"too many JSON values", test::make_zip({{"project.json", values_bomb, true}}),
       "File is not a valid .bookproject: more than 1000000 JSON values"},
      {"too many JSON values together", test::make_zip({{"project.json", project}, {"chapters/a.json", half, true},
                                                        {"chapters/b.json", half, true}}),
       "File is not a valid .bookproject: more than 1000000 JSON values"},
      {"pictures expanding without bound", picture_bomb,
       "File is not a valid .bookproject: its pictures expand to more than 256 MiB as data URLs in the chapters"},
  };
  for (const Case& c : cases) {
    const auto result = decode_project_archive(c.archive);
    ASSERT_FALSE(result.has_value()) << c.name;
    if (c.message.ends_with(": ")) {
      EXPECT_TRUE(result.error().starts_with(c.message)) << c.name << ": " << result.error();
    } else {
      EXPECT_EQ(result.error(), c.message) << c.name;
    }
  }
}

TEST(ProjectArchive, DecodeOrderAndTolerance) {
  const std::string png = test::encode_png(test::gradient(2, 2, 3));
  const std::string png_name = "images/" + hex(png) + ".png";
  const std::string zip = test::make_zip({
      {"project.json", R"({"chapterOrder":["B",7,"A","B"],"chapters":"replaced","z":{"b":1,"a":2}})", true},
      {"chapters/", ""},
      {"chapters/A.json", R"({"id":"A","content":"<img src=\")" + png_name + R"(\">"})", true},
      {"chapters/file-name.json", R"({"id":"B","v":2,"content":""})"},
      {"chapters/C.json", R"({"id":"C","content":""})"},
      {"chapters/again.json", R"({"id":"C","content":""})"},
      {"notes/readme.txt", "another version's entry"},
      {png_name, png},
  });
  const Json loaded = decode(zip);
  EXPECT_EQ(loaded["z"].dump(), R"({"a":2,"b":1})");
  EXPECT_FALSE(loaded.contains("damagedEntries"));
  const Json& chapters = loaded["chapters"];
  ASSERT_EQ(chapters.size(), 3u);
  EXPECT_EQ(chapters[0]["id"], "B") << "the id comes from the record, not the entry's name";
  EXPECT_EQ(chapters[1]["id"], "A");
  EXPECT_EQ(chapters[1]["content"], "<img src=\"" + make_data_url("image/png", png) + "\">");
  EXPECT_EQ(chapters[2]["id"], "C") << "unlisted chapters come after the listed ones; the same record twice is one";

  // A list of damage that a file carries is not this load's.
  const std::string carried = test::make_zip({{"project.json", R"({"damagedEntries":[{"entry":"x"}]})"}});
  EXPECT_FALSE(decode(carried).contains("damagedEntries"));

  // A picture that no chapter uses is not carried into the next save.
  const std::string unused = test::make_zip({{"project.json", "{}"}, {png_name, png}});
  EXPECT_EQ(test::central_directory(encode(decode(unused))).size(), 1u);
}

// For the page, each picture comes once however often the chapters refer to it, and the
// document it makes of them is the one an inlining load gives.
TEST(ProjectArchive, ThePageGetsEachPictureOnce) {
  const Fixture f;
  Json document = f.document();
  // Text that looks like a marked reference, and a member of the same name as the pictures'.
  const std::string forged = "folivra-picture:00000000-0000-4000-8000-000000000000/images/" + hex(f.png) + ".png";
  document["chapters"][2]["content"] = "<p>" + forged + "</p><img src="" + forged + "">";
  document["pictures"] = {{"marker", "<p>"}, {"urls", {{"x", "y"}}}};
  const std::string archive = encode(document);
  const Json inlined = decode(archive);

  const auto apart = decode_project_archive(archive, LoadedPictures::Apart);
  ASSERT_TRUE(apart.has_value()) << apart.error();
  Json page = Json::parse(*apart);
  const Json pictures = page["pictures"];
  const std::string marker = pictures["marker"];
  EXPECT_TRUE(marker.starts_with("folivra-picture:") && marker.size() > 40) << marker;
  EXPECT_NE(Json::parse(decode_project_archive(archive, LoadedPictures::Apart).value())["pictures"]["marker"], marker)
      << "a new marker for every load";
  const Json urls = {{"images/" + hex(f.png) + ".png", f.png_url},
                     {"images/" + hex(f.jpeg) + ".jpg", make_data_url("image/jpeg", f.jpeg)}};
  EXPECT_EQ(pictures["urls"], urls);
  const auto times = [](std::string_view text, std::string_view part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(times(inlined.dump(), f.png_url), 2u);
  EXPECT_EQ(times(*apart, f.png_url), 1u) << "the PNG used twice comes once";
  test::put_pictures_in(page);
  Json expected = inlined;
  expected.erase("pictures");
  EXPECT_EQ(page, expected);
}

// Entries of no known kind, written by another version or added by hand, are neither read
// nor extracted: the project opens all the same. Any "images/" entry is a picture.
TEST(ProjectArchive, UnknownEntriesAreIgnored) {
  const std::string png = test::encode_png(test::gradient(2, 2, 3));
  std::vector<test::ZipInput> inputs = {
      {"project.json", R"({"chapterOrder":["a"]})"},
      {"notes.txt", "hi"},
      {"x/project.json", R"({"wrong":true})"},
      {"thumbnails/cover.png", png},
      {"unreadable.bin", "data"},
      {"images/", ""},
      {"images/cat.png", png},
      {"chapters/a.json", R"({"id":"a","content":"<img src=\"images/cat.png\">"})"},
  };
  std::string zip = test::make_zip(inputs);
  test::patch_method(zip, 4, 97);  // never opened, so its method does not matter
  test::patch_uncompressed_size(zip, 1, 300u << 20);  // never read, so not counted
  const Json loaded = decode(zip);
  EXPECT_FALSE(loaded.contains("wrong"));
  ASSERT_EQ(loaded["chapters"].size(), 1u);
  EXPECT_EQ(loaded["chapters"][0]["content"], "<img src=\"" + make_data_url("image/png", png) + "\">");
}

// What the save writes, the load accepts: a document that the load would refuse is refused
// by the save, with a message, before anything is written.
// An order that names a chapter the document does not carry would open as a book with a chapter
// lost: the save keeps the order of what it holds, and the file opens whole.
TEST(ProjectArchive, AnOrderNamingNoChapterSavesAFileThatOpens) {
  const std::string saved = encode(Json::parse(
      R"({"chapterOrder":["B",7,"nobody","A","B"],"chapters":[{"id":"A","content":""},{"id":"B","content":"","v":[1,2.5,-3]}]})"));
  const auto loaded = decode_project_archive(saved);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  const Json project = Json::parse(*loaded);
  EXPECT_EQ(project["chapterOrder"], Json::parse(R"(["B",7,"A","B"])"));
  EXPECT_FALSE(project.contains("damagedEntries"));
  ASSERT_EQ(project["chapters"].size(), 2u);
  EXPECT_EQ(project["chapters"][0]["id"], "B");
}

TEST(ProjectArchive, ADataUrlWithoutBytesSavesAFileThatOpens) {
  const Json document = Json::parse(R"({"chapters":[{"content":"<img src=\"data:image/png;base64,\">","id":"t"}]})");
  const std::string saved = encode(document);
  EXPECT_EQ(test::central_directory(saved).size(), 2u);  // no picture entry
  const auto loaded = decode_project_archive(saved);
  ASSERT_TRUE(loaded.has_value()) << loaded.error();
  EXPECT_EQ(Json::parse(*loaded)["chapters"], document["chapters"]);
}

TEST(ProjectArchive, SaveRefusesWhatTheLoadWouldRefuse) {
  // Entries: project.json and a chapter each.
  Json chapters = Json::array();
  for (int i = 0; i < 9'999; ++i) chapters.push_back({{"id", "c" + std::to_string(i)}, {"content", ""}});
  const std::string fits = encode({{"chapters", chapters}});
  EXPECT_EQ(decode(fits)["chapters"].size(), 9'999u);
  chapters.push_back({{"id", "one-too-many"}, {"content", ""}});
  EXPECT_EQ(encode_project_archive(Json{{"chapters", chapters}}.dump()).error(),
            "Project too large to save: more than 10000 entries");

  // JSON values: a document at the limit saves and loads; one value more is refused.
  const auto document_with = [](std::uint64_t values) {
    std::string text = R"({"chapters":[{"id":"a","content":"","x":[)";
    for (std::uint64_t i = 0; i + 1 < values; ++i) text += "0,";
    return text + "0]}]}";
  };
  std::uint64_t padding = kMaxJsonValues;
  while (measure_json(document_with(padding)).values > kMaxJsonValues) padding -= 1;
  const auto at_limit = encode_project_archive(document_with(padding));
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
  EXPECT_TRUE(decode_project_archive(*at_limit).has_value());
  EXPECT_EQ(encode_project_archive(document_with(padding + 1)).error(),
            "Invalid project data: more than 1000000 JSON values");

  // Pictures: a chapter that refers to another chapter's picture by its stored path many
  // times would come back as that picture again at every reference.
  const std::string picture = test::encode_png(test::gradient(8, 8, 3)) + std::string(1u << 20, '\0');
  const std::string path = "images/" + hex(picture) + ".png";
  std::string references;
  for (int i = 0; i < 800; ++i) references += "<img src=\"" + path + "\">";
  const Json bomb = {{"chapters",
                      {{{"id", "a"}, {"content", "<img src=\"" + make_data_url("image/png", picture) + "\">"}},
                       {{"id", "b"}, {"content", references}}}}};
  EXPECT_EQ(encode_project_archive(bomb.dump()).error(),
            "Project too large to save: its pictures expand to more than 256 MiB as data URLs in the chapters");
}

// The offset of an entry's data: after its local header, name and extra field.
std::size_t data_offset(std::string_view zip, const test::CentralEntry& entry) {
  const auto get16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(zip[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
  };
  return entry.local_offset + 30 + get16(entry.local_offset + 26) + get16(entry.local_offset + 28);
}

// Flips bits of byte `at` of the name of entry `index` in the central directory only: the
// entry's local header keeps the name that was written.
void flip_central_name(std::string& zip, std::size_t index, std::size_t at, char bits) {
  zip[test::central_directory(zip).at(index).central_offset + 46 + at] ^= bits;
}

// Gives entry `index` another name of the same length, in its local header and in the central
// directory (the ZIP writer refuses to write one name twice).
void rename_entry(std::string& zip, std::size_t index, std::string_view name) {
  const test::CentralEntry e = test::central_directory(zip).at(index);
  zip.replace(e.central_offset + 46, name.size(), name);
  zip.replace(e.local_offset + 30, name.size(), name);
}

// A small book: a front chapter, two titled body chapters and an untitled one that shows a
// picture, as the sidebar shows them: "Dedication", "The Storm", "Harbour", "Chapter 3".
struct DamageFixture {
  std::string png = test::encode_png(test::gradient(2, 2, 3));
  std::string png_name = "images/" + hex(png) + ".png";
  std::string order = R"({"chapterOrder":["f","c1","c2","c3"]})";
  std::string c2 = R"({"id":"c2","title":"Harbour","type":"body","content":")" + std::string(20'000, 'x') + R"("})";

  std::vector<test::ZipInput> entries() const {
    return {{"project.json", order, true},
            {"chapters/f.json", R"({"id":"f","title":"Dedication","type":"front","content":"<p>For A.</p>"})", true},
            {"chapters/c1.json", R"({"id":"c1","title":"The Storm","type":"body","content":"<p>one</p>"})", true},
            {"chapters/c2.json", c2, true},
            {"chapters/c3.json", R"({"id":"c3","type":"body","content":"<img src=\")" + png_name + R"(\">"})", true},
            {png_name, png}};
  }
  // The book with entry `index` replaced (by `data`), left out (`index` only) or more entries added.
  std::string with(std::size_t index, std::optional<std::string> data) const {
    std::vector<test::ZipInput> list = entries();
    if (data) {
      list.at(index).data = *data;
    } else {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    }
    return test::make_zip(list);
  }
  std::string plus(std::vector<test::ZipInput> extra) const {
    std::vector<test::ZipInput> list = entries();
    for (auto& e : extra) list.push_back(std::move(e));
    return test::make_zip(list);
  }
  std::string book() const { return test::make_zip(entries()); }
};

// No part of a book is left out of a load without a word: a chapter or picture that cannot be
// read, is missing, is not a chapter, or contradicts another fails the load with a message
// that names it as the author knows it (by title, or by number where the sidebar shows one);
// asked for, the rest opens and lists what was left out. A project opened short would lose
// the rest at its next save.
TEST(ProjectArchive, DamagedProjectsAreNamedNotOpenedShort) {
  const DamageFixture f;
  const auto entry = [](const std::string& zip, std::size_t index) { return test::central_directory(zip).at(index); };
  std::string crc = f.book();
  test::put32(crc, entry(crc, 3).central_offset + 16, 0x12345678);
  test::put32(crc, entry(crc, 3).local_offset + 14, 0x12345678);
  std::string deflate = f.book();
  deflate[data_offset(deflate, entry(deflate, 3)) + 3] ^= 0x40;
  std::string size = f.book();
  test::patch_uncompressed_size(size, 3, 10);
  std::string picture = f.book();
  picture[data_offset(picture, entry(picture, 5)) + 20] ^= 0x01;
  std::string chapter_name = f.book();
  flip_central_name(chapter_name, 3, std::string("chapters/c2.json").size() - 1, 0x01);  // ".jsoo"
  std::string picture_name = f.book();
  flip_central_name(picture_name, 5, 7, 0x01);  // another digest
  const std::string flipped_picture = test::central_directory(picture_name).at(5).name;
  std::string repeated_picture = f.plus({{"images/" + std::string(64, '0') + ".png", f.png + "stray"}});
  rename_entry(repeated_picture, 6, f.png_name);
  std::string repeated_settings = f.plus({{"project.jsoN", R"({"chapterOrder":[]})"}});
  rename_entry(repeated_settings, 6, "project.json");
  const std::string unlisted = test::make_zip({{"project.json", "{}"}, {"chapters/lost.json", "{\"id\":\"\xc3\"}"}});

  const std::string chapter2 = "Chapter 2" + std::string(kDamagedPhrase);
  const std::string harbour = "The chapter \u201cHarbour\u201d" + std::string(kDamagedPhrase);
  const std::string picture3 = "A picture in Chapter 3" + std::string(kDamagedPhrase);
  const std::string settings = "The book\u2019s settings (\u201cproject.json\u201d)" + std::string(kDamagedPhrase);
  struct Case {
    std::string name;
    std::string archive;
    std::string message;  // the whole refusal, or its start when it ends in ": "
    std::string entry;    // listed in the copy
    std::size_t kept;     // chapters in the copy
    std::size_t listed = 1;  // damaged parts listed in the copy, the one above first
  };
  const Case cases[] = {
      // Its record came out whole, only its checksum differs: named by its title, not opened.
      {"CRC changed", crc, harbour + "CRC error", "chapters/c2.json", 3},
      {"deflate byte flipped", deflate, chapter2, "chapters/c2.json", 3},
      {"wrong size", size, chapter2 + "entry holds more data than its declared size", "chapters/c2.json", 3},
      {"not UTF-8", f.with(3, "{\"id\":\"c2\",\"title\":\"\xff\"}"), chapter2 + "its text is not UTF-8", "chapters/c2.json", 3},
      {"not JSON", f.with(3, R"({"id":"c2","title":"Harbour")"), chapter2 + "its text is not JSON: ", "chapters/c2.json", 3},
      {"not an object", f.with(3, R"(["c2","Harbour"])"), chapter2 + "it holds a list, not a chapter", "chapters/c2.json", 3},
      {"no string id", f.with(3, R"({"id":2,"title":"Harbour"})"), harbour + "its record has no id", "chapters/c2.json", 3},
      {"no text", f.with(3, R"({"id":"c2","title":"Harbour","type":"body"})"), harbour + "its record has no text",
       "chapters/c2.json", 3},
      {"text a number", f.with(3, R"({"id":"c2","title":"Harbour","type":"body","content":7})"),
       harbour + "its text is a number, not HTML", "chapters/c2.json", 3},
      {"missing entry", f.with(3, std::nullopt), chapter2 + "the file lacks it", "chapters/c2.json", 3},
      {"entry name flipped in the central directory", chapter_name, chapter2 + "the file lacks it", "chapters/c2.json", 3},
      {"two chapters with one id", f.plus({{"chapters/c2 copy.json", R"({"id":"c2","title":"Harbour","content":"other"})"}}),
       harbour + "the file holds another, different chapter with its id", "chapters/c2 copy.json", 4},
      {"two pictures with one name", repeated_picture,
       "The picture \u201c" + hex(f.png) + ".png\u201d" + std::string(kDamagedPhrase) + "the file holds two different pictures under its name",
       f.png_name, 4},
      {"two settings entries", repeated_settings,
       settings + "the file holds it twice, the second time otherwise", "project.json", 4},
      {"settings not an object", f.with(0, R"(["f","c1","c2","c3"])"), settings + "it holds a list, not the book\u2019s settings",
       "project.json", 4},
      {"picture damaged", picture, picture3, f.png_name, 4},
      // Its entry reads back whole, but not as the picture its name is the digest of.
      {"picture replaced", f.with(5, test::encode_png(test::gradient(2, 2, 4))),
       picture3 + "its bytes are not those of the picture saved under its name", f.png_name, 4},
      {"picture empty", f.with(5, ""), picture3 + "it is empty", f.png_name, 4},
      {"picture missing", f.with(5, std::nullopt), picture3 + "the file lacks it", f.png_name, 4},
      // Its bytes are no longer those its name is the digest of, and the chapter lacks its picture.
      {"picture name flipped in the central directory", picture_name,
       "The picture \u201c" + flipped_picture.substr(7) + "\u201d" + std::string(kDamagedPhrase) +
           "its bytes are not those of the picture saved under its name\n" + picture3 + "the file lacks it",
       flipped_picture, 4, 2},
      {"unlisted chapter", unlisted,
       "A chapter that the book\u2019s order does not list (\u201cchapters/lost.json\u201d)" + std::string(kDamagedPhrase) +
           "its text is not UTF-8",
       "chapters/lost.json", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refused = decode_project_archive(c.archive);
    ASSERT_FALSE(refused.has_value());
    if (c.message.ends_with(": ")) {
      EXPECT_TRUE(refused.error().starts_with(c.message)) << refused.error();
      EXPECT_GT(refused.error().size(), c.message.size()) << "the cause is given";
    } else {
      EXPECT_EQ(refused.error(), c.message);
    }

    const auto rest = decode_project_archive(c.archive, LoadedPictures::Inlined, DamagedEntries::PassOver);
    ASSERT_TRUE(rest.has_value()) << rest.error();
    const Json opened = Json::parse(*rest);
    EXPECT_EQ(opened["chapters"].size(), c.kept);
    ASSERT_EQ(opened["damagedEntries"].size(), c.listed) << opened["damagedEntries"].dump();
    const Json& listed = opened["damagedEntries"][0];
    EXPECT_EQ(listed["entry"], c.entry);
    // The copy names it as the refusal does (which begins with a capital).
    EXPECT_TRUE(refused.error().substr(1).starts_with(listed["name"].get<std::string>().substr(1))) << listed.dump();
    EXPECT_FALSE(listed["cause"].get<std::string>().empty());
    // A copy keeps no reference to a picture it was opened without: its next save would carry one
    // that no file holds.
    EXPECT_EQ(opened["chapters"].dump().find("images/"), std::string::npos);
  }

  // An unreadable chapter is named by the chapters around it where its number is unsure.
  EXPECT_TRUE(decode_project_archive(f.with(1, std::nullopt)).error().starts_with(
      "The chapter before \u201cThe Storm\u201d (number 1 of 4 in the book)" + std::string(kDamagedPhrase)));
  // Several damaged parts are all named, one line each.
  std::vector<test::ZipInput> short_of_two = f.entries();
  short_of_two.erase(short_of_two.begin() + 5);
  short_of_two.erase(short_of_two.begin() + 3);
  const auto several = decode_project_archive(test::make_zip(short_of_two));
  ASSERT_FALSE(several.has_value());
  EXPECT_EQ(several.error(), chapter2 + "the file lacks it\n" + picture3 + "the file lacks it");

  // Nothing damaged: no list, and the same document either way.
  const std::string sound = f.book();
  EXPECT_FALSE(decode(sound).contains("damagedEntries"));
  EXPECT_EQ(decode_project_archive(sound, LoadedPictures::Inlined, DamagedEntries::PassOver).value(),
            decode_project_archive(sound).value());
}

// Any one byte of an entry name changed in the central directory, where the reader finds the
// entries, either opens the whole book or fails with a message: never a book short of a chapter
// or a picture.
TEST(ProjectArchive, AFlippedNameByteNeverOpensABookShort) {
  const DamageFixture f;
  const std::string book = f.book();
  const std::vector<test::CentralEntry> directory = test::central_directory(book);
  int opened = 0;
  for (std::size_t index = 0; index < directory.size(); ++index) {
    for (std::size_t at = 0; at < directory[index].name.size(); ++at) {
      for (const char bits : {'\x01', '\x20', '\x80'}) {
        std::string flipped = book;
        flip_central_name(flipped, index, at, bits);
        const auto loaded = decode_project_archive(flipped);
        if (!loaded) continue;
        ++opened;
        const Json document = Json::parse(*loaded);
        std::set<std::string> ids;
        for (const Json& chapter : document["chapters"]) ids.insert(chapter["id"].get<std::string>());
        EXPECT_EQ(ids, (std::set<std::string>{"f", "c1", "c2", "c3"})) << directory[index].name << " byte " << at;
        EXPECT_NE(document["chapters"].dump().find(make_data_url("image/png", f.png)), std::string::npos)
            << directory[index].name << " byte " << at;
      }
    }
  }
  EXPECT_GT(opened, 0) << "a changed chapter file name still holds its chapter";
}

// A copy opened without its damaged parts is never saved over a file, the one it came from
// among them; under a new name it is, without the list of what it lacks.
TEST(ProjectArchive, ACopyOfADamagedFileIsNotSavedOverAFile) {
  const Json copy = {{"chapters", {{{"id", "c1"}, {"content", ""}}}}, {"damagedEntries", {{{"entry", "chapters/c2.json"}}}}};
  EXPECT_EQ(encode_project_archive(copy.dump(), DamagedCopy::Refused).error(), kDamagedCopyNotOverFile);
  const auto saved = encode_project_archive(copy.dump(), DamagedCopy::Allowed);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(test::zip_entry(*saved, "project.json").find("damagedEntries"), std::string::npos);
}

}  // namespace
}  // namespace folivra
