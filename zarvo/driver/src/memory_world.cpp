#include "zarvo/driver/memory_world.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "zarvo/syntax/file_id.h"
#include "zarvo/text/font_set.h"
#include "zarvo/foundations/standard_library.h"
#include "zarvo/foundations/str.h"
#include "zarvo/utils/memo.h"

namespace zarvo {

namespace {

FileId id_of(std::string_view path) {
  std::string normal(path);
  std::replace(normal.begin(), normal.end(), '\\', '/');
  if (normal.empty() || normal.front() != '/') normal.insert(normal.begin(), '/');
  return *syntax::file_id_new(std::nullopt, syntax::project_path_new(normal));
}

// A parsed file costs about its text again in nodes, line starts and spans.
std::size_t parsed_bytes(const syntax::SourceFile& file) { return file.text().size() * 8 + 256; }

// Whether `text`, whose digest is `digest`, is UTF-8. A compilation asks for each source several
// times, and the next one for the same unchanged sources again: bytes once found valid are
// remembered by the digest the parsed trees are shared by, and not read through again. The
// digests of a few books' files are held; past that the list starts anew.
bool known_utf8(Hash128 digest, std::string_view text) {
  static std::mutex mutex;
  static std::unordered_set<Hash128, Hash128Hasher> valid;
  constexpr std::size_t kMaxKnown = 1 << 14;
  {
    const std::lock_guard lock(mutex);
    if (valid.contains(digest)) return true;
  }
  if (!utf8_valid(text)) return false;
  const std::lock_guard lock(mutex);
  if (valid.size() >= kMaxKnown) valid.clear();
  valid.insert(digest);
  return true;
}

}  // namespace

MemoryWorld::MemoryWorld(std::string_view main_path) : main_(id_of(main_path)) {}

Str MemoryWorld::not_found(FileId id) const {
  const syntax::ProjectPath& path = syntax::file_id_path(id);
  const std::string_view shown = message_paths_ == MessagePaths::Rootless ? path.rootless() : path.rooted();
  return Str("file not found (searched at " + std::string(shown) + ")");
}

void MemoryWorld::add_file(std::string_view path, Bytes bytes) { files_[id_of(path)] = std::move(bytes); }

FileId MemoryWorld::file_id(std::string_view path) { return id_of(path); }

void MemoryWorld::set_fonts(std::shared_ptr<const FontSet> fonts) {
  fonts_ = std::move(fonts);
  fonts_hash_ = fonts_ ? font_book_hash(fonts_->book()) : Hash128{};
}

StrResult<syntax::SourceFile> MemoryWorld::source(FileId id) const {
  auto it = files_.find(id);
  if (it == files_.end()) return std::unexpected(not_found(id));
  const std::string_view text = it->second.view();
  if (text.size() > kMaxSourceBytes) return fail(source_too_large_error());
  const Hash128 digest = it->second.digest();
  if (!known_utf8(digest, text)) return fail(kFileNotUtf8);
  // A host builds a new world for each compilation (an export after the last one, with the
  // same markup): the tree parsed from the same bytes is shared instead of parsed again.
  static Memo<syntax::SourceFile> parsed("parse_source", std::size_t{64} << 20, &parsed_bytes);
  Hasher h;
  hash_fields(h, syntax::file_id_path(id).rooted());
  h.write_u128(digest);
  // The tree reads the world's own copy of the bytes, which it keeps, rather than a copy of it.
  return parsed.call(h.finish(), [&] {
    auto keep = std::make_shared<const Bytes>(it->second);
    return syntax::SourceFile::make_kept(id, keep->view(), keep);
  });
}

StrResult<Bytes> MemoryWorld::file(FileId id) const {
  auto it = files_.find(id);
  if (it == files_.end()) return std::unexpected(not_found(id));
  return it->second;
}

const FontBook& MemoryWorld::book() const { return fonts_ ? fonts_->book() : World::book(); }
Hash128 MemoryWorld::book_hash() const { return fonts_ ? fonts_hash_ : World::book_hash(); }
std::optional<Font> MemoryWorld::font(std::size_t index) const {
  return fonts_ ? fonts_->font(index) : std::nullopt;
}
std::optional<std::string> MemoryWorld::font_problem(std::size_t index) const {
  return fonts_ ? fonts_->load_problem(index) : std::nullopt;
}
void MemoryWorld::set_library(std::shared_ptr<const Library> library) {
  library_ = std::move(library);
  library_hash_ = library_ ? zarvo::library_hash(*library_) : Hash128{};
}
const Library& MemoryWorld::library() const { return library_ ? *library_ : World::library(); }
Hash128 MemoryWorld::library_hash() const { return library_ ? library_hash_ : World::library_hash(); }

std::optional<Datetime> MemoryWorld::today(std::optional<std::int64_t> offset) const {
  return today_ ? today_ : host_today(offset);
}

}  // namespace zarvo
