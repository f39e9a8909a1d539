#pragma once

// A world held in memory: the files of one project by path, the main file among them, a font
// set, a fixed or local date, optionally a library of its own (with the host's inputs) and a
// list of packages. The application's print world is built on it; it reaches no
// file system, so its errors carry no hint about a project root.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/eval/eval.h"

namespace zarvo {

// How a missing file's path is written in the not-found message: "/img/a.png" or "img/a.png".
enum class MessagePaths { Rooted, Rootless };

class MemoryWorld : public World {
 public:
  // The main file's project path ("/main.zvo").
  explicit MemoryWorld(std::string_view main_path = "/main.zvo");

  // Adds or replaces a file; a backslash in the path counts as a slash.
  void add_file(std::string_view path, Bytes bytes);
  // The id of the file at the path, as `add_file` files it.
  static FileId file_id(std::string_view path);
  void set_fonts(std::shared_ptr<const FontSet> fonts);
  // A fixed date for `today` (reproducible output); without one the host's date.
  void set_today(std::optional<Datetime> today) { today_ = today; }
  // A library of the host's (for example one with `sys.inputs`); none: the engine's own.
  void set_library(std::shared_ptr<const Library> library);
  void set_packages(std::vector<PackageEntry> packages) { packages_ = std::move(packages); }
  void set_message_paths(MessagePaths paths) { message_paths_ = paths; }

  FileId main() const override { return main_; }
  StrResult<syntax::SourceFile> source(FileId id) const override;
  StrResult<Bytes> file(FileId id) const override;
  const FontBook& book() const override;
  Hash128 book_hash() const override;
  std::optional<Font> font(std::size_t index) const override;
  std::optional<std::string> font_problem(std::size_t index) const override;
  std::optional<Datetime> today(std::optional<std::int64_t> offset) const override;
  const Library& library() const override;
  Hash128 library_hash() const override;
  std::vector<PackageEntry> packages() const override { return packages_; }

 protected:
  // The error for a file that this world does not hold.
  Str not_found(FileId id) const;

 private:
  FileId main_;
  std::map<FileId, Bytes> files_;
  std::shared_ptr<const FontSet> fonts_;
  Hash128 fonts_hash_{};
  std::optional<Datetime> today_;
  std::shared_ptr<const Library> library_;
  Hash128 library_hash_{};
  std::vector<PackageEntry> packages_;
  MessagePaths message_paths_ = MessagePaths::Rooted;
};

}  // namespace zarvo
