#pragma once

// Hashing of values and of the records that hold them, for the memoisation keys. The feeds are
// fixed per kind; shared records that are costly to walk feed a digest kept in the record.
// Built-in records are fed by their qualified names, never by address.

#include <cstdint>
#include <string_view>

#include "zarvo/foundations/record.h"
#include "zarvo/foundations/value.h"
#include "zarvo/utils/hash.h"

namespace zarvo {

class Scope;

// A fixed 64-bit identity of a record type, derived from its name (FNV-1a), for the digest
// cells of shared records.
constexpr std::uint64_t record_type_id(std::string_view name) noexcept {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : name) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

void value_hash(const Value& value, Hasher& hasher);
void value_hash(const Value& value, HashSink& sink);
// The 128-bit hash of one value on its own.
Hash128 value_hash128(const Value& value);

void scope_hash(const Scope& scope, HashSink& sink);
void module_hash(const Module& module, HashSink& sink);
void func_hash(const Function& func, HashSink& sink);
void args_hash(const Arguments& args, HashSink& sink);

// Digest of a record with a cell: the type identity, then the feed; computed once.
template <class Feed>
Hash128 record_digest(HashCell& cell, std::uint64_t type_id, Feed&& feed) {
  return cell.get_or_compute([&] {
    Hasher h;
    h.write_u64(type_id);
    HashSinkFor<Hasher> sink(h);
    feed(static_cast<HashSink&>(sink));
    return h.finish();
  });
}

}  // namespace zarvo
