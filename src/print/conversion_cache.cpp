/*
 * Looks a chapter up by a hash of its HTML and drop-cap mode, and converts it when absent. The
 * mutex is released during the conversion, so two threads may convert the same chapter at once.
 * Results are shared pointers, so evicting a slot leaves a caller's copy alive.
 */
#include "print/conversion_cache.h"

namespace folivra {

std::shared_ptr<const ConvertedChapter> ConversionCache::convert(std::string_view html, const ImageHelpers& helpers,
                                                                  DropCap drop_cap) {
  zarvo::Hasher h;
  h.write_str(html);
  h.write_u64(drop_cap == DropCap::Pending ? 1 : 0);
  const zarvo::Hash128 key = h.finish();
  {
    std::lock_guard lock(mutex_);
    if (auto it = slots_.find(key); it != slots_.end()) {
      ages_.splice(ages_.begin(), ages_, it->second.age);
      return it->second.value;
    }
  }
  auto made = std::make_shared<ConvertedChapter>();
  made->markup = chapter_html_to_markup(html, made->images, helpers, drop_cap, &made->notes);
  std::size_t bytes = made->markup.size() + 256;
  for (const auto& [path, data] : made->images) bytes += path.size() + data.size();
  std::lock_guard lock(mutex_);
  // The key is looked up again because another thread may have stored it meanwhile; a second age
  // entry would outlive its slot. Results that are oversized or stopped go to the caller unkept.
  if (bytes > max_bytes_ || slots_.contains(key) || (helpers.stopped && helpers.stopped())) return made;
  while (bytes_ + bytes > max_bytes_ && !ages_.empty()) {
    auto oldest = slots_.find(ages_.back());
    bytes_ -= oldest->second.bytes;
    slots_.erase(oldest);
    ages_.pop_back();
  }
  ages_.push_front(key);
  slots_.emplace(key, Slot{made, bytes, ages_.begin()});
  bytes_ += bytes;
  return made;
}

ConversionCache& print_conversion_cache() {
  // About four times the text of a long novel, or a few picture books.
  static ConversionCache cache(std::size_t{64} << 20);
  return cache;
}

}  // namespace folivra
