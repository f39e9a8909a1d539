#include "archive_checks.h"

#include <nlohmann/json.hpp>

#include "commands/image_store.h"
#include "commands/project_archive.h"
#include "fuzz_check.h"

namespace folivra::fuzz {
namespace {

using Json = nlohmann::json;

// Pictures compared by their bytes: every data URL in a chapter becomes the path that a save
// names it by (the digest of its bytes). A picture written otherwise than a save writes it
// (white space in its Base64, "image/jpg") comes back from a save and a load the same picture
// in the canonical form.
Json pictures_by_bytes(Json document) {
  if (!document.is_object() || !document.contains("chapters") || !document["chapters"].is_array()) return document;
  for (Json& chapter : document["chapters"]) {
    if (!chapter.is_object()) continue;
    const auto content = chapter.find("content");
    if (content != chapter.end() && content->is_string()) *content = extract_project_images(content->get<std::string>()).html;
  }
  return document;
}

}  // namespace

void check_loaded_project(std::string_view text) {
  const Json loaded = Json::parse(text, nullptr, false);
  FUZZ_CHECK(!loaded.is_discarded());
  FUZZ_CHECK(loaded.dump() == text);  // compact, members sorted
  if (!loaded.is_object()) return;
  FUZZ_CHECK(loaded.contains("chapters") && loaded["chapters"].is_array());
  const auto archive = encode_project_archive(text);
  if (!archive) return;  // ids that cannot name entries and the like are refused on save
  const auto again = decode_project_archive(*archive);
  FUZZ_CHECK(again.has_value());
  Json expected = loaded;
  expected["appVersion"] = "1.0.0";
  FUZZ_CHECK(pictures_by_bytes(Json::parse(*again)) == pictures_by_bytes(std::move(expected)));
}

void check_page_form(std::string_view archive, std::string_view inlined) {
  const auto page = decode_project_archive(archive, LoadedPictures::Apart);
  FUZZ_CHECK(page.has_value());
  Json expected = Json::parse(inlined);
  Json got = Json::parse(*page);
  if (!expected.is_object()) {
    FUZZ_CHECK(got == expected);
    return;
  }
  const Json pictures = got["pictures"];
  const std::string marker = pictures["marker"];
  for (Json& chapter : got["chapters"]) {
    if (!chapter.is_object() || !chapter.contains("content") || !chapter["content"].is_string()) continue;
    std::string html = chapter["content"];
    for (std::size_t at = html.find(marker); at != std::string::npos; at = html.find(marker, at)) {
      const std::size_t end = html.find('"', at);
      FUZZ_CHECK(end != std::string::npos);
      const std::string path = html.substr(at + marker.size(), end - at - marker.size());
      FUZZ_CHECK(pictures["urls"].contains(path));
      const std::string url = pictures["urls"][path];
      html.replace(at, end - at, url);
      at += url.size();
    }
    chapter["content"] = html;
  }
  got.erase("pictures");
  expected.erase("pictures");
  FUZZ_CHECK(got == expected);
}

}  // namespace folivra::fuzz
