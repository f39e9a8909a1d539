#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ZIP helpers for tests: build arbitrary archives, and read the central directory straight
// from the bytes (independently of the library under test) to check or patch its fields.
namespace folivra::test {

struct ZipInput {
  std::string name;
  std::string data;
  bool deflate = false;
};
std::string make_zip(const std::vector<ZipInput>& entries);

struct CentralEntry {
  std::string name;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint32_t uncompressed_size = 0;
  std::uint32_t external_attributes = 0;
  std::uint16_t made_by = 0;
  std::size_t central_offset = 0;  // of this entry's central header in the archive
  std::size_t local_offset = 0;    // of its local header
  std::size_t extra_length = 0;
  std::size_t comment_length = 0;
};
std::vector<CentralEntry> central_directory(std::string_view zip);
std::uint16_t archive_comment_length(std::string_view zip);

void put16(std::string& bytes, std::size_t at, std::uint16_t value);
void put32(std::string& bytes, std::size_t at, std::uint32_t value);

// Sets the declared uncompressed size of entry `index` (central and local header).
void patch_uncompressed_size(std::string& zip, std::size_t index, std::uint32_t size);
// Sets the compression method of entry `index` (central and local header).
void patch_method(std::string& zip, std::size_t index, std::uint16_t method);

// The content of entry `name`, read with the library; empty when missing.
std::string zip_entry(std::string_view zip, std::string_view name);

}  // namespace folivra::test
