#pragma once
// File identifiers: 16-bit numbers for (package or none, path) pairs, handed out by one
// process-wide table that only grows, so that a span can carry its file.
#include <cstddef>
#include <deque>
#include <expected>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "zarvo/syntax/package.h"
#include "zarvo/syntax/path.h"
#include "zarvo/syntax/span.h"

namespace zarvo::syntax {

struct FileKey {
  std::optional<PackageSpec> package;
  ProjectPath path;
  friend bool operator==(const FileKey&, const FileKey&) = default;
};

struct FileKeyHash {
  std::size_t operator()(const FileKey& key) const noexcept;
};

inline constexpr std::size_t kMaxFileIds = 65536;
inline constexpr std::string_view kOutOfFileIds = "out of file ids";

// A table of interned pairs. Lookups share a reader lock; an insertion checks again under
// the writer lock, so that two threads interning one pair get one identifier.
class FileTable {
 public:
  explicit FileTable(std::size_t capacity = kMaxFileIds) : capacity_(capacity) {}
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // The identifier of the pair, interned on first use; "out of file ids" once full.
  std::expected<FileId, std::string> intern(const std::optional<PackageSpec>& package, const ProjectPath& path);
  // The pair of an identifier; null for one this table never handed out.
  const FileKey* lookup(FileId id) const;
  std::size_t size() const;

 private:
  mutable std::shared_mutex mutex_;
  std::deque<FileKey> entries_;  // a deque keeps references stable while it grows
  std::unordered_map<FileKey, FileId, FileKeyHash> index_;
  std::size_t capacity_;
};

// The process-wide table.
FileTable& file_table();

std::expected<FileId, std::string> file_id_new(const std::optional<PackageSpec>& package, const ProjectPath& path);
// The pair of an identifier of the process-wide table. An identifier that was never handed
// out is a fault and stops the process.
const FileKey& file_id_lookup(FileId id);
const ProjectPath& file_id_path(FileId id);
const std::optional<PackageSpec>& file_id_package(FileId id);
// The identifier of `text` taken relative to the file's path, in the same package.
std::expected<FileId, std::string> file_id_join(FileId id, std::string_view text);
// As file_id_join on the file of the span; fails for the detached span.
std::expected<FileId, std::string> resolve_path_at_span(Span span, std::string_view text);

}  // namespace zarvo::syntax
