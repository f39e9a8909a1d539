// The records of the array type: its 30 functions, its constructor, their documentation and
// parameter lists.

#include "zarvo/foundations/array.h"
#include "src/array_calls.h"
#include "src/builtins.h"

namespace zarvo {

namespace {

// ---- parameter lists -----------------------------------------------------------------------

ParamSpec self_param() {
  // The receiver is declared like any other positional parameter, matching the wrappers, which
  // read it from the arguments under the name "self".
  return ParamSpec{.name = "self", .input = InputSpec::of(kArrayType), .positional = true, .required = true};
}

// Names given here and in the lists below must equal the strings the wrappers in `array_calls`
// pass to `args_expect` and `args_named`. The two sides are written separately, so a rename has to
// be made in both.
ParamSpec required(std::string_view name, std::string_view docs, InputSpec input) {
  return ParamSpec{.name = name, .docs = docs, .input = std::move(input), .positional = true, .required = true};
}

// Without a default function the parameter is optional with no declared value, as for `key` or
// `count`. The default is a plain function pointer, so a lambda passed here must not capture
// anything.
ParamSpec named(std::string_view name, std::string_view docs, InputSpec input, Value (*default_value)() = nullptr) {
  return ParamSpec{.name = name, .docs = docs, .input = std::move(input), .default_value = default_value,
                   .named = true};
}

// Puts the receiver ahead of the method's own parameters. Order counts for positional ones: it has
// to be the order in which the wrapper reads them. `params_range` and `params_construct` build
// their lists directly because they have no receiver.
ParamList with_self(std::initializer_list<ParamSpec> rest) {
  ParamList list;
  list.reserve(rest.size() + 1);
  list.push_back(self_param());
  // The specs are copied, since an initializer list gives only const access to its elements.
  list.append_range(rest.begin(), rest.end());
  return list;
}

// Short spellings for the lists below. This `any` lives beside the namespace `array_calls`, whose
// function of the same name is reached only through its qualified name in the records.
InputSpec any() { return InputSpec::any(); }
InputSpec int_() { return InputSpec::of(kIntType); }
InputSpec func() { return InputSpec::of(kFuncType); }

// Shared by `params_test` and `params_searcher`, which differ only in the parameter's name.
constexpr std::string_view kTestDocs = "The function to apply to each item. Must return a boolean.";
constexpr std::string_view kDefaultDocs = "A default value to return if the index is out of bounds.";

// For methods that take nothing but the receiver, such as `len`, `first`, `pop` and `rev`.
ParamList params_self() { return with_self({}); }
// Serves `filter`, `any` and `all`, whose wrappers ask `read_self_and_func` for a function called
// "test".
ParamList params_test() { return with_self({required("test", kTestDocs, func())}); }
// Serves `find` and `position`, which share the search loop and the name "searcher".
ParamList params_searcher() { return with_self({required("searcher", kTestDocs, func())}); }
// Serves `sum` and `product`. No default is declared, because leaving it out has a meaning of its
// own: an empty array is then an error.
ParamList params_default() {
  return with_self({named("default",
                          "What to return if the array is empty. Must be set if the array can\nbe empty.", any())});
}

// `default` has no declared value here either, so that an index out of bounds fails unless the
// caller chose a fallback.
ParamList params_at() {
  return with_self({required("index",
                             "The index at which to retrieve the item. If negative, indexes from\nthe back.", int_()),
                    named("default", kDefaultDocs, any())});
}
ParamList params_push() { return with_self({required("value", "The value to insert at the end of the array.", any())}); }
ParamList params_insert() {
  return with_self({required("index",
                             "The index at which to insert the item. If negative, indexes from\nthe back.", int_()),
                    required("value", "The value to insert into the array.", any())});
}
// Same shape as `params_at`, with only the wording for the index changed; the text for the default
// is shared.
ParamList params_remove() {
  return with_self({required("index",
                             "The index at which to remove the item. If negative, indexes from\nthe back.", int_()),
                    named("default", kDefaultDocs, any())});
}
// `end` accepts none and defaults to it, which agrees with the wrapper, where an omitted end and
// an explicit none both mean no end. It is positional but not required, so it has to come after
// `start`.
ParamList params_slice() {
  return with_self(
      {required("start", "The start index (inclusive). If negative, indexes from the back.", int_()),
       ParamSpec{.name = "end",
                 .docs = "The end index (exclusive). If omitted, the whole slice until the end\nof the array is "
                         "extracted. If negative, indexes from the back.",
                 .input = int_() | InputSpec::of(kNoneType),
                 .default_value = [] { return Value::none(); },
                 .positional = true},
       named("count",
             "The number of items to extract. This is equivalent to passing\n`start + count` as the `end` position. "
             "Mutually exclusive with `end`.",
             int_())});
}
ParamList params_contains() { return with_self({required("value", "The value to search for.", any())}); }
// Kept apart from `params_test` because the wrapper reads the name "mapper" and the function may
// return any value, not just a boolean.
ParamList params_map() { return with_self({required("mapper", "The function to apply to each item.", func())}); }
// The default of 0 appears a second time in the wrapper, as `value_or(0)`. Change both together,
// or the declared default and the behaviour drift apart.
ParamList params_enumerate() {
  return with_self({named("start", "The index returned for the first pair of the returned list.", int_(),
                          [] { return Value::integer(0); })});
}
// Variadic, as the wrapper gathers all remaining positional arrays into its rows.
ParamList params_zip() {
  return with_self({ParamSpec{.name = "others", .docs = "The arrays to zip with.", .input = InputSpec::of(kArrayType),
                              .positional = true, .variadic = true, .required = true}});
}
// `init` comes before `folder`, the order in which the wrapper takes them. The folder receives the
// accumulated value first and the item second.
ParamList params_fold() {
  return with_self({required("init", "The initial value to start with.", any()),
                    required("folder",
                             "The folding function. Must have two parameters: One for the\naccumulated value and one "
                             "for an item.",
                             func())});
}
ParamList params_split() { return with_self({required("at", "The value to split at.", any())}); }
// The separator is positional and may be left out, with none as its value, and the wrapper falls
// back to none in the same way. `last` has no default, since without it the normal separator fills
// the final gap.
ParamList params_join() {
  return with_self({ParamSpec{.name = "separator", .docs = "A value to insert between each item of the array.",
                              .input = any() | InputSpec::of(kNoneType),
                              .default_value = [] { return Value::none(); },
                              .positional = true},
                    named("last", "An alternative separator between the last two items.", any())});
}
// Here the separator is required, in contrast to `join`: it becomes an item of the result, so
// there is no neutral value to fall back on.
ParamList params_intersperse() {
  return with_self({required("separator", "The value that will be placed between each adjacent element.", any())});
}
// The declared type is any integer, but the wrapper's cast also turns away zero and negative
// sizes. Leaving out `exact` means false on both sides, so a short last chunk is kept.
ParamList params_chunks() {
  return with_self({required("chunk-size", "How many elements each chunk may at most contain.", int_()),
                    named("exact", "Whether to keep the remainder if its size is less than `chunk-size`.",
                          InputSpec::of(kBoolType), [] { return Value::boolean(false); })});
}
// With no key the items themselves are compared. The wrapper calls a given function once per item,
// not once per comparison.
ParamList params_sorted() {
  return with_self({named("key",
                          "If given, applies this function to the elements in the array to\ndetermine the keys to "
                          "sort by.",
                          func())});
}
// The key decides only which items count as equal. The result holds the original items, not their
// keys.
ParamList params_dedup() {
  return with_self({named("key",
                          "If given, applies this function to the elements in the array to\ndetermine the keys to "
                          "deduplicate by.",
                          func())});
}
ParamList params_range() {
  ParamList list;
  // `start` is listed first and is optional although `end` after it is required. The wrapper
  // resolves this by counting: one positional argument is the end, two are start and end.
  list.push_back(ParamSpec{.name = "start", .docs = "The start of the range (inclusive).", .input = int_(),
                           .default_value = [] { return Value::integer(0); }, .positional = true});
  list.push_back(required("end", "The end of the range (exclusive).", int_()));
  // Zero fits the declared type but is rejected by the wrapper's cast. The default of 1 is
  // repeated there as `value_or(1)` and has to stay the same.
  list.push_back(named("step", "The distance between the generated numbers.", int_(), [] { return Value::integer(1); }));
  return list;
}
ParamList params_construct() {
  ParamList list;
  // This union describes what the constructor accepts, while the conversion itself is done by
  // `to_array_from_value` in the wrapper. Supporting another type means changing both.
  list.push_back(required("value", "The value that should be converted to an array.",
                          InputSpec::of(kArrayType) | InputSpec::of(kBytesType) | InputSpec::of(kVersionType)));
  return list;
}

// ---- declared results ----------------------------------------------------------------------

InputSpec returns_int() { return InputSpec::of(kIntType); }
InputSpec returns_bool() { return InputSpec::of(kBoolType); }
InputSpec returns_array() { return InputSpec::of(kArrayType); }

}  // namespace

// These four stand outside the unnamed namespace, which gives them external linkage, so records in
// other source files can refer to them too.
InputSpec returns_none() { return InputSpec::of(kNoneType); }
InputSpec returns_str() { return InputSpec::of(kStrType); }
// None is named beside the any-spec so that the declared result spells out the no-match answer of
// `find`.
InputSpec returns_any_or_none() { return InputSpec::any() | InputSpec::of(kNoneType); }
// For `position`, whose answer is an index or, without a match, none.
InputSpec returns_int_or_none() { return InputSpec::of(kIntType) | InputSpec::of(kNoneType); }

namespace {

// ---- records -------------------------------------------------------------------------------

#define ARRAY_FUNC(ident, fn, fn_name, fn_title, fn_docs, params_init, returns_init) \
  const FuncDescriptor ident{.call = &array_calls::fn,                               \
                             .name = fn_name,                                        \
                             .qualified_name = "array." fn_name,                     \
                             .title = fn_title,                                      \
                             .docs = fn_docs,                                        \
                             .scope = Lazy(&scope_new),                              \
                             .params = Lazy(params_init),                            \
                             .returns = Lazy(returns_init)}

// Name, title and docs must be string literals, because the macro builds the qualified name by
// literal concatenation, here "array.len". The parameter and result lists are passed as function
// pointers wrapped in `Lazy`, not as built lists.
ARRAY_FUNC(kLen, len, "len", "Length", "The number of values in the array.", &params_self, &returns_int);
ARRAY_FUNC(kFirst, first, "first", "First",
           "Returns the first item in the array. May be used on the left-hand side\nof an assignment. Fails with an "
           "error if the array is empty.",
           &params_self, &returns_any);
ARRAY_FUNC(kLast, last, "last", "Last",
           "Returns the last item in the array. May be used on the left-hand side of\nan assignment. Fails with an "
           "error if the array is empty.",
           &params_self, &returns_any);
ARRAY_FUNC(kAt, at, "at", "At",
           "Returns the item at the specified index in the array. May be used on the\nleft-hand side of an "
           "assignment. Returns the default value if the index is\nout of bounds or fails with an error if no default "
           "value was specified.",
           &params_at, &returns_any);
// The declared result is none, as with `insert`: the wrapper returns no array, so calls cannot be
// chained on it.
ARRAY_FUNC(kPush, push, "push", "Push", "Adds a value to the end of the array.", &params_push, &returns_none);
ARRAY_FUNC(kPop, pop, "pop", "Pop",
           "Removes the last item from the array and returns it. Fails with an\nerror if the array is empty.",
           &params_self, &returns_any);
ARRAY_FUNC(kInsert, insert, "insert", "Insert",
           "Inserts a value into the array at the specified index. Fails with an\nerror if the index is out of "
           "bounds.",
           &params_insert, &returns_none);
ARRAY_FUNC(kRemove, remove, "remove", "Remove",
           "Removes the value at the specified index from the array and return it.", &params_remove, &returns_any);
ARRAY_FUNC(kSlice, slice, "slice", "Slice",
           "Extracts a subslice of the array. Fails with an error if the start or\nindex is out of bounds.",
           &params_slice, &returns_array);
ARRAY_FUNC(kContains, contains, "contains", "Contains",
           "Whether the array contains the specified value.\n\nThis method also has dedicated syntax: You can write "
           "`{2 in (1, 2, 3)}` instead\nof `{(1, 2, 3).contains(2)}`.",
           &params_contains, &returns_bool);
// The result includes none for the case without a match. An item that is itself none gives the
// same answer, so `position` is the one to use where that matters.
ARRAY_FUNC(kFind, find, "find", "Find",
           "Searches for an item for which the given function returns `{true}` and\nreturns the first match or "
           "`{none}` if there is no match.",
           &params_searcher, &returns_any_or_none);
ARRAY_FUNC(kPosition, position, "position", "Position",
           "Searches for an item for which the given function returns `{true}` and\nreturns the index of the first "
           "match or `{none}` if there is no match.",
           &params_searcher, &returns_int_or_none);
// This record is used twice: it is defined in the array scope, and `array_range_func` hands it out
// by reference. Traced through the wrapper, the examples give 0 to 4; then 2, 3, 4; then 0, 4, 8,
// 12, 16; then the same with 20 added; and last 5, 4, 3.
ARRAY_FUNC(kRange, range, "range", "Range",
           "Create an array consisting of a sequence of numbers.\n\nIf you pass just one positional parameter, it is "
           "interpreted as the `end` of\nthe range. If you pass two, they describe the `start` and `end` of the\n"
           "range.\n\nThis function is available both in the array function's scope and\nglobally.\n\n"
           "```example\n#range(5) \\\n#range(2, 5) \\\n#range(20, step: 4) \\\n#range(21, step: 4) \\\n"
           "#range(5, 2, step: -1)\n```",
           &params_range, &returns_array);
ARRAY_FUNC(kFilter, filter, "filter", "Filter",
           "Produces a new array with only the items from the original one for which\nthe given function returns "
           "true.",
           &params_test, &returns_array);
ARRAY_FUNC(kMap, map, "map", "Map",
           "Produces a new array in which all items from the original one were\ntransformed with the given "
           "function.",
           &params_map, &returns_array);
ARRAY_FUNC(kEnumerate, enumerate, "enumerate", "Enumerate",
           "Returns a new array with the values alongside their indices.\n\nThe returned array consists of "
           "`(index, value)` pairs in the form of length-2\narrays. These can be [destructured]($scripting/#bindings) "
           "with a let binding\nor for loop.",
           &params_enumerate, &returns_array);
ARRAY_FUNC(kZip, zip, "zip", "Zip",
           "Zips the array with other arrays.\n\nReturns an array of arrays, where the `i`th inner array contains all "
           "the\n`i`th elements from each original array.\n\nIf the arrays to be zipped have different lengths, they "
           "are zipped up to the\nlast element of the shortest array and all remaining elements are ignored.\n\n"
           "This function is variadic, meaning that you can zip multiple arrays\ntogether at once: "
           "`{(1, 2).zip((\"A\", \"B\"), (10, 20))}` yields\n`{((1, \"A\", 10), (2, \"B\", 20))}`.",
           &params_zip, &returns_array);
// For an empty array the result is the initial value, untouched, so the result can be of any type.
ARRAY_FUNC(kFold, fold, "fold", "Fold", "Folds all items into a single value using an accumulator function.",
           &params_fold, &returns_any);
// Adds from left to right, starting with the first item. Order matters for types whose addition is
// not commutative, such as strings.
ARRAY_FUNC(kSum, sum, "sum", "Sum", "Sums all items (works for all types that can be added).", &params_default,
           &returns_any);
ARRAY_FUNC(kProduct, product, "product", "Product",
           "Calculates the product all items (works for all types that can be\nmultiplied).",
           &params_default, &returns_any);
ARRAY_FUNC(kAny, any, "any", "Any", "Whether the given function returns `{true}` for any item in the array.",
           &params_test, &returns_bool);
ARRAY_FUNC(kAll, all, "all", "All", "Whether the given function returns `{true}` for all items in the array.",
           &params_test, &returns_bool);
// Goes through all levels of nesting, not just one: (1, (2, (3,))) becomes (1, 2, 3).
ARRAY_FUNC(kFlatten, flatten, "flatten", "Flatten", "Combine all nested arrays into a single flat one.",
           &params_self, &returns_array);
ARRAY_FUNC(kRev, rev, "rev", "Reverse", "Return a new array with the same items, but in reverse order.",
           &params_self, &returns_array);
// Matched values are dropped and empty parts are kept, so the result has one more part than there
// are matches.
ARRAY_FUNC(kSplit, split, "split", "Split", "Split the array at occurrences of the specified value.",
           &params_split, &returns_array);
ARRAY_FUNC(kJoin, join, "join", "Join", "Combine all items in the array into one.", &params_join, &returns_any);
ARRAY_FUNC(kIntersperse, intersperse, "intersperse", "Intersperse",
           "Returns an array with a copy of the separator value placed between\nadjacent elements.",
           &params_intersperse, &returns_array);
// For the documented array, the first call gives (1, 2, 3), (4, 5, 6) and (7, 8). The second
// leaves out (7, 8), which has 2 items where 3 were asked for.
ARRAY_FUNC(kChunks, chunks, "chunks", "Chunks",
           "Splits an array into non-overlapping chunks, starting at the beginning,\nending with a single remainder "
           "chunk.\n\nAll chunks but the last have `chunk-size` elements.\nIf `exact` is set to `{true}`, the "
           "remainder is dropped if it\ncontains less than `chunk-size` elements.\n\n```example\n#let array = "
           "(1, 2, 3, 4, 5, 6, 7, 8)\n#array.chunks(3)\n#array.chunks(3, exact: true)\n```",
           &params_chunks, &returns_array);
// Stability comes from the merge, which prefers the left run when keys are equal. Keyed by length,
// "b", "a", "cc" therefore keeps "b" before "a".
ARRAY_FUNC(kSorted, sorted, "sorted", "Sorted",
           "Return a sorted version of this array, optionally by a given key\nfunction. The sorting algorithm used "
           "is stable.\n\nReturns an error if two values could not be compared or if the key\nfunction (if given) "
           "yields an error.",
           &params_sorted, &returns_array);
// The example gives (1, 2, 3): the later 1s are dropped even when they are not adjacent, and the
// order of first appearance is kept.
ARRAY_FUNC(kDedup, dedup, "dedup", "Deduplicate",
           "Deduplicates all items in the array.\n\nReturns a new array with all duplicate items removed. Only the "
           "first\nelement of each duplicate is kept.\n\n```example\n#(1, 1, 2, 3, 1).dedup()\n```",
           &params_dedup, &returns_array);

#undef ARRAY_FUNC

// Written out instead of using `ARRAY_FUNC`, because the constructor is called by the type's own
// name and must not get the "array." prefix in its qualified name.
const FuncDescriptor kConstruct{
    .call = &array_calls::construct,
    .name = "array",
    .qualified_name = "array",
    .title = "Construct",
    .docs = "Converts a value to an array.\n\nNote that this function is only intended for conversion of a "
            "collection-like\nvalue to an array, not for creation of an array from individual items. Use\nthe array "
            "syntax `(1, 2, 3)` (or `(1,)` for a single-element array) instead.\n\n```example\n#let hi = \"Hello "
            "😃\"\n#array(bytes(hi))\n```",
    .scope = Lazy(&scope_new),
    .params = Lazy(&params_construct),
    .returns = Lazy(&returns_array)};

// The scope's functions, in their order.
constexpr const FuncDescriptor* kScopeFunctions[] = {
    &kLen,  &kFirst,     &kLast,   &kAt,    &kPush,    &kPop,    &kInsert, &kRemove,  &kSlice,     &kContains,
    &kFind, &kPosition,  &kRange,  &kFilter, &kMap,    &kEnumerate, &kZip, &kFold,    &kSum,       &kProduct,
    &kAny,  &kAll,       &kFlatten, &kRev,  &kSplit,   &kJoin,   &kIntersperse, &kChunks, &kSorted, &kDedup,
};
// Ties the table to the number of methods: a record added or removed without touching this count
// stops the build. A record that is defined but not listed is not caught, and it would be absent
// from the scope.
static_assert(std::size(kScopeFunctions) == 30);

}  // namespace

// Returns a reference to the very record the scope lists, so both routes lead to the same
// function.
const FuncDescriptor& array_range_func() noexcept { return kRange; }

// The pointer refers to an object of static storage duration, so the caller must not free it.
const FuncDescriptor* array_constructor_init() { return &kConstruct; }

Scope array_scope_init() {
  Scope scope = scope_new();
  // Functions are defined in table order, so reordering the table reorders the definitions in the
  // scope.
  for (const FuncDescriptor* f : kScopeFunctions) scope.define_func(*f);
  return scope;
}

}  // namespace zarvo
