// The `regex` type on the platform's finite-automaton engine.

#include "zarvo/foundations/regex.h"

#include <re2/re2.h>

#include <memory>
#include <mutex>

#include "zarvo/foundations/args.h"
#include "zarvo/foundations/cast.h"
#include "zarvo/foundations/descriptors.h"
#include "zarvo/foundations/repr.h"
#include "zarvo/foundations/selector.h"
#include "zarvo/foundations/value_hash.h"
#include "src/utf8.h"

namespace zarvo {

namespace {

RE2::Options engine_options() {
  RE2::Options options;  // UTF-8, leftmost-first, case-sensitive
  // A bad pattern is the user's error, reported as a message; the engine must not print.
  options.set_log_errors(false);
  return options;
}

std::size_t code_point_len(std::string_view text, std::size_t at) {
  if (at >= text.size()) return 1;
  std::size_t len = 0;
  utf8_decode(text.substr(at), len);
  return len;
}

bool char_boundary(std::string_view text, std::size_t at) {
  return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

// `\C` matches one byte, so its matches could cut a character in two; strings are UTF-8
// throughout, so the escape is refused. Escapes are read as the engine reads them: a
// backslash takes the next byte with it, and `\Q` quotes everything up to `\E`. Run only on
// patterns the engine accepted, so escapes inside classes (where `\C` and `\Q` are errors)
// need no reading of their own.
bool uses_byte_escape(std::string_view pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '\\') continue;
    const char next = pattern[++i];
    if (next == 'C') return true;
    if (next == 'Q') {
      const std::size_t end = pattern.find("\\E", i + 1);
      if (end == std::string_view::npos) return false;
      i = end + 1;
    }
  }
  return false;
}

}  // namespace

struct RegexRecord : Record {
  static const RecordOps kOps;
  RegexRecord(Str pattern, std::unique_ptr<RE2> re) : Record(&kOps), pattern(std::move(pattern)), re(std::move(re)) {}

  Str pattern;
  std::unique_ptr<RE2> re;
  // The same expression required to end at the end of the text, compiled on first need; it
  // rules out most texts for `ends-with` in one linear search.
  mutable std::once_flag at_end_once;
  mutable std::unique_ptr<RE2> at_end;
};

namespace {

Str regex_repr(const Record& r) {
  return Str("regex(" + str_repr(static_cast<const RegexRecord&>(r).pattern).str() + ")");
}

void regex_hash(const Record& r, HashSink& sink) {
  sink.write_u64(record_type_id("regex"));
  sink.write_str(static_cast<const RegexRecord&>(r).pattern);
}

bool regex_equals(const Record& a, const Record& b) {
  return static_cast<const RegexRecord&>(a).pattern == static_cast<const RegexRecord&>(b).pattern;
}

const TypeDescriptor* regex_type(const Record&) { return &kRegexType; }

// Text selectors search with the expression anywhere in a text.
bool regex_is_match(const Record& r, std::string_view text) {
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *static_cast<const RegexRecord&>(r).re);
}
std::string_view regex_pattern(const Record& r) { return static_cast<const RegexRecord&>(r).pattern.view(); }
constexpr RegexSearchOps kRegexSearch{&regex_is_match, &regex_pattern};

}  // namespace

const RecordOps RegexRecord::kOps{.kind = "regex",
                                  .destroy = &destroy_record<RegexRecord>,
                                  .hash = &regex_hash,
                                  .repr = &regex_repr,
                                  .equals = &regex_equals,
                                  .type = &regex_type,
                                  .ext = &kRegexSearch};

StrResult<Regex> Regex::compile(std::string_view pattern) {
  auto re = std::make_unique<RE2>(re2::StringPiece(pattern.data(), pattern.size()), engine_options());
  if (!re->ok()) return fail(re->error());
  if (uses_byte_escape(pattern)) {
    return fail("unsupported escape sequence: \\C (it matches a single byte and could split a character)");
  }
  return Regex(Rc<RegexRecord>::make(Str(pattern), std::move(re)));
}

std::string_view Regex::pattern() const noexcept { return rec_->pattern.view(); }

std::size_t Regex::group_count() const noexcept {
  return static_cast<std::size_t>(rec_->re->NumberOfCapturingGroups());
}

namespace {

// The leftmost match at or after `from` that starts on a character boundary. The engine
// walks bytes: a zero-width match (of `\B`, say, between two bytes of one character) can
// fall inside a character; the search then goes on from the next boundary, so every
// position reported lies between characters. (Without `\C` a match that consumes anything
// starts and ends on boundaries already.)
std::optional<RegexMatch> search(const RE2& re, std::string_view text, std::size_t from) {
  if (from > text.size()) return std::nullopt;
  const int n = 1 + re.NumberOfCapturingGroups();
  std::vector<re2::StringPiece> pieces(static_cast<std::size_t>(n));
  const re2::StringPiece whole(text.data(), text.size());
  while (true) {
    if (!re.Match(whole, from, text.size(), RE2::UNANCHORED, pieces.data(), n)) return std::nullopt;
    const auto start = static_cast<std::size_t>(pieces[0].data() - text.data());
    if (char_boundary(text, start)) break;
    from = start + 1;
    while (!char_boundary(text, from)) ++from;
  }
  auto offset = [&](const re2::StringPiece& p) { return static_cast<std::size_t>(p.data() - text.data()); };
  RegexMatch m;
  m.start = offset(pieces[0]);
  m.end = m.start + pieces[0].size();
  m.groups.reserve(static_cast<std::size_t>(n - 1));
  for (int i = 1; i < n; ++i) {
    const re2::StringPiece& p = pieces[static_cast<std::size_t>(i)];
    if (p.data() == nullptr) {
      m.groups.emplace_back();
    } else {
      m.groups.emplace_back(std::pair(offset(p), offset(p) + p.size()));
    }
  }
  return m;
}

}  // namespace

std::optional<RegexMatch> Regex::find_at(std::string_view text, std::size_t from) const {
  return search(*rec_->re, text, from);
}

void Regex::for_each_match(std::string_view text, const std::function<bool(const RegexMatch&)>& f) const {
  std::size_t pos = 0;
  std::optional<std::size_t> last_end;
  while (pos <= text.size()) {
    auto m = search(*rec_->re, text, pos);
    if (!m) return;
    if (m->start == m->end && last_end == m->end) {
      // An empty match where the previous one ended: step over one code point.
      pos = m->end + code_point_len(text, m->end);
      continue;
    }
    if (!f(*m)) return;
    last_end = m->end;
    pos = m->start == m->end ? m->end + code_point_len(text, m->end) : m->end;
  }
}

bool Regex::ends_with(std::string_view text) const {
  std::call_once(rec_->at_end_once, [&] {
    const std::string anchored = "(?:" + rec_->pattern.str() + ")\\z";
    auto re = std::make_unique<RE2>(anchored, engine_options());
    if (re->ok()) rec_->at_end = std::move(re);
  });
  // No match at all ends at the end: none of the searches below could find one.
  if (rec_->at_end && !search(*rec_->at_end, text, 0)) return false;
  std::size_t from = 0;
  while (true) {
    const auto m = search(*rec_->re, text, from);
    if (!m) return false;
    if (m->end == text.size()) return true;
    // Overlapping candidates: the next search starts one code point after this match's start.
    from = m->start + code_point_len(text, m->start);
  }
}

Value Regex::into_value() const { return Value::dynamic(rec_); }

Str regex_escape(std::string_view text) {
  return Str(RE2::QuoteMeta(re2::StringPiece(text.data(), text.size())));
}

bool value_is_regex(const Value& v) noexcept {
  return v.is(Tag::Dyn) && v.record() && v.record()->ops == &RegexRecord::kOps;
}

std::optional<Regex> regex_of_value(const Value& v) {
  if (!value_is_regex(v)) return std::nullopt;
  return Regex(Rc<RegexRecord>::share(v.record()));
}

SourceResult<Value> regex_new(std::string_view pattern, Span span) {
  auto re = Regex::compile(pattern);
  if (!re) return error_at(span, re.error());
  return re->into_value();
}

namespace {

SourceResult<Value> regex_construct_call(Engine*, Context*, Arguments& args) {
  ZARVO_TRY(pattern, args_expect_spanned(args, "regex", str_from_value));
  ZARVO_TRY_VOID(args_finish(args));
  return regex_new(pattern.v.view(), pattern.span);
}

ParamList regex_construct_params() {
  ParamList list;
  list.push_back(ParamSpec{
      .name = "regex",
      .docs = "The regular expression as a string.\n\n"
              "Regex escapes that are also string escapes must be escaped twice in a\n"
              "string literal: a verbatim backslash takes four backslashes, `\"\\\\\\\\\"`.\n\n"
              "Patterns with many escapes are easier to write as raw text: take the\n"
              "`text` field of a raw element and pass it on, as in\n"
              "`{regex(`\\d+\\.\\d+`.text)}`.",
      .input = InputSpec::of(kStrType),
      .positional = true,
      .required = true});
  return list;
}

InputSpec returns_regex() { return InputSpec::of(kRegexType); }

const FuncDescriptor kRegexConstruct{.call = &regex_construct_call,
                                     .name = "regex",
                                     .qualified_name = "regex",
                                     .title = "Construct",
                                     .docs = "Create a regular expression from a string.",
                                     .scope = Lazy(&scope_new),
                                     .params = Lazy(&regex_construct_params),
                                     .returns = Lazy(&returns_regex)};

const FuncDescriptor* regex_constructor_init() { return &kRegexConstruct; }

}  // namespace

const TypeDescriptor kRegexType{
    .name = "regex",
    .long_name = "regex",
    .title = "Regex",
    .docs = "A regular expression.\n\n"
            "Selects text in show rules and searches strings with the string methods\n"
            "`contains`, `find`, `match`, `matches`, `replace`, `trim` and `split`.\n"
            "Matching is Unicode-aware, takes the leftmost match with the earliest\n"
            "alternative first, and runs in time linear in the text.",
    .constructor = Lazy(&regex_constructor_init),
    .scope = Lazy(&scope_new)};

}  // namespace zarvo
