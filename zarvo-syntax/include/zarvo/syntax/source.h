#pragma once
// A parsed markup source: its text, its tree with numbered spans, its file identifier and a
// line index. Shared by reference and read-only once made; a changed text makes a new one.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zarvo/syntax/node.h"
#include "zarvo/utils/arc.h"
#include "zarvo/utils/hash.h"

namespace zarvo::syntax {

struct ByteRange {
  std::size_t start;
  std::size_t end;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Where the lines of a text start; a CR LF pair and each other newline character end one.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  std::size_t line_count() const { return starts_.size(); }
  // The zero-based line that holds a byte offset (the end of the text included).
  std::optional<std::size_t> byte_to_line(std::size_t offset) const;
  std::optional<std::size_t> line_to_byte(std::size_t line) const { 
    if (line >= starts_.size()) return std::nullopt;
    return starts_[line];
  }

 private:
  std::vector<std::size_t> starts_;
  std::size_t len_;
};

class SourceFile {
 public:
  // Parses the text as markup and numbers the tree's spans for the file.
  static SourceFile make(FileId id, std::string text);
  // The same for a text that stays where it is, in a buffer that `keep` holds alive for as long
  // as the source lives (a host's copy of the file: a large file is not copied again).
  static SourceFile make_kept(FileId id, std::string_view text, std::shared_ptr<const void> keep);

  FileId id() const { return repr_->id; }
  std::string_view text() const { return repr_->text; }
  const SyntaxNode& root() const { return repr_->root; }
  Hash128 text_hash() const { return repr_->text_hash; }
  // Identifies the numbered tree; made from the identifier and the text, which determine it.
  Hash128 root_hash() const { return repr_->root_hash; }
  const LineIndex& lines() const { return repr_->lines; }

  // The byte range of the node with this span, or none.
  std::optional<ByteRange> range(Span span) const;
  std::optional<std::size_t> byte_to_line(std::size_t offset) const { return lines().byte_to_line(offset); }
  // The column, in characters, of a byte offset within its line.
  std::optional<std::size_t> byte_to_column(std::size_t offset) const;
  std::optional<std::size_t> line_to_byte(std::size_t line) const { return lines().line_to_byte(line); }
  // The byte offset of a column (in characters) of a line; the line's end when it is shorter.
  std::optional<std::size_t> line_column_to_byte(std::size_t line, std::size_t column) const;

  // Feeds the identifier, the text hash and the tree hash.
  void hash(Hasher& hasher) const;

 private:
  struct Repr {
    FileId id;
    std::shared_ptr<const void> keep;  // what holds the text
    std::string_view text;
    SyntaxNode root;
    Hash128 text_hash;
    Hash128 root_hash;
    LineIndex lines;
  };
  explicit SourceFile(Arc<Repr> repr) : repr_(std::move(repr)) {}
  Arc<Repr> repr_;
};

inline SourceFile source_file_new(FileId id, std::string text) { return SourceFile::make(id, std::move(text)); }

}  // namespace zarvo::syntax
