#pragma once

// Shared records behind values, and the hasher interface that records are hashed through.
//
// A `Record` is the header of every heap record that a value shares: an atomic count and a
// pointer to the record kind's static operation table. Kinds owned by later modules
// (gradients, patterns, styles, closures, plugins, every dynamic type) derive their record from
// it and fill in a `RecordOps` table, so a value can hold, copy, drop, hash and show them
// without seeing their definitions. `Rc<T>` is the intrusive handle (8 bytes).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "zarvo/utils/arc.h"
#include "zarvo/utils/hash.h"
#include "zarvo/utils/str.h"

namespace zarvo {

class Value;
struct TypeDescriptor;

// A sink of primitive hash writes, for routines that do not know the hasher's type. The
// writes have the same byte forms as the Hasher's.
class HashSink {
 public:
  virtual void write(const void* data, std::size_t n) = 0;
  // Eight bytes, little-endian: the most common write, which a sink over a hasher passes on
  // as a word rather than as bytes.
  virtual void write_word(std::uint64_t v) { write_le(v); }

  void write_u8(std::uint8_t v) { write(&v, 1); }
  void write_u16(std::uint16_t v) { write_le(v); }
  void write_u32(std::uint32_t v) { write_le(v); }
  void write_u64(std::uint64_t v) { write_word(v); }
  void write_i64(std::int64_t v) { write_word(static_cast<std::uint64_t>(v)); }
  void write_size(std::size_t v) { write_word(static_cast<std::uint64_t>(v)); }
  void write_bool(bool v) { write_u8(v ? 1 : 0); }
  void write_f64(double v) { write_word(std::bit_cast<std::uint64_t>(v)); }
  void write_u128(Hash128 h) {
    write_word(h.lo);
    write_word(h.hi);
  }
  void write_str(std::string_view s) {
    write(s.data(), s.size());
    write_u8(0xFF);
  }
  void write_bytes(std::string_view bytes) {
    write_size(bytes.size());
    write(bytes.data(), bytes.size());
  }

 protected:
  ~HashSink() = default;

 private:
  template <class U>
  void write_le(U v) {
    unsigned char bytes[sizeof(U)];
    for (std::size_t i = 0; i < sizeof(U); ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    write(bytes, sizeof(U));
  }
};

// A HashSink over a concrete hasher.
template <class H>
class HashSinkFor final : public HashSink {
 public:
  explicit HashSinkFor(H& h) noexcept : h_(h) {}
  void write(const void* data, std::size_t n) override { h_.write(data, n); }
  void write_word(std::uint64_t v) override { h_.write_u64(v); }

 private:
  H& h_;
};

struct Record;

// The operations of one record kind. `kind` is the kind's qualified name (unique, stable
// across runs); `destroy` and `hash` are required, the others may be null.
struct RecordOps {
  std::string_view kind{};
  void (*destroy)(Record* record) noexcept = nullptr;
  // Feeds the record's content (or its cached digest) into the sink.
  void (*hash)(const Record& record, HashSink& sink) = nullptr;
  // The repr; null shows the kind between angle brackets.
  Str (*repr)(const Record& record) = nullptr;
  // Equality with another record of the same table; null means never equal.
  bool (*equals)(const Record& a, const Record& b) = nullptr;
  // The value type a dynamic record reports.
  const TypeDescriptor* (*type)(const Record& record) = nullptr;
  // Field access on a dynamic record; null means the type has no fields.
  std::expected<Value, Str> (*field)(const Record& record, std::string_view name) = nullptr;
  // The name under which an import binds the value (closures), if any.
  std::optional<Str> (*name)(const Record& record) = nullptr;
  // The owner's own further operations.
  const void* ext = nullptr;
};

struct Record {
  explicit Record(const RecordOps* ops) noexcept : ops(ops) {}
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  mutable detail::RefCount rc;
  const RecordOps* ops;

 protected:
  ~Record() = default;
};

// Frees a record of type T that was made by `Rc<T>::make`; the usual `destroy` entry.
template <class T>
void destroy_record(Record* record) noexcept {
  delete static_cast<T*>(record);
}

// An intrusive shared handle to a record of type T (derived from Record). A handle may be
// empty (null) only where the holder says so.
template <class T>
class Rc {
 public:
  Rc() noexcept = default;
  template <class... Args>
  static Rc make(Args&&... args) {
    Rc rc;
    rc.p_ = new T(std::forward<Args>(args)...);
    return rc;
  }
  // Takes over a record whose count already includes this reference.
  static Rc adopt(Record* record) noexcept {
    Rc rc;
    rc.p_ = record;
    return rc;
  }
  // Shares a record, adding a reference.
  static Rc share(const Record* record) noexcept {
    Rc rc;
    rc.p_ = const_cast<Record*>(record);
    if (rc.p_) rc.p_->rc.retain();
    return rc;
  }

  // A handle to a derived record converts to a handle to its base.
  template <class U>
    requires(std::is_base_of_v<T, U> && !std::is_same_v<T, U>)
  Rc(Rc<U> o) noexcept : p_(std::move(o).release()) {}  // NOLINT: implicit like a pointer

  Rc(const Rc& o) noexcept : p_(o.p_) {
    if (p_) p_->rc.retain();
  }
  Rc(Rc&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Rc& operator=(const Rc& o) noexcept {
    Rc(o).swap(*this);
    return *this;
  }
  Rc& operator=(Rc&& o) noexcept {
    Rc(std::move(o)).swap(*this);
    return *this;
  }
  ~Rc() { reset(); }

  void swap(Rc& o) noexcept { std::swap(p_, o.p_); }
  void reset() noexcept {
    if (p_ && p_->rc.release()) p_->ops->destroy(p_);
    p_ = nullptr;
  }

  explicit operator bool() const noexcept { return p_ != nullptr; }
  const T* get() const noexcept { return static_cast<const T*>(p_); }
  const T& operator*() const noexcept { return *get(); }
  const T* operator->() const noexcept { return get(); }
  const Record* record() const noexcept { return p_; }
  bool is_unique() const noexcept { return p_ && p_->rc.unique(); }
  // Mutable access when this is the only handle; nullptr otherwise.
  T* get_mut() noexcept { return is_unique() ? static_cast<T*>(p_) : nullptr; }
  // Mutable access, copying the record first when it is shared (T must be copyable from
  // a const T&).
  T& make_mut() {
    if (!is_unique()) *this = make(*get());
    return *static_cast<T*>(p_);
  }
  static bool ptr_eq(const Rc& a, const Rc& b) noexcept { return a.p_ == b.p_; }

  // Gives up the reference without releasing it.
  Record* release() && noexcept { return std::exchange(p_, nullptr); }

 private:
  Record* p_ = nullptr;
};

}  // namespace zarvo
