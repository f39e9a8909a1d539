#pragma once

// The locator: hands out the identities of located elements during one layout. An element's
// location is the hash of its content plus a disambiguator, the number of elements with the same
// hash located before it along the chain of locators. Every memoised layout works on a locator
// chained to its caller's and sees the caller's counts only through recorded questions, so a
// layout reused from the cache hands out the locations it would hand out now.

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "zarvo/foundations/content.h"
#include "zarvo/utils/hash.h"
#include "zarvo/utils/memo.h"

namespace zarvo {

class Frame;
class Locator;

// The one question a chained locator asks its outer one: the next disambiguator of a hash.
struct LocatorCall {
  Hash128 hash;
  void hash_into(Hasher& h) const { hash_fields(h, hash); }
};

template <>
struct Tracking<Locator> {
  using Call = LocatorCall;
  static Hash128 replay(const Locator& locator, const Call& call);
};

class Locator {
 public:
  using Counts = std::unordered_map<Hash128, std::uint64_t, Hash128Hasher>;

  // A root locator: nothing counted, no outer locator.
  Locator() = default;
  // A root locator that counts on from `base` (read only, never changed: threads may share it,
  // each with a locator of its own).
  explicit Locator(const Counts* base) : base_(base) {}
  // A chain link: nothing counted yet, the rest asked of `outer`.
  explicit Locator(Tracked<Locator> outer) : outer_(outer) {}
  Locator(const Locator&) = delete;
  Locator& operator=(const Locator&) = delete;

  // The handle to pass to a memoised computation. A link that counts nothing yet is left out
  // of the chain: its outer handle is given instead.
  Tracked<Locator> track() const;

  // The next disambiguator for the hash, without advancing it. Asked of the outer locator at
  // most once per hash (the answer is kept).
  std::uint64_t disambiguator(const Hash128& hash) const;
  // The location of the next element with this hash (its disambiguator is then taken).
  Location locate(const Hash128& hash);
  // Advances the counts past every located element in the frame (groups included), so that
  // elements located after a layout get the same locations whether it ran or was reused.
  void visit_frame(const Frame& frame);
  // Advances the hash's count to `next` unless it is further already, here or along the chain:
  // the elements before it were located elsewhere (by work reused from the cache, which shows
  // its counts here).
  void advance(const Hash128& hash, std::uint64_t next);

  // The counts, saved and put back when a tentative layout is undone.
  // (A locator counting on from a base keeps it.)
  struct Snapshot {
    Counts hashes;
    std::optional<Tracked<Locator>> outer;
  };
  Snapshot copy() const { return Snapshot{hashes_, outer_}; }
  void restore(Snapshot snapshot);

 private:
  // The count of a hash not counted here yet: the outer locator's, or the base's.
  std::uint64_t first_count(const Hash128& hash) const;

  // Filled by `disambiguator` too (answers of the outer locator), hence mutable; a locator is
  // used by one thread only.
  mutable Counts hashes_;
  std::optional<Tracked<Locator>> outer_;
  const Counts* base_ = nullptr;
};

}  // namespace zarvo
