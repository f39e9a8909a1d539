#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "src/ordered_index.h"
#include "src/records.h"

namespace zarvo {

namespace {

struct ThreadKeys {
  std::uint64_t k0, k1;
  ThreadKeys() {
    std::random_device rd;
    k0 = (std::uint64_t{rd()} << 32) ^ rd();
    k1 = (std::uint64_t{rd()} << 32) ^ rd();
  }
};

}  // namespace

std::pair<std::uint64_t, std::uint64_t> fresh_map_keys() noexcept {
  thread_local ThreadKeys keys;
  return {keys.k0++, keys.k1};
}

const RecordOps DictRecord::kOps{.kind = "dictionary", .destroy = &destroy_record<DictRecord>};

DictRecord::DictRecord() noexcept : Record(&kOps) {
  const auto [a, b] = fresh_map_keys();
  key0 = a;
  key1 = b;
}

DictRecord::DictRecord(const DictRecord& o)
    : Record(&kOps), entries(o.entries), head(o.head), index(o.index), key0(o.key0), key1(o.key1) {}

namespace {

auto key_of(const DictRecord& r) {
  return [&r](std::size_t i) -> std::string_view { return r.entries[i].key.view(); };
}

// A position in `entries` (a map without an index has no empty head slots).
std::optional<std::size_t> find(const DictRecord& r, std::string_view key) {
  return detail::index_find(r.index, r.key0, r.key1, r.entries.size(), key, key_of(r));
}

// Drops the empty head slots and indexes the entries afresh (or drops the index of a map small
// enough to scan). Called once the empty slots outnumber the entries, or the index is far larger
// than the map needs, so its cost is paid for by the removals that came before.
void compact(DictRecord& r) {
  r.entries.erase(r.entries.begin(), r.entries.begin() + static_cast<std::ptrdiff_t>(r.head));
  r.head = 0;
  detail::index_rebuild(r.index, r.key0, r.key1, r.entries.size(), key_of(r));
}

const Str kEmptyKey;
const Value kNoneValue;

}  // namespace

std::size_t Dict::size() const noexcept { return rec_ ? rec_->entries.size() - rec_->head : 0; }

const Value* Dict::get(std::string_view key) const noexcept {
  if (!rec_) return nullptr;
  const auto pos = find(*rec_, key);
  return pos ? &rec_->entries[*pos].value : nullptr;
}

const Str& Dict::key_at(std::size_t i) const noexcept { return rec_ ? rec_->entries[rec_->head + i].key : kEmptyKey; }
const Value& Dict::value_at(std::size_t i) const noexcept {
  return rec_ ? rec_->entries[rec_->head + i].value : kNoneValue;
}

DictRecord& Dict::make_mut() {
  if (!rec_) rec_ = Rc<DictRecord>::make();
  DictRecord& r = rec_.make_mut();
  r.facts.store(0, std::memory_order_relaxed);
  return r;
}

std::uint64_t Dict::cached_facts() const noexcept { return rec_ ? rec_->facts.load(std::memory_order_relaxed) : 0; }
void Dict::cache_facts(std::uint64_t facts) const noexcept {
  if (rec_) rec_->facts.store(facts, std::memory_order_relaxed);
}

void Dict::insert(Str key, Value value) {
  DictRecord& r = make_mut();
  if (const auto pos = find(r, key)) {
    r.entries[*pos].value = std::move(value);
    return;
  }
  if (r.entries.size() >= UINT32_MAX - 1) {
    std::fputs("zarvo: dictionary too large\n", stderr);
    std::abort();
  }
  r.entries.push_back({std::move(key), std::move(value)});
  // A full index is rebuilt; the empty head slots go first, so that it holds only entries.
  if (r.head > 0 && r.entries.size() * 2 > r.index.size()) {
    compact(r);
    return;
  }
  detail::index_add(r.index, r.key0, r.key1, r.entries.size(), key_of(r));
}

std::optional<Value> Dict::take(std::string_view key) {
  if (!rec_) return std::nullopt;
  DictRecord& r = make_mut();
  const auto pos = find(r, key);
  if (!pos) return std::nullopt;
  Value out = std::move(r.entries[*pos].value);
  // Removal touches no more than the entries on the shorter side of the removed one: those
  // before it move back by one into a new empty head slot, or those after it move forward, and
  // the positions the index holds for them follow. From either end that is nothing at all.
  detail::index_unlink(r.index, r.key0, r.key1, *pos, key_of(r));
  const auto at = r.entries.begin() + static_cast<std::ptrdiff_t>(*pos);
  const auto first = r.entries.begin() + static_cast<std::ptrdiff_t>(r.head);
  if (r.index.empty() || r.entries.end() - at - 1 <= at - first) {
    r.entries.erase(at);
    detail::index_shift(r.index, *pos + 1, r.entries.size() + 1, -1);
  } else {
    std::move_backward(first, at, at + 1);
    *first = DictEntry{};
    detail::index_shift(r.index, r.head, *pos, +1);
    ++r.head;
  }
  const std::size_t left = r.entries.size() - r.head;
  if (r.head > left || (!r.index.empty() && (left <= detail::kLinearScanMax || left * 8 < r.index.size()))) {
    compact(r);
  }
  return out;
}

Value* Dict::get_mut(std::string_view key) {
  if (!rec_) return nullptr;
  DictRecord& r = make_mut();
  const auto pos = find(r, key);
  return pos ? &r.entries[*pos].value : nullptr;
}

}  // namespace zarvo
