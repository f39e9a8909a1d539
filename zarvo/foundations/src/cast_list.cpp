/*
 * Converts values into four-byte feature tags and byte items, and pairs array items with a running
 * index.
 */
#include "zarvo/foundations/cast_list.h"

namespace zarvo {

FeatureTag feature_tag_from_text(std::string_view text) noexcept {
  // Empty text gives the default tag, not four spaces.
  if (text.empty()) return {};
  std::uint32_t tag = 0;
  // Shorter text is padded with spaces and longer text is cut: "ab" becomes 0x61622020.
  for (std::size_t i = 0; i < 4; ++i) {
    const unsigned char byte = i < text.size() ? static_cast<unsigned char>(text[i]) : ' ';
    tag = (tag << 8) | byte;
  }
  return {tag};
}

StrResult<FeatureTag> CastTraits<FeatureTag>::convert(Value v) {
  auto text = str_from_value(std::move(v));
  if (!text) return std::unexpected(std::move(text.error()));
  return feature_tag_from_text(text->view());
}

StrResult<ByteItem> CastTraits<ByteItem>::convert(Value v) {
  if (!castable(v)) return mismatch(input(), v);
  const std::int64_t i = v.as_int();
  if (i < 0 || i > 255) return fail("number must be between 0 and 255");
  return ByteItem{static_cast<std::uint8_t>(i)};
}

StrResult<Array> array_enumerate_pairs(const Array& items, std::int64_t start) {
  Array out;
  out.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::int64_t index = 0;
    // With start at the largest integer, the first item still gets its index and the second fails
    // here, where plain addition would overflow.
    if (__builtin_add_overflow(start, static_cast<std::int64_t>(i), &index)) return fail("array index is too large");
    out.push_back(Value::array(Array{Value::integer(index), items[i]}));
  }
  return out;
}

}  // namespace zarvo
