// The `str` type: byte indices, grapheme clusters, code points, repetition, the constructor,
// and the methods that need no search pattern.

#include "zarvo/foundations/str.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/array.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/repr.h"
#include "src/builtins.h"
#include "zarvo/foundations/str_grapheme.h"
#include "src/str_methods.h"
#include "src/utf8.h"

namespace zarvo {

namespace {

// Position 0 and the end count as boundaries, and the size test must come before text[pos] is
// read. In between, a byte of the form 10xxxxxx continues a character: in "é", the bytes C3 A9,
// index 1 is not a boundary.
bool is_boundary(std::string_view text, std::size_t pos) {
  return pos == 0 || pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

// The decimal form of an index as written, which may lie outside 64 bits (start + count).
std::string index_text(__int128 index) {
  if (index == 0) return "0";
  const bool negative = index < 0;
  // The most negative 128-bit value has no positive counterpart, so 1 is added before negating and
  // again after the change to unsigned. For -5 the steps are -4, then 4, then 5.
  unsigned __int128 mag = negative ? static_cast<unsigned __int128>(-(index + 1)) + 1 : static_cast<unsigned __int128>(index);
  std::string digits;
  while (mag > 0) {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(mag % 10)));
    mag /= 10;
  }
  return negative ? "-" + digits : digits;
}

// Takes the index as the caller wrote it, so -9 on a five-byte string is reported as -9 and not as
// the resolved -4.
std::string out_of_bounds(__int128 index, std::size_t len) {
  return "string index out of bounds (index: " + index_text(index) + ", len: " + std::to_string(len) + ")";
}

std::string not_a_boundary(__int128 index) {
  return "string index " + index_text(index) + " is not a character boundary";
}

// Steps 1 and 2 of locating: the position, or nothing when it is out of bounds.
std::optional<std::size_t> resolve_index(std::string_view text, __int128 index) {
  const __int128 len = static_cast<__int128>(text.size());
  // A negative index counts from the end: in a five-byte string -1 gives 4 and -5 gives 0, while
  // -6 stays negative and fails. Index 5, the end itself, is accepted, since a slice may end
  // there.
  const __int128 pos = index < 0 ? index + len : index;
  if (pos < 0 || pos > len) return std::nullopt;
  return static_cast<std::size_t>(pos);
}

// Range comes before boundary, as is_boundary would accept a position past the end. Taking 128
// bits lets slice_call pass start + count unclipped.
StrResult<std::size_t> locate_wide(std::string_view text, __int128 index) {
  const auto pos = resolve_index(text, index);
  if (!pos) return fail(out_of_bounds(index, text.size()));
  if (!is_boundary(text, *pos)) return fail(not_a_boundary(index));
  return *pos;
}

}  // namespace

StrResult<std::size_t> str_locate(std::string_view text, std::int64_t index) { return locate_wide(text, index); }

StrResult<Str> str_repeat(const Str& text, std::uint64_t count) {
  std::uint64_t total = 0;
  // The product is checked for overflow before it is compared with the limit, as a wrapped product
  // could look small. Testing the total also lets an empty text be repeated any number of times,
  // since its total is 0.
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(text.size()), count, &total) || total > kMaxStrBytes) {
    return fail("cannot repeat this string " + std::to_string(count) + " times");
  }
  Str out;
  // A zero total has to leave here: an empty text would keep the doubling loop at size 0 forever,
  // and a zero count would make the final subtraction wrap.
  if (total == 0) return out;
  // Reserving everything first means the appends, which read from the string's own buffer, do not
  // have to move it.
  out.reserve(static_cast<std::size_t>(total));
  // Doubling: each append copies what is already there.
  out.append(text.view());
  while (out.size() * 2 <= total) out.append(std::string_view(out.data(), out.size()));
  // The rest is a prefix of what is there and still a whole number of copies. For "ab" five times
  // the sizes are 2, 4, 8, then the last 2 bytes make 10.
  out.append(std::string_view(out.data(), static_cast<std::size_t>(total) - out.size()));
  return out;
}

// Checks one sequence per round: the lead byte fixes how many bytes follow and the range allowed
// for the second one, which is where overlong forms, surrogates and values beyond the Unicode
// limit show. An empty input is valid.
bool utf8_valid(std::string_view bytes) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;  // overlong
      if (b == 0xED) hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;  // overlong
      if (b == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
      // Stray continuation bytes, C0 and C1, which could only start overlong forms, and F5 upwards
      // end here.
      return false;
    }
    // At least need bytes must remain after the lead, so a sequence cut off by the end fails
    // before anything past it is read. E2 82 at the end has n - i = 2 and need = 2, so it is
    // rejected.
    if (n - i <= need) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t k = 2; k <= need; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
    }
    i += need + 1;
  }
  return true;
}

StrResult<char32_t> char_from_value(Value v) {
  if (!v.is(Tag::Str) && !v.is(Tag::Symbol)) return mismatch_type(kStrType, v);
  // A symbol already holds one code point, so the length rules below apply to strings alone.
  if (v.is(Tag::Symbol)) return v.as_symbol().get();
  const std::string_view text = v.as_str().view();
  if (text.empty()) return fail("expected exactly one character");
  std::size_t len = 0;
  const char32_t c = utf8_decode(text, len);
  // One code point must use up the whole text. "e" followed by a combining acute accent is one
  // cluster but two code points, so it fails: 1 byte decoded out of 3.
  if (len != text.size()) return fail("expected exactly one character");
  return c;
}

namespace {

// Used both for the parameter's accepted input and for the mismatch error, so the two agree.
InputSpec to_str_spec() {
  return InputSpec::of(kIntType) | InputSpec::of(kFloatType) | InputSpec::of(kVersionType) |
         InputSpec::of(kBytesType) | InputSpec::of(kLabelType) | InputSpec::of(kTypeType) | InputSpec::of(kStrType);
}

}  // namespace

// Turns a value into text, except for integers, which are handed on as numbers: their text depends
// on the base, which construct_call reads only afterwards.
StrResult<ToStr> to_str_from_value(Value v) {
  switch (v.tag()) {
    case Tag::Int: return ToStr{.is_int = true, .i = v.as_int(), .text = Str()};
    case Tag::Float: return ToStr{.text = display_float(v.as_float())};
    case Tag::Str:
    case Tag::Symbol: return ToStr{.text = *str_from_value(std::move(v))};
    case Tag::Version: return ToStr{.text = version_display(v.as_version())};
    case Tag::Bytes: {
      const std::string_view bytes = v.as_bytes().view();
      // Validated before a string is made, so invalid bytes give an error and no replacement
      // characters.
      if (!utf8_valid(bytes)) return fail("bytes are not valid utf-8");
      return ToStr{.text = Str(bytes)};
    }
    case Tag::Label: return ToStr{.text = Str(pico_str_resolve(v.as_label().name))};
    case Tag::Type: return ToStr{.text = Str(v.as_type().long_name)};
    default: return mismatch(to_str_spec(), v);
  }
}

namespace {

// ---- parameter lists -----------------------------------------------------------------------

InputSpec returns_str() { return InputSpec::of(kStrType); }
InputSpec returns_int() { return InputSpec::of(kIntType); }
InputSpec returns_array() { return InputSpec::of(kArrayType); }

ParamList params_self_only() { return params_self(kStrType); }

ParamList params_at() {
  ParamList list = params_self(kStrType);
  list.push_back(ParamSpec{.name = "index", .docs = "The byte index. If negative, indexes from the back.",
                           .input = InputSpec::of(kIntType), .positional = true, .required = true});
  // No default_value is given: when the argument is absent, at_call finds no fallback and reports
  // an error.
  list.push_back(ParamSpec{.name = "default", .docs = "A default value to return if the index is out of bounds.",
                           .input = InputSpec::any(), .named = true});
  return list;
}

ParamList params_slice() {
  ParamList list = params_self(kStrType);
  list.push_back(ParamSpec{.name = "start",
                           .docs = "The start byte index (inclusive). If negative, indexes from the\nback.",
                           .input = InputSpec::of(kIntType), .positional = true, .required = true});
  // A none stands for "to the end", so an explicit none and an omitted end act alike in
  // slice_call.
  list.push_back(ParamSpec{.name = "end",
                           .docs = "The end byte index (exclusive). If omitted, the whole slice until\nthe end of "
                                   "the string is extracted. If negative, indexes from the\nback.",
                           .input = InputSpec::of(kIntType) | InputSpec::of(kNoneType),
                           .default_value = [] { return Value::none(); },
                           .positional = true});
  list.push_back(ParamSpec{.name = "count",
                           .docs = "The number of bytes to extract. This is equivalent to passing\n`start + count` "
                                   "as the `end` position. Mutually exclusive with `end`.",
                           .input = InputSpec::of(kIntType), .named = true});
  return list;
}

ParamList params_to_unicode() {
  ParamList list;
  list.push_back(ParamSpec{.name = "character", .docs = "The character that should be converted.",
                           .input = InputSpec::of(kStrType), .positional = true, .required = true});
  return list;
}

ParamList params_from_unicode() {
  ParamList list;
  list.push_back(ParamSpec{.name = "value", .docs = "The code point that should be converted.",
                           .input = InputSpec::of(kIntType), .positional = true, .required = true});
  return list;
}

ParamList params_construct() {
  ParamList list;
  list.push_back(ParamSpec{.name = "value", .docs = "The value that should be converted to a string.",
                           .input = to_str_spec(), .positional = true, .required = true});
  // The 10 here has to match the 10 that construct_call uses when no base is passed.
  list.push_back(ParamSpec{.name = "base", .docs = "The base (radix) to display integers in, between 2 and 36.",
                           .input = InputSpec::of(kIntType), .default_value = [] { return Value::integer(10); },
                           .named = true});
  return list;
}

// ---- calls ---------------------------------------------------------------------------------

SourceResult<Value> len_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", str_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::integer(static_cast<std::int64_t>(self.size()));
}

SourceResult<Value> first_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", str_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  if (self.empty()) return error_at(args.span, "string is empty");
  return Value::str(Str(self.view().substr(0, str_first_cluster_len(self.view()))));
}

SourceResult<Value> last_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", str_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  if (self.empty()) return error_at(args.span, "string is empty");
  // A cluster may span several code points, so its start is found by segmentation and not by
  // stepping back one character.
  return Value::str(Str(self.view().substr(str_last_cluster_start(self.view()))));
}

SourceResult<Value> at_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", str_from_value));
  ZARVO_TRY(index, args_expect(args, "index", int_from_value));
  ZARVO_TRY(fallback, args_named(args, "default", any_value));
  ZARVO_TRY_VOID(args_finish(args));
  const std::string_view text = self.view();
  // Serves two cases: an index outside the text, and an index exactly at the end. The fallback is
  // moved out, so this may run only once; both callers return its result at once.
  auto missing = [&]() -> SourceResult<Value> {
    if (fallback) return std::move(*fallback);
    return error_at(args.span, "no default value was specified and " + out_of_bounds(index, text.size()));
  };
  const auto pos = resolve_index(text, index);
  if (!pos) return missing();
  // A default does not cover this case: an index inside a character is an error even when a
  // fallback was passed.
  if (!is_boundary(text, *pos)) return error_at(args.span, not_a_boundary(index));
  // Segmentation starts afresh here, so an index at a combining mark gives a cluster from it.
  const std::string_view rest = text.substr(*pos);
  // The end is accepted by resolve_index, but no cluster starts there: index 5 on "hello" gives
  // the default or the out of bounds error.
  if (rest.empty()) return missing();
  return Value::str(Str(rest.substr(0, str_first_cluster_len(rest))));
}

SourceResult<Value> slice_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", str_from_value));
  ZARVO_TRY(start, args_expect(args, "start", int_from_value));
  // There are two levels of optional: the outer one is empty when no argument was passed, the
  // inner one when it was none.
  ZARVO_TRY(end, args_eat(args, [](Value v) -> StrResult<std::optional<std::int64_t>> {
              if (v.is_none()) return std::optional<std::int64_t>();
              if (v.is(Tag::Int)) return std::optional(v.as_int());
              return mismatch(InputSpec::of(kIntType) | InputSpec::of(kNoneType), v);
            }));
  ZARVO_TRY(count, args_named(args, "count", int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  const std::string_view text = self.view();
  auto start_pos = locate_wide(text, start);
  if (!start_pos) return error_at(args.span, start_pos.error());
  // The end as written: an explicit end wins over start + count (computed without overflow).
  __int128 end_index = static_cast<__int128>(text.size());
  if (end && *end) {
    end_index = **end;
  } else if (count) {
    // Both numbers are 64-bit, so their sum could overflow that width; an end beyond the text is
    // then reported by locate_wide with its true number. On "hello", start 1 with count 3 gives 4,
    // so "ell".
    end_index = static_cast<__int128>(start) + static_cast<__int128>(*count);
  }
  auto end_pos = locate_wide(text, end_index);
  if (!end_pos) return error_at(args.span, end_pos.error());
  const std::size_t from = *start_pos;
  // An end before the start gives an empty string instead of a wrapped length: start 3 with end 1
  // makes to equal 3.
  const std::size_t to = std::max(*end_pos, from);
  return Value::str(Str(text.substr(from, to - from)));
}

SourceResult<Value> clusters_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", str_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  auto clusters = str_clusters(self.view());
  if (!clusters) return error_at(args.span, clusters.error().view());
  return Value::array(std::move(*clusters));
}

SourceResult<Value> codepoints_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", str_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  std::string_view rest = self.view();
  // In valid UTF-8 each code point has exactly one byte that is not a continuation byte, so
  // counting those gives the array's length before it is built.
  const auto count = std::count_if(rest.begin(), rest.end(), [](char c) { return (c & 0xC0) != 0x80; });
  if (static_cast<std::size_t>(count) > kMaxArrayLen) return error_at(args.span, array_too_large_error());
  Array out;
  while (!rest.empty()) {
    std::size_t len = 0;
    utf8_decode(rest, len);
    out.push_back(Value::str(Str(rest.substr(0, len))));
    rest.remove_prefix(len);
  }
  return Value::array(std::move(out));
}

SourceResult<Value> to_unicode_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(c, args_expect(args, "character", char_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  return Value::integer(static_cast<std::int64_t>(c));
}

SourceResult<Value> from_unicode_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect(args, "value", uint32_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Surrogates and numbers above the Unicode limit are not characters. The message shows the
  // number in hexadecimal: 55296 gives 0xd800.
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    // A 32-bit number needs at most eight hex digits, so to_chars cannot run out of room and its
    // error code is not read.
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, 16);
    return error_at(args.span, "0x" + std::string(buf, r.ptr) + " is not a valid codepoint");
  }
  return Value::str(char_to_str(static_cast<char32_t>(value)));
}

SourceResult<Value> rev_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", str_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  const std::string_view text = self.view();
  std::vector<std::pair<std::size_t, std::size_t>> clusters;
  // Whole clusters are reversed, not code points, so an accent stays behind its base letter: "e"
  // plus a combining accent followed by "x" becomes "x", then "e" with its accent.
  for_each_cluster(text, [&](std::size_t s, std::size_t e) { clusters.emplace_back(s, e); });
  Str out;
  out.reserve(text.size());
  for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) out.append(text.substr(it->first, it->second - it->first));
  return Value::str(std::move(out));
}

SourceResult<Value> construct_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(value, args_expect(args, "value", to_str_from_value));
  ZARVO_TRY(base, args_named_spanned(args, "base", int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  if (value.is_int) {
    const std::int64_t b = base ? base->v : 10;
    // The default 10 passes this test, so base is present whenever its span is read.
    if (b < 2 || b > 36) return error_at(base->span, "base must be between 2 and 36");
    return Value::str(format_int_radix(value.i, static_cast<int>(b)));
  }
  // An explicit base of 10 is accepted for non-integers too, as it changes nothing, while a string
  // with base 16 fails.
  if (base && base->v != 10) return error_at(base->span, "base is only supported for integers");
  return Value::str(std::move(value.text));
}

// ---- records -------------------------------------------------------------------------------

#define STR_METHOD(var, method, title_text, fn, params_fn, returns_fn, doc_text)                             \
  const FuncDescriptor var{.call = fn, .name = method, .qualified_name = "str." method, .title = title_text, \
                           .docs = doc_text, .scope = Lazy(&scope_new), .params = Lazy(&params_fn),         \
                           .returns = Lazy(&returns_fn)};

// The macro puts "str." before the name and passes the parameter and return lists as functions
// wrapped in Lazy. It is undefined after the last record.
STR_METHOD(kLen, "len", "Length", &len_call, params_self_only, returns_int,
           "The length of the string in UTF-8 encoded bytes.")
STR_METHOD(kFirst, "first", "First", &first_call, params_self_only, returns_str,
           "Extracts the first grapheme cluster of the string.\nFails with an error if the string is empty.")
STR_METHOD(kLast, "last", "Last", &last_call, params_self_only, returns_str,
           "Extracts the last grapheme cluster of the string.\nFails with an error if the string is empty.")
STR_METHOD(kAt, "at", "At", &at_call, params_at, returns_any,
           "Extracts the first grapheme cluster after the specified index. Returns\nthe default value if the index "
           "is out of bounds or fails with an error\nif no default value was specified.")
STR_METHOD(kSlice, "slice", "Slice", &slice_call, params_slice, returns_str,
           "Extracts a substring of the string.\nFails with an error if the start or end index is out of bounds.")
STR_METHOD(kClusters, "clusters", "Clusters", &clusters_call, params_self_only, returns_array,
           "Returns the grapheme clusters of the string as an array of substrings.")
STR_METHOD(kCodepoints, "codepoints", "Codepoints", &codepoints_call, params_self_only, returns_array,
           "Returns the Unicode codepoints of the string as an array of substrings.")
STR_METHOD(kToUnicode, "to-unicode", "To Unicode", &to_unicode_call, params_to_unicode, returns_int,
           "Converts a character into its corresponding code point.\n\n"
           "```example\n#\"a\".to-unicode() \\\n#(\"a\", \"b\", \"c\")\n  .map(str.to-unicode)\n```")
STR_METHOD(kFromUnicode, "from-unicode", "From Unicode", &from_unicode_call, params_from_unicode, returns_str,
           "Converts a unicode code point into its corresponding string.\n\n"
           "```example\n#str.from-unicode(97)\n```")
STR_METHOD(kRev, "rev", "Reverse", &rev_call, params_self_only, returns_str, "Reverse the string.")

#undef STR_METHOD

const FuncDescriptor kStrConstruct{
    .call = &construct_call,
    .name = "str",
    .qualified_name = "str",
    .title = "Construct",
    .docs = "Converts a value to a string.\n\n"
            "- Integers are formatted in base 10. This can be overridden with the\n  optional `base` parameter.\n"
            "- Floats are formatted in base 10 and never in exponential notation.\n"
            "- From labels the name is extracted.\n"
            "- Bytes are decoded as UTF-8.\n\n"
            "If you wish to convert from and to Unicode code points, see the\n"
            "[`to-unicode`]($str.to-unicode) and [`from-unicode`]($str.from-unicode)\nfunctions.\n\n"
            "```example\n#str(10) \\\n#str(4000, base: 16) \\\n#str(2.7) \\\n#str(1e8) \\\n#str(<intro>)\n```",
    .scope = Lazy(&scope_new),
    .params = Lazy(&params_construct),
    .returns = Lazy(&returns_str)};

}  // namespace

const FuncDescriptor* str_constructor_init() { return &kStrConstruct; }

Scope str_scope_init() {
  Scope scope = scope_new_marked();
  for (const FuncDescriptor* f : {&kLen, &kFirst, &kLast, &kAt, &kSlice, &kClusters, &kCodepoints, &kToUnicode,
                                  &kFromUnicode}) {
    scope.define_func(*f);
  }
  for (const FuncDescriptor* f : str_pattern_methods()) scope.define_func(*f);
  // The rev method is left out of the first loop and added after the pattern methods, so the scope
  // is filled in that order.
  scope.define_func(kRev);
  return scope;
}

}  // namespace zarvo
