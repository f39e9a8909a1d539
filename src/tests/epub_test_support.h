#pragma once

// Helpers shared by the EPUB tests: fixture files, small generated pictures, Base64,
// and a reader for the entries of a finished package.

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base64.h"
#include "test_images.h"

namespace folivra::epub::testing {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::filesystem::path source_dir() {
  const char* dir = std::getenv("FOLIVRA_SOURCE_DIR");
  return dir ? std::filesystem::path(dir) : std::filesystem::current_path().parent_path();
}

// A fixture that cannot be read stops the run with its path: the tests run from the build
// folder (or with FOLIVRA_SOURCE_DIR set), and an empty fixture would only fail far away.
inline std::string fixture(std::string_view name) {
  const std::filesystem::path path = source_dir() / "src/tests/epub_fixtures" / name;
  if (!std::filesystem::is_regular_file(path)) {
    std::fprintf(stderr, "missing test fixture %s (set FOLIVRA_SOURCE_DIR to the source tree)\n", path.c_str());
    std::abort();
  }
  return read_file(path);
}

inline std::string base64(std::string_view bytes) { return base64_encode(bytes); }

inline std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

// Small generated pictures (see test_images.h).
inline std::string make_png(int width, int height, bool alpha = false) {
  return test::encode_png(test::gradient(static_cast<std::uint32_t>(width),
                                         static_cast<std::uint32_t>(height), alpha ? 4 : 3));
}

// A baseline JPEG with 1, 3 or 4 (CMYK) components.
inline std::string make_jpeg(int width, int height, int components = 3) {
  return test::encode_jpeg(test::gradient(static_cast<std::uint32_t>(width),
                                          static_cast<std::uint32_t>(height), components));
}

// A lossless WebP picture with an alpha channel.
inline std::string make_webp(int width, int height) {
  return test::encode_webp_lossless(
      test::gradient(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 4));
}

// The fixture novel with its pictures filled in.
inline std::string novel_chapters() {
  std::string text = fixture("novel.chapters.json");
  text = replace_all(text, "{{PNG}}", base64(make_png(40, 24, true)));
  text = replace_all(text, "{{WEBP}}", base64(make_webp(12, 10)));
  return replace_all(text, "{{JPEG}}", base64(make_jpeg(32, 20)));
}

// Chapters that attack the page: handlers, scripted links, embedded documents, forms, head
// markup, pictures from elsewhere and pictures that are only a file signature.
inline std::string hostile_chapters() {
  const std::string png = make_png(40, 24);
  std::string text = fixture("hostile.chapters.json");
  text = replace_all(text, "{{PNG}}", base64(png));
  return replace_all(text, "{{PNG_HALF}}", base64(png.substr(0, png.size() / 2)));
}

struct ZipEntry {
  std::string name;
  std::string data;
  bool stored = false;
  std::uint32_t dos_time = 0;
  std::uint32_t dos_date = 0;
};

// The entries of an archive, in archive order.
inline std::vector<ZipEntry> read_zip(const std::string& bytes) {
  std::vector<ZipEntry> entries;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  if (!archive) {
    if (source) zip_source_free(source);
    zip_error_fini(&error);
    return entries;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    ZipEntry e;
    e.name = st.name;
    e.stored = st.comp_method == ZIP_CM_STORE;
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    e.data.resize(st.size);
    if (f) {
      zip_fread(f, e.data.data(), st.size);
      zip_fclose(f);
    }
    entries.push_back(std::move(e));
  }
  zip_close(archive);
  zip_error_fini(&error);
  // The DOS time and date words sit in each central directory record.
  for (std::size_t at = 0; (at = bytes.find("PK\x01\x02", at)) != std::string::npos; at += 4) {
    if (at + 46 > bytes.size()) break;
    const auto u16 = [&](std::size_t k) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k]) |
                                        (static_cast<unsigned char>(bytes[at + k + 1]) << 8));
    };
    const std::size_t name_length = u16(28);
    const std::string name = bytes.substr(at + 46, name_length);
    for (ZipEntry& e : entries)
      if (e.name == name) {
        e.dos_time = u16(12);
        e.dos_date = u16(14);
      }
  }
  return entries;
}

inline const ZipEntry* find_entry(const std::vector<ZipEntry>& entries, std::string_view name) {
  for (const ZipEntry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

// A folder under the system's temporary folder, removed with its content at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "folivra-epub-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace folivra::epub::testing
