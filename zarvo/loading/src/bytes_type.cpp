// The `bytes` type's constructor and its methods `len`, `at` and `slice`, installed into the
// type record of the value core at start-up.

#include <string>

#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/cast_named.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/native_frame.h"
#include "zarvo/foundations/scope.h"
#include "zarvo/loading/loading.h"

namespace zarvo {

namespace {

StrResult<std::int64_t> int_cast(Value v) { return int_from_value(std::move(v)); }
// Accepts every value unchanged, giving the default of `at` the same cast shape as typed
// arguments.
StrResult<Value> any_cast(Value v) { return v; }
// The outer result carries a failed cast, the inner optional tells none from a number. slice_call
// therefore sees two levels: whether an end was passed, and whether it was none.
StrResult<std::optional<std::int64_t>> int_or_none(Value v) {
  if (v.is_none()) return std::optional<std::int64_t>();
  auto i = int_from_value(std::move(v));
  if (!i) return std::unexpected(std::move(i.error()));
  return std::optional(*i);
}

// Used for both the parameter description and the mismatch message, so the two name the same
// types.
InputSpec constructor_spec() {
  return InputSpec::of(kStrType) | InputSpec::of(kArrayType) | InputSpec::of(kBytesType);
}

// Bytes pass through, text gives its characters' bytes, and an array gives one byte per integer.
// An empty array gives empty bytes.
StrResult<Bytes> bytes_of_value(Value v) {
  if (v.is(Tag::Bytes)) return v.as_bytes();
  if (v.is(Tag::Str) || v.is(Tag::Symbol)) {
    auto s = str_from_value(std::move(v));
    if (!s) return std::unexpected(std::move(s.error()));
    return Bytes::copy_of(s->view());
  }
  if (v.is(Tag::Array)) {
    std::string out;
    out.reserve(v.as_array().size());
    for (const Value& item : v.as_array()) {
      // The first bad item refuses the whole array; the bytes gathered so far are dropped with
      // `out`.
      if (!item.is(Tag::Int)) return mismatch_type(kIntType, item);
      const std::int64_t n = item.as_int();
      // The range is checked before the cast to char, which would otherwise wrap silently: 256
      // would become 0.
      if (n < 0 || n > 255) return fail("number must be between 0 and 255");
      out += static_cast<char>(n);
    }
    return Bytes::adopt(std::move(out));
  }
  return mismatch(constructor_spec(), v);
}

SourceResult<Value> construct_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect(args, "value", &bytes_of_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  return Value::bytes(std::move(value));
}

SourceResult<Value> len_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", &bytes_from_value));
  ZARVO_TRY_VOID(args_finish_moved(args));
  // The size is unsigned, while document integers are signed 64-bit.
  return Value::integer(static_cast<std::int64_t>(self.size()));
}

// A position for an index that may count from the end; none when it lies before the start.
std::optional<std::int64_t> resolve(std::int64_t index, std::int64_t len) {
  // Only the lower end is checked here: index 9 with length 4 comes back as 9. Callers compare
  // with the length themselves, at_call refusing the length itself and slice_call allowing it.
  if (index >= 0) return index;
  // With length 4, −4 resolves to 0 and −5 to none. Negating the length rather than the index
  // keeps the smallest 64-bit integer from overflowing.
  if (index < -len) return std::nullopt;
  return len + index;
}

// Shows the index as it was before resolving, so a negative one is reported as written.
std::string out_of_bounds(std::int64_t index, std::int64_t len) {
  return "byte index out of bounds (index: " + std::to_string(index) + ", len: " + std::to_string(len) + ")";
}

// Returns the byte at the resolved position, else the default, else an error. The default is
// looked at only when the index is out of bounds.
SourceResult<Value> at_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", &bytes_from_value));
  ZARVO_TRY(index, args_expect(args, "index", &int_cast));
  ZARVO_TRY(fallback, args_named(args, "default", &any_cast));
  ZARVO_TRY_VOID(args_finish_moved(args));
  const auto len = static_cast<std::int64_t>(self.size());
  const auto pos = resolve(index, len);
  // The step through unsigned char keeps bytes above 127 positive where char is signed: 0xFF gives
  // 255, not −1.
  if (pos && *pos < len) return Value::integer(static_cast<unsigned char>(self.view()[static_cast<std::size_t>(*pos)]));
  if (fallback) return std::move(*fallback);
  return error_at(args.span, out_of_bounds(index, len) + " and no default value was specified");
}

// Resolves both ends to positions from the start, checks each against the length and copies the
// range between them.
SourceResult<Value> slice_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", &bytes_from_value));
  ZARVO_TRY(start, args_expect(args, "start", &int_cast));
  ZARVO_TRY(end, args_eat(args, &int_or_none));
  ZARVO_TRY(count, args_named(args, "count", &int_cast));
  ZARVO_TRY_VOID(args_finish_moved(args));
  const auto len = static_cast<std::int64_t>(self.size());
  const auto from = resolve(start, len);
  // A start equal to the length is allowed and gives an empty slice, unlike in at_call, where no
  // byte exists at that position.
  if (!from || *from > len) return error_at(args.span, out_of_bounds(start, len));
  std::int64_t end_index = len;
  // An end of none counts as omitted, which leaves the length as the end when there is no count
  // either.
  if (end && *end) {
    end_index = **end;
  } else if (count) {
    // start + count, refused where it would not fit in an integer
    if (__builtin_add_overflow(start, *count, &end_index)) return error_at(args.span, "number too large");
  }
  // The end may count backwards as well: −1 in 10 bytes resolves to 9, so the last byte is left
  // out.
  const auto to = resolve(end_index, len);
  if (!to || *to > len) return error_at(args.span, out_of_bounds(end_index, len));
  // A reversed range such as 3 to 1 gives empty bytes, not an error. It also keeps the difference
  // below positive, since a negative one would become a huge size_t.
  if (*to <= *from) return Value::bytes(Bytes::copy_of(""));
  return Value::bytes(Bytes::copy_of(self.view().substr(static_cast<std::size_t>(*from), static_cast<std::size_t>(*to - *from))));
}

ParamList construct_params() {
  return param_list({param_positional("value", "The value that should be converted to bytes.", constructor_spec())});
}
ParamList len_params() { return param_list({param_self(kBytesType)}); }
// Names and order follow what at_call reads from its arguments, so a change to one needs the same
// change in the other.
ParamList at_params() {
  return param_list({param_self(kBytesType),
                     param_positional("index", "The index at which to retrieve the byte.", InputSpec::of(kIntType)),
                     param_named("default", "A default value to return if the index is out of bounds.", InputSpec::any())});
}
ParamList slice_params() {
  ParamSpec end = param_positional("end",
                                   "The end index (exclusive). If omitted, the whole slice until the end is extracted.",
                                   InputSpec::of(kNoneType) | InputSpec::of(kIntType));
  // Optional with a default of none, which int_or_none accepts and slice_call treats as no end.
  end.required = false;
  end.default_value = [] { return Value::none(); };
  return param_list({param_self(kBytesType), param_positional("start", "The start index (inclusive).", InputSpec::of(kIntType)),
                     end,
                     param_named("count",
                                 "The number of items to extract. This is equivalent to passing `start + count` as the "
                                 "`end` position. Mutually exclusive with `end`.",
                                 InputSpec::of(kIntType))});
}
InputSpec returns_bytes() { return InputSpec::of(kBytesType); }
InputSpec returns_int() { return InputSpec::of(kIntType); }
// `at` may hand back its default, which can be of any type, so it cannot promise an integer.
InputSpec returns_any() { return InputSpec::any(); }

// The params, scope and return type are given as functions to Lazy, not as finished values.
// Designated initialisers must keep the order in which the fields are declared.
const FuncDescriptor kConstruct{.call = &construct_call,
                                .name = "bytes",
                                .qualified_name = "bytes",
                                .title = "Construct",
                                .docs = "Converts a value to bytes.\n\n"
                                        "- Strings are encoded in UTF-8.\n"
                                        "- Arrays of integers between `{0}` and `{255}` are converted directly.",
                                .scope = Lazy(&scope_new),
                                .params = Lazy(&construct_params),
                                .returns = Lazy(&returns_bytes)};
const FuncDescriptor kLen{.call = &len_call,
                          .name = "len",
                          .qualified_name = "bytes.len",
                          .title = "Length",
                          .docs = "The length in bytes.",
                          .scope = Lazy(&scope_new),
                          .params = Lazy(&len_params),
                          .returns = Lazy(&returns_int)};
const FuncDescriptor kAt{.call = &at_call,
                         .name = "at",
                         .qualified_name = "bytes.at",
                         .title = "At",
                         .docs = "Returns the byte at the specified index. Returns the default value if the index is "
                                 "out of bounds or fails with an error if no default value was specified.",
                         .scope = Lazy(&scope_new),
                         .params = Lazy(&at_params),
                         .returns = Lazy(&returns_any)};
const FuncDescriptor kSlice{.call = &slice_call,
                            .name = "slice",
                            .qualified_name = "bytes.slice",
                            .title = "Slice",
                            .docs = "Extracts a subslice of the bytes. Fails with an error if the start or index is out "
                                    "of bounds.",
                            .scope = Lazy(&scope_new),
                            .params = Lazy(&slice_params),
                            .returns = Lazy(&returns_bytes)};

// The descriptors are namespace-level constants, so their addresses stay valid for the whole run.
const FuncDescriptor* bytes_constructor() { return &kConstruct; }
// Holds the methods only; the constructor is installed through its own slot. A new method needs a
// descriptor above and a line here.
Scope bytes_scope() {
  Scope scope = scope_new_marked();
  scope.define_func(kLen);
  scope.define_func(kAt);
  scope.define_func(kSlice);
  return scope;
}

}  // namespace

// Hands over the addresses of the two builder functions and does not call them itself. Being
// noexcept, it would end the program if an install threw.
void install_bytes_type() noexcept {
  kBytesType.constructor.install(&bytes_constructor);
  kBytesType.scope.install(&bytes_scope);
}

}  // namespace zarvo
