#include "deflate.h"

#include "page.h"

#include "context.h"

#include <libdeflate.h>

#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

#include "zarvo/utils/hash.h"

namespace zarvo::pdf {
namespace {

struct Compressor {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  ~Compressor() { libdeflate_free_compressor(c); }
};

// The table keeps at most this many bytes of compressed streams; past it, it starts afresh.
constexpr std::size_t kTableBudget = 64u << 20;

struct Table {
  std::shared_mutex mutex;
  std::unordered_map<Hash128, DeferredBytes, Hash128Hasher> entries;
  std::size_t bytes = 0;
};

Table& table() {
  static Table t;
  return t;
}

}  // namespace

std::string deflate_zlib(std::string_view data) {
  thread_local Compressor comp;
  if (!comp.c) throw std::runtime_error("deflate compressor unavailable");
  // Compressed into the thread's buffer, which has room for the worst case, and copied out at
  // its size: the streams are kept until the file is put together, and a page's compressed
  // content is a tenth of the room the worst case asks for.
  thread_local std::string room;
  const std::size_t bound = libdeflate_zlib_compress_bound(comp.c, data.size());
  if (room.size() < bound) room.resize(bound);
  const std::size_t n = libdeflate_zlib_compress(comp.c, data.data(), data.size(), room.data(), bound);
  std::string out(room.data(), n);
  if (room.size() > (std::size_t{4} << 20)) std::string().swap(room);  // (a picture's: not kept)
  return out;
}

void clear_stream_cache() {
  forget_written_runs();
  forget_kept_walks();
  Table& t = table();
  std::unique_lock lock(t.mutex);
  t.entries.clear();
  t.bytes = 0;
}

namespace {

Hash128 key_of(std::string_view data) {
  Hasher h;
  h.write_bytes(data);
  return h.finish();
}

}  // namespace

std::shared_ptr<const std::string> deflate_cached(std::string_view data) {
  const Hash128 key = key_of(data);
  Table& t = table();
  {
    std::shared_lock lock(t.mutex);
    if (auto it = t.entries.find(key); it != t.entries.end()) {
      const DeferredBytes d = it->second;
      lock.unlock();
      return d.wait();
    }
  }
  // Two threads may compress equal bytes at once; both get the same result, the first kept.
  auto bytes = std::make_shared<const std::string>(deflate_zlib(data));
  std::unique_lock lock(t.mutex);
  if (auto it = t.entries.find(key); it != t.entries.end()) return bytes;
  if (t.bytes + data.size() > kTableBudget) {
    t.entries.clear();
    t.bytes = 0;
  }
  t.bytes += data.size();
  t.entries.emplace(key, DeferredBytes::ready(bytes));
  return bytes;
}

DeferredBytes deflate_deferred(std::string data) {
  const Hash128 key = key_of(data);
  Table& t = table();
  {
    std::shared_lock lock(t.mutex);
    if (auto it = t.entries.find(key); it != t.entries.end()) return it->second;
  }
  std::unique_lock lock(t.mutex);
  if (auto it = t.entries.find(key); it != t.entries.end()) return it->second;
  if (t.bytes + data.size() > kTableBudget) {
    t.entries.clear();
    t.bytes = 0;
  }
  t.bytes += data.size();
  auto d = DeferredBytes::spawn([data = std::move(data)] { return std::make_shared<const std::string>(deflate_zlib(data)); });
  t.entries.emplace(key, d);
  return d;
}

}  // namespace zarvo::pdf
