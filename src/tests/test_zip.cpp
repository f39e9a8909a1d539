/*
 * Writes ZIP archives in memory with libzip, then reads or overwrites their header fields at fixed
 * byte offsets without it. The patch functions find an entry through central_directory and change
 * its central and local headers alike, so the two keep agreeing. Patching keeps the archive's
 * length, so the offsets found stay valid.
 */
#include "test_zip.h"

#include <zip.h>

#include <deque>
#include <stdexcept>

namespace folivra::test {
namespace {

std::uint16_t get16(std::string_view b, std::size_t at) {
  // ZIP numbers are little-endian: bytes 34 12 (hex) read as 0x1234. The casts matter where char
  // is signed, since a byte of 0x80 or more would otherwise extend its sign into the high bits.
  // The caller must ensure that both bytes exist.
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
std::uint32_t get32(std::string_view b, std::size_t at) { return get16(b, at) | (std::uint32_t{get16(b, at + 2)} << 16); }

}  // namespace

std::string make_zip(const std::vector<ZipInput>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open_from_source");
  // Closing the archive drops its reference to the source; this extra one keeps the finished bytes
  // readable afterwards, until zip_source_free.
  zip_source_keep(buffer);
  for (const ZipInput& entry : entries) {
    // The entry's bytes are not copied here. They are read when zip_close writes the archive, so
    // entries must stay unchanged until then.
    zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
    // ZIP_FL_OVERWRITE is left out on purpose: tests that want a repeated name use raw bytes.
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error(zip_strerror(archive));
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  zip_stat_t stat;
  zip_source_stat(buffer, &stat);
  std::string out(stat.size, '\0');
  zip_source_open(buffer);
  zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return out;
}

std::vector<CentralEntry> central_directory(std::string_view zip) {
  // The search runs from the back because the end record follows the entries, whose stored content
  // could hold the same four bytes.
  std::size_t eocd = zip.rfind(std::string_view("PK\x05\x06", 4));
  if (eocd == std::string_view::npos) throw std::runtime_error("no end record");
  const std::size_t count = get16(zip, eocd + 10);
  std::size_t at = get32(zip, eocd + 16);
  std::vector<CentralEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    if (get32(zip, at) != 0x02014b50) throw std::runtime_error("bad central header");
    CentralEntry e;
    e.made_by = get16(zip, at + 4);
    e.flags = get16(zip, at + 8);
    e.method = get16(zip, at + 10);
    e.dos_time = get16(zip, at + 12);
    e.dos_date = get16(zip, at + 14);
    e.uncompressed_size = get32(zip, at + 24);
    const std::size_t name_length = get16(zip, at + 28);
    e.extra_length = get16(zip, at + 30);
    e.comment_length = get16(zip, at + 32);
    e.external_attributes = get32(zip, at + 38);
    e.local_offset = get32(zip, at + 42);
    e.name = std::string(zip.substr(at + 46, name_length));
    e.central_offset = at;
    entries.push_back(e);
    // Headers vary in length: 46 fixed bytes, then name, extra field and comment. A 5-byte name
    // with neither of the others moves 51 bytes on, where the next signature is checked.
    at += 46 + name_length + e.extra_length + e.comment_length;
  }
  return entries;
}

std::uint16_t archive_comment_length(std::string_view zip) {
  return get16(zip, zip.rfind(std::string_view("PK\x05\x06", 4)) + 20);
}

void put16(std::string& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xff);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  // The low half goes first, matching get32: 0x02014b50 is stored as 50 4b 01 02.
  put16(bytes, at, static_cast<std::uint16_t>(value & 0xffff));
  put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

void patch_uncompressed_size(std::string& zip, std::size_t index, std::uint32_t size) {
  const CentralEntry e = central_directory(zip).at(index);
  // The central header has an extra two-byte field (made_by) near its start, so the same field
  // sits two bytes earlier in the local header: 24 against 22. The entry's data and checksum are
  // left alone, and an index out of range throws from at().
  put32(zip, e.central_offset + 24, size);
  put32(zip, e.local_offset + 22, size);
}

void patch_method(std::string& zip, std::size_t index, std::uint16_t method) {
  const CentralEntry e = central_directory(zip).at(index);
  put16(zip, e.central_offset + 10, method);
  put16(zip, e.local_offset + 8, method);
}

std::string zip_entry(std::string_view bytes, std::string_view name) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    // The archive takes over the source only when opening succeeds, so it is freed here on
    // failure; otherwise zip_discard releases it.
    zip_source_free(source);
    return {};
  }
  std::string out;
  const zip_int64_t index = zip_name_locate(archive, std::string(name).c_str(), 0);
  if (index >= 0) {
    // An entry that cannot be opened gives an empty string, and a read error ends the loop with
    // the bytes read so far.
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    char chunk[4096];
    zip_int64_t n;
    while (file && (n = zip_fread(file, chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<std::size_t>(n));
    if (file) zip_fclose(file);
  }
  zip_discard(archive);
  return out;
}

}  // namespace folivra::test
