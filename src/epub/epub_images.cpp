#include "epub/epub_images.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>

#include "epub/base64.h"
#include "epub/text.h"

namespace folivra::epub {
namespace {

constexpr auto npos = std::string_view::npos;

struct Signature {
  PictureKind kind;
  bool (*matches)(std::string_view bytes);
};

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

const std::array<Signature, 4> kSignatures{{
    {{"image/png", "png"},
     [](std::string_view b) { return starts_with(b, "\x89PNG\r\n\x1A\n"); }},
    {{"image/jpeg", "jpg"}, [](std::string_view b) { return starts_with(b, "\xFF\xD8\xFF"); }},
    {{"image/gif", "gif"},
     [](std::string_view b) { return starts_with(b, "GIF87a") || starts_with(b, "GIF89a"); }},
    {{"image/webp", "webp"},
     [](std::string_view b) { return b.size() >= 12 && starts_with(b, "RIFF") && b.substr(8, 4) == "WEBP"; }},
}};

// Declared data-URI types and the format each must turn out to be.
struct DeclaredType {
  std::string_view declared;
  std::size_t signature;  // index into kSignatures
};
constexpr std::array<DeclaredType, 5> kDeclaredTypes{{
    {"image/png", 0}, {"image/jpeg", 1}, {"image/jpg", 1}, {"image/gif", 2}, {"image/webp", 3}}};

struct MacDeleter {
  void operator()(EVP_MAC* m) const { EVP_MAC_free(m); }
  void operator()(EVP_MAC_CTX* c) const { EVP_MAC_CTX_free(c); }
};

// SipHash-1-3, 64-bit output, all-zero key, of the concatenation of the parts.
std::uint64_t siphash13(std::initializer_list<std::string_view> parts) {
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "SIPHASH", nullptr);
  std::unique_ptr<EVP_MAC_CTX, MacDeleter> ctx(EVP_MAC_CTX_new(mac));
  const unsigned char key[16] = {};
  std::size_t size = 8;
  unsigned int c_rounds = 1, d_rounds = 3;
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size),
                               OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_C_ROUNDS, &c_rounds),
                               OSSL_PARAM_construct_uint(OSSL_MAC_PARAM_D_ROUNDS, &d_rounds),
                               OSSL_PARAM_construct_end()};
  unsigned char out[8] = {};
  std::size_t out_size = 0;
  if (ctx && EVP_MAC_init(ctx.get(), key, sizeof key, params) == 1) {
    for (std::string_view part : parts)
      EVP_MAC_update(ctx.get(), reinterpret_cast<const unsigned char*>(part.data()), part.size());
    EVP_MAC_final(ctx.get(), out, &out_size, sizeof out);
  }
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | out[i];  // little-endian output
  return value;
}

struct Picture {
  const PictureKind* kind;
  std::string bytes;
};

// Reads a data-URI value ("data:" included); nullopt when it is not an accepted picture.
std::optional<Picture> read_data_uri(std::string_view value) {
  const std::string_view rest = value.substr(5);
  const std::size_t comma = rest.find(',');
  if (comma == npos) return std::nullopt;
  const std::string_view header = rest.substr(0, comma);
  constexpr std::string_view kBase64 = ";base64";
  if (header.size() < kBase64.size() || header.substr(header.size() - kBase64.size()) != kBase64)
    return std::nullopt;
  const std::string declared = ascii_lower(header.substr(0, header.size() - kBase64.size()));
  const DeclaredType* type = nullptr;
  for (const DeclaredType& t : kDeclaredTypes)
    if (t.declared == declared) type = &t;
  if (!type) return std::nullopt;
  auto bytes = decode_base64_strict(trim_white_space(rest.substr(comma + 1)));
  if (!bytes) return std::nullopt;
  const Signature& signature = kSignatures[type->signature];
  if (!signature.matches(*bytes)) return std::nullopt;
  return Picture{&signature.kind, std::move(*bytes)};
}

// Finds the first quoted value that begins with "data:" after a "src" and "=" in the tag.
// Gives the positions of its opening and closing quotes.
bool find_picture_value(std::string_view tag, std::string_view lowered, std::size_t& open,
                        std::size_t& close) {
  std::size_t from = 0;
  while (true) {
    const std::size_t src = lowered.find("src", from);
    if (src == npos) return false;
    std::size_t p = src + 3;
    from = p;
    while (p < tag.size() && tag[p] == ' ') ++p;
    if (p >= tag.size() || tag[p] != '=') continue;
    ++p;
    while (p < tag.size() && tag[p] == ' ') ++p;
    if (p >= tag.size() || (tag[p] != '"' && tag[p] != '\'')) continue;
    const std::size_t end = tag.find(tag[p], p + 1);
    if (end == npos) return false;
    const std::string_view value = tag.substr(p + 1, end - p - 1);
    if (value.size() >= 5 && value.substr(0, 5) == "data:") {
      open = p;
      close = end;
      return true;
    }
    from = end + 1;
  }
}

}  // namespace

const PictureKind* sniff_picture(std::string_view bytes) {
  for (const Signature& s : kSignatures)
    if (s.matches(bytes)) return &s.kind;
  return nullptr;
}

std::string picture_file_name(std::string_view bytes, std::string_view extension) {
  // The message is the byte count (64-bit little-endian) followed by the bytes.
  char length[8];
  const std::uint64_t n = bytes.size();
  for (int i = 0; i < 8; ++i) length[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
  const std::uint64_t hash = siphash13({std::string_view(length, 8), bytes});
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return std::string(hex) + "." + std::string(extension);
}

ExtractedImages extract_chapter_images(const std::string& html) {
  ExtractedImages result;
  if (html.find("data:") == npos) {
    result.html = html;
    return result;
  }
  const std::string lowered = ascii_lower(html);
  std::string& out = result.html;
  std::size_t c = 0;
  while (true) {
    const std::size_t img = lowered.find("<img", c);
    if (img == npos) break;
    const std::size_t gt = html.find('>', img);
    if (gt == npos) break;
    const std::size_t e = gt + 1;
    const std::string_view tag = std::string_view(html).substr(img, e - img);
    const std::string_view tag_lowered = std::string_view(lowered).substr(img, e - img);
    std::size_t open = 0, close = 0;
    std::optional<Picture> picture;
    if (find_picture_value(tag, tag_lowered, open, close))
      picture = read_data_uri(tag.substr(open + 1, close - open - 1));
    if (!picture) {
      out.append(html, c, e - c);
      c = e;
      continue;
    }
    const std::string name = picture_file_name(picture->bytes, picture->kind->extension);
    bool known = false;
    for (const EpubImage& image : result.images) known = known || image.file_name == name;
    if (!known)
      result.images.push_back(
          EpubImage{name, std::string(picture->kind->media_type), std::move(picture->bytes)});
    out.append(html, c, img + open - c);
    out += "\"../images/" + name + "\"";
    c = img + close + 1;
  }
  out.append(html, c, npos);
  return result;
}

}  // namespace folivra::epub
