// The chapters converted once and reused by the next export.

#include <gtest/gtest.h>

#include <string>

#include "print/conversion_cache.h"

namespace folivra {
namespace {

struct CountingHelpers {
  int flattened = 0;
  ImageHelpers helpers;
  CountingHelpers() {
    helpers.parse_data_url = [](std::string_view url) -> std::optional<DataUrlImage> {
      constexpr std::string_view kPrefix = "data:image/png;base64,";
      if (!url.starts_with(kPrefix)) return std::nullopt;
      const std::string_view payload = url.substr(kPrefix.size());
      return DataUrlImage{"image/png", ImageBytes(payload.begin(), payload.end())};
    };
    helpers.flatten = [this](const ImageBytes& bytes, std::string_view) -> std::expected<ImageBytes, std::string> {
      ++flattened;
      return bytes;
    };
    helpers.file_name = [](const ImageBytes& bytes, std::string_view extension) {
      return std::string(bytes.begin(), bytes.end()) + "." + std::string(extension);
    };
  }
};

TEST(PrintConversionCache, ReusesAChapterWithItsPicturesAndReasons) {
  CountingHelpers counting;
  ConversionCache cache(1 << 20);
  const std::string html =
      "<p>Fog.</p><p><img src=\"data:image/png;base64,abc\"></p><p><img src=\"https://example.org/x.png\"></p>";
  const auto first = cache.convert(html, counting.helpers, DropCap::Pending);
  const auto again = cache.convert(html, counting.helpers, DropCap::Pending);
  EXPECT_EQ(first.get(), again.get());
  EXPECT_EQ(counting.flattened, 1);
  ASSERT_EQ(first->images.size(), 1u);
  EXPECT_EQ(first->images.begin()->first, "/img/abc.png");
  ASSERT_EQ(first->notes.dropped_images.size(), 1u);
  EXPECT_EQ(first->notes.dropped_images[0], "the picture is not stored in the book");

  // Another drop-cap mode or another text is converted for itself.
  const auto plain = cache.convert(html, counting.helpers, DropCap::None);
  EXPECT_NE(plain.get(), first.get());
  EXPECT_NE(cache.convert(html + "<p>More.</p>", counting.helpers, DropCap::Pending).get(), first.get());
  EXPECT_EQ(counting.flattened, 3);
}

// A conversion during which the work was stopped (the export's deadline passed) may lack its
// pictures: it is not kept, and the next export converts the chapter again.
TEST(PrintConversionCache, KeepsNothingConvertedAfterTheWorkStopped) {
  CountingHelpers counting;
  bool stopped = true;
  counting.helpers.stopped = [&stopped] { return stopped; };
  ConversionCache cache(1 << 20);
  const std::string html = "<p><img src=\"data:image/png;base64,abc\"></p>";
  const auto cut_short = cache.convert(html, counting.helpers, DropCap::None);
  stopped = false;
  const auto whole = cache.convert(html, counting.helpers, DropCap::None);
  EXPECT_NE(cut_short.get(), whole.get());
  EXPECT_EQ(cache.convert(html, counting.helpers, DropCap::None).get(), whole.get());
  EXPECT_EQ(counting.flattened, 2);
}

// The least recently used chapters leave when the bytes run out; one larger than the whole
// bound is converted but never kept.
TEST(PrintConversionCache, StaysWithinItsBytes) {
  CountingHelpers counting;
  ConversionCache cache(4096);
  const std::string a = "<p>" + std::string(1500, 'a') + "</p>";
  const std::string b = "<p>" + std::string(1500, 'b') + "</p>";
  const std::string c = "<p>" + std::string(1500, 'c') + "</p>";
  const auto first_a = cache.convert(a, counting.helpers, DropCap::None);
  const auto old_b = cache.convert(b, counting.helpers, DropCap::None);
  EXPECT_EQ(cache.convert(a, counting.helpers, DropCap::None).get(), first_a.get());  // a is now the newest
  (void)cache.convert(c, counting.helpers, DropCap::None);                           // b leaves
  EXPECT_EQ(cache.convert(a, counting.helpers, DropCap::None).get(), first_a.get());
  EXPECT_NE(cache.convert(b, counting.helpers, DropCap::None).get(), old_b.get());
  const std::string huge = "<p>" + std::string(8000, 'h') + "</p>";
  EXPECT_NE(cache.convert(huge, counting.helpers, DropCap::None).get(),
            cache.convert(huge, counting.helpers, DropCap::None).get());
}

}  // namespace
}  // namespace folivra
