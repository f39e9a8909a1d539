#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace folivra::shell {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Accepts the key line ("RW…"), the text of a minisign public key file, or that text in Base64
// (the form the packaged configuration keeps).
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text);

// Verifies a minisign signature (Ed25519, plain or over the BLAKE2b-512 prehash) and its trusted
// comment. `signature` is the text of the .minisig file or that text in Base64.
std::expected<void, std::string> verify_minisign(std::string_view data, std::string_view signature,
                                                 const MinisignPublicKey& key);

}  // namespace folivra::shell
