// The uncompressed bytes of every entry of two fixture books, held as digests: a change to
// how the package is built or compressed must not change what a reader finds inside it.
// Set FOLIVRA_UPDATE_GOLDEN=1 to write the digests anew after an intended change.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "epub/epub_package.h"
#include "epub/payload.h"
#include "epub_test_support.h"
#include "lib/sha256.h"

namespace folivra::epub {
namespace {

using namespace testing;

// One line per entry: variant, name, method, size and the digest of the bytes. The time
// stamp of content.opf is the one part that changes from run to run.
std::string digest_lines(const std::string& theme_name, const std::string& variant) {
  EpubInput in;
  in.chapters = *read_chapters(novel_chapters());
  in.metadata = *read_metadata(fixture("novel.metadata.json"));
  in.theme = *read_theme(nlohmann::json::parse(fixture("themes.json")).at(theme_name).dump());
  in.cover_base64 = base64(make_png(60, 90));
  in.cover_mime = "image/png";
  in.variant = variant;
  auto bytes = build_epub(in);
  if (!bytes) return "failed: " + bytes.error() + "\n";
  static const std::regex stamp("<meta property=\"dcterms:modified\">[^<]*</meta>");
  std::string out;
  for (const ZipEntry& e : read_zip(*bytes)) {
    const std::string data =
        e.name == "OEBPS/content.opf" ? std::regex_replace(e.data, stamp, "STAMP") : e.data;
    out += theme_name + "-" + variant + "\t" + e.name + "\t" + (e.stored ? "stored" : "deflated") +
           "\t" + std::to_string(data.size()) + "\t" + sha256_hex(data) + "\n";
  }
  return out;
}

TEST(EpubGolden, EntriesKeepTheirUncompressedBytes) {
  const std::string actual = digest_lines("classic", "kdp") + digest_lines("literary", "d2d");
  const auto path = source_dir() / "src/tests/epub_fixtures/golden.tsv";
  if (std::getenv("FOLIVRA_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << actual;
    GTEST_SKIP() << "digests written to " << path;
  }
  EXPECT_EQ(actual, read_file(path));
}

}  // namespace
}  // namespace folivra::epub
