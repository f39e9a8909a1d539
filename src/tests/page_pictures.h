#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace folivra::test {

// What the page does with a loaded project: each marked reference in the chapters becomes the
// data URL sent once in the document's "pictures" member, which then goes.
inline void put_pictures_in(nlohmann::json& document) {
  const nlohmann::json pictures = document["pictures"];
  const std::string marker = pictures["marker"];
  for (nlohmann::json& chapter : document["chapters"]) {
    if (!chapter.is_object() || !chapter.contains("content") || !chapter["content"].is_string()) continue;
    std::string html = chapter["content"];
    for (std::size_t at = html.find(marker); at != std::string::npos; at = html.find(marker, at)) {
      const std::size_t end = html.find('"', at);
      const std::string path = html.substr(at + marker.size(), end - at - marker.size());
      const std::string url = pictures["urls"].value(path, path);
      html.replace(at, end - at, url);
      at += url.size();
    }
    chapter["content"] = html;
  }
  document.erase("pictures");
}

}  // namespace folivra::test
