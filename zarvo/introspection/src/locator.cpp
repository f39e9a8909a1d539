#include "zarvo/introspection/locator.h"

#include <algorithm>

#include "zarvo/foundations/elements/meta.h"
#include "zarvo/layout/frame.h"
#include "zarvo/layout/height_reads.h"

namespace zarvo {

namespace {

// The disambiguator asked through a handle, recorded in the handle's constraint (if any).
std::uint64_t disambiguator_tracked(const Tracked<Locator>& outer, const Hash128& hash) {
  const std::uint64_t answer = outer.untracked().disambiguator(hash);
  outer.record(LocatorCall{hash}, answer);
  return answer;
}

}  // namespace

std::uint64_t Locator::first_count(const Hash128& hash) const {
  if (outer_) return disambiguator_tracked(*outer_, hash);
  if (base_) {
    if (auto it = base_->find(hash); it != base_->end()) return it->second;
  }
  return 0;
}

Hash128 Tracking<Locator>::replay(const Locator& locator, const Call& call) {
  return hash_of(locator.disambiguator(call.hash));
}

Tracked<Locator> Locator::track() const {
  if (hashes_.empty() && outer_) return *outer_;
  return Tracked<Locator>(*this);
}

std::uint64_t Locator::disambiguator(const Hash128& hash) const {
  if (auto it = hashes_.find(hash); it != hashes_.end()) return it->second;
  const std::uint64_t answer = first_count(hash);
  hashes_.emplace(hash, answer);
  return answer;
}

Location Locator::locate(const Hash128& hash) {
  // A layout that locates elements is kept for no other place: the counts may differ there.
  mark_height_read();
  // One lookup: most located elements have a hash of their own, met here for the first time.
  auto [it, fresh] = hashes_.try_emplace(hash, 0);
  if (fresh) it->second = first_count(hash);
  const std::uint64_t d = it->second;
  it->second = d + 1;
  return Location{hash, d, 0};
}

void Locator::visit_frame(const Frame& frame) {
  for (const FrameEntry& entry : frame.items()) {
    const FrameItem& item = entry.item;
    if (item.kind() == FrameItemKind::Group) {
      visit_frame(item.as_group().frame);
    } else if (item.kind() == FrameItemKind::Meta) {
      const auto* elem = std::get_if<Meta::Elem>(&item.as_meta().v);
      if (!elem) continue;
      const std::optional<Location>& location = elem->content.record()->location;
      if (!location) throw LayoutFault("a located element in a frame has no location");
      advance(location->hash, location->disambiguator + 1);
    }
  }
}

void Locator::advance(const Hash128& hash, std::uint64_t next) {
  // A hash not counted here yet starts from the outer locator's count: the elements located
  // elsewhere may be further along than these (a header's, located in an earlier run, beyond a
  // body element the realization located first), and what is located here next must pass both.
  const std::uint64_t count = disambiguator(hash);
  hashes_[hash] = std::max(count, next);
}

void Locator::restore(Snapshot snapshot) {
  hashes_ = std::move(snapshot.hashes);
  outer_ = std::move(snapshot.outer);
}

}  // namespace zarvo
