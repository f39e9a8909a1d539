#pragma once

// Writes the package's ZIP archive into one buffer: entries stored or deflated, in the order
// given, every one with the time 1980-01-01 00:00:00 and the Unix mode 0644; no encryption,
// no ZIP64 records, no data descriptors. The deflated entries are compressed side by side on
// a few threads, since each is independent of the others; the archive comes out the same
// whichever thread did which.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace folivra::epub {

enum class ZipMethod { Store, Deflate };

struct ZipEntry {
  std::string name;
  std::string_view data;  // owned by the caller until write_zip returns
  ZipMethod method = ZipMethod::Store;
};

// The archive's bytes, or "ZIP error: " and the cause (a name or entry too large, too many
// entries).
std::expected<std::string, std::string> write_zip(const std::vector<ZipEntry>& entries);

}  // namespace folivra::epub
