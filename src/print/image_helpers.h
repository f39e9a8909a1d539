#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace folivra {

using ImageBytes = std::vector<std::uint8_t>;

// The images a print document uses: "/img/" + lower-case hex SHA-256 + "." + extension →
// the bytes the compilation reads under that path.
using ImageFileMap = std::map<std::string, ImageBytes>;

struct DataUrlImage {
  std::string mime;  // canonical: "image/png", "image/jpeg", "image/gif" or "image/webp"
  ImageBytes bytes;
};

// What the chapter conversion needs of the project's image store, passed in by the caller.
// An empty function drops every embedded image.
struct ImageHelpers {
  // A base64 "data:" URL of an image type → its type and bytes; nothing for anything else.
  std::function<std::optional<DataUrlImage>(std::string_view url)> parse_data_url;
  // The bytes to embed (transparency composited over white), or a message. They are of the
  // picture's type, but for WebP, which is embedded as PNG: the typesetter reads PNG, JPEG and
  // GIF pictures only.
  std::function<std::expected<ImageBytes, std::string>(const ImageBytes& bytes, std::string_view mime)> flatten;
  // The content-addressed file name: hex SHA-256 of the bytes, ".", the extension.
  std::function<std::string(const ImageBytes& bytes, std::string_view extension)> file_name;
  // Whether the work was stopped (its deadline passed): what a conversion made then may lack
  // pictures that were not finished, and is not kept. Empty: never.
  std::function<bool()> stopped;
};

}  // namespace folivra
