#include "epub/zip_writer.h"

#include <libdeflate.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <latch>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "lib/worker_pool.h"

namespace folivra::epub {
namespace {

// The fastest level: the text of a book compresses well at any level, and the time matters
// more than the last few per cent of the archive's size.
constexpr int kDeflateLevel = 1;
// Below this many bytes to compress, starting threads costs more than it saves.
constexpr std::size_t kParallelFrom = 64 * 1024;
constexpr unsigned kMaxThreads = 4;

constexpr std::uint16_t kDosTime = 0x0000;
constexpr std::uint16_t kDosDate = 0x0021;  // 1980-01-01
constexpr std::uint16_t kVersionMadeBy = (3u << 8) | 20u;  // Unix, ZIP 2.0
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint32_t kExternalAttributes = 0100644u << 16;  // a regular file, rw-r--r--

struct CompressorDeleter {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// Compressors hold large tables: they are kept between exports rather than made anew.
class CompressorPool {
 public:
  Compressor take() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        Compressor c = std::move(free_.back());
        free_.pop_back();
        return c;
      }
    }
    return Compressor(libdeflate_alloc_compressor(kDeflateLevel));
  }
  void give_back(Compressor c) {
    if (!c) return;
    std::lock_guard lock(mutex_);
    if (free_.size() < kMaxThreads) free_.push_back(std::move(c));
  }

 private:
  std::mutex mutex_;
  std::vector<Compressor> free_;
};

CompressorPool& compressor_pool() {
  static CompressorPool pool;
  return pool;
}

struct Packed {
  std::string deflated;        // empty for stored entries
  std::string_view bytes;      // what the archive holds for the entry
  std::uint32_t crc = 0;
  bool failed = false;
};

void pack(const ZipEntry& entry, Packed& out, libdeflate_compressor* compressor) {
  out.crc = libdeflate_crc32(0, entry.data.data(), entry.data.size());
  if (entry.method == ZipMethod::Store) {
    out.bytes = entry.data;
    return;
  }
  if (!compressor) {
    out.failed = true;
    return;
  }
  out.deflated.resize(libdeflate_deflate_compress_bound(compressor, entry.data.size()));
  const std::size_t n = libdeflate_deflate_compress(compressor, entry.data.data(), entry.data.size(),
                                                    out.deflated.data(), out.deflated.size());
  if (n == 0) {
    out.failed = true;
    return;
  }
  out.deflated.resize(n);
  out.bytes = out.deflated;
}

WorkerPool& deflate_helpers() {
  static WorkerPool pool(kMaxThreads - 1);
  return pool;
}

void pack_all(const std::vector<ZipEntry>& entries, std::vector<Packed>& packed) {
  std::size_t to_deflate = 0;
  for (const ZipEntry& e : entries)
    if (e.method == ZipMethod::Deflate) to_deflate += e.data.size();
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads = to_deflate < kParallelFrom ? 1u : std::min(kMaxThreads, hardware);
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    Compressor compressor = compressor_pool().take();
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < entries.size();)
      pack(entries[i], packed[i], compressor.get());
    compressor_pool().give_back(std::move(compressor));
  };
  // The helpers come from a pool that outlives the export; a helper that starts after the
  // others have taken every entry finds nothing to do.
  std::latch helpers_done(threads - 1);
  for (unsigned t = 1; t < threads; ++t) {
    deflate_helpers().post([&] {
      work();
      helpers_done.count_down();
    });
  }
  work();
  helpers_done.wait();
}

void put16(std::string& out, std::uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  out.append(b, 2);
}

void put32(std::string& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                     static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
  out.append(b, 4);
}

std::uint16_t method_code(ZipMethod m) { return m == ZipMethod::Store ? 0 : 8; }

// The fields that the local header and the central directory record share, from the
// version needed on.
void put_common(std::string& out, const ZipEntry& e, const Packed& p) {
  put16(out, kVersionNeeded);
  put16(out, 0);  // no flags: sizes are known up front, names are plain
  put16(out, method_code(e.method));
  put16(out, kDosTime);
  put16(out, kDosDate);
  put32(out, p.crc);
  put32(out, static_cast<std::uint32_t>(p.bytes.size()));
  put32(out, static_cast<std::uint32_t>(e.data.size()));
  put16(out, static_cast<std::uint16_t>(e.name.size()));
  put16(out, 0);  // no extra field
}

}  // namespace

std::expected<std::string, std::string> write_zip(const std::vector<ZipEntry>& entries) {
  constexpr std::size_t kMax32 = std::numeric_limits<std::uint32_t>::max();
  if (entries.size() >= 0xFFFF) return std::unexpected(std::string("ZIP error: too many entries"));
  for (const ZipEntry& e : entries) {
    if (e.name.size() > 0xFFFF) return std::unexpected("ZIP error: entry name too long");
    if (e.data.size() >= kMax32) return std::unexpected("ZIP error: entry " + e.name + " too large");
  }

  std::vector<Packed> packed(entries.size());
  pack_all(entries, packed);

  std::size_t total = 22;  // end of central directory
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (packed[i].failed) return std::unexpected("ZIP error: could not compress " + entries[i].name);
    total += 30 + 46 + 2 * entries[i].name.size() + packed[i].bytes.size();
  }
  if (total >= kMax32) return std::unexpected(std::string("ZIP error: archive too large"));

  std::string out;
  out.reserve(total);
  std::vector<std::uint32_t> offsets(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    offsets[i] = static_cast<std::uint32_t>(out.size());
    put32(out, 0x04034b50);
    put_common(out, entries[i], packed[i]);
    out += entries[i].name;
    out += packed[i].bytes;
  }
  const auto directory_start = static_cast<std::uint32_t>(out.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    put32(out, 0x02014b50);
    put16(out, kVersionMadeBy);
    put_common(out, entries[i], packed[i]);
    put16(out, 0);  // no comment
    put16(out, 0);  // disk 0
    put16(out, 0);  // no internal attributes
    put32(out, kExternalAttributes);
    put32(out, offsets[i]);
    out += entries[i].name;
  }
  const auto directory_size = static_cast<std::uint32_t>(out.size() - directory_start);
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, directory_size);
  put32(out, directory_start);
  put16(out, 0);  // no comment
  return out;
}

}  // namespace folivra::epub
