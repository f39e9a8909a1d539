#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "print/image_helpers.h"

namespace folivra {

// Pictures in chapter HTML are <img> elements whose src is a Base64 data URL. In a project
// archive they are stored as "images/<sha256>.<ext>" entries instead. Bytes are held in
// std::string throughout. Mime types and extensions returned here are static texts.

struct DataUrl {
  std::string_view mime;  // canonical: "image/png", "image/jpeg", "image/gif" or "image/webp"
  std::string bytes;
};

// A Base64 data URL of a PNG, JPEG, GIF or WebP picture ("data:<mime>;base64,<payload>",
// "image/jpg" accepted as JPEG, mime case-insensitive, white space around the payload
// allowed, strict Base64 inside). Anything else gives nothing.
std::optional<DataUrl> parse_data_url(std::string_view url);

// "data:<mime>;base64,<canonical Base64>".
std::string make_data_url(std::string_view mime, std::string_view bytes);

// "image/png" -> "png", "image/jpeg" -> "jpg", "image/gif" -> "gif", "image/webp" -> "webp";
// compared byte for byte.
std::optional<std::string_view> extension_for_mime(std::string_view mime);

// Case-insensitive: "png", "jpg"/"jpeg", "gif", "webp" -> the canonical mime type.
std::optional<std::string_view> mime_for_extension(std::string_view extension);

// The canonical mime type of a picture judged by its leading bytes (PNG, JPEG, GIF, WebP).
std::optional<std::string_view> sniff_image_mime(std::string_view bytes);

// 64 lower-case hex digits of the SHA-256 of `bytes`, ".", `extension`.
std::string image_file_name(std::string_view bytes, std::string_view extension);

// Scanners shared by the two rewrites. find_img_tag: index of the next "<img" (any case) at
// or after `from`. find_src_value: [begin, end) of the first quoted src value (any
// attribute ending in "src", any case) that starts with `prefix`; end is the closing quote.
// The blanks allowed around its "=" are spaces and tabs, or spaces alone (the EPUB's pictures).
enum class SrcBlanks { SpacesAndTabs, SpacesOnly };
std::optional<std::size_t> find_img_tag(std::string_view html, std::size_t from);
std::optional<std::pair<std::size_t, std::size_t>> find_src_value(std::string_view tag, std::string_view prefix,
                                                                  SrcBlanks blanks = SrcBlanks::SpacesAndTabs);

struct ExtractedImage {
  std::string path;  // "images/" + image_file_name(bytes, extension)
  std::string bytes;
  std::string_view mime;
};

struct ExtractedHtml {
  std::string html;  // data URLs replaced by their "images/..." paths
  std::vector<ExtractedImage> images;  // one per rewritten reference, in order
};

// The save rewrite: moves every Base64 picture out of the HTML.
ExtractedHtml extract_project_images(std::string_view html);

// Archive entry name -> entry bytes, for every "images/" entry.
using ImageMap = std::map<std::string, std::string, std::less<>>;

// The digest in a path that a save writes ("images/" + image_file_name(...), with a known
// extension): the 64 hex digits of the SHA-256 of the picture's bytes. None for any other path.
std::optional<std::string_view> saved_picture_digest(std::string_view path);

// The length of make_data_url(mime, bytes) for `byte_count` bytes.
std::uint64_t data_url_size(std::string_view mime, std::uint64_t byte_count);

// The data URL of the stored picture `path` names, or nothing when `images` lacks it or its
// extension names no known type.
std::optional<std::string> stored_data_url(std::string_view path, const ImageMap& images);

// The load rewrite: turns "images/..." references found in `images` back into data URLs.
std::string inline_project_images(std::string_view html, const ImageMap& images);

// The same references as inline_project_images takes, each kept as its path behind `marker` instead, for the page to put the picture in
// from one copy; the paths so marked are added to `marked`.
std::string mark_project_images(std::string_view html, const ImageMap& images, std::string_view marker,
                                std::set<std::string, std::less<>>& marked);

// The references in `html` to stored pictures (a save's "images/" + digest + extension) that
// `images` lacks, each once in order, and `html` with their sources emptied: a chapter opened
// without its picture then saves no reference that no file can satisfy. Nothing is rewritten
// (`html` is left empty) when no picture is missing.
struct MissingPictures {
  std::vector<std::string> paths;
  std::string html;
};
MissingPictures find_missing_project_images(std::string_view html, const ImageMap& images);

// The data URL text that inline_project_images would add to `html` with `images`, found
// without building it. Each reference to a picture costs its Base64 text again, so a small
// archive can stand for a very large document: a load measures before it inlines.
std::uint64_t inlined_picture_bytes(std::string_view html, const ImageMap& images);

// Composites a transparent PNG or WebP over white and re-encodes it in its own format;
// JPEG and pictures without alpha come back unchanged. `mime` is a canonical mime type.
std::expected<std::string, std::string> image_flatten(std::string_view bytes, std::string_view mime);

// When the work on a picture for an export must stop (the export's deadline); past it, the
// work fails with "stopped at the export's time limit" in its message.
using PictureDeadline = std::optional<std::chrono::steady_clock::time_point>;

// The picture as a print interior embeds it: image_flatten's, but a WebP one becomes a PNG (the
// typesetter reads PNG, JPEG and GIF only), and the work stops at `deadline`.
std::expected<std::string, std::string> print_picture(std::string_view bytes, std::string_view mime,
                                                      const PictureDeadline& deadline);

// The picture in greys, in its own format (PNG and JPEG as one-channel pictures), for an
// interior printed in black ink only. `mime` is image/png, image/jpeg or image/webp.
std::expected<std::string, std::string> image_to_grey(std::string_view bytes, std::string_view mime,
                                                      const PictureDeadline& deadline = std::nullopt);

// The bytes a picture's pixels take once decoded for print (8-bit RGBA for PNG and WebP, which
// are decoded so to be flattened; JPEG's own components), read from its header alone: what
// the work on it will hold, known before any of it is done. 0 for a header that cannot be read.
std::uint64_t decoded_picture_bytes(std::string_view bytes, std::string_view mime);

// The print generator's image helpers wired to this store, as the print export uses them: the
// pictures are made ready for print (print_picture) until `deadline`.
ImageHelpers project_image_helpers(const PictureDeadline& deadline = std::nullopt);

}  // namespace folivra
