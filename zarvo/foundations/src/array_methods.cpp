// The wrappers of the array functions: element operations, methods with callbacks and
// whole-array transformations. None changes the caller's array: `self` arrives by value.

#include <unordered_map>
#include <vector>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/array.h"
#include "zarvo/foundations/callback.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/ops.h"
#include "zarvo/foundations/stop_check.h"
#include "src/array_calls.h"

namespace zarvo::array_calls {

namespace {

// Methods that work on a receiver call this before any other read, so that the positional reads
// after it meet the index, value or function and not the array itself.
SourceResult<Array> read_self(Arguments& args) { return args_expect(args, "self", array_from_value); }

// Places an operation's own message at the call's argument list.
template <class T>
SourceResult<T> at_call(const Arguments& args, StrResult<T> r) {
  // The array operations report failure as a bare message with no source position. The error built
  // here points at `args.span`, while a success passes through unchanged.
  if (!r) return error_at(args.span, r.error());
  // A void result holds nothing to dereference, so `*r` must not be instantiated for it. `if
  // constexpr` drops that branch for operations that only succeed or fail, such as the one
  // `insert` wraps.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*r);
  }
}

// Used for the `end` of `slice`, where none is a valid answer and becomes an empty optional. Any
// other type than these two yields a mismatch that names both accepted types.
StrResult<std::optional<std::int64_t>> int_or_none(Value v) {
  if (v.is_none()) return std::optional<std::int64_t>();
  if (v.is(Tag::Int)) return std::optional(v.as_int());
  return mismatch(InputSpec::of(kIntType) | InputSpec::of(kNoneType), v);
}

// The type cast runs first, so a wrong type gets the cast's message and only a real integer such
// as 0 or -3 gets this one. `chunks` relies on the result being at least 1: it converts it to
// unsigned and uses it to advance its loop.
StrResult<std::int64_t> positive_int(Value v) {
  ZARVO_TRY(i, int_from_value(std::move(v)));
  if (i <= 0) return fail("number must be positive");
  return i;
}

// Negative numbers pass, since `range` counts down with them. Zero must not, because the step's
// magnitude is the divisor when `range` computes how many numbers it will produce.
StrResult<std::int64_t> nonzero_int(Value v) {
  ZARVO_TRY(i, int_from_value(std::move(v)));
  if (i == 0) return fail("number must not be zero");
  return i;
}

}  // namespace

// ---- element operations --------------------------------------------------------------------

SourceResult<Value> len(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  // The leftover check has to follow the last read, since an argument that has not been taken yet
  // would count as unexpected. The wrappers below that call it keep the same order: read
  // everything, finish, then work.
  ZARVO_TRY_VOID(args_finish(args));
  return Value::integer(static_cast<std::int64_t>(self.size()));
}

SourceResult<Value> first(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY_VOID(args_finish(args));
  // An empty array has no first item; the operation's failure for that case gets its position from
  // `at_call`.
  return at_call(args, array_first(self));
}

SourceResult<Value> last(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY_VOID(args_finish(args));
  return at_call(args, array_last(self));
}

SourceResult<Value> at(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(index, args_expect(args, "index", int_from_value));
  // The default stays an optional all the way into `array_at`, so that a default not given and a
  // default given as none remain two different cases.
  ZARVO_TRY(default_value, args_named(args, "default", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  return at_call(args, array_at(self, index, std::move(default_value)));
}

SourceResult<Value> push(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(value, args_expect(args, "value", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  array_push(self, std::move(value));
  return Value::none();
}

SourceResult<Value> pop(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY_VOID(args_finish(args));
  return at_call(args, array_pop(self));
}

SourceResult<Value> insert(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(index, args_expect(args, "index", int_from_value));
  ZARVO_TRY(value, args_expect(args, "value", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Only the failure matters here: a rejected index ends the call with the operation's message,
  // and success has no value of its own, so the method answers none.
  ZARVO_TRY_VOID(at_call(args, array_insert(self, index, std::move(value))));
  return Value::none();
}

SourceResult<Value> remove(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(index, args_expect(args, "index", int_from_value));
  // Read the same way as in `at`: with a default, an index out of bounds gives that value back in
  // place of an error.
  ZARVO_TRY(default_value, args_named(args, "default", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  return at_call(args, array_remove(self, index, std::move(default_value)));
}

SourceResult<Value> slice(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(start, args_expect(args, "start", int_from_value));
  // `end` is optional and may also be none, so the result is an optional inside an optional: the
  // outer one tells whether the argument was passed, the inner one whether it held a number.
  ZARVO_TRY(end, args_eat(args, int_or_none));
  ZARVO_TRY(count, args_named(args, "count", int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // `value_or` folds the two ways of having no end into one, so `slice(1)` and `slice(1, none)`
  // act alike. `count` is handed on separately, and `array_slice` settles how it combines with the
  // end.
  ZARVO_TRY(out, at_call(args, array_slice(self, start, end.value_or(std::nullopt), count)));
  return Value::array(std::move(out));
}

SourceResult<Value> contains(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(value, args_expect(args, "value", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::boolean(array_contains(self, value));
}

SourceResult<Value> construct(Engine*, Context*, Arguments& args) {
  // There is no receiver here: the value to convert is the first argument. It goes through the
  // converting cast, where the methods above read `self` with `array_from_value`.
  ZARVO_TRY(value, args_expect(args, "value", to_array_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::array(std::move(value));
}

// ---- methods with callbacks ----------------------------------------------------------------

namespace {

// Both members are owned, so the items and the function stay alive through the whole loop of
// callback calls in the method that holds this.
struct SelfAndFunc {
  Array self;
  Function func;
};

// `name` is the function parameter's name and has to match the method's declared parameter list.
// The leftover check is included, so this fits only methods that read nothing else; `fold`, with a
// value before its function, reads its own arguments.
SourceResult<SelfAndFunc> read_self_and_func(Arguments& args, std::string_view name) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(func, args_expect(args, name, func_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  return SelfAndFunc{std::move(self), std::move(func)};
}

// The index of the first item that passes the test, if any.
SourceResult<std::optional<std::size_t>> first_passing(Engine* engine, Context* context, const SelfAndFunc& in) {
  // The scan ends at the first pass, so the callback does not run for later items, and a failing
  // callback ends it with that error. For (1, 4, 6) and a test for more than 3, the result is
  // index 1.
  for (std::size_t i = 0; i < in.self.size(); ++i) {
    ZARVO_TRY(pass, callback_test(engine, context, in.func, in.self[i]));
    if (pass) return std::optional(i);
  }
  return std::optional<std::size_t>();
}

}  // namespace

SourceResult<Value> find(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(in, read_self_and_func(args, "searcher"));
  ZARVO_TRY(i, first_passing(engine, context, in));
  // None stands for no match, but a matching item may itself be none, so the two cases look the
  // same to the caller. `position` tells them apart.
  if (!i) return Value::none();
  return in.self[*i];
}

SourceResult<Value> position(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(in, read_self_and_func(args, "searcher"));
  ZARVO_TRY(i, first_passing(engine, context, in));
  if (!i) return Value::none();
  return Value::integer(static_cast<std::int64_t>(*i));
}

SourceResult<Value> filter(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(in, read_self_and_func(args, "test"));
  Array out;
  for (const Value& item : in.self) {
    // `callback_test` yields a boolean, unlike `callback_call` in `map`, which yields whatever the
    // function returned. An error on one item discards the items gathered so far.
    ZARVO_TRY(pass, callback_test(engine, context, in.func, item));
    if (pass) out.push_back(item);
  }
  return Value::array(std::move(out));
}

SourceResult<Value> map(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(in, read_self_and_func(args, "mapper"));
  Array out;
  // One result comes out per item, so the final size is known up front; `filter` cannot know its
  // own and reserves nothing.
  out.reserve(in.self.size());
  for (const Value& item : in.self) {
    ZARVO_TRY(mapped, callback_call(engine, context, in.func, item));
    out.push_back(std::move(mapped));
  }
  return Value::array(std::move(out));
}

// Stops at the first item that passes. An empty array never enters the loop and gives false.
SourceResult<Value> any(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(in, read_self_and_func(args, "test"));
  for (const Value& item : in.self) {
    ZARVO_TRY(pass, callback_test(engine, context, in.func, item));
    if (pass) return Value::boolean(true);
  }
  return Value::boolean(false);
}

// The mirror of `any`: the first item that fails decides, and an empty array gives true.
SourceResult<Value> all(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(in, read_self_and_func(args, "test"));
  for (const Value& item : in.self) {
    ZARVO_TRY(pass, callback_test(engine, context, in.func, item));
    if (!pass) return Value::boolean(false);
  }
  return Value::boolean(true);
}

SourceResult<Value> fold(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  // `init` is read before `folder` because both are positional. With no items the folder is never
  // called and `init` comes back as it is.
  ZARVO_TRY(acc, args_expect(args, "init", any_value));
  ZARVO_TRY(folder, args_expect(args, "folder", func_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  for (const Value& item : self) {
    // The accumulator moves into the call, so a folder that extends it does not copy it.
    ZARVO_TRY(next, callback_call(engine, context, folder, std::move(acc), item));
    acc = std::move(next);
  }
  return acc;
}

// ---- whole-array transformations -----------------------------------------------------------

namespace {

// The operator is a template argument, so `sum` and `product` share this left fold and differ only
// in the operator and the message for an empty array.
template <StrResult<Value> (*Op)(Value, Value)>
SourceResult<Value> reduce(Arguments& args, std::string_view empty_message) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(default_value, args_named(args, "default", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  if (self.empty()) {
    // The default serves only the empty array. It is never combined with items, so a sum of (1, 2)
    // with default 10 is 3, not 13.
    if (default_value) return std::move(*default_value);
    return error_at(args.span, empty_message);
  }
  // Starting from the first item avoids the need for a neutral value such as 0 or 1, which would
  // not suit other types that can be added or multiplied. A single item is returned without the
  // operator being applied.
  Value acc = self.front();
  for (std::size_t i = 1; i < self.size(); ++i) {
    ZARVO_TRY(next, at_call(args, Op(std::move(acc), self[i])));
    acc = std::move(next);
  }
  return acc;
}

}  // namespace

SourceResult<Value> sum(Engine*, Context*, Arguments& args) {
  return reduce<&op_add>(args, "cannot calculate sum of empty array with no default");
}

SourceResult<Value> product(Engine*, Context*, Arguments& args) {
  return reduce<&op_mul>(args, "cannot calculate product of empty array with no default");
}

SourceResult<Value> join(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(separator, args_eat(args, any_value));
  ZARVO_TRY(last, args_named(args, "last", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  Value sep = separator ? std::move(*separator) : Value::none();
  Value out;
  for (std::size_t i = 0; i < self.size(); ++i) {
    if (i > 0) {
      // The last gap takes `last` when it was given, and earlier gaps take a copy of `sep`. Items
      // a, b, c with separator "," and last "&" join to "a,b&c". This condition holds for one `i`
      // only, so `last` can be moved from; with two items it replaces the separator altogether.
      Value piece = (last && i + 1 == self.size()) ? std::move(*last) : sep;
      ZARVO_TRY(joined, at_call(args, op_join(std::move(out), std::move(piece))));
      out = std::move(joined);
    }
    ZARVO_TRY(joined, at_call(args, op_join(std::move(out), self[i])));
    out = std::move(joined);
  }
  return out;
}

SourceResult<Value> enumerate(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(start_arg, args_named(args, "start", int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  const std::int64_t start = start_arg.value_or(0);
  Array out;
  out.reserve(self.size());
  for (std::size_t i = 0; i < self.size(); ++i) {
    std::int64_t index;
    // The sum is checked per item, so a large start fails only if an index really passes the
    // 64-bit limit: starting at the largest integer, one item succeeds and a second one is an
    // error.
    if (__builtin_add_overflow(start, static_cast<std::int64_t>(i), &index)) {
      return error_at(args.span, "array index is too large");
    }
    out.push_back(array_of_two_values(Value::integer(index), self[i]));
  }
  return Value::array(std::move(out));
}

SourceResult<Value> zip(Engine*, Context*, Arguments& args) {
  // The remaining arguments are read here; the call path checks for leftovers afterwards.
  ZARVO_TRY(self, read_self(args));
  std::size_t positional = 0;
  // Counted after `self` has been read, so the number is that of the other arrays. Named arguments
  // are left out, for the call path to judge.
  for (const ArgItem& item : args.items) positional += item.name ? 0 : 1;
  Array out;
  if (positional == 0) {
    out.reserve(self.size());
    // With nothing to zip against, each item still becomes a row, of length one, so the result is
    // an array of arrays in this case too.
    for (const Value& item : self) out.push_back(Value::array(Array{item}));
    return Value::array(std::move(out));
  }
  if (positional == 1) {
    // A single other array is the pair case, handled without collecting the arguments into a list
    // or growing a row per index.
    ZARVO_TRY(other, args_expect(args, "others", array_from_value));
    const std::size_t n = std::min(self.size(), other.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(array_of_two_values(self[i], other[i]));
    return Value::array(std::move(out));
  }
  ZARVO_TRY(others, args_all(args, array_from_value));
  std::size_t n = self.size();
  // The shortest array sets the number of rows, which keeps every `other.v[i]` below in range.
  // Lengths 3, 2 and 5 give two rows of three items.
  for (const auto& other : others) n = std::min(n, other.v.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    Array row;
    row.reserve(others.size() + 1);
    row.push_back(self[i]);
    for (const auto& other : others) row.push_back(other.v[i]);
    out.push_back(Value::array(std::move(row)));
  }
  return Value::array(std::move(out));
}

SourceResult<Value> flatten(Engine* engine, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY_VOID(args_finish(args));
  // Walks the nesting with a stack of its own, so depth costs heap, not call stack. Every
  // visited item counts, so that an array that shares itself many times over cannot make the
  // walk run away even when it yields no items.
  struct Cursor {
    // A cursor points into an array's storage without owning it. The nested arrays are reached
    // through `self`, which stays alive and unchanged during the walk, so the pointers hold.
    const Value* it;
    const Value* end;
  };
  std::vector<Cursor> stack{{self.begin(), self.end()}};
  std::size_t visited = 0;
  StopCounter stop(engine, args.span);
  Array out;
  while (!stack.empty()) {
    ZARVO_TRY_VOID(stop.step());
    Cursor& top = stack.back();
    if (top.it == top.end) {
      stack.pop_back();
      continue;
    }
    // The cursor advances before an inner array is pushed, because `push_back` may move the
    // stack's storage and leave `top` dangling. `item` refers to the array's own storage and is
    // not affected.
    const Value& item = *top.it++;
    // Nested arrays count as well as plain items: (1, (2, 3)) makes four visits for three results.
    if (++visited > kMaxArrayLen) {
      return error_at(args.span, "cannot flatten an array of more than " + std::to_string(kMaxArrayLen) +
                                     " nested items");
    }
    if (item.is(Tag::Array)) {
      const Array& inner = item.as_array();
      stack.push_back({inner.begin(), inner.end()});
    } else {
      out.push_back(item);
    }
  }
  return Value::array(std::move(out));
}

SourceResult<Value> rev(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY_VOID(args_finish(args));
  Array out;
  out.reserve(self.size());
  // The counter runs from the size down to 1 and the index is one less, because an unsigned
  // counter tested against 0 from below would wrap around.
  for (std::size_t i = self.size(); i > 0; --i) out.push_back(self[i - 1]);
  return Value::array(std::move(out));
}

SourceResult<Value> split(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(at, args_expect(args, "at", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  Array out;
  Array part;
  for (const Value& item : self) {
    // A match closes the current part, even an empty one, and is itself dropped. Splitting (1, 0,
    // 0, 2) at 0 gives (1), () and (2).
    if (value_equal(item, at)) {
      out.push_back(Value::array(std::move(part)));
      part = Array();
    } else {
      part.push_back(item);
    }
  }
  // The part after the last match is added unconditionally, so n matches give n + 1 parts and an
  // empty array gives one empty part.
  out.push_back(Value::array(std::move(part)));
  return Value::array(std::move(out));
}

SourceResult<Value> intersperse(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(separator, args_expect(args, "separator", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  // The empty array must leave before the size arithmetic, where `self.size() - 1` would wrap
  // around.
  if (self.empty()) return Value::array(Array());
  // n items need n - 1 separators. The limit is compared by subtraction so that 2n - 1 is formed
  // only once it is known to fit.
  if (self.size() - 1 > kMaxArrayLen - self.size()) return error_at(args.span, array_too_large_error());
  Array out;
  out.reserve(2 * self.size() - 1);
  for (std::size_t i = 0; i < self.size(); ++i) {
    if (i > 0) out.push_back(separator);
    out.push_back(self[i]);
  }
  return Value::array(std::move(out));
}

SourceResult<Value> chunks(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(chunk_size, args_expect(args, "chunk-size", positive_int));
  ZARVO_TRY(exact, args_named(args, "exact", bool_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // The step is capped at the array's length, so a huge chunk size cannot overflow `from += size`
  // or `from + size`. The floor of 1 keeps the step nonzero.
  const std::size_t size = static_cast<std::uint64_t>(chunk_size) < self.size()
                               ? static_cast<std::size_t>(chunk_size)
                               : std::max<std::size_t>(self.size(), 1);
  Array out;
  for (std::size_t from = 0; from < self.size(); from += size) {
    const std::size_t to = std::min(self.size(), from + size);
    // The comparison uses the requested size, not the capped one: 2 items in chunks of 5 are one
    // short chunk, which `exact` must drop. Eight items in chunks of 3 leave 7 and 8 over, dropped
    // likewise.
    if (exact.value_or(false) && to - from < static_cast<std::uint64_t>(chunk_size)) break;
    out.push_back(Value::array(Array(self.begin() + from, self.begin() + to)));
  }
  return Value::array(std::move(out));
}

namespace {

// The keys to order or compare by: the key function's results, or the items themselves.
SourceResult<std::vector<Value>> keys_of(Engine* engine, Context* context, const Array& items,
                                         const std::optional<Function>& key) {
  // Keys line up with the items by index, which is what lets `merge_sort` order positions instead
  // of values. The first failing key call ends the function.
  std::vector<Value> keys;
  keys.reserve(items.size());
  for (const Value& item : items) {
    if (key) {
      ZARVO_TRY(k, callback_call(engine, context, *key, item));
      keys.push_back(std::move(k));
    } else {
      keys.push_back(item);
    }
  }
  return keys;
}

// A stable bottom-up merge sort of positions by their keys. The comparison may fail or be
// inconsistent; a failure counts as equal, and the first one is kept. Whatever the comparison
// answers, every merge step takes one position from one of two runs, so the result is always a
// permutation and nothing reads out of bounds.
SourceResult<std::vector<std::size_t>> merge_sort(const std::vector<Value>& keys, std::optional<Str>& error,
                                                   StopCounter& stop) {
  const std::size_t n = keys.size();
  // Runs are merged from `order` into `buffer`, and the two swap after each pass, so `order` holds
  // the newest arrangement whenever a pass starts.
  std::vector<std::size_t> order(n), buffer(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  auto less = [&](std::size_t a, std::size_t b) {
    auto r = value_compare(keys[a], keys[b]);
    if (!r) {
      // Sorting carries on after a failure, and the caller must look at `error` before it uses the
      // order.
      if (!error) error = std::move(r.error());
      return false;
    }
    return *r < 0;
  };
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      // Each merge reports as many steps as it has positions, so a stop request is noticed within
      // a pass and not only between passes.
      ZARVO_TRY_VOID(stop.step(std::min(2 * width, n - lo)));
      // Both bounds are clamped to n, since the last run may be short or absent. With n = 5 and
      // width 2, the block at 4 has mid and hi equal to 5 and is simply copied.
      const std::size_t mid = std::min(lo + width, n);
      const std::size_t hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        // The right run's item goes first only when strictly smaller: equal items keep their order.
        if (less(order[j], order[i])) {
          buffer[k++] = order[j++];
        } else {
          buffer[k++] = order[i++];
        }
      }
      while (i < mid) buffer[k++] = order[i++];
      while (j < hi) buffer[k++] = order[j++];
    }
    order.swap(buffer);
  }
  return order;
}

}  // namespace

SourceResult<Value> sorted(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(key, args_named(args, "key", func_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Each item's key is computed once, in array order. A key function is pure, so this gives the
  // keys, and the first failing one, that computing both keys at every comparison of the
  // bottom-up merge would give, whose first pass meets the items in array order too.
  ZARVO_TRY(keys, keys_of(engine, context, self, key));
  std::optional<Str> error;
  StopCounter stop(engine, args.span);
  ZARVO_TRY(order, merge_sort(keys, error, stop));
  // `merge_sort` returns a full permutation even if comparisons failed, so this check is what
  // keeps a meaningless order from becoming the result.
  if (error) return error_at(args.span, *error);
  Array out;
  out.reserve(self.size());
  for (const std::size_t i : order) out.push_back(self[i]);
  return Value::array(std::move(out));
}

SourceResult<Value> dedup(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(self, read_self(args));
  ZARVO_TRY(key, args_named(args, "key", func_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // The keys of kept items are remembered: a key function is pure, so computing them again
  // for every comparison would give the same keys. A key is compared only with the kept keys
  // of its class, in the order they were kept, so the first of equal items stays.
  Array out;
  std::vector<Value> kept_keys;
  // Maps a key's class to indices into `kept_keys`. `value_equal` makes the decision within a
  // class, so unequal keys may share one, but equal keys must never fall into different classes or
  // duplicates would stay.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> kept_by_class;
  StopCounter stop(engine, args.span);
  for (const Value& item : self) {
    Value k = item;
    if (key) {
      ZARVO_TRY(computed, callback_call(engine, context, *key, item));
      k = std::move(computed);
    }
    std::vector<std::size_t>& same_class = kept_by_class[value_equal_class(k)];
    bool duplicate = false;
    for (const std::size_t seen : same_class) {
      // Counted per comparison as well as per item, because many unequal keys in one class make
      // this inner scan the costly part.
      ZARVO_TRY_VOID(stop.step());
      if (value_equal(k, kept_keys[seen])) {
        duplicate = true;
        break;
      }
    }
    ZARVO_TRY_VOID(stop.step());
    if (!duplicate) {
      out.push_back(item);
      // The index is taken before the key is appended, so it is the position the key is about to
      // get.
      same_class.push_back(kept_keys.size());
      kept_keys.push_back(std::move(k));
    }
  }
  return Value::array(std::move(out));
}

SourceResult<Value> range(Engine*, Context*, Arguments& args) {
  // The leftover check is the call path's: `range` reads only what it knows.
  ZARVO_TRY(step_arg, args_named(args, "step", nonzero_int));
  ZARVO_TRY(first_arg, args_eat(args, int_from_value));
  // A lone positional argument is the end, so when there is none it is `end` that gets reported as
  // missing.
  if (!first_arg) return std::unexpected(args_missing_argument(args, "end"));
  ZARVO_TRY(second_arg, args_eat(args, int_from_value));
  const std::int64_t step = step_arg.value_or(1);
  // The meaning of the first argument depends on the second: `range(5)` runs from 0 to 5,
  // `range(2, 5)` from 2 to 5.
  const std::int64_t start = second_arg ? *first_arg : 0;
  const std::int64_t end = second_arg ? *second_arg : *first_arg;
  // The number of values strictly between start and end, counting from start; every one of
  // them lies in the 64-bit range, so stepping cannot overflow.
  const __int128 distance = step > 0 ? static_cast<__int128>(end) - start : static_cast<__int128>(start) - end;
  // Negated in 128 bits, since the smallest 64-bit integer has no positive counterpart in 64 bits.
  const __int128 stride = step > 0 ? static_cast<__int128>(step) : -static_cast<__int128>(step);
  // Division rounded up, because a partial last stride still has a number at its start: 0 to 21 by
  // 4 gives (21 + 3) / 4 = 6 numbers, ending at 20. A step pointing away from the end makes the
  // distance negative and the range empty.
  const __int128 count = distance <= 0 ? 0 : (distance + stride - 1) / stride;
  if (count > static_cast<__int128>(kMaxArrayLen)) return error_at(args.span, array_too_large_error());
  Array out;
  out.reserve(static_cast<std::size_t>(count));
  std::int64_t x = start;
  for (__int128 i = 0; i < count; ++i) {
    out.push_back(Value::integer(x));
    // No step is added after the last number, as that sum is the one that could leave the 64-bit
    // range.
    if (i + 1 < count) x += step;
  }
  return Value::array(std::move(out));
}

}  // namespace zarvo::array_calls
