/*
 * Computes the expanded size of a value and caches it on arrays, argument lists and dictionaries;
 * content brings its own size, and other values count as 1. The shared walk in
 * detail::expanded_size is given three helpers: one that answers without walking, one that lists
 * the children and one that stores a result.
 */
#include <algorithm>

#include "src/expanded_size.h"
#include "zarvo/foundations/content.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

namespace {

// The size when it is known without walking (0: not yet known).
std::uint64_t known(const Value& v) {
  // Empty containers are 1 at once and content is raised to at least 1, so 0 can come only from a
  // non-empty container with nothing cached.
  switch (v.tag()) {
    case Tag::Array: return v.as_array().empty() ? 1 : v.as_array().cached_facts();
    case Tag::Args: return v.as_args().items.empty() ? 1 : v.as_args().items.cached_facts();
    case Tag::Dict: return v.as_dict().empty() ? 1 : v.as_dict().cached_facts();
    case Tag::Content: return std::max<std::uint64_t>(1, content_expanded_size(v.as_content()));
    default: return 1;
  }
}

template <class F>
void for_each_child(const Value& v, F&& f) {
  switch (v.tag()) {
    case Tag::Array:
      for (const Value& item : v.as_array()) f(item);
      break;
    case Tag::Args:
      for (const ArgItem& item : v.as_args().items) f(item.value);
      break;
    case Tag::Dict: {
      const Dict& d = v.as_dict();
      for (std::size_t i = 0; i < d.size(); ++i) f(d.value_at(i));
      break;
    }
    default: break;
  }
}

void store(const Value& v, std::uint64_t n) {
  switch (v.tag()) {
    case Tag::Array: v.as_array().cache_facts(n); break;
    case Tag::Args: v.as_args().items.cache_facts(n); break;
    case Tag::Dict: v.as_dict().cache_facts(n); break;
    default: break;
  }
}

}  // namespace

// Never walks, so callers must be ready for 0.
std::uint64_t value_known_size(const Value& value) { return known(value); }
void value_cache_size(const Value& value, std::uint64_t size) { store(value, size); }

std::uint64_t value_expanded_size(const Value& value) {
  return detail::expanded_size(value, known, [](const Value& v, auto&& f) { for_each_child(v, f); }, store);
}

}  // namespace zarvo
