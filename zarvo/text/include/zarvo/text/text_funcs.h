#pragma once

// The text library's functions besides the elements: `smallcaps`, `lorem`, and `upper` and
// `lower` of content. `install_text_funcs` (part of install_text_element) binds them.

#include <cstdint>
#include <expected>
#include <string>

namespace zarvo {

// The most words `lorem` makes: far more than any book, and a few megabytes of text.
inline constexpr std::uint64_t kMaxLoremWords = std::uint64_t{1} << 20;

// A deterministic blind text of exactly `words` words, starting "Lorem ipsum"; more than
// kMaxLoremWords is an error.
std::expected<std::string, std::string> lorem_text(std::uint64_t words);

void install_text_funcs() noexcept;

}  // namespace zarvo
