/*
 * Takes inline pictures out of chapter HTML and names each one by a hash of its bytes. The
 * extraction walks the img tags from left to right, copying the HTML as it goes, and rewrites a
 * src only after the picture has passed every check. Equal bytes with the same extension get the
 * same name, which is how repeats are found within a chapter here and across chapters in
 * build_epub.
 */
#include "epub/epub_images.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "commands/image_store.h"
#include "epub/picture_check.h"

namespace folivra::epub {
namespace {

// Lets unique_ptr release the context on every way out of the function.
struct MacDeleter {
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

// SipHash-1-3, 64-bit output, all-zero key, of the concatenation of the parts.
std::uint64_t siphash13(std::initializer_list<std::string_view> parts) {
  // Static, so the algorithm is looked up once, on the first call, and later calls reuse it.
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  std::unique_ptr<EVP_MAC_CTX, MacDeleter> ctx(EVP_MAC_CTX_new(mac));
  const unsigned char key[16] = {};
  std::size_t size = 8;
  unsigned int c_rounds = 1, d_rounds = 3;
  // The parameters hold pointers to size, c_rounds and d_rounds, so those variables must live
  // until EVP_MAC_init has read them. Without the round counts OpenSSL would compute SipHash-2-4
  // and every file name would change.
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
                               OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
                               OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds),
                               OSSL_PARAM_construct_end()};
  unsigned char out[8] = {};
  std::size_t out_size = 0;
  if (ctx && EVP_MAC_init(ctx.get(), key, sizeof key, params) == 1) {
    // The parts run together without a separator: "ab" and "c" hash the same as "a" and "bc".
    for (std::string_view part : parts)
      EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(part.data()), part.size());
    EVP_MAC_final(ctx.get(), out, &out_size, sizeof out);
  }
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | out[i];  // little-endian output
  return value;
}

}  // namespace

std::string picture_file_name(std::string_view bytes, std::string_view extension) {
  // The message is the byte count (64-bit little-endian) followed by the bytes.
  char length[8];
  const std::uint64_t n = bytes.size();
  // Shifting gives the same byte order on every platform: a size of 258 is written as 2, 1 and six
  // zeros.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  const std::uint64_t hash = siphash13({std::string_view(length, 8), bytes});
  // Sixteen digits and the terminator; the format pads small hashes with leading zeros.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(hex) + "." + std::string(extension);
}

ExtractedImages extract_chapter_images(const std::string& html) {
  ExtractedImages result;
  if (html.find("data:") == std::string::npos) {
    result.html = html;
    return result;
  }
  std::string& out = result.html;
  // Marks the first position of html not yet copied to out. Each pass moves it forward, and the
  // append after the loop copies what is left, including a tag that never closes.
  std::size_t c = 0;
  while (const auto img = find_img_tag(html, c)) {
    const std::size_t gt = html.find('>', *img);
    if (gt == std::string::npos) break;
    const std::string_view tag = std::string_view(html).substr(*img, gt + 1 - *img);
    // Only the tag's first data URI is tried; it must hold the picture it declares.
    const auto value = find_src_value(tag, "data:", SrcBlanks::SpacesOnly);
    std::optional<DataUrl> picture;
    if (value) picture = parse_data_url(tag.substr(value->first, value->second - value->first));
    // The declared type must agree with the bytes: a PNG labelled image/jpeg is refused.
    if (picture && sniff_image_mime(picture->bytes) != picture->mime) picture.reset();
    // The bytes must hold a whole picture, not merely begin like one; what is refused stays
    // in the HTML, and the page leaves it out.
    if (picture && picture->mime != "image/webp" && !check_picture(picture->mime, picture->bytes))
      picture.reset();
    // WebP skips the check above and is accepted only if it converts. The type and bytes are
    // replaced before the extension and the name are worked out, so both describe the PNG.
    if (picture && picture->mime == "image/webp") {
      auto png = webp_to_png(picture->bytes);
      if (png) picture = DataUrl{"image/png", std::move(*png)};
      else picture.reset();
    }
    const auto extension = picture ? extension_for_mime(picture->mime) : std::nullopt;
    if (!extension) {
      out.append(html, c, gt + 1 - c);
      c = gt + 1;
      continue;
    }
    const std::string name = picture_file_name(picture->bytes, *extension);
    bool known = false;
    // A repeated picture adds no second file, but its src is still rewritten below.
    for (const EpubImage& image : result.images) known = known || image.file_name == name;
    if (!known)
      result.images.push_back(EpubImage{name, std::string(picture->mime), std::move(picture->bytes)});
    // The offsets in value count from the start of the tag. With the tag at 10 and the value at 10
    // to 50, copying stops before the opening quote at 19 and resumes at 61, after the closing
    // one. New double quotes replace both.
    out.append(html, c, *img + value->first - 1 - c);  // up to the opening quote
    out += "\"../images/" + name + "\"";
    c = *img + value->second + 1;
  }
  out.append(html, c, std::string::npos);
  return result;
}

}  // namespace folivra::epub
