/*
 * Finds the embedded file that answers a request path and supplies its content type and, when
 * asked, its decompressed bytes. resolve cleans and decodes the path, tries a fixed series of keys
 * and returns the stored Brotli stream without unpacking it. The caller then uses accepts_brotli
 * to choose between sending that stream and calling decoded. The table is filled by its
 * constructor, and lookups do not change it.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <cctype>
#include <utility>

namespace folivra::shell {

namespace {

struct TypeRow {
  std::string_view extension;
  std::string_view type;
};

// Content types of the files that a built interface contains.
constexpr std::array kContentTypes = {
    TypeRow{".html", "text/html; charset=utf-8"},
    TypeRow{".js", "text/javascript; charset=utf-8"},
    TypeRow{".mjs", "text/javascript; charset=utf-8"},
    TypeRow{".css", "text/css; charset=utf-8"},
    TypeRow{".json", "application/json"},
    TypeRow{".map", "application/json"},
    TypeRow{".svg", "image/svg+xml"},
    TypeRow{".png", "image/png"},
    TypeRow{".jpg", "image/jpeg"},
    TypeRow{".jpeg", "image/jpeg"},
    TypeRow{".gif", "image/gif"},
    TypeRow{".webp", "image/webp"},
    TypeRow{".ico", "image/x-icon"},
    TypeRow{".woff2", "font/woff2"},
    TypeRow{".woff", "font/woff"},
    TypeRow{".ttf", "font/ttf"},
    TypeRow{".otf", "font/otf"},
    TypeRow{".wasm", "application/wasm"},
    TypeRow{".txt", "text/plain; charset=utf-8"},
};

// Returns -1 for anything but a hex digit, which lets the decoder keep a malformed escape as it
// stands.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Copies valid UTF-8 sequences and replaces each invalid byte with U+FFFD.
std::string replace_invalid_utf8(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    // The lead byte's high bits give the length; 0 marks a stray continuation byte or a byte that
    // cannot start a sequence.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // The length is tested before the loop below reads on, so a sequence cut off by the end of the
    // text counts as invalid.
    bool valid = len > 0 && i + len <= in.size();
    for (std::size_t k = 1; valid && k < len; ++k) {
      valid = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
    }
    if (valid && len > 1) {
      // Refuse overlong forms, surrogates and values past U+10FFFF.
      char32_t cp = c & (0xFF >> (len + 1));
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
      // The smallest value that needs this many bytes. C0 80 decodes to 0, below 0x80, so it is
      // refused as overlong.
      const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
      valid = cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (valid) {
      out.append(in, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so a valid character right after a broken lead byte survives.
      // The refused pair C0 80 becomes two replacement characters.
      i += 1;
    }
  }
  return out;
}

}  // namespace

std::string_view content_type_for(std::string_view key) {
  for (const auto& row : kContentTypes) {
    // Case matters: "A.PNG" gets the fallback type. Each extension starts with its only dot, so no
    // name can match two rows and their order is free.
    if (key.size() >= row.extension.size() && key.ends_with(row.extension)) return row.type;
  }
  return "application/octet-stream";
}

std::string percent_decode_path(std::string_view path) {
  std::string raw;
  raw.reserve(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    // An escape needs two hex digits after the sign; "%4" at the end and "%zz" are copied
    // unchanged.
    if (path[i] == '%' && i + 2 < path.size()) {
      const int hi = hex_value(path[i + 1]);
      const int lo = hex_value(path[i + 2]);
      if (hi >= 0 && lo >= 0) {
        raw += static_cast<char>(hi * 16 + lo);
        // The decoded character is not looked at again, so "%2541" becomes "%41" and not "A".
        i += 2;
        continue;
      }
    }
    raw += path[i];
  }
  // UTF-8 is checked only after all escapes are decoded, because one character may span several of
  // them, as in "%C3%A9".
  return replace_invalid_utf8(raw);
}

std::expected<std::string, std::string> ServedAsset::decoded() const {
  std::string bytes(size, '\0');
  // Goes in as the room available and comes back as the bytes written. A stream that unpacks to
  // fewer bytes than recorded is therefore caught below, and one that needs more fails in the
  // decoder.
  std::size_t decoded = bytes.size();
  const auto result = BrotliDecoderDecompress(stored.size(), reinterpret_cast<const uint8_t*>(stored.data()), &decoded,
                                              reinterpret_cast<uint8_t*>(bytes.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != size) {
    return std::unexpected("Folivra configuration error: embedded asset " + key + " is damaged");
  }
  return bytes;
}

// Goes through the comma-separated items and lets the first "br" decide, in either letter case.
// "gzip, br;q=0.5" is accepted and "br;q=0" is not; a wildcard item does not count as Brotli.
bool accepts_brotli(std::string_view accept_encoding) {
  while (!accept_encoding.empty()) {
    const auto comma = accept_encoding.find(',');
    std::string_view item = accept_encoding.substr(0, comma);
    accept_encoding = comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
    const auto semi = item.find(';');
    std::string_view coding = item.substr(0, semi);
    std::string_view params = semi == std::string_view::npos ? std::string_view() : item.substr(semi + 1);
    auto trim = [](std::string_view v) {
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
      return v;
    };
    coding = trim(coding);
    if (coding.size() != 2 || std::tolower(static_cast<unsigned char>(coding[0])) != 'b' ||
        std::tolower(static_cast<unsigned char>(coding[1])) != 'r')
      continue;
    // "br;q=0" (or q=0.0…) refuses it.
    params = trim(params);
    if (params.size() >= 3 && (params[0] == 'q' || params[0] == 'Q') && params[1] == '=') {
      const std::string_view q = params.substr(2);
      // Any character other than "0" and "." makes the weight count as non-zero: "0.5" passes,
      // "0.000" does not.
      return q.find_first_not_of("0.") != std::string_view::npos;
    }
    return true;
  }
  return false;
}

AssetTable::AssetTable(std::vector<PackedAsset> assets, bool placeholder) : placeholder_(placeholder) {
  // emplace keeps the first entry when two assets have the same key.
  for (auto& asset : assets) entries_.emplace(std::string(asset.key), asset);
}

AssetTable AssetTable::embedded() { return AssetTable(packed_assets(), packed_assets_are_placeholder()); }

std::expected<ServedAsset, std::string> AssetTable::resolve(std::string_view request_path) const {
  std::string_view trimmed = request_path;
  // The slash is dropped before decoding, so a trailing "%2F" is not removed by this step.
  if (trimmed.ends_with('/')) trimmed.remove_suffix(1);
  std::string path = percent_decode_path(trimmed);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  // Keys begin with a slash, which is why it was taken off the path and is put back here.
  // "/about/" tries "/about", "/about.html", "/about/index.html" and then the main page.
  const std::array candidates = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                 std::string("/index.html")};
  for (const auto& key : candidates) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) continue;
    const PackedAsset& asset = it->second;
    // The type follows the key that was found, not the request: "/about" answered by "/about.html"
    // is sent as HTML, and so is any unknown path that falls back to the main page.
    return ServedAsset{key, asset.stored, asset.size, std::string(content_type_for(key))};
  }
  return std::unexpected("asset not found: " + std::string(request_path));
}

}  // namespace folivra::shell
