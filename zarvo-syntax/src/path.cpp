/*
 * Builds rooted, normalized paths from text, splits them into components and joins them. Joining
 * only concatenates text and hands it to the same normalization, so "." and ".." are resolved in
 * one place.
 */
#include "zarvo/syntax/path.h"

namespace zarvo::syntax {

std::vector<std::string_view> ProjectPath::components() const {
  std::vector<std::string_view> out;
  std::string_view rest = rootless();
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    out.push_back(rest.substr(0, slash));
    // npos + 1 wraps to 0, so without this break the last component would be pushed forever.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return out;
}

ProjectPath project_path_new(std::string_view text) {
  std::vector<std::string_view> parts;
  while (!text.empty()) {
    std::size_t slash = text.find('/');
    std::string_view part = text.substr(0, slash);
    text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Above the root there is nothing: a ".." there is dropped rather than kept, so that a
      // document cannot name files outside its project or package.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::size_t size = parts.empty() ? 1 : 0;
  for (std::string_view part : parts) size += 1 + part.size();
  ProjectPath path;
  // The fill supplies every separator, so the loop writes only names: "a/../b//c" leaves b and c,
  // size 4, giving "/b/c". With no parts, size 1 leaves "/".
  path.text_.assign(size, '/');
  std::size_t pos = 0;
  for (std::string_view part : parts) {
    part.copy(path.text_.data() + pos + 1, part.size());
    pos += 1 + part.size();
  }
  return path;
}

ProjectPath project_path_join(const ProjectPath& path, std::string_view text) {
  std::string_view rooted = path.rooted();
  if (text.starts_with('/') || rooted == "/") return project_path_new(text);
  // The last component is replaced, not extended: "/a/b" joined with "../c" becomes "/a/../c",
  // then "/c".
  std::string_view parent = rooted.substr(0, rooted.rfind('/') + 1);
  std::string joined(parent.size() + text.size(), '/');
  parent.copy(joined.data(), parent.size());
  text.copy(joined.data() + parent.size(), text.size());
  return project_path_new(joined);
}

}  // namespace zarvo::syntax
