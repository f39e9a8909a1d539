#pragma once

// The static records of built-ins: types, native functions and elements, with the members
// that are built once, on first use (scopes, parameter lists, result descriptions).
//
// Records are hashed and told apart by their qualified names (`calc.abs`, `array.at`), never
// by address, so digests are the same in every run.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "zarvo/foundations/diag.h"
#include "zarvo/foundations/input_spec.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/foundations/value.h"

namespace zarvo {

struct Engine;   // the evaluation engine (world, introspector, route, ...)
struct Context;  // the tracked context of a call

// A member built once on first use, from an initialiser. A record owned by a module above this
// one gets its initialiser installed by the library assembly before the first use.
template <class T>
class Lazy {
 public:
  using Init = T (*)();
  constexpr Lazy() noexcept = default;
  constexpr explicit Lazy(Init init) noexcept : init_(init) {}
  Lazy(const Lazy&) = delete;
  Lazy& operator=(const Lazy&) = delete;

  const T& get() const {
    std::call_once(once_, [this] {
      const Init init = init_.load(std::memory_order_acquire);
      value_.emplace(init ? init() : T{});
      built_.store(true, std::memory_order_release);
    });
    return *value_;
  }

  // Sets the initialiser of a member that has not been built; installing after the first use
  // is a fault of the assembly order.
  void install(Init init) const noexcept {
    if (built_.load(std::memory_order_acquire)) {
      std::fputs("zarvo: member installed after its first use\n", stderr);
      std::abort();
    }
    init_.store(init, std::memory_order_release);
  }

 private:
  mutable std::atomic<Init> init_{nullptr};
  mutable std::once_flag once_;
  mutable std::optional<T> value_;
  mutable std::atomic<bool> built_{false};
};

template <class T>
Lazy(T (*)()) -> Lazy<T>;

using Keywords = std::span<const std::string_view>;

struct ParamSpec {
  std::string_view name{};
  std::string_view docs{};
  InputSpec input{};
  Value (*default_value)() = nullptr;
  bool positional = false;
  bool named = false;
  bool variadic = false;
  bool required = false;
  bool settable = false;
};
using ParamList = CowVec<ParamSpec>;

// Runs a built-in function. The engine and context may be null where a built-in needs
// neither (the pure value functions).
using NativeCall = SourceResult<Value> (*)(Engine* engine, Context* context, Arguments& args);

struct FuncDescriptor {
  NativeCall call = nullptr;
  std::string_view name{};
  // Unique among all records: the path under which the library binds it ("calc.abs").
  std::string_view qualified_name{};
  std::string_view title{};
  std::string_view docs{};
  Keywords keywords{};
  Lazy<Scope> scope{};
  Lazy<ParamList> params{};
  Lazy<InputSpec> returns{};
  bool contextual = false;
};

// The number of a field of an element kind, 0 up in declaration order; 255 names the label.
using FieldId = std::uint8_t;
inline constexpr FieldId kLabelField = 255;

// What an element kind can do beyond its fields (be shown, laid out, located, ...): a fixed
// identity per capability, derived from its name, and the kind's table of its operations.
struct CapabilityId {
  Hash128 id;
  friend constexpr bool operator==(const CapabilityId&, const CapabilityId&) = default;
};
consteval CapabilityId capability_id(std::string_view name) {
  std::uint64_t hi = 0xcbf29ce484222325ull, lo = 0x84222325cbf29ce4ull;
  for (char c : std::string_view("capability ")) {
    hi = (hi ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    lo = (lo ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  }
  for (char c : name) {
    hi = (hi ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    lo = (lo ^ static_cast<unsigned char>(c) ^ 0x5a) * 0x100000001b3ull;
  }
  return CapabilityId{Hash128{lo, hi}};
}
struct Capability {
  CapabilityId id;
  const void* table = nullptr;  // the kind's operations of that capability (none for a marker)
};

struct ElementOps;
struct StyleChain;
class Styles;

// The routines of an element kind, all made from the kind's declaration (element_decl.h).
struct ElementRoutines {
  const ElementOps* ops = nullptr;
  // Calling the element function; leftover arguments are the caller's to reject.
  SourceResult<Content> (*construct)(Engine* engine, Arguments& args) = nullptr;
  // A set rule: one property per settable argument given, in field order.
  SourceResult<Styles> (*set)(Engine* engine, Arguments& args) = nullptr;
  std::optional<FieldId> (*field_id)(std::string_view name) = nullptr;
  std::optional<std::string_view> (*field_name)(FieldId id) = nullptr;
  // A settable field's value under the chain (its default when nothing sets it).
  std::optional<Value> (*field_from_styles)(FieldId id, const StyleChain& styles) = nullptr;
};

// The record of an element kind: its texts, its capabilities and its routines.
struct ElementDescriptor {
  std::string_view name{};
  // Unique among element kinds ("grid.cell"); the key of the kind's identity.
  std::string_view qualified_name{};
  std::string_view title{};
  std::string_view docs{};
  Keywords keywords{};
  std::span<const Capability> capabilities{};
  Lazy<Scope> scope{};
  ElementRoutines routines{};
  Lazy<ParamList> params{};
  // Capabilities that a module above this one implements for a kind declared here.
  mutable std::atomic<const std::span<const Capability>*> installed_capabilities{nullptr};
};

// The kind's table for a capability, or null.
const void* element_capability(const ElementDescriptor& element, CapabilityId id) noexcept;
// Adds the capabilities a higher module implements (once, at library assembly; the list must
// live for the process).
void install_element_capabilities(const ElementDescriptor& element, const std::span<const Capability>* list) noexcept;

struct TypeDescriptor {
  // Unique among types.
  std::string_view name{};
  std::string_view long_name{};
  std::string_view title{};
  std::string_view docs{};
  Keywords keywords{};
  Lazy<const FuncDescriptor*> constructor{};
  Lazy<Scope> scope{};
};

// The type that a value reports (a dynamic value its own type).
const TypeDescriptor& value_type(const Value& value) noexcept;
// The type record of a fixed kind.
const TypeDescriptor& type_of_tag(Tag tag) noexcept;

// Records of the fixed kinds, in tag order.
extern const TypeDescriptor kNoneType, kAutoType, kBoolType, kIntType, kFloatType, kLengthType,
    kAngleType, kRatioType, kRelativeType, kFractionType, kColorType, kGradientType, kPatternType,
    kSymbolType, kVersionType, kStrType, kBytesType, kLabelType, kDatetimeType, kDurationType,
    kContentType, kStylesType, kArrayType, kDictType, kFuncType, kArgsType, kTypeType,
    kModuleType, kPluginType;

// The constructor of a type as a function value, or "type {name} does not have a constructor".
StrResult<Value> type_constructor(const TypeDescriptor& type);
// A member of a type's scope, or "type {long name} does not contain field `{name}`".
StrResult<Value> type_field(const TypeDescriptor& type, std::string_view name);

// Parameter-list and result helpers shared by many records.
ParamList params_self(const TypeDescriptor& type);
InputSpec returns_any();
InputSpec returns_none();
InputSpec returns_str();
InputSpec returns_any_or_none();
InputSpec returns_int_or_none();

}  // namespace zarvo
