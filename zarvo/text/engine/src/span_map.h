#pragma once

// The map from byte ranges of a paragraph's text to the source spans of the children that put
// them there, in child order.

#include <cstdint>
#include <utility>
#include <vector>

#include "zarvo/foundations/span.h"

namespace zarvo {

class SpanMap {
 public:
  void reserve(std::size_t entries) {
    starts_.reserve(entries);
    lens_.reserve(entries);
    spans_.reserve(entries);
  }
  void push(std::uint32_t len, Span span) {
    starts_.push_back(end_);
    spans_.push_back(span);
    end_ += len;
    lens_.push_back(len);
  }
  // The span of the child that holds the byte, and the byte's offset inside it (0 when it does
  // not fit 16 bits); the detached span for a byte no child holds.
  std::pair<Span, std::uint16_t> lookup(std::uint32_t byte) const noexcept {
    // Shaping looks the bytes up in order: most lie in the entry the last lookup found.
    if (hint_ < starts_.size() && byte - starts_[hint_] < lens_[hint_]) {
      const std::uint32_t offset = byte - starts_[hint_];
      return {spans_[hint_], static_cast<std::uint16_t>(offset <= 0xFFFF ? offset : 0)};
    }
    return lookup_past_hint(byte);
  }
  std::size_t size() const noexcept { return spans_.size(); }
  std::uint32_t len(std::size_t i) const noexcept { return lens_[i]; }

 private:
  std::pair<Span, std::uint16_t> lookup_past_hint(std::uint32_t byte) const noexcept;

  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> lens_;
  std::vector<Span> spans_;
  std::uint32_t end_ = 0;
  // The entry the last lookup found: shaping looks the bytes up in order. (A paragraph's map
  // is used by one thread.)
  mutable std::size_t hint_ = 0;
};

}  // namespace zarvo
