#pragma once

// A world held in memory: the files of one project by path, the main file among them, a font
// set and a fixed or local date. The application's print world is built on it; it reaches no
// file system, so its errors carry no hint about a project root.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "zarvo/eval/eval.h"

namespace zarvo {

class MemoryWorld : public World {
 public:
  // The main file's project path ("/main.zvo").
  explicit MemoryWorld(std::string_view main_path = "/main.zvo");

  // Adds or replaces a file; a backslash in the path counts as a slash.
  void add_file(std::string_view path, Bytes bytes);
  void set_fonts(std::shared_ptr<const FontSet> fonts);
  // A fixed date for `today` (reproducible output); without one the host's date.
  void set_today(std::optional<Datetime> today) { today_ = today; }

  FileId main() const override { return main_; }
  StrResult<syntax::SourceFile> source(FileId id) const override;
  StrResult<Bytes> file(FileId id) const override;
  const FontBook& book() const override;
  Hash128 book_hash() const override;
  std::optional<Font> font(std::size_t index) const override;
  std::optional<Datetime> today(std::optional<std::int64_t> offset) const override;

 private:
  FileId main_;
  std::map<FileId, Bytes> files_;
  std::shared_ptr<const FontSet> fonts_;
  Hash128 fonts_hash_{};
  std::optional<Datetime> today_;
};

}  // namespace zarvo
