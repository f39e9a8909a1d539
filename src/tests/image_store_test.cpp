/*
 * Checks how pictures move between chapter HTML and stored files: data URLs are parsed, pulled out
 * into hash-named paths on a save, and put back on a load. The first tests pin the parsing and the
 * type tables, the middle ones each rewrite alone, and the later ones chain extract_project_images
 * into inline_project_images through an ImageMap built from the extracted images. The last
 * compares the measured size of the inlined text with the text really built. The tests share three
 * constants derived from one byte string and touch no files.
 */
#include "commands/image_store.h"

#include <gtest/gtest.h>

#include "lib/base64.h"
#include "lib/sha256.h"

namespace folivra {
namespace {

// Twelve bytes: the eight-byte PNG signature and "fake". Nothing here decodes pixels, so the
// signature is enough for sniffing. Twelve divides by three, so the Base64 below is 16 characters
// with no "=" padding. The two constants after this one are computed from it, so it must stay
// first.
const std::string kBytes = "\x89PNG\r\n\x1a\nfake";
const std::string kB64 = base64_encode(kBytes);
const std::string kHash = sha256_hex(kBytes);

// Only the type is matched without regard to case; "data:" and ";base64," must be written in lower
// case. Whitespace around the payload is dropped, including the Unicode spaces, but a line break
// inside it refuses the URL. Cutting one character leaves 15, which is not a whole number of
// Base64 groups.
TEST(ImageStore, ParsesDataUrls) {
  struct Case {
    std::string url;
    // Empty means that the URL must be refused. Otherwise it is the canonical type, so "IMAGE/JPG"
    // is expected as "image/jpeg".
    std::optional<std::string_view> mime;
  };
  const Case cases[] = {
      {"data:image/png;base64," + kB64, "image/png"},
      {"data:IMAGE/JPG;base64," + kB64, "image/jpeg"},
      {"data:image/jpeg;base64," + kB64, "image/jpeg"},
      {"data:image/gif;base64," + kB64, "image/gif"},
      {"data:image/webp;base64," + kB64, "image/webp"},
      {"data:image/png;base64,  " + kB64 + "\t\n", "image/png"},
      {"data:image/png;base64,\xe3\x80\x80" + kB64 + "\xc2\xa0", "image/png"},  // U+3000, U+00A0
      {"DATA:image/png;base64," + kB64, std::nullopt},
      {" data:image/png;base64," + kB64, std::nullopt},
      {"data:image/png;BASE64," + kB64, std::nullopt},
      {"data:image/png;name=a.png;base64," + kB64, std::nullopt},
      {"data:image/svg+xml;base64," + kB64, std::nullopt},
      {"data:image/png," + kB64, std::nullopt},
      {"data:image/png;base64", std::nullopt},
      {"data:;base64," + kB64, std::nullopt},
      {"data:image/png;base64," + kB64.substr(0, 4) + "\n" + kB64.substr(4), std::nullopt},
      {"data:image/png;base64," + kB64.substr(0, kB64.size() - 1), std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_data_url(c.url);
    // Must stop the test on a mismatch: the block below reads *c.mime whenever the parse
    // succeeded.
    ASSERT_EQ(parsed.has_value(), c.mime.has_value()) << c.url;
    if (parsed) {
      EXPECT_EQ(parsed->mime, *c.mime);
      EXPECT_EQ(parsed->bytes, kBytes);
    }
  }
}

// The two directions differ in strictness: a type must be in its canonical lower-case form to give
// an extension, while an extension is matched in any case.
TEST(ImageStore, MapsMimeTypesExtensionsAndMagicBytes) {
  EXPECT_EQ(extension_for_mime("image/png"), "png");
  EXPECT_EQ(extension_for_mime("image/jpeg"), "jpg");
  EXPECT_EQ(extension_for_mime("image/gif"), "gif");
  EXPECT_EQ(extension_for_mime("image/webp"), "webp");
  EXPECT_EQ(extension_for_mime("image/jpg"), std::nullopt);
  EXPECT_EQ(extension_for_mime("IMAGE/PNG"), std::nullopt);
  EXPECT_EQ(mime_for_extension("PNG"), "image/png");
  EXPECT_EQ(mime_for_extension("Jpeg"), "image/jpeg");
  EXPECT_EQ(mime_for_extension("jpg"), "image/jpeg");
  EXPECT_EQ(mime_for_extension("webp"), "image/webp");
  EXPECT_EQ(mime_for_extension("bmp"), std::nullopt);
  EXPECT_EQ(sniff_image_mime(kBytes), "image/png");
  EXPECT_EQ(sniff_image_mime("\xff\xd8\xff\xe0"), "image/jpeg");
  EXPECT_EQ(sniff_image_mime("GIF89a..."), "image/gif");
  // The length is given because the RIFF size field holds NUL bytes, at which a plain literal
  // would end. The next line shows that "RIFF" alone does not decide: the form name at offset 8
  // must be WEBP.
  EXPECT_EQ(sniff_image_mime(std::string_view("RIFF\x10\0\0\0WEBPVP8L", 16)), "image/webp");
  EXPECT_EQ(sniff_image_mime(std::string_view("RIFF\x10\0\0\0WAVE", 12)), std::nullopt);
  // The name is the SHA-256 of the content, in lower-case hex, plus the extension. This is the
  // well-known digest of "abc".
  EXPECT_EQ(image_file_name("abc", "png"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.png");
}

TEST(ImageStore, SaveRewriteMovesPicturesOut) {
  const std::string url = "data:image/png;base64," + kB64;
  const std::string path = "images/" + kHash + ".png";
  struct Case {
    std::string html;
    std::string expected;
    // Counts rewritten attributes, not distinct pictures: the same URL twice in one tag gives 2.
    std::size_t images;
  };
  // Quoted src and data-src values are rewritten, and come out in double quotes whichever quotes
  // they had; the rest of the tag keeps its spelling. Left alone are srcset, unquoted values,
  // empty payloads and a URL after a leading space. A ">" inside an earlier quoted attribute ends
  // the tag for the scan, so the src after it is not seen.
  const Case cases[] = {
      {"", "", 0},
      {"<p>data: in text only</p>", "<p>data: in text only</p>", 0},
      {"<p><img src=\"" + url + "\"></p>", "<p><img src=\"" + path + "\"></p>", 1},
      {"<IMG alt=x SRC = '" + std::string("data:IMAGE/JPG;base64,") + kB64 + "' >",
       "<IMG alt=x SRC = \"images/" + kHash + ".jpg\" >", 1},
      {"<img data-src=\"" + url + "\">", "<img data-src=\"" + path + "\">", 1},
      {"<img srcset=\"" + url + "\">", "<img srcset=\"" + url + "\">", 0},
      {"<img src=\"" + url + "\" src=\"" + url + "\">", "<img src=\"" + path + "\" src=\"" + path + "\">", 2},
      {"<img src=\"data:x\" data-src='" + url + "'>", "<img src=\"data:x\" data-src=\"" + path + "\">", 1},
      {"<img src=" + url + ">", "<img src=" + url + ">", 0},
      {"<img src=\"data:image/svg+xml;base64," + kB64 + "\">", "<img src=\"data:image/svg+xml;base64," + kB64 + "\">", 0},
      {"<img src=\"data:image/png;base64,  " + kB64 + " \">", "<img src=\"" + path + "\">", 1},
      {"<img src=\"data:image/png;base64,\">", "<img src=\"data:image/png;base64,\">", 0},
      {"<img src=\" " + url + "\">", "<img src=\" " + url + "\">", 0},
      {"<img title=\"a>b\" src=\"" + url + "\">", "<img title=\"a>b\" src=\"" + url + "\">", 0},
      {"<img src=\"" + url + "\"><img src=\"" + url + "\">", "<img src=\"" + path + "\"><img src=\"" + path + "\">", 2},
      {"<img alt=\"x\" src=\"" + url, "<img alt=\"x\" src=\"" + url, 0},  // no closing ">"
  };
  for (const Case& c : cases) {
    const auto result = extract_project_images(c.html);
    EXPECT_EQ(result.html, c.expected) << c.html;
    ASSERT_EQ(result.images.size(), c.images) << c.html;
    for (const auto& image : result.images) EXPECT_EQ(image.bytes, kBytes);
  }
  // The bytes carry a PNG signature, yet the type declared in the URL decides both the mime and
  // the extension.
  const auto jpeg = extract_project_images("<img src='data:image/jpg;base64," + kB64 + "'>");
  ASSERT_EQ(jpeg.images.size(), 1u);
  EXPECT_EQ(jpeg.images[0].mime, "image/jpeg");
  EXPECT_EQ(jpeg.images[0].path, "images/" + kHash + ".jpg");
}

TEST(ImageStore, LoadRewriteInlinesKnownEntries) {
  const std::string path = "images/" + kHash + ".png";
  // The ".PNG" entry is inlined as image/png because extensions ignore case. The ".bmp" entry is
  // in the map too, but has no known type, so its path stays in the HTML.
  ImageMap images{{path, kBytes}, {"images/" + kHash + ".PNG", kBytes}, {"images/" + kHash + ".bmp", kBytes}};
  const std::string url = "\"data:image/png;base64," + kB64 + "\"";
  struct Case {
    std::string html;
    std::string expected;
  };
  const Case cases[] = {
      {"<p>no pictures</p>", "<p>no pictures</p>"},
      {"<img src='" + path + "'>", "<img src=" + url + ">"},
      {"<img data-src=\"" + path + "\" src=\"" + path + "\">", "<img data-src=" + url + " src=" + url + ">"},
      {"<img src=\"images/" + kHash + ".PNG\">", "<img src=" + url + ">"},
      {"<img src=\"images/" + kHash + ".bmp\">", "<img src=\"images/" + kHash + ".bmp\">"},
      {"<img src=\"images/missing.png\">", "<img src=\"images/missing.png\">"},
      {"<p>images/" + kHash + ".png</p>", "<p>images/" + kHash + ".png</p>"},
  };
  for (const Case& c : cases) EXPECT_EQ(inline_project_images(c.html, images), c.expected) << c.html;
  EXPECT_EQ(inline_project_images("<img src=\"" + path + "\">", {}), "<img src=\"" + path + "\">");
}

// The round trip keeps the picture but not the spelling: single quotes, "JPG" and the space before
// the payload come back in canonical form.
TEST(ImageStore, SaveThenLoadGivesCanonicalDataUrlsBack) {
  const std::string html = "<p>a</p><img class=\"x\" src='data:image/JPG;base64, " + kB64 + "'><p>b</p>";
  const auto saved = extract_project_images(html);
  ImageMap images;
  for (const auto& image : saved.images) images.emplace(image.path, image.bytes);
  EXPECT_EQ(inline_project_images(saved.html, images),
            "<p>a</p><img class=\"x\" src=\"data:image/jpeg;base64," + kB64 + "\"><p>b</p>");
}

TEST(ImageStore, SaveThenLoadKeepsPicturesBesideOtherImagePaths) {
  // Lazy-loading HTML pasted from the web: a relative data-src before the placeholder
  // picture. The picture must survive a save and a load.
  const std::string html = "<img data-src=\"images/photo.jpg\" src=\"data:image/png;base64," + kB64 + "\">";
  const auto saved = extract_project_images(html);
  ASSERT_EQ(saved.images.size(), 1u);
  // Holds just the extracted picture, so images/photo.jpg is an unknown path that the load must
  // step over to reach the src after it.
  ImageMap images{{saved.images[0].path, saved.images[0].bytes}};
  EXPECT_EQ(inline_project_images(saved.html, images),
            "<img data-src=\"images/photo.jpg\" src=\"data:image/png;base64," + kB64 + "\">");
}

// A tag that names a stored picture in an earlier src-like attribute than the picture it
// holds (a fuzz find): the load puts back every stored picture of the tag, not the first
// alone, so none stays a path that the next save would not store. Saved again, the chapter
// keeps its pictures and loads to the same HTML.
TEST(ImageStore, SaveLoadSaveKeepsEveryPictureOfATag) {
  const std::string other = "GIF89a-other";
  const std::string other_url = "data:image/gif;base64," + base64_encode(other);
  const std::string url = "data:image/png;base64," + kB64;
  const std::string path = "images/" + kHash + ".png";
  const std::string other_path = "images/" + sha256_hex(other) + ".gif";
  struct Case {
    std::string html;
    std::string saved;
  };
  const Case cases[] = {
      {"<img src='" + path + "'src=\"" + url + "\">", "<img src='" + path + "'src=\"" + path + "\">"},
      {"<img src=\"" + url + "\"><IMG data-src=\"" + path + "\" src=\"" + other_url + "\">",
       "<img src=\"" + path + "\"><IMG data-src=\"" + path + "\" src=\"" + other_path + "\">"},
      {"<img src=\"data:image/png;base64,broken!\" data-src=\"" + other_url + "\" src='" + url + "'>",
       "<img src=\"data:image/png;base64,broken!\" data-src=\"" + other_path + "\" src=\"" + path + "\">"},
  };
  for (const Case& c : cases) {
    const ExtractedHtml saved = extract_project_images(c.html);
    EXPECT_EQ(saved.html, c.saved);
    ImageMap images;
    for (const ExtractedImage& image : saved.images) images.emplace(image.path, image.bytes);
    const std::string loaded = inline_project_images(saved.html, images);
    // An inlined URL contains "image/", never "images/" in its type, so a hit here means a path
    // was left behind.
    EXPECT_EQ(loaded.find("images/"), std::string::npos) << loaded;
    const ExtractedHtml resaved = extract_project_images(loaded);
    ImageMap again;
    for (const ExtractedImage& image : resaved.images) again.emplace(image.path, image.bytes);
    // Compared as maps because a path can be extracted more than once. In the second case the
    // first save extracts two pictures and the second save three, but two of those share a path,
    // so both maps hold two entries.
    EXPECT_EQ(again, images) << c.html;
    EXPECT_EQ(inline_project_images(resaved.html, again), loaded) << c.html;
  }
}

// The save and the load measure the text that inlining adds without building it.
TEST(ImageStore, InlinedBytesAreMeasuredExactly) {
  const std::string path = "images/" + kHash + ".png";
  const ImageMap images{{path, kBytes}};
  // 22 characters of prefix and 16 of Base64 make 38. The next line must reach the same number
  // from the byte count alone.
  const std::uint64_t one = make_data_url("image/png", kBytes).size();
  EXPECT_EQ(data_url_size("image/png", kBytes.size()), one);
  std::string html;
  for (int i = 0; i < 3; ++i) html += "<img src=\"" + path + "\"><img src=\"images/other.png\">";
  EXPECT_EQ(inlined_picture_bytes(html, images), 3 * one);
  // Each 75-character path gives way to a 38-character URL: 345 + 114 - 225 = 234. The measure
  // counts whole URLs, not growth, so the paths are subtracted here. The unknown images/other.png
  // adds nothing.
  EXPECT_EQ(inline_project_images(html, images).size(), html.size() + 3 * one - 3 * path.size());
  EXPECT_EQ(inlined_picture_bytes("<p>no pictures</p>", images), 0u);
  EXPECT_EQ(inlined_picture_bytes("<img src='" + path + "'>", {}), 0u);
}

}  // namespace
}  // namespace folivra
