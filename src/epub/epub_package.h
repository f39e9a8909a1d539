#pragma once

// Assembles the EPUB 3 package in memory from the parsed export payload.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "epub/package_documents.h"
#include "epub/payload.h"

namespace folivra::epub {

struct EpubInput {
  std::vector<Chapter> chapters;
  Metadata metadata;
  ThemeInput theme;
  std::optional<std::string> cover_base64;
  std::optional<std::string> cover_mime;
  std::string variant;  // "kdp" gives the Kindle form; anything else the plain one
};

// The package bytes, or one message.
std::expected<std::string, std::string> build_epub(EpubInput input);

std::vector<Chapter> live_chapters(std::vector<Chapter> chapters);
std::vector<ChapterEntry> chapter_entries(std::vector<Chapter> live);
bool is_cmyk_jpeg(std::string_view bytes);

// The identifier the package is known by: the first ISBN, else the persisted URN, else a
// new random one.
std::string package_identifier(const Metadata& metadata);

// "57.2" for 60,000,000 bytes.
std::string megabytes(std::size_t bytes);

inline constexpr std::size_t kKdpCoverLimit = 50u * 1048576u;
inline constexpr std::size_t kPackageLimit = 90u * 1048576u;

}  // namespace folivra::epub
