// The archive of built-in styles: a table made at build time from the styles package, with the
// files packed into the library.

#include <zlib.h>

#include <string>
#include <vector>

#include "csl_style_table.h"
#include "csl_styles.h"
#include "zarvo/csl/csl.h"

namespace zarvo::csl {
namespace {

// Built on the first call and kept from then on, in the order of kStyleRows, so an index from
// builtin_style_find fits here and in builtin_style alike.
const std::vector<BuiltinStyleInfo>& infos() {
  static const std::vector<BuiltinStyleInfo> list = [] {
    std::vector<BuiltinStyleInfo> out;
    for (const StyleRow& r : kStyleRows) out.push_back(BuiltinStyleInfo{r.name, r.alias, r.title});
    return out;
  }();
  return list;
}

// The archived styles are gzipped; a style is far below this once inflated.
constexpr std::size_t kMaxStyleBytes = 8u << 20;

std::expected<std::string, std::string> gunzip(std::string_view data) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // format.
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return std::unexpected(std::string("cannot inflate the built-in style"));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[16384];
  int status = Z_OK;
  // Truncated input ends the loop too: once inflate can make no progress it returns Z_BUF_ERROR.
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    status = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
    // Tested after each block, so the output exceeds the limit by at most 16384 bytes; this status
    // also replaces a Z_STREAM_END from the same block.
    if (out.size() > kMaxStyleBytes) status = Z_MEM_ERROR;
  }
  inflateEnd(&z);
  if (status != Z_STREAM_END) return std::unexpected(std::string("the built-in style is damaged"));
  return out;
}

}  // namespace

std::size_t builtin_style_count() { return std::size(kStyleRows); }

// An index past the end throws std::out_of_range, whereas builtin_style returns an error.
const BuiltinStyleInfo& builtin_style_info(std::size_t index) { return infos().at(index); }

// Matches exactly, case included, and the first row wins; a row's empty alias is skipped, so an
// empty name cannot match through it.
std::optional<std::size_t> builtin_style_find(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kStyleRows); ++i)
    if (kStyleRows[i].name == name || (!kStyleRows[i].alias.empty() && kStyleRows[i].alias == name)) return i;
  return std::nullopt;
}

// Nothing is cached here: each call inflates the style again.
std::expected<StylePtr, std::string> builtin_style(std::size_t index) {
  if (index >= std::size(kStyleRows)) return std::unexpected(std::string("no such built-in style"));
  std::string_view data = csl_styles(kStyleRows[index].path);
  if (data.empty()) return std::unexpected(std::string("the built-in style is missing"));
  auto xml = gunzip(data);
  if (!xml) return std::unexpected(xml.error());
  return parse_style(*xml);
}

}  // namespace zarvo::csl
