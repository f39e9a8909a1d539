/*
 * Rebuilds a page's whole project document from a draft of changes and, when there is one, the
 * project file it was made on. Both are parsed under the same limits, their picture references are
 * replaced by data URLs, and their chapters are sorted into two maps by id. The page's chapter
 * order then picks from those maps, the draft's chapter before the file's. What neither can supply
 * is gathered along the way and written into the result as damage, not returned as an error. A
 * separate scan lists the sent pictures a draft refers to, which keep_draft checks before it
 * stores the draft.
 */
#include "commands/draft_document.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "commands/project.h"
#include "commands/project_damage.h"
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
  // An empty marker is found at every position, so the loop below would stop advancing at the
  // first quote.
  if (marker.empty() || html.find(marker) == std::string_view::npos) return std::string(html);
  std::string out;
  out.reserve(html.size());
  std::size_t pos = 0;
  for (std::size_t at = html.find(marker); at != std::string_view::npos; at = html.find(marker, pos)) {
    out.append(html.substr(pos, at - pos));
    const std::size_t begin = at + marker.size();
    // Without a closing quote `find` gives npos, the largest value, so the name runs to the end of
    // the text. With marker `&m:`, `src="&m:page/p1"` has at 5, begin 8 and end 15, and `url_of`
    // gets `page/p1`.
    const std::size_t end = std::min(html.find('"', begin), html.size());
    if (std::optional<std::string> url = url_of(html.substr(begin, end - begin))) out += *url;
    // The quote itself is not skipped: it is copied with the next stretch, so the attribute stays
    // closed even when no URL was found.
    pos = end;
  }
  out.append(html.substr(pos));
  return out;
}

std::expected<Json, std::string> parse_object(std::string_view text, std::string_view what) {
  // Checked before parsing, so that text over the limits never becomes a tree in memory.
  if (auto fits = check_json_limits(text, kMaxJsonDepth, kMaxJsonValues); !fits) {
    return std::unexpected(std::string(what) + " is too large: " + fits.error());
  }
  // With exceptions off, malformed text gives a discarded value, which is no object either, so one
  // check covers both cases.
  Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_object()) return std::unexpected(std::string(what) + " is not a project document");
  return parsed;
}

}  // namespace

std::expected<std::string, std::string> assemble_draft(std::string_view changes, std::string_view marker,
                                                       const std::optional<std::string>& base, std::string_view lacking_cause,
                                                       const fs::path& pictures_folder, PagePicture page_picture) {
  const std::string not_kept(lacking_cause);
  auto draft = parse_object(changes, "the kept typing");
  if (!draft) return std::unexpected(draft.error());

  // The file as the page had it, its pictures apart: each chapter's HTML names them after the
  // file's own marker. What of it is damaged is left out here and named below.
  Json file = Json::object();
  Json file_damage = Json::array();
  if (base) {
    auto parsed = parse_object(*base, "the project file");
    if (!parsed) return std::unexpected(parsed.error());
    file = std::move(*parsed);
    if (auto listed = file.find("damagedEntries"); listed != file.end() && listed->is_array()) file_damage = std::move(*listed);
    file.erase("damagedEntries");
  }
  const Json no_urls = Json::object();
  // These are references into `file`, or to the empty object, not copies: the pictures must stay
  // in `file` for as long as `file_url` is called.
  const Json& pictures = file.contains("pictures") && file["pictures"].is_object() ? file["pictures"] : no_urls;
  const Json& urls = pictures.contains("urls") && pictures["urls"].is_object() ? pictures["urls"] : no_urls;
  const std::string file_marker = pictures.value("marker", std::string());
  const auto file_url = [&](std::string_view name) -> std::optional<std::string> {
    const auto it = urls.find(std::string(name));
    if (it == urls.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };

  // Every chapter the draft or the file holds, for naming what the book lacks as the author
  // knows it.
  BookOutline outline;
  std::map<std::string, Json, std::less<>> file_chapters;
  if (file.contains("chapters") && file["chapters"].is_array()) {
    for (Json& chapter : file["chapters"]) {
      if (!chapter.is_object() || !chapter.contains("id") || !chapter["id"].is_string()) continue;
      if (chapter.contains("content") && chapter["content"].is_string()) {
        chapter["content"] = put_pictures_back(chapter["content"].get_ref<const std::string&>(), file_marker, file_url);
      }
      std::string id = chapter["id"].get<std::string>();
      // The facts are taken before the chapter is moved into the map. Of two chapters with the
      // same id, the later one wins in both places.
      outline.readable.insert_or_assign(id, chapter_facts(chapter));
      file_chapters.insert_or_assign(std::move(id), std::move(chapter));
    }
  }

  std::vector<DamagedEntry> lacking;
  std::string chapter_id;
  // Reads `chapter_id` by reference, so the loop below must set it before it puts a chapter's
  // pictures back. A reference with neither prefix finds no URL and is named as lacking too.
  const auto draft_url = [&](std::string_view ref) -> std::optional<std::string> {
    std::optional<std::string> url;
    if (ref.starts_with(kFileRef)) url = file_url(ref.substr(kFileRef.size()));
    if (ref.starts_with(kPageRef)) url = page_picture(pictures_folder, ref.substr(kPageRef.size()));
    if (!url) lacking.push_back({DamagedEntry::Kind::Picture, std::string(ref), chapter_id, not_kept});
    return url;
  };
  std::map<std::string, Json, std::less<>> changed;
  if (draft->contains("chapters") && (*draft)["chapters"].is_array()) {
    for (Json& chapter : (*draft)["chapters"]) {
      if (!chapter.is_object() || !chapter.contains("id") || !chapter["id"].is_string()) continue;
      chapter_id = chapter["id"].get<std::string>();
      if (chapter.contains("content") && chapter["content"].is_string()) {
        chapter["content"] = put_pictures_back(chapter["content"].get_ref<const std::string&>(), marker, draft_url);
      }
      // Replaces the facts of the file's chapter of the same id, so that names follow the draft's
      // version.
      outline.readable.insert_or_assign(chapter_id, chapter_facts(chapter));
      changed.insert_or_assign(chapter_id, std::move(chapter));
    }
  }

  // What the file's damage took matters only where the draft did not replace it.
  Json damaged = Json::array();
  std::set<std::string, std::less<>> named;
  for (Json& item : file_damage) {
    const auto chapter = item.find("chapter");
    // Damage that names no chapter is never counted as replaced, so it is carried over to the
    // result.
    const bool replaced = chapter != item.end() && chapter->is_string() && changed.contains(chapter->get_ref<const std::string&>());
    if (replaced) continue;
    // Remembered so that the order loop does not report the same chapter a second time.
    if (chapter != item.end() && chapter->is_string()) named.insert(chapter->get<std::string>());
    damaged.push_back(std::move(item));
  }

  // The chapters in the page's order: its own where it changed them, else the file's.
  Json chapters = Json::array();
  // With the order a, b, c, a draft holding b and a file holding a and b, a comes from the file, b
  // from the draft, and c is named as lacking unless the file's damage names it already. A file
  // chapter that the order does not list is left out.
  if (draft->contains("chapterOrder") && (*draft)["chapterOrder"].is_array()) {
    for (const Json& id : (*draft)["chapterOrder"]) {
      if (!id.is_string()) continue;
      const std::string& key = id.get_ref<const std::string&>();
      if (std::find(outline.order.begin(), outline.order.end(), key) == outline.order.end()) outline.order.push_back(key);
      if (auto it = changed.find(key); it != changed.end()) {
        chapters.push_back(std::move(it->second));
        changed.erase(it);
      } else if (auto kept = file_chapters.find(key); kept != file_chapters.end()) {
        chapters.push_back(std::move(kept->second));
        file_chapters.erase(kept);
      } else if (!named.contains(key)) {
        lacking.push_back({DamagedEntry::Kind::Chapter, "chapters/" + key + ".json", key, not_kept});
      }
    }
  }
  // Changed chapters that the order did not place are still kept, at the end and sorted by id.
  for (auto& [id, chapter] : changed) chapters.push_back(std::move(chapter));

  Json whole = std::move(*draft);
  whole["chapters"] = std::move(chapters);
  if (whole.value("coverFromFile", false)) {
    if (!whole.contains("metadata") || !whole["metadata"].is_object()) whole["metadata"] = Json::object();
    const bool has_cover = file.contains("metadata") && file["metadata"].is_object() && file["metadata"].contains("cover");
    whole["metadata"]["cover"] = has_cover ? std::move(file["metadata"]["cover"]) : Json();
    // Only a missing base makes the cover a lacking part; a base without a cover just gives null.
    if (!base) damaged.push_back({{"cause", not_kept}, {"entry", "project.json"}, {"name", "the cover"}});
  }
  whole.erase("coverFromFile");
  // Runs after both chapter loops and the order loop, since the outline they fill is what the
  // entries are named from.
  for (Json& item : damaged_entries_json(lacking, outline)) damaged.push_back(std::move(item));
  // Named as a load names the parts of a damaged file it left out, so that the page opens it as
  // a copy, and no save puts it over a file.
  if (!damaged.empty()) whole["damagedEntries"] = std::move(damaged);
  // Sent pictures come from `page_picture` without having passed the JSON parser; invalid UTF-8 is
  // replaced here where the default handler would throw.
  return whole.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<std::string> draft_picture_names(std::string_view changes, std::string_view marker) {
  std::set<std::string, std::less<>> names;
  // Without a marker the prefix would be a bare `page/`, which ordinary text can hold.
  if (marker.empty()) return {};
  const std::string prefix = std::string(marker) + std::string(kPageRef);
  for (std::size_t at = changes.find(prefix); at != std::string_view::npos; at = changes.find(prefix, at + 1)) {
    // The draft is scanned as raw JSON, where the quote closing an attribute is written `\"`: the
    // backslash is no name character, so `page/p1\"` gives `p1`. A prefix followed by no name
    // gives an empty one, for which keep_draft refuses the draft.
    std::size_t end = at + prefix.size();
    while (end < changes.size() && is_name_char(changes[end]) && changes[end] != '/') ++end;
    names.emplace(changes.substr(at + prefix.size(), end - at - prefix.size()));
  }
  return {names.begin(), names.end()};
}

}  // namespace folivra
