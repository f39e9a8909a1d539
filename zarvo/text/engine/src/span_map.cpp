#include "span_map.h"

#include <algorithm>

namespace zarvo {

std::pair<Span, std::uint16_t> SpanMap::lookup_past_hint(std::uint32_t byte) const noexcept {
  // A non-empty entry that holds the byte is the one the search below finds: the entries tile
  // the text, so none after it starts at or before the byte. The entry after the hint is the
  // one the next bytes in order reach.
  if (const std::size_t i = hint_ + 1; i < starts_.size() && lens_[i] != 0 && starts_[i] <= byte &&
                                       byte < starts_[i] + lens_[i]) {
    hint_ = i;
    const std::uint32_t offset = byte - starts_[i];
    return {spans_[i], static_cast<std::uint16_t>(offset <= 0xFFFF ? offset : 0)};
  }
  // The last entry starting at or before the byte; empty entries never hold it.
  auto it = std::upper_bound(starts_.begin(), starts_.end(), byte);
  while (it != starts_.begin()) {
    --it;
    const std::size_t i = static_cast<std::size_t>(it - starts_.begin());
    if (lens_[i] == 0) continue;
    if (byte < starts_[i] + lens_[i]) {
      hint_ = i;
      const std::uint32_t offset = byte - starts_[i];
      return {spans_[i], static_cast<std::uint16_t>(offset <= 0xFFFF ? offset : 0)};
    }
    break;
  }
  return {Span::detached(), 0};
}

}  // namespace zarvo
