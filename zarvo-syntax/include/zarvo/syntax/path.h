#pragma once
// A normalised path inside the project, or inside a package's root: components without "."
// and without any ".." that would lead above the root. Every path is rooted; its text form
// starts with "/".
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo::syntax {

class ProjectPath {
 public:
  ProjectPath() : text_("/") {}
  // The rooted form: "/" and the components joined by "/".
  std::string_view rooted() const { return text_; }
  // The same without the leading "/".
  std::string_view rootless() const { return std::string_view(text_).substr(1); }
  std::vector<std::string_view> components() const;
  friend bool operator==(const ProjectPath&, const ProjectPath&) = default;

 private:
  friend ProjectPath project_path_new(std::string_view text);
  std::string text_;
};

// Normalises a path text. A leading "/" and none give the same path; "." is dropped; ".."
// removes the component before it and is dropped at the root, so no path leaves its root.
ProjectPath project_path_new(std::string_view text);
inline std::string_view project_path_rootless(const ProjectPath& path) { return path.rootless(); }
// The text taken relative to the directory of `path`; a text starting with "/" counts from
// the root.
ProjectPath project_path_join(const ProjectPath& path, std::string_view text);

}  // namespace zarvo::syntax

template <>
struct std::hash<zarvo::syntax::ProjectPath> {
  std::size_t operator()(const zarvo::syntax::ProjectPath& p) const noexcept {
    return std::hash<std::string_view>{}(p.rooted());
  }
};
