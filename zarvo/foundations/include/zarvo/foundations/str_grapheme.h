#pragma once

// Extended grapheme clusters of UTF-8 text through the platform's segmentation.

#include <cstddef>
#include <functional>
#include <string_view>

namespace zarvo {

// Calls f(start, end) for every cluster, in order.
void for_each_cluster(std::string_view text, const std::function<void(std::size_t, std::size_t)>& f);
// The same until f returns false.
void for_each_cluster_until(std::string_view text, const std::function<bool(std::size_t, std::size_t)>& f);

}  // namespace zarvo
