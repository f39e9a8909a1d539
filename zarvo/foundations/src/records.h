#pragma once

// Records behind the shared payloads that this library owns.

#include <atomic>
#include <string>
#include <vector>

#include "zarvo/foundations/value.h"
#include "zarvo/foundations/value_hash.h"
#include "zarvo/utils/hash.h"

namespace zarvo {

inline constexpr std::uint64_t kBytesTypeId = record_type_id("bytes");

struct SymbolRecord : Record {
  static const RecordOps kOps;
  SymbolRecord() noexcept : Record(&kOps) {}
  SymbolRecord(const SymbolRecord& o)
      : Record(&kOps), static_list(o.static_list), static_count(o.static_count), owned(o.owned), active(o.active) {}

  // Either a static list (a built-in symbol after its first modifier) or an owned one.
  const SymbolVariant* static_list = nullptr;
  std::uint32_t static_count = 0;
  CowVec<Symbol::OwnedVariant> owned;
  Str active;
};

struct BytesRecord : Record {
  static const RecordOps kOps;
  BytesRecord() noexcept : Record(&kOps) {}

  HashCell digest;
  std::string owned;
  std::string_view data;  // into `owned`, or static data
};

struct PartialRecord : Record {
  static const RecordOps kOps;
  PartialRecord(Function inner, Arguments args)
      : Record(&kOps), inner(Value::func(std::move(inner))), args(std::move(args)) {}

  // The inner function, held as a value so that dropping a long chain of partial applications
  // goes through the value's bounded drop.
  Value inner;
  Arguments args;
};

struct DictEntry {
  Str key;
  Value value;
};

struct DictRecord : Record {
  static const RecordOps kOps;
  DictRecord() noexcept;
  DictRecord(const DictRecord& o);

  // The entries in insertion order from `head` on; the `head` slots before them are left empty
  // by removals from the front, which so need not move the rest, until the map compacts itself.
  // Only a map with an index has any.
  std::vector<DictEntry> entries;
  std::size_t head = 0;
  // Positions in `entries` by key hash, built once the map outgrows a linear scan; keys drawn
  // afresh per map.
  std::vector<std::uint32_t> index;
  std::uint64_t key0, key1;
  // See Dict::cached_facts; a copy is about to change and starts without.
  mutable std::atomic<std::uint64_t> facts{0};
};

// Fresh hash keys for a new map (the first key of the thread's pair advances per map).
std::pair<std::uint64_t, std::uint64_t> fresh_map_keys() noexcept;

}  // namespace zarvo
