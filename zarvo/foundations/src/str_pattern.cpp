// The string methods that search with a pattern (a literal text or a regex), and the casts of
// their pattern, replacement and side arguments.

#include <unicode/uchar.h>

#include <cstring>
#include <string>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/array.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/func_call.h"
#include "zarvo/foundations/regex.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/str.h"
#include "src/str_methods.h"
#include "src/utf8.h"

namespace zarvo {

namespace {

// Linear-time substring search (the C library's two-way searcher). A one-byte pattern is a
// byte search, which reads no further than the hit: the address sanitizer's memmem checks the
// whole rest of the text at every call, which made splitting a long text at a one-byte
// separator quadratic under it.
std::size_t find_text(std::string_view text, std::string_view pattern, std::size_t from) {
  // Without this test the unsigned text.size() - from below would wrap to a huge length. from ==
  // text.size() is allowed and searches nothing.
  if (from > text.size()) return std::string_view::npos;
  // An empty pattern is found right where the search begins, even at the end of the text. That
  // makes it contained in every text, with its first occurrence at 0.
  if (pattern.empty()) return from;
  const void* hit = pattern.size() == 1
                        ? std::memchr(text.data() + from, static_cast<unsigned char>(pattern[0]), text.size() - from)
                        : memmem(text.data() + from, text.size() - from, pattern.data(), pattern.size());
  // The hit is a pointer into text, so the result counts from the start of text and not from
  // `from`: searching "abcabc" for "bc" from 2 gives 4.
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) : std::string_view::npos;
}

// at must lie before the end of text and on a character boundary, so that the decoder sees a whole
// code point.
std::size_t code_point_len(std::string_view text, std::size_t at) {
  std::size_t len = 0;
  utf8_decode(text.substr(at), len);
  return len;
}

// This is the Unicode property, not the ASCII set, so the no-break space U+00A0 and the
// ideographic space U+3000 count as well.
bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

// One occurrence of a pattern: its range and, for a regex, the groups.
struct Occurrence {
  // Byte offsets into the searched text, with end exclusive; an empty match has start == end.
  std::size_t start;
  std::size_t end;
  // Borrowed: it points at a match held by the search in progress or by the caller's storage, so
  // an Occurrence must not be kept longer than that.
  const RegexMatch* match;  // null for a text pattern
};

// Every non-overlapping occurrence in text order; an empty text pattern occurs at every
// character boundary, the end included. Stops when f returns false.
template <class F>
void for_each_occurrence(std::string_view text, const StrPattern& pattern, F&& f) {
  if (const Regex* re = std::get_if<Regex>(&pattern)) {
    // m belongs to the regex search, so the Occurrence passed to f is good just for that call;
    // what f needs later it has to copy.
    re->for_each_match(text, [&](const RegexMatch& m) { return f(Occurrence{m.start, m.end, &m}); });
    return;
  }
  const std::string_view pat = std::get<Str>(pattern).view();
  if (pat.empty()) {
    std::size_t pos = 0;
    while (true) {
      // Reporting comes before the end test, so the end of the text is reported too and an empty
      // text yields one occurrence at 0. For "aé" the positions are 0, 1 and 3, since é takes two
      // bytes.
      if (!f(Occurrence{pos, pos, nullptr})) return;
      if (pos >= text.size()) return;
      pos += code_point_len(text, pos);
    }
  }
  std::size_t pos = 0;
  while (true) {
    const std::size_t hit = find_text(text, pat, pos);
    if (hit == std::string_view::npos) return;
    if (!f(Occurrence{hit, hit + pat.size(), nullptr})) return;
    // Resuming behind the hit keeps occurrences from overlapping: "aa" in "aaa" is reported once,
    // as 0 to 2, and the last "a" is left over. The pattern is not empty here, so pos grows and
    // the loop ends.
    pos = hit + pat.size();
  }
}

// For a regex the result points into storage, so the caller must keep storage alive and unchanged
// as long as it uses the occurrence. For a text pattern storage is left alone and match is null.
std::optional<Occurrence> first_occurrence(std::string_view text, const StrPattern& pattern, RegexMatch& storage) {
  if (const Regex* re = std::get_if<Regex>(&pattern)) {
    auto m = re->find_at(text, 0);
    if (!m) return std::nullopt;
    // The match moves out of the local m first, because the returned pointer must refer to
    // something that outlives this function.
    storage = std::move(*m);
    return Occurrence{storage.start, storage.end, &storage};
  }
  const std::string_view pat = std::get<Str>(pattern).view();
  const std::size_t hit = find_text(text, pat, 0);
  if (hit == std::string_view::npos) return std::nullopt;
  return Occurrence{hit, hit + pat.size(), nullptr};
}

Value occurrence_dict(std::string_view text, const Occurrence& o) {
  // Both builders give the same four keys, so callers need not know which kind of pattern was
  // used; for a text pattern the captures are an empty array.
  if (o.match) return match_dict(text, *o.match);
  return text_match_dict(o.start, text.substr(o.start, o.end - o.start));
}

InputSpec pattern_spec() { return InputSpec::of(kStrType) | InputSpec::of(kRegexType); }

// The optional pattern of `trim` and `split`: none stands for white space.
StrResult<std::optional<StrPattern>> optional_pattern_from_value(Value v) {
  // The result has two layers: an error means a value of the wrong type, while a success holding
  // nothing means that none was passed.
  if (v.is_none()) return std::optional<StrPattern>();
  if (v.is(Tag::Str) || v.is(Tag::Symbol) || value_is_regex(v)) {
    // The result is dereferenced unchecked, so the kinds tested above must stay in step with those
    // str_pattern_from_value accepts.
    return std::optional(*str_pattern_from_value(std::move(v)));
  }
  return mismatch(pattern_spec() | InputSpec::of(kNoneType), v);
}

}  // namespace

// ---- casts and match dictionaries ----------------------------------------------------------

StrResult<StrPattern> str_pattern_from_value(Value v) {
  // A symbol is searched for as its text. The dereference relies on str_from_value succeeding for
  // both of these tags.
  if (v.is(Tag::Str) || v.is(Tag::Symbol)) return StrPattern(*str_from_value(std::move(v)));
  if (auto re = regex_of_value(v)) return StrPattern(std::move(*re));
  return mismatch(pattern_spec(), v);
}

bool str_contains(std::string_view text, const StrPattern& pattern) {
  // One match anywhere is enough, so neither branch looks for further ones.
  if (const Regex* re = std::get_if<Regex>(&pattern)) return re->find_at(text, 0).has_value();
  return find_text(text, std::get<Str>(pattern).view(), 0) != std::string_view::npos;
}

StrResult<Replacement> replacement_from_value(Value v) {
  if (v.is(Tag::Str) || v.is(Tag::Symbol)) return Replacement(*str_from_value(std::move(v)));
  // A type is accepted next to a function and goes through the same cast. That cast can still
  // fail, and its error is passed on unchanged.
  if (v.is(Tag::Func) || v.is(Tag::Type)) {
    auto f = func_from_value(std::move(v));
    if (!f) return std::unexpected(f.error());
    return Replacement(std::move(*f));
  }
  return mismatch(InputSpec::of(kStrType) | InputSpec::of(kFuncType), v);
}

StrResult<StrSide> str_side_from_value(Value v) {
  // Alignments belong to the layout library; this library knows them by their type and their
  // representation, which for the horizontal `start` and `end` is exactly that word.
  if (v.is(Tag::Dyn) && value_type(v).name == "alignment") {
    const Str repr = value_repr(v);
    if (repr == "start") return StrSide::Start;
    if (repr == "end") return StrSide::End;
    // An alignment with any other representation ends up here, whereas a value that is no
    // alignment gets the message below, which names its type.
    return fail("expected either `start` or `end`");
  }
  return fail("expected alignment, found " + std::string(value_type(v).long_name));
}

// text must be the very text the match was found in, because the match holds offsets and no
// characters.
Value match_dict(std::string_view text, const RegexMatch& m) {
  Array captures;
  captures.reserve(m.groups.size());
  for (const auto& g : m.groups) {
    // A group that took no part in the match becomes none instead of being skipped, so the later
    // captures keep their index. With groups absent and 0 to 1 on the text "b", the captures are
    // none and "b".
    captures.push_back(g ? Value::str(Str(text.substr(g->first, g->second - g->first))) : Value::none());
  }
  Dict d;
  d.insert(Str("start"), Value::integer(static_cast<std::int64_t>(m.start)));
  d.insert(Str("end"), Value::integer(static_cast<std::int64_t>(m.end)));
  d.insert(Str("text"), Value::str(Str(text.substr(m.start, m.end - m.start))));
  d.insert(Str("captures"), Value::array(std::move(captures)));
  return Value::dict(std::move(d));
}

Value text_match_dict(std::size_t start, std::string_view pattern) {
  Dict d;
  d.insert(Str("start"), Value::integer(static_cast<std::int64_t>(start)));
  // A literal match is as long as its pattern, so start and pattern give the whole range: start 2
  // with "bc" ends at 4.
  d.insert(Str("end"), Value::integer(static_cast<std::int64_t>(start + pattern.size())));
  d.insert(Str("text"), Value::str(Str(pattern)));
  d.insert(Str("captures"), Value::array(Array()));
  return Value::dict(std::move(d));
}

namespace {

// ---- the methods ---------------------------------------------------------------------------

template <std::size_t N>
struct PatternDocs {
  // The characters are held by value in a public array, which lets a string literal serve as a
  // template argument; a pointer to a literal could not. N counts the terminating zero, so text
  // can be used as a C string.
  char text[N];
  constexpr PatternDocs(const char (&s)[N]) { std::copy_n(s, N, text); }  // NOLINT: implicit
};

// Each docs text makes its own function without parameters, which is the form the descriptors
// below need. The pointer kDocs.text stays valid because a template parameter object of class type
// has static storage duration.
template <PatternDocs kDocs>
ParamList params_pattern() {
  ParamList list = params_self(kStrType);
  list.push_back(ParamSpec{.name = "pattern", .docs = kDocs.text, .input = pattern_spec(), .positional = true,
                           .required = true});
  return list;
}

ParamList params_replace() {
  ParamList list = params_pattern<"The pattern to search for.">();
  list.push_back(ParamSpec{.name = "replacement",
                           .docs = "The string to replace the matches with or a function that gets a\ndictionary for "
                                   "each match and can return individual replacement\nstrings.",
                           .input = InputSpec::of(kStrType) | InputSpec::of(kFuncType),
                           .positional = true,
                           .required = true});
  // There is no default value here: replace_call reads an absent count as no limit.
  list.push_back(ParamSpec{.name = "count",
                           .docs = "If given, only the first `count` matches of the pattern are placed.",
                           .input = InputSpec::of(kIntType),
                           .named = true});
  return list;
}

ParamList params_trim() {
  ParamList list = params_self(kStrType);
  list.push_back(ParamSpec{.name = "pattern",
                           .docs = "The pattern to search for. If `{none}`, trims white spaces.",
                           .input = pattern_spec() | InputSpec::of(kNoneType),
                           .default_value = [] { return Value::none(); },
                           .positional = true});
  // The accepted alignments come with the layout library; documentation names them.
  list.push_back(ParamSpec{.name = "at",
                           .docs = "Can be `{start}` or `{end}` to only trim the start or end of the\nstring. If "
                                   "omitted, both sides are trimmed.",
                           .input = InputSpec::any(),
                           .named = true});
  // trim_call falls back to true by itself when the argument is absent, so a change of this
  // default has to be made there as well.
  list.push_back(ParamSpec{.name = "repeat",
                           .docs = "Whether to repeatedly removes matches of the pattern or just once.\nDefaults to "
                                   "`{true}`.",
                           .input = InputSpec::of(kBoolType),
                           .default_value = [] { return Value::boolean(true); },
                           .named = true});
  return list;
}

ParamList params_split() {
  ParamList list = params_self(kStrType);
  list.push_back(ParamSpec{.name = "pattern",
                           .docs = "The pattern to split at. Defaults to whitespace.",
                           .input = pattern_spec() | InputSpec::of(kNoneType),
                           .default_value = [] { return Value::none(); },
                           .positional = true});
  return list;
}

InputSpec returns_bool() { return InputSpec::of(kBoolType); }
InputSpec returns_str_or_none() { return InputSpec::of(kStrType) | InputSpec::of(kNoneType); }
InputSpec returns_int_or_none() { return InputSpec::of(kIntType) | InputSpec::of(kNoneType); }
InputSpec returns_dict_or_none() { return InputSpec::of(kDictType) | InputSpec::of(kNoneType); }
InputSpec returns_array() { return InputSpec::of(kArrayType); }
InputSpec returns_str() { return InputSpec::of(kStrType); }

// Reads `self` and `pattern`, finishes, and applies op(text, pattern).
template <Value (*Op)(std::string_view, const StrPattern&)>
SourceResult<Value> pattern_call(Engine*, Context*, Arguments& args) {
  // self and pattern are locals that own what Op works on, so the views passed to it stay valid
  // until the result has been built. The operations therefore copy any text they return.
  ZARVO_TRY(self, args_expect(args, "self", str_from_value));
  ZARVO_TRY(pattern, args_expect(args, "pattern", str_pattern_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Op is a template argument and not a runtime one, so each operation gets a plain function of
  // its own whose address fits the descriptor's call field.
  return Op(self.view(), pattern);
}

Value contains_op(std::string_view text, const StrPattern& p) { return Value::boolean(str_contains(text, p)); }

Value starts_with_op(std::string_view text, const StrPattern& p) {
  if (const Regex* re = std::get_if<Regex>(&p)) {
    const auto m = re->find_at(text, 0);
    // Looking at one match suffices as long as find_at reports the leftmost: for b+ in "abb" it
    // starts at 1, so no match starts at 0 and the answer is false.
    return Value::boolean(m && m->start == 0);
  }
  return Value::boolean(text.starts_with(std::get<Str>(p).view()));
}

Value ends_with_op(std::string_view text, const StrPattern& p) {
  // The first match cannot decide this as it does for the start: in "aba" the pattern a matches
  // first at 0 to 1, yet the text also ends with a match.
  if (const Regex* re = std::get_if<Regex>(&p)) return Value::boolean(re->ends_with(text));
  return Value::boolean(text.ends_with(std::get<Str>(p).view()));
}

Value find_op(std::string_view text, const StrPattern& p) {
  RegexMatch storage;
  const auto o = first_occurrence(text, p, storage);
  if (!o) return Value::none();
  // An empty match gives an empty string, which callers can tell from the none of a failed search.
  return Value::str(Str(text.substr(o->start, o->end - o->start)));
}

Value position_op(std::string_view text, const StrPattern& p) {
  RegexMatch storage;
  const auto o = first_occurrence(text, p, storage);
  if (!o) return Value::none();
  // The position counts bytes, not characters: "b" in "éb" is at 2.
  return Value::integer(static_cast<std::int64_t>(o->start));
}

Value match_op(std::string_view text, const StrPattern& p) {
  RegexMatch storage;
  // storage is declared in this function because the dictionary below still reads the groups
  // through the occurrence.
  const auto o = first_occurrence(text, p, storage);
  if (!o) return Value::none();
  return occurrence_dict(text, *o);
}

// An empty pattern occurs between every two characters: a long text has more occurrences
// than an array holds.
SourceResult<Value> matches_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", str_from_value));
  ZARVO_TRY(pattern, args_expect(args, "pattern", str_pattern_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  const std::string_view text = self.view();
  Array out;
  bool too_many = false;
  for_each_occurrence(text, pattern, [&](const Occurrence& o) {
    // The test comes before the push, so a text with exactly kMaxArrayLen matches still succeeds
    // and one more stops the search. The flag tells that stop from a normal end.
    if (out.size() == kMaxArrayLen) return !(too_many = true);
    out.push_back(occurrence_dict(text, o));
    return true;
  });
  if (too_many) return error_at(args.span, array_too_large_error());
  return Value::array(std::move(out));
}

constexpr std::string_view kTooLarge = "the resulting string is too large";

// Copies the text between occurrences and puts a replacement in place of each one. Replacing "-"
// by "+" in "a-b-c" with count 1 gives "a+" at the first hit and sets last to 2; the second hit
// stops the search, and the tail "b-c" completes "a+b-c".
SourceResult<Value> replace_call(Engine* engine, Context* context, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", str_from_value));
  ZARVO_TRY(pattern, args_expect(args, "pattern", str_pattern_from_value));
  ZARVO_TRY(replacement, args_expect(args, "replacement", replacement_from_value));
  ZARVO_TRY(count, args_named(args, "count", nonneg_int_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  const std::string_view text = self.view();
  std::optional<std::uint64_t> limit = count;
  Str out;
  std::size_t last = 0;
  std::optional<DiagList> failure;
  for_each_occurrence(text, pattern, [&](const Occurrence& o) {
    // The limit is tested before anything is copied, so a count of 0 leaves last at 0 and the
    // whole text is returned as it was.
    if (limit) {
      if (*limit == 0) return false;
      --*limit;
    }
    // Occurrences come in order and do not overlap, so o.start is never below last and the length
    // cannot wrap.
    out.append(text.substr(last, o.start - last));
    last = o.end;
    if (const Str* literal = std::get_if<Str>(&replacement)) {
      if (out.size() + literal->size() > kMaxStrBytes) {
        failure = message_at_span(args.span, kTooLarge);
        return false;
      }
      out.append(literal->view());
      return true;
    }
    const Function& func = std::get<Function>(replacement);
    Arguments call_args(func.span());
    // The function gets a single argument, the dictionary for this match, built now because the
    // match is gone after the callback returns.
    call_args.items.push_back(ArgItem{func.span(), std::nullopt, occurrence_dict(text, o), func.span()});
    auto result = func_call(engine, context, func, std::move(call_args));
    if (!result) {
      // The callback can answer just true or false, so the error is parked in failure and returned
      // once the search has stopped.
      failure = std::move(result.error());
      return false;
    }
    auto piece = str_from_value(std::move(*result));
    if (!piece) {
      // A result that is no string is reported at the function, not at the replace call, since the
      // function produced it.
      failure = message_at_span(func.span(), piece.error());
      return false;
    }
    if (out.size() + piece->size() > kMaxStrBytes) {
      failure = message_at_span(args.span, kTooLarge);
      return false;
    }
    out.append(piece->view());
    return true;
  });
  // This must come before the tail is added: after a failure, last already lies behind an
  // occurrence whose replacement was not written.
  if (failure) return std::unexpected(std::move(*failure));
  out.append(text.substr(last));
  return Value::str(std::move(out));
}

// Trimming without a pattern: white space, completely, from the chosen sides.
std::string_view trim_white_space(std::string_view text, bool start, bool end) {
  // Works on whole code points from either end and returns a view into text, so the caller's
  // string has to stay alive.
  if (start) {
    while (!text.empty()) {
      std::size_t len = 0;
      if (!is_white_space(utf8_decode(text, len))) break;
      text.remove_prefix(len);
    }
  }
  if (end) {
    while (!text.empty()) {
      std::size_t at = text.size() - 1;
      while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
      // at now stands on the first byte of the last character. For "a" followed by the three-byte
      // U+3000 it went from 3 back to 1, and the suffix removed below is all three bytes.
      std::size_t len = 0;
      if (!is_white_space(utf8_decode(text.substr(at), len))) break;
      text.remove_suffix(text.size() - at);
    }
  }
  return text;
}

std::string_view trim_text(std::string_view text, std::string_view pat, bool start, bool end, bool repeat) {
  // Each text starts and ends with the empty string, and removing it takes nothing away, so the
  // repeating loops below would never finish.
  if (pat.empty()) return text;
  if (start) {
    // The body runs once, and again only with repeat: trimming "a" from the start of "aaab" leaves
    // "b" with repeat and "aab" without.
    do {
      if (!text.starts_with(pat)) break;
      text.remove_prefix(pat.size());
    } while (repeat);
  }
  // The end is tested on what the start left over, so a character is not used twice: "aaa" trimmed
  // by "aa" on both sides gives "a".
  if (end) {
    do {
      if (!text.ends_with(pat)) break;
      text.remove_suffix(pat.size());
    } while (repeat);
  }
  return text;
}

// Finds both cuts in one forward pass, because matches are searched from left to right. s is the
// end of the matches that touch the start, and e the start of the final run of adjacent matches.
// For a in "aabaa" with repeat, s ends at 2 and e at 3, leaving "b"; without repeat they end at 1
// and 4, leaving "aba".
std::string_view trim_regex(std::string_view text, const Regex& re, bool start, bool end, bool repeat) {
  std::size_t s = 0, e = text.size();
  std::optional<std::size_t> last;
  bool trim_start = false;
  re.for_each_match(text, [&](const RegexMatch& m) {
    // An empty optional equals no offset, so the first match is never consecutive.
    const bool consecutive = last == m.start;
    if (!last) {
      trim_start = start && m.start == 0;
    } else {
      // Once false this stays false, so a gap between matches ends the trimming at the start for
      // good, and without repeat just the first match comes off.
      trim_start = trim_start && repeat && (consecutive || m.start == 0);
    }
    if (trim_start) s = m.end;
    // A match that continues a run keeps the run's start as the cut when repeating; otherwise e
    // moves on to the newest match.
    if (end && (!consecutive || !repeat)) e = m.start;
    last = m.end;
    // The search has to run to the end, since only the last match shows whether the text ends in
    // one.
    return true;
  });
  // The text does not end in a match: nothing comes off the end.
  if (last && *last < text.size()) e = text.size();
  // When matches cover the whole text the cuts cross: "aaa" with repeat gives s 3 and e 0. Taking
  // the larger makes the length 0 instead of letting it wrap.
  return text.substr(s, std::max(s, e) - s);
}

SourceResult<Value> trim_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", str_from_value));
  ZARVO_TRY(pattern, args_eat(args, optional_pattern_from_value));
  ZARVO_TRY(at, args_named(args, "at", str_side_from_value));
  ZARVO_TRY(repeat, args_named(args, "repeat", bool_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  // Without `at` both flags are set; with it exactly one is.
  const bool start = !at || *at == StrSide::Start;
  const bool end = !at || *at == StrSide::End;
  const bool again = repeat.value_or(true);
  const std::string_view text = self.view();
  std::string_view kept;
  // The outer optional is empty when no pattern was passed and the inner one when it was none;
  // both mean white space. This form trims completely, so `again` plays no part in it.
  if (!pattern || !*pattern) {
    kept = trim_white_space(text, start, end);
  } else if (const Regex* re = std::get_if<Regex>(&**pattern)) {
    kept = trim_regex(text, *re, start, end, again);
  } else {
    kept = trim_text(text, std::get<Str>(**pattern).view(), start, end, again);
  }
  // kept is a part of text, so equal sizes mean that nothing was trimmed and self can be handed
  // back without copying its characters.
  if (kept.size() == text.size()) return Value::str(std::move(self));
  return Value::str(Str(kept));
}

SourceResult<Value> split_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(self, args_expect(args, "self", str_from_value));
  ZARVO_TRY(pattern, args_eat(args, optional_pattern_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  const std::string_view text = self.view();
  Array out;
  // White space and a pattern treat an empty text differently: here it gives an empty array, while
  // splitting it at "," gives an array with one empty string.
  if (!pattern || !*pattern) {
    // Runs of white space separate the items; none are empty.
    std::size_t i = 0, piece = std::string_view::npos;
    while (i < text.size()) {
      std::size_t len = 0;
      const bool white = is_white_space(utf8_decode(text.substr(i), len));
      // piece is the start of the current item, or npos between items. In " a b " it becomes 1, is
      // pushed as "a" at 2, becomes 3 and is pushed as "b" at 4.
      if (white && piece != std::string_view::npos) {
        out.push_back(Value::str(Str(text.substr(piece, i - piece))));
        piece = std::string_view::npos;
      } else if (!white && piece == std::string_view::npos) {
        piece = i;
      }
      i += len;
    }
    // An item that reaches the end of the text has no white space behind it to close it, so it is
    // added here.
    if (piece != std::string_view::npos) out.push_back(Value::str(Str(text.substr(piece))));
    return Value::array(std::move(out));
  }
  std::size_t last = 0;
  bool too_many = false;
  for_each_occurrence(text, **pattern, [&](const Occurrence& o) {
    // One piece before each occurrence and the last after them all.
    if (out.size() + 1 == kMaxArrayLen) return !(too_many = true);
    // Adjacent, leading and trailing occurrences give empty pieces: "a,,b" at "," becomes "a", "",
    // "b". An empty pattern occurs at both ends too, so "ab" becomes "", "a", "b", "".
    out.push_back(Value::str(Str(text.substr(last, o.start - last))));
    last = o.end;
    return true;
  });
  if (too_many) return error_at(args.span, array_too_large_error());
  // The test in the callback counts one piece extra, which keeps room for this one within
  // kMaxArrayLen.
  out.push_back(Value::str(Str(text.substr(last))));
  return Value::array(std::move(out));
}

// method must be a string literal, because it is joined to "str." by literal concatenation. The
// parameter and return builders are handed over as function addresses, so they must take no
// arguments.
#define PATTERN_METHOD(var, method, title_text, fn, params_fn, returns_fn, doc_text)                         \
  const FuncDescriptor var{.call = fn, .name = method, .qualified_name = "str." method, .title = title_text, \
                           .docs = doc_text, .scope = Lazy(&scope_new), .params = Lazy(&params_fn),         \
                           .returns = Lazy(&returns_fn)};

// Methods that need just a text and a pattern go through pattern_call; those with other arguments,
// or with an error to report at the call, have a call function of their own.
PATTERN_METHOD(kContains, "contains", "Contains", &pattern_call<&contains_op>,
               params_pattern<"The pattern to search for.">, returns_bool,
               "Whether the string contains the specified pattern.\n\n"
               "This method also has dedicated syntax: You can write `{\"bc\" in \"abcd\"}`\ninstead of "
               "`{\"abcd\".contains(\"bc\")}`.")
PATTERN_METHOD(kStartsWith, "starts-with", "Starts With", &pattern_call<&starts_with_op>,
               params_pattern<"The pattern the string might start with.">, returns_bool,
               "Whether the string starts with the specified pattern.")
PATTERN_METHOD(kEndsWith, "ends-with", "Ends With", &pattern_call<&ends_with_op>,
               params_pattern<"The pattern the string might end with.">, returns_bool,
               "Whether the string ends with the specified pattern.")
PATTERN_METHOD(kFind, "find", "Find", &pattern_call<&find_op>, params_pattern<"The pattern to search for.">,
               returns_str_or_none,
               "Searches for the specified pattern in the string and returns the first\nmatch as a string or "
               "`{none}` if there is no match.")
PATTERN_METHOD(kPosition, "position", "Position", &pattern_call<&position_op>,
               params_pattern<"The pattern to search for.">, returns_int_or_none,
               "Searches for the specified pattern in the string and returns the index\nof the first match as an "
               "integer or `{none}` if there is no match.")
PATTERN_METHOD(kMatch, "match", "Match", &pattern_call<&match_op>, params_pattern<"The pattern to search for.">,
               returns_dict_or_none,
               "Searches for the specified pattern in the string and returns a\ndictionary with details about the "
               "first match or `{none}` if there is no\nmatch.\n\n"
               "The returned dictionary has the following keys:\n"
               "- `start`: The start offset of the match\n"
               "- `end`: The end offset of the match\n"
               "- `text`: The text that matched.\n"
               "- `captures`: An array containing a string for each matched capturing\n  group. The first item of "
               "the array contains the first matched\n  capturing, not the whole match! This is empty unless the "
               "`pattern` was\n  a regex with capturing groups.")
PATTERN_METHOD(kMatches, "matches", "Matches", &matches_call,
               params_pattern<"The pattern to search for.">, returns_array,
               "Searches for the specified pattern in the string and returns an array of\ndictionaries with details "
               "about all matches. For details about the\nreturned dictionaries, see above.")
PATTERN_METHOD(kReplace, "replace", "Replace", &replace_call, params_replace, returns_str,
               "Replace at most `count` occurrences of the given pattern with a\nreplacement string or function "
               "(beginning from the start). If no count\nis given, all occurrences are replaced.")
PATTERN_METHOD(kTrim, "trim", "Trim", &trim_call, params_trim, returns_str,
               "Removes matches of a pattern from one or both sides of the string, once or\nrepeatedly and returns "
               "the resulting string.")
PATTERN_METHOD(kSplit, "split", "Split", &split_call, params_split, returns_array,
               "Splits a string at matches of a specified pattern and returns an array\nof the resulting parts.")

#undef PATTERN_METHOD

const FuncDescriptor* const kPatternMethods[] = {&kContains, &kStartsWith, &kEndsWith, &kFind, &kPosition,
                                                 &kMatch,    &kMatches,    &kReplace,  &kTrim, &kSplit};

}  // namespace

// The span views an array with static storage duration, so callers may keep it. A new method has
// to be added to that array as well to show up here.
std::span<const FuncDescriptor* const> str_pattern_methods() { return kPatternMethods; }

}  // namespace zarvo
