/*
 * Parses Ed25519 public keys and checks signatures in the minisign text format, with libsodium
 * doing the decoding and cryptography. Both entry points follow one path: cap the input size,
 * unwrap an optional outer Base64 layer, split the text into lines, decode the relevant ones and
 * check their exact length before reading fixed offsets. A signature passes only if both the data
 * and the trusted comment verify under the given key.
 */
#include "shell/minisign.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace folivra::shell {

namespace {

constexpr std::size_t kMaxKeyText = 4096;
constexpr std::size_t kMaxSignatureText = 16384;

bool init_sodium() {
  // sodium_init returns 1 when the library is already set up, so only a negative result is a
  // failure; the static keeps the first answer.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
  // Room for every whole group of four characters plus a partial one: a 56-character key line gets
  // 45 bytes and is cut to the 42 decoded.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t len = 0;
  // No ignored characters and no end pointer are given, so a space or line break inside the text
  // makes decoding fail.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::unexpected("invalid Base64");
  }
  out.resize(len);
  return out;
}

// The views point into `text`, which must outlive them. Blank lines are kept, so positions still
// match the file, but a final newline adds none: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// A key or signature may come as its file text or as Base64 of that text.
std::string unwrap_file_text(std::string_view text) {
  text = trim(text);
  if (text.find("comment:") != std::string_view::npos) return std::string(text);
  if (auto decoded = base64_decode(text); decoded && !decoded->empty()) {
    std::string inner(decoded->begin(), decoded->end());
    // A bare key line is valid Base64 too, but decodes to binary without this marker, so it is
    // returned undecoded.
    if (inner.find("comment:") != std::string::npos) return inner;
  }
  return std::string(text);
}

}  // namespace

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  if (!init_sodium()) return std::unexpected("signature library unavailable");
  if (text.size() > kMaxKeyText) return std::unexpected("public key too long");
  const std::string file = unwrap_file_text(text);
  std::string_view key_line;
  for (auto line : lines_of(file)) {
    line = trim(line);
    if (line.empty() || line.starts_with("untrusted comment:")) continue;
    key_line = line;
    break;
  }
  const auto raw = base64_decode(key_line);
  // 2 bytes of algorithm, 8 of key id and 32 of key make 42. With no key line found, the empty
  // text fails here as well.
  if (!raw || raw->size() != 42) return std::unexpected("not a minisign public key");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd') return std::unexpected("unsupported public key algorithm");
  MinisignPublicKey key;
  std::memcpy(key.key_id.data(), raw->data() + 2, 8);
  std::memcpy(key.key.data(), raw->data() + 10, 32);
  return key;
}

std::expected<void, std::string> verify_minisign(std::string_view data, std::string_view signature,
                                                 const MinisignPublicKey& key) {
  if (!init_sodium()) return std::unexpected("signature library unavailable");
  if (signature.size() > kMaxSignatureText) return std::unexpected("signature too long");
  const std::string file = unwrap_file_text(signature);
  const auto lines = lines_of(file);
  if (lines.size() < 4 || !lines[0].starts_with("untrusted comment:")) {
    return std::unexpected("malformed signature");
  }
  const auto sig = base64_decode(trim(lines[1]));
  // 2 bytes of algorithm, 8 of key id and 64 of signature make 74, so the signature starts at
  // offset 10.
  if (!sig || sig->size() != 74) return std::unexpected("malformed signature");
  const bool prehashed = (*sig)[0] == 'E' && (*sig)[1] == 'D';
  const bool plain = (*sig)[0] == 'E' && (*sig)[1] == 'd';
  if (!prehashed && !plain) return std::unexpected("unsupported signature algorithm");
  // The id only tells a wrong key from altered data in the error message; acceptance rests on the
  // signature checks below.
  if (std::memcmp(sig->data() + 2, key.key_id.data(), 8) != 0) {
    return std::unexpected("signature made with another key");
  }
  const std::uint8_t* signature_bytes = sig->data() + 10;

  bool ok = false;
  if (prehashed) {
    // The signature covers all 64 bytes of the digest, so a shorter hash would never match.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                       data.size(), nullptr, 0);
    ok = crypto_sign_verify_detached(signature_bytes, digest.data(), digest.size(), key.key.data()) == 0;
  } else {
    ok = crypto_sign_verify_detached(signature_bytes, reinterpret_cast<const std::uint8_t*>(data.data()),
                                     data.size(), key.key.data()) == 0;
  }
  if (!ok) return std::unexpected("signature does not match the data");

  // The trusted comment is signed together with the signature.
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (!lines[2].starts_with(kTrusted)) return std::unexpected("malformed signature");
  const std::string_view comment = lines[2].substr(kTrusted.size());
  const auto global = base64_decode(trim(lines[3]));
  if (!global || global->size() != crypto_sign_BYTES) return std::unexpected("malformed signature");
  // The second signature covers the 64 raw signature bytes followed by the comment without its
  // prefix. The comment is not trimmed here, since a dropped trailing space would change the
  // signed bytes.
  std::vector<std::uint8_t> signed_comment(signature_bytes, signature_bytes + crypto_sign_BYTES);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return std::unexpected("trusted comment does not match its signature");
  }
  return {};
}

}  // namespace folivra::shell
