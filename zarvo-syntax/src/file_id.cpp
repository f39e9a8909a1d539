/*
 * Gives each pair of package and path a small numeric id and finds the pair again from the id. An
 * id is the pair's position in entries_, while index_ maps the other way; intern changes both
 * under the writer lock, so they stay in step. The free functions work on one table shared by the
 * whole process.
 */
#include "zarvo/syntax/file_id.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace zarvo::syntax {

std::size_t FileKeyHash::operator()(const FileKey& key) const noexcept {
  std::size_t h = std::hash<ProjectPath>{}(key.path);
  // A key without a package keeps the plain path hash. Mixing in sequence makes the order of the
  // parts matter, so swapping namespace and name generally changes the hash.
  if (key.package) {
    const PackageSpec& p = *key.package;
    auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string_view>{}(p.namespace_.view()));
    mix(std::hash<std::string_view>{}(p.name.view()));
    mix(p.version.major);
    mix(p.version.minor);
    mix(p.version.patch);
  }
  return h;
}

std::expected<FileId, std::string> FileTable::intern(const std::optional<PackageSpec>& package,
                                                     const ProjectPath& path) {
  FileKey key{package, path};
  {
    // Pairs that are already known need only the shared lock, so threads can look them up at the
    // same time.
    std::shared_lock lock(mutex_);
    if (auto it = index_.find(key); it != index_.end()) return it->second;
  }
  std::unique_lock lock(mutex_);
  // Another thread may have added the pair since the reader lock was released.
  if (auto it = index_.find(key); it != index_.end()) return it->second;
  // The check comes before either container changes, so a full table still finds its existing
  // pairs and refuses only new ones.
  if (entries_.size() >= capacity_) return std::unexpected(std::string(kOutOfFileIds));
  auto id = static_cast<FileId>(entries_.size());
  entries_.push_back(key);
  index_.emplace(std::move(key), id);
  return id;
}

const FileKey* FileTable::lookup(FileId id) const {
  std::shared_lock lock(mutex_);
  if (id >= entries_.size()) return nullptr;
  return &entries_[id];
}

std::size_t FileTable::size() const {
  std::shared_lock lock(mutex_);
  return entries_.size();
}

FileTable& file_table() {
  static FileTable table;
  return table;
}

std::expected<FileId, std::string> file_id_new(const std::optional<PackageSpec>& package, const ProjectPath& path) {
  return file_table().intern(package, path);
}

const FileKey& file_id_lookup(FileId id) {
  const FileKey* key = file_table().lookup(id);
  // An unknown id is a programming error here and ends the process; FileTable::lookup is the
  // variant that answers null.
  if (!key) {
    std::fprintf(stderr, "file id %u was never handed out\n", static_cast<unsigned>(id));
    std::abort();
  }
  return *key;
}

const ProjectPath& file_id_path(FileId id) { return file_id_lookup(id).path; }
const std::optional<PackageSpec>& file_id_package(FileId id) { return file_id_lookup(id).package; }

std::expected<FileId, std::string> file_id_join(FileId id, std::string_view text) {
  const FileKey& key = file_id_lookup(id);
  return file_id_new(key.package, project_path_join(key.path, text));
}

std::expected<FileId, std::string> resolve_path_at_span(Span span, std::string_view text) {
  auto id = span.id();
  // A span without a file id gives no base for the path, so the caller gets an error instead.
  if (!id) return std::unexpected(std::string("cannot access file system from here"));
  return file_id_join(*id, text);
}

}  // namespace zarvo::syntax
