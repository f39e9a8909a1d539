#include "commands/draft_document.h"

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "commands/project.h"
#include "lib/json_limits.h"

namespace folivra {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr std::string_view kFileRef = "file/";
constexpr std::string_view kPageRef = "page/";

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '/';
}

// Every `marker` + name in `html`, the name up to the closing double quote, handed to `url_of`
// for what replaces both (an empty source when it has nothing).
template <typename UrlOf>
std::string put_pictures_back(std::string_view html, std::string_view marker, UrlOf url_of) {
  if (marker.empty() || html.find(marker) == std::string_view::npos) return std::string(html);
  std::string out;
  out.reserve(html.size());
  std::size_t pos = 0;
  for (std::size_t at = html.find(marker); at != std::string_view::npos; at = html.find(marker, pos)) {
    out.append(html.substr(pos, at - pos));
    const std::size_t begin = at + marker.size();
    const std::size_t end = std::min(html.find('"', begin), html.size());
    if (std::optional<std::string> url = url_of(html.substr(begin, end - begin))) out += *url;
    pos = end;
  }
  out.append(html.substr(pos));
  return out;
}

std::expected<Json, std::string> parse_object(std::string_view text, std::string_view what) {
  if (auto fits = check_json_limits(text, kMaxJsonDepth, kMaxJsonValues); !fits) {
    return std::unexpected(std::string(what) + " is too large: " + fits.error());
  }
  Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_object()) return std::unexpected(std::string(what) + " is not a project document");
  return parsed;
}

}  // namespace

std::expected<std::string, std::string> assemble_draft(std::string_view changes, std::string_view marker,
                                                       const std::optional<fs::path>& project,
                                                       const fs::path& pictures_folder, PagePicture page_picture) {
  auto draft = parse_object(changes, "the kept typing");
  if (!draft) return std::unexpected(draft.error());

  // The file as it is now, its pictures apart: each chapter's HTML names them after the file's
  // own marker.
  Json file = Json::object();
  if (project) {
    std::error_code error;
    if (fs::is_regular_file(*project, error)) {
      auto text = read_project_archive(*project, LoadedPictures::Apart, DamagedEntries::PassOver);
      if (!text) return std::unexpected("the project file could not be read: " + text.error());
      auto parsed = parse_object(*text, "the project file");
      if (!parsed) return std::unexpected(parsed.error());
      file = std::move(*parsed);
    }
  }
  const Json no_urls = Json::object();
  const Json& pictures = file.contains("pictures") && file["pictures"].is_object() ? file["pictures"] : no_urls;
  const Json& urls = pictures.contains("urls") && pictures["urls"].is_object() ? pictures["urls"] : no_urls;
  const std::string file_marker = pictures.value("marker", std::string());
  const auto file_url = [&](std::string_view name) -> std::optional<std::string> {
    const auto it = urls.find(std::string(name));
    if (it == urls.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };

  std::map<std::string, Json, std::less<>> file_chapters;
  if (file.contains("chapters") && file["chapters"].is_array()) {
    for (Json& chapter : file["chapters"]) {
      if (!chapter.is_object() || !chapter.contains("id") || !chapter["id"].is_string()) continue;
      if (chapter.contains("content") && chapter["content"].is_string()) {
        chapter["content"] = put_pictures_back(chapter["content"].get_ref<const std::string&>(), file_marker, file_url);
      }
      std::string id = chapter["id"].get<std::string>();
      file_chapters.insert_or_assign(std::move(id), std::move(chapter));
    }
  }

  const auto draft_url = [&](std::string_view ref) -> std::optional<std::string> {
    if (ref.starts_with(kFileRef)) return file_url(ref.substr(kFileRef.size()));
    if (ref.starts_with(kPageRef)) return page_picture(pictures_folder, ref.substr(kPageRef.size()));
    return std::nullopt;
  };
  std::map<std::string, Json, std::less<>> changed;
  if (draft->contains("chapters") && (*draft)["chapters"].is_array()) {
    for (Json& chapter : (*draft)["chapters"]) {
      if (!chapter.is_object() || !chapter.contains("id") || !chapter["id"].is_string()) continue;
      if (chapter.contains("content") && chapter["content"].is_string()) {
        chapter["content"] = put_pictures_back(chapter["content"].get_ref<const std::string&>(), marker, draft_url);
      }
      std::string id = chapter["id"].get<std::string>();
      changed.insert_or_assign(std::move(id), std::move(chapter));
    }
  }

  // The chapters in the page's order: its own where it changed them, else the file's.
  Json chapters = Json::array();
  if (draft->contains("chapterOrder") && (*draft)["chapterOrder"].is_array()) {
    for (const Json& id : (*draft)["chapterOrder"]) {
      if (!id.is_string()) continue;
      const std::string& key = id.get_ref<const std::string&>();
      if (auto it = changed.find(key); it != changed.end()) {
        chapters.push_back(std::move(it->second));
        changed.erase(it);
      } else if (auto kept = file_chapters.find(key); kept != file_chapters.end()) {
        chapters.push_back(std::move(kept->second));
        file_chapters.erase(kept);
      }
    }
  }
  for (auto& [id, chapter] : changed) chapters.push_back(std::move(chapter));

  Json whole = std::move(*draft);
  whole["chapters"] = std::move(chapters);
  if (whole.value("coverFromFile", false)) {
    if (!whole.contains("metadata") || !whole["metadata"].is_object()) whole["metadata"] = Json::object();
    const bool has_cover = file.contains("metadata") && file["metadata"].is_object() && file["metadata"].contains("cover");
    whole["metadata"]["cover"] = has_cover ? std::move(file["metadata"]["cover"]) : Json();
  }
  whole.erase("coverFromFile");
  return whole.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<std::string> draft_picture_names(std::string_view changes, std::string_view marker) {
  std::set<std::string, std::less<>> names;
  if (marker.empty()) return {};
  const std::string prefix = std::string(marker) + std::string(kPageRef);
  for (std::size_t at = changes.find(prefix); at != std::string_view::npos; at = changes.find(prefix, at + 1)) {
    std::size_t end = at + prefix.size();
    while (end < changes.size() && is_name_char(changes[end]) && changes[end] != '/') ++end;
    names.emplace(changes.substr(at + prefix.size(), end - at - prefix.size()));
  }
  return {names.begin(), names.end()};
}

}  // namespace folivra
