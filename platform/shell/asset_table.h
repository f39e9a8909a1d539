#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "shell/packed_assets.h"

namespace folivra::shell {

struct ServedAsset {
  std::string key;            // the key that answered, e.g. "/index.html"
  std::string_view stored;    // the file as its Brotli stream, as the build packed it
  std::size_t size = 0;       // its size once decompressed
  std::string content_type;

  // The file's own bytes, decompressed.
  std::expected<std::string, std::string> decoded() const;
};

// The embedded front-end files, each kept as its Brotli stream: served as it is to a client
// that takes Brotli, decompressed for one that does not.
class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::vector<PackedAsset> assets, bool placeholder = false);

  // The table that the build embedded.
  static AssetTable embedded();

  // Resolves a request path: one trailing "/" dropped, percent-decoded; "" is "index.html";
  // then the path itself, path + ".html", path + "/index.html", and "index.html", the first
  // present key winning. Not found only when the table has no "/index.html".
  std::expected<ServedAsset, std::string> resolve(std::string_view request_path) const;

  bool contains(std::string_view key) const { return entries_.contains(std::string(key)); }
  std::size_t size() const { return entries_.size(); }
  bool placeholder() const { return placeholder_; }

 private:
  std::map<std::string, PackedAsset, std::less<>> entries_;
  bool placeholder_ = false;
};

// The content type for a file name, by its extension.
std::string_view content_type_for(std::string_view key);

// Whether an Accept-Encoding header value takes Brotli ("br", not refused with q=0).
bool accepts_brotli(std::string_view accept_encoding);

// Percent-decoding of a URL path; invalid UTF-8 in the result becomes U+FFFD.
std::string percent_decode_path(std::string_view path);

}  // namespace folivra::shell
