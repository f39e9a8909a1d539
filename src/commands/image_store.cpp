#include "commands/image_store.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "lib/base64.h"
#include "lib/sha256.h"

namespace folivra {
namespace {

struct ImageKind {
  std::string_view mime;       // canonical mime type
  std::string_view extension;  // written extension
  std::string_view alias_mime;       // another accepted data-URL spelling, or empty
  std::string_view alias_extension;  // another accepted extension on load, or empty
};

// The picture kinds that the store knows; everything else stays inline.
constexpr std::array<ImageKind, 4> kImageKinds{{
    {"image/png", "png", "", ""},
    {"image/jpeg", "jpg", "image/jpg", "jpeg"},
    {"image/gif", "gif", "", ""},
    {"image/webp", "webp", "", ""},
}};

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(text[i]) != lower[i]) return false;
  }
  return true;
}

// Length of the Unicode White_Space character that starts at `at`, 0 when none.
std::size_t white_space_at(std::string_view s, std::size_t at) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const std::size_t left = s.size() - at;
  if (left >= 1 && ((b(0) >= 0x09 && b(0) <= 0x0d) || b(0) == 0x20)) return 1;
  if (left >= 2 && b(0) == 0xc2 && (b(1) == 0x85 || b(1) == 0xa0)) return 2;
  if (left >= 3) {
    const std::uint32_t cp = (std::uint32_t{b(0)} << 16) | (std::uint32_t{b(1)} << 8) | b(2);
    if (cp == 0xe19a80) return 3;                      // U+1680
    if (cp >= 0xe28080 && cp <= 0xe2808a) return 3;    // U+2000..U+200A
    if (cp == 0xe280a8 || cp == 0xe280a9) return 3;    // U+2028, U+2029
    if (cp == 0xe280af || cp == 0xe2819f) return 3;    // U+202F, U+205F
    if (cp == 0xe38080) return 3;                      // U+3000
  }
  return 0;
}

// Length of the White_Space character that ends just before `end`, 0 when none.
std::size_t white_space_before(std::string_view s, std::size_t end) {
  for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
    if (white_space_at(s.substr(0, end), end - length) == length) return length;
  }
  return 0;
}

std::string_view trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const std::size_t n = white_space_at(s, begin);
    if (n == 0) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const std::size_t n = white_space_before(s, end);
    if (n == 0) break;
    end -= n;
  }
  return s.substr(begin, end - begin);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<DataUrl> parse_data_url(std::string_view url) {
  constexpr std::string_view kScheme = "data:";
  constexpr std::string_view kBase64Marker = ";base64";
  if (!url.starts_with(kScheme)) return std::nullopt;
  const std::string_view rest = url.substr(kScheme.size());
  const std::size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::string_view header = rest.substr(0, comma);
  if (header.size() < kBase64Marker.size() || !header.ends_with(kBase64Marker)) return std::nullopt;
  const std::string mime = ascii_lowered(header.substr(0, header.size() - kBase64Marker.size()));
  std::string_view canonical;
  for (const ImageKind& kind : kImageKinds) {
    if (mime == kind.mime || (!kind.alias_mime.empty() && mime == kind.alias_mime)) {
      canonical = kind.mime;
    }
  }
  if (canonical.empty()) return std::nullopt;
  auto bytes = base64_decode(trim_white_space(rest.substr(comma + 1)));
  if (!bytes) return std::nullopt;
  return DataUrl{canonical, std::move(*bytes)};
}

std::string make_data_url(std::string_view mime, std::string_view bytes) {
  std::string out = "data:";
  out += mime;
  out += ";base64,";
  out += base64_encode(bytes);
  return out;
}

std::optional<std::string_view> extension_for_mime(std::string_view mime) {
  for (const ImageKind& kind : kImageKinds) {
    if (mime == kind.mime) return kind.extension;
  }
  return std::nullopt;
}

std::optional<std::string_view> mime_for_extension(std::string_view extension) {
  for (const ImageKind& kind : kImageKinds) {
    if (equals_ignoring_case(extension, kind.extension) ||
        (!kind.alias_extension.empty() && equals_ignoring_case(extension, kind.alias_extension))) {
      return kind.mime;
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> sniff_image_mime(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (bytes.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return "image/gif";
  if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

std::string image_file_name(std::string_view bytes, std::string_view extension) {
  std::string name = sha256_hex(bytes);
  name += '.';
  name += extension;
  return name;
}

std::optional<std::size_t> find_img_tag(std::string_view html, std::size_t from) {
  // From one "<" to the next: a book's text is mostly between tags, and every export looks
  // through all of it.
  for (std::size_t p = html.find('<', from); p != std::string_view::npos && p + 4 <= html.size(); p = html.find('<', p + 1)) {
    if (ascii_lower(html[p + 1]) == 'i' && ascii_lower(html[p + 2]) == 'm' && ascii_lower(html[p + 3]) == 'g') return p;
  }
  return std::nullopt;
}

std::optional<std::pair<std::size_t, std::size_t>> find_src_value(std::string_view tag, std::string_view prefix,
                                                                  SrcBlanks blanks) {
  const auto skipped = [blanks](char c) { return blanks == SrcBlanks::SpacesOnly ? c == ' ' : is_blank(c); };
  std::size_t j = 0;
  while (j + 3 <= tag.size()) {
    if (!(ascii_lower(tag[j]) == 's' && ascii_lower(tag[j + 1]) == 'r' && ascii_lower(tag[j + 2]) == 'c')) {
      ++j;
      continue;
    }
    const std::size_t after_letters = j + 3;
    std::size_t k = after_letters;
    while (k < tag.size() && skipped(tag[k])) ++k;
    if (k == tag.size()) return std::nullopt;
    if (tag[k] != '=') {
      j = after_letters;
      continue;
    }
    ++k;
    while (k < tag.size() && skipped(tag[k])) ++k;
    if (k == tag.size()) return std::nullopt;
    const char quote = tag[k];
    if (quote != '"' && quote != '\'') {
      j = after_letters;
      continue;
    }
    const std::size_t begin = k + 1;
    if (begin >= tag.size()) return std::nullopt;
    const std::size_t end = tag.find(quote, begin);
    if (end == std::string_view::npos) return std::nullopt;
    if (tag.substr(begin, end - begin).starts_with(prefix)) return std::pair{begin, end};
    j = end + 1;
  }
  return std::nullopt;
}

namespace {

// The walk shared by the rewrites: in each <img ...> tag, every quoted src value with `prefix`
// is offered to `rewrite`, which gives the replacement value (written in double quotes) or
// nothing to leave it as it stands. Every value, not only the first: a save that took a tag's
// second picture out while the load put back its first (an earlier src-like attribute naming
// a stored picture) left the second a path that the next save no longer stored.
template <typename Rewrite>
std::string rewrite_img_sources(std::string_view html, std::string_view prefix, Rewrite rewrite) {
  std::string out;
  out.reserve(html.size());
  std::size_t pos = 0;  // html before it is in out
  while (true) {
    const auto p = find_img_tag(html, pos);
    if (!p) break;
    const std::size_t close = html.find('>', *p);
    if (close == std::string_view::npos) break;
    const std::string_view tag = html.substr(*p, close + 1 - *p);
    for (std::size_t base = 0;;) {
      const auto value = find_src_value(tag.substr(base), prefix);
      if (!value) break;
      const std::size_t first = *p + base + value->first, last = *p + base + value->second;
      if (const std::optional<std::string> replacement = rewrite(html.substr(first, last - first))) {
        out.append(html.substr(pos, first - 1 - pos));
        out += '"';
        out += *replacement;
        out += '"';
        pos = last + 1;
      }
      base += value->second + 1;
    }
    out.append(html.substr(pos, close + 1 - pos));
    pos = close + 1;
  }
  out.append(html.substr(pos));
  return out;
}

}  // namespace

ExtractedHtml extract_project_images(std::string_view html) {
  ExtractedHtml result;
  if (html.find("data:") == std::string_view::npos) {
    result.html = std::string(html);
    return result;
  }
  result.html = rewrite_img_sources(html, "data:", [&](std::string_view value) -> std::optional<std::string> {
    auto parsed = parse_data_url(value);
    // (a data URL without bytes holds no picture: it stays in the text as it is, since a
    // stored picture with no bytes is a damaged one)
    if (!parsed || parsed->bytes.empty()) return std::nullopt;
    const auto extension = extension_for_mime(parsed->mime);
    if (!extension) return std::nullopt;
    std::string path = "images/" + image_file_name(parsed->bytes, *extension);
    result.images.push_back({path, std::move(parsed->bytes), parsed->mime});
    return path;
  });
  return result;
}

namespace {

// The stored picture that an "images/..." reference names, with the mime type its extension
// gives: what the load rewrite turns the reference into.
struct StoredPicture {
  std::string_view mime;
  const std::string* bytes;
};
std::optional<StoredPicture> stored_picture(std::string_view value, const ImageMap& images) {
  // No stored name holds a double quote; one in a file is passed over, since the page finds
  // the end of a marked path at the closing double quote.
  if (value.find('"') != std::string_view::npos) return std::nullopt;
  const auto entry = images.find(value);
  if (entry == images.end()) return std::nullopt;
  const std::size_t dot = value.rfind('.');
  const std::string_view extension = dot == std::string_view::npos ? value : value.substr(dot + 1);
  const auto mime = mime_for_extension(extension);
  if (!mime) return std::nullopt;
  return StoredPicture{*mime, &entry->second};
}

// Every stored reference comes back, also beside an "images/" value of the tag's own that is
// not in the map (a relative data-src of pasted web HTML, say).
template <typename Rewrite>
std::string rewrite_stored_references(std::string_view html, Rewrite rewrite) {
  if (html.find("images/") == std::string_view::npos) return std::string(html);
  return rewrite_img_sources(html, "images/", rewrite);
}

}  // namespace

std::uint64_t data_url_size(std::string_view mime, std::uint64_t byte_count) {
  return 5 + mime.size() + 8 + (byte_count + 2) / 3 * 4;  // "data:" mime ";base64," Base64
}

std::optional<std::string> stored_data_url(std::string_view path, const ImageMap& images) {
  const auto picture = stored_picture(path, images);
  if (!picture) return std::nullopt;
  return make_data_url(picture->mime, *picture->bytes);
}

std::string inline_project_images(std::string_view html, const ImageMap& images) {
  return rewrite_stored_references(
      html, [&](std::string_view value) -> std::optional<std::string> { return stored_data_url(value, images); });
}

std::string mark_project_images(std::string_view html, const ImageMap& images, std::string_view marker,
                                std::set<std::string, std::less<>>& marked) {
  return rewrite_stored_references(html, [&](std::string_view value) -> std::optional<std::string> {
    if (!stored_picture(value, images)) return std::nullopt;
    marked.emplace(value);
    std::string out(marker);
    out += value;
    return out;
  });
}

std::optional<std::string_view> saved_picture_digest(std::string_view path) {
  constexpr std::size_t kDigits = 64;
  constexpr std::string_view kPrefix = "images/";
  if (!path.starts_with(kPrefix) || path.size() <= kPrefix.size() + kDigits + 1) return std::nullopt;
  const std::string_view digest = path.substr(kPrefix.size(), kDigits);
  if (!is_sha256_hex(digest)) return std::nullopt;
  if (path[kPrefix.size() + kDigits] != '.' || !mime_for_extension(path.substr(kPrefix.size() + kDigits + 1))) return std::nullopt;
  return digest;
}

MissingPictures find_missing_project_images(std::string_view html, const ImageMap& images) {
  MissingPictures missing;
  std::string html_out = rewrite_stored_references(html, [&](std::string_view value) -> std::optional<std::string> {
    // Only what a save writes: a relative "images/…" source of pasted web HTML is none of ours.
    if (!saved_picture_digest(value) || stored_picture(value, images)) return std::nullopt;
    if (std::find(missing.paths.begin(), missing.paths.end(), value) == missing.paths.end()) missing.paths.emplace_back(value);
    return std::string();
  });
  if (!missing.paths.empty()) missing.html = std::move(html_out);
  return missing;
}

std::uint64_t inlined_picture_bytes(std::string_view html, const ImageMap& images) {
  std::uint64_t total = 0;
  (void)rewrite_stored_references(html, [&](std::string_view value) -> std::optional<std::string> {
    const auto picture = stored_picture(value, images);
    if (!picture) return std::nullopt;
    total += data_url_size(picture->mime, picture->bytes->size());
    return std::string();  // taken, as the load would take it
  });
  return total;
}

ImageHelpers project_image_helpers(const PictureDeadline& deadline) {
  ImageHelpers helpers;
  helpers.parse_data_url = [](std::string_view url) -> std::optional<DataUrlImage> {
    auto parsed = parse_data_url(url);
    if (!parsed) return std::nullopt;
    return DataUrlImage{std::string(parsed->mime), ImageBytes(parsed->bytes.begin(), parsed->bytes.end())};
  };
  helpers.flatten = [deadline](const ImageBytes& bytes, std::string_view mime) -> std::expected<ImageBytes, std::string> {
    auto flat = print_picture(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), mime, deadline);
    if (!flat) return std::unexpected(flat.error());
    return ImageBytes(flat->begin(), flat->end());
  };
  if (deadline) helpers.stopped = [deadline] { return std::chrono::steady_clock::now() >= *deadline; };
  helpers.file_name = [](const ImageBytes& bytes, std::string_view extension) {
    return image_file_name(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), extension);
  };
  return helpers;
}

}  // namespace folivra
