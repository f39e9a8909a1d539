/*
 * Checks how request paths map to assets, which Accept-Encoding values count as taking Brotli, and
 * how percent-decoding treats bad input. Most lookups run on a small table compressed in memory by
 * the fixture, so expected keys and contents are known exactly; the last test uses the embedded
 * table instead.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

#include "shell/asset_table.h"

namespace folivra::shell {
namespace {

// A small table built the way the packer builds it.
class Assets {
 public:
  explicit Assets(std::vector<std::pair<std::string, std::string>> files, bool with_index = true) {
    // Added after the caller's files; passing false leaves a table with no page to fall back on.
    if (with_index) files.emplace_back("/index.html", "<html><head></head><body>page</body></html>");
    std::vector<PackedAsset> packed;
    for (const auto& [key, raw] : files) {
      std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
      // Goes in as the capacity of the buffer and comes back as the compressed length, which the
      // resize below needs to cut off the unused tail.
      std::size_t size = out.size();
      EXPECT_TRUE(BrotliEncoderCompress(9, 22, BROTLI_MODE_GENERIC, raw.size(),
                                        reinterpret_cast<const uint8_t*>(raw.data()), &size,
                                        reinterpret_cast<uint8_t*>(out.data())));
      out.resize(size);
      stored_.push_back(std::move(out));
      keys_.push_back(key);
      packed.push_back({keys_.back(), stored_.back(), raw.size()});
    }
    table = AssetTable(std::move(packed));
  }
  AssetTable table;

 private:
  // A deque leaves its elements where they are when it grows at the end, so references to earlier
  // keys and streams stay valid while the constructor loop adds more.
  std::deque<std::string> stored_, keys_;
};

TEST(AssetTable, ResolvesRequestPathsByTheShellsRule) {
  Assets a({{"/assets/index.css", "body{}"}, {"/about.html", "about"}, {"/docs/index.html", "docs"},
            {"/assets/a b.js", "spaced"}});
  struct Case {
    std::string path, key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/assets/index.css", "/assets/index.css"},
      {"/assets/index.css/", "/assets/index.css"},  // one trailing slash is dropped
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/assets/a%20b.js", "/assets/a b.js"},        // percent-decoded
      {"/ASSETS/INDEX.CSS", "/index.html"},          // keys compare with case
      {"/made/up/route", "/index.html"},
      {"/%ff%fe", "/index.html"},                    // invalid UTF-8 is replaced, not trusted
  };
  for (const auto& c : cases) {
    auto served = a.table.resolve(c.path);
    // Stops the test here, because the next line dereferences the result.
    ASSERT_TRUE(served) << c.path;
    EXPECT_EQ(served->key, c.key) << c.path;
  }
  auto css = a.table.resolve("/assets/index.css");
  EXPECT_EQ(css->decoded().value_or(""), "body{}");
  EXPECT_EQ(css->content_type, "text/css; charset=utf-8");
}

TEST(AssetTable, WithoutIndexAnUnknownPathIsNotFound) {
  Assets a({{"/x.js", "1"}}, false);
  EXPECT_TRUE(a.table.resolve("/x.js"));
  EXPECT_FALSE(a.table.resolve("/y.js"));
}

TEST(AssetTable, ReadsWhetherTheClientTakesBrotli) {
  // The coding name must match as a whole but in either case, a zero weight refuses it however
  // many decimals it has, and a bare wildcard does not count.
  const std::pair<const char*, bool> cases[] = {
      {"gzip, deflate, br", true}, {"br", true},        {"BR;q=0.5", true},  {"gzip, br;q=0", false},
      {"br;q=0.000", false},       {"gzip", false},     {"", false},         {"brotli, xbr", false},
      {" gzip ,br ", true},        {"*", false},
  };
  for (const auto& [header, takes] : cases) EXPECT_EQ(accepts_brotli(header), takes) << header;
}

TEST(AssetTable, PercentDecodingReplacesInvalidUtf8) {
  EXPECT_EQ(percent_decode_path("/a%2Fb%41"), "/a/bA");
  EXPECT_EQ(percent_decode_path("/%C3%A9"), "/\xC3\xA9");
  EXPECT_EQ(percent_decode_path("/%ff"), "/\xEF\xBF\xBD");
  // Each of the three rejected bytes becomes its own U+FFFD (EF BF BD), not one for the whole
  // sequence.
  EXPECT_EQ(percent_decode_path("/%E0%80%80"), "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
  // An escape with only one hex digit stays as written.
  EXPECT_EQ(percent_decode_path("/%4"), "/%4");
}

TEST(AssetTable, EmbeddedTableServesItsPage) {
  const AssetTable table = AssetTable::embedded();
  auto page = table.resolve("/");
  ASSERT_TRUE(page);
  EXPECT_NE(page->decoded().value_or("").find("<title>Folivra</title>"), std::string::npos);
  EXPECT_EQ(page->content_type, "text/html; charset=utf-8");
}

}  // namespace
}  // namespace folivra::shell
