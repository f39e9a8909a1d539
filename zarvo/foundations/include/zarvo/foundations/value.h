#pragma once

// The dynamic value: one tag and a payload, 32 bytes, for each of the language's thirty kinds.
//
// Plain kinds are copied bit for bit. Shared kinds hold one handle (a compact string, a
// copy-on-write vector, or an intrusive `Rc` to a record with its own operation table) whose
// copy raises a reference count. Kinds owned by later modules are held through forward-declared
// records and operation tables, so no module needs another's headers to hold a value.

#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "zarvo/foundations/geom.h"
#include "zarvo/foundations/record.h"
#include "zarvo/foundations/span.h"
#include "zarvo/utils/cow_vec.h"
#include "zarvo/utils/interner.h"
#include "zarvo/utils/str.h"

namespace zarvo {

// The kinds, in their fixed order: hashes start with the tag, and every table indexed by
// kind follows it. The list is the one place that names the kinds and their copy class.
#define ZARVO_VALUE_KINDS(X)     \
  X(None, 0, plain)              \
  X(Auto, 1, plain)              \
  X(Bool, 2, plain)              \
  X(Int, 3, plain)               \
  X(Float, 4, plain)             \
  X(Length, 5, plain)            \
  X(Angle, 6, plain)             \
  X(Ratio, 7, plain)             \
  X(Relative, 8, plain)          \
  X(Fraction, 9, plain)          \
  X(Color, 10, plain)            \
  X(Gradient, 11, shared)        \
  X(Pattern, 12, shared)         \
  X(Symbol, 13, mixed)           \
  X(Version, 14, shared)         \
  X(Str, 15, mixed)              \
  X(Bytes, 16, shared)           \
  X(Label, 17, plain)            \
  X(Datetime, 18, plain)         \
  X(Duration, 19, plain)         \
  X(Content, 20, shared)         \
  X(Styles, 21, shared)          \
  X(Array, 22, shared)           \
  X(Dict, 23, shared)            \
  X(Func, 24, mixed)             \
  X(Args, 25, shared)            \
  X(Type, 26, plain)             \
  X(Module, 27, shared)          \
  X(Plugin, 28, shared)          \
  X(Dyn, 29, shared)

enum class Tag : std::uint8_t {
#define ZARVO_TAG_ENUM(name, n, copy) name = n,
  ZARVO_VALUE_KINDS(ZARVO_TAG_ENUM)
#undef ZARVO_TAG_ENUM
};
inline constexpr int kTagCount = 30;

// Bit t is set when every value of kind t is copied bit for bit.
inline constexpr std::uint32_t kPlainTags = [] {
  std::uint32_t mask = 0;
#define ZARVO_TAG_PLAIN(name, n, copy) \
  if (std::string_view(#copy) == "plain") mask |= 1u << n;
  ZARVO_VALUE_KINDS(ZARVO_TAG_PLAIN)
#undef ZARVO_TAG_PLAIN
  return mask;
}();

struct FuncDescriptor;
struct ElementDescriptor;
struct ElementOps;
struct ElementRecord;
struct SymbolRecord;
struct BytesRecord;
struct DictRecord;
struct ModuleRecord;
struct PartialRecord;

// ---- payloads ------------------------------------------------------------------------------

// A colour: the colour module's variant number and four components. The value carries the
// colour module's operation table next to it.
struct Color {
  std::uint8_t space = 0;
  float components[4] = {0, 0, 0, 1};
  friend bool operator==(const Color& a, const Color& b) noexcept {
    return a.space == b.space && std::memcmp(a.components, b.components, sizeof a.components) == 0;
  }
};
struct ColorOps {
  Str (*repr)(const Color& color);
  // The colour feed: space discriminant, then the four-float form.
  void (*hash)(const Color& color, HashSink& sink);
  bool (*equals)(const Color& a, const Color& b);
};

// A gradient: its kind (linear, radial, conic) and the gradient module's shared record.
struct Gradient {
  Rc<Record> record;
  std::uint8_t kind = 0;
};

// One variant of a symbol: its modifiers joined with "." and its character.
struct SymbolVariant {
  std::string_view modifiers;
  char32_t ch;
};

// A single character, a static list of variants, or a shared list with applied modifiers.
class Symbol {
 public:
  enum class Form : std::uint8_t { Single = 0, Static = 1, Modified = 2 };
  struct OwnedVariant {
    Str modifiers;
    char32_t ch;
  };

  static Symbol single(char32_t ch) noexcept { return Symbol(Repr(ch)); }
  // `variants` must be static data and non-empty.
  static Symbol from_static(const SymbolVariant* variants, std::uint32_t count) noexcept {
    return Symbol(Repr(StaticList{variants, count}));
  }
  // A constructed symbol: owned variants, no modifier applied. `variants` must be non-empty.
  static Symbol constructed(CowVec<OwnedVariant> variants);

  Form form() const noexcept { return static_cast<Form>(repr_.index()); }
  // The character that the applied modifiers select.
  char32_t get() const noexcept;
  // Applies one more modifier; the message "unknown symbol modifier" when none fits then.
  std::expected<Symbol, Str> modified(std::string_view modifier) const;
  // The text of the applied modifiers (empty unless modified).
  std::string_view active() const noexcept;

  // Hash feed and equality of the stored form (not just the character).
  void hash_into(HashSink& sink) const;
  friend bool operator==(const Symbol& a, const Symbol& b) noexcept;

 private:
  struct StaticList {
    const SymbolVariant* list;
    std::uint32_t count;
  };
  using Repr = std::variant<char32_t, StaticList, Rc<SymbolRecord>>;
  explicit Symbol(Repr repr) noexcept : repr_(std::move(repr)) {}

  Repr repr_;
};

// Picks the character for a modifier text from a variant list (first best fit), if any.
std::optional<char32_t> symbol_select_variant(const SymbolVariant* list, std::size_t count,
                                              std::string_view active);

using Version = CowVec<std::uint32_t>;

// An immutable shared byte buffer with its cached 128-bit digest; owned or borrowed from
// data compiled into the program.
class Bytes {
 public:
  Bytes() noexcept = default;
  static Bytes copy_of(std::string_view data);
  static Bytes adopt(std::string data);
  // Wraps data that lives for the whole process without copying it.
  static Bytes from_static(std::string_view data);

  std::string_view view() const noexcept;
  std::size_t size() const noexcept { return view().size(); }
  // The digest of the bytes (type identity, length prefix and bytes), computed once.
  Hash128 digest() const;
  bool same_buffer(const Bytes& other) const noexcept { return Rc<BytesRecord>::ptr_eq(rec_, other.rec_); }

 private:
  Rc<BytesRecord> rec_;
};

struct Label {
  InternedStr name;
  friend bool operator==(Label, Label) noexcept = default;
};

// A date, a time of day, or both.
struct Datetime {
  enum class Kind : std::uint8_t { Date = 0, Time = 1, DateTime = 2 };
  Kind kind = Kind::Date;
  std::uint8_t month = 1, day = 1;
  std::uint8_t hour = 0, minute = 0, second = 0;
  std::int32_t year = 0;
  std::uint32_t nanosecond = 0;

  bool has_date() const noexcept { return kind != Kind::Time; }
  bool has_time() const noexcept { return kind != Kind::Date; }
  friend bool operator==(const Datetime&, const Datetime&) noexcept = default;
};

// Whole seconds plus nanoseconds of the same sign.
struct Duration {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  friend bool operator==(const Duration&, const Duration&) noexcept = default;
};

// Content: a shared element record, the operation table of its element kind, and a span.
class Content {
 public:
  Content() noexcept = default;  // an empty handle; use content_empty() for empty content
  Content(Rc<ElementRecord> record, const ElementOps* ops, Span span = Span::detached()) noexcept
      : rec_(std::move(record)), ops_(ops), span_(span) {}
  Content(const Content&) noexcept = default;
  Content(Content&&) noexcept = default;
  // The source may live inside the record this handle releases (`c = body_of(c)`): it is
  // copied whole before the old record goes, never read member by member after it.
  Content& operator=(const Content& o) noexcept {
    Content(o).swap(*this);
    return *this;
  }
  Content& operator=(Content&& o) noexcept {
    Content(std::move(o)).swap(*this);
    return *this;
  }
  ~Content() = default;
  void swap(Content& o) noexcept {
    rec_.swap(o.rec_);
    std::swap(ops_, o.ops_);
    std::swap(span_, o.span_);
  }

  const ElementRecord* record() const noexcept;
  const Rc<ElementRecord>& record_handle() const noexcept { return rec_; }
  const ElementOps* ops() const noexcept { return ops_; }
  Span span() const noexcept { return span_; }
  void set_span(Span span) noexcept { span_ = span; }
  explicit operator bool() const noexcept { return static_cast<bool>(rec_); }

 private:
  Rc<ElementRecord> rec_;
  const ElementOps* ops_ = nullptr;
  Span span_;
};

class Value;
using Array = CowVec<Value>;

// An insertion-ordered map from strings to values, shared and copy-on-write. An empty
// dictionary may hold no record.
class Dict {
 public:
  Dict() noexcept = default;

  std::size_t size() const noexcept;
  bool empty() const noexcept { return size() == 0; }
  const Value* get(std::string_view key) const noexcept;
  // The i-th entry in insertion order.
  const Str& key_at(std::size_t i) const noexcept;
  const Value& value_at(std::size_t i) const noexcept;

  // Inserts or replaces (keeping the position and the first key text).
  void insert(Str key, Value value);
  // Removes and returns the value of a key, closing the gap.
  std::optional<Value> take(std::string_view key);
  // Mutable access to an existing key's value (after making the map this handle's own).
  Value* get_mut(std::string_view key);
  bool ptr_eq(const Dict& other) const noexcept { return Rc<DictRecord>::ptr_eq(rec_, other.rec_); }
  // A fact about the entries that an owner caches (0: none); any change clears it.
  std::uint64_t cached_facts() const noexcept;
  void cache_facts(std::uint64_t facts) const noexcept;

 private:
  DictRecord& make_mut();
  Rc<DictRecord> rec_;
};

// A function: a native built-in, an element, a closure (the evaluator's record) or a
// partially applied function; and its span.
class Function {
 public:
  enum class Form : std::uint8_t { Native = 0, Element = 1, Closure = 2, Partial = 3 };

  static Function native(const FuncDescriptor& desc, Span span = Span::detached()) noexcept;
  static Function element(const ElementDescriptor& desc, Span span = Span::detached()) noexcept;
  static Function closure(Rc<Record> record, Span span = Span::detached()) noexcept;
  static Function partial(Function inner, class Arguments args, Span span = Span::detached());

  Form form() const noexcept { return static_cast<Form>(repr_.index()); }
  Span span() const noexcept { return span_; }
  void set_span(Span span) noexcept { span_ = span; }
  const FuncDescriptor* native_desc() const noexcept;
  const ElementDescriptor* element_desc() const noexcept;
  const Record* closure_record() const noexcept;
  // The inner function and captured arguments of a partially applied function.
  const Function* partial_inner() const noexcept;
  const class Arguments* partial_args() const noexcept;
  // Unwraps partial application down to the function inside.
  const Function& innermost() const noexcept;

 private:
  struct ClosureRef {
    Rc<Record> rec;
  };
  using Repr = std::variant<const FuncDescriptor*, const ElementDescriptor*, ClosureRef, Rc<PartialRecord>>;
  explicit Function(Repr repr, Span span) noexcept : repr_(std::move(repr)), span_(span) {}

  Repr repr_;
  Span span_;
};

class Module {
 public:
  Module() noexcept = default;
  Module(Str name, Rc<ModuleRecord> record) noexcept : name_(std::move(name)), rec_(std::move(record)) {}

  const Str& name() const noexcept { return name_; }
  const ModuleRecord* record() const noexcept;
  bool same_body(const Module& other) const noexcept { return Rc<ModuleRecord>::ptr_eq(rec_, other.rec_); }
  // The shared record, for the module operations that change it copy-on-write.
  Rc<ModuleRecord>& record_handle() noexcept { return rec_; }

 private:
  Str name_;
  Rc<ModuleRecord> rec_;
};

// ---- the value -----------------------------------------------------------------------------

class Value {
 public:
  Value() noexcept : header_(0), payload_{} {}
  Value(const Value& o) {
    if (o.is_plain()) {
      std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(Value));
    } else {
      copy_from(o);
    }
  }
  Value(Value&& o) noexcept {
    if (o.is_plain()) {
      std::memcpy(static_cast<void*>(this), static_cast<const void*>(&o), sizeof(Value));
    } else {
      move_from(std::move(o));
    }
  }
  Value& operator=(const Value& o) {
    if (this != &o) {
      Value copy(o);
      *this = std::move(copy);
    }
    return *this;
  }
  // The source may live inside what this value releases (`v = std::move(v.as_array_mut()[0])`):
  // it is taken whole before the old value goes.
  Value& operator=(Value&& o) noexcept {
    if (this != &o) {
      Value taken(std::move(o));
      destroy();
      new (this) Value(std::move(taken));
    }
    return *this;
  }
  ~Value() { destroy(); }

  // ---- making values ----
  static Value none() noexcept { return Value(); }
  static Value auto_() noexcept { return with_tag(Tag::Auto); }
  static Value boolean(bool b) noexcept { return plain(Tag::Bool, b); }
  static Value integer(std::int64_t i) noexcept { return plain(Tag::Int, i); }
  static Value float_(double f) noexcept { return plain(Tag::Float, f); }
  static Value length(Length l) noexcept { return plain(Tag::Length, l); }
  static Value angle(Angle a) noexcept { return plain(Tag::Angle, a); }
  static Value ratio(Ratio r) noexcept { return plain(Tag::Ratio, r); }
  static Value relative(Rel r) noexcept { return plain(Tag::Relative, r); }
  static Value fraction(Fr f) noexcept { return plain(Tag::Fraction, f); }
  static Value color(const Color& c, const ColorOps* ops) noexcept;
  static Value gradient(Gradient g) noexcept { return make(Tag::Gradient, std::move(g)); }
  static Value pattern(Rc<Record> r) noexcept { return make(Tag::Pattern, std::move(r)); }
  static Value symbol(Symbol s) noexcept { return make(Tag::Symbol, std::move(s)); }
  static Value version(Version v) noexcept { return make(Tag::Version, std::move(v)); }
  static Value str(Str s) noexcept { return make(Tag::Str, std::move(s)); }
  static Value bytes(Bytes b) noexcept { return make(Tag::Bytes, std::move(b)); }
  static Value label(Label l) noexcept { return plain(Tag::Label, l); }
  static Value datetime(Datetime d) noexcept { return plain(Tag::Datetime, d); }
  static Value duration(Duration d) noexcept { return plain(Tag::Duration, d); }
  static Value content(Content c) noexcept { return make(Tag::Content, std::move(c)); }
  // Styles: the style module's shared list record; null for an empty list.
  static Value styles(Rc<Record> r) noexcept { return make(Tag::Styles, std::move(r)); }
  static Value array(Array a) noexcept { return make(Tag::Array, std::move(a)); }
  static Value dict(Dict d) noexcept { return make(Tag::Dict, std::move(d)); }
  static Value func(Function f) noexcept { return make(Tag::Func, std::move(f)); }
  static Value args(class Arguments a) noexcept;
  static Value type(const TypeDescriptor& t) noexcept { return plain(Tag::Type, &t); }
  static Value module(Module m) noexcept { return make(Tag::Module, std::move(m)); }
  static Value plugin(Rc<Record> r) noexcept { return make(Tag::Plugin, std::move(r)); }
  // A value of any other built-in type: its record carries its operation table.
  static Value dynamic(Rc<Record> r) noexcept { return make(Tag::Dyn, std::move(r)); }

  // ---- reading ----
  Tag tag() const noexcept { return static_cast<Tag>(header_ & 0xFF); }
  bool is(Tag t) const noexcept { return tag() == t; }
  bool is_none() const noexcept { return tag() == Tag::None; }
  bool is_auto() const noexcept { return tag() == Tag::Auto; }

  bool as_bool() const noexcept { return get<bool>(); }
  std::int64_t as_int() const noexcept { return get<std::int64_t>(); }
  double as_float() const noexcept { return get<double>(); }
  const Length& as_length() const noexcept { return get<Length>(); }
  const Angle& as_angle() const noexcept { return get<Angle>(); }
  const Ratio& as_ratio() const noexcept { return get<Ratio>(); }
  const Rel& as_relative() const noexcept { return get<Rel>(); }
  const Fr& as_fraction() const noexcept { return get<Fr>(); }
  Color as_color() const noexcept;
  const ColorOps* color_ops() const noexcept { return get<ColorSlot>().ops; }
  const Gradient& as_gradient() const noexcept { return get<Gradient>(); }
  const Symbol& as_symbol() const noexcept { return get<Symbol>(); }
  const Version& as_version() const noexcept { return get<Version>(); }
  const Str& as_str() const noexcept { return get<Str>(); }
  const Bytes& as_bytes() const noexcept { return get<Bytes>(); }
  Label as_label() const noexcept { return get<Label>(); }
  const Datetime& as_datetime() const noexcept { return get<Datetime>(); }
  const Duration& as_duration() const noexcept { return get<Duration>(); }
  const Content& as_content() const noexcept { return get<Content>(); }
  const Array& as_array() const noexcept { return get<Array>(); }
  const Dict& as_dict() const noexcept { return get<Dict>(); }
  const Function& as_func() const noexcept { return get<Function>(); }
  const class Arguments& as_args() const noexcept;
  const TypeDescriptor& as_type() const noexcept { return *get<const TypeDescriptor*>(); }
  const Module& as_module() const noexcept { return get<Module>(); }
  // The record of a gradient, pattern, styles, plugin or dynamic value (null for empty styles).
  const Record* record() const noexcept;

  // Mutable access to a shared payload, for copy-on-write changes.
  Array& as_array_mut() noexcept { return get_mut<Array>(); }
  Dict& as_dict_mut() noexcept { return get_mut<Dict>(); }
  Str& as_str_mut() noexcept { return get_mut<Str>(); }
  class Arguments& as_args_mut() noexcept;

  // Takes the payload out, leaving none behind.
  Str take_str() noexcept { return take<Str>(); }
  Array take_array() noexcept { return take<Array>(); }
  Dict take_dict() noexcept { return take<Dict>(); }
  Content take_content() noexcept { return take<Content>(); }

  // True when copying this value copies bits only.
  bool is_plain() const noexcept;

 private:
  template <class T>
  friend struct PayloadAccess;
  struct ColorSlot {
    const ColorOps* ops;
    float components[4];
  };

  static Value with_tag(Tag t) noexcept {
    Value v;
    v.header_ = static_cast<std::uint64_t>(t);
    return v;
  }
  template <class T>
  static Value plain(Tag t, T payload) noexcept {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 24);
    Value v = with_tag(t);
    std::memcpy(v.payload_, &payload, sizeof(T));
    return v;
  }
  template <class T>
  static Value make(Tag t, T&& payload) noexcept {
    using U = std::remove_cvref_t<T>;
    static_assert(sizeof(U) <= 24 && alignof(U) <= 8);
    Value v = with_tag(t);
    ::new (static_cast<void*>(v.payload_)) U(std::forward<T>(payload));
    return v;
  }
  template <class T>
  const T& get() const noexcept {
    return *std::launder(reinterpret_cast<const T*>(payload_));
  }
  template <class T>
  T& get_mut() noexcept {
    return *std::launder(reinterpret_cast<T*>(payload_));
  }
  template <class T>
  T take() noexcept {
    T out(std::move(get_mut<T>()));
    destroy();
    header_ = 0;
    return out;
  }

  void copy_from(const Value& o);
  void move_from(Value&& o) noexcept;
  void destroy() noexcept {
    if (!is_plain_tag()) destroy_slow();
  }
  bool is_plain_tag() const noexcept { return (kPlainTags >> (header_ & 0xFF)) & 1u; }
  void destroy_slow() noexcept;

  // Byte 0: the tag; byte 1: the colour space; the rest unused (zero).
  std::uint64_t header_;
  alignas(8) unsigned char payload_[24];
};

static_assert(sizeof(Value) == 32, "a value must stay within 32 bytes");

inline bool Value::is_plain() const noexcept {
  if (is_plain_tag()) return true;
  switch (tag()) {
    case Tag::Str: return get<Str>().is_inline();
    case Tag::Symbol: return get<Symbol>().form() != Symbol::Form::Modified;
    case Tag::Func: {
      const auto form = get<Function>().form();
      return form == Function::Form::Native || form == Function::Form::Element;
    }
    default: return false;
  }
}

// One argument of a call: optional name, value, and the spans of the value and the whole item.
struct ArgItem {
  Span span;
  std::optional<Str> name;
  Value value;
  Span value_span;
};

// The captured arguments of a call.
class Arguments {
 public:
  Arguments() noexcept = default;
  explicit Arguments(Span span, CowVec<ArgItem> items = {}) noexcept : span(span), items(std::move(items)) {}

  Span span;
  CowVec<ArgItem> items;
};

inline Value Value::args(Arguments a) noexcept { return make(Tag::Args, std::move(a)); }
inline const Arguments& Value::as_args() const noexcept { return get<Arguments>(); }
inline Arguments& Value::as_args_mut() noexcept { return get_mut<Arguments>(); }

// How many values the value holds when every shared part is counted as often as it occurs
// (content by its elements): the work of walking it. Arrays, argument lists and dictionaries
// can hold one part many times at little cost (`a = (a, a)` doubles it), so showing, comparing
// or hashing such a value can take far longer than building it; the evaluator refuses values
// beyond kMaxValueElements. Saturates; cached in the shared storage.
inline constexpr std::uint64_t kMaxValueElements = std::uint64_t{1} << 24;
std::uint64_t value_expanded_size(const Value& value);
// The size when it is cached (or needs no walk), else 0; and storing a size a caller derived
// (after appending to an array whose size was known, say).
std::uint64_t value_known_size(const Value& value);
void value_cache_size(const Value& value, std::uint64_t size);

}  // namespace zarvo
